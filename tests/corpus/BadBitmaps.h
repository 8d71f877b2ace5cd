// A corpus of malformed bitmaps: every way a file named *.bmp can be broken that a user may meet.
#pragma once

#include <QString>
#include <QStringList>

namespace corpus {

struct BadBitmap {
    QString name;        // file name, ending in .bmp
    QString what;        // what is wrong with it
    bool listed = true;  // false where the file list never shows the entry (a folder)
    QString because{};   // where not empty: the reason its failure line gives
    bool loads = false;  // true where the format defines the picture after all: it loads and is tested
};

// Writes every case into `folder` and returns them. The unreadable file is made unreadable by its
// permissions for an ordinary user; for root, whom permissions do not stop, it is a link to a file
// whose reading fails.
QList<BadBitmap> writeCorpus(const QString& folder);

// Copies one entry of the corpus as what it is: a link as the same link, a folder, a named pipe
// as a new pipe, a file with its permissions (an unreadable file stays unreadable).
bool copyEntry(const QString& from, const QString& to);

} // namespace corpus
