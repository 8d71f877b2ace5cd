// File list box: folder listing with wildcard patterns, matched and sorted without regard to case.
#include "toolkit/forms/FileListBox.h"

#include "toolkit/core/Error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace tk {

FileListBox::Matcher::Matcher(const QString& pattern)
{
    for (const QString& one : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_parts.emplace_back(QRegularExpression::wildcardToRegularExpression(one.trimmed()),
                             QRegularExpression::CaseInsensitiveOption);
}

bool FileListBox::Matcher::matches(const QString& fileName) const
{
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [&](const QRegularExpression& re) { return re.match(fileName).hasMatch(); });
}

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
    m_listed = false;
}

void FileListBox::setPattern(const QString& pattern)
{
    m_pattern = pattern;
    m_matcher = Matcher(pattern);
    m_listed = false;
}

std::int16_t FileListBox::ListCount() const
{
    return static_cast<std::int16_t>(std::min<qsizetype>(files().size(), std::numeric_limits<std::int16_t>::max()));
}

QString FileListBox::List(std::int16_t index) const
{
    const QStringList& names = files();
    if (index < 0 || index >= names.size())
        throw Error(ErrorNumber::InvalidCall, QStringLiteral("Invalid list index %1").arg(index));
    return names.at(index);
}

bool FileListBox::matches(const QString& fileName, const QString& pattern)
{
    return Matcher(pattern).matches(fileName);
}

const QStringList& FileListBox::files() const
{
    if (m_listed)
        return m_files;
    m_listed = true;
    m_files.clear();
    if (m_path.isEmpty())
        return m_files;
    // Every entry that is not a folder, so that one the program cannot read shows up as a failure
    // later instead of vanishing: plain files, links to them and dangling links, and, through the
    // System filter, named pipes, sockets and devices (and links to them) on Unix. Folders and
    // links to folders are never listed, and neither are hidden dot files.
    const QDir dir(m_path);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            continue;
        const QString name = entry.fileName();
        if (m_matcher.matches(name))
            m_files.push_back(name);
    }
    std::sort(m_files.begin(), m_files.end(), [](const QString& a, const QString& b) {
        const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
        return byCase != 0 ? byCase < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return m_files;
}

} // namespace tk
