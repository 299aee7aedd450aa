/*
 * Feeds PlacePopupPoint fixed desktops and anchors and checks both the point and the result code,
 * without creating a window. The anchors sit in the middle, at the bottom, at the right and in the
 * corner of a 1000 x 800 screen, so that each edge rule can be triggered alone or together with
 * the other.
 */
#include "controls/dc/dc_popup_window.h"

#include <gtest/gtest.h>

namespace {

TEST(PopupPlacement, PlacesFlipsAndClamps)
{
    const TPopupDesktop desk{{0, 0, 1000, 800}, {0, 0, 1000, 800}};
    const TPopupAnchor middle{{100, 100, 200, 120}, {100, 100, 200, 120}};
    const TPopupAnchor bottom{{100, 750, 200, 770}, {100, 750, 200, 770}};
    const TPopupAnchor right{{900, 100, 1000, 120}, {900, 100, 1000, 120}};
    const TPopupAnchor corner{{980, 780, 1000, 800}, {980, 780, 1000, 800}};
    struct Case {
        const char* name;
        int placement;
        TRect bounds;
        // Without a control the bounds are taken as a screen point and the result is -1.
        const TPopupAnchor* control;
        bool clamp;
        TPoint expected;
        // Bit 1 reports a move above, bit 2 a move to the left. For the bottom anchor, 770 + 100
        // passes 800, so the list opens at 750 - 100 = 650 with result 1. Placement 4 flips to the
        // far side of the anchor instead of sliding: 900 - 150 = 750.
        int result;
    } cases[] = {
        {"screen point held on the primary screen", 1, {990, 790, 1040, 830}, nullptr, true, {950, 760}, -1},
        {"screen point above and left of the screen", 1, {-20, -5, 30, 35}, nullptr, true, {0, 0}, -1},
        {"screen point unclamped", 1, {990, 790, 1040, 830}, nullptr, false, {990, 790}, -1},
        {"placement 0 takes the point as it is", 0, {990, 790, 1040, 830}, &middle, true, {990, 790}, -1},
        {"list below, left edges aligned", 1, {0, 0, 150, 100}, &middle, true, {100, 120}, 0},
        {"list near the bottom opens above", 1, {0, 0, 150, 100}, &bottom, true, {100, 650}, 1},
        {"list near the right edge moves left", 1, {0, 0, 150, 100}, &right, true, {850, 120}, 2},
        {"list unclamped stays below", 1, {0, 0, 150, 100}, &bottom, false, {100, 770}, 0},
        {"below, right edges aligned", 2, {0, 0, 150, 100}, &middle, true, {50, 120}, 0},
        {"right aligned near the bottom opens above", 2, {0, 0, 150, 100}, &bottom, true, {50, 650}, 1},
        {"balloon at client point", 3, {5, 15, 65, 45}, &middle, true, {105, 115}, 0},
        {"balloon near the corner moves up and left", 3, {5, 15, 65, 45}, &corner, true, {940, 770}, 3},
        {"to the right", 4, {0, 0, 150, 100}, &middle, true, {200, 100}, 0},
        {"to the right flips to the left", 4, {0, 0, 150, 100}, &right, true, {750, 100}, 2},
        {"unknown placement", 7, {5, 5, 10, 10}, &middle, true, {0, 0}, 0},
    };
    for (const auto& c : cases) {
        // Starting at (-1, -1) proves that an unknown placement writes (0, 0) and does not just
        // leave the point alone.
        TPoint p{-1, -1};
        EXPECT_EQ(PlacePopupPoint(c.placement, c.bounds, c.control, c.clamp, desk, p), c.result) << c.name;
        EXPECT_EQ(p, c.expected) << c.name << ": got " << p.X << "," << p.Y;
    }
}

}  // namespace
