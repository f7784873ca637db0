// What the Win32 backend's files share: the native state behind a form and a
// control, and the few calls one job makes into another.
// The backend's jobs, one file each:
//   forms.win32.cpp        the form and its controls, the form's window procedure
//   autoscroll.win32.cpp   the form's own scroll bars, the wheel over the form
//   keyboard.win32.cpp     the focus, Tab, Shift+Tab, Enter and Ctrl+A
//   application.win32.cpp  the application, its own window (application.win32.h),
//                          its message loop, message boxes
//   codepage.win32.cpp     a console's OEM code page, line by line, to the wide
//                          API (codepage.win32.h)
#pragma once

#include "base/owned.windows.h"
#include "ui/autoscroll.h"
#include "ui/forms.h"

#include <windows.h>

namespace ui {

struct TControl::Native {
    HWND hwnd = nullptr;
    TBounds design; // after DPI scaling, with the form scrolled to its origin
    // A hidden STATIC that names the control for screen readers, which take an
    // EDIT's name from the STATIC right before it in the z order; or null.
    HWND label = nullptr;
};

struct TForm::Native {
    HWND hwnd = nullptr;
    base::Font font;
    int scale_numerator = 1; // controls scale by measured text height / designed
    int scale_denominator = 1;
    HWND focus = nullptr; // the control to give the focus back on activation
    SIZE extent{0, 0};    // what the controls need; less client area gets scroll bars
    autoscroll::Bars bars; // as last decided for the client area
    POINT scroll{0, 0};
    autoscroll::WheelLines wheel_horizontal; // parts of a notch not yet scrolled
    autoscroll::WheelLines wheel_vertical;
    bool updating_scroll_bars = false;
};

namespace win32 {

// --- forms.win32.cpp
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// The form behind one of our form windows.
TForm* FormOf(HWND hwnd);
// By handle among the form's own controls, so a window that is not ours (a
// message box's button, say) is never taken for one.
TControl* ControlOf(const TForm& form, HWND hwnd);

// --- autoscroll.win32.cpp
// Shows or hides the form's scroll bars for its client area and keeps the
// controls at their design place, less the part scrolled away.
void UpdateScrollBars(TForm& form);
// Handles the form's resizing, its own bars' requests and the wheel turned
// over it; true when the message needs no more handling.
bool ScrollMessage(TForm& form, UINT message, WPARAM wparam, LPARAM lparam);
// Scrolls so that the form's control `control` shows, when the way it got the
// focus brings it into view (ui/autoscroll.h decides both).
void ScrollInView(TForm& form, HWND control, autoscroll::FocusCause cause);

// --- keyboard.win32.cpp
// Gives the focus to a control when the form is activated, and keeps which
// one had it when the form is left; true when the message needs no more handling.
bool FocusMessage(TForm& form, UINT message, WPARAM wparam);
// Handles the keys a form answers itself before the message is translated;
// true when `message` was one of them.
bool HandleFormKey(const MSG& message);

// --- application.win32.cpp
// True while the application's message loop runs: only then does closing the
// main form end it.
bool MessageLoopRunning();

} // namespace win32
} // namespace ui
