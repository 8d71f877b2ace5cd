// The reader of a Wayland session with a made-up desktop: an X server that holds our window's
// pixels (the inner reader), a compositor that makes a frame of the monitor whenever something on
// it changes (the cast), and surfaces of other programs that only the frames show. Checked: when
// the reader goes over to the frames and when it stays with the X server's copy (and the one line
// that says why), the mark's place and shades, what a read gives in each mode, other programs' X
// windows in the frame, and a cast whose stream stopped.
#include "toolkit/platform/Platform.h"
#include "toolkit/platform/screencast/ScreenCastLoader.h"
#include "toolkit/platform/screencast/ScreenCastReader.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using tk::CoveringWindow;
using tk::OtherWindow;
using tk::Readback;
using tk::screencast::Clock;
using tk::screencast::Frame;
using tk::screencast::ScreenCastReader;
using tk::screencast::StartOutcome;
using tk::screencast::StartResult;

namespace {

const QString kHeld = QStringLiteral("The screen is compared as the X server holds it");
const QRect kPicture(300, 200, 150, 120); // in the window, device pixels

// Everything the made-up desktop shows, shared by its X server, its compositor and the cast.
struct Desktop {
    QImage window;    // the X server's pixels of our window, the mark left out
    QPoint windowAt;  // where the window lies on the root
    QSize monitor;    // the root's size
    double scale = 1; // the output's scale: frames of monitor * scale pixels, nearest neighbour
    struct {
        QRect geometry;
        bool visible = false;
        QRgb face = 0;
        std::vector<QRgb> faces; // every face it was given, in turn
    } mark;
    std::vector<std::pair<QRect, QRgb>> surfaces; // on the root, only in the frames
    std::vector<OtherWindow> others;              // other programs' X windows, topmost first
    bool composing = true;                        // false: the compositor sends no frame
    bool alterColours = false;                    // the compositor changes the picture's colours a little
    bool composeOnHide = true;                    // false: hiding the mark makes no frame

    // The cast's side.
    StartResult start{StartOutcome::Started, {}};
    QString streamFailure;
    Frame newest;
    std::uint64_t frames = 0;
    int frameWaits = 0; // frameAfter() calls
    int innerReads = 0;
    QString innerFailure;

    // What the X server holds of the window, its children (the mark) included.
    QImage server() const
    {
        QImage image = window.copy();
        if (mark.visible && QRect(QPoint(0, 0), image.size()).contains(mark.geometry))
            image.setPixel(mark.geometry.topLeft(), mark.face);
        return image;
    }
    // A frame of the monitor as the compositor shows it now.
    void compose()
    {
        if (!composing)
            return;
        QImage root(monitor, QImage::Format_RGB32);
        root.fill(qRgb(40, 40, 40));
        const QImage shown = server();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint at = windowAt + QPoint(x, y);
                if (QRect(QPoint(0, 0), monitor).contains(at)) {
                    QRgb pixel = shown.pixel(x, y);
                    if (alterColours && kPicture.contains(x, y))
                        pixel = qRgb(qMin(255, qRed(pixel) + 3), qGreen(pixel), qBlue(pixel));
                    root.setPixel(at, pixel);
                }
            }
        for (const auto& [rect, colour] : surfaces)
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    root.setPixel(x, y, colour);
        const QSize size = (QSizeF(monitor) * scale).toSize();
        newest = {size == monitor ? root : root.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), Clock::now(), ++frames};
    }
};

class FakeMark final : public tk::platform::NativeChild {
public:
    FakeMark(Desktop& d, WId parent)
        : m_d(d)
        , m_parent(parent)
    {
    }
    std::uint32_t id() const override { return 1; }
    WId parentId() const override { return m_parent; }
    void setGeometry(const QRect& rect) override
    {
        m_d.mark.geometry = rect;
        m_d.compose();
    }
    void move(QPoint pos) override { setGeometry({pos, m_d.mark.geometry.size()}); }
    void setVisible(bool visible) override
    {
        m_d.mark.visible = visible;
        if (visible || m_d.composeOnHide)
            m_d.compose();
    }
    void setFace(const QImage& face) override
    {
        m_d.mark.face = face.pixel(0, 0) | 0xFF000000u;
        m_d.mark.faces.push_back(m_d.mark.face);
        m_d.compose();
    }
    ~FakeMark() override { m_d.mark.visible = false; }

private:
    Desktop& m_d;
    WId m_parent;
};

