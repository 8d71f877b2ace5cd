// A folder's entries on Windows, through Qt: names there are UTF-16 already, and Qt's listing keeps
// them exactly.
#include "toolkit/platform/Folder.h"

#include <QDir>

namespace tk::platform {

std::vector<QString> entriesOf(const QString& folder, const std::function<bool(QStringView)>& wanted)
{
    std::vector<QString> names;
    const QStringList all = QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : all) {
        if (wanted(name))
            names.push_back(name);
    }
    return names;
}

} // namespace tk::platform
