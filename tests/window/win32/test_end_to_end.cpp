// Varnolt.exe as a user meets it: copied into a folder of its own, with the
// stand-in netstat in the system folder, started by another program with a show
// command, driven with window messages from outside, closed.
#include "support/cases.h"
#include "support/shown_texts.h"
#include "support/system_folder.win32.h"
#include "support/taskbar.win32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using varnolt_test::operator<<;

using varnolt_test::CaptionOf;
using varnolt_test::Hex;
using varnolt_test::TaskbarWindows;
using varnolt_test::Utf8;
using varnolt_test::Wide;
using varnolt_test::WindowsPath;

using varnolt_test::kCaption;
// The window shows it through the wide API; read back as UTF-8.
constexpr const char* kCannotStart = varnolt_test::kCannotStartUtf8;
constexpr DWORD kHangLimitMs = 60000; // only a hung program gets near this

// Polls until `condition` holds; false when it never does within the hang limit.
template <class Condition> bool WaitUntil(Condition condition) {
    for (DWORD waited = 0; waited < kHangLimitMs; waited += 20) {
        if (condition())
            return true;
        ::Sleep(20);
    }
    return condition();
}

// A fresh folder holding Varnolt.exe (or the program built from `source`),
// under `program` as its file name; its own name ends in `tag`.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& program = "Varnolt.exe", const std::string& tag = "",
                           const std::string& source = VARNOLT_EXE)
        : program_(Wide(program)) {
        std::wstring temp(::GetTempPathW(0, nullptr), L'\0');
        temp.resize(::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
        // Wine hands out the same few process ids run after run: the time
        // keeps one run's folder from being an earlier one's, left or leaving.
        path_ = temp + L"varnolt-e2e-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount64()) + Wide(tag);
        if (!::CreateDirectoryW(path_.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + Utf8(path_));
        Copy(Wide(WindowsPath(source)), program_);
    }
    ~ProgramFolder() {
        ::DeleteFileW((path_ + L"\\" + program_).c_str());
        ::DeleteFileW((path_ + L"\\netstat.exe").c_str());
        ::RemoveDirectoryW(path_.c_str());
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::wstring& path() const { return path_; }
    std::wstring program_path() const { return path_ + L"\\" + program_; }

    // What anyone who may write into the folder could do: put a netstat.exe
    // beside the program.
    void PlantNetstat() { Copy(Wide(varnolt_test::StandinNetstat()), L"netstat.exe"); }

private:
    void Copy(const std::wstring& from, const std::wstring& name) {
        if (!::CopyFileW(from.c_str(), (path_ + L"\\" + name).c_str(), FALSE))
            throw std::runtime_error("cannot copy " + Utf8(from));
    }
    std::wstring program_;
    std::wstring path_;
};

// The stand-in netstat where the program looks, for one test.
class SystemNetstat : public varnolt_test::PlacedProgram {
public:
    SystemNetstat()
        : PlacedProgram(varnolt_test::SystemFolder(), Wide(varnolt_test::StandinNetstat()),
                        L"netstat.exe") {}
};

// One run of Varnolt.exe; ended by force if a test leaves it running. Started
// in its own folder, unless `current_directory` names another.
class Program {
public:
    Program(const ProgramFolder& folder, const std::string& arguments, bool use_show, WORD show,
            const std::wstring& current_directory = {}) {
        std::wstring command = L"\"" + folder.program_path() + L"\"" + Wide(arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (use_show) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = show;
        }
        const std::wstring& directory =
            current_directory.empty() ? folder.path() : current_directory;
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              directory.c_str(), &startup, &process_))
            throw std::runtime_error("cannot start " + Utf8(command) + " (error " +
                                     std::to_string(::GetLastError()) + ")");
    }
    ~Program() {
        if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(process_.hProcess, 99);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD Id() const { return process_.dwProcessId; }

    // The program's top-level window with this caption, visible or not.
    HWND Find(const std::string& caption) const {
        for (HWND hwnd : varnolt_test::TopLevelWindows(process_.dwProcessId)) {
            if (CaptionOf(hwnd) == caption)
                return hwnd;
        }
        return nullptr;
    }

    // The same, once the program waits for input and the window is visible.
    HWND Window(const std::string& caption) const {
        ::WaitForInputIdle(process_.hProcess, kHangLimitMs);
        HWND found = nullptr;
        WaitUntil([&] {
            found = Find(caption);
            return found != nullptr && ::IsWindowVisible(found);
        });
        return found != nullptr && ::IsWindowVisible(found) ? found : nullptr;
    }

    // The form, shown, with its button and its text box.
    void FindForm(HWND& form, HWND& button, HWND& memo) const {
        form = Window(kCaption);
        ASSERT_NE(form, nullptr);
        button = ::FindWindowExA(form, nullptr, "Button", "Show IT");
        memo = ::FindWindowExA(form, nullptr, "Edit", nullptr);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(memo, nullptr);
    }

    DWORD CloseAndWait(HWND window) const {
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(process_.hProcess, kHangLimitMs) != WAIT_OBJECT_0)
            return ~DWORD{0};
        DWORD code = ~DWORD{0};
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
};

// A control's text as Unicode, asked of its own process.
std::wstring WideTextOf(HWND hwnd) {
    const LRESULT length = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// The same as UTF-8.
std::string TextOf(HWND hwnd) {
    return varnolt_test::Utf8(WideTextOf(hwnd));
}

// The error box shows its whole caption: as wide as the caption in the caption
// font with the title bar's icon and close button beside it, its one button
// centred and inside it.
void ExpectWideEnoughForItsCaption(HWND box) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ previous = ::SelectObject(screen, font);
    wchar_t caption[256] = {};
    const int length = ::GetWindowTextW(box, caption, 256);
    SIZE extent{};
    ::GetTextExtentPoint32W(screen, caption, length, &extent);
    ::SelectObject(screen, previous);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(font);

    RECT window{}, client{};
    ::GetWindowRect(box, &window);
    ::GetClientRect(box, &client);
    const int frame = (window.right - window.left) - client.right;
    EXPECT_GE(window.right - window.left, extent.cx + ::GetSystemMetrics(SM_CXSMICON) +
                                              ::GetSystemMetrics(SM_CXSIZE) + frame)
        << "caption " << extent.cx << " pixels wide";
    // Wine's box holds every kind of button and hides those it does not use.
    std::vector<HWND> buttons;
    for (HWND child = nullptr; (child = ::FindWindowExW(box, child, L"Button", nullptr));) {
        if (::IsWindowVisible(child))
            buttons.push_back(child);
    }
    ASSERT_EQ(buttons.size(), 1u);
    HWND ok = buttons[0];
    RECT button{};
    ::GetWindowRect(ok, &button);
    ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&button), 2);
    // Centred as the system centres it (Wine: within the frame's width), not
    // left where the narrower box had it.
    EXPECT_LE(std::abs(button.left + button.right - client.right), frame) << "centred";
}

