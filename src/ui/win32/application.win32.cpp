// The application on Windows: its own window, which carries the program's one
// taskbar button (so the button reads the title rather than the form's caption)
// and decides what the form does when the application is minimised and
// restored; the message loop, which hands each message to the form's keyboard
// first; and the system's message box, wide enough for its caption.
#include "ui/win32/application.win32.h"
#include "base/utf16.windows.h"
#include "ui/resources.h"
#include "ui/win32/forms.win32.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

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
    ::DispatchMessageW(&message);
}

} // namespace

bool MessageLoopRunning() {
    return loop_running;
}

} // namespace win32

namespace {

constexpr wchar_t kWindowClass[] = L"TApplication";

// Zero size and outside every screen: nothing of it is ever drawn, and Wine
// maps no X window for it either.
constexpr int kOffScreen = 32000;

TApplication::Native* NativeOf(HWND hwnd) {
    return reinterpret_cast<TApplication::Native*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

TForm* MainForm() {
    return Application != nullptr ? Application->MainForm() : nullptr;
}

HWND MainFormWindow() {
    TForm* main = MainForm();
    return main != nullptr ? static_cast<HWND>(main->Handle()) : nullptr;
}

// Popups the form owns (a message box over it) go and come back with it; the
// system hides a minimised window's owned popups, not those of what it owns.
void HideMainForm(TApplication::Native& native) {
    native.form_hidden = true;
    if (HWND form = MainFormWindow()) {
        ::ShowOwnedPopups(form, FALSE);
        ::ShowWindow(form, SW_HIDE);
    }
}

BOOL CALLBACK FindEnabledPopup(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<std::pair<HWND, HWND>*>(data); // owner, found
    if (::GetWindow(hwnd, GW_OWNER) != search->first || !::IsWindowVisible(hwnd) ||
        !::IsWindowEnabled(hwnd))
        return TRUE;
    search->second = hwnd;
    return FALSE;
}

// The window the user works in: the form, or the box the form waits for.
// The system forgets the last active popup once it has been hidden, so a box
// brought back with the form is found among the form's popups.
HWND WorkingWindow(HWND form) {
    HWND last = ::GetLastActivePopup(form);
    if (last != form && ::IsWindowVisible(last) && ::IsWindowEnabled(last))
        return last;
    if (::IsWindowEnabled(form))
        return form;
    std::pair<HWND, HWND> search{form, nullptr};
    ::EnumThreadWindows(::GetWindowThreadProcessId(form, nullptr), FindEnabledPopup,
                        reinterpret_cast<LPARAM>(&search));
    return search.second != nullptr ? search.second : form;
}

// The user activates the taskbar button's window (a click on it, Alt+Tab) but
// works in the form or its box.
bool PassActivationOn(const TApplication::Native& native) {
    HWND form = MainFormWindow();
    if (form == nullptr || native.form_hidden || !::IsWindowVisible(form))
        return false;
    ::SetActiveWindow(WorkingWindow(form));
    return true;
}

void BringMainFormBack(TApplication::Native& native) {
    if (!native.form_hidden)
        return;
    native.form_hidden = false;
    if (TForm* main = MainForm(); main != nullptr && main->Handle() != nullptr) {
        main->Show(); // activates it, and the form gives the focus to its control
        ::ShowOwnedPopups(static_cast<HWND>(main->Handle()), TRUE);
        PassActivationOn(native); // to the modal box, if the form waits for one
    }
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* native = static_cast<TApplication::Native*>(
            reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
        native->hwnd = hwnd;
    }
    TApplication::Native* native = NativeOf(hwnd);
    if (native == nullptr)
        return ::DefWindowProcW(hwnd, message, wparam, lparam);

    switch (message) {
    case WM_SYSCOMMAND:
        // Hidden before the minimise, so the system does not hand the form
        // the activation on the way.
        if ((wparam & 0xFFF0) == SC_MINIMIZE)
            HideMainForm(*native);
        break;
    case WM_SIZE:
        // Whoever minimises or restores the application, the form follows.
        if (wparam == SIZE_MINIMIZED)
            HideMainForm(*native);
        else
            BringMainFormBack(*native);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0 && PassActivationOn(*native))
            return 0;
        break;
    case WM_CLOSE:
        // Close from the taskbar button's menu: the form decides, as its close box would.
        if (TForm* main = MainForm(); main != nullptr && main->Handle() != nullptr) {
            main->Close();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        native->hwnd = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace

TApplication::Native::~Native() {
    if (hwnd != nullptr)
        ::DestroyWindow(hwnd);
}

void TApplication::Native::CreateWindowFor(const std::string& title) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = ApplicationProc;
    window_class.hInstance = instance;
    window_class.hIcon = ::LoadIconW(instance, L"" UI_RESOURCE_NAME(UI_ICON));
    window_class.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, L"" UI_RESOURCE_NAME(UI_ICON), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = kWindowClass;
    // Without it the form would stand alone, with a taskbar button of its own
    // and nothing to say what went wrong: a start without it fails, and says why.
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the application's window class, error " +
                                 std::to_string(::GetLastError()));

    // A system menu, or the taskbar button shows no icon; a minimise box, or
    // the taskbar cannot minimise it.
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN) - kOffScreen;
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN) - kOffScreen;
    // Wide, as the taskbar button shows the title: a program renamed with letters
    // outside the system's ANSI code page keeps its name there.
    ::CreateWindowExW(0, kWindowClass, base::Widen(title).c_str(),
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, left,
                      top, 0, 0, nullptr, nullptr, instance, this);
    if (hwnd == nullptr)
        throw std::runtime_error("cannot create the application's window, error " +
                                 std::to_string(::GetLastError()));
    // The window's own icons too: other programs (a task switcher) ask the
    // window, and cannot read another process's class.
    ::SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window_class.hIcon));
    ::SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window_class.hIconSm));
    // SetWindowPos rather than ShowWindow: the process's first ShowWindow may
    // be replaced by the show command it was started with, a hidden one included.
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TApplication::Native::ShowMainForm(TForm& main) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const WORD show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
    HWND form = static_cast<HWND>(main.Handle());
    // Only maximised and minimised-inactive carry over; every other show
    // command, plain minimised included, opens the form normally.
    if (show == SW_SHOWMINNOACTIVE && hwnd != nullptr) {
        form_hidden = true; // shown when the application is restored
        ::ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    } else if (show == SW_SHOWMAXIMIZED || show == SW_SHOWMINNOACTIVE) {
        ::ShowWindow(form, show);
    } else {
        main.Show();
    }
}

