// vantorix3's own test hooks, put back by resetTestHooks in every test binary that links vantorix3.
#include "support/TestSupport.h"

#include "vantorix3/frmTest.h"

namespace {

const testsupport::ProgramHooks vantorix3Hooks([] { vantorix3::testing::setPumpHook({}); });

} // namespace
