// Where the keyboard goes when a sheet, prompt, alert or popover comes and goes, and the
// ring that shows which control has it. One watcher on the application does both, so no
// sheet has to remember:
// - a dialog or popover that shows gives the keyboard to its first field, or else to its
//   default button, or else to its first control, unless it has chosen a control itself;
// - when it hides, the control that had the keyboard before it showed (its opener) gets it
//   back and the opener's window is activated again, unless the user went to another window;
// - Ctrl+W closes a dialog in front, as Escape does, else the active window;
// - Return and Enter press the focused button, as Space does, in dialogs too (never
//   another one, such as the default);
// - while the keyboard is being used (Tab, arrows, a sheet that took it), the focused control
//   wears a ring in the theme's accent colour; a list wears it around its current row. A click
//   hides the ring until the keyboard moves the focus again.
// Main thread only.
#pragma once

class QApplication;
class QObject;
class QWidget;

namespace vantel::KeyboardFocus {

// Installs the watcher on the application, once (later calls give the same watcher).
// Deleting the watcher takes it off again.
QObject* install(QApplication& application);

// The control a window that shows now gives the keyboard to: its first enabled, visible
// text field, else its default button, else the first control that takes the keyboard by Tab.
QWidget* firstControl(QWidget* window);

// Escape and Ctrl+W close this window (a window that is not the app's main one: Settings,
// Backup & Export). A sheet in front of it takes them first.
void closesWithKeys(QWidget* window);

// The ring's widget while it is shown (for tests and screenshots), else none.
QWidget* ring();

}  // namespace vantel::KeyboardFocus
