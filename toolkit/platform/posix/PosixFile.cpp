// Reading a file on POSIX systems: one descriptor, opened without waiting, and asked its type.
#include "toolkit/platform/File.h"

#include "toolkit/core/FileNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk::platform {

namespace {

// What a path that is not a regular file names.
QString notAFile(mode_t mode)
{
    // The order of these tests does not matter, since a mode carries exactly one file type.
    if (S_ISDIR(mode))
        return QStringLiteral("a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe, not a file");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device, not a file");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket, not a file");
    return QStringLiteral("not a regular file");
}

FileRead unreadable(const QString& why)
{
    return {FileRead::Outcome::Unreadable, {}, why};
}

FileRead systemError(int error)
{
    return unreadable(QString::fromLocal8Bit(std::strerror(error)));
}

// Sole owner of an open descriptor: readFile has many returns, and each one closes the file
// through the destructor. Copying is deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

FileRead readFile(const QString& path, qint64 limit, PastLimit pastLimit)
{
    const QByteArray name = fileNameBytes(path); // the very bytes a listed name was read as
    int fd = -1;
    do {
        // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before its
        // type could be asked. O_NOCTTY keeps a terminal from becoming the process's controlling
        // one.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kept before stat below, which may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {FileRead::Outcome::Missing, {}, {}};
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return unreadable(notAFile(st.st_mode)); // a socket cannot be opened at all
        return systemError(error);
    }
    const Descriptor file(fd);
    struct stat st {};
    // Asked of the descriptor and not of the path, so type and size belong to the file that was
    // opened even if the name now leads elsewhere. A folder opens for reading without error and is
    // turned away by the next test.
    if (::fstat(fd, &st) != 0)
        return systemError(errno);
    if (!S_ISREG(st.st_mode))
        return unreadable(notAFile(st.st_mode));
    const bool cut = pastLimit == PastLimit::Cut;
    if (!cut && st.st_size > limit)
        return {FileRead::Outcome::TooLarge, {}, {}};

    // Read up to one byte past the limit to tell a file that holds more than it says.
    QByteArray bytes;
    qint64 used = 0;
    // The extra byte lets a file of unchanged size end without growing the buffer: 40 bytes give a
    // buffer of 41, one read fills 40 and the next returns 0. A reported size of 0 proves nothing,
    // as files under /proc show, so reading starts with up to 64 KiB.
    bytes.resize(cut ? limit : st.st_size > 0 ? st.st_size + 1 : std::min<qint64>(64 * 1024, limit + 1));
    while (true) {
        if (used == bytes.size()) {
            if (cut)
                break;
            if (used > limit)
                return {FileRead::Outcome::TooLarge, {}, {}};
            // Doubles up to limit + 1, so a full buffer of that size proves the file too large.
            // With a limit of 100, a full 41 bytes become 82, then 101.
            bytes.resize(std::min<qint64>(used * 2, limit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return unreadable(QStringLiteral("the file has no data to give without waiting"));
            return systemError(errno);
        }
        used += n;
    }
    if (!cut && used > limit)
        return {FileRead::Outcome::TooLarge, {}, {}};
    bytes.truncate(used);
    return {FileRead::Outcome::Read, std::move(bytes), {}};
}

} // namespace tk::platform
