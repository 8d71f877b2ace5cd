// Event pumping: the time gate that lets a pump with nothing to do return at once, and what a
// gated pump still does.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/forms/PictureBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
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

} // namespace
