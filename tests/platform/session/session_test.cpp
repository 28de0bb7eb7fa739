// The session's facts and the choice of a backend from them.
#include "platform/session/backend_choice.h"
#include "platform/session/session_facts.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

// Checks what is read from a session's facts and which backend is chosen from them. The facts are
// plain fields filled in by hand, so the tests need no display, bus or compositor. chooseBackend()
// takes them with a table of candidates, each with a name, a test of whether it fits and a way to
// open it. It goes through the table in order, and a candidate that fits but won't open leaves a
// line in the failures.
TEST(SessionFacts, TheDisplaysNameTheKindOfSession) {
    struct Case {
        const char* x11;
        const char* wayland;
        SessionKind kind;
    };
    // Wayland wins when both are set, because a Wayland session commonly sets an X11 display too,
    // for Xwayland.
    const Case cases[] = {
        {"", "", SessionKind::NoDisplay},
        {":0", "", SessionKind::X11},
        {"", "wayland-1", SessionKind::Wayland},
        {":0", "wayland-1", SessionKind::Wayland},
    };
    for (const Case& c : cases) {
        SessionFacts facts;
        facts.x11Display = c.x11;
        facts.waylandDisplay = c.wayland;
        EXPECT_EQ(sessionKind(facts), c.kind) << c.x11 << "|" << c.wayland;
    }
}

// The desktop string is a list split at colons. A name has to match a whole entry, so "GNOM" and
// the empty name fail, and desktopName() gives the first entry.
TEST(SessionFacts, TheDesktopIsAnyOfItsNamesWhateverTheirCase) {
    SessionFacts facts;
    facts.currentDesktop = "ubuntu:GNOME";
    EXPECT_TRUE(facts.desktopIs("gnome"));
    EXPECT_TRUE(facts.desktopIs("Ubuntu"));
    EXPECT_FALSE(facts.desktopIs("GNOM"));
    EXPECT_FALSE(facts.desktopIs(""));
    EXPECT_EQ(desktopName(facts), "ubuntu");

    // With no desktop named, the name falls back to a general phrase, until a sway socket is there
    // to tell.
    facts.currentDesktop.clear();
    EXPECT_EQ(desktopName(facts), "this Wayland compositor");
    facts.swaySocket = "/run/user/1000/sway-ipc.sock";
    EXPECT_EQ(desktopName(facts), "sway");

    facts.waylandGlobals = {"wl_seat", "zwp_virtual_keyboard_manager_v1"};
    facts.busNames = {"org.freedesktop.portal.Desktop"};
    EXPECT_TRUE(facts.offersGlobal("zwp_virtual_keyboard_manager_v1"));
    // Globals are compared whole: the start of an offered name isn't enough.
    EXPECT_FALSE(facts.offersGlobal("zwp_virtual_keyboard"));
    EXPECT_TRUE(facts.hasBusName("org.freedesktop.portal.Desktop"));
    EXPECT_FALSE(facts.hasBusName("org.kde.KWin"));
}

struct Named {
    std::string name;
};

// Makes a candidate that fits when the one global is offered. The lambdas capture copies, as they
// are called after this function's parameters are gone.
BackendCandidate<Named> candidate(std::string name, std::string global, bool opens) {
    return {name, [global](const SessionFacts& facts) { return facts.offersGlobal(global); },
            [name, opens](const SessionFacts&) -> Result<std::unique_ptr<Named>> {
                if (!opens)
                    return Error::withMessage("the compositor refused it");
                return std::make_unique<Named>(Named{name});
            }};
}

TEST(BackendChoice, TheFirstCandidateThatFitsAndOpensIsChosenAndFailuresAreSaid) {
    const std::vector<BackendCandidate<Named>> table = {
        candidate("portal", "portal", false),
        candidate("virtual keyboard", "keyboard", true),
        candidate("fallback", "wl_seat", true),
    };
    struct Case {
        std::vector<std::string> globals;
        const char* chosen; // "" for none
        std::vector<std::string> failures;
    };
    // In the second row the portal fits, refuses and is noted, then the virtual keyboard opens and
    // the search ends before the fallback, though wl_seat is there. In the first row the portal
    // doesn't fit, which is no failure.
    const Case cases[] = {
        {{"wl_seat", "keyboard"}, "virtual keyboard", {}},
        {{"wl_seat", "keyboard", "portal"}, "virtual keyboard", {"portal: the compositor refused it"}},
        {{"wl_seat"}, "fallback", {}},
        {{"portal"}, "", {"portal: the compositor refused it"}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        SessionFacts facts;
        facts.waylandGlobals = c.globals;
        ChosenBackend<Named> chosen = chooseBackend(facts, table);
        // With nothing chosen the backend is null and the name is empty, so "" in the table covers
        // both checks.
        EXPECT_EQ(chosen.backend ? chosen.backend->name : "", c.chosen);
        EXPECT_EQ(chosen.name, c.chosen);
        EXPECT_EQ(chosen.failures, c.failures);
    }
}

} // namespace
} // namespace tarv::test
