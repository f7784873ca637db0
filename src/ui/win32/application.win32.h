// The application's own window on Windows: the one window of the program that
// the taskbar and Alt+Tab show, captioned with the title and showing MAINICON.
// It takes no room on screen. The main form is owned by it, so the form itself
// gets no taskbar button; minimising the form minimises this window and hides
// the form, and restoring this window brings the form back.
#pragma once

#include "ui/forms.h"

#include <windows.h>

#include <string>

namespace ui {

struct TApplication::Native {
    Native() = default;
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    // Creates the window and shows it; before any form, which it is to own.
    void CreateWindowFor(const std::string& title);
    // Shows the main form as the process's show command asks: maximised,
    // minimised-inactive (the application minimised, the form waiting for its
    // restore) or normal.
    void ShowMainForm(TForm& main);

    HWND hwnd = nullptr;
    // The form was hidden by a minimise (or waits for the first restore).
    bool form_hidden = false;
};

} // namespace ui
