// Checks of a BMP file's structure that the image decoder lets pass: pixel data cut short or lying
// past the end of the file, and run-length data that runs off its lines or the picture.
#pragma once

#include <QByteArray>
#include <QString>

namespace tk {

// What is wrong with the BMP file `bytes`, or an empty string when nothing is; files that are not
// BMP files are left to the decoder.
QString bitmapProblem(const QByteArray& bytes);

} // namespace tk
