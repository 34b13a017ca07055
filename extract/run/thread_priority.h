#pragma once

namespace korvane {

// Raises the calling thread to the highest scheduling priority the process may set (the
// lowest nice value its limits allow), silently keeping what it has when it may not. The
// window's worker does, so that the window's run is not slowed by what else runs; the
// command line never does: it keeps the priority it was started with, as `nice` set it.
void RaiseThreadPriority() noexcept;

}  // namespace korvane
