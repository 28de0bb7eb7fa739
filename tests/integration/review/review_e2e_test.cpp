// The main form's Review, Log File, Calendar and Special buttons under a window manager, with
// the real program, keys and the real Qt backend; the log printed into a PDF file.
#include "tests/integration/review/pdf_pages.h"
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

// A dialog on the screen, its controls reached by their template places in dialog units.
class ShownDialog {
  public:
    ShownDialog(std::string window, int unitsWide, int unitsHigh)
        : m_window(std::move(window)), m_size(sizeOf(m_window)), m_unitsWide(unitsWide),
          m_unitsHigh(unitsHigh) {}

    bool ok() const { return m_size.width > 0 && m_size.height > 0; }
    // Clicks the middle of the control at x,y of size w x h.
    bool click(int x, int y, int w, int h) const {
        const int px = (2 * x + w) * m_size.width / (2 * m_unitsWide);
        const int py = (2 * y + h) * m_size.height / (2 * m_unitsHigh);
        return run("xdotool mousemove --window " + m_window + " " + std::to_string(px) + " " +
                   std::to_string(py) + " click 1");
    }
    // What the edit at x,y of size w x h shows, as a user copies it out: click, select all, copy.
    std::string textOf(int x, int y, int w, int h, const std::string& expected) const {
        if (!click(x, y, w, h) || !run("xdotool key ctrl+a ctrl+c"))
            return "(could not copy)";
        std::string copied;
        waitFor([&] {
            CommandOutput read = runCommand(TARVEX_CLIPBOARD_READER);
            copied = read.status == 0 ? read.text : "(no clipboard)";
            return copied == expected;
        });
        return copied;
    }
    const std::string& window() const { return m_window; }

  private:
    std::string m_window;
    WindowSize m_size;
    int m_unitsWide;
    int m_unitsHigh;
};

// The one window with the caption, once it shows; empty when it does not.
std::string waitForWindow(const std::string& caption) {
    std::string found;
    waitFor(
        [&] {
            std::vector<std::string> windows = visibleWindows(caption);
            found = windows.size() == 1 ? windows.front() : std::string();
            return !found.empty();
        },
        std::chrono::seconds(10));
    return found;
}

// The form shows day, month and hour right-aligned in three places below 10.
std::string formNumber(int value) {
    return value < 10 ? "  " + std::to_string(value) : std::to_string(value);
}

class ReviewSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Created);
        setenv("TARVEX_PRINTER", ("pdf:" + (m_base / "log.pdf").string()).c_str(), 1);
        std::ofstream log(m_base / "data" / "tarvex.log", std::ios::binary);
        log << "Backup\r\n/usr/bin/backup --all\r\n07/10/95\r\n09:00 AM\r\n"
               "Mail\r\nmutt\r\n07/11/95\r\n10:30 PM\r\n";
    }
    void TearDown() override { unsetenv("TARVEX_PRINTER"); }

    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

// Presses the form's button (xdotool's words for keys or a click) and waits for its dialog;
// Escape closes it again.
void opensAndCloses(const std::string& press, const std::string& caption, const std::string& shot) {
    ASSERT_TRUE(run("xdotool " + press));
    ASSERT_TRUE(waitFor([&] { return visibleWindows(caption).size() == 1; }, std::chrono::seconds(10)))
        << caption << " opens from " << press;
    screenshot(shot);
    ASSERT_TRUE(run("xdotool key Escape"));
    EXPECT_TRUE(waitFor([&] { return visibleWindows(caption).empty(); })) << caption << " closes";
}

TEST_F(ReviewSession, EachButtonOpensItsDialogAndTheLogPrints) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 1; }, std::chrono::seconds(20)))
        << "the form shows";
    std::string form = firstVisibleWindow(kFormCaption);
    run("xdotool windowactivate --sync " + form);
    screenshot("main_form");
    // One event, saved from the keyboard, for the review to list.
    ASSERT_TRUE(run("xdotool type --delay 25 'Nightly backup'"));
    ASSERT_TRUE(run("xdotool key Tab"));
    ASSERT_TRUE(run("xdotool type --delay 10 '/usr/bin/true --backup'"));
    ASSERT_TRUE(run("xdotool key Return"));
    ASSERT_TRUE(waitFor([&] { return fs::exists(m_base / "data" / "tarvex.bin"); })) << "the event is saved";

    opensAndCloses("key alt+r", "Event Review", "event_review");
    opensAndCloses("key alt+a", "Calendar", "calendar");
    // Alt+S also names the Start Date label, so it only moves the focus between the two; the
    // button is clicked. The form is 274 x 242 dialog units, Special at 217,114 50x14.
    const auto [width, height] = sizeOf(form);
    ASSERT_GT(width, 0);
    opensAndCloses("mousemove --window " + form + " " + std::to_string(242 * width / 274) + " " +
                       std::to_string(121 * height / 242) + " click 1",
                   "Special Functions", "special_functions");

    // The log viewer prints from the keyboard too.
    ASSERT_TRUE(run("xdotool key alt+l"));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Tarvex Plus Logfile").size() == 1; }));
    screenshot("log_file");
    ASSERT_TRUE(run("xdotool key alt+p"));
    EXPECT_TRUE(waitFor([&] { return pdfPageCount((m_base / "log.pdf").string()) == 1; }))
        << "Print writes one page";
    ASSERT_TRUE(run("xdotool key Escape"));
    EXPECT_TRUE(waitFor([] { return visibleWindows("Tarvex Plus Logfile").empty(); }));

    run("xdotool key alt+x");
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 2; })) << "Exit asks first";
    run("xdotool key alt+y");
    EXPECT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }));
}

