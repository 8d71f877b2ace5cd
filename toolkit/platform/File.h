// Reading a file that may be anything a user can name: bounded, and never waiting on it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tk::platform {

// What a read of a file gave: its bytes, or which way it failed.
struct FileRead {
    enum class Outcome {
        Read,       // `bytes` holds what was read
        Missing,    // there is no such file
        TooLarge,   // the file holds more than the limit (PastLimit::Fails only)
        Unreadable, // `why` says why: what the path names where it is no regular file (a folder, a
                    // named pipe, a device), no data to give without waiting, or the system's reason
    };
    Outcome outcome = Outcome::Read;
    QByteArray bytes;
    QString why;
};

// What a read does with a file longer than its limit: fails, or reads the first `limit` bytes.
enum class PastLimit { Fails, Cut };

// Reads at most `limit` bytes of the regular file at `path` (a name as core/FileNames.h keeps
// it). Opening never waits (a named pipe without a writer would hold the open), the file's type is
// taken from what was opened, so that nothing can be swapped in between, and no read waits: a
// file that has no data ready, as some kernel files do, fails instead. A file's stated size is not
// trusted (kernel files say 0 bytes): with PastLimit::Fails the read goes on to one byte past the
// limit to tell.
FileRead readFile(const QString& path, qint64 limit, PastLimit pastLimit);

} // namespace tk::platform