// The program's window thread has activated `window` and focused `control`.
void ExpectActiveWithFocusOn(HWND window, HWND control) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    WaitUntil([&] {
        return ::GetGUIThreadInfo(thread, &gui) && gui.hwndActive == window &&
               gui.hwndFocus == control;
    });
    EXPECT_EQ(gui.hwndActive, window);
    EXPECT_EQ(gui.hwndFocus, control);
}

class EndToEnd : public ::testing::Test {
protected:
    void TearDown() override { varnolt_test::SetEnv("VARNOLT_STANDIN", nullptr); }
    ProgramFolder folder_;
    SystemNetstat netstat_;
};

TEST_F(EndToEnd, PressShowsNetstatsOutputAndClosingEndsWithZero) {
    // German console output in the OEM code page: 0x99 is the O umlaut.
    const std::string output =
        "\r\nAktive Verbindungen\r\n\r\n"
        "  Proto  Lokale Adresse         Remoteadresse          Status\r\n"
        "  TCP    0.0.0.0:135            0.0.0.0:0              ABH\x99REN\r\n"
        "  TCP    192.168.1.20:49712     93.184.216.34:443      "
        "HERGESTELLT\r\n"
        "  UDP    0.0.0.0:5353           *:*                    \r\n";
    varnolt_test::SetEnv("VARNOLT_STANDIN",
                         ("--out " + Hex(output) + " --err " + Hex("not shown\r\n")).c_str());
    // Arguments are ignored.
    Program program(folder_, " --any /thing", false, 0);
    HWND window, button, memo;
    ASSERT_NO_FATAL_FAILURE(program.FindForm(window, button, memo));
    EXPECT_EQ(TextOf(memo), "\r\n") << "nothing runs before the press";

    // Decoded from the console's code page: 0x99 is the O umlaut in 437 and 850.
    ASSERT_TRUE(::GetOEMCP() == 437 || ::GetOEMCP() == 850) << ::GetOEMCP();
    std::string shown = output;
    shown.replace(shown.find('\x99'), 1, "\xC3\x96");
    ::SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), shown);
    ::SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), shown) << "a second press replaces the first";

    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

