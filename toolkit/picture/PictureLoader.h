// The picture loader: reads a picture file without ever waiting on it and decodes it completely.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace tk {

// Loads a picture file (BMP and the other formats Qt reads). Fails on a missing or unreadable
// file, on anything that is not a regular file (a folder, a named pipe, a device), on a file that
// has no data to give without waiting, and on a broken picture; the caller's previous picture is
// untouched then. Every pixel of a picture it returns is defined by the file.
QImage loadPicture(const QString& path);

// The size in pixels that a picture file's header gives, read from the head of the file without
// decoding the picture; an invalid size where the header does not tell. Fails as loadPicture
// does on a file it cannot read and on a size too large for any picture.
QSize pictureSize(const QString& path);

} // namespace tk
