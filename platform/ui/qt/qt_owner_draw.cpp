#include "platform/ui/qt/qt_owner_draw.h"

#include "platform/ui/qt/qt_painter.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace tarv::ui {

OwnerDrawDelegate::OwnerDrawDelegate(DialogHandler& handler, int controlId, int dataRole, QObject* parent)
    : QAbstractItemDelegate(parent), m_handler(handler), m_controlId(controlId), m_dataRole(dataRole) {}

// Only what the handler draws appears: no background, selection highlight or focus frame.
void OwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!index.isValid())
        return;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    DrawItem item;
    item.controlId = m_controlId;
    item.index = index.row();
    item.data = static_cast<std::intptr_t>(index.data(m_dataRole).toLongLong());
    item.rect = fromQRect(option.rect);
    // An item spans the list's whole width, whatever width the view gave its cell.
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        item.rect.width = std::max(item.rect.width, view->viewport()->width() - item.rect.x);
    QtPainter itemPainter(*painter, item.rect);
    m_handler.onDrawItem(item, itemPainter);
    painter->restore();
}

QSize OwnerDrawDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), option.fontMetrics.height());
}

} // namespace tarv::ui