class FakeInner final : public tk::DisplayReader {
public:
    explicit FakeInner(Desktop& d)
        : m_d(d)
    {
    }
    Readback read(QWidget*, const QRect& rect) override
    {
        ++m_d.innerReads;
        if (!m_d.innerFailure.isEmpty())
            return {{}, m_d.innerFailure};
        return {m_d.server().copy(rect), {}};
    }
    bool seesOtherWindows() override { return false; } // a rootless Xwayland
    std::vector<OtherWindow> otherWindows(QWidget*, const QRect&) override { return m_d.others; }

private:
    Desktop& m_d;
};

class FakeCast final : public tk::screencast::ScreenCast {
public:
    explicit FakeCast(Desktop& d)
        : m_d(d)
    {
    }
    StartResult start(const tk::screencast::StartBounds&) override { return m_d.start; }
    QRect area() const override { return {QPoint(0, 0), m_d.monitor}; }
    Frame frameAfter(Clock::time_point after, std::chrono::milliseconds) override
    {
        // The made-up compositor has made every frame it is going to by now.
        ++m_d.frameWaits;
        return m_d.newest.valid() && m_d.newest.arrived > after ? m_d.newest : Frame{};
    }
    Frame newest() override { return m_d.newest; }
    QString streamFailure() override { return m_d.streamFailure; }

private:
    Desktop& m_d;
};

// The window's pixels: black, with a picture of its own at kPicture.
QImage windowPixels(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    for (int y = 0; y < kPicture.height(); ++y)
        for (int x = 0; x < kPicture.width(); ++x)
            image.setPixel(kPicture.topLeft() + QPoint(x, y), qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, (((x ^ y) * 3) & 0xFF) | 1));
    return image;
}

int differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) | 0xFF000000u) != (b.pixel(x, y) | 0xFF000000u);
    return n;
}

class ScreenCastReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("WAYLAND_DISPLAY", "wayland-fake");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        m_window.setGeometry(0, 0, 640, 480);
        m_window.show();
        d.monitor = tk::platform::scaledScreenGeometry(QGuiApplication::primaryScreen()).size();
        d.windowAt = m_window.mapToGlobal(QPoint(0, 0));
        d.window = windowPixels(QSize(640, 480));
        tk::screencast::testing::setScreenCastFactory([this](QString* why) -> std::unique_ptr<tk::screencast::ScreenCast> {
            ++casts;
            if (!noModule.isEmpty()) {
                *why = noModule;
                return nullptr;
            }
            return std::make_unique<FakeCast>(d);
        });
        reader = std::make_unique<ScreenCastReader>(
            std::make_unique<FakeInner>(d),
            ScreenCastReader::MarkMaker{[this](QWidget* w) { return std::make_unique<FakeMark>(d, w->internalWinId()); },
                                        [this](QWidget*) { return d.window.size(); }});
    }
    void TearDown() override
    {
        reader.reset();
        tk::screencast::testing::setScreenCastFactory({});
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // A run's start: the line of beginRun and that of the picture at rest, those not empty.
    std::vector<QString> beginRun()
    {
        std::vector<QString> lines;
        if (const QString line = reader->beginRun(); !line.isEmpty())
            lines.push_back(line);
        if (const QString line = reader->checkAtRest(&m_window, kPicture); !line.isEmpty())
            lines.push_back(line);
        return lines;
    }
    Readback read() { return reader->read(&m_window, kPicture); }
    QImage held() const { return d.window.copy(kPicture); }

public: // what the cases of a table arrange
    Desktop d;
    QString noModule;
    int casts = 0;
    QWidget m_window;
    std::unique_ptr<ScreenCastReader> reader;
};