struct FolderCase {
    const char* name;
    std::string tag; // the end of the program folder's name
};

class FromAFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    void TearDown() override { varnolt_test::SetEnv("VARNOLT_STANDIN", nullptr); }
    ProgramFolder folder_{"Varnolt.exe", GetParam().tag};
    SystemNetstat netstat_;
};

// A netstat.exe that anyone who may write into the program's folder put there
// never runs: a press runs the system folder's, whatever the folder is named.
// Started in the Windows folder, so that this is the program's folder alone
// (the current directory's rule: ProgramInTheCurrentDirectory, stress tests).
TEST_P(FromAFolder, PressRunsTheSystemsNetstatNotOnePlantedBesideTheProgram) {
    folder_.PlantNetstat();
    // Each copy of the stand-in writes where it was started from.
    varnolt_test::SetEnv("VARNOLT_STANDIN", ("--self --out " + Hex("\r\n")).c_str());
    Program program(folder_, "", false, 0, varnolt_test::WindowsFolder());
    HWND window, button, memo;
    ASSERT_NO_FATAL_FAILURE(program.FindForm(window, button, memo));
    ::SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), Utf8(netstat_.path()) + "\r\n");
    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

// Greek and Chinese letters: no ANSI code page but the East Asian ones holds
// both, and the tests run in 1252.
INSTANTIATE_TEST_SUITE_P(Folders, FromAFolder,
                         ::testing::Values(FolderCase{"Plain", ""},
                                           FolderCase{"GreekAndChineseName",
                                                      u8"-\u0395\u03BB\u03BB\u03B7\u03BD"
                                                      u8"\u03B9\u03BA\u03AC-\u6F22\u5B57"}),
                         varnolt_test::CaseName());

BOOL CALLBACK CollectText(HWND hwnd, LPARAM data) {
    char text[256] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    *reinterpret_cast<std::string*>(data) += std::string(text) + "|";
    return TRUE;
}

TEST_F(EndToEnd, CommandThatCannotStartShowsTheRealBox) {
    netstat_.Break();
    Program program(folder_, "", false, 0);
    HWND window, button, memo;
    ASSERT_NO_FATAL_FAILURE(program.FindForm(window, button, memo));

    // Posted: the press does not return before the modal box is closed.
    ::PostMessageA(button, BM_CLICK, 0, 0);
    HWND box = program.Window(kCannotStart);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), window) << "owned by the focused button's window";
    ExpectWideEnoughForItsCaption(box);
    std::string texts;
    ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(texts.find("|netstat -a -n|"), std::string::npos) << texts;
    EXPECT_EQ(TextOf(memo), "") << "cleared before the run, and nothing shown";

    // Minimised from the taskbar while the box is up, the application brings
    // the box back with the form, and the box keeps the activation.
    HWND application = program.Find("Varnolt");
    ASSERT_NE(application, nullptr);
    ::PostMessageA(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // A dialog's loop shows its box when it first finds its queue empty: a
    // minimise quicker than that (no user's is) sees the box come back, and
    // is repeated.
    EXPECT_TRUE(WaitUntil([&] {
        if (::IsIconic(application) && ::IsWindowVisible(box))
            ::PostMessageA(application, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return ::IsIconic(application) && !::IsWindowVisible(box);
    }));
    ::PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(window) && ::IsWindowVisible(box); }));
    ExpectActiveWithFocusOn(box, ::FindWindowExA(box, nullptr, "Button", nullptr));

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    for (DWORD waited = 0; ::IsWindow(box) && waited < kHangLimitMs; waited += 20)
        ::Sleep(20);
    EXPECT_FALSE(::IsWindow(box));
    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

// A press that the error box's modal loop hands on although the box has
// disabled the form: mouse and keyboard stop at the disabled form, these do not.
struct WayIn {
    const char* name;
    void (*press)(HWND form, HWND button);
};

