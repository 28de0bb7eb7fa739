/*
 * Runs the scheduler's main form: it edits the events in theBaseData, starts the clock tick that
 * drives them, and keeps their warning windows and the tray icon. Create must succeed before
 * RunModal, and onInitDialog does the remaining setup. Field values live in the controls and in
 * members, with UpdateData copying between them. Each title in the list carries its event's index
 * in m_events, so the list is refilled after events are added or removed. Button commands pass
 * through onCommand, whose depth count tells the tray and busyReason that a box or dialog may be
 * open.
 */
#include "scheduler/app/event_form.h"

#include "platform/core/ascii.h"
#include "platform/ui/ui.h"
#include "scheduler/app/recorder_link.h"
#include "scheduler/app/warning_window.h"
#include "scheduler/dialogs/calendar_dlg.h"
#include "scheduler/dialogs/event_review_dlg.h"
#include "scheduler/dialogs/log_file_dlg.h"
#include "scheduler/dialogs/macro_recorder_dlg.h"
#include "scheduler/dialogs/password_dlg.h"
#include "scheduler/dialogs/special_functions.h"
#include "scheduler/dialogs/special_functions_dlg.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/clock_tick.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/event_edits.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/event_log.h"
#include "scheduler/engine/frequency.h"
#include "scheduler/engine/next_run.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/resources/dialogs.h"
#include "scheduler/resources/resource_ids.h"
#include "scheduler/resources/strings.h"

#include <cstdio>
#include <vector>

namespace tarv {

using namespace res;

namespace {

constexpr int kInitialSlots = 16;
// The Special command looks at this much of the event text.
constexpr std::size_t kSpecialTextLimit = 126;
// The macro manager is handed this many characters of the Macro Name field at most.
constexpr std::size_t kMacroNameHandedIn = 62;

// Programs on Linux carry no extension, so their filter goes by the execute permission and
// comes first; the old ones stay for the files they name, and all files come last.
constexpr std::string_view kFileFilter = "Programs and scripts | [executable] | Executable (*.exe) | *.exe | "
                                         "Batch (*.bat) | *.bat | DOS (*.pif) | "
                                         "*.pif | DOS (*.com) | *.com | All files | * ||";

std::string appTitle() {
    return std::string(kAppTitle);
}

// The first count characters of UTF-8 text, never half of one.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        // A character is its first byte plus the bytes of the form 10xxxxxx after it. For "aéb"
        // and a count of 2, end goes to 1 after "a" and to 3 after the two bytes of "é", so "aé"
        // is returned. Text with fewer characters comes back whole.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(0, end);
}

} // namespace

CEventForm::CEventForm(AppContext& context, FormServices services)
    : m_context(context), m_services(std::move(services)) {}

CEventForm::~CEventForm() {
    // Open warning windows go with the form; their events do not run.
    for (auto& [title, window] : m_warningWindows)
        window->event()->m_bWarningOpen = 0;
    // The flags above are cleared through the windows, so that has to happen before the windows
    // go. The events belong to theBaseData, not to the form.
    m_warningWindows.clear();
    m_closedWarnings.clear();
    // The tick was given references to this form, so it goes while the form's window is still
    // there.
    m_tick.reset();
    // The timer's callback writes to the tray icon, so the timer stops before the icon is
    // released.
    if (m_trayTimer)
        m_context.loop.stopTimer(m_trayTimer);
    m_trayIcon.reset();
    // onInitDialog sets this pointer only after the recorder has accepted the log-on, so it may
    // not refer to this form.
    if (theBaseData.m_pMainForm == this)
        theBaseData.m_pMainForm = nullptr;
    // Cleared before the window is destroyed, so that methods which test m_pWnd, such as onSize or
    // setClockText, do nothing if they are called during the destruction.
    m_pWnd = nullptr;
    m_window.reset();
}

bool CEventForm::Create() {
    m_window = m_context.ui.createDialog(eventFormTemplate(), *this, 0);
    return m_window != nullptr;
}

// Without a window from Create the result is 0, the same value onInitDialog ends the run with when
// the recorder is not available.
int CEventForm::RunModal() {
    return m_window ? m_context.ui.runModal(*m_window) : 0;
}

