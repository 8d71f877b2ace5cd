// A corpus of malformed bitmaps: every way a file named *.bmp can be broken that a user may meet.
#pragma once

#include <QString>
#include <QStringList>

namespace corpus {

struct BadBitmap {
    QString name;        // file name, ending in .bmp
    QString what;        // what is wrong with it
    bool listed = true;  // false where the file list never shows the entry (a folder)
};

// Writes every case into `folder` and returns them. The unreadable file is made unreadable by its
// permissions for an ordinary user; for root, whom permissions do not stop, it is a link to a file
// whose reading fails.
QList<BadBitmap> writeCorpus(const QString& folder);

} // namespace corpus
