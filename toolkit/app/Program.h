// What a program built on the toolkit calls to start, end, find its folder, start another program
// and tell the time. The runtime's DoEvents and MsgBox come with it, as every program uses them.
#pragma once

#include "toolkit/runtime/Handlers.h"
#include "toolkit/runtime/Pump.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tk {

class Form;

// What a program tells the toolkit about itself before its start-up form runs.
struct ProgramInfo {
    QString title;            // shown on message boxes that the toolkit raises itself
    bool needsX11 = false;    // the program reads the screen and places windows itself
};

// Starts the program: creates the application object (choosing the X11 platform where a
// Wayland session also offers an X display), lets `startup` name the start-up form, runs
// its Load handler, shows it, and runs the event loop until the last form is unloaded.
int run(int& argc, char** argv, const ProgramInfo& info, const std::function<Form&()>& startup);

// Ends the program at once: every window goes, no Unload handler runs. Works anywhere,
// inside a Load handler or a nested event pump too.
[[noreturn]] void End();

// While it lives, the desktop is asked not to suspend the machine or blank the screen for
// idleness, for a long job that the user watches without touching anything; `application` and
// `reason` are what the desktop may show of it. Where no desktop service answers, nothing is held
// and the job goes on all the same; a desktop service that is slow to answer holds nothing up.
// End lifts it too.
class KeepAwake {
public:
    KeepAwake(const QString& application, const QString& reason);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;
    // Whether the desktop has taken the request by now: it is asked without waiting for its
    // answer, which may still be on its way.
    bool held() const;

private:
    std::uint64_t m_handle = 0;
};

// The running executable's folder, resolved through links; no trailing separator except at the
// root of the file system.
QString AppPath();

// Starts a program by path without a shell and without waiting; AppWindowStyle::NormalFocus asks
// for a normal, focused window. Fails (tk::Error) on a missing or non-executable file or a failed
// start. Returns the process identifier.
double Shell(const QString& path, int windowStyle);

// The current date and time in the locale's general date format (short date, then time).
QString Now();

// The platform's own executable name: "kestrom" here, "kestrom.exe" on Windows.
QString executableName(const QString& baseName);

// The native folder separator.
QChar nativeSeparator();

namespace testing {
// Pretends the executable lives in `folder` (empty restores the real one).
void setAppPath(const QString& folder);
} // namespace testing

} // namespace tk
