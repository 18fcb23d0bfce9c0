#pragma once

#include <functional>

namespace kq {

// Runs the work on a thread of its own that nobody joins: the window logic waits for a worker's
// end through its busy flag, not through the thread. False when no thread could be started.
bool StartDetachedThread(std::function<void()> work);

}  // namespace kq
