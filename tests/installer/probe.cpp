// Looks at what the installer left in the Wine prefix, from inside it: the
// program and its licence in its folder (Program Files\Varnolt, or
// VARNOLT_INSTALL_DIR), the Start-menu shortcut, the one entry under Apps &
// features, and the installed program opening its window. The driver runs
// Installed.* after a silent install and Removed.* after a silent uninstall.
// Setup.* drive the installer (the command line VARNOLT_SETUP) or the
// uninstaller (VARNOLT_UNINSTALL) through their pages as a person would, or
// run one silently with a command line exactly as written (VARNOLT_RUN);
// Held.* hold the installation's files open while a run would change them, or
// open the files a run writes as they appear; and
// Running.* wait for what the driver started to show or to end.
#include "support/shown_texts.h"
#include "support/taskbar.win32.h"
#include "varnolt_version.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnolt";
using varnolt_test::kCaption;
constexpr DWORD kHangLimitMs = 60000;

std::string Folder(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return "<no folder " + std::to_string(csidl) + ">";
    return path;
}

std::string InstallDir() {
    if (const char* dir = std::getenv("VARNOLT_INSTALL_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return Folder(CSIDL_PROGRAM_FILES) + "\\Varnolt";
}

std::string Shortcut() {
    return Folder(CSIDL_COMMON_PROGRAMS) + "\\Varnolt.lnk";
}

// The value the driver gives a case in the environment variable `name`, or
// null, and then the case has failed: run without it, it would have nothing
// to look at, and must not pass by finding nothing.
const char* Given(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        ADD_FAILURE() << name << " is not set: this case runs only as test_installer.sh runs it";
        return nullptr;
    }
    return value;
}

// Whether `path` is there. A look that fails for a reason other than its
// absence fails the case: a file that cannot be seen is not one that is gone.
bool Exists(const std::string& path) {
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = ::GetLastError();
    EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        << path << " could not be looked at: error " << error;
    return false;
}

// Size in bytes, or 0 for a file that cannot be read.
ULONGLONG FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::optional<std::string> RegString(const char* name) {
    char value[1024] = {};
    DWORD size = sizeof value;
    if (::RegGetValueA(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value,
                       &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(value);
}

// Whether the registration is there; as with Exists, only "not found" is
// taken for its absence.
bool UninstallKeyExists() {
    HKEY key = nullptr;
    const LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) {
        ::RegCloseKey(key);
        return true;
    }
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << "HKLM\\" << kUninstallKey << " could not be opened";
    return false;
}

std::string ShortcutTarget(const std::string& link) {
    std::string target = "<unreadable shortcut>";
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return target;
    IShellLinkA* shell_link = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&shell_link))) &&
        SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring wide(link.begin(), link.end());
        char path[MAX_PATH] = {};
        if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) &&
            SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, 0)))
            target = path;
    }
    if (file != nullptr)
        file->Release();
    if (shell_link != nullptr)
        shell_link->Release();
    ::CoUninitialize();
    return target;
}

// The visible window of the process captioned `caption`, or null.
HWND ShownWindow(DWORD process_id, const char* caption) {
    for (HWND hwnd : varnolt_test::TopLevelWindows(process_id)) {
        if (::IsWindowVisible(hwnd) && varnolt_test::CaptionOf(hwnd) == caption)
            return hwnd;
    }
    return nullptr;
}

TEST(Installed, ProgramAndLicenceInItsFolder) {
    for (const char* file : {"Varnolt.exe", "LICENSE", "uninstall.exe"})
        EXPECT_TRUE(Exists(InstallDir() + "\\" + file)) << InstallDir() << "\\" << file;
}

TEST(Installed, StartMenuShortcutStartsTheProgram) {
    ASSERT_TRUE(Exists(Shortcut())) << Shortcut();
    EXPECT_STREQ(ShortcutTarget(Shortcut()).c_str(), (InstallDir() + "\\Varnolt.exe").c_str());
}

TEST(Installed, AppsAndFeaturesEntry) {
    const std::string dir = InstallDir();
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"DisplayName", "Varnolt"},
        {"DisplayVersion", VARNOLT_VERSION},
        {"Publisher", VARNOLT_PUBLISHER},
        {"DisplayIcon", dir + "\\Varnolt.exe,0"},
        {"UninstallString", "\"" + dir + "\\uninstall.exe\""},
        {"QuietUninstallString", "\"" + dir + "\\uninstall.exe\" /S"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegString(c.name).value_or("<missing>"), c.expected) << c.name;

    // What the installer wrote, in KB rounded up; not whatever shares the folder.
    ULONGLONG bytes = 0;
    for (const char* file : {"Varnolt.exe", "LICENSE", "uninstall.exe"})
        bytes += FileSize(dir + "\\" + file);
    DWORD kilobytes = 0;
    DWORD size = sizeof kilobytes;
    ASSERT_EQ(::RegGetValueA(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize", RRF_RT_REG_DWORD,
                             nullptr, &kilobytes, &size),
              ERROR_SUCCESS);
    EXPECT_GT(bytes, 50u * 1024) << "the program alone is larger";
    EXPECT_EQ(kilobytes, (bytes + 1023) / 1024);
}