const WayIn kWaysIn[] = {
    {"ClickPostedToTheButton", [](HWND, HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }},
    {"CommandPostedToTheForm",
     [](HWND form, HWND button) {
         ::PostMessageW(form, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
     }},
};

class PressWhileTheBoxIsOpen : public EndToEnd, public ::testing::WithParamInterface<WayIn> {};

TEST_P(PressWhileTheBoxIsOpen, OpensNoSecondBoxAndThePressAfterItWorks) {
    netstat_.Break();
    varnolt_test::SetEnv("VARNOLT_STANDIN", ("--out " + Hex("shown\r\n")).c_str());
    Program program(folder_, "", false, 0);
    HWND window, button, memo;
    ASSERT_NO_FATAL_FAILURE(program.FindForm(window, button, memo));
    const auto boxes = [&] {
        int count = 0;
        for (HWND hwnd : varnolt_test::TopLevelWindows(program.Id()))
            count += CaptionOf(hwnd) == kCannotStart ? 1 : 0;
        return count;
    };

    ::PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = program.Window(kCannotStart);
    ASSERT_NE(box, nullptr);
    HWND marker = ::FindWindowExW(box, nullptr, L"Button", nullptr);
    ASSERT_NE(marker, nullptr);
    GetParam().press(window, button);
    // Posted after the press, so handled after it by whichever box's loop
    // runs by then: once the box's button shows pushed, the press has been handled.
    ::PostMessageW(marker, BM_SETSTATE, TRUE, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return (::SendMessageW(marker, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }));
    ASSERT_EQ(boxes(), 1);

    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
    EXPECT_EQ(boxes(), 0);
    netstat_.Place(Wide(varnolt_test::StandinNetstat()));
    ::SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), "shown\r\n");
    EXPECT_EQ(boxes(), 0);
    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

INSTANTIATE_TEST_SUITE_P(WaysIn, PressWhileTheBoxIsOpen, ::testing::ValuesIn(kWaysIn),
                         varnolt_test::CaseName());

// --- In the system's code pages ------------------------------------------------
// Wine takes the system's ANSI and OEM code pages from the Unix locale. The test
// command runs these once per locale, with LANG and LC_ALL set and the locale
// named in VARNOLT_WINE_LOCALE; the run of the whole program leaves them out.

struct LocaleCase {
    const char* name;
    const char* locale;
    UINT ansi;
    UINT oem;
    std::string out;    // what netstat writes, in the OEM code page
    std::wstring shown; // what the window shows
};

class InLocale : public EndToEnd, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(InLocale, PressShowsTheConsolesCharactersAndTheBoxItsWholeGermanCaption) {
    const LocaleCase& c = GetParam();
    const char* locale = std::getenv("VARNOLT_WINE_LOCALE");
    ASSERT_TRUE(locale != nullptr && std::string(locale) == c.locale)
        << "runs in " << c.locale << " only, named in VARNOLT_WINE_LOCALE";
    ASSERT_EQ(::GetACP(), c.ansi);
    ASSERT_EQ(::GetOEMCP(), c.oem);

