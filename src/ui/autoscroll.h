// A form's auto-scroll, decided once for every backend: which of the form's own
// scroll bars show for a client area, how far each reaches, where a scroll
// position may go, which focus changes bring a control into view and which
// position does it. A backend measures (its client area, its bars' thickness)
// and applies what is decided here. The wheel is each platform's own: the
// Win32 backend adds up a wheel's turns into lines here (WheelLines); under
// Qt the form hands the wheel to its scroll bar, which steps as Qt's do.
#pragma once

#include "ui/forms.h"

namespace ui::autoscroll {

struct Size {
    int width = 0;
    int height = 0;
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
};

// One direction of the form's scrolling.
struct Axis {
    bool bar = false; // the bar shows
    int page = 0;     // the visible length: the client area less the other direction's bar
    int maximum = 0;  // the furthest position: extent less page, 0 without a bar
    friend bool operator==(const Axis& a, const Axis& b) {
        return a.bar == b.bar && a.page == b.page && a.maximum == b.maximum;
    }
};

struct Bars {
    Axis horizontal;
    Axis vertical;
};

// The bars for a client area measured without either bar (`client`), for
// controls that need `extent` from the client origin; `bar` is the width of a
// vertical bar and the height of a horizontal one. Showing one bar narrows the
// other direction, which may then need its bar too.
Bars Decide(Size client, Size extent, Size bar);

// A position the axis can take: within 0 .. maximum.
int Clamped(int position, const Axis& axis);

// Room kept around a control scrolled into view, as a scroll area keeps it.
constexpr int kMarginInView = 50;

// The position along one axis that shows the span [start, start + length) of
// the unscrolled client area: unchanged while all of the span is in view; else
// the span brought just into view from the side it lies on, with up to
// kMarginInView beside it (less where the view is too short for both margins);
// a span longer than the view shows its leading edge.
int PositionShowing(int position, const Axis& axis, int start, int length);

// Both axes, for a control's bounds in the unscrolled client area.
Point PositionShowing(Point position, const Bars& bars, const TBounds& control);

// How a control came by the keyboard focus.
enum class FocusCause {
    Tab,        // Tab moved it there
    ShiftTab,   // Shift+Tab moved it there
    Activation, // the form became the active window, and gave it back its focus
    Click,      // a click on the control
    Other,      // the program's own call, a shortcut, a popup closing
};

// Whether the focus brings the control into view, as a form with auto-scroll
// does: the keyboard's moves and the window's activation, so that a person
// sees where the keys go; not a click, whose control is in view already where
// it was pointed at, nor the program's own choices, which keep the view.
// (Qt reports every cause; the Win32 backend sees only the keyboard's moves
// and the activation, the causes that bring a control into view, and asks
// about those.)
bool BringsIntoView(FocusCause cause);

// A wheel's turn as Windows counts it (WHEEL_DELTA): 120 to a notch, positive
// away from the user.
constexpr int kNotch = 120;

// Adds up a wheel's turns into whole lines, for the Win32 backend: a notch is
// `lines_per_notch` lines, a part of a notch is kept until it makes a line. A
// turn the other way drops what was kept, as the system's own controls do.
class WheelLines {
public:
    // The whole lines the turn gives, positive away from the user: counted
    // wide, since a setting of many lines a notch times a fast turn passes
    // what an int holds.
    long long Turn(int delta, int lines_per_notch);

private:
    long long kept_ = 0; // delta times lines, less what was given as lines
};

} // namespace ui::autoscroll
