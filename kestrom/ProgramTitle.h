// What the stability tester tells about itself: its title, on its message boxes.
#pragma once

#include <QString>

namespace kestrom {

inline QString programTitle() { return QStringLiteral("Kestrom 1.0"); }

} // namespace kestrom
