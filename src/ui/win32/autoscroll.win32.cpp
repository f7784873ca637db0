// The form's auto-scroll on Windows: while the client area is smaller than what
// the controls need, the form shows its own scroll bars, and scrolling moves the
// controls instead of the client area.
#include "ui/win32/forms.win32.h"

#include <algorithm>

namespace ui::win32 {
namespace {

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

} // namespace

// Showing one bar narrows the other dimension, so both are decided from the
// size without any bar.
void UpdateScrollBars(TForm& form) {
    TForm::Native& native = form.native();
    if (native.updating_scroll_bars || native.hwnd == nullptr)
        return;
    native.updating_scroll_bars = true; // showing a bar resizes the client area: WM_SIZE again

    RECT client;
    ::GetClientRect(native.hwnd, &client);
    const LONG style = ::GetWindowLongA(native.hwnd, GWL_STYLE);
    const int bar_width = ::GetSystemMetrics(SM_CXVSCROLL);
    const int bar_height = ::GetSystemMetrics(SM_CYHSCROLL);
    const int width = client.right + ((style & WS_VSCROLL) ? bar_width : 0);
    const int height = client.bottom + ((style & WS_HSCROLL) ? bar_height : 0);
    bool need_h = width < native.extent.cx;
    bool need_v = height < native.extent.cy;
    need_v = need_v || (need_h && height - bar_height < native.extent.cy);
    need_h = need_h || (need_v && width - bar_width < native.extent.cx);
    const int page_w = width - (need_v ? bar_width : 0);
    const int page_h = height - (need_h ? bar_height : 0);

    const POINT before = native.scroll;
    const auto apply = [&](int bar, bool needed, int extent, int page, LONG& position) {
        position = needed ? std::clamp<LONG>(position, 0, extent - page) : 0;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = needed ? extent - 1 : 0;
        info.nPage = needed ? static_cast<UINT>(page) : 1;
        info.nPos = position;
        ::SetScrollInfo(native.hwnd, bar, &info, TRUE);
        ::ShowScrollBar(native.hwnd, bar, needed);
    };
    apply(SB_HORZ, need_h, native.extent.cx, page_w, native.scroll.x);
    apply(SB_VERT, need_v, native.extent.cy, page_h, native.scroll.y);
    native.updating_scroll_bars = false;

    if (before.x != native.scroll.x || before.y != native.scroll.y)
        MoveControlsToScroll(form);
}

void Scroll(TForm& form, int bar, int request) {
    TForm::Native& native = form.native();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(native.hwnd, bar, &info))
        return;
    int position = info.nPos;
    switch (request) {
    case SB_LINEUP:
        position -= kScrollLine;
        break;
    case SB_LINEDOWN:
        position += kScrollLine;
        break;
    case SB_PAGEUP:
        position -= static_cast<int>(info.nPage);
        break;
    case SB_PAGEDOWN:
        position += static_cast<int>(info.nPage);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        position = info.nMax;
        break;
    default:
        return;
    }
    position = std::clamp(position, 0, std::max(0, info.nMax - static_cast<int>(info.nPage) + 1));
    ::SetScrollPos(native.hwnd, bar, position, TRUE);
    (bar == SB_HORZ ? native.scroll.x : native.scroll.y) = position;
    MoveControlsToScroll(form);
}

} // namespace ui::win32
