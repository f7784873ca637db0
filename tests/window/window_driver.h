// What the window's behaviour suite needs of a form-layer backend. Everything
// else about a press is the same on both platforms and is tested once, in
// window_behaviour.cpp; each backend's test program implements these.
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
void ShowAndActivate(TfrmVarnolt& form);

// Presses the button the way the platform delivers a click, and lets every
// resulting message or event run.
void Click(TfrmVarnolt& form);

// While the returned object lives, "netstat" cannot be started.
std::shared_ptr<void> NetstatThatCannotStart();

} // namespace window_test