// A surface of another program over 6 x 4 pixels of the picture, which only the frames show.
const std::pair<QRect, QRgb> kSurface{QRect(kPicture.topLeft() + QPoint(40, 30), QSize(6, 4)), qRgb(255, 0, 255)};

TEST_F(ScreenCastReaderTest, OutsideAWaylandSessionTheInnerReaderReadsAndNoCastIsAsked)
{
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    d.surfaces.push_back(kSurface);
    EXPECT_TRUE(beginRun().empty());
    EXPECT_EQ(casts, 0);
    const Readback r = read();
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(r.image, held());
    EXPECT_FALSE(reader->seesOtherWindows());
}

TEST_F(ScreenCastReaderTest, FramesAreReadOnceThePictureAtRestMatchesThemAndEachRunStartsOver)
{
    d.surfaces.push_back(kSurface);
    ASSERT_TRUE(reader->beginRun().isEmpty());
    // Before the picture at rest was checked, the X server's copy is read.
    Readback r = read();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(differing(r.image, held()), 0);
    EXPECT_FALSE(reader->seesOtherWindows());

    // The surface lies on the picture, not where the mark or the picture at rest is compared...
    d.surfaces.clear();
    ASSERT_TRUE(reader->checkAtRest(&m_window, kPicture).isEmpty());
    EXPECT_TRUE(reader->seesOtherWindows());
    d.surfaces.push_back(kSurface);
    d.compose();
    // ...and from now on what the frames show is read: the surface's pixels, every one.
    for (int i = 0; i < 5; ++i) {
        r = read();
        ASSERT_TRUE(r.ok()) << r.failure.toStdString();
        EXPECT_EQ(differing(r.image, held()), 24);
    }
    // The next run reads the X server's copy until its own picture at rest was checked.
    ASSERT_TRUE(reader->beginRun().isEmpty());
    r = read();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(differing(r.image, held()), 0);
    EXPECT_EQ(casts, 1); // asked once for the program's run
}

TEST_F(ScreenCastReaderTest, AtScaleTwoEachPixelIsAWholeBlock)
{
    d.scale = 2;
    ASSERT_TRUE(beginRun().empty());
    d.surfaces.push_back(kSurface);
    const Readback r = read();
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(differing(r.image, held()), 24);
}

TEST_F(ScreenCastReaderTest, EachWayTheCastCannotBeHadGivesOneLineAndTheXServersCopy)
{
    struct Case {
        const char* what;
        std::function<void(ScreenCastReaderTest&)> arrange;
        QString line;
    };
    const std::vector<Case> cases{
        {"no module", [](ScreenCastReaderTest& t) { t.noModule = QStringLiteral("the screen-cast module is missing (looked for as x)"); },
         kHeld + QStringLiteral(": the screen-cast module is missing (looked for as x).")},
        {"no bus", [](ScreenCastReaderTest&) { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); qputenv("XDG_RUNTIME_DIR", "/nonexistent"); },
         kHeld + QStringLiteral(": there is no session bus to ask the desktop for a screen cast.")},
        {"declined",
         [](ScreenCastReaderTest& t) { t.d.start = {StartOutcome::Cancelled, QStringLiteral("the screen cast was declined")}; },
         kHeld + QStringLiteral(": the screen cast was declined.")},
        {"scale 1.5", [](ScreenCastReaderTest& t) { t.d.scale = 1.5; },
         QStringLiteral("The desktop scales this window by 1.5, so the screen is compared as the X server holds it.")},
        {"colours", [](ScreenCastReaderTest& t) { t.d.alterColours = true; },
         QStringLiteral("The desktop changes this window's colours on their way to the screen, so the screen is compared as "
                        "the X server holds it.")},
        {"no frame", [](ScreenCastReaderTest& t) { t.d.composing = false; },
         kHeld + QStringLiteral(": the screen cast showed no frame of the test window within 2000 ms.")},
        {"not markable", [](ScreenCastReaderTest& t) { t.d.window = QImage(QSize(8, 8), QImage::Format_RGB32); },
         kHeld + QStringLiteral(": the test window cannot be marked for the screen cast.")},
    };
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        d = Desktop{};
        noModule.clear();
        SetUp();
        c.arrange(*this);
        d.compose();
        for (int run = 0; run < 2; ++run) {
            const std::vector<QString> lines = beginRun();
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].toStdString(), c.line.toStdString());
            EXPECT_FALSE(reader->seesOtherWindows());
            if (d.window.size() == QSize(8, 8))
                continue;
            d.surfaces = {kSurface};
            d.compose();
            const Readback r = read();
            ASSERT_TRUE(r.ok()) << r.failure.toStdString();
            EXPECT_EQ(r.image, held()); // the X server's copy: no surface in it
            d.surfaces.clear();
        }
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
}

