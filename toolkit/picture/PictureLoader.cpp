// The picture loader: a bounded read that never waits, the BMP checks, then the decoder.
#include "toolkit/picture/PictureLoader.h"

#include "toolkit/core/Error.h"
#include "toolkit/core/FileNames.h"
#include "toolkit/picture/BitmapCheck.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace tk {

namespace {

constexpr qint64 kMaxPicturePixels = 16LL * 1024 * 1024;     // 4096 x 4096
constexpr qint64 kMaxPictureFileBytes = 256LL * 1024 * 1024;
// What pictureSize reads of a file: every format's header, a BMP's palette included.
constexpr qint64 kPictureHeadBytes = 64 * 1024;

Error notFound(const QString& path)
{
    return Error(ErrorNumber::FileNotFound, QStringLiteral("File not found: %1").arg(path));
}

Error invalid(const QString& path, const QString& why)
{
    return Error(ErrorNumber::InvalidPicture, QStringLiteral("Invalid picture: %1 (%2)").arg(path, why));
}

Error tooLarge(const QString& path)
{
    return invalid(path, QStringLiteral("the file is too large for a picture"));
}

#if defined(Q_OS_UNIX)

// What a path that is not a regular file names.
QString notAFile(mode_t mode)
{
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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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

// Opening never waits (a named pipe without a writer would hold the open), the type is taken
// from the opened descriptor, so nothing can be swapped in between, and no read waits: a file
// that has no data ready, as some kernel files do, fails instead. With `head`, only that many
// bytes at most are read, and a longer file is no fault.
QByteArray readPictureFile(const QString& path, qint64 head = -1)
{
    const QByteArray name = fileNameBytes(path); // the very bytes a listed name was read as
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw notFound(path);
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw invalid(path, notAFile(st.st_mode)); // a socket cannot be opened at all
        throw invalid(path, systemError(error));
    }
    const Descriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw invalid(path, systemError(errno));
    if (!S_ISREG(st.st_mode))
        throw invalid(path, notAFile(st.st_mode));
    if (head < 0 && st.st_size > kMaxPictureFileBytes)
        throw tooLarge(path);

    // A regular file may still hold more than it says (kernel files say 0 bytes): read up to one
    // byte past the limit to tell.
    QByteArray bytes;
    qint64 used = 0;
    bytes.resize(head >= 0 ? head : st.st_size > 0 ? st.st_size + 1 : 64 * 1024);
    while (true) {
        if (used == bytes.size()) {
            if (head >= 0)
                break;
            if (used > kMaxPictureFileBytes)
                throw tooLarge(path);
            bytes.resize(std::min<qint64>(used * 2, kMaxPictureFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw invalid(path, QStringLiteral("the file has no data to give without waiting"));
            throw invalid(path, systemError(errno));
        }
        used += n;
    }
    if (head < 0 && used > kMaxPictureFileBytes)
        throw tooLarge(path);
    bytes.truncate(used);
    return bytes;
}

#else

QByteArray readPictureFile(const QString& path, qint64 head = -1)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw notFound(path);
    if (!info.isFile())
        throw invalid(path, info.isDir() ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw invalid(path, f.errorString());
    const QByteArray bytes = f.read(head >= 0 ? head : kMaxPictureFileBytes + 1);
    if (f.error() != QFileDevice::NoError)
        throw invalid(path, f.errorString());
    if (head < 0 && bytes.size() > kMaxPictureFileBytes)
        throw tooLarge(path);
    return bytes;
}

#endif

QString tooManyPixels(const QSize& size)
{
    return QStringLiteral("%1 x %2 pixels is too large").arg(size.width()).arg(size.height());
}

} // namespace

QSize pictureSize(const QString& path)
{
    QByteArray head = readPictureFile(path, kPictureHeadBytes);
    std::int64_t width = 0, lines = 0;
    if (bitmapSize(head, width, lines)) {
        // Read as plainBitmap reads it; a size that is no picture is left to the loading.
        if (width <= 0 || lines == 0)
            return {};
        if (width > kMaxPicturePixels || lines > kMaxPicturePixels || width * lines > kMaxPicturePixels)
            throw invalid(path, QStringLiteral("%1 x %2 pixels is too large").arg(width).arg(lines));
        return QSize(static_cast<int>(width), static_cast<int>(lines));
    }
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPicturePixels)
        throw invalid(path, tooManyPixels(size));
    return size.isValid() ? size : QSize();
}

QImage loadPicture(const QString& path)
{
    QByteArray bytes = readPictureFile(path);
    const QString problem = plainBitmap(bytes, kMaxPicturePixels);
    if (!problem.isEmpty())
        throw invalid(path, problem);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Refuse absurd sizes before decoding; a broken header must not eat the memory.
    const QSize size = reader.size();
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPicturePixels)
        throw invalid(path, tooManyPixels(size));
    QImage image = reader.read();
    if (image.isNull())
        throw invalid(path, reader.errorString());
    // The surface works in opaque colours; a decoder may leave the unused byte of a pixel unset.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

QIcon rawIcon(const QString& base, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        QFile file(QStringLiteral("%1-%2.rgba").arg(base).arg(size));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = file.readAll();
        if (data.size() != qsizetype(size) * size * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar*>(data.constData()), size, size, size * 4,
                           QImage::Format_RGBA8888);
        // fromImage copies the pixels before the data goes.
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace tk
