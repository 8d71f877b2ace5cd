// On Windows the machine is kept awake through the thread's execution state while the generator
// draws, and let go when it stops.
#include "KestromTest.h"

#include <windows.h>

namespace {

using kestromtest::KestromTest;
using kestromtest::runUntil;

// The thread's execution state as it stands: a call without ES_CONTINUOUS changes no lasting
// state and returns the one in force.
EXECUTION_STATE executionState()
{
    return SetThreadExecutionState(0);
}

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;

class ExecutionState : public KestromTest {};

TEST_F(ExecutionState, HeldWhileTheGeneratorDrawsAndLiftedWhenItStops)
{
    auto& main = showMain();
    auto& gen = generator();
    EXPECT_NE(executionState() & kAwake, kAwake) << "held before the run";
    EXECUTION_STATE during = 0;
    ASSERT_TRUE(runUntil(main, gen, [&] {
        if (gen.lblNum.Caption() != QLatin1String("1"))
            return false;
        during = executionState();
        return true;
    }));
    EXPECT_EQ(during & kAwake, kAwake) << "the state during the run: " << std::hex << during;
    EXPECT_EQ(executionState() & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED), 0u) << "still held after Stop!!";
}

} // namespace
