// File list box: folder listing with wildcard patterns, matched and sorted without regard to case.
#include "FileListBox.h"

#include "Error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tk {

void FileListBox::create(const Rect& rect)
{
    // The list serves the program's code only; a hidden widget keeps it in the window's controls.
    auto* placeholder = new QWidget(containerOf(Parent(), nullptr));
    placeholder->setFocusPolicy(Qt::NoFocus);
    attach(placeholder, rect);
}

void FileListBox::setPath(const QString& path)
{
    m_path = path;
    refresh();
}

void FileListBox::setPattern(const QString& pattern)
{
    m_pattern = pattern;
    refresh();
}

std::int16_t FileListBox::ListCount() const
{
    return static_cast<std::int16_t>(std::min<qsizetype>(m_files.size(), std::numeric_limits<std::int16_t>::max()));
}

QString FileListBox::List(std::int16_t index) const
{
    if (index < 0 || index >= m_files.size())
        throw Error(ErrorNumber::InvalidCall, QStringLiteral("Invalid list index %1").arg(index));
    return m_files.at(index);
}

bool FileListBox::matches(const QString& fileName, const QString& pattern)
{
    for (const QString& one : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(one.trimmed()),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch())
            return true;
    }
    return false;
}

void FileListBox::refresh()
{
    m_files.clear();
    if (m_path.isEmpty())
        return;
    // Plain files and links (a dangling link too, so that a broken entry shows up as a failure
    // later instead of vanishing); folders are never listed, and neither are hidden dot files.
    const QDir dir(m_path);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            continue;
        const QString name = entry.fileName();
        if (matches(name, m_pattern))
            m_files.push_back(name);
    }
    std::sort(m_files.begin(), m_files.end(), [](const QString& a, const QString& b) {
        const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
        return byCase != 0 ? byCase < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
}

} // namespace tk