// 0 until onInitDialog has received the window.
Hwnd CEventForm::hwnd() const {
    return m_pWnd ? m_pWnd->hwnd() : 0;
}

int CEventForm::MessageBox(std::string_view text, unsigned style) {
    return ui::messageBox(m_context.ui, hwnd(), text, kAppTitle.data(), style);
}

// The order counts: the recorder is logged on first because the rest needs it, the lists are
// filled before Reset searches them, and the start notices come last because their boxes wait for
// the user.
void CEventForm::onInitDialog(ui::DialogWindow& window) {
    m_pWnd = &window;
    RecorderLink* recorder = m_services.recorder;
    // A missing recorder and a refused log-on both give client 0 and take the same way out below.
    theBaseData.m_nRecorderClient =
        recorder ? recorder->logOn(kInitialSlots, window.hwnd(), theBaseData.m_hInstance) : 0;
    if (theBaseData.m_nRecorderClient == 0) {
        ui::messageBox(m_context.ui, window.hwnd(), "Cannot load tarvhook.dll.\nTarvex cannot run.", nullptr,
                       ui::MB_OK | ui::MB_ICONSTOP);
        // Nothing below has a library to talk to; the modal run ends as soon as it starts.
        window.endDialog(0);
        return;
    }
    // Zero means that no timing was set, and the recorder is left with its own.
    if (theBaseData.m_nMacroTiming != 0)
        recorder->setMacroTiming(theBaseData.m_nMacroTiming);
    // The result is kept rather than reported here, so that the user sees the form before any
    // complaint.
    Status macroFileLoad = recorder->getRecordFile(theBaseData.m_nRecorderClient, m_services.macroFilePath);
    theBaseData.m_pMainForm = this;
    window.centerOnScreen();
    // Without a runner there is no tick: the form can still edit events, but handleMessage answers
    // 0 and runEvent does nothing.
    if (m_services.runner && recorder) {
        m_tick = std::make_unique<ClockTick>(theBaseData, m_context.clock, m_context.loop, *m_services.runner,
                                             *this, *this, *recorder);
        m_tick->start();
    }
    // Macros saves whenever this flag is set, so the session begins with it cleared.
    theBaseData.m_bModified = 0;

    // This has to come before Reset, which looks for "Once" in this list.
    for (std::string_view name : kFrequencyListOrder)
        window.addItem(IDC_FREQUENCY, name, 0);
    window.setLimit(IDC_TITLE, 0);
    FillTitleList(false);
    Reset();
    window.show(m_services.startShow);
    if (m_services.startShow == ui::ShowCommand::Minimized)
        onSize(true);
    ShowTrayIcon();
    if (m_services.opened)
        m_services.opened(window.hwnd());
    ShowStartNotices(macroFileLoad);
}

// The event file and the macro file are reported independently, so a start can show two boxes.
void CEventForm::ShowStartNotices(const Status& macroFileLoad) {
    if (!m_services.eventFileLoad)
        MessageBox(m_services.eventFileLoad.error().message, ui::MB_OK | ui::MB_ICONSTOP);
    if (macroFileLoad)
        return;
    // A missing macro file is the first start; one that is there but unread must survive the next save.
    if (Status kept = keepUnreadMacroFile(m_services.macroFilePath); !kept)
        MessageBox(kept.error().message, ui::MB_OK | ui::MB_ICONSTOP);
}

// A failed save is reported but not undone: the changes stay in memory and the next successful
// save can still write them.
void CEventForm::SaveAll() {
    if (!m_services.saveAll)
        return;
    if (Status saved = m_services.saveAll(); !saved)
        MessageBox(saved.error().message, ui::MB_OK | ui::MB_ICONSTOP);
}

