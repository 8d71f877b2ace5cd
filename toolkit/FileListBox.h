// File list box: the file names of a folder that match a pattern, ignoring case as users expect.
#pragma once

#include "Controls.h"

#include <QStringList>

#include <cstdint>

namespace tk {

class FileListBox : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);

    void setPath(const QString& path);
    QString Path() const { return m_path; }
    void setPattern(const QString& pattern);
    QString Pattern() const { return m_pattern; }

    std::int16_t ListCount() const;
    // The bare file name at 0-based index i; fails outside 0..ListCount-1.
    QString List(std::int16_t index) const;

    // The matching rule on its own: '*' and '?' wildcards, ';' between patterns, any case.
    static bool matches(const QString& fileName, const QString& pattern);

private:
    void refresh();

    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    QStringList m_files;
};

} // namespace tk
