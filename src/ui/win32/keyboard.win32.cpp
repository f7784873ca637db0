// The keyboard and the focus of a form on Windows: what a dialog box would do
// with Tab, Shift+Tab and Enter, for a form that is no dialog box, the focus
// given back on activation, and Ctrl+A in the memo. Whether a control given
// the focus this way scrolls into view is ui/autoscroll.h's to say.
#include "ui/win32/forms.win32.h"

#include <algorithm>
#include <vector>

namespace ui::win32 {
namespace {

// A tab stop that can take the focus now.
bool CanTakeFocus(HWND hwnd) {
    return ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd);
}

void FocusNext(TForm& form, HWND from, bool backwards) {
    std::vector<HWND> stops;
    for (TControl* control : form.TabStops()) {
        HWND hwnd = static_cast<HWND>(control->Handle());
        if (CanTakeFocus(hwnd))
            stops.push_back(hwnd);
    }
    if (stops.empty())
        return;
    const auto at = std::find(stops.begin(), stops.end(), from);
    std::size_t index = 0;
    if (at != stops.end()) {
        const std::size_t current = static_cast<std::size_t>(at - stops.begin());
        index =
            backwards ? (current + stops.size() - 1) % stops.size() : (current + 1) % stops.size();
    } else if (backwards) {
        index = stops.size() - 1;
    }
    ::SetFocus(stops[index]);
    ScrollInView(form, stops[index],
                 backwards ? autoscroll::FocusCause::ShiftTab : autoscroll::FocusCause::Tab);
}

// The form a key message is for, when it is one of ours. Asked through the wide
// API: the form class is wide, and the ANSI call would answer with a thunk.
TForm* FormOfKey(const MSG& message) {
    HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
    if (root == nullptr ||
        ::GetClassLongPtrW(root, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&FormProc))
        return nullptr;
    return FormOf(root);
}

// Ctrl+A selects all of a memo's text, as the Qt backend's box does: Windows'
// multi-line EDIT has no key for it (Wine's has). Taken before TranslateMessage,
// so no Ctrl+A character reaches the control to beep.
bool HandleSelectAll(const MSG& message) {
    if (message.message != WM_KEYDOWN || message.wParam != 'A' || ::GetKeyState(VK_CONTROL) >= 0 ||
        ::GetKeyState(VK_MENU) < 0)
        return false;
    TForm* form = FormOfKey(message);
    if (form == nullptr || dynamic_cast<TMemo*>(ControlOf(*form, message.hwnd)) == nullptr)
        return false;
    ::SendMessageA(message.hwnd, EM_SETSEL, 0, -1);
    return true;
}

// The keys a dialog box would handle, for a form that is no dialog box:
// IsDialogMessage would also turn Escape into IDCANCEL and Enter into IDOK.
bool HandleDialogKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || (message.wParam != VK_TAB && message.wParam != VK_RETURN))
        return false;
    TForm* form = FormOfKey(message);
    if (form == nullptr)
        return false;
    HWND root = static_cast<HWND>(form->Handle());
    if (message.wParam == VK_TAB) {
        if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0)
            return false;
        FocusNext(*form, message.hwnd, ::GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    // Enter presses the focused button, which is neither default nor cancel button.
    if (dynamic_cast<TButton*>(ControlOf(*form, message.hwnd)) == nullptr)
        return false;
    ::SendMessageA(root, WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(message.hwnd)), BN_CLICKED),
                   reinterpret_cast<LPARAM>(message.hwnd));
    return true;
}

// The first tab stop that can take the focus, or null.
HWND FirstInTabOrder(const TForm& form) {
    for (TControl* control : form.TabStops()) {
        HWND hwnd = static_cast<HWND>(control->Handle());
        if (CanTakeFocus(hwnd))
            return hwnd;
    }
    return nullptr;
}

// The control that gets the focus back when the form becomes active again:
// the one that had it when the form was left, else the first tab stop.
HWND FocusToGiveBack(const TForm& form, HWND left_focused) {
    return left_focused != nullptr ? left_focused : FirstInTabOrder(form);
}

} // namespace

bool FocusMessage(TForm& form, UINT message, WPARAM wparam) {
    TForm::Native& native = form.native();
    HWND target = nullptr;
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
            HWND focused = ::GetFocus();
            if (ControlOf(form, focused) != nullptr)
                native.focus = focused;
            return false;
        }
        if (HIWORD(wparam) != 0) // minimised
            return false;
        // Left to DefWindowProc the focus would go to the form itself.
        target = FocusToGiveBack(form, native.focus);
        ::SetFocus(target);
        break;
    case WM_SETFOCUS:
        // Restored from the taskbar, the form gets the focus without a new activation.
        if (::IsIconic(native.hwnd))
            return true;
        target = FocusToGiveBack(form, native.focus);
        if (target != nullptr)
            ::SetFocus(target);
        break;
    default:
        return false;
    }
    ScrollInView(form, target, autoscroll::FocusCause::Activation);
    return true;
}

bool HandleFormKey(const MSG& message) {
    return HandleDialogKey(message) || HandleSelectAll(message);
}

} // namespace ui::win32
