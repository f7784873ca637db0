// Varnolt.exe as a user meets it: copied into a folder of its own beside the
// stand-in netstat, started by another program with a show command, driven
// with window messages from outside, closed.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <stdexcept>
#include <string>

namespace {

using varnolt_test::Hex;
using varnolt_test::WindowsPath;

constexpr char kCaption[] = "Zeige offene UDP / TCP Verbindungen";
constexpr DWORD kHangLimitMs = 60000; // only a hung program gets near this

// A fresh folder holding Varnolt.exe and the stand-in netstat.exe, so the
// program finds the stand-in in its own folder.
class ProgramFolder {
public:
    ProgramFolder() {
        char temp[MAX_PATH + 1] = {};
        ::GetTempPathA(MAX_PATH, temp);
        path_ = std::string(temp) + "varnolt-e2e-" + std::to_string(::GetCurrentProcessId());
        if (!::CreateDirectoryA(path_.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + path_);
        Copy(WindowsPath(VARNOLT_EXE), "Varnolt.exe");
        Copy(varnolt_test::TestBinDir() + "\\netstat.exe", "netstat.exe");
    }
    ~ProgramFolder() {
        ::DeleteFileA((path_ + "\\Varnolt.exe").c_str());
        ::DeleteFileA((path_ + "\\netstat.exe").c_str());
        ::RemoveDirectoryA(path_.c_str());
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::string& path() const { return path_; }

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
    std::string path_;
};

struct FindWindowOf {
    DWORD process_id;
    HWND except = nullptr;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<FindWindowOf*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner != search->process_id || hwnd == search->except || !::IsWindowVisible(hwnd))
        return TRUE;
    search->found = hwnd;
    return FALSE;
}

// One run of Varnolt.exe; ended by force if a test leaves it running.
class Program {
public:
    Program(const ProgramFolder& folder, const std::string& arguments, bool use_show, WORD show) {
        std::string command = "\"" + folder.path() + "\\Varnolt.exe\"" + arguments;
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

    // A visible top-level window of the program other than `except`.
    HWND Window(HWND except = nullptr) const {
        ::WaitForInputIdle(process_.hProcess, kHangLimitMs);
        FindWindowOf search{process_.dwProcessId, except};
        for (DWORD waited = 0; search.found == nullptr && waited < kHangLimitMs; waited += 20) {
            ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr)
                ::Sleep(20);
        }
        return search.found;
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
    HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    char caption[64] = {};
    ::GetWindowTextA(window, caption, sizeof caption);
    EXPECT_STREQ(caption, kCaption);

    HWND button = ::FindWindowExA(window, nullptr, "Button", "Show IT");
    HWND memo = ::FindWindowExA(window, nullptr, "Edit", nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(memo, nullptr);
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
    HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    HWND button = ::FindWindowExA(window, nullptr, "Button", "Show IT");
    HWND memo = ::FindWindowExA(window, nullptr, "Edit", nullptr);
    ASSERT_NE(button, nullptr);

    // Posted: the press does not return before the modal box is closed.
    ::PostMessageA(button, BM_CLICK, 0, 0);
    HWND box = program.Window(window);
    ASSERT_NE(box, nullptr);
    char caption[64] = {};
    ::GetWindowTextA(box, caption, sizeof caption);
    EXPECT_STREQ(caption, "Programm l\xE4\xDFt sich nicht starten: ");
    EXPECT_EQ(::GetWindow(box, GW_OWNER), window) << "owned by the focused button's window";
    std::string texts;
    ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(texts.find("|netstat -a -n|"), std::string::npos) << texts;
    EXPECT_EQ(TextOf(memo), "") << "cleared before the run, and nothing shown";

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    for (DWORD waited = 0; ::IsWindow(box) && waited < kHangLimitMs; waited += 20)
        ::Sleep(20);
    EXPECT_FALSE(::IsWindow(box));
    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

struct ShowCase {
    const char* name;
    bool use_show;
    WORD show;
    bool maximised;
    bool minimised;
    friend std::ostream& operator<<(std::ostream& os, const ShowCase& c) { return os << c.name; }
};

class ShowCommand : public EndToEnd, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowCommand, DecidesHowTheWindowOpens) {
    const ShowCase& c = GetParam();
    Program program(folder_, "", c.use_show, c.show);
    HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::IsZoomed(window) != FALSE, c.maximised);
    EXPECT_EQ(::IsIconic(window) != FALSE, c.minimised);
    EXPECT_EQ(program.CloseAndWait(window), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, ShowCommand,
    ::testing::Values(ShowCase{"None", false, 0, false, false},
                      ShowCase{"Normal", true, SW_SHOWNORMAL, false, false},
                      ShowCase{"Maximised", true, SW_SHOWMAXIMIZED, true, false},
                      ShowCase{"MinimisedInactive", true, SW_SHOWMINNOACTIVE, false, true},
                      ShowCase{"PlainMinimisedOpensNormal", true, SW_SHOWMINIMIZED, false, false},
                      ShowCase{"HiddenOpensNormal", true, SW_HIDE, false, false}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

} // namespace
