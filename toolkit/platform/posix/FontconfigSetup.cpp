// Font set-up where Qt's fonts come from fontconfig: its configuration read on a thread.
#include "toolkit/platform/FontSetup.h"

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
    // FcInit loads the default configuration once per process and keeps it; when Qt asks for it
    // later it is there. Should Qt ask while this still runs, each builds one and the first to
    // finish is kept, which costs time but nothing else.
    setupThread() = std::thread([] { FcInit(); });
}

void endFontSetup()
{
    if (setupThread().joinable())
        setupThread().join();
}

} // namespace tk::platform
