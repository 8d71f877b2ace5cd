// File list box: the file names of a folder that match a pattern, ignoring case as users expect.
#pragma once

#include "toolkit/forms/Controls.h"

#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace tk {

// The folder is read when the list is first asked for after Path or Pattern changed, so that
// setting both in a row reads it once; the list then holds until Path or Pattern is set again.
class FileListBox : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);

    void setPath(const QString& path);
    QString Path() const { return m_path; }
    void setPattern(const QString& pattern);
    QString Pattern() const { return m_pattern; }

    std::int16_t ListCount() const;
    // The bare file name at 0-based index i; fails outside 0..ListCount-1. A name that is not
    // valid UTF-8 keeps the file system's bytes (core/FileNames.h): joined to the folder it opens
    // that file, and shownFileName gives it with replacement characters.
    QString List(std::int16_t index) const;

    // The matching rule on its own: '*' and '?' wildcards, ';' between patterns, any case.
    static bool matches(const QString& fileName, const QString& pattern);

private:
    // A pattern prepared once: its parts between ';', case-folded.
    class Matcher {
    public:
        explicit Matcher(const QString& pattern);
        bool matches(QStringView fileName) const;

    private:
        std::vector<QString> m_parts;
    };

    const QStringList& files() const;

    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    Matcher m_matcher{m_pattern};
    mutable QStringList m_files;
    mutable bool m_listed = true; // nothing to list until a Path is set
};

} // namespace tk
