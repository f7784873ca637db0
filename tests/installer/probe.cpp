// Looks at what the installer left in the Wine prefix, from inside it: the
// program and its licence in its folder (Program Files\Varnolt, or
// VARNOLT_INSTALL_DIR), the Start-menu shortcut, the one entry under Apps &
// features, and the installed program opening its window. The driver runs
// Installed.* after a silent install and Removed.* after a silent uninstall.
#include "support/shown_texts.h"
#include "support/taskbar.win32.h"
#include "varnolt_version.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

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

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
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

bool UninstallKeyExists() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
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

// The installer's files are gone; whether its folder is (it stays while it
// holds someone else's files) the driver checks.
TEST(Removed, NothingLeftBehind) {
    for (const char* file : {"Varnolt.exe", "LICENSE", "uninstall.exe"})
        EXPECT_FALSE(Exists(InstallDir() + "\\" + file)) << InstallDir() << "\\" << file;
    EXPECT_FALSE(Exists(Shortcut())) << Shortcut();
    EXPECT_FALSE(UninstallKeyExists()) << "HKLM\\" << kUninstallKey;
}

} // namespace
