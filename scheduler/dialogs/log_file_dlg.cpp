/*
 * Loads the log when the dialog opens and keeps its framed lines in m_log, from which both the
 * screen list and the printout are made. A list row holds only the index of its entry's first
 * line. Later changes to the file therefore do not show until the dialog is opened again. Clearing
 * empties the file first, then the list and m_log. Printing measures with the opened device, lays
 * out the pages as data and then paints them.
 */
#include "scheduler/dialogs/log_file_dlg.h"

#include "scheduler/dialogs/event_review_dlg.h"
#include "scheduler/dialogs/log_print_layout.h"
#include "scheduler/resources/review_dialogs.h"
#include "scheduler/resources/review_ids.h"
#include "scheduler/resources/strings.h"

namespace tarv {

using namespace res;

namespace {

// Both values count from the item's left edge.
struct ScreenColumn {
    int offset;
    int clipRight; // 0: the right edge of the item
};

// For an item at x 10, the second column's text starts at 145 and is cut at 336.
constexpr ScreenColumn kScreenColumns[] = {{5, 130}, {135, 326}, {331, 395}, {400, 0}};

} // namespace

CLogFileDlg::CLogFileDlg(ui::Ui& ui, ui::Printer* printer, const Clock& clock, std::string logPath)
    : m_ui(ui), m_printer(printer), m_clock(clock), m_logPath(std::move(logPath)) {}

CLogFileDlg::~CLogFileDlg() {
    // Commands that arrive during the window's destruction find no window and are dropped.
    m_pWnd = nullptr;
    m_window.reset();
}

bool CLogFileDlg::Create(Hwnd owner) {
    m_window = m_ui.createDialog(logFileTemplate(), *this, owner);
    return m_window != nullptr;
}

int CLogFileDlg::DoModal(Hwnd owner) {
    if (!Create(owner))
        return 0;
    return m_ui.runModal(*m_window);
}

int CLogFileDlg::MessageBox(std::string_view text, std::string_view caption, unsigned style) {
    ui::MessageBox box;
    // Without a window yet, the box has no owner.
    box.owner = m_pWnd ? m_pWnd->hwnd() : 0;
    box.text = std::string(text);
    box.caption = std::string(caption);
    box.style = style;
    return m_ui.messageBox(box);
}

void CLogFileDlg::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    placeOverOwner(window, 55, 45);
    LogLoad load = loadLog(m_logPath);
    if (load.failure) {
        MessageBox(*load.failure == LogLoadFailure::TooLarge ? "Tarvex.log file to large to dislpay."
                                                             : "Tarvex.log file is empty.",
                   kAppTitle, ui::MB_OK | ui::MB_ICONSTOP);
        // The 0 tells DoModal's caller that nothing was shown, as distinct from IDOK and IDCANCEL.
        window.endDialog(0);
        return;
    }
    m_log = std::move(load.log);
    for (std::size_t start : m_log.entryStarts)
        window.addItem(IDC_LOG_LIST, "", static_cast<std::intptr_t>(start));
}

void CLogFileDlg::onCommand(int id, int notifyCode) {
    if (notifyCode != ui::kClicked || !m_pWnd)
        return;
    switch (id) {
    case ui::IDOK:
    case ui::IDCANCEL:
        m_pWnd->endDialog(id);
        break;
    case IDC_LOG_CLEAR:
        ClearLogfile();
        break;
    case IDC_LOG_PRINT:
        Print();
        break;
    default:
        break;
    }
}

void CLogFileDlg::onDrawItem(const ui::DrawItem& item, ui::Painter& painter) {
    if (item.index < 0 || item.data < 0)
        return;
    const auto first = static_cast<std::size_t>(item.data);
    // An index left from before the log was cleared must not reach past the lines.
    if (first >= m_log.lines.size())
        return;
    // Each column is cut at the next one; the last runs to the end of the item.
    const ui::Rect box = painter.clipBox();
    for (std::size_t column = 0; column < std::size(kScreenColumns) && first + column < m_log.lines.size();
         ++column) {
        const ScreenColumn& place = kScreenColumns[column];
        ui::Rect clip = box;
        // Turns a right edge into a width. With the item at x 10 and the clip box at 0, a
        // clipRight of 130 gives a width of 140. The clip starts afresh from the box for each
        // column, so one column's cut does not narrow the next.
        if (place.clipRight > 0)
            clip.width = item.rect.x + place.clipRight - clip.x;
        painter.setClip(clip);
        painter.drawText(item.rect.x + place.offset, item.rect.y, m_log.lines[first + column]);
    }
}

void CLogFileDlg::ClearLogfile() {
    if (MessageBox("Are you sure you want\nto delete the log file.", "Tarvex Logfile",
                   ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // On failure the list and m_log stay as they were, still matching what was loaded.
    if (Status cleared = clearLog(m_logPath); !cleared) {
        MessageBox(cleared.error().message + ".", kAppTitle, ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    m_pWnd->clearItems(IDC_LOG_LIST);
    m_log.clear();
}

void CLogFileDlg::Print() {
    // A null m_printer and a printer that cannot be opened end in the same message.
    std::unique_ptr<ui::PrinterDevice> device = m_printer ? m_printer->openDefaultPrinter() : nullptr;
    if (!device) {
        MessageBox("Cannot find the printer device.", kAppTitle, ui::MB_OK);
        return;
    }
    PrinterMetrics metrics;
    metrics.dotsPerInch = device->dotsPerInch();
    metrics.pageWidth = device->pageWidth();
    metrics.lineHeight = device->textHeight("Event Title");
    // Captures the device by reference, so the metrics may be used only while the device lives.
    metrics.textWidth = [&device](std::string_view text) { return device->textWidth(text); };
    // The layout is finished before the job starts, so painting only replays positions already
    // worked out.
    std::vector<PrintedPage> pages = layoutLogPages(m_log, metrics, printDateText(m_clock.now()));
    // Said rather than left silent: a job that never started looks to the user like a print
    // still on its way.
    if (Status started = device->startDocument(kPrintJobName); !started) {
        MessageBox(started.error().message + ".", kAppTitle, ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    for (const PrintedPage& page : pages) {
        ui::Painter& painter = device->startPage();
        // Read before the first setClip on the page, so each text's clip is cut from the full
        // area.
        const ui::Rect box = painter.clipBox();
        for (const PrintedText& text : page) {
            ui::Rect clip = box;
            if (text.clipRight > 0)
                clip.width = text.clipRight - clip.x;
            painter.setClip(clip);
            painter.drawText(text.x, text.y, text.text);
        }
        device->endPage();
    }
    // The pages may be painted and the job still fail on being sent, so the end is checked as well
    // as the start.
    if (Status sent = device->endDocument(); !sent)
        MessageBox(sent.error().message + ".", kAppTitle, ui::MB_OK | ui::MB_ICONSTOP);
}

} // namespace tarv
