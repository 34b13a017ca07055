#pragma once

namespace korvane {

// Raises the calling thread to the highest scheduling priority the process may set (the
// lowest nice value its limits allow), silently keeping what it has when it may not.
void RaiseThreadPriority() noexcept;

}  // namespace korvane