// One entry under Apps & features is named Varnolt, and it is this folder's.
TEST(Installed, OneInstallation) {
    HKEY uninstall = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                              KEY_READ, &uninstall),
              ERROR_SUCCESS);
    std::vector<std::string> ours;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (::RegEnumKeyExA(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        char display[256] = {};
        DWORD size = sizeof display;
        if (::RegGetValueA(uninstall, name, "DisplayName", RRF_RT_REG_SZ, nullptr, display,
                           &size) == ERROR_SUCCESS &&
            std::string(display) == "Varnolt")
            ours.push_back(name);
    }
    ::RegCloseKey(uninstall);
    EXPECT_EQ(ours.size(), 1u);
    EXPECT_EQ(RegString("InstallLocation").value_or("<missing>"), InstallDir());
}

TEST(Installed, ProgramOpensItsWindowAndClosesWithZero) {
    std::string command = "\"" + InstallDir() + "\\Varnolt.exe\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process))
        << command;
    ::WaitForInputIdle(process.hProcess, kHangLimitMs);
    HWND form = nullptr;
    for (DWORD waited = 0; form == nullptr && waited < kHangLimitMs; waited += 50) {
        form = ShownWindow(process.dwProcessId, kCaption);
        if (form == nullptr)
            ::Sleep(50);
    }
    // The one taskbar button is the application's, named after the program.
    std::vector<std::string> button_captions;
    for (HWND hwnd : varnolt_test::TaskbarWindows(process.dwProcessId))
        button_captions.push_back(varnolt_test::CaptionOf(hwnd));
    if (form != nullptr)
        ::PostMessageA(form, WM_CLOSE, 0, 0);
    DWORD code = ~DWORD{0};
    if (::WaitForSingleObject(process.hProcess, kHangLimitMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &code);
    else
        ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);

    ASSERT_NE(form, nullptr) << "no window captioned " << kCaption;
    ASSERT_EQ(button_captions.size(), 1u);
    EXPECT_EQ(button_captions[0], "Varnolt");
    EXPECT_EQ(code, 0u);
}

// Waits up to kHangLimitMs for `find` to give a window.
template <typename Find>
HWND WaitFor(Find find) {
    for (DWORD waited = 0; waited < kHangLimitMs; waited += 50) {
        if (HWND hwnd = find())
            return hwnd;
        ::Sleep(50);
    }
    return nullptr;
}

// A control's text, asked of the control itself: GetWindowText does not ask a
// window of another process, and a box's text typed or set later is not in
// what it keeps.
std::string TextOf(HWND hwnd) {
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                               SMTO_ABORTIFHUNG, 5000, &length))
        return "<no answer>";
    return varnolt_test::Utf8(std::wstring_view(text, length));
}

BOOL CALLBACK CollectChild(HWND hwnd, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
    return TRUE;
}

// Every control inside the window, the pages' controls inside the wizard too.
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> found;
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The visible control with this id (or, for id 0, this caption) inside `parent`.
HWND Control(HWND parent, int id, const std::string& caption = "") {
    for (HWND hwnd : Descendants(parent)) {
        if (::IsWindowVisible(hwnd) &&
            (id != 0 ? ::GetDlgCtrlID(hwnd) == id : TextOf(hwnd) == caption))
            return hwnd;
    }
    return nullptr;
}

