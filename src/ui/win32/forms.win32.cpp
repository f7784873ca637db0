// Win32 backend of the form layer: the ANSI API throughout, one window procedure
// for every form, the system's BUTTON and EDIT classes for the controls.
#include "ui/forms.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace ui {

struct TControl::Native {
    HWND hwnd = nullptr;
    TBounds design; // after DPI scaling, with the form scrolled to its origin
};

struct TForm::Native {
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    int scale_numerator = 1; // controls scale by measured text height / designed
    int scale_denominator = 1;
    HWND focus = nullptr; // the control to give the focus back on activation
    SIZE extent{0, 0};    // what the controls need; less client area gets scroll bars
    POINT scroll{0, 0};
    bool updating_scroll_bars = false;

    ~Native() {
        if (font != nullptr)
            ::DeleteObject(font);
    }
};

struct TApplication::Native {};

namespace {

// Set while Run's loop runs: only then does closing the main form end the loop.
// Forms destroyed outside it (tests, an application torn down early) must not
// leave a WM_QUIT behind for the next loop on this thread.
bool loop_running = false;

constexpr int kFirstControlId = 100; // clear of IDOK and IDCANCEL
constexpr int kScrollLine = 8;

std::string WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthA(hwnd);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

TForm* FormOf(HWND hwnd) {
    return reinterpret_cast<TForm*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// By handle among the form's own controls, so a window that is not ours (a
// message box's button, say) is never taken for one.
TControl* ControlOf(const TForm& form, HWND hwnd) {
    if (hwnd == nullptr)
        return nullptr;
    for (const std::unique_ptr<TControl>& control : form.Controls()) {
        if (control->Handle() == hwnd)
            return control.get();
    }
    return nullptr;
}

std::vector<TControl*> InTabOrder(const TForm& form) {
    std::vector<TControl*> controls;
    for (const std::unique_ptr<TControl>& control : form.Controls())
        controls.push_back(control.get());
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    return controls;
}

bool CanTakeFocus(HWND hwnd) {
    return ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd) &&
           (::GetWindowLongA(hwnd, GWL_STYLE) & WS_TABSTOP) != 0;
}

HWND FirstInTabOrder(const TForm& form) {
    for (TControl* control : InTabOrder(form)) {
        HWND hwnd = static_cast<HWND>(control->Handle());
        if (CanTakeFocus(hwnd))
            return hwnd;
    }
    return nullptr;
}

void FocusNext(const TForm& form, HWND from, bool backwards) {
    std::vector<HWND> stops;
    for (TControl* control : InTabOrder(form)) {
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

void MoveControlsToScroll(TForm& form) {
    const TForm::Native& native = form.native();
    for (const std::unique_ptr<TControl>& control : form.Controls()) {
        const TBounds& design = control->native().design;
        ::SetWindowPos(static_cast<HWND>(control->Handle()), nullptr, design.left - native.scroll.x,
                       design.top - native.scroll.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Auto-scroll: the form's own scroll bars appear while its client area is
// smaller than what the controls need. Showing one bar narrows the other
// dimension, so both are decided from the size without any bar.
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

void RunClickHandler(TButton& button) {
    if (!button.OnClick)
        return;
    const auto run = [&button] { button.OnClick(&button); };
    // An exception must never unwind through the system's window procedure.
    if (Application != nullptr) {
        Application->Dispatch(run);
    } else {
        try {
            run();
        } catch (...) {
        }
    }
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->native().hwnd = hwnd;
    }
    TForm* form = FormOf(hwnd);
    if (form == nullptr)
        return ::DefWindowProcA(hwnd, message, wparam, lparam);
    TForm::Native& native = form->native();

    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
            if (auto* button =
                    dynamic_cast<TButton*>(ControlOf(*form, reinterpret_cast<HWND>(lparam)))) {
                RunClickHandler(*button);
                return 0;
            }
        }
        break;
    case WM_CTLCOLORSTATIC:
        // A read-only EDIT asks for the static colours and would show the
        // form's grey; the memo keeps the window colour.
        if (dynamic_cast<TMemo*>(ControlOf(*form, reinterpret_cast<HWND>(lparam)))) {
            auto* dc = reinterpret_cast<HDC>(wparam);
            ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
            ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
            HWND focused = ::GetFocus();
            if (ControlOf(*form, focused) != nullptr)
                native.focus = focused;
        } else if (HIWORD(wparam) == 0) { // not while minimised
            // Left to DefWindowProc the focus would go to the form itself.
            ::SetFocus(native.focus != nullptr ? native.focus : FirstInTabOrder(*form));
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // Restored from the taskbar, the form gets the focus without a new activation.
        if (!::IsIconic(hwnd)) {
            HWND target = native.focus != nullptr ? native.focus : FirstInTabOrder(*form);
            if (target != nullptr)
                ::SetFocus(target);
        }
        return 0;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED)
            UpdateScrollBars(*form);
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (lparam == 0) { // the form's own bar, not a control's
            Scroll(*form, message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wparam));
            return 0;
        }
        break;
    case WM_DESTROY:
        if (loop_running && Application != nullptr && Application->MainForm() == form)
            ::PostQuitMessage(0);
        break;
    case WM_NCDESTROY:
        // The children are gone by now; nothing may reach the form through us any more.
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        native.hwnd = nullptr;
        native.focus = nullptr;
        for (const std::unique_ptr<TControl>& control : form->Controls())
            control->native().hwnd = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcA(hwnd, message, wparam, lparam);
}

// The form a key message is for, when it is one of ours.
TForm* FormOfKey(const MSG& message) {
    HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
    if (root == nullptr ||
        ::GetClassLongPtrA(root, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&FormProc))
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

void Deliver(const MSG& message) {
    if (HandleDialogKey(message) || HandleSelectAll(message))
        return;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

int Scaled(long long value, int numerator, int denominator) {
    return ::MulDiv(static_cast<int>(value), numerator, denominator);
}

int CharsetOf(const FormObject& description) {
    const std::string charset = description.Identifier("Font.Charset").value_or("DEFAULT_CHARSET");
    if (charset == "DEFAULT_CHARSET")
        return DEFAULT_CHARSET;
    if (charset == "ANSI_CHARSET")
        return ANSI_CHARSET;
    if (charset == "OEM_CHARSET")
        return OEM_CHARSET;
    throw std::runtime_error("form description: unknown Font.Charset " + charset);
}

bool HasStyle(const FormObject& description, const char* style) {
    const std::vector<std::string> styles =
        description.Set("Font.Style").value_or(std::vector<std::string>{});
    return std::find(styles.begin(), styles.end(), style) != styles.end();
}

int SystemColorOf(const FormObject& description) {
    const std::string color = description.Identifier("Color").value_or("clBtnFace");
    if (color == "clBtnFace")
        return COLOR_BTNFACE;
    if (color == "clWindow")
        return COLOR_WINDOW;
    throw std::runtime_error("form description: unknown Color " + color);
}

} // namespace

// --- controls ----------------------------------------------------------------

TControl::TControl() : native_(std::make_unique<Native>()) {}

TControl::~TControl() {
    // A control dropped before its form (a description that fails half-way)
    // takes its window along; otherwise the form's destruction already did.
    if (native_->hwnd != nullptr)
        ::DestroyWindow(native_->hwnd);
}

NativeHandle TControl::Handle() const {
    return native_->hwnd;
}

TBounds TControl::Bounds() const {
    RECT rect{};
    ::GetWindowRect(native_->hwnd, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(native_->hwnd), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string TButton::Caption() const {
    return WindowText(native().hwnd);
}

void TButton::Click() {
    ::SendMessageA(native().hwnd, BM_CLICK, 0, 0);
}

std::string TMemo::Text() const {
    return WindowText(native().hwnd);
}

void TMemo::Clear() {
    ::SetWindowTextA(native().hwnd, "");
}

void TMemo::AppendLines(const TStringList& lines) {
    // One insertion of the whole text: per line, EM_REPLACESEL costs minutes
    // for ten thousand lines under Wine; at once, well under a second.
    const std::string text = lines.JoinedWithBreaks("\r\n");
    if (text.empty())
        return;
    // An EDIT control holds at most 2^31 - 1 characters, whatever memory there is.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::bad_alloc();
    HWND hwnd = native().hwnd;
    ::SendMessageA(hwnd, WM_SETREDRAW, FALSE, 0);
    // The control counts positions in the UTF-16 units it stores.
    const int end = ::GetWindowTextLengthW(hwnd);
    const int added =
        ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    ::SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageA(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // A control that cannot grow its buffer (EN_ERRSPACE: a 32-bit process
    // with a very large output) takes none or only part of the text, and says
    // so only to its parent. Checked here, it is what it is: exhausted memory.
    // What did arrive is taken back, so the box shows no half output.
    const bool refused = ::GetWindowTextLengthW(hwnd) != end + added;
    if (refused) {
        ::SendMessageA(hwnd, EM_SETSEL, static_cast<WPARAM>(end), -1);
        ::SendMessageA(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    }
    ::SendMessageA(hwnd, WM_SETREDRAW, TRUE, 0);
    // Erase and frame too: the client edge is drawn in the non-client area.
    ::RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (refused)
        throw std::bad_alloc();
}

bool TMemo::ReadOnly() const {
    return (::GetWindowLongA(native().hwnd, GWL_STYLE) & ES_READONLY) != 0;
}

// --- forms -------------------------------------------------------------------

TForm::TForm() : native_(std::make_unique<Native>()) {}

TForm::~TForm() {
    if (native_->hwnd != nullptr)
        ::DestroyWindow(native_->hwnd);
}

NativeHandle TForm::Handle() const {
    return native_->hwnd;
}

std::string TForm::Caption() const {
    return WindowText(native_->hwnd);
}

TBounds TForm::Bounds() const {
    RECT rect{};
    ::GetWindowRect(native_->hwnd, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void TForm::Show() {
    // SetWindowPos rather than ShowWindow: the process's first ShowWindow may
    // be replaced by the show command it was started with.
    ::SetWindowPos(native_->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(native_->hwnd);
}

void TForm::Close() {
    if (native_->hwnd != nullptr)
        ::SendMessageA(native_->hwnd, WM_CLOSE, 0, 0);
}

void TForm::NativeCreateWindow(const FormObject& description) {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = FormProc;
    window_class.hInstance = instance;
    window_class.hIcon = ::LoadIconA(instance, "MAINICON");
    window_class.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    window_class.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(SystemColorOf(description) + 1));
    window_class.lpszClassName = description.class_name.c_str();
    if (!::RegisterClassExA(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the window class " + description.class_name);

    // The layout is designed at PixelsPerInch with TextHeight; elsewhere the
    // font follows the screen, and the controls follow the font's real height.
    const int designed_dpi = static_cast<int>(description.IntegerOr("PixelsPerInch", 96));
    const int designed_text_height = static_cast<int>(description.IntegerOr("TextHeight", 13));
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    native_->font = ::CreateFontA(
        Scaled(description.IntegerOr("Font.Height", -11), dpi, designed_dpi), 0, 0, 0,
        HasStyle(description, "fsBold") ? FW_BOLD : FW_NORMAL, HasStyle(description, "fsItalic"),
        HasStyle(description, "fsUnderline"), HasStyle(description, "fsStrikeOut"),
        static_cast<BYTE>(CharsetOf(description)), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        description.String("Font.Name").value_or("MS Sans Serif").c_str());
    if (dpi != designed_dpi && native_->font != nullptr) {
        HGDIOBJ previous = ::SelectObject(screen, native_->font);
        SIZE size{};
        if (::GetTextExtentPoint32A(screen, "0", 1, &size) && size.cy != designed_text_height) {
            native_->scale_numerator = size.cy;
            native_->scale_denominator = designed_text_height;
        }
        ::SelectObject(screen, previous);
    }
    ::ReleaseDC(nullptr, screen);
    if (native_->font == nullptr)
        throw std::runtime_error("cannot create the font of " + description.name);

    // Created hidden at a place the system picks; the stored Left and Top are
    // not used, the outer size is never scaled.
    const std::string caption = description.String("Caption").value_or("");
    HWND hwnd = ::CreateWindowExA(
        WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT, description.class_name.c_str(), caption.c_str(),
        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
        static_cast<int>(description.IntegerOr("Width", 0)),
        static_cast<int>(description.IntegerOr("Height", 0)), nullptr, nullptr, instance, this);
    if (hwnd == nullptr)
        throw std::runtime_error("cannot create the window " + description.name + ", error " +
                                 std::to_string(::GetLastError()));
}

std::unique_ptr<TControl> TForm::NativeCreateControl(const FormObject& description) {
    std::unique_ptr<TControl> control;
    const char* window_class = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (description.Boolean("TabStop").value_or(true))
        style |= WS_TABSTOP;
    DWORD ex_style = 0;
    std::string text;
    if (description.class_name == "TButton") {
        control = std::make_unique<TButton>();
        window_class = "BUTTON";
        style |= BS_PUSHBUTTON;
        text = description.String("Caption").value_or("");
    } else if (description.class_name == "TMemo") {
        control = std::make_unique<TMemo>();
        window_class = "EDIT";
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_LEFT;
        ex_style = WS_EX_CLIENTEDGE;
        if (description.Boolean("ReadOnly").value_or(false))
            style |= ES_READONLY;
        const std::string bars = description.Identifier("ScrollBars").value_or("ssNone");
        if (bars == "ssHorizontal" || bars == "ssBoth")
            style |= WS_HSCROLL;
        if (bars == "ssVertical" || bars == "ssBoth")
            style |= WS_VSCROLL;
        // Without ES_AUTOHSCROLL a multi-line EDIT wraps, unless it has a
        // horizontal scroll bar: then long lines stay whole.
        if (!description.Boolean("WordWrap").value_or(true))
            style |= ES_AUTOHSCROLL;
        TStringList lines;
        for (std::string& line :
             description.List("Lines.Strings").value_or(std::vector<std::string>{}))
            lines.Add(std::move(line));
        text = lines.JoinedWithBreaks("\r\n");
    } else {
        throw std::runtime_error("form description: " + description.name +
                                 " has a class this form layer lacks: " + description.class_name);
    }

    TBounds& design = control->native().design;
    const int numerator = native_->scale_numerator;
    const int denominator = native_->scale_denominator;
    design = {Scaled(description.IntegerOr("Left", 0), numerator, denominator),
              Scaled(description.IntegerOr("Top", 0), numerator, denominator),
              Scaled(description.IntegerOr("Width", 0), numerator, denominator),
              Scaled(description.IntegerOr("Height", 0), numerator, denominator)};
    native_->extent.cx = std::max<LONG>(native_->extent.cx, design.left + design.width);
    native_->extent.cy = std::max<LONG>(native_->extent.cy, design.top + design.height);

    const int id = kFirstControlId + static_cast<int>(Controls().size());
    HWND hwnd = ::CreateWindowExA(
        ex_style, window_class, "", style, design.left - native_->scroll.x,
        design.top - native_->scroll.y, design.width, design.height, native_->hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr)
        throw std::runtime_error("cannot create the control " + description.name);
    control->native().hwnd = hwnd;
    ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(native_->font), FALSE);
    if (description.class_name == "TMemo")
        ::SendMessageA(hwnd, EM_LIMITTEXT, 0, 0); // the default stops at 30,000 characters
    ::SetWindowTextA(hwnd, text.c_str());
    return control;
}

void TForm::NativeFinishCreate(const FormObject& /*description*/) {
    // Z order follows the tab order, as the system's own dialog navigation expects.
    HWND previous = HWND_TOP;
    for (TControl* control : InTabOrder(*this)) {
        HWND hwnd = static_cast<HWND>(control->Handle());
        ::SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
    }
    UpdateScrollBars(*this);
}

std::string LoadFormDescription(const std::string& class_name) {
    HMODULE module = ::GetModuleHandleA(nullptr);
    HRSRC resource = ::FindResourceA(module, class_name.c_str(), MAKEINTRESOURCEA(10)); // RT_RCDATA
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        throw std::runtime_error("no stored form description for " + class_name);
    return std::string(static_cast<const char*>(bytes), ::SizeofResource(module, resource));
}

// --- application ---------------------------------------------------------------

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

    loop_running = true;
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0)
        Deliver(message);
    loop_running = false;
}

void TApplication::ProcessMessages() {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam)); // for Run's loop to see
            return;
        }
        Deliver(message);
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
    ::MessageBoxA(static_cast<HWND>(request.owner), request.text.c_str(), request.caption.c_str(),
                  request.style);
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
