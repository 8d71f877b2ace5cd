// The reader stack, the display epoch and the test hooks for display faults.
#include "toolkit/platform/Display.h"

#include "toolkit/platform/Logging.h"
#include "toolkit/platform/Platform.h"
#if defined(TK_SCREEN_CAST_READER)
#include "toolkit/platform/posix/Session.h"
#include "toolkit/platform/screencast/ScreenCastReader.h"
#endif

#include <QCoreApplication>
#include <QObject>
#include <QWidget>

namespace tk {

namespace {

using platform::lcReaderStack;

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

// The top of the stack: a test's reader in place of the ones below where one is set, every
// reader's promise of a whole rect or a failure, and the injected fault, if any, on what it returns.
class TestingReader final : public DisplayReader {
public:
    explicit TestingReader(std::unique_ptr<DisplayReader> below)
        : m_below(std::move(below))
    {
    }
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
        if (!shown.ok())
            qCDebug(lcReaderStack) << "the readback of" << rect << "failed:" << shown.failure;
        return shown;
    }
    bool seesOtherWindows() override { return inner().seesOtherWindows(); }
    QString beginRun() override
    {
        const QString line = inner().beginRun();
        qCDebug(lcReaderStack) << "a run begins, the screen read" << (line.isEmpty() ? QStringLiteral("as usual") : line);
        return line;
    }
    QString checkAtRest(QWidget* window, const QRect& rect) override
    {
        const QString line = inner().checkAtRest(window, rect);
        qCDebug(lcReaderStack) << "the picture at rest at" << rect << (line.isEmpty() ? QStringLiteral("is compared as begun") : line);
        return line;
    }

private:
    DisplayReader& inner() { return readerOverride() ? *readerOverride() : *m_below; }
    std::unique_ptr<DisplayReader> m_below;
};

// The reader stack, bottom first: each reader reads through the one below it, and the program
// reads the top one.
//
// Adding a reader. A new platform's (or platform plugin's) own reader is made by its backend's
// makeDisplayReader(), the first line: the backend folder CMake compiles for that platform
// chooses it, and this list does not change. A reader that stands in front of the platform's for
// one kind of session (a compositor whose screen the platform's reader cannot see, as the screen
// cast does for a Wayland compositor's Xwayland) gets a line of its own below the first, compiled
// only into the builds that have it (a definition toolkit/CMakeLists.txt sets with its sources),
// made only in the sessions it serves, and reading through the reader below it wherever it cannot
// read itself. The test hooks stay on top, so that every reader's readbacks meet them.
std::unique_ptr<DisplayReader> readerStack()
{
    std::unique_ptr<DisplayReader> reader = platform::makeDisplayReader();
#if defined(TK_SCREEN_CAST_READER)
    if (platform::waylandSession()) {
        qCDebug(lcReaderStack) << "the screen-cast reader stands in front of it: a Wayland compositor runs the session";
        reader = std::make_unique<screencast::ScreenCastReader>(std::move(reader));
    } else {
        qCDebug(lcReaderStack) << "no screen-cast reader: the session is not a Wayland one";
    }
#else
    qCDebug(lcReaderStack) << "no screen-cast reader: this build has none";
#endif
    return std::make_unique<TestingReader>(std::move(reader));
}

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
    static const std::unique_ptr<DisplayReader> top = readerStack();
    return *top;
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