// The installer or uninstaller started with the command line in the
// environment variable `variable`, for a person to click through; one that
// hangs is ended when the test is.
class Installer {
  public:
    explicit Installer(const char* variable) {
        const char* command = Given(variable);
        if (command == nullptr) {
            error_ = std::string(variable) + " names no command line";
            return;
        }
        std::string line = command;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_)) {
            error_ = "CreateProcess failed with error " + std::to_string(::GetLastError()) +
                     " for " + command;
            process_ = {};
        }
    }
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;
    ~Installer() {
        if (process_.hProcess == nullptr)
            return;
        if (::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(process_.hProcess, 99);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
    }

    DWORD Id() const { return process_.dwProcessId; }
    // Its first thread, which a silent run does all its work in.
    HANDLE MainThread() const { return process_.hThread; }

    // Started, or why not: every case fails when its run could not start.
    ::testing::AssertionResult Started() const {
        if (process_.hProcess != nullptr)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error_;
    }

    // The wizard: the window of its own with a Back button.
    HWND Wizard() const {
        return WaitFor([this] { return WizardNow(); });
    }
    // The wizard if it is there now, or null.
    HWND WizardNow() const {
        for (HWND hwnd : varnolt_test::TopLevelWindows(process_.dwProcessId)) {
            if (::IsWindowVisible(hwnd) && ::GetWindow(hwnd, GW_OWNER) == nullptr &&
                ::GetDlgItem(hwnd, 3) != nullptr)
                return hwnd;
        }
        return nullptr;
    }

    // A box with Retry that has no wizard to stand on (shown before one), or
    // null.
    HWND LoneRetryBox() const {
        for (HWND hwnd : varnolt_test::TopLevelWindows(process_.dwProcessId)) {
            if (::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, IDRETRY) != nullptr)
                return hwnd;
        }
        return nullptr;
    }

    // A message box over the wizard (which owns it), or null.
    HWND Box() const {
        for (HWND hwnd : varnolt_test::TopLevelWindows(process_.dwProcessId)) {
            if (::IsWindowVisible(hwnd) && ::GetWindow(hwnd, GW_OWNER) != nullptr)
                return hwnd;
        }
        return nullptr;
    }

    // Waits until the wizard's main button reads `label` and can be pressed,
    // then presses it. False when it never does (a box over the wizard is
    // reported, since that is what stopped it).
    ::testing::AssertionResult Press(const char* label) const {
        HWND wizard = Wizard();
        if (wizard == nullptr)
            return ::testing::AssertionFailure() << "no wizard window";
        HWND button = ::GetDlgItem(wizard, IDOK);
        HWND box = nullptr;
        const bool ready = WaitFor([&]() -> HWND {
                               box = Box();
                               if (box != nullptr)
                                   return box;
                               return TextOf(button) == label &&
                                              ::IsWindowEnabled(button)
                                          ? button
                                          : nullptr;
                           }) == button;
        if (!ready) {
            return ::testing::AssertionFailure()
                   << "the button never read " << label << "; it reads "
                   << TextOf(button)
                   << (box != nullptr ? "; a box says: " + BoxText(box) : "");
        }
        ::PostMessageA(wizard, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        return ::testing::AssertionSuccess();
    }

    // Every text in the box, the buttons' included.
    static std::string BoxText(HWND box) {
        std::string text;
        for (HWND hwnd : Descendants(box))
            text += TextOf(hwnd) + "|";
        return text;
    }

    // On the finish page: leaves "Run Varnolt" unticked and presses Finish.
    ::testing::AssertionResult Finish() const {
        HWND wizard = Wizard();
        HWND run = WaitFor([&] { return Control(wizard, 0, "Run Varnolt"); });
        if (run == nullptr)
            return ::testing::AssertionFailure() << "no finish page";
        ::SendMessageA(run, BM_SETCHECK, BST_UNCHECKED, 0);
        return Press("&Finish");
    }

    // The person gives up: Cancel on the wizard.
    void Cancel() const { CancelOn(Wizard()); }

    // Cancel on the wizard until the run has ended: pressed while the page
    // is still finishing a section that stopped, it is not taken. Once the
    // wizard has gone, the run is only waited for.
    void CancelUntilEnded() const {
        for (DWORD waited = 0; waited < kHangLimitMs; waited += 250) {
            if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0)
                return;
            if (HWND wizard = WizardNow())
                CancelOn(wizard);
            ::WaitForSingleObject(process_.hProcess, 250);
        }
    }

    // The exit code once it has ended, or ~0 if it does not.
    DWORD ExitCode() const {
        DWORD code = ~DWORD{0};
        if (::WaitForSingleObject(process_.hProcess, kHangLimitMs) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    static void CancelOn(HWND wizard) {
        ::PostMessageA(wizard, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(wizard, IDCANCEL)));
    }

    PROCESS_INFORMATION process_{};
    std::string error_;
};

// Answers the box with the button `id` and waits until it has gone.
void Answer(HWND box, int id) {
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, id)));
    WaitFor([box]() -> HWND { return ::IsWindow(box) ? nullptr : box; });
}

// The Varnolt the driver started, as the person has it open.
class OpenProgram {
  public:
    OpenProgram() : window_(::FindWindowA(nullptr, kCaption)) {
        DWORD id = 0;
        if (window_ != nullptr && ::GetWindowThreadProcessId(window_, &id) != 0)
            process_ = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    }
    OpenProgram(const OpenProgram&) = delete;
    OpenProgram& operator=(const OpenProgram&) = delete;
    ~OpenProgram() {
        if (process_ != nullptr)
            ::CloseHandle(process_);
    }

    bool IsOpen() const { return process_ != nullptr; }

    // The person closes it; true once it has ended.
    bool Close() const {
        ::PostMessageA(window_, WM_CLOSE, 0, 0);
        return ::WaitForSingleObject(process_, kHangLimitMs) == WAIT_OBJECT_0;
    }

  private:
    HWND window_;
    HANDLE process_ = nullptr;
};