// False means that a field was refused and the caller should not go on with the values. Title,
// frequency and the AM/PM buttons are not part of the exchange; SaveEvent reads those from the
// controls.
bool CEventForm::UpdateData(ui::Exchange direction) {
    ui::FieldExchange dx(m_context.ui, *m_pWnd, direction, appTitle());
    // The rules and their order are checkDraftFields's, which the control command goes by.
    dx.text(IDC_EVENT, m_strEvent, kEventTextLimit);
    dx.check(IDC_WARNING, m_bWarningBox);
    dx.check(IDC_DISABLE, m_bDisableBox);
    dx.integer(IDC_HOUR, m_nHour, kHourRange.minimum, kHourRange.maximum);
    dx.integer(IDC_MINUTE, m_nMinute, kMinuteRange.minimum, kMinuteRange.maximum);
    dx.integer(IDC_MONTH, m_nMonth, kMonthRange.minimum, kMonthRange.maximum);
    dx.integer(IDC_YEAR, m_nYear, kYearRange.minimum, kYearRange.maximum);
    dx.integer(IDC_DAY, m_nDay, kDayRange.minimum, kDayRange.maximum);
    dx.text(IDC_DESCRIPTION, m_strDescription, kDescriptionLimit);
    dx.text(IDC_MACRO_NAME, m_strMacroName, kMacroNameLimit);
    return !dx.failed();
}

// Pads one-digit values: minute 5 becomes "05", while hour 7 becomes "7" with two blanks before
// it. Values from 10 up stay as they are. It overwrites control text, so it runs after the plain
// numbers have been written.
void CEventForm::RewriteSmallNumbers() {
    char text[16];
    if (m_nMinute >= 0 && m_nMinute < 10) {
        std::snprintf(text, sizeof text, "%02d", m_nMinute);
        m_pWnd->setText(IDC_MINUTE, text);
    }
    const std::pair<int, int> padded[] = {{IDC_HOUR, m_nHour}, {IDC_DAY, m_nDay}, {IDC_MONTH, m_nMonth}};
    for (auto [id, value] : padded) {
        if (value >= 0 && value < 10) {
            std::snprintf(text, sizeof text, "%3d", value);
            m_pWnd->setText(id, text);
        }
    }
}

// Both buttons are set each time, so exactly one of them is on.
void CEventForm::SetAmPm(int pm) {
    m_pWnd->setChecked(IDC_AM, pm == 0);
    m_pWnd->setChecked(IDC_PM, pm != 0);
}

void CEventForm::FillTitleList(bool selectFirst) {
    // All at once: the sorted list sorts them once rather than finding a place for each.
    std::vector<ui::ListItem> titles;
    titles.reserve(theBaseData.m_events.size());
    // The sorted list shows titles in another order than m_events, so each item carries its index.
    // With "Zip" at 0 and "Backup" at 1, the first line is "Backup" with the value 1. Adding or
    // removing an event makes these values stale until the next fill.
    for (std::size_t i = 0; i < theBaseData.m_events.size(); ++i)
        titles.push_back({theBaseData.m_events[i]->m_strTitle, static_cast<std::intptr_t>(i)});
    m_pWnd->setItems(IDC_TITLE, titles);
    // DeleteEvent asks for this. An empty list selects nothing and leaves the fields alone.
    if (selectFirst && m_pWnd->itemCount(IDC_TITLE) > 0) {
        m_pWnd->setCurrentIndex(IDC_TITLE, 0);
        ShowEvent(static_cast<int>(m_pWnd->itemData(IDC_TITLE, 0)));
    }
}

// listIndex is an index into m_events, taken from an item's data, and not a position in the sorted
// list. An index out of range is ignored.
void CEventForm::ShowEvent(int listIndex) {
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= theBaseData.m_events.size())
        return;
    const CEvent& event = *theBaseData.m_events[static_cast<std::size_t>(listIndex)];
    m_strEvent = event.m_strCommand;
    m_bWarningBox = event.m_bWarning != 0;
    m_bDisableBox = event.m_bDisabled != 0;
    m_strDescription = event.m_strDescription;
    m_strMacroName = event.m_strMacro;
    m_nHour = event.m_time.m_nHour;
    m_nMinute = event.m_time.m_nMinute;
    m_nYear = event.m_time.m_nYear;
    m_nMonth = event.m_time.m_nMonth;
    m_nDay = event.m_time.m_nDay;
    // A frequency that has no name, or whose name is not in the list, leaves the current selection
    // unchanged.
    if (auto name = frequencyName(event.m_time.m_nFrequency)) {
        int index = m_pWnd->findItem(IDC_FREQUENCY, *name, ui::CaseSensitivity::Sensitive);
        if (index >= 0)
            m_pWnd->setCurrentIndex(IDC_FREQUENCY, index);
    }
    // The load comes before the padding, which rewrites the same hour, minute, day and month
    // fields.
    UpdateData(ui::Exchange::Load);
    SetAmPm(event.m_time.m_nPM);
    RewriteSmallNumbers();
}

