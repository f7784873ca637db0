// Linked into a copy of the program for the end-to-end tests: before main runs,
// a hook makes the system refuse to create any window of the class named in
// VARNOLT_REFUSED_CLASS, as it does when it runs out of window resources or has
// no desktop to create it on; but not the controls of a dialog box, so that
// the error box that says so can show its text and its button. Everything
// else is the program as shipped.
#include <windows.h>

#include <string>

namespace {

std::wstring& RefusedClass() {
    static std::wstring name;
    return name;
}

LRESULT CALLBACK RefuseCreation(int code, WPARAM wparam, LPARAM lparam) {
    // The window exists already, with its class; the name the creator gave
    // may be an atom.
    wchar_t window_class[256] = {};
    wchar_t parent_class[256] = {};
    if (code != HCBT_CREATEWND)
        return ::CallNextHookEx(nullptr, code, wparam, lparam);
    const auto* created = reinterpret_cast<CBT_CREATEWNDW*>(lparam);
    HWND parent = created->lpcs->hwndParent;
    const bool in_a_dialog = parent != nullptr && ::GetClassNameW(parent, parent_class, 256) > 0 &&
                             ::lstrcmpW(parent_class, L"#32770") == 0;
    if (!in_a_dialog && ::GetClassNameW(reinterpret_cast<HWND>(wparam), window_class, 256) > 0 &&
        ::lstrcmpiW(window_class, RefusedClass().c_str()) == 0)
        return 1; // CreateWindowEx fails
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

struct RefuseBeforeMain {
    RefuseBeforeMain() {
        wchar_t name[256] = {};
        if (::GetEnvironmentVariableW(L"VARNOLT_REFUSED_CLASS", name, 256) == 0)
            return;
        RefusedClass() = name;
        ::SetWindowsHookExW(WH_CBT, RefuseCreation, nullptr, ::GetCurrentThreadId());
    }
} refuse_before_main;

} // namespace
