// The layouts' fonts and the application font keeper.
#include "toolkit/runtime/Fonts.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <cmath>

namespace tk {

QStringList fontSubstitutes(const QString& face)
{
    // Faces with the same advance widths come first, so that captions take the room they were
    // laid out for; a generic face of the same kind comes last.
    const QString key = face.toLower();
    if (key == QLatin1String("ms sans serif"))
        return {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
                QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")};
    if (key == QLatin1String("arial"))
        return {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                QStringLiteral("Nimbus Sans L"), QStringLiteral("TeX Gyre Heros"), QStringLiteral("FreeSans"),
                QStringLiteral("DejaVu Sans")};
    if (key == QLatin1String("courier new"))
        return {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"), QStringLiteral("Nimbus Mono PS"),
                QStringLiteral("Nimbus Mono L"), QStringLiteral("TeX Gyre Cursor"), QStringLiteral("FreeMono"),
                QStringLiteral("DejaVu Sans Mono")};
    return {};
}

QFont makeFont(const FontChoice& wanted)
{
    static const bool substitutesInstalled = [] {
        for (const char* face : {"MS Sans Serif", "Arial", "Courier New"})
            QFont::insertSubstitutions(QString::fromLatin1(face), fontSubstitutes(QString::fromLatin1(face)));
        return true;
    }();
    Q_UNUSED(substitutesInstalled);

    const bool monospace = wanted.name.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0;
    QFont font;
    font.setFamily(wanted.name);
    font.setStyleName(QString());
    font.setPixelSize(static_cast<int>(std::lround(wanted.points * 96.0 / 72.0)));
    font.setWeight(wanted.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setUnderline(false);
    font.setOverline(false);
    font.setStrikeOut(false);
    font.setFixedPitch(monospace);
    font.setStretch(QFont::AnyStretch);
    font.setKerning(true);
    font.setCapitalization(QFont::MixedCase);
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    font.setWordSpacing(0);
    font.setHintingPreference(QFont::PreferDefaultHinting);
    font.setStyleHint(monospace ? QFont::TypeWriter : QFont::SansSerif, QFont::PreferDefault);
    return font;
}

QFont defaultFont()
{
    return makeFont({QStringLiteral("MS Sans Serif"), 8.25, false});
}

namespace {

// A platform theme may set its own application font once the event loop runs, and again whenever
// its settings change; the toolkit's font is put back each time, on the next turn of the loop, so
// that message boxes and every other window the toolkit opens keep it.
class ApplicationFontKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange && !m_restoring) {
            m_restoring = true;
            QMetaObject::invokeMethod(this, [this] {
                if (QApplication::font() != defaultFont())
                    QApplication::setFont(defaultFont());
                m_restoring = false;
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_restoring = false;
};

} // namespace

void installDefaultFont()
{
    QApplication::setFont(defaultFont());
    static QPointer<ApplicationFontKeeper> keeper;
    if (!keeper) {
        keeper = new ApplicationFontKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
}

} // namespace tk
