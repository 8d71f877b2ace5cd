// Opening the screen-cast module, which lies beside the executable.
#pragma once

#include "toolkit/platform/screencast/ScreenCast.h"

#include <QString>

#include <functional>
#include <memory>

namespace tk::screencast {

// A new cast, not yet started, from the module; null with `why` set when the module is missing or
// cannot be loaded. The module stays loaded for the rest of the program once opened.
std::unique_ptr<ScreenCast> createScreenCast(QString* why);

// Whether the module has been opened in this process (it is opened only when a cast is made).
bool moduleLoaded();

namespace testing {
// Opens the module from `path` instead of the program's folder (empty restores that).
void setModulePath(const QString& path);
// Makes createScreenCast give what `make` gives instead of opening the module (an empty function
// restores the module).
void setScreenCastFactory(std::function<std::unique_ptr<ScreenCast>(QString* why)> make);
} // namespace testing

} // namespace tk::screencast
