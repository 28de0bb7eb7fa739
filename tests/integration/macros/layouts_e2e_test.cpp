// Typing recorded through the macro manager plays back as the same characters under each keyboard
// layout, the third and fourth levels (AltGr, Shift+AltGr) included, and the macro's text holds
// the AltGr it was typed with. In the manager an Alt+letter of no control types nothing.
#include "tests/support/desktop_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/shell_command.h"
#include "tests/support/tarvex_home.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace tarv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFormCaption = "Tarvex Plus For Windows 1.05";
constexpr const char* kManagerCaption = "Tarvex Macro Recorder";

bool xdotool(const std::string& arguments) {
    return run("xdotool " + arguments);
}

bool shows(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).size() == 1; }, std::chrono::seconds(20));
}

bool gone(const std::string& caption) {
    return waitFor([&] { return visibleWindows(caption).empty(); });
}

class MacroLayouts : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(m_base.empty());
        prepareTarvexHome(m_base, DataDirectory::Private);
    }
    ScratchDirectory m_scratch;
    const fs::path m_base{m_scratch.path()};
};

TEST_F(MacroLayouts, WhatWasTypedIsWhatPlaysUnderEachLayout) {
    struct Case {
        const char* layout;
        const char* name;
        const char* keys; // xdotool key chords
        const char* typed;
        // Typed into the name box after the name: Alt+X and Alt+Y belong to no control of the
        // manager and type nothing; AltGr types.
        const char* nameKeys = "alt+x alt+y";
        const char* fullName = nullptr;
    };
    const Case cases[] = {
        {"us", "Us", "a shift+a shift+2 bracketleft", "aA@["},
        {"de", "De", "z adiaeresis ISO_Level3_Shift+q ISO_Level3_Shift+e shift+ISO_Level3_Shift+q", "zä@€Ω",
         "alt+x ISO_Level3_Shift+q alt+y", "De@"},
        {"fr", "Fr", "a eacute ISO_Level3_Shift+agrave ISO_Level3_Shift+e ugrave shift+ISO_Level3_Shift+e",
         "aé@€ù¢"},
        {"cz", "Cz", "ecaron ISO_Level3_Shift+ecaron ISO_Level3_Shift+q shift+ISO_Level3_Shift+q", "ě@\\Ω"},
        {"us -variant dvorak-alt-intl", "Dvorak",
         "apostrophe p ISO_Level3_Shift+period shift+ISO_Level3_Shift+period", "'pê·"},
    };

    XSession session(WindowManager::Openbox);
    ASSERT_TRUE(session.ready());
    const fs::path typedInto = m_base / "typed.txt";
    session.startClient(TARVEX_TYPING_CLIENT, {typedInto.string(), "Typing Client"});
    ASSERT_TRUE(shows("Typing Client"));
    const std::string client = firstVisibleWindow("Typing Client");
    pid_t tarvex = session.startClient(TARVEX_PROGRAM);
    ASSERT_TRUE(shows(kFormCaption));
    xdotool("windowactivate --sync " + firstVisibleWindow(kFormCaption));
    ASSERT_TRUE(xdotool("type --delay 20 'Keys'"));
    ASSERT_TRUE(xdotool("key Tab"));
    ASSERT_TRUE(xdotool("type --delay 20 'true'"));
    ASSERT_TRUE(xdotool("key alt+m"));
    ASSERT_TRUE(shows(kManagerCaption));

    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        ASSERT_TRUE(session.setLayout(test.layout));
        std::ofstream(typedInto, std::ios::trunc).close();
        ASSERT_TRUE(xdotool("windowactivate --sync " + firstVisibleWindow(kManagerCaption)));
        // The name box has the focus when the manager opens and when a recording ends.
        ASSERT_TRUE(xdotool("key ctrl+a"));
        ASSERT_TRUE(xdotool(std::string("type --delay 20 '") + test.name + "'"));
        ASSERT_TRUE(xdotool(std::string("key --delay 20 ") + test.nameKeys));
        ASSERT_TRUE(xdotool("key alt+r"));
        ASSERT_TRUE(shows("End Recording"));
        ASSERT_TRUE(waitFor([&] { return capture("xdotool getactivewindow") == client + "\n"; }));
        ASSERT_TRUE(xdotool(std::string("key --delay 40 ") + test.keys));
        ASSERT_TRUE(waitFor([&] { return readText(typedInto) == test.typed; })) << readText(typedInto);
        ASSERT_TRUE(xdotool("key ctrl+Pause"));
        ASSERT_TRUE(shows(kManagerCaption));
        ASSERT_TRUE(gone("End Recording"));

        ASSERT_TRUE(xdotool("windowactivate --sync " + firstVisibleWindow(kManagerCaption)));
        ASSERT_TRUE(xdotool("key alt+p"));
        const std::string twice = std::string(test.typed) + test.typed;
        EXPECT_TRUE(waitFor([&] { return readText(typedInto) == twice; })) << readText(typedInto);
        ASSERT_TRUE(shows(kManagerCaption)) << "the end of the playback brings the manager back";
    }

    xdotool("windowactivate --sync " + firstVisibleWindow(kManagerCaption));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(gone(kManagerCaption));
    xdotool("windowactivate --sync " + firstVisibleWindow(kFormCaption));
    ASSERT_TRUE(xdotool("key alt+x"));
    ASSERT_TRUE(waitFor([] { return visibleWindows(kFormCaption).size() == 2; })) << "Exit asks";
    ASSERT_TRUE(xdotool("key alt+y"));
    ASSERT_TRUE(waitFor([&] { return waitpid(tarvex, nullptr, WNOHANG) == tarvex; }));

    // The macros under the names typed, and their text: AltGr held around the key of the
    // character's first level.
    const std::string file = (m_base / "data" / "tarvex.tvm").string();
    for (const Case& test : cases) {
        const std::string name = test.fullName ? test.fullName : test.name;
        EXPECT_TRUE(
            run(std::string(TARVEX_MACRO_TOOL) + " show " + file + " " + shellQuoted(name) + " >/dev/null"))
            << name << ": " << capture(std::string(TARVEX_MACRO_TOOL) + " list " + file);
    }
    const std::string text = capture(std::string(TARVEX_MACRO_TOOL) + " show " + file + " De@");
    EXPECT_NE(text.find("_altGrDown"), std::string::npos) << text;
    EXPECT_NE(text.find("_altGrUp"), std::string::npos) << text;
}

} // namespace
} // namespace tarv::test
