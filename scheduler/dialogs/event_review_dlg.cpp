/*
 * Fills a list with the events of the period whose button is checked, and draws each row from the
 * event itself. The rows carry event pointers as item data, which onDrawItem turns back into cell
 * texts. A period click empties the list and builds it again. The event list is held by reference,
 * so it must outlive the dialog.
 */
#include "scheduler/dialogs/event_review_dlg.h"

#include "scheduler/resources/review_dialogs.h"
#include "scheduler/resources/review_ids.h"

namespace tarv {

using namespace res;

namespace {

// onCommand accepts ids from IDC_REVIEW_HOUR to IDC_REVIEW_ALL, so the ids of these buttons must
// stay within that range.
constexpr std::pair<int, ReviewPeriod> kPeriodButtons[] = {
    {IDC_REVIEW_HOUR, ReviewPeriod::ThisHour}, {IDC_REVIEW_TODAY, ReviewPeriod::Today},
    {IDC_REVIEW_WEEK, ReviewPeriod::ThisWeek}, {IDC_REVIEW_MONTH, ReviewPeriod::ThisMonth},
    {IDC_REVIEW_ALL, ReviewPeriod::All},
};

} // namespace

void placeOverOwner(ui::DialogWindow& window, int dx, int dy) {
    window.centerOverOwner();
    ui::Rect centred = window.frame();
    window.moveTo(centred.x + dx, centred.y + dy);
    // Comes last, because the offset can push a centred window over the screen's edge.
    window.keepOnScreen();
}

CEventReviewDlg::CEventReviewDlg(ui::Ui& ui, const Clock& clock,
                                 const std::vector<std::unique_ptr<CEvent>>& events)
    : m_ui(ui), m_clock(clock), m_events(events) {}

CEventReviewDlg::~CEventReviewDlg() {
    // Cleared first, so a command arriving while the window is destroyed is ignored.
    m_pWnd = nullptr;
    m_window.reset();
}

bool CEventReviewDlg::Create(Hwnd owner) {
    m_window = m_ui.createDialog(eventReviewTemplate(), *this, owner);
    return m_window != nullptr;
}

int CEventReviewDlg::DoModal(Hwnd owner) {
    if (!Create(owner))
        return 0;
    return m_ui.runModal(*m_window);
}

void CEventReviewDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    placeOverOwner(window, 55, 45);
    // Must precede FillList, which reads the period from the buttons.
    window.setChecked(IDC_REVIEW_ALL, true);
    FillList();
}

void CEventReviewDlg::FillList() {
    ReviewPeriod period = ReviewPeriod::All;
    for (auto [id, buttonPeriod] : kPeriodButtons) {
        if (m_pWnd->isChecked(id)) {
            period = buttonPeriod;
            break;
        }
    }
    m_pWnd->clearItems(IDC_REVIEW_LIST);
    // The row borrows the pointer: an event must not be deleted while its row can still be drawn.
    for (const CEvent* event : reviewList(m_events, period, m_clock.now()))
        m_pWnd->addItem(IDC_REVIEW_LIST, "", reinterpret_cast<std::intptr_t>(event));
}

void CEventReviewDlg::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || !m_pWnd)
        return;
    if (id == ui::IDOK || id == ui::IDCANCEL) {
        m_pWnd->endDialog(id);
        return;
    }
    if (id >= IDC_REVIEW_HOUR && id <= IDC_REVIEW_ALL)
        FillList();
}

void CEventReviewDlg::onDrawItem(const ui::DrawItem& item, ui::Painter& painter) {
    if (item.index < 0 || item.data == 0)
        return;
    const auto* event = reinterpret_cast<const CEvent*>(item.data);
    for (const ReviewCell& cell : reviewRow(*event))
        painter.drawText(item.rect.x + cell.offset, item.rect.y, cell.text);
}

} // namespace tarv