NativeHandle TApplication::Handle() const {
    return native_->hwnd;
}

void TApplication::SetDesktopFileName(const std::string& /*name*/) {
    // Windows groups a program's windows by its executable.
}

TApplication::TApplication() : native_(std::make_unique<Native>()) {
    title_ = detail::ProgramTitle(detail::ExecutablePath());
    native_->CreateWindowFor(title_);
    // Last: a start that throws leaves no pointer to an application that never
    // was. Its window asks for the main form only once there is one.
    Application = this;
}

TApplication::~TApplication() {
    if (Application == this)
        Application = nullptr;
}

void TApplication::Run() {
    TForm* main = MainForm();
    if (main == nullptr)
        return;
    native_->ShowMainForm(*main);

    // Over on every path: a form destroyed after an exception has left the
    // loop must not post a WM_QUIT that would close the box saying why.
    struct LoopRuns {
        LoopRuns() { win32::loop_running = true; }
        ~LoopRuns() { win32::loop_running = false; }
    } loop_runs;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        win32::Deliver(message);
}

void TApplication::ProcessMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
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

namespace {

// The system sizes a message box to its text and cuts a longer caption short:
// the box that cannot start a program would show "netstat -a -n" and lose its
// reason. So, while one box is shown, a hook widens it once the box has laid
// itself out (its WM_INITDIALOG has returned; it is not drawn yet) to hold its
// caption in the caption font, with room for the title bar's icon and three
// buttons.
class CaptionWideBox {
public:
    explicit CaptionWideBox(std::wstring caption)
        : caption_(std::move(caption)),
          hook_(::SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, ::GetCurrentThreadId())),
          outer_(current_) {
        current_ = this;
    }
    ~CaptionWideBox() {
        current_ = outer_; // a box shown while another one is up
        if (hook_ != nullptr)
            ::UnhookWindowsHookEx(hook_);
    }
    CaptionWideBox(const CaptionWideBox&) = delete;
    CaptionWideBox& operator=(const CaptionWideBox&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
        CaptionWideBox* box = current_;
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
        if (code == HC_ACTION && box != nullptr && !box->done_ && call->message == WM_INITDIALOG) {
            wchar_t class_name[8] = {};
            ::GetClassNameW(call->hwnd, class_name, 8);
            if (::lstrcmpW(class_name, L"#32770") == 0) { // the dialog class
                box->done_ = true;
                box->Widen(call->hwnd);
            }
        }
        return ::CallNextHookEx(nullptr, code, wparam, lparam);
    }

