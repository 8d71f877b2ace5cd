// The event pump and its time gate.
#include "toolkit/runtime/Pump.h"

#include "toolkit/platform/CpuState.h"
#include "toolkit/platform/Display.h"

#include <QCoreApplication>

#include <array>
#include <cassert>
#include <cstddef>

namespace tk {

namespace {

// Asking the event dispatcher costs about a microsecond even when it finds nothing (a round
// through glib's sources and a poll system call), which a run that pumps after every column of its
// drawing pays some hundred thousand times a second, and Qt offers no cheap way to learn beforehand
// whether anything is pending. So every pump first carries out the toolkit's own pending work
// (moves and paints); when there was none and the last real pump ended less than kPumpGate ago, it
// returns there, and the next pump after that handles everything. A pump that did hand a move or a
// paint to the window system always handles events too, the repaints it asked for among them.
// Handlers run at most kPumpGate later than with a real pump every time, in the same order and at
// the same pump places, which no person can notice.
PumpClock::time_point lastRealPump;
PumpClock::duration pumpGate = kPumpGate;

std::array<PendingWork, 4> pendingWork{};
std::size_t pendingWorkCount = 0;

} // namespace

void addPendingWork(PendingWork work)
{
    assert(pendingWorkCount < pendingWork.size() && "more kinds of pending work than the pump holds: enlarge pendingWork");
    pendingWork[pendingWorkCount++] = work;
}

void DoEvents()
{
    // One reading of the clock for the gate and the pending work: a pump after every column of a
    // drawing would otherwise read it twice for nothing.
    const PumpClock::time_point now = PumpClock::now();
    bool worked = false;
    for (std::size_t i = 0; i < pendingWorkCount; ++i)
        worked |= pendingWork[i](now);
    touchDisplay();
    if (!worked && now - lastRealPump < pumpGate)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Whatever Qt ran in there (a label's background is an AVX fill), the program's loop goes on
    // in the clean register state. A gated pump ran nothing of Qt's that paints.
    platform::clearUpperVectorState();
    lastRealPump = PumpClock::now();
    touchDisplay();
}

namespace testing {

void setPumpGate(std::chrono::microseconds gate)
{
    pumpGate = gate;
}

} // namespace testing

} // namespace tk