// Waits for the box that says Varnolt is running: Retry and Cancel, no Ignore.
HWND RunningBox(const Installer& installer) {
    HWND box = WaitFor([&] { return installer.Box(); });
    EXPECT_NE(box, nullptr) << "no box while Varnolt runs";
    if (box == nullptr)
        return nullptr;
    const std::string text = Installer::BoxText(box);
    EXPECT_NE(text.find("Varnolt is running"), std::string::npos) << text;
    EXPECT_NE(::GetDlgItem(box, IDRETRY), nullptr) << text;
    EXPECT_NE(::GetDlgItem(box, IDCANCEL), nullptr) << text;
    EXPECT_EQ(::GetDlgItem(box, IDIGNORE), nullptr) << text;
    return box;
}

// A folder typed into the box on the folder page, as a person types it (one
// key at a time, which the page checks at every key), then Install: the
// installation goes into a folder Varnolt of its own in it. The driver looks
// at where it went. The page shows the space the files need.
TEST(Setup, TypedFolderGetsAFolderVarnoltOfItsOwn) {
    const char* typed = Given("VARNOLT_TYPED_DIR");
    ASSERT_NE(typed, nullptr);
    Installer setup("VARNOLT_SETUP");
    ASSERT_TRUE(setup.Started());
    ASSERT_TRUE(setup.Press("&Next >"));
    ASSERT_TRUE(setup.Press("I &Agree"));
    HWND wizard = setup.Wizard();
    HWND folder = WaitFor([wizard] { return Control(wizard, 1019); });
    ASSERT_NE(folder, nullptr) << "no folder box";
    ::SendMessageA(folder, EM_SETSEL, 0, -1);
    for (const char* key = typed; *key != '\0'; ++key)
        ::SendMessageA(folder, WM_CHAR, static_cast<unsigned char>(*key), 0);
    ASSERT_EQ(TextOf(folder), typed);
    // The page counts the files Setup writes (VARNOLT_SPACE, as NSIS writes
    // a size), which NSIS does not count itself; its free-space check reads
    // the same figure.
    const char* space = Given("VARNOLT_SPACE");
    ASSERT_NE(space, nullptr);
    std::string shown = "<none>";
    for (HWND hwnd : Descendants(wizard)) {
        const std::string text = TextOf(hwnd);
        if (text.rfind("Space required: ", 0) == 0)
            shown = text;
    }
    EXPECT_EQ(shown, std::string("Space required: ") + space);
    ASSERT_TRUE(setup.Press("&Install"));
    ASSERT_TRUE(setup.Finish());
    EXPECT_EQ(setup.ExitCode(), 0u);
}

// Installing while the installed Varnolt (which the driver started) runs: a box
// says so and offers Retry and Cancel, no Ignore; Retry asks again while it
// still runs; once the person has closed it, Retry installs.
TEST(Setup, RunningCopyOffersRetryAndCancel) {
    OpenProgram program;
    ASSERT_TRUE(program.IsOpen()) << "Varnolt is not running";
    Installer setup("VARNOLT_SETUP");
    ASSERT_TRUE(setup.Started());
    ASSERT_TRUE(setup.Press("&Next >"));
    ASSERT_TRUE(setup.Press("I &Agree"));
    ASSERT_TRUE(setup.Press("&Install"));
    HWND box = RunningBox(setup);
    ASSERT_NE(box, nullptr);
    Answer(box, IDRETRY);
    box = RunningBox(setup);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(program.Close());
    Answer(box, IDRETRY);
    ASSERT_TRUE(setup.Finish());
    EXPECT_EQ(setup.ExitCode(), 0u);
}

// Uninstalling on the pages while Varnolt runs: the same box, and Cancel ends
// the uninstaller with exit code 2. The driver sees that nothing changed.
TEST(Setup, UninstallWhileRunningOffersRetryAndCancel) {
    OpenProgram program;
    ASSERT_TRUE(program.IsOpen()) << "Varnolt is not running";
    Installer uninstaller("VARNOLT_UNINSTALL");
    ASSERT_TRUE(uninstaller.Started());
    ASSERT_TRUE(uninstaller.Press("&Uninstall"));
    HWND box = RunningBox(uninstaller);
    ASSERT_NE(box, nullptr);
    Answer(box, IDRETRY);
    box = RunningBox(uninstaller);
    ASSERT_NE(box, nullptr);
    Answer(box, IDCANCEL);
    uninstaller.CancelUntilEnded();
    EXPECT_EQ(uninstaller.ExitCode(), 2u);
}

// A silent run (VARNOLT_RUN, its command line exactly as written: a trailing
// space, a folder longer than a shell passes on) ends with the exit code
// VARNOLT_EXIT. The driver looks at what it left.
TEST(Setup, SilentRunEndsWith) {
    const char* expected = Given("VARNOLT_EXIT");
    ASSERT_NE(expected, nullptr);
    Installer run("VARNOLT_RUN");
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.ExitCode(), std::strtoul(expected, nullptr, 10)) << std::getenv("VARNOLT_RUN");
}

