// The executable's folder, program start and module loading on Windows, through Qt: names there are
// UTF-16 already, and Qt passes them on exactly.
#include "toolkit/platform/Executable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>

namespace tk::platform {

QString executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

StartResult startProgram(const QString& path, std::int64_t& pid)
{
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return StartResult::NotFound;
    if (!file.isExecutable())
        return StartResult::NotExecutable;
    qint64 started = 0;
    if (!QProcess::startDetached(file.absoluteFilePath(), {}, file.absolutePath(), &started))
        return StartResult::Failed;
    pid = started;
    return StartResult::Started;
}

unsigned effectiveUserId()
{
    return 1; // no root account to speak of: nothing is run as one
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

void* loadModuleSymbol(const QString& path, const char* symbol, QString& error)
{
    QLibrary module(path);
    if (QFunctionPointer entry = module.resolve(symbol))
        return reinterpret_cast<void*>(entry);
    error = module.errorString();
    return nullptr;
}

} // namespace tk::platform
