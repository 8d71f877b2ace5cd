// The reader of a Wayland session: the monitor's frames from the screen cast, compared with the
// X server's pixels in whole blocks, and the platform's own reader wherever that cannot be had.
#include "toolkit/platform/screencast/ScreenCastReader.h"

#include "toolkit/core/Units.h"
#include "toolkit/platform/posix/Session.h"
#include "toolkit/platform/screencast/ScreenCastLoader.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace tk::screencast {

namespace {

QString fallback(const QString& why)
{
    return QStringLiteral("The screen is compared as the X server holds it: %1.").arg(why);
}

QString scaleText(double scale)
{
    return QString::number(scale, 'g', 4);
}

QString restLine(const RestCheck& check)
{
    switch (check.kind) {
    case RestCheck::Kind::Exact:
        return {};
    case RestCheck::Kind::Scaled:
        return QStringLiteral("The desktop scales this window by %1, so the screen is compared as the X server holds it.")
            .arg(scaleText(check.scale));
    case RestCheck::Kind::Filtered:
        return QStringLiteral("The desktop smooths this window as it scales it by %1, so the screen is compared as the X "
                              "server holds it.")
            .arg(scaleText(check.scale));
    case RestCheck::Kind::Altered:
        return QStringLiteral("The desktop changes this window's colours on their way to the screen, so the screen is "
                              "compared as the X server holds it.");
    case RestCheck::Kind::Outside:
        break;
    }
    return QStringLiteral("The picture is not on the monitor the desktop shares, so the screen is compared as the X "
                          "server holds it.");
}

// A pixel of the frame's n x n block at `corner` that is not `pixel`; `pixel` where there is none.
QRgb otherThan(const QImage& frame, QPoint corner, int n, QRgb pixel)
{
    for (int dy = 0; dy < n; ++dy) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(corner.y() + dy)) + corner.x();
        for (int dx = 0; dx < n; ++dx) {
            if ((row[dx] | 0xFF000000u) != pixel)
                return row[dx] | 0xFF000000u;
        }
    }
    return pixel;
}

// Each X pixel as its block shows it: the block's colour where the whole block has one colour,
// and otherwise a pixel of the block that is not the X server's, so that a block which is not all
// the X server's pixel never reads as that pixel.
QImage blocksAsPixels(const QImage& frame, const FrameMapping& mapping, const QRect& root, const QImage& server)
{
    QImage mixed;
    QImage shown = pixelsAt(frame, mapping, root, &mixed);
    if (shown.isNull())
        return shown;
    const int n = mapping.blockSize();
    const QRect rect = *mapping.frameRect(root);
    for (int y = 0; y < shown.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
        const auto* held = reinterpret_cast<const QRgb*>(server.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb want = held[x] | 0xFF000000u;
            if (line[x] == want && mixed.pixelIndex(x, y))
                line[x] = otherThan(frame, rect.topLeft() + QPoint(x * n, y * n), n, want);
        }
    }
    return shown;
}

// Calls its function when it is destroyed: as a child of the application, when the application
// goes.
class Releaser final : public QObject {
public:
    Releaser(QObject* parent, std::function<void()> release)
        : QObject(parent)
        , m_release(std::move(release))
    {
    }
    ~Releaser() override
    {
        if (m_release)
            m_release();
    }
    void disarm() { m_release = nullptr; }

private:
    std::function<void()> m_release;
};

} // namespace

ScreenCastReader::ScreenCastReader(std::unique_ptr<DisplayReader> inner, MarkMaker marks)
    : m_inner(std::move(inner))
    , m_marks(std::move(marks))
{
    if (!m_marks.make) {
        m_marks.make = [](QWidget* window) {
            return platform::hasNativeChildren() ? platform::makeNativeChild(window) : nullptr;
        };
    }
    if (!m_marks.clientSize)
        m_marks.clientSize = [](QWidget* window) { return platform::nativeClientSize(window); };
}

