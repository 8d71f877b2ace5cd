// Keeping a Windows machine awake: the execution state of the user-interface thread, which holds
// off sleep and the screen's power-down while any inhibit is held.
#include "toolkit/platform/Platform.h"

#include <windows.h>

#include <set>

namespace tk::platform {

namespace {

std::set<std::uint64_t>& held()
{
    static std::set<std::uint64_t> handles;
    return handles;
}

} // namespace

std::uint64_t beginIdleInhibit(const QString&, const QString&)
{
    // The call answers with the state before it, which may be none at all (0): that is no
    // failure, and the state asked for is in force either way, so it is always lifted again.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    static std::uint64_t last = 0;
    held().insert(++last);
    return last;
}

void endIdleInhibit(std::uint64_t handle)
{
    if (held().erase(handle) && held().empty())
        SetThreadExecutionState(ES_CONTINUOUS);
}

bool idleInhibitHeld(std::uint64_t handle)
{
    return held().count(handle) != 0;
}

void endIdleInhibits()
{
    held().clear();
    SetThreadExecutionState(ES_CONTINUOUS);
}

} // namespace tk::platform
