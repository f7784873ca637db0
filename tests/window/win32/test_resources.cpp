// What Varnolt.exe says about itself without being started: the version
// resource as Explorer and the installer read it, and the manifest Windows
// reads before the program's first instruction.
#include "support/test_support.h"
#include "varnolt_version.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using varnolt_test::WindowsPath;

// Reads the version resource and the manifest out of the built executable's file and compares them
// with the project's version macros and fixed expectations, without running the program. The
// fixture copies the whole version resource into a buffer before each version test, and those
// tests query the copy. The manifest test stands apart and loads the file itself as data.
class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string exe = WindowsPath(VARNOLT_EXE);
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(exe.c_str(), &ignored);
        // A fatal failure in SetUp keeps the test body from running, so no query meets an empty
        // block.
        ASSERT_NE(size, 0u) << exe << " has no version resource";
        block_.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoA(exe.c_str(), 0, size, block_.data()));
    }

    std::string String(const char* name) {
        void* value = nullptr;
        UINT length = 0;
        // The middle part is language and code page in hex: 0409 is US English, 04B0 is 1200,
        // Unicode. Strings filed under another pair come back as "<missing>", which fails the
        // comparison.
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
        if (!::VerQueryValueA(block_.data(), path.c_str(), &value, &length) || length == 0)
            return "<missing>";
        return std::string(static_cast<const char*>(value));
    }

    // VerQueryValueA hands out pointers into this buffer, so it must stay unchanged while they are
    // in use; String returns a copy.
    std::vector<char> block_;
};

TEST_F(VersionResource, StringsNameTheProgramAndTheProjectVersion) {
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"ProductName", "Varnolt"},
        {"FileDescription", VARNOLT_DESCRIPTION},
        {"FileVersion", VARNOLT_VERSION},
        {"ProductVersion", VARNOLT_VERSION},
        {"OriginalFilename", "Varnolt.exe"},
        {"InternalName", "Varnolt.exe"},
        {"LegalCopyright", VARNOLT_COPYRIGHT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.name), c.expected) << c.name;
    EXPECT_NE(std::string(VARNOLT_DESCRIPTION).find(' '), std::string::npos);
}

TEST_F(VersionResource, FixedInfoCarriesTheSameNumbers) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(block_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof *fixed);
    // Each DWORD packs two 16-bit parts: 1.2.3 is stored as 0x00010002 and 0x00030000. The fourth
    // part is not in the text and must be zero.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, VARNOLT_VERSION);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(Manifest, AsInvokerOnWindows7To11WithCommonControls6AndNoDpiAwareness) {
    HMODULE exe = ::LoadLibraryExA(WindowsPath(VARNOLT_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr);
    // Type 24 is RT_MANIFEST, and ID 1 is the one Windows uses for a program's own manifest.
    HRSRC resource = ::FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    HGLOBAL loaded = resource != nullptr ? ::LoadResource(exe, resource) : nullptr;
    const char* bytes =
        loaded != nullptr ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    ASSERT_NE(bytes, nullptr) << "no manifest resource 1";
    // Copied by its size, as a resource need not end in NUL, and before FreeLibrary, which
    // invalidates the pointer.
    const std::string manifest(bytes, ::SizeofResource(exe, resource));
    ::FreeLibrary(exe);

    for (const char* entry : {
             "level=\"asInvoker\"",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
         })
        EXPECT_NE(manifest.find(entry), std::string::npos) << entry << " missing in\n" << manifest;
    // A plain substring search, so "dpiAware" also matches inside "dpiAwareness", and text in an
    // XML comment counts too.
    for (const char* absent : {"dpiAware", "dpiAwareness", "requireAdministrator"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent << " in\n" << manifest;
}

} // namespace
