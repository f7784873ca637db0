// The keyboard of a form on Windows: what a dialog box would do with Tab,
// Shift+Tab and Enter, for a form that is no dialog box, and Ctrl+A in the memo.
#include "ui/win32/forms.win32.h"

#include <algorithm>
#include <vector>

namespace ui::win32 {
namespace {

bool CanTakeFocus(HWND hwnd) {
    return ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd) &&
           (::GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
}

void FocusNext(const TForm& form, HWND from, bool backwards) {
    std::vector<HWND> stops;
    for (TControl* control : form.ControlsInTabOrder()) {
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

} // namespace

HWND FirstInTabOrder(const TForm& form) {
    for (TControl* control : form.ControlsInTabOrder()) {
        HWND hwnd = static_cast<HWND>(control->Handle());
        if (CanTakeFocus(hwnd))
            return hwnd;
    }
    return nullptr;
}

bool HandleFormKey(const MSG& message) {
    return HandleDialogKey(message) || HandleSelectAll(message);
}

} // namespace ui::win32
