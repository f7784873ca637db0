// Win32 backend of the form layer: the form and its controls. Wide (Unicode)
// windows, so every text shows right in every system code page; one window
// procedure for every form, the system's BUTTON and EDIT classes for the
// controls. The backend's other jobs are named in forms.win32.h.
#include "ui/win32/forms.win32.h"
#include "base/utf16.windows.h"
#include "text/lines.h"
#include "ui/resources.h"
#include "ui/win32/codepage.win32.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {
namespace win32 {

TForm* FormOf(HWND hwnd) {
    return reinterpret_cast<TForm*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

TControl* ControlOf(const TForm& form, HWND hwnd) {
    if (hwnd == nullptr)
        return nullptr;
    for (const std::unique_ptr<TControl>& control : form.Controls()) {
        if (control->Handle() == hwnd)
            return control.get();
    }
    return nullptr;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        form->native().hwnd = hwnd;
    }
    TForm* form = FormOf(hwnd);
    if (form == nullptr)
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    TForm::Native& native = form->native();

    if (FocusMessage(*form, message, wparam) || ScrollMessage(*form, message, wparam, lparam))
        return 0;
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wparam) == BN_CLICKED) {
            if (auto* button =
                    dynamic_cast<TButton*>(ControlOf(*form, reinterpret_cast<HWND>(lparam)))) {
                detail::RunEventHandler(button->OnClick, button);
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
    case WM_SYSCOMMAND:
        // The taskbar button belongs to the application's window: minimising
        // the main form minimises the application, which hides the form.
        if ((wparam & 0xFFF0) == SC_MINIMIZE && Application != nullptr &&
            Application->MainForm() == form && Application->Handle() != nullptr) {
            ::SendMessageA(static_cast<HWND>(Application->Handle()), message, wparam, lparam);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (MessageLoopRunning() && Application != nullptr && Application->MainForm() == form)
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
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace win32

namespace {

using win32::ControlOf;

constexpr int kFirstControlId = 100; // clear of IDOK and IDCANCEL

std::string WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return base::Narrow(text);
}

int Scaled(int value, int numerator, int denominator) {
    return ::MulDiv(value, numerator, denominator);
}

BYTE CharsetOf(TFontCharset charset) {
    switch (charset) {
    case TFontCharset::Ansi:
        return ANSI_CHARSET;
    case TFontCharset::Oem:
        return OEM_CHARSET;
    case TFontCharset::Default:
        break;
    }
    return DEFAULT_CHARSET;
}

int SystemColorOf(TSystemColor color) {
    return color == TSystemColor::Window ? COLOR_WINDOW : COLOR_BTNFACE;
}

// Lines as the box shows them. They are what a console program wrote: text in
// the OEM code page, which the child's own console writes in. The line
// rule cut them on bytes; no OEM code page has a CR, LF or NUL inside a
// character, and a character cut short at a line's end ends there.
std::wstring BoxText(std::vector<std::string>::const_iterator first,
                     std::vector<std::string>::const_iterator last) {
    std::wstring text = win32::DecodeLines(::GetOEMCP(), first, last);
    // A UTF-8 console (code page 65001) can write bidirectional controls.
    detail::ReplaceBidiControls(text);
    return text;
}

// Appends `text` to an EDIT's end, which leaves its caret there and scrolls it
// into view; false, with nothing appended, when the EDIT could not hold it all.
bool AppendToEdit(HWND edit, const std::wstring& text) {
    // An EDIT control holds at most 2^31 - 1 characters, whatever memory there is.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    const int end = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    // A control that cannot grow its buffer (EN_ERRSPACE: a 32-bit process
    // with a very large output) takes none or only part of the text, and says
    // so only to its parent. Checked here, it is what it is: exhausted memory.
    // What did arrive is taken back, so the box shows no half output.
    // Counted wide: the box and the text may each hold up to 2^31 - 1 characters.
    const long long expected = static_cast<long long>(end) + static_cast<long long>(text.size());
    if (::GetWindowTextLengthW(edit) == expected)
        return true;
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(end), -1);
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    return false;
}

// Erase and frame too: the client edge is drawn in the non-client area.
void RepaintNow(HWND hwnd) {
    ::RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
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
    ::SetWindowTextW(native().hwnd, L"");
    // Painted now: a press that clears the box answers no message until the
    // command has ended, and the box would go on showing what it held.
    ::UpdateWindow(native().hwnd);
}

void TMemo::AppendLines(const TStringList& lines) {
    if (lines.Count() == 0)
        return;
    const std::wstring text = BoxText(lines.begin(), lines.end());
    // One insertion of the whole text: per line, EM_REPLACESEL costs minutes
    // for ten thousand lines under Wine; at once, well under a second.
    HWND hwnd = native().hwnd;
    ::SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    const bool appended = AppendToEdit(hwnd, text);
    ::SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    RepaintNow(hwnd);
    if (!appended)
        throw std::bad_alloc();
}

// --- the memo's next text ----------------------------------------------------

namespace {
// Bytes are cut into lines once this many have come, so that the box takes a
// large output in a few dozen insertions (one per line would take minutes
// under Wine); the first piece sooner, so that the box starts early.
constexpr std::size_t kFirstPiece = 8 * 1024;
constexpr std::size_t kPreparedPiece = 64 * 1024;
} // namespace

// The lines go into the box itself, with its redrawing suspended: it goes on
// showing itself as it was painted, empty, while the command runs. No other
// program can read them earlier either, as the window answers no message
// before the press is over (only a hook running inside this program, on this
// thread, could); the box keeps its handle, its place and the focus.
struct TMemoPreparation::Native {
    HWND box = nullptr;  // once lines went in: redrawing suspended
    int start = 0;       // the box's length before them
    std::string pending; // after the last LF put in: a line may go on
    std::size_t last_break = std::string::npos; // the last LF in `pending`
    bool ended = false;  // a NUL came: nothing after it is text
    bool failed = false; // Show does it the ordinary way

    // Lines end at LF whatever came before it, so the lines of bytes cut
    // right after an LF are the lines of the whole, and each is decoded on
    // its own: piece by piece the box gets what AppendLines would give.
    void Put(std::string_view bytes, HWND edit) {
        if (bytes.find('\0') != std::string_view::npos)
            ended = true;
        std::vector<std::string> lines;
        text::SplitLines(bytes, lines);
        if (lines.empty())
            return;
        const std::wstring text = BoxText(lines.begin(), lines.end());
        if (box == nullptr) {
            box = edit;
            start = ::GetWindowTextLengthW(box);
            ::SendMessageW(box, WM_SETREDRAW, FALSE, 0);
        }
        if (!AppendToEdit(box, text))
            GiveUp();
    }

    // Takes back what went in, and leaves the rest to Show.
    void GiveUp() noexcept {
        failed = true;
        std::string().swap(pending);
        last_break = std::string::npos;
        if (box == nullptr)
            return;
        ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(start), -1);
        ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        Resume();
    }

    void Resume() noexcept {
        ::SendMessageW(box, WM_SETREDRAW, TRUE, 0);
        RepaintNow(std::exchange(box, nullptr));
    }
};

TMemoPreparation::TMemoPreparation(TMemo& memo)
    : memo_(memo), native_(std::make_unique<Native>()) {}

TMemoPreparation::~TMemoPreparation() {
    // Never shown: the command failed, or the press did.
    if (native_->box != nullptr && ::IsWindow(native_->box))
        native_->GiveUp();
}

void TMemoPreparation::Add(std::string_view bytes) noexcept {
    Native& n = *native_;
    if (n.failed || n.ended)
        return;
    try {
        // Only the new bytes are looked at: a line of many pieces is not
        // searched again with each of them.
        const std::size_t break_in_bytes = bytes.rfind('\n');
        if (break_in_bytes != std::string_view::npos)
            n.last_break = n.pending.size() + break_in_bytes;
        n.pending.append(bytes);
        if (n.pending.size() < (n.box == nullptr ? kFirstPiece : kPreparedPiece) ||
            n.last_break == std::string::npos)
            return;
        n.Put(std::string_view(n.pending).substr(0, n.last_break + 1), memo_.native().hwnd);
        n.pending.erase(0, std::exchange(n.last_break, std::string::npos) + 1);
    } catch (...) {
        n.GiveUp();
    }
}

void TMemoPreparation::Show(const TStringList& lines) {
    Native& n = *native_;
    if (!n.failed && !n.ended && !n.pending.empty()) {
        try {
            n.Put(n.pending, memo_.native().hwnd);
        } catch (const std::bad_alloc&) {
            n.GiveUp();
        }
    }
    // Whatever went wrong on the way is met again, and said, the ordinary way.
    if (n.failed || n.box == nullptr) {
        memo_.AppendLines(lines);
        return;
    }
    n.Resume();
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

void TForm::NativeCreateWindow(const TFormArgs& args) {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    const std::wstring class_name = base::Widen(args.class_name);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = win32::FormProc;
    window_class.hInstance = instance;
    window_class.hIcon = ::LoadIconW(instance, L"" UI_RESOURCE_NAME(UI_ICON));
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground =
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(SystemColorOf(args.color) + 1));
    window_class.lpszClassName = class_name.c_str();
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the window class " + args.class_name);

    // The layout is designed at PixelsPerInch with TextHeight; elsewhere the
    // font follows the screen, and the controls follow the font's real height.
    const base::ScreenDC screen;
    const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
    const TFontArgs& font = args.font;
    native_->font = base::Font(::CreateFontW(
        Scaled(font.height, dpi, args.pixels_per_inch), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL,
        font.italic, font.underline, font.strike_out, CharsetOf(font.charset), OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
        base::Widen(font.name).c_str()));
    if (dpi != args.pixels_per_inch && native_->font.valid()) {
        const base::SelectedObject selected(screen.get(), native_->font.get());
        SIZE size{};
        if (::GetTextExtentPoint32W(screen.get(), L"0", 1, &size) && size.cy != args.text_height) {
            native_->scale_numerator = size.cy;
            native_->scale_denominator = args.text_height;
        }
    }
    if (!native_->font.valid())
        throw std::runtime_error("cannot create the font of " + args.name);

    // Created hidden at a place the system picks; the stored Left and Top are
    // not used, the outer size is never scaled. Owned by the application's
    // window, the form gets no taskbar button of its own.
    HWND owner = Application != nullptr ? static_cast<HWND>(Application->Handle()) : nullptr;
    HWND hwnd = ::CreateWindowExW(
        WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT, class_name.c_str(),
        base::Widen(args.caption).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
        CW_USEDEFAULT, args.width, args.height, owner, nullptr, instance, this);
    if (hwnd == nullptr)
        throw std::runtime_error("cannot create the window " + args.name + ", error " +
                                 std::to_string(::GetLastError()));
}

namespace {

// Creates a control's window at its design place, scaled with the form's font,
// and widens the extent the form's auto-scroll covers.
HWND CreateControlWindow(TForm::Native& form, TControl& control, const TControlArgs& args,
                         const wchar_t* window_class, DWORD style, DWORD ex_style, int id) {
    if (args.tab_stop)
        style |= WS_TABSTOP;
    const int numerator = form.scale_numerator;
    const int denominator = form.scale_denominator;
    TBounds& design = control.native().design;
    design = {Scaled(args.bounds.left, numerator, denominator),
              Scaled(args.bounds.top, numerator, denominator),
              Scaled(args.bounds.width, numerator, denominator),
              Scaled(args.bounds.height, numerator, denominator)};
    form.extent.cx = std::max<LONG>(form.extent.cx, design.left + design.width);
    form.extent.cy = std::max<LONG>(form.extent.cy, design.top + design.height);

    HWND hwnd = ::CreateWindowExW(
        ex_style, window_class, L"", WS_CHILD | WS_VISIBLE | style, design.left - form.scroll.x,
        design.top - form.scroll.y, design.width, design.height, form.hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr)
        throw std::runtime_error("cannot create the control " + args.name);
    control.native().hwnd = hwnd;
    ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(form.font.get()), FALSE);
    return hwnd;
}

} // namespace