ScreenCastReader::~ScreenCastReader()
{
    if (auto* releaser = static_cast<Releaser*>(m_releaser.data())) {
        releaser->disarm();
        delete releaser;
    }
    release();
}

void ScreenCastReader::release()
{
    m_mark.reset();
    m_cast.reset();
    m_mode = Mode::Inner;
}

bool ScreenCastReader::seesOtherWindows()
{
    return m_mode == Mode::Cast || m_inner->seesOtherWindows();
}

QString ScreenCastReader::beginRun()
{
    // Each run starts as the platform's reader, and goes over to the cast once a frame at rest
    // showed that it can be compared.
    m_mode = Mode::Inner;
    // Where the platform's reader sees the whole screen, or no compositor runs, nothing changes.
    if (m_inner->seesOtherWindows() || !platform::waylandSession())
        return {};
    if (!m_asked) {
        m_asked = true;
        if (platform::sessionBusAddress().isEmpty()) {
            m_refusal = QStringLiteral("there is no session bus to ask the desktop for a screen cast");
        } else if (!(m_cast = createScreenCast(&m_refusal))) {
            // m_refusal says why the module could not be had.
        } else {
            const StartResult started = m_cast->start({});
            if (started.outcome != StartOutcome::Started) {
                m_refusal = started.why;
                m_cast.reset();
            }
            if (QCoreApplication::instance())
                m_releaser = new Releaser(QCoreApplication::instance(), [this] {
                    release();
                    m_refusal = QStringLiteral("the program is ending");
                });
        }
    }
    if (!m_cast)
        return fallback(m_refusal);
    if (const QString broken = m_cast->streamFailure(); !broken.isEmpty())
        return castStopped(broken);
    return {};
}

QString ScreenCastReader::castStopped(const QString& why)
{
    // A stream that stopped sends no frame again; another session would ask the desktop (and the
    // user) once more in the middle of the program's run, so the cast is given up for good.
    m_mark.reset();
    m_cast.reset();
    m_mode = Mode::Inner;
    m_refusal = QStringLiteral("the screen cast stopped (%1)").arg(why);
    return fallback(m_refusal);
}

QRect ScreenCastReader::onRoot(QWidget* window, const QRect& rect)
{
    if (!window)
        return {};
    // The rect is in device pixels already; the window's place is converted as Qt places it.
    return rect.translated(deviceGlobalPosition(window, window->mapToGlobal(QPoint(0, 0))));
}

FrameMapping ScreenCastReader::mappingFor(const Frame& frame) const
{
    // The monitors as the X server has them, in root pixels.
    std::vector<QRect> monitors;
    for (QScreen* screen : QGuiApplication::screens())
        monitors.push_back(platform::scaledScreenGeometry(screen));
    return {monitorInRoot(m_cast->area(), frame.image.size(), monitors), frame.image.size()};
}

namespace {

// Where the mark goes for a picture at `rect` of a window whose client area is `client`: a little
// off the picture's interior (beyond its border), below its middle where that is on the window,
// else above, left or right of it. Empty where none of those is on the window.
QRect markSpot(const QSize& client, const QRect& rect)
{
    constexpr int kGap = 16; // device pixels beyond the interior: clear of any border the box draws
    const QPoint middle = rect.center();
    const QPoint spots[] = {
        {middle.x(), rect.bottom() + kGap},
        {middle.x(), rect.top() - kGap},
        {rect.left() - kGap, middle.y()},
        {rect.right() + kGap, middle.y()},
    };
    const QRect window(QPoint(0, 0), client);
    for (const QPoint& spot : spots) {
        if (window.contains(spot))
            return {spot, QSize(1, 1)};
    }
    return {};
}

} // namespace