void CEventForm::Reset() {
    m_strEvent.clear();
    m_strDescription.clear();
    m_strMacroName.clear();
    m_bWarningBox = false;
    m_bDisableBox = false;
    // The load also writes the old date and time members; SetCurrent below then replaces them with
    // the present.
    UpdateData(ui::Exchange::Load);
    m_nMinutesAhead = 0;
    SetCurrent();
    // No selection marks the form as holding a new event. eventsChangedElsewhere relies on this to
    // tell a typed title from a chosen one.
    m_pWnd->setCurrentIndex(IDC_TITLE, -1);
    m_pWnd->setText(IDC_TITLE, "");
    int once = m_pWnd->findItem(IDC_FREQUENCY, "Once", ui::CaseSensitivity::Sensitive);
    m_pWnd->setCurrentIndex(IDC_FREQUENCY, once);
    m_pWnd->setFocus(IDC_TITLE);
}

void CEventForm::SetCurrent() {
    // The offset is added to the time itself, so every field carries over: 23:59 on 31 December
    // with one minute ahead becomes 00:00 on 1 January of the next year.
    std::tm fields = localTime(m_context.clock.now() + static_cast<std::time_t>(m_nMinutesAhead) * 60);
    // std::tm counts years from 1900 and months from 0.
    m_nYear = fields.tm_year + 1900;
    m_nMonth = fields.tm_mon + 1;
    m_nDay = fields.tm_mday;
    m_nMinute = fields.tm_min;
    TwelveHour twelve = To12Hour(fields.tm_hour);
    m_nHour = twelve.hour;
    m_pWnd->setText(IDC_YEAR, std::to_string(m_nYear));
    m_pWnd->setText(IDC_MONTH, std::to_string(m_nMonth));
    m_pWnd->setText(IDC_DAY, std::to_string(m_nDay));
    m_pWnd->setText(IDC_MINUTE, std::to_string(m_nMinute));
    m_pWnd->setText(IDC_HOUR, std::to_string(m_nHour));
    SetAmPm(twelve.pm);
    RewriteSmallNumbers();
}

// Saves the event with a start one minute from now, so that the user can soon watch it run.
// SetCurrent writes the controls, and SaveEvent collects them from there.
void CEventForm::Test() {
    m_nMinutesAhead = 1;
    SetCurrent();
    // Put back at once, because a later Set Current has to mean the present minute.
    m_nMinutesAhead = 0;
    theBaseData.m_bModified = 1;
    SaveEvent();
}

