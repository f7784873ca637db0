// Which windows of a process the taskbar and Alt+Tab show, by the rule Windows
// uses for them; Wine has no taskbar to ask.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace varnolt_test {

// A visible top-level window that is unowned and no tool window, or one that
// asks for a button with WS_EX_APPWINDOW.
inline bool HasTaskbarButton(HWND hwnd) {
    if (!::IsWindowVisible(hwnd))
        return false;
    const LONG ex_style = ::GetWindowLongA(hwnd, GWL_EXSTYLE);
    if (ex_style & WS_EX_APPWINDOW)
        return true;
    return ::GetWindow(hwnd, GW_OWNER) == nullptr && (ex_style & WS_EX_TOOLWINDOW) == 0;
}

struct WindowsOf {
    DWORD process_id;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectWindowOf(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<WindowsOf*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->process_id)
        search->found.push_back(hwnd);
    return TRUE;
}

// Every top-level window of the process, hidden ones included, in Z order.
inline std::vector<HWND> TopLevelWindows(DWORD process_id) {
    WindowsOf search{process_id, {}};
    ::EnumWindows(CollectWindowOf, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::vector<HWND> TaskbarWindows(DWORD process_id) {
    std::vector<HWND> buttons;
    for (HWND hwnd : TopLevelWindows(process_id)) {
        if (HasTaskbarButton(hwnd))
            buttons.push_back(hwnd);
    }
    return buttons;
}

// Read through the wide API, as UTF-8: right in every system code page.
inline std::string CaptionOf(HWND hwnd) {
    wchar_t text[256] = {};
    const int length = ::GetWindowTextW(hwnd, text, 256);
    std::string caption(static_cast<std::size_t>(length) * 3, '\0');
    caption.resize(static_cast<std::size_t>(::WideCharToMultiByte(
        CP_UTF8, 0, text, length, caption.data(), static_cast<int>(caption.size()), nullptr,
        nullptr)));
    return caption;
}

} // namespace varnolt_test