// Each of the installation's files (in VARNOLT_HOLD_DIR) held open by another
// program, in each sharing mode, while a silent run (VARNOLT_RUN) would
// replace or remove it: every run is refused with exit code 2. Read and write
// sharing without delete sharing is how a C runtime's fopen holds a file; with
// delete sharing a rename succeeds, and only holding the file shows it in use.
// The driver sees that nothing changed.
TEST(Held, EveryFileInEverySharingModeStopsTheRun) {
    const char* dir = Given("VARNOLT_HOLD_DIR");
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(Given("VARNOLT_RUN"), nullptr);
    const struct {
        const char* name;
        DWORD share;
    } modes[] = {
        {"none", 0},
        {"read", FILE_SHARE_READ},
        {"read|write", FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"read|write|delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const char* file : {"Varnolt.exe", "LICENSE", "uninstall.exe"}) {
        for (const auto& mode : modes) {
            const std::string path = std::string(dir) + "\\" + file;
            SCOPED_TRACE(path + " held, sharing " + mode.name);
            HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ, mode.share, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            {
                Installer run("VARNOLT_RUN");
                ASSERT_TRUE(run.Started());
                EXPECT_EQ(run.ExitCode(), 2u);
            }
            ::CloseHandle(held);
        }
    }
}

// Another program that opens every file of Varnolt's as soon as it appears
// (as a virus scanner may), as a silent run (VARNOLT_RUN) writes the files
// named in VARNOLT_WATCH (separated by ;); a file there already is watched
// for once it has been moved aside. It opens each once, as VARNOLT_WATCH_ACCESS
// says: "read", sharing it for reading only (which a file held with no sharing
// refuses), or "attributes", for its attributes alone, which needs no sharing
// and is never refused. The Start-menu link (VARNOLT_HOLD) is held with no
// sharing, so the run fails after writing the files and must undo them: exit
// code VARNOLT_EXIT (2, or 3 where it says something is left for the next
// run), and the driver sees that nothing changed and nothing was left behind
// once the watcher has let go.
struct Watcher {
    std::vector<std::string> paths;
    std::vector<HANDLE> held;
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    volatile LONG stop = 0;

    static DWORD WINAPI Run(void* self) {
        Watcher& w = *static_cast<Watcher*>(self);
        std::vector<bool> was_there;
        for (const std::string& path : w.paths)
            was_there.push_back(::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES);
        std::vector<bool> moved(w.paths.size(), false);
        std::vector<bool> opened(w.paths.size(), false);
        while (::InterlockedCompareExchange(&w.stop, 0, 0) == 0) {
            for (std::size_t i = 0; i < w.paths.size(); ++i) {
                if (opened[i])
                    continue;
                if (was_there[i] && !moved[i]) {
                    moved[i] = ::GetFileAttributesA((w.paths[i] + ".removing").c_str()) !=
                               INVALID_FILE_ATTRIBUTES;
                    continue;
                }
                HANDLE file = ::CreateFileA(w.paths[i].c_str(), w.access, w.share, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    w.held.push_back(file);
                    opened[i] = true;
                }
            }
            ::Sleep(1);
        }
        return 0;
    }
};

TEST(Held, NewFilesOpenedAsTheyAppearAreUndoneAllTheSame) {
    const char* watch = Given("VARNOLT_WATCH");
    const char* link = Given("VARNOLT_HOLD");
    const char* access = Given("VARNOLT_WATCH_ACCESS");
    const char* expected = Given("VARNOLT_EXIT");
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(link, nullptr);
    ASSERT_NE(access, nullptr);
    ASSERT_NE(Given("VARNOLT_RUN"), nullptr);
    HANDLE held_link = ::CreateFileA(link, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held_link, INVALID_HANDLE_VALUE) << link;
    Watcher watcher;
    if (std::string(access) == "attributes") {
        watcher.access = FILE_READ_ATTRIBUTES;
        watcher.share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    } else {
        ASSERT_EQ(std::string(access), "read");
    }
    for (std::string rest = watch; !rest.empty();) {
        const std::size_t semicolon = rest.find(';');
        watcher.paths.push_back(rest.substr(0, semicolon));
        rest = semicolon == std::string::npos ? "" : rest.substr(semicolon + 1);
    }
    HANDLE thread = ::CreateThread(nullptr, 0, Watcher::Run, &watcher, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    {
        Installer run("VARNOLT_RUN");
        EXPECT_TRUE(run.Started());
        EXPECT_EQ(run.ExitCode(), std::strtoul(expected, nullptr, 10));
    }
    ::InterlockedExchange(&watcher.stop, 1);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    // What it did get hold of (nothing, when the run holds what it writes) is
    // let go before the driver looks.
    for (HANDLE file : watcher.held)
        ::CloseHandle(file);
    ::CloseHandle(held_link);
}

// Another program's file (a copy of VARNOLT_ARRIVING) written as LICENSE into
// the new folder VARNOLT_ARRIVE_DIR as soon as a silent run (VARNOLT_RUN) has
// made it, after the run looked at the folder: the run is paused the moment
// the folder is there, the file written, and the run goes on. The file stands
// in the way: exit code 2, and the driver sees it untouched, and nothing else
// changed. Prints "arrived: 1" when the file got there before the run wrote
// its own LICENSE, "arrived: 0" when not (the driver then tries again).
struct Arrival {
    std::string dir;
    std::string source;
    HANDLE run = nullptr;
    volatile LONG stop = 0;
    volatile LONG arrived = 0;

    static DWORD WINAPI Run(void* self) {
        Arrival& a = *static_cast<Arrival*>(self);
        while (::InterlockedCompareExchange(&a.stop, 0, 0) == 0) {
            if (::GetFileAttributesA(a.dir.c_str()) != INVALID_FILE_ATTRIBUTES) {
                // Asked for its state, a thread being suspended has stopped.
                ::SuspendThread(a.run);
                CONTEXT context{};
                context.ContextFlags = CONTEXT_CONTROL;
                ::GetThreadContext(a.run, &context);
                if (::CopyFileA(a.source.c_str(), (a.dir + "\\LICENSE").c_str(), TRUE))
                    ::InterlockedExchange(&a.arrived, 1);
                ::ResumeThread(a.run);
                return 0;
            }
        }
        return 0;
    }
};

TEST(Held, FileArrivingInTheNewFolderStandsInTheWay) {
    const char* dir = Given("VARNOLT_ARRIVE_DIR");
    const char* source = Given("VARNOLT_ARRIVING");
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(Given("VARNOLT_RUN"), nullptr);
    ASSERT_EQ(::GetFileAttributesA(dir), INVALID_FILE_ATTRIBUTES) << dir << " is there already";
    DWORD code = 0;
    bool arrived = false;
    {
        Installer run("VARNOLT_RUN");
        ASSERT_TRUE(run.Started());
        Arrival arrival;
        arrival.dir = dir;
        arrival.source = source;
        arrival.run = run.MainThread();
        HANDLE thread = ::CreateThread(nullptr, 0, Arrival::Run, &arrival, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        code = run.ExitCode();
        ::InterlockedExchange(&arrival.stop, 1);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
        arrived = ::InterlockedCompareExchange(&arrival.arrived, 0, 0) == 1;
    }
    std::printf("arrived: %d\n", arrived ? 1 : 0);
    EXPECT_EQ(code, arrived ? 2u : 0u);
}

// An uninstaller (VARNOLT_UNINSTALL) left open on its first page while a
// silent Setup (VARNOLT_RUN) is started: Setup waits for no one and changes
// nothing, exit code 2, since the uninstaller holds the one lock; then the
// person finishes the uninstall. The driver sees none installed, and no files.
TEST(Setup, UninstallerOpenOnItsFirstPageWhileSetupRuns) {
    ASSERT_NE(Given("VARNOLT_RUN"), nullptr);
    Installer uninstaller("VARNOLT_UNINSTALL");
    ASSERT_TRUE(uninstaller.Started());
    HWND wizard = uninstaller.Wizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(WaitFor([wizard]() -> HWND {
                  HWND button = ::GetDlgItem(wizard, IDOK);
                  return TextOf(button) == "&Uninstall" ? button : nullptr;
              }),
              nullptr);
    {
        Installer setup("VARNOLT_RUN");
        ASSERT_TRUE(setup.Started());
        EXPECT_EQ(setup.ExitCode(), 2u);
    }
    ASSERT_TRUE(uninstaller.Press("&Uninstall"));
    ASSERT_TRUE(uninstaller.Press("&Close"));
    EXPECT_EQ(uninstaller.ExitCode(), 0u);
}

// Two Setups on their pages: the second, started while the first is open,
// says that another Varnolt Setup is running and offers Retry and Cancel;
// Cancel ends it with exit code 2. The person then leaves the first as well;
// the driver sees that nothing changed.
TEST(Setup, SecondSetupSaysAnotherIsRunning) {
    Installer first("VARNOLT_SETUP");
    ASSERT_TRUE(first.Started());
    ASSERT_NE(first.Wizard(), nullptr);
    Installer second("VARNOLT_SETUP");
    ASSERT_TRUE(second.Started());
    HWND box = WaitFor([&] { return second.LoneRetryBox(); });
    ASSERT_NE(box, nullptr) << "no box from the second Setup";
    const std::string text = Installer::BoxText(box);
    EXPECT_NE(text.find("Another Varnolt Setup is running"), std::string::npos) << text;
    EXPECT_NE(::GetDlgItem(box, IDCANCEL), nullptr) << text;
    Answer(box, IDCANCEL);
    EXPECT_EQ(second.ExitCode(), 2u);
    first.Cancel();
    HWND sure = WaitFor([&] { return first.Box(); });
    ASSERT_NE(sure, nullptr) << "no question on leaving the first Setup";
    Answer(sure, IDYES);
    EXPECT_NE(first.ExitCode(), ~DWORD{0});
}

// What Setup and the uninstaller say in each language they speak: NSIS's own
// words and ours.
struct Speech {
    const char* language;
    const char* next;        // the welcome page's button
    const char* agree;       // the licence page's
    const char* folder_rule; // the start of ours, on the folder page
    const char* leave;       // the question on leaving Setup
    const char* another;     // the start of ours, from a second Setup
    const char* uninstall;   // the uninstaller's first page's button
    const char* unusable;    // the start of ours, for a folder it cannot use
};

const Speech kSpeeches[] = {
    {"English", "&Next >", "I &Agree", "Setup installs Varnolt into a folder named Varnolt",
     "Are you sure you want to quit", "Another Varnolt Setup is running", "&Uninstall",
     "Setup cannot install into"},
    {"German", "&Weiter >", "&Annehmen",
     "Setup installiert Varnolt in einen eigenen Ordner namens Varnolt", "Sind Sie sicher",
     "Ein anderes Setup von Varnolt l\xC3\xA4uft", "&Deinstallieren", "Setup kann nicht in"},
};

// A window's text and every text inside it, each asked of its window.
std::string TextsOf(HWND window) {
    return TextOf(window) + "|" + Installer::BoxText(window);
}

// Setup (VARNOLT_SETUP) and the uninstaller (VARNOLT_UNINSTALL) on their pages,
// read back, in the language VARNOLT_LANGUAGE names: the welcome, licence and
// folder pages, the question on leaving, a second Setup's box, the
// uninstaller's first page, and the box of a Setup given a folder it cannot
// use (VARNOLT_UNUSABLE), with every name in it filled in. Everything is left
// as it was: the driver looks.
TEST(Language, PagesAndBoxesSpeakIt) {
    const char* language = Given("VARNOLT_LANGUAGE");
    ASSERT_NE(language, nullptr);
    const Speech* speech = nullptr;
    for (const Speech& each : kSpeeches) {
        if (std::string(each.language) == language)
            speech = &each;
    }
    ASSERT_NE(speech, nullptr) << "no words for " << language;

    Installer setup("VARNOLT_SETUP");
    ASSERT_TRUE(setup.Started());
    ASSERT_TRUE(setup.Press(speech->next));
    {
        Installer second("VARNOLT_SETUP");
        ASSERT_TRUE(second.Started());
        HWND box = WaitFor([&] { return second.LoneRetryBox(); });
        ASSERT_NE(box, nullptr) << "no box from the second Setup";
        const std::string text = TextsOf(box);
        EXPECT_NE(text.find(speech->another), std::string::npos) << text;
        Answer(box, IDCANCEL);
        EXPECT_EQ(second.ExitCode(), 2u);
    }
    ASSERT_TRUE(setup.Press(speech->agree));
    HWND wizard = setup.Wizard();
    HWND folder = WaitFor([wizard] { return Control(wizard, 1019); });
    ASSERT_NE(folder, nullptr) << "no folder page";
    const std::string page = TextsOf(wizard);
    EXPECT_NE(page.find(speech->folder_rule), std::string::npos) << page;
    setup.Cancel();
    HWND sure = WaitFor([&] { return setup.Box(); });
    ASSERT_NE(sure, nullptr) << "no question on leaving Setup";
    const std::string question = TextsOf(sure);
    EXPECT_NE(question.find(speech->leave), std::string::npos) << question;
    Answer(sure, IDYES);
    EXPECT_NE(setup.ExitCode(), ~DWORD{0});

    Installer uninstaller("VARNOLT_UNINSTALL");
    ASSERT_TRUE(uninstaller.Started());
    HWND first = uninstaller.Wizard();
    ASSERT_NE(first, nullptr);
    HWND button = WaitFor([first]() -> HWND {
        HWND ok = ::GetDlgItem(first, IDOK);
        return TextOf(ok).empty() ? nullptr : ok;
    });
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(TextOf(button), speech->uninstall);
    uninstaller.CancelUntilEnded();
    EXPECT_NE(uninstaller.ExitCode(), ~DWORD{0});

    Installer unusable("VARNOLT_UNUSABLE");
    ASSERT_TRUE(unusable.Started());
    HWND refusal = WaitFor([&]() -> HWND {
        for (HWND hwnd : varnolt_test::TopLevelWindows(unusable.Id())) {
            if (::IsWindowVisible(hwnd) && ::GetDlgItem(hwnd, 3) == nullptr &&
                ::GetDlgItem(hwnd, IDOK) != nullptr)
                return hwnd;
        }
        return nullptr;
    });
    ASSERT_NE(refusal, nullptr) << "no box for a folder Setup cannot use";
    const std::string refused = TextsOf(refusal);
    EXPECT_NE(refused.find(speech->unusable), std::string::npos) << refused;
    EXPECT_NE(refused.find(" 236 "), std::string::npos) << refused;
    EXPECT_EQ(refused.find("${"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("$("), std::string::npos) << refused;
    Answer(refusal, IDOK);
    EXPECT_EQ(unusable.ExitCode(), 2u);
}

// The short (8.3) name of the folder VARNOLT_SHORT_OF, printed for the driver
// as "short name: NAME" (Wine's cmd does not give it).
TEST(Spelling, ShortName) {
    const char* folder = Given("VARNOLT_SHORT_OF");
    ASSERT_NE(folder, nullptr);
    char short_name[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameA(folder, short_name, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    std::printf("short name: %s\n", short_name);
}

// Varnolt's window, started by the driver, is up.
TEST(Running, ProgramWindowShown) {
    EXPECT_NE(WaitFor([] { return ::FindWindowA(nullptr, kCaption); }), nullptr);
}

// No NSIS uninstaller is running any more: a started uninstall.exe hands over
// to a copy of itself in the temporary folder (Un.exe; Un_A.exe in other NSIS
// versions) and ends at once.
TEST(Running, NoUninstallerLeft) {
    auto uninstaller_running = []() -> bool {
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "no list of processes: error " << ::GetLastError();
            return false;
        }
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        bool found = false;
        for (BOOL more = ::Process32First(snapshot, &entry); more && !found;
             more = ::Process32Next(snapshot, &entry))
            found = ::_stricmp(entry.szExeFile, "Un.exe") == 0 ||
                    ::_strnicmp(entry.szExeFile, "Un_", 3) == 0;
        ::CloseHandle(snapshot);
        return found;
    };
    HWND none = reinterpret_cast<HWND>(1);
    EXPECT_NE(WaitFor([&]() -> HWND { return uninstaller_running() ? nullptr : none; }), nullptr)
        << "an uninstaller still runs after " << kHangLimitMs << " ms";
}

// uninstall.exe /S (VARNOLT_UNINSTALL) returns at once, handing over to a copy
// of itself that uninstalls; shown by order, not by time. Its uninstall.exe is
// held, shared for reading only, so the copy cannot move it aside and keeps
// trying (it does for five seconds, for the starter to end). When the
// uninstall.exe started has ended, with 0, its copy, a child of it, still
// runs and nothing is removed yet; let go, the copy removes the
// installation and ends with 0. The driver sees it removed.
TEST(Running, UninstallReturnsBeforeItsCopyHasUninstalled) {
    const std::string uninstaller = InstallDir() + "\\uninstall.exe";
    HANDLE held = ::CreateFileA(uninstaller.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << uninstaller << ": error " << ::GetLastError();
    Installer starter("VARNOLT_UNINSTALL");
    if (!starter.Started()) {
        ::CloseHandle(held);
        FAIL() << starter.Started().message();
    }
    const DWORD starter_code = starter.ExitCode();
    HANDLE copy = nullptr;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32First(snapshot, &entry); more && copy == nullptr;
             more = ::Process32Next(snapshot, &entry)) {
            if (entry.th32ParentProcessID == starter.Id())
                copy = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     entry.th32ProcessID);
        }
        ::CloseHandle(snapshot);
    }
    const bool copy_running = copy != nullptr && ::WaitForSingleObject(copy, 0) == WAIT_TIMEOUT;
    const bool still_registered = UninstallKeyExists();
    const bool program_there = Exists(InstallDir() + "\\Varnolt.exe");
    ::CloseHandle(held);
    DWORD copy_code = ~DWORD{0};
    if (copy != nullptr) {
        if (::WaitForSingleObject(copy, kHangLimitMs) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(copy, &copy_code);
        ::CloseHandle(copy);
    }
    EXPECT_EQ(starter_code, 0u);
    ASSERT_NE(copy, nullptr) << "no process started by the uninstall.exe that was started";
    EXPECT_TRUE(copy_running) << "the copy had ended when the uninstall.exe started ended";
    EXPECT_TRUE(still_registered) << "the registration was gone when uninstall.exe ended";
    EXPECT_TRUE(program_there) << "Varnolt.exe was gone when uninstall.exe ended";
    EXPECT_EQ(copy_code, 0u) << "the copy, let go, did not uninstall";
}

// The installer's files are gone; whether its folder is (it stays while it
// holds someone else's files) the driver checks.
TEST(Removed, NothingLeftBehind) {
    for (const char* file : {"Varnolt.exe", "LICENSE", "uninstall.exe"})
        EXPECT_FALSE(Exists(InstallDir() + "\\" + file)) << InstallDir() << "\\" << file;
    EXPECT_FALSE(Exists(Shortcut())) << Shortcut();
    EXPECT_FALSE(UninstallKeyExists()) << "HKLM\\" << kUninstallKey;
}

} // namespace
