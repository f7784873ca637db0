// The Win32 window, in process: its settings as the system shows them, a press
// against the stand-in netstat in the system folder, failures, keyboard and
// auto-scroll. The DPI case runs in a child of this executable, since a
// process reads the screen's DPI once.
#include "frmProcess.h"
#include "support/cases.h"
#include "support/form_probe.h"
#include "support/shown_texts.h"
#include "support/taskbar.win32.h"
#include "support/test_support.h"
#include "ui/resources.h"
#include "window/window_fixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <oleacc.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using varnolt_test::operator<<;
using varnolt_test::Hex;
using varnolt_test::SetEnv;

using varnolt_test::kCaption;
constexpr char kDpiChildVariable[] = "VARNOLT_DPI_CHILD";

HWND Hwnd(ui::NativeHandle handle) {
    return static_cast<HWND>(handle);
}

LOGFONTA FontOf(HWND hwnd) {
    LOGFONTA font{};
    auto* handle = reinterpret_cast<HFONT>(::SendMessageA(hwnd, WM_GETFONT, 0, 0));
    EXPECT_NE(handle, nullptr);
    ::GetObjectA(handle, sizeof font, &font);
    return font;
}

class Form : public window_test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form_ = frmVarnolt;
    }

    HWND Window() const { return Hwnd(form_->Handle()); }
    HWND Button() const { return Hwnd(form_->cmdShowIT->Handle()); }
    HWND Memo() const { return Hwnd(form_->TAusgabe->Handle()); }

    void Press(const std::string& standin_options) {
        SetEnv("VARNOLT_STANDIN", standin_options.c_str());
        form_->cmdShowIT->Click();
        application_->ProcessMessages();
    }

    void Key(HWND target, UINT message, WPARAM key) {
        ::PostMessageA(target, message, key, 1);
        application_->ProcessMessages();
    }

    TfrmVarnolt* form_ = nullptr;
};

// --- the settings as the window shows them ------------------------------------

