// The Win32 side of the window's behaviour suite: the stand-in netstat.exe lies
// beside the test program, where Windows looks first; clicks are BM_CLICK.
#include "support/test_support.h"
#include "window/window_driver.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace window_test {

const char* const kLineBreak = "\r\n";

namespace {

// The stand-in replaced by a file that is no program: netstat is found where it
// always is, and cannot be started.
class UnstartableStandin {
public:
    UnstartableStandin() : path_(varnolt_test::TestBinDir() + "\\netstat.exe") {
        // A run that died in here left the real stand-in aside: bring it back first.
        if (::GetFileAttributesA((path_ + ".moved").c_str()) != INVALID_FILE_ATTRIBUTES)
            ::MoveFileExA((path_ + ".moved").c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!::MoveFileExA(path_.c_str(), (path_ + ".moved").c_str(), MOVEFILE_REPLACE_EXISTING))
            throw std::runtime_error("cannot move the stand-in aside");
        HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD wrote = 0;
        if (file != INVALID_HANDLE_VALUE) {
            ::WriteFile(file, "not a program", 13, &wrote, nullptr);
            ::CloseHandle(file);
        }
    }
    ~UnstartableStandin() {
        ::MoveFileExA((path_ + ".moved").c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    UnstartableStandin(const UnstartableStandin&) = delete;
    UnstartableStandin& operator=(const UnstartableStandin&) = delete;

private:
    std::string path_;
};

} // namespace

void PrepareEnvironment() {}

void RestoreEnvironment() {}

void ShowAndActivate(TfrmVarnolt& form) {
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

} // namespace window_test
