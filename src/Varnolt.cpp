// Varnolt: shows the computer's open TCP and UDP connections and listening ports.
// The command line is not read.
#include "frmProcess.h"

#include <exception>
#include <stdexcept>

int main() {
    try {
        ui::TApplication application;
        application.Initialize();
        // The program's desktop entry on Linux, share/applications/varnolt.desktop.
        application.SetDesktopFileName("varnolt");
        application.CreateForm(frmVarnolt);
        application.Run();
    } catch (const std::exception& error) {
        return ui::StartFailed(error);
    } catch (...) {
        return ui::StartFailed(std::runtime_error("Unknown exception"));
    }
    return 0;
}
