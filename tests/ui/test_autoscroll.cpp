// The form's auto-scroll decisions, without a window: which bars show and how
// far they reach, which focus changes and which position bring a control into
// view (both backends apply exactly these), and how a wheel's turns add up to
// lines (the Win32 backend's; under Qt the form's scroll bar takes the wheel).
#include "ui/autoscroll.h"

#include "support/cases.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

namespace ui::autoscroll {
// How a failing case prints them.
void PrintTo(const Axis& axis, std::ostream* os) {
    *os << (axis.bar ? "bar" : "no bar") << ", page " << axis.page << ", maximum " << axis.maximum;
}
void PrintTo(const Point& point, std::ostream* os) {
    *os << point.x << "," << point.y;
}
} // namespace ui::autoscroll

namespace {

using varnolt_test::operator<<;
using namespace ui::autoscroll;

// The program's controls need 489 by 329; bars 17 pixels thick.
constexpr Size kExtent{489, 329};
constexpr Size kBar{17, 17};

struct BarsCase {
    const char* name;
    Size client; // without either bar
    Axis horizontal;
    Axis vertical;
};

class Decided : public ::testing::TestWithParam<BarsCase> {};

TEST_P(Decided, BarsPagesAndRanges) {
    const BarsCase& c = GetParam();
    const Bars bars = Decide(c.client, kExtent, kBar);
    EXPECT_EQ(bars.horizontal, c.horizontal) << "horizontal";
    EXPECT_EQ(bars.vertical, c.vertical) << "vertical";
}

INSTANTIATE_TEST_SUITE_P(
    ClientSizes, Decided,
    ::testing::Values(
        BarsCase{"Larger", {800, 600}, {false, 800, 0}, {false, 600, 0}},
        BarsCase{"ExactlyTheExtent", {489, 329}, {false, 489, 0}, {false, 329, 0}},
        BarsCase{"OnePixelTooNarrow", {488, 400}, {true, 488, 1}, {false, 383, 0}},
        BarsCase{"OnePixelTooLow", {600, 328}, {false, 583, 0}, {true, 328, 1}},
        // One bar forces the other: the vertical bar leaves 478 of 495 ...
        BarsCase{"TooLowAndBarelyWideEnough", {495, 320}, {true, 478, 11}, {true, 303, 26}},
        // ... and the horizontal bar leaves 323 of 340.
        BarsCase{"TooNarrowAndBarelyHighEnough", {480, 340}, {true, 463, 26}, {true, 323, 6}},
        // A bar's width more than the extent: the other bar forces nothing.
        BarsCase{"TooLowAndWideEnoughForTheBar", {506, 320}, {false, 489, 0}, {true, 320, 9}},
        BarsCase{"Small", {300, 200}, {true, 283, 206}, {true, 183, 146}},
        BarsCase{"SmallerThanTheBars", {10, 10}, {true, 0, 489}, {true, 0, 329}}),
    varnolt_test::CaseName());

TEST(Clamped, StaysWithinTheRange) {
    const Axis axis{true, 183, 146};
    EXPECT_EQ(Clamped(-1, axis), 0);
    EXPECT_EQ(Clamped(0, axis), 0);
    EXPECT_EQ(Clamped(100, axis), 100);
    EXPECT_EQ(Clamped(146, axis), 146);
    EXPECT_EQ(Clamped(147, axis), 146);
    EXPECT_EQ(Clamped(50, Axis{false, 600, 0}), 0) << "no bar, no scrolling";
}

struct ShowCase {
    const char* name;
    int position;
    int start;
    int length;
    int shown_at;
};

class Showing : public ::testing::TestWithParam<ShowCase> {};

// One axis of 183 visible of 329 (range 0 .. 146).
TEST_P(Showing, TheSpanComesIntoView) {
    const ShowCase& c = GetParam();
    EXPECT_EQ(PositionShowing(c.position, Axis{true, 183, 146}, c.start, c.length), c.shown_at);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, Showing,
    ::testing::Values(
        ShowCase{"InViewStays", 20, 50, 100, 20},
        ShowCase{"JustInViewStays", 0, 0, 183, 0},
        // The button (304, 25 high) below the view: its end and a margin at the bottom.
        ShowCase{"BelowComesUpToTheEnd", 0, 304, 25, 146},
        ShowCase{"BelowWithRoomForTheMargin", 0, 170, 25, 62},
        ShowCase{"AboveComesDownWithItsMargin", 146, 120, 25, 70},
        ShowCase{"AboveNearTheOriginStopsAtIt", 146, 30, 25, 0},
        // The margin shrinks to what the view has room for on both sides.
        ShowCase{"TallLeavesEqualMargins", 0, 100, 143, 80},
        ShowCase{"PartlyAboveShowsItsStart", 100, 90, 25, 40},
        // The box (8, 289 high) is longer than the view: its leading edge shows.
        ShowCase{"LongerThanTheViewShowsItsStart", 146, 8, 289, 8},
        ShowCase{"LongerThanTheViewFromBelow", 0, 100, 289, 100}),
    varnolt_test::CaseName());

TEST(Showing, BothAxesOfAControl) {
    const Bars bars = Decide({300, 200}, kExtent, kBar);
    EXPECT_EQ(PositionShowing(Point{0, 0}, bars, ui::TBounds{16, 304, 89, 25}), (Point{0, 146}));
    EXPECT_EQ(PositionShowing(Point{206, 146}, bars, ui::TBounds{16, 8, 473, 289}),
              (Point{16, 8}));
    EXPECT_EQ(PositionShowing(Point{0, 0}, Decide({800, 600}, kExtent, kBar),
                              ui::TBounds{16, 304, 89, 25}),
              (Point{0, 0}))
        << "nothing scrolls without bars";
}

struct FocusCase {
    const char* name;
    FocusCause cause;
    bool brings_into_view;
};

class FocusGiven : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusGiven, BringsTheControlIntoViewFromTheKeyboardAndOnActivationOnly) {
    EXPECT_EQ(BringsIntoView(GetParam().cause), GetParam().brings_into_view);
}

