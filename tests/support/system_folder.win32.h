// Programs put where the Windows capture looks, above all the system folder:
// for the tests and the window benchmark, which run under Wine in a prefix of
// their own. Wine runs its own program of some names (netstat among them) in
// place of the file there, unless the name is overridden to the file ("native").
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace varnolt_test {

// UTF-8 as the wide API takes it.
inline std::wstring Wide(std::string_view utf8) {
    const int length = static_cast<int>(utf8.size());
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), length)));
    return wide;
}

inline std::wstring SystemFolder() {
    std::wstring folder(::GetSystemDirectoryW(nullptr, 0), L'\0');
    folder.resize(::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size())));
    return folder;
}

inline std::wstring WindowsFolder() {
    std::wstring folder(::GetWindowsDirectoryW(nullptr, 0), L'\0');
    folder.resize(::GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size())));
    return folder;
}

// While it lives, a copy of `program` is `folder`'s `name`, and Wine runs that
// file rather than a program of its own by the name; what was there before
// comes back after. Wine reads WINEDLLOVERRIDES from the environment it was
// started with only, so a test's own processes are told through the prefix's
// registry, where the same overrides live.
class PlacedProgram {
public:
    PlacedProgram(const std::wstring& folder, const std::wstring& program, const std::wstring& name)
        : path_(folder + L"\\" + name), saved_(path_ + L".varnolt-saved"), name_(name) {
        // A run that died in here left the original aside: that stays the one kept.
        if (::GetFileAttributesW(saved_.c_str()) == INVALID_FILE_ATTRIBUTES)
            ::MoveFileExW(path_.c_str(), saved_.c_str(), 0);
        Place(program);
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &overrides_,
                              nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("cannot open Wine's overrides");
        wchar_t old[64] = {};
        DWORD size = sizeof old;
        had_override_ = ::RegGetValueW(overrides_, nullptr, name_.c_str(), RRF_RT_REG_SZ, nullptr,
                                       old, &size) == ERROR_SUCCESS;
        old_override_ = old;
        SetOverride(L"native");
    }
    ~PlacedProgram() {
        if (had_override_)
            SetOverride(old_override_);
        else
            ::RegDeleteValueW(overrides_, name_.c_str());
        ::RegCloseKey(overrides_);
        ::DeleteFileW(path_.c_str());
        ::MoveFileExW(saved_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    PlacedProgram(const PlacedProgram&) = delete;
    PlacedProgram& operator=(const PlacedProgram&) = delete;

    const std::wstring& path() const { return path_; }

    // Puts a copy of `program` there, in place of whatever is there now.
    void Place(const std::wstring& program) {
        if (!::CopyFileW(program.c_str(), path_.c_str(), FALSE))
            throw std::runtime_error("cannot copy a program where it is looked for");
    }

    // Puts a file there that is no program: found where it always is, and
    // cannot be started.
    void Break() {
        HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot write where a program is looked for");
        DWORD wrote = 0;
        ::WriteFile(file, "not a program", 13, &wrote, nullptr);
        ::CloseHandle(file);
    }

private:
    void SetOverride(const std::wstring& value) {
        ::RegSetValueExW(overrides_, name_.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    static constexpr const wchar_t* kOverrides = L"Software\\Wine\\DllOverrides";
    std::wstring path_;
    std::wstring saved_;
    std::wstring name_;
    HKEY overrides_ = nullptr;
    std::wstring old_override_;
    bool had_override_ = false;
};

} // namespace varnolt_test
