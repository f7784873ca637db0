// The floor for start-up: the least a Win32 program does to show a window.
#include <windows.h>

namespace {
LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // DefWindowProcA answers WM_CLOSE by destroying the window; without the WM_QUIT posted here,
    // the loop in WinMain would keep the process alive after that.
    if (message == WM_DESTROY)
        ::PostQuitMessage(0);
    return ::DefWindowProcA(hwnd, message, wparam, lparam);
}
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = Proc;
    window_class.hInstance = instance;
    // A system colour stands in for a brush as its index plus one, so index 0 is not taken for no
    // brush: COLOR_BTNFACE, 15, becomes 16.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = "BareWindow";
    ::RegisterClassA(&window_class);
    HWND hwnd = ::CreateWindowExA(0, "BareWindow", "Bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 519, 373, nullptr, nullptr, instance, nullptr);
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG message;
    // WM_QUIT gives 0 and an error -1, so "> 0" ends the loop on both.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return 0;
}
