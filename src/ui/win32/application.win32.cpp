// The application object on Windows: its title, the message loop that shows the
// main form and hands each message to the form's keyboard first, and the
// system's message box.
#include "ui/win32/forms.win32.h"

namespace ui {
namespace win32 {
namespace {

// Set while Run's loop runs: only then does closing the main form end the loop.
// Forms destroyed outside it (tests, an application torn down early) must not
// leave a WM_QUIT behind for the next loop on this thread.
bool loop_running = false;

void Deliver(const MSG& message) {
    if (HandleFormKey(message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

} // namespace

bool MessageLoopRunning() {
    return loop_running;
}

} // namespace win32

struct TApplication::Native {};

TApplication::TApplication() : native_(std::make_unique<Native>()) {
    Application = this;
    title_ = detail::ProgramTitle(detail::ExecutablePath());
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::Run() {
    TForm* main = MainForm();
    if (main == nullptr)
        return;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoA(&startup);
    const WORD show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
    HWND hwnd = static_cast<HWND>(main->Handle());
    // Only maximised and minimised-inactive carry over; every other show
    // command, plain minimised included, opens the window normally.
    if (show == SW_SHOWMAXIMIZED || show == SW_SHOWMINNOACTIVE)
        ::ShowWindow(hwnd, show);
    else
        main->Show();

    win32::loop_running = true;
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0)
        win32::Deliver(message);
    win32::loop_running = false;
}

void TApplication::ProcessMessages() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam)); // for Run's loop to see
            return;
        }
        win32::Deliver(message);
    }
}

// --- message boxes and the system ----------------------------------------------

NativeHandle FocusedWindow() {
    return ::GetFocus();
}

std::string FromWindows1252(std::string_view text) {
    return std::string(text);
}

namespace detail {

void NativeMessageBox(const MessageBoxRequest& request) {
    const UINT style = request.icon == MessageBoxIcon::Error ? MB_ICONERROR : 0; // OK button only
    ::MessageBoxA(static_cast<HWND>(request.owner), request.text.c_str(), request.caption.c_str(),
                  style);
}

std::string ExecutablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD got =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got < path.size()) {
            path.resize(got);
            return path;
        }
        path.resize(path.size() * 2); // cut short: try again with more room
    }
}

} // namespace detail
} // namespace ui