void CEventForm::SaveEvent() {
    if (!UpdateData(ui::Exchange::Save))
        return;
    std::string title = m_pWnd->text(IDC_TITLE);
    if (title.empty()) {
        MessageBox(kEnterTitle, ui::MB_OK);
        return;
    }
    // A saved title is left on the clipboard; users may rely on finding it there after a save.
    m_context.ui.setClipboardText(title);

    CEvent* event = nullptr;
    std::unique_ptr<CEvent> created;
    // Case is ignored, so "backup" finds an existing "Backup" and the user is asked about
    // overwriting it instead of getting a second event.
    int found = m_pWnd->findItem(IDC_TITLE, title, ui::CaseSensitivity::Insensitive);
    if (found >= 0) {
        // No and Cancel both give up the save; up to here only the clipboard has changed.
        if (MessageBox(kAlreadyExists, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES)
            return;
        auto index = static_cast<std::size_t>(m_pWnd->itemData(IDC_TITLE, found));
        if (index >= theBaseData.m_events.size())
            return;
        event = theBaseData.m_events[index].get();
        event->m_time.Reset();
    } else {
        // The new event stays in created until it is filled, so the shared list does not receive
        // an empty one.
        created = std::make_unique<CEvent>();
        event = created.get();
    }

    EventDraft draft;
    draft.title = title;
    draft.command = m_strEvent;
    draft.warning = m_bWarningBox;
    draft.disabled = m_bDisableBox;
    draft.start = {m_nYear, m_nMonth,  m_nDay,
                   m_nHour, m_nMinute, m_pWnd->isChecked(IDC_PM) ? Meridiem::PM : Meridiem::AM};
    draft.description = m_strDescription;
    draft.macro = m_strMacroName;
    // With nothing selected the draft keeps its default frequency.
    if (m_pWnd->currentIndex(IDC_FREQUENCY) >= 0)
        draft.frequency = m_pWnd->text(IDC_FREQUENCY);
    fillEvent(*event, draft);
    if (created)
        theBaseData.addEvent(std::move(created));

    // A new event has no line in the list yet, so the list is filled again before the title is
    // looked up. ShowEvent then shows the event as stored, which replaces what was typed.
    FillTitleList(false);
    int index = m_pWnd->findItem(IDC_TITLE, title, ui::CaseSensitivity::Sensitive);
    if (index >= 0) {
        m_pWnd->setCurrentIndex(IDC_TITLE, index);
        ShowEvent(static_cast<int>(m_pWnd->itemData(IDC_TITLE, index)));
    }
    theBaseData.m_bModified = 1;
    SaveAll();
}

void CEventForm::DeleteEvent() {
    int selected = m_pWnd->currentIndex(IDC_TITLE);
    if (selected < 0)
        return;
    auto index = static_cast<std::size_t>(m_pWnd->itemData(IDC_TITLE, selected));
    if (index >= theBaseData.m_events.size())
        return;
    // The password is asked for before anything about the event is revealed or confirmed. Without
    // a password service the step is skipped.
    if (m_services.password && !PasswordAllows(m_context.ui, hwnd(), *m_services.password))
        return;
    CEvent& event = *theBaseData.m_events[index];
    // An event with an open warning cannot be deleted. The check is a lambda because it runs both
    // before and after the question.
    auto refuseWhileWarned = [&] {
        if (!event.m_bWarningOpen)
            return false;
        MessageBox(kInSnoozeMode, ui::MB_OK | ui::MB_ICONINFORMATION);
        return true;
    };
    if (refuseWhileWarned())
        return;
    if (MessageBox("Are you sure you want to delete " + event.m_strTitle + "?",
                   ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // The clock runs while the question waits: the event's warning window may have opened,
    // and that window holds on to the event.
    if (refuseWhileWarned())
        return;
    // Copied because event must not be used once removeEvent has taken it out of the list.
    const std::string deletedTitle = event.m_strTitle;
    theBaseData.removeEvent(index);
    if (m_services.eventDeleted)
        m_services.eventDeleted(deletedTitle);
    // Reset blanks the form first, so it stays a new event if the list is now empty; otherwise the
    // fill selects and shows the first remaining event.
    Reset();
    FillTitleList(true);
    theBaseData.m_bModified = 1;
    SaveAll();
}

void CEventForm::Browse() {
    ui::OpenFileRequest request;
    request.owner = hwnd();
    request.title = "Select a File";
    request.filter = std::string(kFileFilter);
    request.hideReadOnly = true;
    request.offsetY = 60;
    // A cancelled choice leaves the event text as it was.
    if (auto path = m_context.ui.openFileName(request)) {
        m_strEvent = *path;
        m_pWnd->setText(IDC_EVENT, *path);
    }
}

void CEventForm::Macros() {
    // A bad field is reported by its prompt; the command goes on regardless.
    UpdateData(ui::Exchange::Save);
    std::string command = m_pWnd->text(IDC_EVENT);
    if (m_pWnd->text(IDC_TITLE).empty() || command.empty()) {
        MessageBox("Enter an Event Title and an Event.", ui::MB_OK);
        return;
    }
    // A leading colon marks a special function, which takes no macro.
    if (command.front() == ':') {
        MessageBox("You cannot assign a macro to a special function.", ui::MB_OK);
        return;
    }
    if (!m_services.macros || !m_services.password)
        return;
    MacroDialogServices services{m_context.ui, theBaseData, *m_services.macros, *m_services.password,
                                 m_services.helpDirectory};
    CMacroRecorderDlg manager(services, *m_pWnd,
                              firstCharacters(m_pWnd->text(IDC_MACRO_NAME), kMacroNameHandedIn));
    if (manager.DoModal() == ui::IDOK) {
        // The name reaches the form only; the event itself gets it with the next Save.
        m_strMacroName = manager.m_strMacroName;
        m_pWnd->setText(IDC_MACRO_NAME, m_strMacroName);
    }
    // Checked however the manager was closed, since changes to the shared data can remain after a
    // cancel.
    if (theBaseData.m_bModified)
        SaveAll();
}

void CEventForm::Calendar() {
    CCalendarDlg calendar(m_context.ui, m_context.clock.now());
    if (calendar.DoModal(hwnd()) == ui::IDOK) {
        m_nMonth = calendar.month();
        m_nYear = calendar.year();
        m_nDay = calendar.day();
    }
    // Typing in the date fields that was not yet collected gives way to the start date.
    m_pWnd->setText(IDC_MONTH, std::to_string(m_nMonth));
    m_pWnd->setText(IDC_DAY, std::to_string(m_nDay));
    m_pWnd->setText(IDC_YEAR, std::to_string(m_nYear));
    RewriteSmallNumbers();
}

void CEventForm::Special() {
    std::string text = m_pWnd->text(IDC_EVENT).substr(0, kSpecialTextLimit);
    // Text that is no special command is replaced by an empty one, so an ordinary program line is
    // not handed to the dialog.
    CSpecialFunctionsDlg special(m_context.ui, isSpecialCommand(text) ? text : std::string());
    // Only the control is changed. m_strEvent follows when UpdateData next collects the fields.
    if (special.DoModal(hwnd()) == ui::IDOK)
        m_pWnd->setText(IDC_EVENT, special.command());
}

void CEventForm::LogFile() {
    CLogFileDlg log(m_context.ui, m_services.printer, m_context.clock, eventLogPath());
    log.DoModal(hwnd());
}

void CEventForm::Review() {
    CEventReviewDlg review(m_context.ui, m_context.clock, theBaseData.m_events);
    review.DoModal(hwnd());
}

void CEventForm::Help() {
    if (!m_context.ui.showHelp(m_services.helpDirectory, ""))
        MessageBox("Cannot find the help pages in " + m_services.helpDirectory + ".",
                   ui::MB_OK | ui::MB_ICONSTOP);
}

void CEventForm::Minimize() {
    m_pWnd->show(ui::ShowCommand::Minimized);
}

// Asks up to two questions, and any answer but Yes keeps the program running. In the second, the
// default button is No, so pressing Enter by habit does not end it.
void CEventForm::Exit() {
    bool snoozing = false;
    for (const auto& event : theBaseData.m_events)
        snoozing = snoozing || event->m_bWarningOpen;
    if (snoozing && MessageBox("You have events snoozing, exit anyway?",
                               ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    if (MessageBox("Are you sure you want to exit?\nEvents will not run.",
                   ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES)
        return;
    // This ends the modal run that RunModal is waiting in.
    m_pWnd->endDialog(ui::IDOK);
}

void CEventForm::onCommand(int id, int notifyCode) {
    // The title list is handled before the depth is counted, since showing an event opens no box.
    if (id == IDC_TITLE) {
        if (notifyCode == ui::kSelectionChanged) {
            int selected = m_pWnd->currentIndex(IDC_TITLE);
            if (selected >= 0)
                ShowEvent(static_cast<int>(m_pWnd->itemData(IDC_TITLE, selected)));
        }
        return;
    }
    if (notifyCode != ui::kClicked)
        return;
    // Counts the command as underway until the function is left, by whatever path. It is a count
    // and not a flag, so an inner command that ends does not clear the mark of the one around it.
    struct Underway {
        int& depth;
        explicit Underway(int& d) : depth(d) { ++depth; }
        ~Underway() { --depth; }
    } underway(m_commandDepth);
    switch (id) {
    case IDC_NEW_EVENT:
        NewEvent();
        break;
    case IDC_SAVE:
        SaveEvent();
        break;
    case IDC_DELETE:
        DeleteEvent();
        break;
    case IDC_SET_CURRENT:
        SetCurrent();
        break;
    case IDC_TEST:
        Test();
        break;
    case IDC_BROWSE:
        Browse();
        break;
    case IDC_MACROS:
        Macros();
        break;
    case IDC_HELP:
        Help();
        break;
    case IDC_MINIMIZE:
        Minimize();
        break;
    case IDC_EXIT:
        Exit();
        break;
    case IDC_CALENDAR:
        Calendar();
        break;
    case IDC_SPECIAL:
        Special();
        break;
    case IDC_LOGFILE:
        LogFile();
        break;
    case IDC_REVIEW:
        Review();
        break;
    default:
        // Escape (IDCANCEL) does nothing on this form.
        break;
    }
}

// The caption depends on the state: a minimised form gets the text meant for its icon.
// onInitDialog also calls this directly after a minimised start.
void CEventForm::onSize(bool minimized) {
    if (m_pWnd)
        m_pWnd->setCaption(minimized ? kAppTitleIcon : kAppTitle);
}

LResult CEventForm::handleMessage(Message message, WParam wParam, LParam lParam) {
    // The tick sees each message first; those it leaves without a result are answered with 0.
    if (m_tick) {
        if (auto result = m_tick->handleMessage(message, wParam, lParam))
            return *result;
    }
    return 0;
}

void CEventForm::runEvent(CEvent& event) {
    if (m_tick)
        m_tick->RunEvent(event);
}

// Refreshes the list after a change made outside the form, while keeping as much as possible of
// what the user is doing. title names the event that changed.
void CEventForm::eventsChangedElsewhere(const std::string& title) {
    if (!m_pWnd)
        return;
    // Text and selection are noted before the refill, which replaces the list they belong to.
    const std::string typed = m_pWnd->text(IDC_TITLE);
    const bool wasSelected = m_pWnd->currentIndex(IDC_TITLE) >= 0;
    FillTitleList(false);
    const int index = m_pWnd->findItem(IDC_TITLE, typed, ui::CaseSensitivity::Sensitive);
    if (wasSelected && index >= 0) {
        m_pWnd->setCurrentIndex(IDC_TITLE, index);
        // The fields are reloaded only when the shown event is the one that changed. A change to
        // another event leaves unsaved typing in the fields alone.
        if (equalsIgnoringCase(typed, title))
            ShowEvent(static_cast<int>(m_pWnd->itemData(IDC_TITLE, index)));
        return;
    }
    // The event shown is gone: the form goes back to a new event, as after Delete Event.
    if (wasSelected) {
        Reset();
        return;
    }
    // Nothing was selected, so the text is the title of an event not yet saved, and it is put
    // back.
    m_pWnd->setText(IDC_TITLE, typed);
}

// Desktops that show no minimised windows (GNOME, most tiling managers) leave the tray as the
// way back to the form.
void CEventForm::ShowTrayIcon() {
    m_trayIcon =
        m_context.ui.createTrayIcon(ui::TrayActions{[this] { bringForward(); }, [this] { ExitFromTray(); }});
    // Without a tray there is no tool tip to keep up to date, so no timer is started.
    if (!m_trayIcon)
        return;
    UpdateTrayToolTip();
    // Due times move on with the clock and with every change to the events; twice a minute keeps
    // the text within the minute the clock shows.
    m_trayTimer =
        m_context.loop.startTimer(30'000, TimerMode::Repeating, [this, alive = std::weak_ptr<bool>(m_alive)] {
            // The weak pointer lets a callback that runs late see that the form is gone before it
            // touches any member.
            if (!alive.expired())
                UpdateTrayToolTip();
        });
}

// The form cannot end under a box or dialog of its own (Exit's own question among them): the
// user is shown the form with it instead, as a click on a disabled window would.
void CEventForm::ExitFromTray() {
    if (m_commandDepth > 0) {
        bringForward();
        m_context.ui.beep();
        return;
    }
    // This path does not go through onCommand, so it counts itself. While Exit's question is open,
    // a second click in the tray takes the branch above and busyReason reports the form as busy.
    ++m_commandDepth;
    Exit();
    --m_commandDepth;
}

void CEventForm::UpdateTrayToolTip() {
    const std::time_t now = m_context.clock.now();
    const CEvent* next = nullptr;
    std::time_t nextDue = 0;
    for (const auto& event : theBaseData.m_events) {
        std::optional<std::time_t> due = nextDueMinute(*event, now);
        // Keeps the earliest due time: with events due at 10:30, 9:15 and 9:15, the second
        // replaces the first and the third does not replace the second. Events without a due time
        // are passed over.
        if (due && (!next || *due < nextDue)) {
            next = event.get();
            nextDue = *due;
        }
    }
    std::string text(kAppTitle);
    if (next)
        text += "\nNext: " + next->m_strTitle + ", " +
                formatTime("%m/%d/%y %I:%M %p", localTime(nextDue), TimeLocale::Process);
    else
        text += "\nNo event is due";
    // The icon must exist here; ShowTrayIcon makes its first call and starts the timer only once
    // it does.
    m_trayIcon->setToolTip(text);
}

void CEventForm::bringForward() {
    if (m_pWnd)
        m_pWnd->show(ui::ShowCommand::Normal);
}

// No value means the form is free. Otherwise the sentence says why a request cannot be carried out
// now.
std::optional<std::string> CEventForm::busyReason() const {
    if (m_commandDepth == 0)
        return std::nullopt;
    return std::string("the form of tarvex is busy with a command of its own (a box or dialog is open); "
                       "try again once it is closed");
}

// Returns copies of the titles, so a caller can go through them even if a window closes and leaves
// the map on the way.
std::vector<std::string> CEventForm::openTitles() const {
    std::vector<std::string> titles;
    for (const auto& [title, window] : m_warningWindows)
        titles.push_back(title);
    return titles;
}

void CEventForm::tick(const std::string& title) {
    // The window may have closed since the titles were collected; then nothing happens.
    if (CWarningWindow* window = warningWindow(title))
        window->Tick();
}

void CEventForm::open(CEvent& event) {
    // One window per title: a warning that is already open is not opened again.
    if (m_warningWindows.count(event.m_strTitle))
        return;
    auto window = std::make_unique<CWarningWindow>(*this, event);
    if (!window->Create())
        return;
    // Set only once the window exists, because DeleteEvent and Exit take the flag as a sign that a
    // warning is open. A failed Create leaves the event unmarked.
    event.m_bWarningOpen = 1;
    m_warningWindows[event.m_strTitle] = std::move(window);
}

// The form keeps ownership. The pointer is good only until the window is closed and destroyed, and
// null when the title has none.
CWarningWindow* CEventForm::warningWindow(const std::string& title) const {
    auto found = m_warningWindows.find(title);
    return found == m_warningWindows.end() ? nullptr : found->second.get();
}

void CEventForm::closeWarningWindow(const std::string& key) {
    auto found = m_warningWindows.find(key);
    if (found == m_warningWindows.end())
        return;
    // The window is moved aside instead of destroyed, because the call may come from one of its
    // own methods. Its title leaves the map at once, so a new warning for it can open, and the
    // posted task destroys the window once the loop gets to it.
    m_closedWarnings.push_back(std::move(found->second));
    m_warningWindows.erase(found);
    m_context.loop.post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired())
            DestroyClosedWarnings();
    });
}

void CEventForm::DestroyClosedWarnings() {
    // Destroys all windows set aside so far. If two closed before the loop ran, the first task
    // clears both and the second finds nothing.
    m_closedWarnings.clear();
}

bool CEventForm::isMinimized() const {
    return m_pWnd && m_pWnd->isMinimized();
}

void CEventForm::setClockText(ClockText which, const std::string& text) {
    if (m_pWnd)
        m_pWnd->setText(static_cast<int>(which), text);
}

} // namespace tarv