TEST_F(Form, WindowAsDescribed) {
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    ASSERT_EQ(dpi, 96) << "the designed layout is checked at 96 DPI";

    EXPECT_EQ(form_->Caption(), kCaption);
    EXPECT_EQ(form_->Name(), "frmVarnolt");
    const ui::TBounds bounds = form_->Bounds();
    EXPECT_EQ(bounds.width, 519);
    EXPECT_EQ(bounds.height, 373);
    EXPECT_FALSE(bounds.left == 192 && bounds.top == 107) << "the stored position is not used";

    const LONG style = ::GetWindowLongA(Window(), GWL_STYLE);
    for (const LONG bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    EXPECT_EQ(::GetMenu(Window()), nullptr);
    EXPECT_FALSE(::IsZoomed(Window()) || ::IsIconic(Window()));

    HICON application_icon = ::LoadIconA(::GetModuleHandleA(nullptr), UI_RESOURCE_NAME(UI_ICON));
    ASSERT_NE(application_icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(::GetClassLongPtrA(Window(), GCLP_HICON)), application_icon);
    EXPECT_EQ(::GetClassLongPtrA(Window(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1u);
}

// Where they sit, in which order and tab order, the font's height and style,
// what the keys do: window_behaviour.cpp. Here, what a person sees that only
// Windows has to make so: the text, the family drawn, the box's sunken edge.
struct ControlCase {
    const char* name;
    const wchar_t* text;
    bool sunken; // a client edge around it
};

class Controls : public Form, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Controls, AsDescribed) {
    const ControlCase& c = GetParam();
    const ui::TControl* control = nullptr;
    for (const auto& candidate : form_->Controls()) {
        if (candidate->Name() == c.name)
            control = candidate.get();
    }
    ASSERT_NE(control, nullptr);
    HWND hwnd = Hwnd(control->Handle());

    wchar_t text[64] = {};
    ::GetWindowTextW(hwnd, text, 64);
    EXPECT_EQ(std::wstring(text), c.text);
    EXPECT_EQ(window_test::FontDrawn(*control).family, "MS Sans Serif");

    // The client area starts inside the edge the system draws around it.
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    POINT client{0, 0};
    ::ClientToScreen(hwnd, &client);
    const int edge = c.sunken ? ::GetSystemMetrics(SM_CXEDGE) : 0;
    EXPECT_EQ(client.x - window.left, edge);
    EXPECT_EQ(client.y - window.top, edge);
}

INSTANTIATE_TEST_SUITE_P(Each, Controls,
                         ::testing::Values(ControlCase{"cmdShowIT", L"Show IT", false},
                                           ControlCase{"TAusgabe", L"\r\n", true}),
                         varnolt_test::CaseName());

// The styles the stored form fixes, with the defaults it leaves, as the system
// reports them for the live windows. Each row: the bits that must be on and
// those that must be off, of the style and of the extended style.
struct StyleCase {
    const char* name; // the form's or a control's
    DWORD on, off;
    DWORD ex_on, ex_off;
};

const StyleCase kStyleCases[] = {
    // A sizeable border with system menu, minimise and maximise boxes, no bars
    // at its designed size; owned by the application's window, so no taskbar
    // button of its own.
    {"frmVarnolt",
     WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
     WS_CHILD | WS_DISABLED | WS_HSCROLL | WS_VSCROLL, WS_EX_CONTROLPARENT,
     WS_EX_APPWINDOW | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYOUTRTL},
    // A plain push button in the tab order: neither the default nor a
    // three-state, check or owner-drawn one (BS_TYPEMASK off: BS_PUSHBUTTON).
    {"cmdShowIT", WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_DISABLED | BS_TYPEMASK, 0,
     WS_EX_CLIENTEDGE},
    // Read-only, both bars, left-aligned, sunken; WordWrap is at its default, so
    // no automatic horizontal scrolling: the horizontal bar keeps lines whole.
    {"TAusgabe",
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
         WS_HSCROLL | WS_VSCROLL,
     WS_DISABLED | ES_AUTOHSCROLL | ES_CENTER | ES_RIGHT | ES_PASSWORD | ES_UPPERCASE |
         ES_LOWERCASE | ES_NUMBER | ES_NOHIDESEL,
     WS_EX_CLIENTEDGE, WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR | WS_EX_LAYOUTRTL},
};

class NativeStyle : public Form, public ::testing::WithParamInterface<StyleCase> {
protected:
    HWND Named(const std::string& name) const {
        if (name == form_->Name())
            return Window();
        for (const auto& control : form_->Controls()) {
            if (control->Name() == name)
                return Hwnd(control->Handle());
        }
        return nullptr;
    }
};

TEST_P(NativeStyle, IsWhatTheFormFixes) {
    const StyleCase& c = GetParam();
    HWND hwnd = Named(c.name);
    ASSERT_NE(hwnd, nullptr) << c.name;
    const auto style = static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_EXSTYLE));
    EXPECT_EQ(style & c.on, c.on) << std::hex << "missing 0x" << (c.on & ~style);
    EXPECT_EQ(style & c.off, 0u) << std::hex << "unwanted 0x" << (style & c.off);
    EXPECT_EQ(ex_style & c.ex_on, c.ex_on) << std::hex << "missing 0x" << (c.ex_on & ~ex_style);
    EXPECT_EQ(ex_style & c.ex_off, 0u) << std::hex << "unwanted 0x" << (ex_style & c.ex_off);
}

INSTANTIATE_TEST_SUITE_P(Each, NativeStyle, ::testing::ValuesIn(kStyleCases),
                         varnolt_test::CaseName());

