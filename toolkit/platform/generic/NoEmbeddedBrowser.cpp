// Platforms whose pages are shown by the toolkit's web engine module: no browser control of the
// window system's.
#include "toolkit/platform/Browser.h"

namespace tk::platform {

bool hasEmbeddedBrowser()
{
    return false;
}

std::unique_ptr<EmbeddedBrowser> makeEmbeddedBrowser(QWidget*, QString* why)
{
    if (why)
        *why = QStringLiteral("this platform has no browser control of its own");
    return nullptr;
}

} // namespace tk::platform
