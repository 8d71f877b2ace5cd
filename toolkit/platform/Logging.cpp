// The platform's logging categories: warnings and above by default, debug lines when asked for.
#include "toolkit/platform/Logging.h"

namespace tk::platform {

Q_LOGGING_CATEGORY(lcReaderStack, "tk.reader.stack", QtWarningMsg)
Q_LOGGING_CATEGORY(lcX11Reader, "tk.reader.x11", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGrabReader, "tk.reader.grab", QtWarningMsg)
Q_LOGGING_CATEGORY(lcScreenCastReader, "tk.reader.screencast", QtWarningMsg)
Q_LOGGING_CATEGORY(lcX11Backend, "tk.backend.x11", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWin32Backend, "tk.backend.win32", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGenericBackend, "tk.backend.generic", QtWarningMsg)

} // namespace tk::platform
