// Program-wide services: start-up, End, event pumping, message box, program launch, paths.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace tk {

class Form;

// What a program tells the toolkit about itself before its start-up form runs.
struct ProgramInfo {
    QString title;            // shown on message boxes that the toolkit raises itself
    bool needsX11 = false;    // the program reads the screen and places windows itself
};

// Which display the program can use, decided from the environment before the application exists.
enum class DisplayChoice { Ok, WaylandOnly, None };
// An explicit choice by the user (QT_QPA_PLATFORM) stands; otherwise an X display is preferred and
// chosen (in a Wayland session that is the compositor's X server). WaylandOnly: a Wayland session
// without an X display, which a program that needs X11 cannot use.
DisplayChoice choosePlatform(bool needsX11);

// Starts the program: creates the application object (choosing the X11 platform where a
// Wayland session also offers an X display), lets `startup` name the start-up form, runs
// its Load handler, shows it, and runs the event loop until the last form is unloaded.
int run(int& argc, char** argv, const ProgramInfo& info, const std::function<Form&()>& startup);

// Makes the toolkit's default font (see defaultFont()) the application's font, and keeps it so
// when a platform theme or a desktop-wide setting changes the application font later.
void installDefaultFont();

// Ends the program at once: every window goes, no Unload handler runs. Works anywhere,
// inside a Load handler or a nested event pump too.
[[noreturn]] void End();

// Handles every pending event once, then returns. Handlers of other windows run nested in here.
// Every pump carries out the toolkit's own pending moves and paints first. One that found none of
// them, less than kPumpGate after the end of the last one that handled events, returns without
// handling events: what is pending then waits for the next pump, at most that much longer
// (testing::setPumpGate changes the interval; 0 handles events every time).
void DoEvents();
constexpr std::chrono::microseconds kPumpGate{250};

// A failure that reached the toolkit: a message box with its description, then the program
// ends with a non-zero status.
[[noreturn]] void fatal(const QString& description);

// Runs an event handler the way the toolkit calls every handler: a failure it lets pass ends
// the program through fatal().
void invokeHandler(const std::function<void()>& handler);

// The running executable's folder, resolved through links; no trailing separator except at the
// root of the file system.
QString AppPath();

// Message box with a prompt, a buttons value (0: OK alone) and a title; modal. Returns the
// button pressed (1 for OK). With an owner window the box is placed over it and stays above it
// until it is closed.
int MsgBox(const QString& prompt, int buttons, const QString& title, QWidget* owner = nullptr);

// Starts a program by path without a shell and without waiting; window style 1 asks for a
// normal, focused window. Fails (tk::Error) on a missing or non-executable file or a failed
// start. Returns the process identifier.
double Shell(const QString& path, int windowStyle);

// The current date and time in the locale's general date format (short date, then time).
QString Now();

// The platform's own executable name: "kestrom" here, "kestrom.exe" on Windows.
QString executableName(const QString& baseName);

// The native folder separator.
QChar nativeSeparator();

namespace testing {
using MessageBoxHook = std::function<int(const QString& prompt, int buttons, const QString& title)>;
// Replaces the modal message box (pass an empty function to restore it).
void setMessageBoxHook(MessageBoxHook hook);
// Pretends the executable lives in `folder` (empty restores the real one).
void setAppPath(const QString& folder);
// The interval of DoEvents's time gate; 0 makes every pump handle pending events, as tests that
// count pumps need; kPumpGate restores it.
void setPumpGate(std::chrono::microseconds gate);
} // namespace testing

} // namespace tk
