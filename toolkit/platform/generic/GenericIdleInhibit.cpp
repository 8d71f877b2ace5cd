// Idle inhibits where the platform has no way to ask for one: nothing is asked.
#include "toolkit/platform/Platform.h"

namespace tk::platform {

std::uint64_t beginIdleInhibit(const QString&, const QString&)
{
    return 0;
}

void endIdleInhibit(std::uint64_t) {}

void endIdleInhibits() {}

bool idleInhibitHeld(std::uint64_t)
{
    return false;
}

} // namespace tk::platform
