// The Win32 side of the window's behaviour suite: the stand-in netstat.exe is
// copied over the system folder's, where the program looks; clicks are BM_CLICK.
#include "support/system_folder.win32.h"
#include "support/test_support.h"
#include "window/window_driver.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace window_test {

// Drives a form on the calling thread with window messages and system calls, then reads back what
// the system says is on screen. Input helpers post or send messages to the focused or given
// window, and those that post pump the application's queue, so a test can look at the result as
// soon as they return. The reading helpers ask Windows for focus, fonts, bars and scroll ranges
// rather than trusting the ui objects' own fields. The netstat placement is shared state:
// PrepareEnvironment must run before NetstatThatCannotStart, and whatever that returns must be
// released before RestoreEnvironment.
const char* const kLineBreak = "\r\n";

namespace {

// The system folder's netstat while a test runs.
std::unique_ptr<varnolt_test::PlacedProgram> netstat;

// While it lives the stand-in is replaced by a file that is no program.
class UnstartableStandin {
public:
    UnstartableStandin() { netstat->Break(); }
    ~UnstartableStandin() { netstat->Place(varnolt_test::Wide(varnolt_test::StandinNetstat())); }
    UnstartableStandin(const UnstartableStandin&) = delete;
    UnstartableStandin& operator=(const UnstartableStandin&) = delete;
};

} // namespace

void PrepareEnvironment() {
    netstat = std::make_unique<varnolt_test::PlacedProgram>(
        varnolt_test::SystemFolder(), varnolt_test::Wide(varnolt_test::StandinNetstat()),
        L"netstat.exe");
}

void RestoreEnvironment() {
    netstat.reset();
}

void ShowAndActivate(ui::TForm& form) {
    form.Show();
    ui::Application->ProcessMessages();
}

void Click(TfrmVarnolt& form) {
    form.cmdShowIT->Click();
    ui::Application->ProcessMessages();
}

std::shared_ptr<void> NetstatThatCannotStart() {
    return std::make_shared<UnstartableStandin>();
}

namespace {

HWND Hwnd(ui::NativeHandle handle) {
    return static_cast<HWND>(handle);
}

// A modifier key as GetKeyState sees it on this thread, for posted key messages.
class KeyHeld {
public:
    explicit KeyHeld(int key) {
        ::GetKeyboardState(saved_);
        // The state is saved before this return, so the destructor has something valid to restore
        // even when no modifier is asked for.
        if (key == 0)
            return;
        BYTE state[256];
        ::GetKeyboardState(state);
        // The high bit marks a key as down. Starting from a copy of the current state leaves the
        // other keys as they were.
        state[key] = 0x80;
        // A real Shift or Ctrl press marks both the general key and its left or right one, so the
        // left one is set as well.
        if (key == VK_SHIFT)
            state[VK_LSHIFT] = 0x80;
        if (key == VK_CONTROL)
            state[VK_LCONTROL] = 0x80;
        ::SetKeyboardState(state);
    }
    ~KeyHeld() { ::SetKeyboardState(saved_); }
    KeyHeld(const KeyHeld&) = delete;
    KeyHeld& operator=(const KeyHeld&) = delete;

private:
    BYTE saved_[256] = {};
};

// What the form's own bars scroll by a click on an arrow.
constexpr int kScrollLine = 8;

} // namespace

void PressKey(Key key) {
    struct Typed {
        Key key;
        WPARAM virtual_key;
        int modifier;
        LPARAM flags;
    };
    // Bit 24 of a key message's lParam marks an extended key. It is what tells the keypad's Enter
    // from the main one, as both carry VK_RETURN.
    constexpr LPARAM kExtended = LPARAM{1} << 24;
    static const Typed keys[] = {
        {Key::Tab, VK_TAB, 0, 0},        {Key::ShiftTab, VK_TAB, VK_SHIFT, 0},
        {Key::Return, VK_RETURN, 0, 0},  {Key::KeypadEnter, VK_RETURN, 0, kExtended},
        {Key::Space, VK_SPACE, 0, 0},    {Key::Escape, VK_ESCAPE, 0, 0},
        {Key::Backspace, VK_BACK, 0, 0}, {Key::Delete, VK_DELETE, 0, kExtended},
        {Key::CtrlA, 'A', VK_CONTROL, 0},  {Key::CtrlX, 'X', VK_CONTROL, 0},
        {Key::CtrlV, 'V', VK_CONTROL, 0},
    };
    for (const Typed& typed : keys) {
        if (typed.key != key)
            continue;
        // Has to outlive both pumps below, because the modifier is looked up while the messages
        // are handled, not when they are posted.
        const KeyHeld held(typed.modifier);
        HWND target = ::GetFocus();
        ::PostMessageA(target, WM_KEYDOWN, typed.virtual_key, 1 | typed.flags);
        // Handles the key-down before the focus is asked for again: Tab may have moved it, and the
        // key-up then goes to the newly focused window, as from a keyboard. The key-up's bits 30
        // and 31 say that the key was down and is being released.
        ui::Application->ProcessMessages();
        ::PostMessageA(::GetFocus(), WM_KEYUP, typed.virtual_key,
                       1 | typed.flags | (LPARAM{3} << 30));
        ui::Application->ProcessMessages();
    }
}

