// How the toolkit runs event handlers, and what it does with a failure that reaches it: the
// run-time error message box, then the end of the program. The message box lives here too.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tk {

// Runs an event handler the way the toolkit calls every handler: a failure it lets pass ends
// the program through fatal().
void invokeHandler(const std::function<void()>& handler);

// A failure that reached the toolkit: a message box with its description, then the program
// ends with a non-zero status.
[[noreturn]] void fatal(const QString& description);

// The title of the message boxes the toolkit raises itself (the program's name).
void setProgramTitle(const QString& title);

// Message box with a prompt, a buttons value (MsgBoxStyle: OK alone, with an icon or none) and a
// title; modal. Returns the button pressed (MsgBoxResult::Ok). With an owner window the box is placed over it and stays above it
// until it is closed.
int MsgBox(const QString& prompt, int buttons, const QString& title, QWidget* owner = nullptr);

namespace testing {
using MessageBoxHook = std::function<int(const QString& prompt, int buttons, const QString& title)>;
// Replaces the modal message box (pass an empty function to restore it).
void setMessageBoxHook(MessageBoxHook hook);
} // namespace testing

} // namespace tk
