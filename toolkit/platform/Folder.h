// A folder's entries as a file list shows them.
#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace tk::platform {

// The names of the entries of `folder` that `wanted` accepts, in the order the system gives them,
// among those a file list shows: everything but folders, links to folders and hidden entries
// (plain files, links to files, dangling links, and on Unix named pipes, sockets and devices).
// Names are the file system's own (see core/FileNames.h on Unix). `wanted` is asked first, so that
// only an accepted link or an entry of a kind the folder does not tell costs a look at the file;
// nothing else is looked at. A folder that cannot be read has no entries.
std::vector<QString> entriesOf(const QString& folder, const std::function<bool(QStringView)>& wanted);

} // namespace tk::platform