TEST_F(Form, MemoIsReadOnlyUnlimitedAndOnTheWindowColour) {
    EXPECT_TRUE(form_->TAusgabe->ReadOnly());
    EXPECT_EQ(form_->TAusgabe->Text(), "\r\n");
    EXPECT_GE(static_cast<DWORD>(::SendMessageA(Memo(), EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);

    // Typing changes nothing; selecting all and copying still works.
    Key(Memo(), WM_CHAR, 'x');
    EXPECT_EQ(form_->TAusgabe->Text(), "\r\n");
    ::SendMessageA(Memo(), EM_SETSEL, 0, -1);
    DWORD start = 0, end = 0;
    ::SendMessageA(Memo(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(end - start, 2u);

    // A read-only EDIT asks its parent for the static colours.
    HDC dc = ::GetDC(Memo());
    const auto brush = reinterpret_cast<HBRUSH>(::SendMessageA(Window(), WM_CTLCOLORSTATIC,
                                                               reinterpret_cast<WPARAM>(dc),
                                                               reinterpret_cast<LPARAM>(Memo())));
    EXPECT_EQ(brush, ::GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(::GetBkColor(dc), ::GetSysColor(COLOR_WINDOW));
    ::ReleaseDC(Memo(), dc);
}

// A screen reader names an EDIT by the STATIC right before it in the z order
// (Active Accessibility searches with GW_HWNDPREV). The box's label is that
// STATIC, hidden, so the window looks as designed.
TEST_F(Form, MemoIsNamedByAHiddenLabelRightBeforeIt) {
    HWND label = ::GetWindow(Memo(), GW_HWNDPREV);
    ASSERT_NE(label, nullptr);
    char class_name[16] = {};
    ::GetClassNameA(label, class_name, sizeof class_name);
    EXPECT_STRCASEEQ(class_name, "Static");
    char text[64] = {};
    ::GetWindowTextA(label, text, sizeof text);
    EXPECT_STREQ(text, "Ausgabe von netstat");
    EXPECT_FALSE(::IsWindowVisible(label)) << "nothing a sighted user sees changes";
    EXPECT_EQ(::GetWindow(label, GW_HWNDPREV), Button()) << "the tab order stays";

    // Read in process, as Wine's Active Accessibility serves no other process.
    IAccessible* accessible = nullptr;
    // __uuidof: MinGW's oleacc import library has IID_IAccessible as a
    // function stub, whose bytes are no interface id.
    ASSERT_EQ(::AccessibleObjectFromWindow(Memo(), static_cast<DWORD>(OBJID_CLIENT),
                                           __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&accessible)),
              S_OK);
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role;
    ::VariantInit(&role);
    EXPECT_EQ(accessible->get_accRole(self, &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);
    BSTR name = nullptr;
    const HRESULT named = accessible->get_accName(self, &name);
    const std::wstring shown = name != nullptr ? std::wstring(name, ::SysStringLen(name)) : L"";
    ::SysFreeString(name);
    accessible->Release();
    EXPECT_EQ(named, S_OK);
    EXPECT_EQ(shown, L"Ausgabe von netstat");
}

TEST_F(Form, ApplicationTitleIsTheExecutableName) {
    EXPECT_EQ(application_->Title(), "window_win32_tests");
    EXPECT_EQ(application_->MainForm(), form_);
    EXPECT_EQ(ui::Application, application_.get());
}

// The executable's path as the loader keeps it, one letter of it changed in
// place for a scope: a file name Windows allows and the tests' folders cannot
// make under Wine, such as one with a lone surrogate.
class LoaderPathChanged {
public:
    LoaderPathChanged(wchar_t from, wchar_t to) {
        // Asked of ntdll rather than read through NtCurrentTeb, whose inline
        // register read the compiler takes for an access out of bounds.
        using Query = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
        const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
        PROCESS_BASIC_INFORMATION basic{};
        if (query == nullptr || query(::GetCurrentProcess(), ProcessBasicInformation, &basic,
                                      sizeof basic, nullptr) != 0)
            return;
        const LIST_ENTRY* modules = &basic.PebBaseAddress->Ldr->InMemoryOrderModuleList;
        auto* program = CONTAINING_RECORD(modules->Flink, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
        std::wstring_view path(program->FullDllName.Buffer, program->FullDllName.Length / 2);
        const std::size_t at = path.rfind(from);
        if (at != std::wstring_view::npos) {
            letter_ = program->FullDllName.Buffer + at;
            *letter_ = to;
        }
        from_ = from;
    }
    ~LoaderPathChanged() {
        if (letter_ != nullptr)
            *letter_ = from_;
    }
    LoaderPathChanged(const LoaderPathChanged&) = delete;
    LoaderPathChanged& operator=(const LoaderPathChanged&) = delete;
    bool changed() const { return letter_ != nullptr; }

private:
    wchar_t* letter_ = nullptr;
    wchar_t from_ = 0;
};

// A name that is no well-formed UTF-16 still names the program: it starts,
// and its taskbar button shows the name with U+FFFD for the lone surrogate.
TEST(ApplicationName, LoneSurrogateInTheExecutablesNameIsShownNotRefused) {
    const LoaderPathChanged lone(L'_', L'\xD800'); // window_win32<here>tests.exe
    ASSERT_TRUE(lone.changed());
    std::unique_ptr<ui::TApplication> application;
    ASSERT_NO_THROW(application = std::make_unique<ui::TApplication>());
    EXPECT_EQ(application->Title(), "window_win32\xEF\xBF\xBDtests");
    HWND window = Hwnd(application->Handle());
    ASSERT_NE(window, nullptr);
    wchar_t caption[64] = {};
    ::GetWindowTextW(window, caption, 64);
    EXPECT_EQ(std::wstring(caption), L"window_win32\xFFFDtests");
}

// --- the application's window --------------------------------------------------------

TEST_F(Form, ApplicationWindowHasTheOneTaskbarButtonAndOwnsTheForm) {
    HWND application = Hwnd(application_->Handle());
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(varnolt_test::TaskbarWindows(::GetCurrentProcessId()),
              std::vector<HWND>{application});
    EXPECT_EQ(varnolt_test::CaptionOf(application), application_->Title());
    EXPECT_EQ(::GetWindow(Window(), GW_OWNER), application);
    RECT rect{};
    ::GetWindowRect(application, &rect);
    EXPECT_TRUE(::IsRectEmpty(&rect)) << "takes no room on screen";
    HICON application_icon = ::LoadIconA(::GetModuleHandleA(nullptr), UI_RESOURCE_NAME(UI_ICON));
    EXPECT_EQ(reinterpret_cast<HICON>(::GetClassLongPtrA(application, GCLP_HICON)),
              application_icon);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(application, WM_GETICON, ICON_BIG, 0)),
              application_icon);
    HICON small_icon = reinterpret_cast<HICON>(::GetClassLongPtrA(application, GCLP_HICONSM));
    EXPECT_NE(small_icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(application, WM_GETICON, ICON_SMALL, 0)),
              small_icon);
}

struct RestoreCase {
    const char* name;
    std::function<void(HWND application)> restore;
    bool modal; // the form waits for its popup, as for a message box
};

class MinimiseAndRestore : public Form, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(MinimiseAndRestore, TheFormHidesAndComesBackWithItsFocus) {
    HWND application = Hwnd(application_->Handle());
    Key(Button(), WM_KEYDOWN, VK_TAB);
    ASSERT_EQ(::GetFocus(), Memo());
    // A popup of the form's own (a message box, say) goes and comes with it.
    HWND popup = ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, Window(),
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(popup, nullptr);
    ::SetActiveWindow(Window());
    if (GetParam().modal) {
        ::EnableWindow(Window(), FALSE);
        ::SetActiveWindow(popup);
    }
    application_->ProcessMessages();

    // The taskbar button's command reaches the application's window whatever
    // the form's state; the form's own minimise box does the same.
    ::SendMessageA(GetParam().modal ? application : Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    application_->ProcessMessages();
    EXPECT_TRUE(::IsIconic(application));
    EXPECT_FALSE(::IsWindowVisible(Window()));
    EXPECT_FALSE(::IsWindowVisible(popup));
    EXPECT_EQ(varnolt_test::TaskbarWindows(::GetCurrentProcessId()),
              std::vector<HWND>{application});

    GetParam().restore(application);
    application_->ProcessMessages();
    EXPECT_FALSE(::IsIconic(application));
    EXPECT_TRUE(::IsWindowVisible(Window()));
    EXPECT_FALSE(::IsIconic(Window()));
    EXPECT_TRUE(::IsWindowVisible(popup));
    if (GetParam().modal) {
        EXPECT_EQ(::GetActiveWindow(), popup);
        ::EnableWindow(Window(), TRUE);
    } else {
        EXPECT_EQ(::GetActiveWindow(), Window());
        EXPECT_EQ(::GetFocus(), Memo());
    }
    ::DestroyWindow(popup);
}

void RestoreFromTheTaskbar(HWND application) {
    // What a click on the minimised taskbar button sends.
    ::SendMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MinimiseAndRestore,
    ::testing::Values(RestoreCase{"FromTheTaskbar", RestoreFromTheTaskbar, false},
                      // Alt+Tab and other programs restore the window directly.
                      RestoreCase{"ShownAgain",
                                  [](HWND application) { ::ShowWindow(application, SW_RESTORE); },
                                  false},
                      RestoreCase{"FromTheTaskbarOverAModalBox", RestoreFromTheTaskbar, true}),
    varnolt_test::CaseName());

// Alt+Tab or a click on the taskbar button activates the application's window;
// the user works in the form, or in the modal box the form waits for.
TEST_F(Form, ActivatingTheApplicationWindowActivatesTheFormOrItsModalBox) {
    HWND application = Hwnd(application_->Handle());
    HWND other = ::CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50,
                                   nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    const auto away_and_back = [&] {
        ::SetActiveWindow(other);
        application_->ProcessMessages();
        ASSERT_EQ(::GetActiveWindow(), other);
        ::SetActiveWindow(application);
        application_->ProcessMessages();
    };
    away_and_back();
    EXPECT_EQ(::GetActiveWindow(), Window());
    EXPECT_EQ(::GetFocus(), Button());

    HWND box = ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, Window(),
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    ::EnableWindow(Window(), FALSE);
    ::SetActiveWindow(box);
    away_and_back();
    EXPECT_EQ(::GetActiveWindow(), box);

    ::EnableWindow(Window(), TRUE);
    ::DestroyWindow(box);
    ::DestroyWindow(other);
}

TEST_F(Form, ClosingTheApplicationWindowClosesTheFormAndTheApplicationTakesItAlong) {
    HWND application = Hwnd(application_->Handle());
    ::SendMessageA(application, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(Window()));
    EXPECT_TRUE(::IsWindow(application));
    application_.reset();
    EXPECT_FALSE(::IsWindow(application));
}

// --- keyboard (the rest is in window_behaviour.cpp) ------------------------------------

// Counts the characters that reach the memo's own window procedure.
class CharactersReaching {
public:
    explicit CharactersReaching(HWND hwnd) : hwnd_(hwnd) {
        count_ = 0;
        original_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Count)));
    }
    ~CharactersReaching() {
        ::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    }
    CharactersReaching(const CharactersReaching&) = delete;
    CharactersReaching& operator=(const CharactersReaching&) = delete;

    int count() const { return count_; }

private:
    static LRESULT CALLBACK Count(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_CHAR)
            ++count_;
        return ::CallWindowProcA(original_, hwnd, message, wparam, lparam);
    }
    static inline WNDPROC original_ = nullptr;
    static inline int count_ = 0;
    HWND hwnd_;
};

