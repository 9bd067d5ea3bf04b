#include "common/FeilUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct LayoutCase {
    const char* name;
    std::array<int, 3> labels;
    int formWidth;
    std::array<int, 3> labelLeft;
    int okLeft, jaLeft, neiLeft;
};

// Buttons 64 wide, as stored.
const LayoutCase kCases[] = {
    {"short lines", {150, 90, 60}, 202, {26, 56, 71}, 69, 22, 116},
    {"long lines", {301, 120, 320}, 350, {24, 115, 15}, 143, 96, 190},
    {"order decides", {190, 195, 60}, 220, {15, 12, 80}, 78, 31, 125},
    {"182 leaves 202", {182, 10, 10}, 202, {10, 96, 96}, 69, 22, 116},
    {"183 makes 213", {183, 10, 10}, 213, {15, 101, 101}, 74, 27, 121},
    {"odd difference rounds down", {151, 4, 4}, 202, {25, 99, 99}, 69, 22, 116},
};

} // namespace

TEST(MsgDialogLayout, FollowsTheFormulas) {
    for (const LayoutCase& c : kCases) {
        std::vector<int> asked;
        MsgDialogLayout l = LayOutMsgDialog(c.labels, 64, 64, [&](int w) {
            asked.push_back(w);
            return w;
        });
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asked.front(), 202);
        EXPECT_EQ(l.FormWidth, c.formWidth);
        EXPECT_EQ(l.LabelLeft, c.labelLeft);
        EXPECT_EQ(l.OkLeft, c.okLeft);
        EXPECT_EQ(l.JaLeft, c.jaLeft);
        EXPECT_EQ(l.NeiLeft, c.neiLeft);
    }
}

// A window system that grants less width than asked: every later step uses what it reads back,
// and a label wider than the form gets a negative Left rounded toward zero.
TEST(MsgDialogLayout, UsesTheWidthReadBack) {
    MsgDialogLayout l =
        LayOutMsgDialog({305, 10, 40}, 64, 64, [](int w) { return std::min(w, 300); });
    EXPECT_EQ(l.FormWidth, 300);
    EXPECT_EQ(l.LabelLeft, (std::array<int, 3>{-2, 145, 130}));
    EXPECT_EQ(l.OkLeft, 118);
    EXPECT_EQ(l.JaLeft, 71);
    EXPECT_EQ(l.NeiLeft, 165);
}

// The two halves are rounded each by itself: (202 - 65) / 2 would give 68.
TEST(MsgDialogLayout, HalvesEachTermByItself) {
    MsgDialogLayout l = LayOutMsgDialog({0, 0, 0}, 65, 63, [](int w) { return w; });
    EXPECT_EQ(l.OkLeft, 69);
    EXPECT_EQ(l.JaLeft, 23);
}
