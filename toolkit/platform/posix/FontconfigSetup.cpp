// Font set-up where Qt's fonts come from fontconfig: its configuration and Qt's font list read on a
// thread.
#include "toolkit/platform/FontSetup.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <thread>

namespace tk::platform {

namespace {

std::thread& setupThread()
{
    static std::thread thread;
    return thread;
}

} // namespace

void beginFontSetup()
{
    if (setupThread().joinable())
        return;
    setupThread() = std::thread([] {
        // FcInit loads the default configuration once per process and keeps it. Asking the font
        // database for its families fills it from that configuration, under the database's own
        // lock: a layout on the application's thread meanwhile waits for the list and then uses it.
        FcInit();
        QFontDatabase::families();
    });
}

void endFontSetup()
{
    if (setupThread().joinable())
        setupThread().join();
}

} // namespace tk::platform
