// The form's auto-scroll on Windows: while the client area is smaller than what
// the controls need, the form shows its own scroll bars, and scrolling moves the
// controls instead of the client area. What shows and where a position may go
// is decided in ui/autoscroll.h; this file measures and applies it.
#include "ui/autoscroll.h"
#include "ui/win32/forms.win32.h"

#include <algorithm>
#include <limits>

namespace ui::win32 {
namespace {

// One click on a bar's arrow, in pixels; a wheel notch is the system's wheel
// lines of it.
constexpr int kScrollLine = 8;

void MoveControlsToScroll(TForm& form) {
    const TForm::Native& native = form.native();
    for (const std::unique_ptr<TControl>& control : form.Controls()) {
        const TBounds& design = control->native().design;
        ::SetWindowPos(static_cast<HWND>(control->Handle()), nullptr, design.left - native.scroll.x,
                       design.top - native.scroll.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Moves to `target`, kept within the bars' ranges.
void ScrollTo(TForm& form, autoscroll::Point target) {
    TForm::Native& native = form.native();
    const POINT to{autoscroll::Clamped(target.x, native.bars.horizontal),
                   autoscroll::Clamped(target.y, native.bars.vertical)};
    if (to.x == native.scroll.x && to.y == native.scroll.y)
        return;
    native.scroll = to;
    ::SetScrollPos(native.hwnd, SB_HORZ, to.x, TRUE);
    ::SetScrollPos(native.hwnd, SB_VERT, to.y, TRUE);
    MoveControlsToScroll(form);
}

autoscroll::Point Position(TForm& form) {
    const POINT& scroll = form.native().scroll;
    return {scroll.x, scroll.y};
}

} // namespace

void UpdateScrollBars(TForm& form) {
    TForm::Native& native = form.native();
    if (native.updating_scroll_bars || native.hwnd == nullptr)
        return;
    native.updating_scroll_bars = true; // showing a bar resizes the client area: WM_SIZE again

    // Measured as if no bar showed: the client area now, plus the bars it has.
    RECT client;
    ::GetClientRect(native.hwnd, &client);
    const LONG style = ::GetWindowLongA(native.hwnd, GWL_STYLE);
    const autoscroll::Size bar{::GetSystemMetrics(SM_CXVSCROLL), ::GetSystemMetrics(SM_CYHSCROLL)};
    native.bars = autoscroll::Decide(
        {client.right + ((style & WS_VSCROLL) ? bar.width : 0),
         client.bottom + ((style & WS_HSCROLL) ? bar.height : 0)},
        {native.extent.cx, native.extent.cy}, bar);

    const POINT before = native.scroll;
    const auto apply = [&](int which, const autoscroll::Axis& axis, LONG& position) {
        position = autoscroll::Clamped(position, axis);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = axis.bar ? axis.maximum + axis.page - 1 : 0;
        info.nPage = axis.bar ? static_cast<UINT>(axis.page) : 1;
        info.nPos = position;
        ::SetScrollInfo(native.hwnd, which, &info, TRUE);
        ::ShowScrollBar(native.hwnd, which, axis.bar);
    };
    apply(SB_HORZ, native.bars.horizontal, native.scroll.x);
    apply(SB_VERT, native.bars.vertical, native.scroll.y);
    native.updating_scroll_bars = false;

    if (before.x != native.scroll.x || before.y != native.scroll.y)
        MoveControlsToScroll(form);
}

namespace {

// Carries out a scroll bar request (SB_LINEUP, SB_THUMBTRACK, ...) on SB_HORZ or SB_VERT.
void Scroll(TForm& form, int bar, int request) {
    TForm::Native& native = form.native();
    const bool horizontal = bar == SB_HORZ;
    const autoscroll::Axis& axis = horizontal ? native.bars.horizontal : native.bars.vertical;
    int position = horizontal ? native.scroll.x : native.scroll.y;
    switch (request) {
    case SB_LINEUP:
        position -= kScrollLine;
        break;
    case SB_LINEDOWN:
        position += kScrollLine;
        break;
    case SB_PAGEUP:
        position -= axis.page;
        break;
    case SB_PAGEDOWN:
        position += axis.page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (!::GetScrollInfo(native.hwnd, bar, &info))
            return;
        position = info.nTrackPos;
        break;
    }
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = axis.maximum;
        break;
    default:
        return;
    }
    autoscroll::Point target = Position(form);
    (horizontal ? target.x : target.y) = position;
    ScrollTo(form, target);
}

void ScrollWheel(TForm& form, int bar, int delta) {
    TForm::Native& native = form.native();
    const bool horizontal = bar == SB_HORZ;
    const autoscroll::Axis& axis = horizontal ? native.bars.horizontal : native.bars.vertical;
    if (!axis.bar)
        return;
    UINT lines = 3;
    ::SystemParametersInfoW(horizontal ? SPI_GETWHEELSCROLLCHARS : SPI_GETWHEELSCROLLLINES, 0,
                            &lines, 0);
    // The system's setting may be a page a notch instead of lines.
    const bool pages = lines == WHEEL_PAGESCROLL;
    // The setting is whatever the registry holds (Wine hands other programs
    // 2^31 - 1 after "a screen at a time"). Beyond the lines that cross the
    // whole range even in the smallest part of a notch, more changes nothing;
    // capped there, and the turn and the step counted wide, nothing below
    // overflows.
    const long long crossing =
        static_cast<long long>(autoscroll::kNotch) * (axis.maximum / kScrollLine + 1);
    const int per_notch = pages ? 1
                                : static_cast<int>(std::min<long long>(
                                      {lines, crossing, std::numeric_limits<int>::max()}));
    autoscroll::WheelLines& kept = horizontal ? native.wheel_horizontal : native.wheel_vertical;
    const long long turned = kept.Turn(delta, per_notch);
    // The vertical wheel turned away from the user goes up; the horizontal one goes right.
    const long long pixels = turned * (pages ? axis.page : kScrollLine) * (horizontal ? 1 : -1);
    autoscroll::Point target = Position(form);
    int& moved = horizontal ? target.x : target.y;
    moved = static_cast<int>(std::clamp<long long>(moved + pixels, 0, axis.maximum));
    ScrollTo(form, target);
}

} // namespace

bool ScrollMessage(TForm& form, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED)
            UpdateScrollBars(form);
        return false;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lparam != 0) // a control's own bar
            return false;
        Scroll(form, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wparam));
        return true;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: // over the form, or passed up by a control that did not scroll
        ScrollWheel(form, message == WM_MOUSEHWHEEL ? SB_HORZ : SB_VERT,
                    GET_WHEEL_DELTA_WPARAM(wparam));
        return true;
    default:
        return false;
    }
}

void ScrollInView(TForm& form, HWND control, autoscroll::FocusCause cause) {
    TControl* shown = ControlOf(form, control);
    if (shown == nullptr || !autoscroll::BringsIntoView(cause))
        return;
    ScrollTo(form, autoscroll::PositionShowing(Position(form), form.native().bars,
                                               shown->native().design));
}

} // namespace ui::win32