bool ScreenCastReader::changeMark(QWidget* window, const QRect& rect)
{
    if (!window)
        return false;
    const QSize client = m_marks.clientSize(window);
    if (client.isEmpty())
        return false;
    const QRect spot = markSpot(client, rect);
    if (spot.isEmpty())
        return false;
    if (!m_mark || m_mark->parentId() != window->internalWinId()) {
        m_mark = m_marks.make(window);
        if (!m_mark)
            return false;
        m_markRect = {};
        m_markStep = 0;
    }
    if (m_markRect != spot) {
        // The window's own colour where the mark goes, read while the mark is not there.
        m_mark->setVisible(false);
        const Readback under = m_inner->read(window, spot);
        if (!under.ok())
            return false;
        m_markRect = spot;
        m_markBase = under.image.pixel(0, 0) | 0xFF000000u;
        m_mark->setGeometry(spot);
    }
    // Up to three steps of blue off the window's colour, in turn: no eye tells them apart, and a
    // frame would have to lag four changes behind to show the present shade from before. The
    // window's own colour is never a shade, so a frame of the window without the mark never
    // passes for one with it.
    m_markStep = m_markStep % 3 + 1;
    m_markShade = m_markBase ^ static_cast<QRgb>(m_markStep);
    QImage face(1, 1, QImage::Format_RGB32);
    face.setPixel(0, 0, m_markShade);
    m_markChanged = Clock::now();
    m_mark->setFace(face);
    m_mark->setVisible(true);
    return true;
}

void ScreenCastReader::hideMark()
{
    if (m_mark)
        m_mark->setVisible(false);
}

Frame ScreenCastReader::frameShowingMark(QWidget* window, std::chrono::milliseconds bound)
{
    const QRect root = onRoot(window, m_markRect);
    QImage shade(1, 1, QImage::Format_RGB32);
    shade.setPixel(0, 0, m_markShade);
    const auto deadline = Clock::now() + bound;
    // Only a frame that came after the mark changed can show the change: an older one that
    // happens to hold the same shade there (a stream that stopped keeps its last frame) is not it.
    Clock::time_point after = m_markChanged;
    bool first = true;
    while (Clock::now() < deadline) {
        Frame next = first ? m_cast->newest() : Frame{};
        first = false;
        if (!next.valid() || next.arrived <= after)
            next = m_cast->frameAfter(after, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!next.valid())
            break;
        if (countDiffering(next.image, mappingFor(next), root, shade).value_or(1) == 0)
            return next;
        after = next.arrived;
    }
    return {};
}

std::optional<CoveringWindow> ScreenCastReader::coveringInFrame(QWidget* window, const QRect& rect, const QRect& root,
                                                                 const QImage& shown, const QImage& held)
{
    for (const OtherWindow& other : m_inner->otherWindows(window, rect)) {
        if (other.above)
            return other.window;
        // Below ours in the X server's order: it counts where the frame shows something else than
        // our pixels inside it.
        const QRect inside = other.window.rect.translated(-root.topLeft()).intersected(QRect(QPoint(0, 0), shown.size()));
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* ours = reinterpret_cast<const QRgb*>(held.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if ((line[x] | 0xFF000000u) != (ours[x] | 0xFF000000u))
                    return other.window;
            }
        }
    }
    return std::nullopt;
}

