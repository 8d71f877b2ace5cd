// The display reader in use, the display epoch and the test hooks for display faults.
#include "toolkit/platform/Display.h"

#include "toolkit/platform/Platform.h"
#include "toolkit/platform/screencast/ScreenCastReader.h"

#include <QCoreApplication>
#include <QObject>
#include <QWidget>

namespace tk {

namespace {

testing::DisplayFault& fault()
{
    static testing::DisplayFault f;
    return f;
}

std::unique_ptr<DisplayReader>& readerOverride()
{
    static std::unique_ptr<DisplayReader> r;
    return r;
}

// Any event the application handles (a paint, an expose, a move) may change what the screen shows,
// wherever events are pumped; a readback taken before it is no longer to be trusted.
class EventWatch final : public QObject {
public:
    bool eventFilter(QObject*, QEvent*) override
    {
        touchDisplay();
        return false;
    }
};

void watchEvents()
{
    static EventWatch* watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        watch = new EventWatch;
        watch->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
}

// Applies the injected fault, if any, to whatever the real reader returns.
class FaultingReader final : public DisplayReader {
public:
    Readback read(QWidget* window, const QRect& rect) override
    {
        watchEvents();
        Readback shown = inner().read(window, rect);
        // Every reader's promise, kept here once: a readback is the whole rect, or a failure that
        // says why not.
        if (shown.ok() && !rect.isEmpty() && shown.image.size() != rect.size())
            shown = {{}, QStringLiteral("the display gave no picture of the %1 x %2 pixels asked for")
                             .arg(rect.width()).arg(rect.height())};
        if (shown.ok() && fault())
            fault()(window, rect, shown.image);
        return shown;
    }
    bool seesOtherWindows() override { return inner().seesOtherWindows(); }
    QString beginRun() override { return inner().beginRun(); }
    QString checkAtRest(QWidget* window, const QRect& rect) override { return inner().checkAtRest(window, rect); }

private:
    // A test's reader where one is set, else the platform's.
    DisplayReader& inner()
    {
        if (readerOverride())
            return *readerOverride();
        if (!m_platform)
            m_platform = std::make_unique<screencast::ScreenCastReader>(platform::makeDisplayReader());
        return *m_platform;
    }
    std::unique_ptr<DisplayReader> m_platform;
};

} // namespace

Readback coveredBy(const CoveringWindow& window)
{
    const QRect& r = window.rect;
    const QString where = QStringLiteral("%1 x %2 at %3, %4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    const QString what = window.name.isEmpty() ? where : QStringLiteral("\"%1\", %2").arg(window.name, where);
    return {{}, QStringLiteral("another window covered the picture (%1)").arg(what), window};
}

DisplayReader& displayReader()
{
    static FaultingReader reader;
    return reader;
}

namespace testing {

void setDisplayFault(DisplayFault f)
{
    fault() = std::move(f);
    touchDisplay();
}

void setDisplayReader(std::unique_ptr<DisplayReader> reader)
{
    readerOverride() = std::move(reader);
    touchDisplay();
}

} // namespace testing

} // namespace tk
