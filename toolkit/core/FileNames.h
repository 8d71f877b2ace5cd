// File names as text: the bytes a Unix file system holds, kept exactly in a QString.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tk {

// A Unix file name is any string of bytes; most are UTF-8, and Qt's own conversion turns each byte
// that is not into a replacement character, which names no file. Here every such byte b becomes
// the lone surrogate U+DC00 + b (U+DC80..U+DCFF) instead, which no UTF-8 text can decode to, so
// that a name travels as text (joined to a folder, kept in a list) and fileNameBytes gives back
// exactly the bytes read. Valid UTF-8 decodes as usual.
QString fileNameFromBytes(QByteArrayView bytes);
// The bytes that name the file: UTF-8, with each byte kept by fileNameFromBytes put back.
QByteArray fileNameBytes(QStringView name);
// The text to show for a name or a text that holds one: each kept byte (and any other lone
// surrogate) as the replacement character U+FFFD.
QString shownFileName(QStringView name);

} // namespace tk