// Sends each byte as a WM_CHAR of its own to whatever has the focus at that moment. The cast to
// unsigned char stops a byte such as 0x99 from being sign-extended into a huge character code.
void Type(const std::string& text) {
    for (const char c : text) {
        ::PostMessageA(::GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 1);
        ui::Application->ProcessMessages();
    }
}

// Gives null when the focus is on none of the form's controls or outside this thread. The pointer
// is borrowed from the form.
ui::TControl* FocusedControl(ui::TForm& form) {
    for (const auto& control : form.Controls()) {
        if (control->Handle() == ::GetFocus())
            return control.get();
    }
    return nullptr;
}

void Focus(ui::TControl& control) {
    ::SetFocus(Hwnd(control.Handle()));
}

void ClickOn(ui::TControl& control) {
    const HWND target = Hwnd(control.Handle());
    RECT client;
    ::GetClientRect(target, &client);
    // A client rectangle starts at 0,0, so half of right and bottom is the middle: 50,15 for a
    // control of 100 by 30.
    const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
    ::PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    ui::Application->ProcessMessages();
    ::PostMessageW(target, WM_LBUTTONUP, 0, middle);
    ui::Application->ProcessMessages();
}

void PutOnClipboard(const std::string& text) {
    if (!::OpenClipboard(nullptr))
        throw std::runtime_error("cannot open the clipboard");
    ::EmptyClipboard();
    // One byte more than the text, for the NUL that ends CF_TEXT. The clipboard requires movable
    // memory.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (memory != nullptr) {
        std::memcpy(::GlobalLock(memory), text.c_str(), text.size() + 1);
        ::GlobalUnlock(memory);
        // On success the system owns the memory and it must not be freed here; only a refused
        // block is still ours.
        if (::SetClipboardData(CF_TEXT, memory) == nullptr)
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

ui::NativeHandle ParentOf(const ui::TControl& control) {
    return ::GetParent(Hwnd(control.Handle()));
}

// Takes the activation to a throwaway window of the same thread and back, pumping after each step
// so the form handles both changes. The other window is destroyed last, when the form is active
// again, so that its destruction does not decide who is activated.
void AwayAndBack(ui::TForm& form) {
    HWND other = ::CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50,
                                   nullptr, nullptr, nullptr, nullptr);
    ::SetActiveWindow(other);
    ui::Application->ProcessMessages();
    ::SetActiveWindow(Hwnd(form.Handle()));
    ui::Application->ProcessMessages();
    ::DestroyWindow(other);
}

namespace {

// A few letters as `font` draws them, black on white.
std::vector<BYTE> Drawn(HFONT font) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 32;
    HDC dc = ::CreateCompatibleDC(nullptr);
    // One bit per pixel, so a row of 64 pixels takes 8 bytes and the whole picture 256, the size
    // of the buffer below. The bitmap and font are deselected before anything is deleted, since
    // GDI objects must not be deleted while selected.
    HBITMAP bitmap = ::CreateBitmap(kWidth, kHeight, 1, 1, nullptr);
    HGDIOBJ previous_bitmap = ::SelectObject(dc, bitmap);
    HGDIOBJ previous_font = ::SelectObject(dc, font);
    ::PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    ::TextOutW(dc, 8, 4, L"lIl", 3);
    std::vector<BYTE> bits(kWidth / 8 * kHeight);
    ::GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    ::SelectObject(dc, previous_font);
    ::SelectObject(dc, previous_bitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return bits;
}

// Whether `font` draws its letters slanted: otherwise than the same font
// upright. Wine's text metrics do not say so of a slant it makes itself.
bool DrawsSlanted(HFONT font) {
    LOGFONTW upright{};
    ::GetObjectW(font, sizeof upright, &upright);
    upright.lfItalic = FALSE;
    HFONT upright_font = ::CreateFontIndirectW(&upright);
    // An upright font is compared with its own twin and gives equal pictures; a slant changes some
    // pixels.
    const bool slanted = Drawn(font) != Drawn(upright_font);
    ::DeleteObject(upright_font);
    return slanted;
}

} // namespace