// Wine's EDIT selects all on Ctrl+A by itself; a multi-line EDIT on Windows
// does not, and beeps at the Ctrl+A character. So the form takes the key before
// it becomes a character, which is what this test can tell apart under Wine.
TEST_F(Form, CtrlASelectsAllOfTheMemoAndChangesNothing) {
    Press("--out " + Hex("first\r\nsecond\r\n"));
    const std::string shown = form_->TAusgabe->Text();
    ASSERT_EQ(shown, "first\r\nsecond\r\n");
    ::SetFocus(Memo());
    ::SendMessageA(Memo(), EM_SETSEL, 2, 2);
    const auto selection = [this] {
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageA(Memo(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&end));
        return std::make_pair(start, end);
    };

    CharactersReaching characters(Memo());

    Key(Memo(), WM_KEYDOWN, 'A'); // without Ctrl: a letter the read-only box refuses
    Key(Memo(), WM_KEYUP, 'A');
    EXPECT_EQ(selection(), std::make_pair(DWORD{2}, DWORD{2}));
    EXPECT_EQ(characters.count(), 1);
    window_test::PressKey(window_test::Key::CtrlA);
    EXPECT_EQ(selection(), std::make_pair(DWORD{0}, static_cast<DWORD>(shown.size())));
    EXPECT_EQ(characters.count(), 1) << "no Ctrl+A character reaches the control";
    EXPECT_EQ(form_->TAusgabe->Text(), shown);
    EXPECT_EQ(::GetFocus(), Memo());
}