INSTANTIATE_TEST_SUITE_P(Causes, FocusGiven,
                         ::testing::Values(FocusCase{"Tab", FocusCause::Tab, true},
                                           FocusCase{"ShiftTab", FocusCause::ShiftTab, true},
                                           FocusCase{"Activation", FocusCause::Activation, true},
                                           FocusCase{"Click", FocusCause::Click, false},
                                           FocusCase{"Other", FocusCause::Other, false}),
                         varnolt_test::CaseName());

struct WheelCase {
    const char* name;
    int lines_per_notch;
    std::vector<int> turns;
    std::vector<long long> lines; // what each turn gives
};

class Wheel : public ::testing::TestWithParam<WheelCase> {};

TEST_P(Wheel, TurnsAddUpToWholeLines) {
    WheelLines wheel;
    std::vector<long long> lines;
    for (const int turn : GetParam().turns)
        lines.push_back(wheel.Turn(turn, GetParam().lines_per_notch));
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, Wheel,
    ::testing::Values(WheelCase{"OneNotchEachWay", 3, {120, -120}, {3, -3}},
                      WheelCase{"HalfNotchesKeepTheirHalfLines", 3, {-60, -60, -60}, {-1, -2, -1}},
                      // A fine wheel or a touchpad: 3 lines a notch, 10 units a turn.
                      WheelCase{"FineTurnsMakeALineEveryFortyUnits",
                                3,
                                {-10, -10, -10, -10, -10},
                                {0, 0, 0, -1, 0}},
                      // Turned back, the part kept from the other way does not eat into the turn.
                      WheelCase{"TurningBackDropsWhatWasKept", 3, {-30, 30, 30}, {0, 0, 1}},
                      WheelCase{"OneLineANotch", 1, {-60, -60, -120}, {0, -1, -1}},
                      WheelCase{"NoLinesScrollsNothing", 0, {120, 120}, {0, 0}},
                      WheelCase{"ManyNotchesAtOnce", 3, {-1200}, {-30}},
                      // The most lines a notch the system can hand over, in the
                      // fastest turn one message can carry.
                      WheelCase{"MoreLinesThanAnIntHolds",
                                std::numeric_limits<int>::max(),
                                {32767},
                                {32767LL * std::numeric_limits<int>::max() / 120}}),
    varnolt_test::CaseName());

} // namespace