DrawnFont FontDrawn(const ui::TControl& control) {
    HWND hwnd = Hwnd(control.Handle());
    auto* font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    HDC dc = ::GetDC(hwnd);
    // With the font selected, the metrics and face name describe the font the system really chose,
    // which may differ from the one requested.
    HGDIOBJ previous = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    wchar_t face[LF_FACESIZE] = {};
    const int face_length = ::GetTextFaceW(dc, LF_FACESIZE, face);
    ::SelectObject(dc, previous);
    ::ReleaseDC(hwnd, dc);
    std::string family;
    // The length from GetTextFaceW counts the closing NUL, hence i + 1. Characters outside ASCII
    // become question marks.
    for (int i = 0; i + 1 < face_length && face[i] != 0; ++i)
        family += static_cast<char>(face[i] < 0x80 ? face[i] : '?');
    // Height without internal leading is the letters' own size: a tmHeight of 16 with 3 of leading
    // gives 13. Weights from 700 up count as bold.
    return {family,
            static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading),
            metrics.tmWeight >= FW_BOLD,
            DrawsSlanted(font),
            metrics.tmUnderlined != 0,
            metrics.tmStruckOut != 0};
}

namespace {
// A scroll bar as Active Accessibility reports it: shown, with room of its own.
bool BarShown(HWND hwnd, LONG bar) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    // The first state entry is for the bar as a whole, the later ones for its parts. A failed
    // query counts as not shown.
    return ::GetScrollBarInfo(hwnd, bar, &info) &&
           (info.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0 && !::IsRectEmpty(&info.rcScrollBar);
}
} // namespace

BoxBars BarsShown(const ui::TMemo& memo) {
    return {BarShown(Hwnd(memo.Handle()), OBJID_HSCROLL), BarShown(Hwnd(memo.Handle()), OBJID_VSCROLL)};
}

// Unwrapped text has one line more than it has breaks: "a\r\nb\r\n" has two breaks and three
// lines, the last empty. A wrapped line raises the edit control's count above that.
bool AnyLineWraps(const ui::TMemo& memo) {
    const std::string text = memo.Text();
    std::size_t lines = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++lines;
    return static_cast<std::size_t>(::SendMessageW(Hwnd(memo.Handle()), EM_GETLINECOUNT, 0, 0)) !=
           lines;
}

bool ScrollsSideways(const ui::TMemo& memo) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    // The range includes both ends: 0 to 99 is 100 units, which scrolls with a page of 80 but not
    // with one of 100.
    return ::GetScrollInfo(Hwnd(memo.Handle()), SB_HORZ, &info) &&
           info.nMax - info.nMin + 1 > static_cast<int>(info.nPage);
}

void SetClientSize(ui::TForm& form, int width, int height) {
    HWND window = Hwnd(form.Handle());
    // The rectangle grows outwards from the wanted client area, so left and top may turn negative
    // and the window's size is the difference: -8 to 208 makes 216 for a width of 200. Scroll bars
    // are not allowed for and take their room from the client area.
    RECT rect{0, 0, width, height};
    ::AdjustWindowRectEx(&rect, static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE)));
    ::SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ui::Application->ProcessMessages();
}

Scrolled ScrollState(ui::TForm& form) {
    HWND window = Hwnd(form.Handle());
    const LONG style = ::GetWindowLongA(window, GWL_STYLE);
    Scrolled state;
    state.horizontal_bar = (style & WS_HSCROLL) != 0;
    state.vertical_bar = (style & WS_VSCROLL) != 0;
    state.x = ::GetScrollPos(window, SB_HORZ);
    state.y = ::GetScrollPos(window, SB_VERT);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    // The furthest position is where the last page begins: a range up to 399 with a page of 300
    // gives 100. Without a vertical bar maximum_y keeps its initial value.
    if (state.vertical_bar && ::GetScrollInfo(window, SB_VERT, &info))
        state.maximum_y = info.nMax - static_cast<int>(info.nPage) + 1;
    RECT client{};
    ::GetClientRect(window, &client);
    // The client area leaves out the scroll bars, so this is the room really left for the
    // controls.
    state.view_width = client.right;
    state.view_height = client.bottom;
    return state;
}

void ScrollToEnd(ui::TForm& form) {
    ::SendMessageA(Hwnd(form.Handle()), WM_HSCROLL, SB_BOTTOM, 0);
    ::SendMessageA(Hwnd(form.Handle()), WM_VSCROLL, SB_BOTTOM, 0);
}

void ScrollToStart(ui::TForm& form) {
    ::SendMessageA(Hwnd(form.Handle()), WM_HSCROLL, SB_TOP, 0);
    ::SendMessageA(Hwnd(form.Handle()), WM_VSCROLL, SB_TOP, 0);
}

void TurnWheel(ui::TForm& form, int delta) {
    HWND window = Hwnd(form.Handle());
    // WM_MOUSEWHEEL carries screen coordinates, unlike the click messages, so a point just inside
    // the client area is converted. The delta travels as a signed 16-bit value in the high word;
    // -120 becomes 0xFF88.
    POINT over{1, 1};
    ::ClientToScreen(window, &over);
    ::SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)),
                   MAKELPARAM(over.x, over.y));
}

// Follows the user's wheel setting: three lines a notch at 8 pixels each make 24.
int NotchPixels() {
    UINT lines = 0;
    ::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    return static_cast<int>(lines) * kScrollLine;
}

} // namespace window_test
