// Varnolt: shows the computer's open TCP and UDP connections and listening ports.
// The command line is not read.
#include "frmProcess.h"

int main() {
    ui::TApplication application;
    application.Initialize();
    // The program's desktop entry on Linux, share/applications/varnolt.desktop.
    application.SetDesktopFileName("varnolt");
    application.CreateForm(frmVarnolt);
    application.Run();
    return 0;
}
