// The fonts of the layouts: faces by name with metric-compatible substitutes, sized as at 96 dpi.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace tk {

struct FontChoice {
    QString name;
    double points = 8.25;
    bool bold = false;
};

// A font as the layouts give it, sized in pixels at 96 dots per inch whatever the screen says.
// Every property of the result is set, so that nothing of an application font (a platform
// theme's, a desktop-wide setting's) fills in the rest. A face that is not installed gives way to
// the faces of matching metrics that are, in a fixed order, and only then to a generic one.
QFont makeFont(const FontChoice& wanted);

// The toolkit's font for every control without a font of its own: "MS Sans Serif" 8.25 points.
QFont defaultFont();

// The faces tried in turn for a face the layouts name, when it is not installed itself.
QStringList fontSubstitutes(const QString& face);

// Makes the toolkit's default font (see defaultFont()) the application's font, and keeps it so
// when a platform theme or a desktop-wide setting changes the application font later.
void installDefaultFont();

} // namespace tk