    // The stand-in says first whether its console has a window (one that a
    // terminal could show) and which code page it writes in.
    varnolt_test::SetEnv("VARNOLT_STANDIN", ("--console --out " + Hex(c.out)).c_str());
    Program program(folder_, "", false, 0);
    HWND window = program.Window(kCaption);
    ASSERT_NE(window, nullptr);
    HWND button = ::FindWindowExW(window, nullptr, L"Button", L"Show IT");
    HWND memo = ::FindWindowExW(window, nullptr, L"Edit", nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(WideTextOf(window), Wide(varnolt_test::kCaption));
    ::SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(WideTextOf(memo),
              L"no console window, code page " + std::to_wstring(c.oem) + L"\r\n" + c.shown);

    netstat_.Break();
    ::PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = program.Window(kCannotStart);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WideTextOf(box), Wide(varnolt_test::kCannotStartUtf8));
    std::string texts;
    ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(texts.find("|netstat -a -n|"), std::string::npos) << texts;
    ExpectWideEnoughForItsCaption(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

// The Japanese output puts a lead byte last in the first 255-byte read, its
// trail byte first in the next, and has trail bytes of 0x5C. Two lines end in
// a lone lead byte: one before its CR LF, the last at the output's end. Each
// shows as code page 932's stand-in, U+30FB, and its line's CR LF follows.
std::string JapaneseOutput() {
    const std::string active = "\x83" "A" "\x83" "N" "\x83" "e" "\x83" "B" "\x83" "u"
                               "\x82\xC8\x90\xDA\x91\xB1"; // アクティブな接続
    std::string out = active + "\r\n";
    out += std::string(254 - out.size() - 2, '-') + "\r\n";
    out += "\x83\x5C\x95\x5C\\\r\n"; // ソ表 and a backslash
    return out + "abc\x82\r\ndef\r\nghi\x82";
}

INSTANTIATE_TEST_SUITE_P(
    Locales, InLocale,
    ::testing::Values(
        LocaleCase{"German", "de_DE.UTF-8", 1252, 850,
                   "  TCP    0.0.0.0:135    0.0.0.0:0    ABH\x99REN\r\n",
                   L"  TCP    0.0.0.0:135    0.0.0.0:0    ABH\u00D6REN\r\n"},
        LocaleCase{"Russian", "ru_RU.UTF-8", 1251, 866,
                   "\x80\xAA\xE2\xA8\xA2\xAD\xEB\xA5 "
                   "\xAF\xAE\xA4\xAA\xAB\xEE\xE7\xA5\xAD\xA8\xEF\r\n",
                   L"\u0410\u043A\u0442\u0438\u0432\u043D\u044B\u0435 "
                   L"\u043F\u043E\u0434\u043A\u043B\u044E\u0447\u0435\u043D\u0438\u044F\r\n"},
        LocaleCase{"Japanese", "ja_JP.UTF-8", 932, 932, JapaneseOutput(),
                   L"\u30A2\u30AF\u30C6\u30A3\u30D6\u306A\u63A5\u7D9A\r\n" +
                       std::wstring(250 - 16, L'-') + L"\r\n\u30BD\u8868\\\r\n" +
                       L"abc\u30FB\r\ndef\r\nghi\u30FB\r\n"}),
    varnolt_test::CaseName());

struct NameCase {
    const char* name;
    const char* file;
    const char* title;
};

class Taskbar : public ::testing::TestWithParam<NameCase> {
protected:
    ProgramFolder folder_{GetParam().file};
};

// Windows' rule for taskbar buttons and Alt+Tab entries, applied to every
// window of the program: the application's window is the one entry, whatever
// the form does.
TEST_P(Taskbar, OneButtonTitledAfterTheProgramThroughMinimiseAndRestore) {
    Program program(folder_, "", false, 0);
    HWND form = program.Window(kCaption);
    ASSERT_NE(form, nullptr);
    const std::vector<HWND> buttons = TaskbarWindows(program.Id());
    ASSERT_EQ(buttons.size(), 1u);
    HWND application = buttons[0];
    EXPECT_EQ(CaptionOf(application), GetParam().title);
    EXPECT_EQ(::GetWindow(form, GW_OWNER), application);
    // The icon is checked in process: Wine passes neither WM_GETICON nor the
    // class's icon to another process.
    RECT rect{};
    ::GetWindowRect(application, &rect);
    EXPECT_TRUE(::IsRectEmpty(&rect)) << "takes no room on screen";
    HWND button = ::FindWindowExA(form, nullptr, "Button", "Show IT");
    ExpectActiveWithFocusOn(form, button);

    ::PostMessageA(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsIconic(application) && !::IsWindowVisible(form); }))
        << "minimising the form minimises the application and hides the form";
    EXPECT_EQ(TaskbarWindows(program.Id()), buttons);

    // What a click on the minimised taskbar button sends.
    ::PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsIconic(application) && ::IsWindowVisible(form); }));
    EXPECT_FALSE(::IsIconic(form));
    ExpectActiveWithFocusOn(form, button);
    EXPECT_EQ(TaskbarWindows(program.Id()), buttons);

    EXPECT_EQ(program.CloseAndWait(form), 0u);
    EXPECT_FALSE(::IsWindow(application));
}

INSTANTIATE_TEST_SUITE_P(
    Names, Taskbar,
    ::testing::Values(NameCase{"Varnolt", "Varnolt.exe", "Varnolt"},
                      // Only the last extension goes.
                      NameCase{"RenamedCopy", "Netz.Monitor.exe", "Netz.Monitor"},
                      // Letters the tests' ANSI code page, 1252, does not hold.
                      NameCase{"GreekName", u8"\u0392\u03B1\u03C1\u03BD\u03BF\u03BB\u03C4.exe",
                               u8"\u0392\u03B1\u03C1\u03BD\u03BF\u03BB\u03C4"},
                      NameCase{"JapaneseName", u8"\u30F4\u30A1\u30EB\u30CE\u30EB\u30C8.exe",
                               u8"\u30F4\u30A1\u30EB\u30CE\u30EB\u30C8"}),
    varnolt_test::CaseName());

