// Font set-up where the platform's fonts need no reading ahead: nothing to do.
#include "toolkit/platform/FontSetup.h"

namespace tk::platform {

void beginFontSetup()
{
}

void endFontSetup()
{
}

} // namespace tk::platform
