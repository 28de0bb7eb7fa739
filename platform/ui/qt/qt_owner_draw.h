// Owner-drawn list items: the delegate hands each item to the dialog's handler to draw.
#pragma once

#include "platform/ui/dialog.h"

#include <QAbstractItemDelegate>

namespace tarv::ui {

class OwnerDrawDelegate final : public QAbstractItemDelegate {
  public:
    // dataRole: where the item's data is kept; the item height is the font's line height.
    OwnerDrawDelegate(DialogHandler& handler, int controlId, int dataRole, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    DialogHandler& m_handler;
    int m_controlId;
    int m_dataRole;
};

} // namespace tarv::ui
