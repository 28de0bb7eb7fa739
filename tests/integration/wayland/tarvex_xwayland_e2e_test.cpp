// The real tarvex on sway with its Xwayland: before the session's first Record the macro manager
// says that only X programs are seen; keys typed into an X program are recorded through
// Xwayland, and Play types them into it again through the compositor's virtual keyboard, not
// through Xwayland's XTEST.
#include "platform/core/files.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/sway_session.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <linux/input-event-codes.h>
#include <map>

namespace tarv::test {
namespace {

namespace fs = std::filesystem;

// The form's caption, which the boxes carry too.
constexpr const char* kAppTitle = "Tarvex Plus For Windows 1.05";
constexpr const char* kManager = "Tarvex Macro Recorder";

std::string readText(const fs::path& path) {
    Result<std::string> text = files::readFile(path.string());
    return text ? *text : "";
}

// Keys from a program's own virtual keyboard, as the dialogs are driven.
bool keys(const std::string& arguments) {
    return run("wtype " + arguments);
}

// The key presses the X server handles, by the name of the keyboard they came from: the one
// Xwayland feeds from the compositor's seat, or XTEST's.
class KeySources {
  public:
    explicit KeySources(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        int event = 0, error = 0, major = 2, minor = 2;
        if (!m_display || !XQueryExtension(m_display, "XInputExtension", &m_opcode, &event, &error) ||
            XIQueryVersion(m_display, &major, &minor) != Success)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XSync(m_display, False);
        m_ready = true;
    }
    ~KeySources() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    KeySources(const KeySources&) = delete;
    KeySources& operator=(const KeySources&) = delete;

    bool ready() const { return m_ready; }
    const std::map<std::string, int>& presses() {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != m_opcode ||
                !XGetEventData(m_display, &cookie))
                continue;
            if (cookie.evtype == XI_RawKeyPress)
                ++m_presses[nameOf(static_cast<const XIRawEvent*>(cookie.data)->sourceid)];
            XFreeEventData(m_display, &cookie);
        }
        return m_presses;
    }
    int total() {
        int count = 0;
        for (const auto& [name, presses] : presses())
            count += presses;
        return count;
    }

  private:
    std::string nameOf(int device) {
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(m_display, device, &count);
        std::string name = info && count > 0 ? info->name : "device " + std::to_string(device);
        if (info)
            XIFreeDeviceInfo(info);
        return name;
    }

    Display* m_display;
    int m_opcode = 0;
    bool m_ready = false;
    std::map<std::string, int> m_presses;
};

std::string listed(const std::map<std::string, int>& presses) {
    std::string text;
    for (const auto& [name, count] : presses)
        text += name + ": " + std::to_string(count) + "; ";
    return text;
}

TEST(TarvexOnXwayland, RecordsAnXProgramAndPlaysIntoItThroughTheCompositor) {
    ScratchDirectory scratch;
    const fs::path base = scratch.path();
    ASSERT_FALSE(base.empty());
    prepareTarvexHome(base, DataDirectory::Private);
    SwayOptions options;
    options.xwayland = true;
    SwaySession sway(options);
    ASSERT_TRUE(sway.ready()) << sway.why();
    ASSERT_FALSE(sway.xDisplay().empty());
    KeySources sources(sway.xDisplay());
    ASSERT_TRUE(sources.ready());

    const fs::path typed = base / "typed.txt";
    sway.startClient(TARVEX_TYPING_CLIENT, {typed.string(), "Typing Client"});
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Typing Client"; })) << sway.clientOutput();
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    const pid_t tarvex = sway.startClient(TARVEX_PROGRAM);
    ASSERT_GT(tarvex, 0);
    ASSERT_TRUE(waitFor([&] { return sway.windowsWithAppId("tarvex") == 1; }, std::chrono::seconds(20)));
    ASSERT_NE(sway.message("'[app_id=\"tarvex\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedAppId() == "tarvex"; }));

    // The manager opens for an event with a title and a command; the first Record of the
    // session says what a recording sees here.
    ASSERT_TRUE(keys("'Record test' -k Tab true -M alt m -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kManager; })) << sway.focusedTitle();
    ASSERT_TRUE(keys("First -M alt r -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kAppTitle; }))
        << "a box: " << sway.focusedTitle();
    EXPECT_EQ(sway.windowsNamed(kAppTitle), 2) << "the box over the form";
    // Its one button goes on to the recording: the box that says nothing can be recorded
    // would leave the manager up.
    ASSERT_TRUE(keys("-k Return"));

    // The manager and the form step aside for End Recording; the X program has the keyboard.
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed("End Recording") == 1; })) << sway.clientOutput();
    EXPECT_EQ(sway.windowsNamed(kManager), 0);
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Typing Client"; })) << sway.focusedTitle();
    ASSERT_TRUE(sway.typeText("hi there"));
    EXPECT_TRUE(waitFor([&] { return readText(typed) == "hi there"; })) << readText(typed);
    // Ctrl+Break, typed into the X program, ends the recording.
    ASSERT_TRUE(sway.pressKeys({KEY_LEFTCTRL, KEY_PAUSE}));
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed(kManager) == 1; })) << sway.clientOutput();
    EXPECT_TRUE(waitFor([&] { return sway.windowsNamed("End Recording") == 0; }));

    const std::map<std::string, int> typedBy = sources.presses();
    ASSERT_EQ(typedBy.size(), 1u) << listed(typedBy);
    const std::string seatKeyboard = typedBy.begin()->first;

    // Play: the recorded keys go into the X program through the compositor's virtual keyboard.
    ASSERT_NE(sway.message("'[title=\"" + std::string(kManager) + "\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kManager; }));
    ASSERT_TRUE(keys("-M alt p -m alt"));
    EXPECT_TRUE(waitFor([&] { return readText(typed) == "hi therehi there"; }))
        << readText(typed) << "\ntarvex said: " << sway.clientOutput();
    EXPECT_TRUE(waitFor([&] { return sources.total() >= 2 * 8 + 2; }));
    EXPECT_EQ(sources.presses(), (std::map<std::string, int>{{seatKeyboard, sources.total()}}))
        << "all through the seat: " << listed(sources.presses());
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed(kManager) == 1; })) << "the manager comes back";

    // The second Record of the session opens End Recording at once: no box waits for an answer.
    ASSERT_NE(sway.message("'[title=\"" + std::string(kManager) + "\"] focus'"), "");
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == kManager; }));
    // The name box by its label's letter, its text chosen whole for the new name.
    ASSERT_TRUE(keys("-M alt m -m alt Second"));
    ASSERT_TRUE(keys("-M alt r -m alt"));
    ASSERT_TRUE(waitFor([&] { return sway.windowsNamed("End Recording") == 1; })) << sway.focusedTitle();
    EXPECT_EQ(sway.windowsNamed(kAppTitle), 0) << "neither a box nor the form";
    ASSERT_TRUE(waitFor([&] { return sway.focusedTitle() == "Typing Client"; })) << sway.focusedTitle();
    ASSERT_TRUE(sway.pressKeys({KEY_LEFTCTRL, KEY_PAUSE}));
    EXPECT_TRUE(waitFor([&] { return sway.windowsNamed(kManager) == 1; }));
    EXPECT_EQ(readText(typed), "hi therehi there");

    kill(tarvex, SIGTERM);
}

} // namespace
} // namespace tarv::test
