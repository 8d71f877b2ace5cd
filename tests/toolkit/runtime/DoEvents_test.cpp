// Event pumping: the time gate that lets a pump with nothing to do return at once, and what a
// gated pump still does.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/forms/PictureBox.h"
#include "toolkit/platform/CpuState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The gate goes back to its own interval after each test, with every other hook.
class Pumping : public testsupport::FormTest {
protected:
    // Three calls queued for the event loop, each noting its number when it runs.
    void postThree()
    {
        for (int i = 1; i <= 3; ++i)
            QMetaObject::invokeMethod(qApp, [this, i] { ran.push_back(i); }, Qt::QueuedConnection);
    }
    std::vector<int> ran;
};

TEST_F(Pumping, SoonAfterARealPumpEventsWaitForTheNextOneWhichHandlesEachOnce)
{
    // The gate counts from the end of the last real pump and is read at every pump, so each
    // assertion takes a gate that its pumps surely fall in or out of, however slow the machine:
    // an hour for the pumps within it, a millisecond and a wait well past it for the one after.
    const auto within = std::chrono::duration_cast<std::chrono::microseconds>(1h);
    const auto shortGate = std::chrono::duration_cast<std::chrono::microseconds>(1ms);
    tk::testing::setPumpGate(0us);
    tk::DoEvents(); // a real pump, just now
    tk::testing::setPumpGate(within);
    postThree();
    tk::DoEvents();
    tk::DoEvents();
    EXPECT_TRUE(ran.empty()) << "a pump within the gate handled events";
    tk::testing::setPumpGate(shortGate);
    QThread::msleep(50);
    tk::DoEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    tk::testing::setPumpGate(within);
    postThree();
    tk::DoEvents(); // within the gate again
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(Pumping, WithTheGateAtZeroEveryPumpHandlesWhatIsPending)
{
    tk::testing::setPumpGate(0us);
    for (int round = 1; round <= 3; ++round) {
        postThree();
        tk::DoEvents();
        EXPECT_EQ(ran.size(), 3u * round);
    }
}

class Canvas : public tk::Form {
public:
    tk::PictureBox pctBox{*this, "pctBox"};

protected:
    void Build() override
    {
        setClientSize(3000, 3000);
        pctBox.create({300, 300, 1500, 1500});
        pctBox.setScaleMode(3);
    }
};

// A gated pump still hands the box's drawing to the window system, so that whatever next runs
// the event loop paints it.
TEST_F(Pumping, AGatedPumpStillCarriesOutPendingPaints)
{
    auto& c = tk::form<Canvas>();
    c.Show();
    tk::testing::setPumpGate(0us);
    tk::DoEvents();
    testsupport::pumpFor(30ms);
    tk::testing::setPumpGate(std::chrono::duration_cast<std::chrono::microseconds>(10s));
    c.pctBox.PSet(20, 20, tk::RGB(200, 10, 10));
    tk::DoEvents();
    // The event loop alone, no DoEvents.
    EXPECT_TRUE(testsupport::pumpUntil([&] { return c.pctBox.Point(20, 20) == static_cast<std::int32_t>(tk::RGB(200, 10, 10)); }));
}

// ---- The vector registers' state after the toolkit's calls ----

using tk::platform::VectorState;

// The state as the processor records it now, read before anything else runs.
std::string upperHalves()
{
    switch (tk::platform::upperVectorState()) {
    case VectorState::Clean:
        return "clean";
    case VectorState::Dirty:
        return "dirty";
    case VectorState::Unknown:
        break;
    }
    return "unknown";
}

// Leaves the upper halves of the YMM registers in use, as a routine of Qt's that ends without
// VZEROUPPER does (an AVX instruction, so only where the processor reports the state, which
// implies AVX).
void dirtyUpperHalves()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const float one = 1.0f;
    __asm__ volatile("vbroadcastss %0, %%ymm15" : : "m"(one) : "xmm15");
#endif
}

// Fills a picture through Qt's raster engine, the way a label's background is filled behind its
// text, and returns with the state as that left it, or dirty where it left it clean (a processor
// whose fill routine is not the AVX one, or one that cleaned up).
void paintThroughQt(QPaintDevice& device)
{
    {
        QPainter p(&device);
        p.fillRect(QRect(0, 0, device.width(), device.height()), QColor(40, 90, 160));
    }
    if (tk::platform::upperVectorState() != VectorState::Dirty)
        dirtyUpperHalves();
}

class FilledWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintThroughQt(*this);
        ++paints;
    }
};

class Labelled : public tk::Form {
public:
    tk::PictureBox pctBox{*this, "pctBox"};
    tk::CommandButton cmdGo{*this, "cmdGo"};
    std::function<void()> onUnload;

protected:
    void Build() override
    {
        setClientSize(3000, 2000);
        pctBox.create({150, 150, 1500, 1500});
        pctBox.setScaleMode(3);
        cmdGo.create({1800, 150, 900, 375});
        cmdGo.setCaption(QStringLiteral("Go"));
    }
    void Form_Unload() override
    {
        if (onUnload)
            onUnload();
    }
};

class VectorStateAfterCalls : public Pumping {
protected:
    void SetUp() override
    {
        Pumping::SetUp();
        if (tk::platform::upperVectorState() == VectorState::Unknown)
            GTEST_SKIP() << "the processor does not report which register state is in use (XGETBV with ECX=1)";
#if !(defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)))
        GTEST_SKIP() << "the test dirties the state with an AVX instruction of its own, written for GCC and Clang";
#endif
        tk::testing::setPumpGate(0us);
    }
};

// Every pump returns to the program's loop with the upper halves clean, whatever ran inside it:
// a window's paint, or a queued call that painted last of all.
TEST_F(VectorStateAfterCalls, APumpThatRanPaintsReturnsClean)
{
    FilledWindow window;
    window.resize(240, 120);
    window.show();
    ASSERT_TRUE(testsupport::pumpUntil([&] { return window.paints > 0; })) << "the window was never painted";

    const int paints = window.paints;
    window.update();
    tk::DoEvents();
    ASSERT_GT(window.paints, paints) << "the pump did not paint the window";
    EXPECT_EQ(upperHalves(), "clean") << "after a pump that painted a window";

    QImage picture(64, 64, QImage::Format_RGB32);
    bool painted = false;
    QMetaObject::invokeMethod(qApp, [&] { paintThroughQt(picture); painted = true; }, Qt::QueuedConnection);
    tk::DoEvents();
    ASSERT_TRUE(painted) << "the pump did not run the queued paint";
    EXPECT_EQ(upperHalves(), "clean") << "after a pump whose last call painted";
}

// The toolkit's calls that draw or show through Qt and then return to the program: each returns
// with the upper halves clean, however it found them.
TEST_F(VectorStateAfterCalls, CallsThatMayPaintReturnClean)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    auto& form = tk::form<Labelled>();
    const struct {
        const char* call;
        std::function<void()> run;
    } calls[] = {
        {"Show", [&] { dirtyUpperHalves(); form.Show(); }},
        {"Cls", [&] { dirtyUpperHalves(); form.pctBox.Cls(); }},
        {"setPicture", [&] { dirtyUpperHalves(); form.pctBox.setPicture(picture); }},
        {"MsgBox", [&] {
             // The box paints in its own loop; the program's code resumes when it closes.
             testsupport::later([] {
                 if (QWidget* box = QApplication::activeModalWidget()) {
                     QImage scratch(32, 32, QImage::Format_RGB32);
                     paintThroughQt(scratch);
                     box->close();
                 }
             }, 50);
             tk::MsgBox(QStringLiteral("A box"), 0, QStringLiteral("Title"));
         }},
        {"Unload", [&] {
             form.onUnload = [] { dirtyUpperHalves(); };
             form.Unload();
         }},
    };
    for (const auto& c : calls) {
        c.run();
        EXPECT_EQ(upperHalves(), "clean") << "after " << c.call;
    }
}

// A handler is the program's code too: entered from Qt's event handling, it starts clean.
TEST_F(VectorStateAfterCalls, HandlersStartClean)
{
    auto& form = tk::form<Labelled>();
    form.Show();
    std::string atEntry;
    form.cmdGo.onClick([&] { atEntry = upperHalves(); });
    // Only Qt's code runs between the button's release, here with a paint of Qt's that leaves the
    // state dirty, and its click.
    auto* button = qobject_cast<QAbstractButton*>(form.cmdGo.widget());
    ASSERT_NE(button, nullptr);
    QImage scratch(32, 32, QImage::Format_RGB32);
    QObject::connect(button, &QAbstractButton::released, button, [&] { paintThroughQt(scratch); });
    QMetaObject::invokeMethod(button, [button] { button->animateClick(); }, Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !atEntry.empty(); })) << "the click never reached the handler";
    EXPECT_EQ(atEntry, "clean");
}

} // namespace