TEST_F(ScreenCastReaderTest, TheMarkLiesNextToThePictureOffEveryEdgeAndTakesShadesOffTheWindowInTurn)
{
    // Surfaces over every corner and edge of the screen, where panels lie, leave the cast on.
    const QRgb panel = qRgb(0, 255, 0);
    const int w = d.monitor.width(), h = d.monitor.height();
    d.surfaces = {{QRect(0, 0, w, 24), panel}, {QRect(0, h - 24, w, 24), panel}, {QRect(0, 0, 24, h), panel}, {QRect(w - 24, 0, 24, h), panel}};
    ASSERT_TRUE(beginRun().empty());
    for (int i = 0; i < 7; ++i) {
        const Readback r = read();
        ASSERT_TRUE(r.ok()) << r.failure.toStdString();
        EXPECT_EQ(differing(r.image, held()), 0);
        // Hidden between reads: it never lies over the picture as the picture moves.
        EXPECT_FALSE(d.mark.visible);
    }
    const QRect spot = d.mark.geometry;
    EXPECT_EQ(spot.size(), QSize(1, 1));
    EXPECT_FALSE(spot.intersects(kPicture.adjusted(-8, -8, 8, 8))) << "the mark lies on the picture or its border";
    EXPECT_LT(std::abs(spot.center().y() - kPicture.center().y()), kPicture.height());
    EXPECT_LT(std::abs(spot.center().x() - kPicture.center().x()), kPicture.width());
    // The shades: one, two and three steps of blue off the window's black, in turn, never black.
    const std::vector<QRgb> expected{0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000001u, 0xFF000002u, 0xFF000003u,
                                     0xFF000001u, 0xFF000002u};
    EXPECT_EQ(d.mark.faces, expected);
}

TEST_F(ScreenCastReaderTest, AFrameFromBeforeTheMarksChangeIsNeverTakenForANewOne)
{
    ASSERT_TRUE(beginRun().empty());
    ASSERT_TRUE(read().ok());
    // The compositor stops with a frame that still shows the mark's third shade, which the mark
    // takes again at the third read after. None of those reads may take that frame.
    d.composeOnHide = false;
    ASSERT_TRUE(read().ok());
    ASSERT_EQ(d.newest.image.pixel(d.windowAt + d.mark.geometry.topLeft()) | 0xFF000000u, 0xFF000003u);
    d.composing = false;
    for (int i = 0; i < 3; ++i) {
        const Readback r = read();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.failure.toStdString(), "no frame of the monitor showed the picture's last move within 2000 ms");
    }
}