// --- a press -------------------------------------------------------------------------

std::string HighBytes() {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// What only the Windows box adds to a press (the rest is in window_behaviour.cpp):
// netstat's bytes decoded from the console's OEM code page, each of 0x80 to
// 0xFF one character of its own (the other locales' pages: test_end_to_end.cpp).
TEST_F(Form, ConsoleBytesAreShownAsTheirOemCharacters) {
    ASSERT_TRUE(::GetOEMCP() == 437 || ::GetOEMCP() == 850) << ::GetOEMCP();
    Press("--out " + Hex("  TCP 0.0.0.0:135 ABH\x99REN\r\n"));
    EXPECT_EQ(form_->TAusgabe->Text(), "  TCP 0.0.0.0:135 ABH\xC3\x96REN\r\n");
    Press("--out " + Hex(HighBytes() + "\r\n"));
    EXPECT_EQ(::GetWindowTextLengthW(Memo()), 0x80 + 2);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Form, ManyLinesAreNotCutOff) {
    // Over the EDIT control's default limit of 30,000 characters.
    Press("--out-pattern " + std::to_string(64 * 2000));
    const std::string text = form_->TAusgabe->Text();
    EXPECT_EQ(text.size(), 64u * 2000);
    EXPECT_EQ(::SendMessageA(Memo(), EM_GETLINECOUNT, 0, 0), 2001);
}

// A line wider than the box: its sideways bar, dragged to its end, brings the
// line's last character into the box.
TEST_F(Form, EndOfALineWiderThanTheBoxIsInReachOfTheSidewaysBar) {
    const std::string wide(3000, 'w');
    Press("--out " + Hex(wide + "\r\nnext\r\n"));
    ASSERT_EQ(form_->TAusgabe->Text(), wide + "\r\nnext\r\n");
    const auto x_of = [this](WPARAM index) {
        return static_cast<short>(LOWORD(::SendMessageW(Memo(), EM_POSFROMCHAR, index, 0)));
    };
    RECT client{};
    ::GetClientRect(Memo(), &client);
    EXPECT_GT(x_of(wide.size()), client.right) << "the line's end starts out of view";
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(::GetScrollInfo(Memo(), SB_HORZ, &bar)) << "no sideways bar";
    const int end = bar.nMax - static_cast<int>(bar.nPage) + 1;
    ::SendMessageW(Memo(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, end), 0);
    application_->ProcessMessages();
    EXPECT_GE(x_of(wide.size() - 1), 0);
    EXPECT_LE(x_of(wide.size()), client.right) << "the line's end is out of reach";
}

TEST_F(Form, TextTheBoxRefusesIsOutOfMemoryAndTheWindowStaysUsable) {
    // A box limited in length refuses more, as a box out of memory does
    // (EN_ERRSPACE): the press must not end silently with the text cut. The
    // refusal comes with the first piece, or after the first 64 KiB went in
    // while the command ran.
    const struct {
        LPARAM limit;
        std::size_t output;
    } cases[] = {{100, 64 * 20}, {100000, 64 * 2000}};
    for (const auto& c : cases) {
        Press("--out " + Hex("before\r\n"));
        ::SendMessageA(Memo(), EM_LIMITTEXT, c.limit, 0);
        Press("--out-pattern " + std::to_string(c.output));
        ASSERT_EQ(boxes_.size(), 1u) << c.limit;
        EXPECT_EQ(boxes_[0].text, "Out of memory.");
        EXPECT_EQ(boxes_[0].caption, application_->Title());
        EXPECT_EQ(boxes_[0].icon, ui::MessageBoxIcon::Error);
        EXPECT_EQ(form_->TAusgabe->Text(), ""); // cleared before the run, nothing half shown
        EXPECT_TRUE(::IsWindowVisible(Memo())) << c.limit;

        ::SendMessageA(Memo(), EM_LIMITTEXT, 0, 0);
        ASSERT_TRUE(::IsWindow(Window()) && ::IsWindowVisible(Window()));
        Press("--out " + Hex("after\r\n"));
        EXPECT_EQ(form_->TAusgabe->Text(), "after\r\n");
        EXPECT_EQ(boxes_.size(), 1u);
        boxes_.clear();
    }
}

// The lines a press makes ready while netstat runs, from its output in pieces,
// are the lines AppendLines gives the whole output, wherever the pieces end:
// each kind of break and a NUL cut across pieces, a line longer than a piece,
// a last line without a break. Shown, the box is visible and redraws again;
// never shown, it is left empty and visible.
TEST_F(Form, LinesMadeReadyPieceByPieceAreTheLinesOfTheWhole) {
    std::string mixed;
    for (int i = 0; i < 6000; ++i) {
        static const char* const kBreaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
        mixed += "  TCP    10.0." + std::to_string(i % 250) + ".1:" + std::to_string(i) +
                 " ABH\x99REN" + kBreaks[i % 5];
    }
    const std::string outputs[] = {
        mixed,
        mixed + "last line without a break",
        std::string(200000, 'w') + "\r\nnext",
        mixed.substr(0, 65535) + "\r\n" + mixed.substr(65535),
        mixed + "before a NUL\r\n" + std::string(1, '\0') + mixed,
        mixed.substr(0, 100000) + std::string(1, '\0') + "after\r\n",
        "\r\n\r\n",
    };
    std::uint32_t seed = 4711;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return 1 + (seed >> 8) % bound;
    };
    for (std::size_t o = 0; o < std::size(outputs); ++o) {
        const std::string& output = outputs[o];
        ui::TStringList lines;
        lines.LoadFromBytes(output);
        form_->TAusgabe->Clear();
        form_->TAusgabe->AppendLines(lines);
        const std::string whole = form_->TAusgabe->Text();
        // Reads of 255 bytes, pieces of any size, the whole at once.
        for (const std::uint32_t bound : {255u, 90000u, 0u}) {
            form_->TAusgabe->Clear();
            {
                ui::TMemoPreparation prepared(*form_->TAusgabe);
                for (std::size_t at = 0; at < output.size();) {
                    const std::size_t size = bound == 0 ? output.size() : next(bound);
                    prepared.Add(std::string_view(output).substr(at, size));
                    at += size;
                }
                prepared.Show(lines);
            }
            EXPECT_TRUE(form_->TAusgabe->Text() == whole) << "output " << o << ", pieces " << bound;
            EXPECT_TRUE(::IsWindowVisible(Memo())) << "output " << o << ", pieces " << bound;
        }
        form_->TAusgabe->Clear();
        {
            ui::TMemoPreparation prepared(*form_->TAusgabe);
            prepared.Add(output);
        }
        EXPECT_EQ(::GetWindowTextLengthW(Memo()), 0) << "output " << o << ", never shown";
        EXPECT_TRUE(::IsWindowVisible(Memo())) << "output " << o << ", never shown";
    }
}

