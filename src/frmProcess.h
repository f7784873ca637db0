// The connection window: one button that runs netstat and a read-only box that
// shows what it printed.
#pragma once

#include "ui/forms.h"

#include <string>

// The window lists the open TCP and UDP connections and listening ports. That is
// what Windows' "netstat -a -n" prints; net-tools' netstat on Linux adds the
// UNIX domain sockets after them, hundreds on a desktop, and the box would end
// scrolled to those. Its TCP and UDP selectors keep every TCP and UDP socket,
// IPv4 and IPv6, and leave out the rest.
#ifdef _WIN32
inline constexpr char kNetstatCommandLine[] = "netstat -a -n";
#else
inline constexpr char kNetstatCommandLine[] = "netstat -a -n -t -u";
#endif

class TfrmVarnolt : public ui::TForm {
public: // published
    ui::TButton* cmdShowIT = nullptr;
    ui::TMemo* TAusgabe = nullptr;
    void cmdShowITClick(ui::TObject* Sender);

    static const char* ClassName() { return "TfrmVarnolt"; }
    static void Publish(ui::TPublisher<TfrmVarnolt>& publish) {
        publish.Field("cmdShowIT", &TfrmVarnolt::cmdShowIT);
        publish.Field("TAusgabe", &TfrmVarnolt::TAusgabe);
        publish.Method("cmdShowITClick", &TfrmVarnolt::cmdShowITClick);
    }

private:
    friend class TfrmVarnoltProbe; // tests reach RunCaptured through it
    // `Prepared`, when given, is handed standard output as it comes.
    bool RunCaptured(const std::string& CommandLine, ui::TStringList& OutputLines,
                     ui::TStringList& ErrorLines, ui::TMemoPreparation* Prepared = nullptr);
};

extern TfrmVarnolt* frmVarnolt;
