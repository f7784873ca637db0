// Lets the window tests reach the form's private capture routine.
#pragma once

#include "frmProcess.h"

#include <string>

class TfrmVarnoltProbe {
public:
    static bool RunCaptured(TfrmVarnolt& form, const std::string& command_line,
                            ui::TStringList& output, ui::TStringList& errors) {
        return form.RunCaptured(command_line, output, errors);
    }
};
