// The picture loader: the platform's bounded read that never waits, the BMP checks, the decoder.
#include "toolkit/picture/PictureLoader.h"

#include "toolkit/core/Error.h"
#include "toolkit/picture/BitmapCheck.h"
#include "toolkit/platform/File.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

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

// The whole file, or with `head` only that many bytes at most (and a longer file is no fault).
QByteArray readPictureFile(const QString& path, qint64 head = -1)
{
    platform::FileRead file = head >= 0 ? platform::readFile(path, head, platform::PastLimit::Cut)
                                        : platform::readFile(path, kMaxPictureFileBytes, platform::PastLimit::Fails);
    switch (file.outcome) {
    case platform::FileRead::Outcome::Read:
        break;
    case platform::FileRead::Outcome::Missing:
        throw notFound(path);
    case platform::FileRead::Outcome::TooLarge:
        throw tooLarge(path);
    case platform::FileRead::Outcome::Unreadable:
        throw invalid(path, file.why);
    }
    return std::move(file.bytes);
}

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
