// The form's auto-scroll decisions, the same for every backend.
#include "ui/autoscroll.h"

#include <algorithm>

namespace ui::autoscroll {

Bars Decide(Size client, Size extent, Size bar) {
    // Each bar takes room from the other direction, so both tests run again with the bar's
    // thickness taken off. One pass is enough: the last test can turn the horizontal bar on only
    // when the vertical one is on already. With client 100 x 100, extent 110 x 95 and bars 17
    // thick, the width needs a bar, then 95 > 83 adds the vertical one; both pages are 83 and the
    // maxima 27 and 12.
    bool horizontal = extent.width > client.width;
    bool vertical = extent.height > client.height;
    vertical = vertical || (horizontal && extent.height > client.height - bar.height);
    horizontal = horizontal || (vertical && extent.width > client.width - bar.width);
    Bars bars;
    bars.horizontal.bar = horizontal;
    bars.horizontal.page = std::max(client.width - (vertical ? bar.width : 0), 0);
    bars.horizontal.maximum = horizontal ? extent.width - bars.horizontal.page : 0;
    bars.vertical.bar = vertical;
    bars.vertical.page = std::max(client.height - (horizontal ? bar.height : 0), 0);
    bars.vertical.maximum = vertical ? extent.height - bars.vertical.page : 0;
    return bars;
}

int Clamped(int position, const Axis& axis) {
    // std::clamp needs its bounds in order, so a negative maximum counts as 0.
    return std::clamp(position, 0, std::max(axis.maximum, 0));
}

int PositionShowing(int position, const Axis& axis, int start, int length) {
    const int page = axis.page;
    if (start >= position && start + length <= position + page)
        return Clamped(position, axis);
    if (length >= page)
        return Clamped(start, axis);
    // The return above keeps page - length positive. With page 200, a span of 20 at 300 gets
    // margin 50, so position 0 becomes 300 + 20 + 50 - 200 = 170.
    const int margin = std::min(kMarginInView, (page - length) / 2);
    if (start < position)
        return Clamped(start - margin, axis);
    return Clamped(start + length + margin - page, axis);
}

Point PositionShowing(Point position, const Bars& bars, const TBounds& control) {
    return {PositionShowing(position.x, bars.horizontal, control.left, control.width),
            PositionShowing(position.y, bars.vertical, control.top, control.height)};
}

bool BringsIntoView(FocusCause cause) {
    switch (cause) {
    case FocusCause::Tab:
    case FocusCause::ShiftTab:
    case FocusCause::Activation:
        return true;
    case FocusCause::Click:
    case FocusCause::Other:
        break;
    }
    return false;
}

long long WheelLines::Turn(int delta, int lines_per_notch) {
    const long long turn = static_cast<long long>(delta) * lines_per_notch;
    if ((turn < 0 && kept_ > 0) || (turn > 0 && kept_ < 0))
        kept_ = 0;
    // At 3 lines a notch, a delta of 30 adds 90 and gives no line; a second one makes 180, which
    // gives one line and keeps 60.
    kept_ += turn;
    const long long lines = kept_ / kNotch; // toward zero: a part of a line stays kept
    kept_ -= lines * kNotch;
    return lines;
}

} // namespace ui::autoscroll