std::unique_ptr<TControl> TForm::NativeCreateButton(const TButtonArgs& args) {
    auto button = std::make_unique<TButton>();
    HWND hwnd = CreateControlWindow(*native_, *button, args, L"BUTTON", BS_PUSHBUTTON, 0,
                                    kFirstControlId + static_cast<int>(Controls().size()));
    ::SetWindowTextW(hwnd, base::Widen(args.caption).c_str());
    return button;
}

std::unique_ptr<TControl> TForm::NativeCreateMemo(const TMemoArgs& args) {
    auto memo = std::make_unique<TMemo>();
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | ES_LEFT;
    if (args.read_only)
        style |= ES_READONLY;
    if (args.HorizontalBar())
        style |= WS_HSCROLL;
    if (args.VerticalBar())
        style |= WS_VSCROLL;
    // ES_AUTOHSCROLL follows WordWrap alone, as the box was designed: with
    // WS_HSCROLL a multi-line EDIT keeps its lines whole either way, so the
    // horizontal bar, not this style, is what stops the wrapping.
    if (!args.word_wrap)
        style |= ES_AUTOHSCROLL;
    HWND hwnd = CreateControlWindow(*native_, *memo, args, L"EDIT", style, WS_EX_CLIENTEDGE,
                                    kFirstControlId + static_cast<int>(Controls().size()));
    ::SendMessageA(hwnd, EM_LIMITTEXT, 0, 0); // the default stops at 30,000 characters
    ::SetWindowTextW(hwnd, base::Widen(text::JoinLines(args.lines, "\r\n")).c_str());
    if (!args.accessible_name.empty()) {
        // Without WS_VISIBLE: a sighted user sees the window as designed, while
        // Active Accessibility still reads the label's text as the box's name.
        const TBounds& design = memo->native().design;
        memo->native().label =
            ::CreateWindowExW(0, L"STATIC", base::Widen(args.accessible_name).c_str(),
                              WS_CHILD | SS_LEFT | SS_NOPREFIX, design.left - native_->scroll.x,
                              design.top - native_->scroll.y, 0, 0, native_->hwnd, nullptr,
                              ::GetModuleHandleA(nullptr), nullptr);
        if (memo->native().label == nullptr)
            throw std::runtime_error("cannot create the label of " + args.name);
    }
    return memo;
}

void TForm::NativeFinishCreate() {
    // Z order follows the tab order, as the system's own dialog navigation
    // expects, with each label right before the control it names.
    HWND previous = HWND_TOP;
    for (TControl* control : ControlsInTabOrder()) {
        for (HWND hwnd : {control->native().label, static_cast<HWND>(control->Handle())}) {
            if (hwnd == nullptr)
                continue;
            ::SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            previous = hwnd;
        }
    }
    win32::UpdateScrollBars(*this);
}

std::string LoadFormDescription(const std::string& class_name) {
    HMODULE module = ::GetModuleHandleW(nullptr);
    // RT_RCDATA is a number, which either form of the call takes.
    const auto type = MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(UI_FORM_DESCRIPTION));
    HRSRC resource = ::FindResourceW(module, base::Widen(class_name).c_str(), type);
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        throw std::runtime_error("no stored form description for " + class_name);
    return std::string(static_cast<const char*>(bytes), ::SizeofResource(module, resource));
}

} // namespace ui
