/*
 * Checks the rectangle arithmetic that places windows, with no window involved. Rectangles are x,
 * y, width and height, and the far edge is x plus width, so a window at 500 with width 300 just
 * fits a screen of 800. Each function moves a rectangle and leaves its size alone.
 */
#include "platform/ui/placement.h"

#include <gtest/gtest.h>

namespace tarv::test {
namespace {

using ui::Rect;

TEST(KeepOnScreen, MovesWithoutResizingUntilTheWindowLiesOnTheScreen) {
    const Rect screen{0, 0, 800, 600};
    struct Case {
        const char* name;
        Rect window;
        Rect expected;
        // Margins default to zero, so most cases can leave them out.
        int rightMargin = 0;
        int bottomMargin = 0;
    };
    // With margins 10 and 20 the window goes to 800 - 10 - 300 = 490 and 600 - 20 - 200 = 380. A
    // window larger than the screen cannot fit both ways; its left and top edges win and it goes
    // to 0, 0.
    const Case cases[] = {
        {"inside", {10, 20, 300, 200}, {10, 20, 300, 200}},
        {"right edge on the screen's edge", {500, 0, 300, 200}, {500, 0, 300, 200}},
        {"right edge one pixel beyond", {501, 0, 300, 200}, {500, 0, 300, 200}},
        {"bottom edge on the screen's edge", {0, 400, 300, 200}, {0, 400, 300, 200}},
        {"bottom edge one pixel beyond", {0, 401, 300, 200}, {0, 400, 300, 200}},
        {"left edge off the screen", {-1, 5, 300, 200}, {0, 5, 300, 200}},
        {"top edge off the screen", {5, -30, 300, 200}, {5, 0, 300, 200}},
        {"larger than the screen", {-50, 100, 900, 700}, {0, 0, 900, 700}},
        {"margins keep a gap", {700, 550, 300, 200}, {490, 380, 300, 200}, 10, 20},
        {"a window inside needs no margin", {10, 10, 300, 200}, {10, 10, 300, 200}, 10, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::keptOnScreen(c.window, screen, c.rightMargin, c.bottomMargin), c.expected) << c.name;
}

TEST(KeepOnScreen, AScreenAreaNeedNotStartAtTheOrigin) {
    // The area left by a panel along the top of the screen.
    const Rect area{0, 24, 800, 576};
    EXPECT_EQ(ui::keptOnScreen({100, 0, 200, 100}, area), (Rect{100, 24, 200, 100}));
    // The area ends at 24 + 576 = 600, so the window moves up to 600 - 100 = 500.
    EXPECT_EQ(ui::keptOnScreen({100, 550, 200, 100}, area), (Rect{100, 500, 200, 100}));
}

TEST(Placement, CentresOverTheOwnerAndFillsTheCorner) {
    // The owner's centre is 350, 225; half the window's size taken off gives 300, 200.
    EXPECT_EQ(ui::centredOver({0, 0, 100, 50}, {200, 100, 300, 250}), (Rect{300, 200, 100, 50}));
    // A window larger than its owner sticks out evenly on both sides: 350 - 200 = 150 and 225 -
    // 150 = 75.
    EXPECT_EQ(ui::centredOver({0, 0, 400, 300}, {200, 100, 300, 250}), (Rect{150, 75, 400, 300}));
    // The old position plays no part: 800 - 171 - 4 = 625 and 600 - 32 - 4 = 564.
    EXPECT_EQ(ui::inBottomRightCorner({10, 10, 171, 32}, {0, 0, 800, 600}, 4), (Rect{625, 564, 171, 32}));
}

} // namespace
} // namespace tarv::test
