// Which windows of a process the taskbar and Alt+Tab show, by the rule Windows
// uses for them; Wine has no taskbar to ask.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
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

// Text read through the wide API, as UTF-8: right in every system code page.
inline std::string Utf8(std::wstring_view text) {
    std::string utf8(text.size() * 3, '\0');
    utf8.resize(static_cast<std::size_t>(
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

inline std::string CaptionOf(HWND hwnd) {
    wchar_t text[256] = {};
    const int length = ::GetWindowTextW(hwnd, text, 256);
    return Utf8(std::wstring_view(text, static_cast<std::size_t>(std::max(length, 0))));
}

} // namespace varnolt_test