// --- DPI -------------------------------------------------------------------------

// The screen's DPI as the prefix's user settings give it, changed for one
// child process and put back whatever happens.
class LogPixels {
public:
    explicit LogPixels(DWORD dpi) {
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                              nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open Control Panel\\Desktop");
        DWORD size = sizeof previous_;
        had_value_ =
            ::RegQueryValueExA(key_, "LogPixels", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
        Set(dpi);
    }
    ~LogPixels() {
        if (had_value_)
            Set(previous_);
        else
            ::RegDeleteValueA(key_, "LogPixels");
        ::RegCloseKey(key_);
    }
    LogPixels(const LogPixels&) = delete;
    LogPixels& operator=(const LogPixels&) = delete;

private:
    void Set(DWORD dpi) {
        ::RegSetValueExA(key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                         sizeof dpi);
    }
    HKEY key_ = nullptr;
    DWORD previous_ = 0;
    bool had_value_ = false;
};

DWORD RunSelf(const std::string& arguments) {
    std::string command = "\"" + ui::detail::ExecutablePath() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return ~DWORD{0};
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = ~DWORD{0};
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return code;
}

TEST(Dpi, At144TheFontAndControlsScaleButNotTheWindow) {
    DWORD code = 0;
    {
        LogPixels dpi(144);
        SetEnv(kDpiChildVariable, "144");
        code = RunSelf("--gtest_filter=DpiChild.*");
        SetEnv(kDpiChildVariable, nullptr);
    }
    EXPECT_EQ(code, 0u) << "the child's failures are in the output above";
}

// Runs only as the child of the test above.
TEST(DpiChild, LayoutFollowsTheMeasuredTextHeight) {
    ASSERT_NE(std::getenv(kDpiChildVariable), nullptr)
        << "runs only as the child of Dpi.At144TheFontAndControlsScaleButNotTheWindow";
    ui::TApplication application;
    TfrmVarnolt* form = nullptr;
    application.CreateForm(form);

    HDC screen = ::GetDC(nullptr);
    ASSERT_EQ(::GetDeviceCaps(screen, LOGPIXELSY), 144);
    const LOGFONTA font = FontOf(Hwnd(form->TAusgabe->Handle()));
    EXPECT_EQ(font.lfHeight, -17) << "-11 * 144 / 96, rounded";
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");

    HFONT measured_font = ::CreateFontIndirectA(&font);
    HGDIOBJ previous = ::SelectObject(screen, measured_font);
    SIZE zero{};
    ::GetTextExtentPoint32A(screen, "0", 1, &zero);
    ::SelectObject(screen, previous);
    ::DeleteObject(measured_font);
    ::ReleaseDC(nullptr, screen);
    ASSERT_NE(zero.cy, 13) << "the scaled font must measure differently for this test to bite";

    const auto scaled = [&](int v) { return ::MulDiv(v, zero.cy, 13); };
    EXPECT_EQ(form->cmdShowIT->Bounds(),
              (ui::TBounds{scaled(16), scaled(304), scaled(89), scaled(25)}));
    EXPECT_EQ(form->TAusgabe->Bounds(),
              (ui::TBounds{scaled(16), scaled(8), scaled(473), scaled(289)}));
    EXPECT_EQ(form->Bounds().width, 519);
    EXPECT_EQ(form->Bounds().height, 373);
    // The scaled controls need more than the unscaled window offers.
    const LONG style = ::GetWindowLongA(Hwnd(form->Handle()), GWL_STYLE);
    EXPECT_EQ(style & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
}

// --- the wheel under any system setting ---------------------------------------

struct WheelSettingCase {
    const char* name;
    UINT lines; // SPI_GETWHEELSCROLLLINES, as the registry may hold it
    std::vector<int> turns;
    bool at_the_end; // else back at the start
};

class WheelSetting : public Form, public ::testing::WithParamInterface<WheelSettingCase> {
protected:
    void SetUp() override {
        Form::SetUp();
        ::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &saved_lines_, 0);
    }
    void TearDown() override {
        ::SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, saved_lines_, nullptr, 0);
        Form::TearDown();
    }
    UINT saved_lines_ = 3;
};