    int CaptionWidth() const {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return 0;
        const base::Font font(::CreateFontIndirectW(&metrics.lfCaptionFont));
        if (!font.valid())
            return 0;
        SIZE size{};
        const base::ScreenDC screen;
        const base::SelectedObject selected(screen.get(), font.get());
        ::GetTextExtentPoint32W(screen.get(), caption_.c_str(), static_cast<int>(caption_.size()),
                                &size);
        return size.cx;
    }

    void Widen(HWND box) const {
        RECT window{}, client{};
        if (!::GetWindowRect(box, &window) || !::GetClientRect(box, &client))
            return;
        const int width = window.right - window.left;
        const int frame = width - client.right;
        const int needed =
            detail::TitleBarWidthFor(CaptionWidth(), ::GetSystemMetrics(SM_CXSIZE)) + frame;
        if (needed <= width)
            return;
        // Widened about its middle, kept on its screen; its buttons stay centred.
        const int grow = needed - width;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        int left = window.left - grow / 2;
        if (::GetMonitorInfoW(::MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor))
            left = std::max<int>(monitor.rcWork.left,
                                 std::min<int>(left, monitor.rcWork.right - needed));
        ::SetWindowPos(box, nullptr, left, window.top, needed, window.bottom - window.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            wchar_t class_name[16] = {};
            ::GetClassNameW(child, class_name, 16);
            if (::lstrcmpiW(class_name, L"Button") != 0)
                continue;
            RECT button{};
            ::GetWindowRect(child, &button);
            ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&button), 2);
            ::SetWindowPos(child, nullptr, button.left + grow / 2, button.top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    static CaptionWideBox* current_;
    std::wstring caption_;
    HHOOK hook_;
    CaptionWideBox* outer_;
    bool done_ = false;
};

CaptionWideBox* CaptionWideBox::current_ = nullptr;

} // namespace

namespace detail {

void NativeMessageBox(const MessageBoxRequest& request) {
    const UINT style = request.icon == MessageBoxIcon::Error ? MB_ICONERROR : 0; // OK button only
    const std::wstring caption = base::Widen(request.caption);
    const CaptionWideBox widen(caption);
    ::MessageBoxW(static_cast<HWND>(request.owner), base::Widen(request.text).c_str(),
                  caption.c_str(), style);
}

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got < path.size()) {
            path.resize(got);
            return base::Narrow(path);
        }
        path.resize(path.size() * 2); // cut short: try again with more room
    }
}

} // namespace detail
} // namespace ui
