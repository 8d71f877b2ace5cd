// A folder's entries on Unix: one pass of readdir, which names each entry's type.
#include "toolkit/platform/Folder.h"

#include "toolkit/core/FileNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk::platform {

std::vector<QString> entriesOf(const QString& folder, const std::function<bool(QStringView)>& wanted)
{
    std::vector<QString> names;
    const QByteArray path = fileNameBytes(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* bytes = entry->d_name;
        if (bytes[0] == '.')
            continue; // hidden, and the folder itself and its parent
        if (entry->d_type == DT_DIR)
            continue;
        QString name = fileNameFromBytes(bytes);
        if (!wanted(name))
            continue;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Where a link leads (a dangling one is listed), or what a file system that does not
            // say is.
            struct stat st {};
            if (::fstatat(::dirfd(dir), bytes, &st, 0) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

} // namespace tk::platform