TEST_F(ScreenCastReaderTest, TheInnerReadersFailureAndWindowsAboveOursFailTheRead)
{
    ASSERT_TRUE(beginRun().empty());
    d.innerFailure = QStringLiteral("the window is not on the screen");
    Readback r = read();
    EXPECT_EQ(r.failure.toStdString(), "the window is not on the screen");
    EXPECT_FALSE(d.mark.visible);
    d.innerFailure.clear();

    // Stacked above ours, it names the read, whatever the frame shows there.
    const QRect onRoot(d.windowAt + kPicture.topLeft() + QPoint(10, 10), QSize(13, 7));
    d.others = {{CoveringWindow{QStringLiteral("Overlay"), onRoot}, true}};
    r = read();
    ASSERT_FALSE(r.ok());
    ASSERT_TRUE(r.covering);
    EXPECT_EQ(r.covering->name.toStdString(), "Overlay");
    EXPECT_EQ(r.covering->rect, onRoot);
}

TEST_F(ScreenCastReaderTest, AnXWindowBelowOursIsNamedWhereTheFrameShowsIt)
{
    ASSERT_TRUE(beginRun().empty());
    const QRect onRoot(d.windowAt + kPicture.topLeft() + QPoint(10, 10), QSize(13, 7));
    d.others = {{CoveringWindow{QStringLiteral("Overlay"), onRoot}, false}};
    // Hidden behind ours, as the X server stacks them: the picture reads as it is.
    Readback r = read();
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(differing(r.image, held()), 0);
    // Drawn over ours by the compositor, one pixel of it or all: named, never counted.
    for (const QRect& shown : {onRoot, QRect(onRoot.bottomRight(), QSize(1, 1))}) {
        d.surfaces = {{shown, qRgb(255, 0, 255)}};
        r = read();
        ASSERT_FALSE(r.ok());
        ASSERT_TRUE(r.covering);
        EXPECT_EQ(r.covering->rect, onRoot);
        EXPECT_TRUE(r.failure.contains(QStringLiteral("Overlay"))) << r.failure.toStdString();
    }
    // A surface the X server does not know, beside that window, still counts pixel for pixel.
    d.surfaces = {kSurface};
    r = read();
    ASSERT_TRUE(r.ok()) << r.failure.toStdString();
    EXPECT_EQ(differing(r.image, held()), 24);
}

TEST_F(ScreenCastReaderTest, AStreamThatStoppedIsGivenUpAtOnceInOneLine)
{
    ASSERT_TRUE(beginRun().empty());
    ASSERT_TRUE(read().ok());
    // Stopped while a run goes on: that read fails and says why.
    d.streamFailure = QStringLiteral("the desktop closed the screen-cast session");
    const Readback r = read();
    EXPECT_EQ(r.failure.toStdString(), "the screen cast stopped (the desktop closed the screen-cast session)");
    // Every later run: one line, no wait for a frame, the X server's copy, no colour reason
    // (the last frame still shows an older shade of the mark, as a stream that stopped keeps it).
    const std::string line = (kHeld + QStringLiteral(": the screen cast stopped (the desktop closed the screen-cast session).")).toStdString();
    d.surfaces = {kSurface};
    for (int run = 0; run < 3; ++run) {
        const int waits = d.frameWaits;
        const std::vector<QString> lines = beginRun();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].toStdString(), line);
        EXPECT_EQ(d.frameWaits, waits);
        const Readback next = read();
        ASSERT_TRUE(next.ok()) << next.failure.toStdString();
        EXPECT_EQ(next.image, held());
    }
    EXPECT_EQ(casts, 1);
}

TEST_F(ScreenCastReaderTest, AStreamThatStopsBeforeThePictureRestsGivesOneLine)
{
    ASSERT_TRUE(reader->beginRun().isEmpty());
    d.streamFailure = QStringLiteral("PipeWire failed: connection error (Broken pipe)");
    d.composing = false;
    EXPECT_EQ(reader->checkAtRest(&m_window, kPicture).toStdString(),
              (kHeld + QStringLiteral(": the screen cast stopped (PipeWire failed: connection error (Broken pipe)).")).toStdString());
    EXPECT_FALSE(reader->seesOtherWindows());
    const Readback r = read();
    EXPECT_TRUE(r.ok());
}

} // namespace
