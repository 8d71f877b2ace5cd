// File list box: folder listing with wildcard patterns, matched and sorted without regard to case.
#include "toolkit/forms/FileListBox.h"

#include "toolkit/core/Error.h"
#include "toolkit/platform/Folder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tk {

namespace {

// The code point at `i` of `s` (a surrogate pair as one), moving `i` past it.
char32_t nextCodePoint(QStringView s, qsizetype& i)
{
    const char16_t c = s[i].unicode();
    ++i;
    if (QChar::isHighSurrogate(c) && i < s.size() && QChar::isLowSurrogate(s[i].unicode()))
        return QChar::surrogateToUcs4(c, s[i++].unicode());
    return c;
}

// Whether all of `name` matches all of `pattern`, which is case-folded already: '*' stands for
// any run of characters, '?' for any one, every other character for itself in any case. The
// usual walk that goes back only to the last '*': each '*' retried at most once per position
// of the name, so no pattern costs more than its length times the name's.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starP = -1; // just past the last '*' seen
    qsizetype starN = 0;  // where in the name that '*' now ends
    while (n < name.size()) {
        if (p < pattern.size()) {
            qsizetype nextP = p;
            const char32_t pc = nextCodePoint(pattern, nextP);
            if (pc == U'*') {
                starP = p = nextP;
                starN = n;
                continue;
            }
            qsizetype nextN = n;
            const char32_t nc = nextCodePoint(name, nextN);
            if (pc == U'?' || pc == QChar::toCaseFolded(nc)) {
                p = nextP;
                n = nextN;
                continue;
            }
        }
        if (starP < 0)
            return false;
        // The last '*' takes one more character of the name.
        nextCodePoint(name, starN);
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// A name to sort, with its ASCII letters in lower case where all of it is ASCII.
struct SortEntry {
    QString name;
    QByteArray lowered; // empty unless the name is all ASCII
    bool ascii = false;
};

SortEntry sortEntry(QString name)
{
    SortEntry entry{std::move(name), {}, true};
    entry.lowered.resize(entry.name.size());
    for (qsizetype i = 0; i < entry.name.size(); ++i) {
        const char16_t c = entry.name[i].unicode();
        if (c >= 0x80) {
            entry.ascii = false;
            entry.lowered.clear();
            break;
        }
        entry.lowered[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return entry;
}

// The order of QString::compare without regard to case, which folds each character as it goes.
// Folding an ASCII character lowers a capital letter and leaves every other one, so two names all
// in ASCII (nearly every name in a folder) compare by their lowered bytes and then by length, the
// same as Qt compares them, from the bytes made once per name.
int compareIgnoringCase(const SortEntry& a, const SortEntry& b)
{
    if (!a.ascii || !b.ascii)
        return QString::compare(a.name, b.name, Qt::CaseInsensitive);
    const qsizetype common = std::min(a.lowered.size(), b.lowered.size());
    if (const int byBytes = common > 0 ? std::memcmp(a.lowered.constData(), b.lowered.constData(), static_cast<std::size_t>(common)) : 0)
        return byBytes;
    return a.lowered.size() < b.lowered.size() ? -1 : a.lowered.size() > b.lowered.size() ? 1 : 0;
}

} // namespace

FileListBox::Matcher::Matcher(const QString& pattern)
{
    for (const QString& one : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_parts.push_back(one.trimmed().toCaseFolded());
}

bool FileListBox::Matcher::matches(QStringView fileName) const
{
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [&](const QString& part) { return wildcardMatch(fileName, part); });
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
    // later instead of vanishing: plain files, links to them and dangling links, and on Unix named
    // pipes, sockets and devices (and links to them). Folders and links to folders are never
    // listed, and neither are hidden dot files. Only the folder is read, one entry after another:
    // no entry is looked at unless it matches and the folder does not say what it is.
    std::vector<QString> names = platform::entriesOf(m_path, [this](QStringView name) { return m_matcher.matches(name); });
    std::vector<SortEntry> entries;
    entries.reserve(names.size());
    for (QString& name : names)
        entries.push_back(sortEntry(std::move(name)));
    std::sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
        const int byCase = compareIgnoringCase(a, b);
        return byCase != 0 ? byCase < 0 : QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    m_files.reserve(static_cast<qsizetype>(entries.size()));
    for (SortEntry& entry : entries)
        m_files.push_back(std::move(entry.name));
    return m_files;
}

} // namespace tk
