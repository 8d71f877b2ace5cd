// The event pump: DoEvents, and the toolkit's own pending work that every pump carries out first.
#pragma once

#include <chrono>

namespace tk {

// The clock of the pump and of the toolkit's pending work.
using PumpClock = std::chrono::steady_clock;

// Work of the toolkit's own that waits for the next pump (a picture's pending move, a paint not
// yet handed to the window system). Each returns whether it had anything to do; `now` is the time
// the pump began, read once for the pump and all its work. Registered once, carried out in the
// order registered, by every pump before it handles events.
using PendingWork = bool (*)(PumpClock::time_point now);
void addPendingWork(PendingWork work);

// Handles every pending event once, then returns. Handlers of other windows run nested in here.
// Every pump carries out the toolkit's pending work first. One that found none, less than
// kPumpGate after the end of the last one that handled events, returns without handling events:
// what is pending then waits for the next pump, at most that much longer (testing::setPumpGate
// changes the interval; 0 handles events every time).
void DoEvents();
constexpr std::chrono::microseconds kPumpGate{250};

namespace testing {
// The interval of DoEvents's time gate; 0 makes every pump handle pending events, as tests that
// count pumps need; kPumpGate restores it.
void setPumpGate(std::chrono::microseconds gate);
} // namespace testing

} // namespace tk