QString ScreenCastReader::checkAtRest(QWidget* window, const QRect& rect)
{
    if (!m_cast)
        return {};
    if (const QString broken = m_cast->streamFailure(); !broken.isEmpty())
        return castStopped(broken);
    // A frame whose pixels are not whole blocks of X pixels shows so by its size alone (and the
    // mark, one X pixel, could not be told in it either).
    Frame any = m_cast->newest();
    if (!any.valid())
        any = m_cast->frameAfter(Clock::time_point::min(), kMarkBound);
    if (any.valid()) {
        const FrameMapping mapping = mappingFor(any);
        if (mapping.blockSize() == 0) {
            RestCheck scaled;
            scaled.kind = RestCheck::Kind::Scaled;
            scaled.scale = mapping.scaleX();
            return restLine(scaled);
        }
    }
    if (!changeMark(window, rect))
        return fallback(QStringLiteral("the test window cannot be marked for the screen cast"));
    const Readback held = m_inner->read(window, rect);
    if (!held.ok()) {
        hideMark();
        return {}; // the run's first read fails the same way, and says why
    }
    const QRect root = onRoot(window, rect);
    Frame frame = frameShowingMark(window, kMarkBound);
    hideMark();
    if (const QString broken = m_cast->streamFailure(); !broken.isEmpty())
        return castStopped(broken);
    if (!frame.valid())
        return fallback(QStringLiteral("the screen cast showed no frame of the test window within %1 ms").arg(kMarkBound.count()));
    // Right after the window shows, the desktop may still be animating it: later frames show the
    // picture, until the monitor holds still.
    RestCheck check = tk::screencast::checkAtRest(frame.image, mappingFor(frame), root, held.image);
    const auto deadline = Clock::now() + kRestBound;
    while (!(check.comparable() && check.differing == 0) && Clock::now() < deadline) {
        const Frame later = m_cast->frameAfter(frame.arrived, std::chrono::milliseconds(200));
        if (!later.valid())
            break;
        frame = later;
        check = tk::screencast::checkAtRest(frame.image, mappingFor(frame), root, held.image);
    }
    if (const QString broken = m_cast->streamFailure(); !broken.isEmpty())
        return castStopped(broken);
    const QString line = restLine(check);
    if (line.isEmpty())
        m_mode = Mode::Cast;
    return line;
}

Readback ScreenCastReader::read(QWidget* window, const QRect& rect)
{
    if (m_mode != Mode::Cast || !m_cast || rect.isEmpty())
        return m_inner->read(window, rect);
    if (const QString broken = m_cast->streamFailure(); !broken.isEmpty())
        return {{}, QStringLiteral("the screen cast stopped (%1)").arg(broken)};
    // The mark goes after every move; then the X server's copy, which says whether the picture can
    // be read at all, and once read, the server has carried out the moves and the mark.
    if (!changeMark(window, rect))
        return {{}, QStringLiteral("the test window could not be marked for the screen cast")};
    const Readback held = m_inner->read(window, rect);
    if (!held.ok()) {
        hideMark();
        return held;
    }
    // The first frame with the mark's new shade shows the picture after its last move: never an
    // earlier one.
    const Frame frame = frameShowingMark(window, kMarkBound);
    hideMark();
    if (const QString broken = m_cast->streamFailure(); !broken.isEmpty())
        return {{}, QStringLiteral("the screen cast stopped (%1)").arg(broken)};
    if (!frame.valid())
        return {{}, QStringLiteral("no frame of the monitor showed the picture's last move within %1 ms").arg(kMarkBound.count())};
    const QRect root = onRoot(window, rect);
    const FrameMapping mapping = mappingFor(frame);
    if (!mapping.frameRect(root))
        return {{}, QStringLiteral("the picture, %1 x %2 pixels at %3, %4, does not lie on the monitor the desktop shares")
                        .arg(root.width()).arg(root.height()).arg(root.x()).arg(root.y())};
    QImage shown = blocksAsPixels(frame.image, mapping, root, held.image);
    if (shown.isNull())
        return {{}, QStringLiteral("the screen cast's frame of %1 x %2 pixels does not show the picture in whole pixels")
                        .arg(frame.image.width()).arg(frame.image.height())};
    // Another program's X window that the frame shows over the picture is that window's, not a
    // fault of the display: the run names it, as where the X server reads the screen. The
    // windows are asked for now, after the frame, so that one which came during the cycle counts
    // in this cycle.
    if (const auto over = coveringInFrame(window, rect, root, shown, held.image))
        return coveredBy(*over);
    return {std::move(shown), {}};
}

} // namespace tk::screencast
