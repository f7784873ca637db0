// What the window's behaviour suite needs of a form-layer backend. What a press
// does the same on both platforms is tested in window_behaviour.cpp, written
// once for both (each backend's end-to-end tests repeat a little of it through
// the real program); each backend's test program implements these.
#pragma once

#include "frmProcess.h"

#include <memory>
#include <string>

namespace window_test {

// The text box's line break: CR LF in a Windows edit control, LF in Qt's box.
extern const char* const kLineBreak;

// Makes the stand-in netstat the one a press finds, with a display to show on.
void PrepareEnvironment();
void RestoreEnvironment();

// Shows the form and waits until it is the active window.
void ShowAndActivate(ui::TForm& form);

// Presses the button the way the platform delivers a click, and lets every
// resulting message or event run.
void Click(TfrmVarnolt& form);

// While the returned object lives, "netstat" cannot be started.
std::shared_ptr<void> NetstatThatCannotStart();

// --- Keyboard and focus -------------------------------------------------------

enum class Key {
    Tab,
    ShiftTab,
    Return,
    KeypadEnter,
    Space,
    Escape,
    Backspace,
    Delete,
    CtrlA,
    CtrlX,
    CtrlV
};

// Presses and releases `key` on the focused control, as the platform delivers
// a key, and lets every resulting message or event run.
void PressKey(Key key);
// Types `text` (ASCII) into the focused control, one character at a time.
void Type(const std::string& text);
// The form's control that has the keyboard focus, or null.
ui::TControl* FocusedControl(ui::TForm& form);
void Focus(ui::TControl& control);
// Presses and releases the left mouse button over the middle of `control`, as
// the platform delivers a click, and lets every resulting message run.
void ClickOn(ui::TControl& control);
void PutOnClipboard(const std::string& text);
// The window a control is a child of.
ui::NativeHandle ParentOf(const ui::TControl& control);
// Activates another window, then the form again, as a person switching to
// another program and back does.
void AwayAndBack(ui::TForm& form);

// --- What a person sees of a control -------------------------------------------

// The font a control's text is drawn in, as the system matched it to the one
// asked for.
struct DrawnFont {
    std::string family;
    int pixel_height = 0; // of the characters, without the space above them
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike_out = false;
};
DrawnFont FontDrawn(const ui::TControl& control);

// Which of its own scroll bars the text box shows.
struct BoxBars {
    bool horizontal = false;
    bool vertical = false;
};
BoxBars BarsShown(const ui::TMemo& memo);
// Whether the box shows any of its text's lines wrapped onto more than one line.
bool AnyLineWraps(const ui::TMemo& memo);
// Whether the box's horizontal bar reaches further than the box is wide.
bool ScrollsSideways(const ui::TMemo& memo);

// --- The form's own scroll bars ---------------------------------------------------

// Gives the form a client area of `width` by `height`, its bars included.
void SetClientSize(ui::TForm& form, int width, int height);

struct Scrolled {
    bool horizontal_bar = false;
    bool vertical_bar = false;
    int x = 0; // the scroll position
    int y = 0;
    int maximum_y = 0;
    int view_width = 0; // the client area the bars leave
    int view_height = 0;
};
Scrolled ScrollState(ui::TForm& form);

// Scrolls both bars to their end, or back to their start, through the bars.
void ScrollToEnd(ui::TForm& form);
void ScrollToStart(ui::TForm& form);

// Turns the mouse wheel over the form's own area, not over a control; `delta`
// counts 120 a notch, positive away from the user.
void TurnWheel(ui::TForm& form, int delta);
// How far one notch scrolls the form on this platform: the system's wheel
// lines of the step a click on a bar's arrow goes.
int NotchPixels();

} // namespace window_test
