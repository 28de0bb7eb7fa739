// The main form's Review, Log File, Calendar and Special buttons under a window manager, with
// the real program, keys and the real Qt backend; the log printed into a PDF file.
#include "tests/integration/review/pdf_pages.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace tarv::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> visibleWindows(const std::string& caption) {
    std::istringstream ids(
        runCommand("xdotool search --onlyvisible --name " + shellQuoted("^" + caption + "$")).text);
    std::vector<std::string> result;
    for (std::string id; ids >> id;)
        result.push_back(id);
    return result;
}

// Saves a picture of the screen where TARVEX_SHOTS_DIR asks for one, to look at by eye.
void screenshot(const std::string& name) {
    const char* directory = std::getenv("TARVEX_SHOTS_DIR");
    if (!directory)
        return;
    run("import -window root " + shellQuoted(std::string(directory) + "/" + name + ".png"));
}

class ReviewSession : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvex-review-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        fs::create_directories(m_base / "data");
        fs::create_directory(m_base / "run");
        chmod((m_base / "run").c_str(), 0700);
        setenv("TARVEX_DATA_DIR", (m_base / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_base / "run").c_str(), 1);
        setenv("TARVEX_SESSION_COMMAND", "/bin/true", 1);
        setenv("TARVEX_PRINTER", ("pdf:" + (m_base / "log.pdf").string()).c_str(), 1);
        std::ofstream log(m_base / "data" / "tarvex.log", std::ios::binary);
        log << "Backup\r\n/usr/bin/backup --all\r\n07/10/95\r\n09:00 AM\r\n"
               "Mail\r\nmutt\r\n07/11/95\r\n10:30 PM\r\n";
    }
    void TearDown() override {
        unsetenv("TARVEX_PRINTER");
        fs::remove_all(m_base);
    }

    fs::path m_base;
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
    std::string form = visibleWindows(kFormCaption).front();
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
    std::istringstream geometry(runCommand("xdotool getwindowgeometry --shell " + form).text);
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line.substr(7));
    }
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

} // namespace
