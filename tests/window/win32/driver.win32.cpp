// The Win32 side of the window's behaviour suite: the stand-in netstat.exe is
// copied over the system folder's, where the program looks; clicks are BM_CLICK.
#include "support/system_folder.win32.h"
#include "support/test_support.h"
#include "window/window_driver.h"

#include <windows.h>

#include <memory>
#include <string>

namespace window_test {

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
