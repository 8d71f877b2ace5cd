// Opening our own modules, and the one place that knows the platform's suffix for them.
#include "toolkit/platform/Module.h"

#include "toolkit/platform/Executable.h"

#include <QDir>
#include <QLibrary>

namespace tk::platform {

QString moduleBesideProgram(const QString& name)
{
    // Joined with Qt's forward slash; moduleFile later turns it into the system's separators.
    return executableFolder() + QLatin1Char('/') + name;
}

QString moduleFile(const QString& path)
{
    // A name that already has a library suffix gets no second one: on Linux "web" becomes
    // "web.so", while "web.so" stays as it is.
    if (QLibrary::isLibrary(path))
        return QDir::toNativeSeparators(path);
#if defined(Q_OS_WIN)
    return QDir::toNativeSeparators(path + QStringLiteral(".dll"));
#else
    return path + QStringLiteral(".so");
#endif
}

ModuleEntry openModule(const QString& path, const char* symbol)
{
    ModuleEntry found;
    found.file = moduleFile(path);
    QString why;
    found.entry = loadModuleSymbol(found.file, symbol, why);
    if (found.entry)
        return found;
    // Looked at only after loading has failed, so a successful open skips this check; a missing
    // file leaves `error` empty.
    found.missing = !fileExists(found.file);
    if (!found.missing)
        found.error = why;
    return found;
}

} // namespace tk::platform