// The day picked in the calendar and the special function chosen reach the form's fields, with
// the mouse and from the keyboard.
TEST_F(ReviewSession, TheCalendarsDayAndTheChosenSpecialFunctionReachTheForm) {
    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    const std::string formWindow = waitForWindow(kFormCaption);
    ASSERT_FALSE(formWindow.empty()) << "the form shows";
    run("xdotool windowactivate --sync " + formWindow);
    const ShownDialog form(formWindow, 274, 242);
    ASSERT_TRUE(form.ok());
    constexpr int kMonth[] = {53, 6, 18, 12}, kDay[] = {73, 6, 18, 12}, kYear[] = {93, 6, 25, 12};
    constexpr int kEvent[] = {7, 98, 204, 26};
    auto formText = [&form](const int(&place)[4], const std::string& expected) {
        return form.textOf(place[0], place[1], place[2], place[3], expected);
    };

    // Next month by a click, the 14th by a click, then Tab to the next cell picks the 15th and
    // Return is OK.
    ASSERT_TRUE(run("xdotool key alt+a"));
    const ShownDialog calendar(waitForWindow("Calendar"), 123, 164);
    ASSERT_TRUE(calendar.ok()) << "Alt+A opens the calendar";
    ASSERT_TRUE(calendar.click(82, 108, 19, 11));
    // The month shown after the step, read from the header as the user sees it.
    namespace chrono = std::chrono;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    chrono::year_month shown = chrono::year{local.tm_year + 1900} / chrono::month{unsigned(local.tm_mon + 1)};
    shown += chrono::months{1};
    const char* kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    auto headerOf = [&](chrono::year_month month) {
        return std::string(kNames[static_cast<unsigned>(month.month()) - 1]) + " " +
               std::to_string(static_cast<int>(month.year()));
    };
    std::string header = calendar.textOf(8, 3, 105, 14, headerOf(shown));
    if (header != headerOf(shown)) // the test ran into a new month
        shown += chrono::months{1};
    ASSERT_EQ(header, headerOf(shown)) << "the header shows the next month";
    const unsigned firstWeekday =
        chrono::weekday{chrono::sys_days{shown / chrono::day{1}}}.c_encoding(); // 0 = Sunday
    const unsigned cell14 = firstWeekday + 13;
    ASSERT_TRUE(calendar.click(17 + 12 * static_cast<int>(cell14 % 7), 30 + 12 * static_cast<int>(cell14 / 7),
                               12, 12));
    screenshot("calendar_day_picked");
    ASSERT_TRUE(run("xdotool key Tab Return"));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Calendar").empty(); })) << "Return is OK";
    const std::string month = formNumber(static_cast<int>(static_cast<unsigned>(shown.month())));
    const std::string year = std::to_string(static_cast<int>(shown.year()));
    EXPECT_EQ(formText(kMonth, month), month);
    EXPECT_EQ(formText(kDay, "15"), "15");
    EXPECT_EQ(formText(kYear, year), year);

    // Typing in the day field gives way to the form's date when the calendar is cancelled.
    ASSERT_TRUE(form.click(kDay[0], kDay[1], kDay[2], kDay[3]));
    ASSERT_TRUE(run("xdotool key ctrl+a && xdotool type 27"));
    ASSERT_TRUE(run("xdotool key alt+a"));
    ASSERT_FALSE(waitForWindow("Calendar").empty());
    ASSERT_TRUE(run("xdotool key Escape"));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Calendar").empty(); }));
    EXPECT_EQ(formText(kDay, "15"), "15");
    EXPECT_EQ(formText(kMonth, month), month);

    // Special: the arrows move the check from Restart Windows down to Exit Windows, Return is OK.
    constexpr int kSpecial[] = {217, 114, 50, 14};
    auto openSpecial = [&] {
        return form.click(kSpecial[0], kSpecial[1], kSpecial[2], kSpecial[3])
                   ? waitForWindow("Special Functions")
                   : std::string();
    };
    ASSERT_TRUE(form.click(kEvent[0], kEvent[1], kEvent[2], kEvent[3]));
    ASSERT_TRUE(run("xdotool type --delay 10 'xterm -e top'"));
    ASSERT_FALSE(openSpecial().empty()) << "Special opens its dialog";
    ASSERT_TRUE(run("xdotool key Down Down Return"));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Special Functions").empty(); }));
    EXPECT_EQ(formText(kEvent, ":Exit Windows"), ":Exit Windows");

    // With the mouse: Restart Computer, then OK.
    const ShownDialog special(openSpecial(), 139, 93);
    ASSERT_TRUE(special.ok());
    screenshot("special_exit_windows");
    ASSERT_TRUE(special.click(34, 30, 71, 10));
    ASSERT_TRUE(special.click(15, 69, 50, 14));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Special Functions").empty(); }));
    EXPECT_EQ(formText(kEvent, ":Restart Computer"), ":Restart Computer");

    // Opened on a special command, that one is checked: OK at once keeps it, and Escape after a
    // change leaves the field alone.
    ASSERT_FALSE(openSpecial().empty());
    ASSERT_TRUE(run("xdotool key Return"));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Special Functions").empty(); }));
    EXPECT_EQ(formText(kEvent, ":Restart Computer"), ":Restart Computer");
    ASSERT_FALSE(openSpecial().empty());
    ASSERT_TRUE(run("xdotool key Down Escape"));
    ASSERT_TRUE(waitFor([] { return visibleWindows("Special Functions").empty(); }));
    EXPECT_EQ(formText(kEvent, ":Restart Computer"), ":Restart Computer");

    run("xdotool key alt+x");
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 2; })) << "Exit asks first";
    run("xdotool key alt+y");
    EXPECT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }));
}

} // namespace

} // namespace tarv::test
