// The picture loader: reads a picture file without ever waiting on it and decodes it completely.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

#include <initializer_list>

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

// An icon made of raw RGBA images (8 bits a channel, rows top-down, no header), one file
// `base`-N.rgba for each size N, added in the order given, as the asset generator writes them
// beside each icon file. Nothing is decoded, so no image format plug-in is loaded. A file that is
// missing or not of its size adds no image.
QIcon rawIcon(const QString& base, std::initializer_list<int> sizes);

} // namespace tk
