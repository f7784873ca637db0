// Varnolt.exe as a user meets it: copied into a folder of its own beside the
// stand-in netstat, started by another program with a show command, driven
// with window messages from outside, closed.
#include "support/cases.h"
#include "support/shown_texts.h"
#include "support/taskbar.win32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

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
using varnolt_test::WindowsPath;

using varnolt_test::kCannotStart;
using varnolt_test::kCaption;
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

// A fresh folder holding Varnolt.exe, under `program` as its file name, and
// the stand-in netstat.exe, so the program finds the stand-in in its own folder.
class ProgramFolder {
public:
    explicit ProgramFolder(std::string program = "Varnolt.exe") : program_(std::move(program)) {
        char temp[MAX_PATH + 1] = {};
        ::GetTempPathA(MAX_PATH, temp);
        path_ = std::string(temp) + "varnolt-e2e-" + std::to_string(::GetCurrentProcessId());
        if (!::CreateDirectoryA(path_.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + path_);
        Copy(WindowsPath(VARNOLT_EXE), program_.c_str());
        Copy(varnolt_test::TestBinDir() + "\\netstat.exe", "netstat.exe");
    }
    ~ProgramFolder() {
        ::DeleteFileA((path_ + "\\" + program_).c_str());
        ::DeleteFileA((path_ + "\\netstat.exe").c_str());
        ::RemoveDirectoryA(path_.c_str());
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string program_path() const { return path_ + "\\" + program_; }

    // Puts a file that is no program where the stand-in was.
    void BreakStandin() {
        HANDLE file = ::CreateFileA((path_ + "\\netstat.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD wrote = 0;
        ::WriteFile(file, "not a program", 13, &wrote, nullptr);
        ::CloseHandle(file);
    }

private:
    void Copy(const std::string& from, const char* name) {
        if (!::CopyFileA(from.c_str(), (path_ + "\\" + name).c_str(), FALSE))
            throw std::runtime_error("cannot copy " + from);
    }
    std::string program_;
    std::string path_;
};

// One run of Varnolt.exe; ended by force if a test leaves it running.
class Program {
public:
    Program(const ProgramFolder& folder, const std::string& arguments, bool use_show, WORD show) {
        std::string command = "\"" + folder.program_path() + "\"" + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (use_show) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = show;
        }
        if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.path().c_str(), &startup, &process_))
            throw std::runtime_error("cannot start " + command);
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

std::string TextOf(HWND hwnd) {
    const LRESULT length = ::SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got = ::SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                       reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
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

    ::SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), output);
    ::SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), output) << "a second press replaces the first";

    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

BOOL CALLBACK CollectText(HWND hwnd, LPARAM data) {
    char text[256] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    *reinterpret_cast<std::string*>(data) += std::string(text) + "|";
    return TRUE;
}

TEST_F(EndToEnd, CommandThatCannotStartShowsTheRealBox) {
    folder_.BreakStandin();
    Program program(folder_, "", false, 0);
    HWND window, button, memo;
    ASSERT_NO_FATAL_FAILURE(program.FindForm(window, button, memo));

    // Posted: the press does not return before the modal box is closed.
    ::PostMessageA(button, BM_CLICK, 0, 0);
    HWND box = program.Window(kCannotStart);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), window) << "owned by the focused button's window";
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

INSTANTIATE_TEST_SUITE_P(Names, Taskbar,
                         ::testing::Values(NameCase{"Varnolt", "Varnolt.exe", "Varnolt"},
                                           // Only the last extension goes.
                                           NameCase{"RenamedCopy", "Netz.Monitor.exe",
                                                    "Netz.Monitor"}),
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
