// The platform's logging categories, one per backend and reader, for a user's bug report: silent
// by default, and on without a rebuild through QT_LOGGING_RULES, all of them with
// "tk.*.debug=true", the readers' with "tk.reader.*.debug=true", one with its name.
#pragma once

#include <QLoggingCategory>

namespace tk::platform {

Q_DECLARE_LOGGING_CATEGORY(lcReaderStack)      // tk.reader.stack: the readers chosen, what each run was told, failed reads
Q_DECLARE_LOGGING_CATEGORY(lcX11Reader)        // tk.reader.x11: how the X server is read, covering windows, the compositor
Q_DECLARE_LOGGING_CATEGORY(lcGrabReader)       // tk.reader.grab: Qt's screen grab
Q_DECLARE_LOGGING_CATEGORY(lcScreenCastReader) // tk.reader.screencast: the screen-cast module
Q_DECLARE_LOGGING_CATEGORY(lcX11Backend)       // tk.backend.x11
Q_DECLARE_LOGGING_CATEGORY(lcWin32Backend)     // tk.backend.win32
Q_DECLARE_LOGGING_CATEGORY(lcGenericBackend)   // tk.backend.generic

} // namespace tk::platform