// Lines a notch beyond the whole range (Wine hands every other program 2^31 - 1
// once "a screen at a time" is chosen) go to the end of the range, whatever
// part of a notch turned, and never the other way.
TEST_P(WheelSetting, LinesBeyondTheRangeGoToItsEnd) {
    window_test::SetClientSize(*form_, 300, 200);
    ASSERT_TRUE(::SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, GetParam().lines, nullptr, 0));
    for (const int turn : GetParam().turns)
        window_test::TurnWheel(*form_, turn);
    const window_test::Scrolled state = window_test::ScrollState(*form_);
    ASSERT_GT(state.maximum_y, 0);
    EXPECT_EQ(state.y, GetParam().at_the_end ? state.maximum_y : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WheelSetting,
    ::testing::Values(WheelSettingCase{"LargestIntOneNotch", 0x7FFFFFFF, {-120}, true},
                      WheelSettingCase{"LargestIntAThirdOfANotch", 0x7FFFFFFF, {-40}, true},
                      WheelSettingCase{"LargestIntSmallestTurn", 0x7FFFFFFF, {-1}, true},
                      WheelSettingCase{"LargestIntDownThenUp", 0x7FFFFFFF, {-120, 120}, false},
                      WheelSettingCase{"JustBelowAPageOneNotch", 0xFFFFFFFE, {-120}, true},
                      WheelSettingCase{"LargestIntWholeTurnInOneMessage", 0x7FFFFFFF, {-32768}, true},
                      WheelSettingCase{"AMillionOneNotch", 1000000, {-120}, true}),
    varnolt_test::CaseName());

// A setting other than the default three lines: five lines a notch, 40 pixels.
TEST_F(Form, WheelGoesTheSystemsWheelLines) {
    UINT saved = 3;
    ::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &saved, 0);
    const std::shared_ptr<void> restore(nullptr, [saved](void*) {
        ::SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, saved, nullptr, 0);
    });
    window_test::SetClientSize(*form_, 300, 200);
    ASSERT_TRUE(::SystemParametersInfoA(SPI_SETWHEELSCROLLLINES, 5, nullptr, 0));
    window_test::TurnWheel(*form_, -120);
    EXPECT_EQ(window_test::ScrollState(*form_).y, 40);
}

} // namespace