struct RefusedCase {
    const char* name;
    const char* window_class; // the class whose windows the system refuses
    const char* reason;       // what the box says of it
};

class StartFailure : public ::testing::TestWithParam<RefusedCase> {
protected:
    void TearDown() override { varnolt_test::SetEnv("VARNOLT_REFUSED_CLASS", nullptr); }
    ProgramFolder folder_{"Varnolt.exe", "-refused", VARNOLT_REFUSED_EXE};
};

// The system will not create one of the windows the program makes at its
// start (a row for each of them): the program says so in an error box
// captioned with its title and ends with a failure.
TEST_P(StartFailure, IsSaidInABoxAndEndsWithAFailure) {
    const RefusedCase& c = GetParam();
    varnolt_test::SetEnv("VARNOLT_REFUSED_CLASS", c.window_class);
    Program program(folder_, "", false, 0);
    HWND box = program.Window("Varnolt");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(program.Find(kCaption), nullptr) << "no form is left standing";
    std::string texts;
    ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(texts.find("|The window cannot be shown: "), std::string::npos) << texts;
    EXPECT_NE(texts.find(c.reason), std::string::npos) << texts;
    EXPECT_EQ(program.CloseAndWait(box), 1u);
}

INSTANTIATE_TEST_SUITE_P(Refused, StartFailure,
                         ::testing::Values(RefusedCase{"ApplicationWindow", "TApplication",
                                                       "the application's window"},
                                           RefusedCase{"FormWindow", "TfrmVarnolt",
                                                       "the window frmVarnolt"},
                                           RefusedCase{"Button", "Button", "the control cmdShowIT"},
                                           RefusedCase{"TextBox", "Edit", "the control TAusgabe"},
                                           RefusedCase{"TextBoxsName", "Static",
                                                       "the label of TAusgabe"}),
                         varnolt_test::CaseName());

struct ShowCase {
    const char* name;
    bool use_show;
    WORD show;
    bool maximised;
    bool minimised;
};

class ShowCommand : public EndToEnd, public ::testing::WithParamInterface<ShowCase> {};

// Minimised means the application: its one taskbar button minimised, the
// form hidden until the application is restored.
TEST_P(ShowCommand, DecidesHowTheWindowOpens) {
    const ShowCase& c = GetParam();
    Program program(folder_, "", c.use_show, c.show);
    HWND application = program.Window("Varnolt");
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(TaskbarWindows(program.Id()), std::vector<HWND>{application});
    HWND form = program.Find(kCaption);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(::IsIconic(application) != FALSE, c.minimised);
    EXPECT_EQ(::IsWindowVisible(form) != FALSE, !c.minimised);
    EXPECT_FALSE(::IsIconic(form));
    EXPECT_EQ(::IsZoomed(form) != FALSE, c.maximised);
    if (c.minimised) {
        ::PostMessageA(application, WM_SYSCOMMAND, SC_RESTORE, 0);
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(form) != FALSE; }));
        EXPECT_FALSE(::IsIconic(application) || ::IsIconic(form) || ::IsZoomed(form));
        ExpectActiveWithFocusOn(form, ::FindWindowExA(form, nullptr, "Button", "Show IT"));
    }
    // Close from the taskbar button's menu.
    EXPECT_EQ(program.CloseAndWait(application), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ShowCommand,
    ::testing::Values(ShowCase{"None", false, 0, false, false},
                      ShowCase{"Normal", true, SW_SHOWNORMAL, false, false},
                      ShowCase{"Maximised", true, SW_SHOWMAXIMIZED, true, false},
                      ShowCase{"MinimisedInactive", true, SW_SHOWMINNOACTIVE, false, true},
                      ShowCase{"PlainMinimisedOpensNormal", true, SW_SHOWMINIMIZED, false, false},
                      ShowCase{"HiddenOpensNormal", true, SW_HIDE, false, false}),
    varnolt_test::CaseName());

} // namespace
