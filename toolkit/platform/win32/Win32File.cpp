// Reading a file on Windows, through Qt's file calls.
#include "toolkit/platform/File.h"

#include <QFile>
#include <QFileInfo>

namespace tk::platform {

// Rules out missing paths and non-files, then reads at most one byte past the limit, so an
// oversized file is not loaded whole.
FileRead readFile(const QString& path, qint64 limit, PastLimit pastLimit)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {FileRead::Outcome::Missing, {}, {}};
    if (!info.isFile())
        return {FileRead::Outcome::Unreadable, {},
                info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file")};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {FileRead::Outcome::Unreadable, {}, f.errorString()};
    const bool cut = pastLimit == PastLimit::Cut;
    // With a limit of 10 this asks for 11 bytes unless cutting: an eleventh proves the file too
    // long, exactly 10 pass.
    QByteArray bytes = f.read(cut ? limit : limit + 1);
    // A failed read and an empty file can both give no bytes; only the error state tells them
    // apart.
    if (f.error() != QFileDevice::NoError)
        return {FileRead::Outcome::Unreadable, {}, f.errorString()};
    if (!cut && bytes.size() > limit)
        return {FileRead::Outcome::TooLarge, {}, {}};
    return {FileRead::Outcome::Read, std::move(bytes), {}};
}

} // namespace tk::platform
