// The connection window: one button that runs netstat and a read-only box that
// shows what it printed.
#pragma once

#include "ui/forms.h"

#include <string>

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
    bool RunCaptured(const std::string& CommandLine, ui::TStringList& OutputLines,
                     ui::TStringList& ErrorLines);
};

extern TfrmVarnolt* frmVarnolt;
