// Waits on the toolkit's own X connection (Qt's): for the events the X server has already sent it.
#pragma once

#include <chrono>

namespace testsupport {

// Returns once Qt's connection has handled every event the X server sent it before the call: a
// marker event sent through the server to a window of that connection comes after them, and is
// waited for. False if it has not come within `timeout`.
bool handleQueuedX11Events(std::chrono::milliseconds timeout = std::chrono::seconds(30));

} // namespace testsupport
