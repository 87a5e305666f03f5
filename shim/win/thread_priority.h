// SPDX-License-Identifier: MIT
#pragma once

namespace shim {

enum class ThreadPriority { kNormal, kAboveNormal, kBelowNormal, kLowest };

// Applies a priority to the calling thread. Linux keeps a nice value per thread: above and below normal
// move it by 5, the lowest priority is the idle scheduling class. Raising a thread above its process
// needs privileges; without them the thread simply stays at normal priority.
void SetCurrentThreadPriority(ThreadPriority priority);

}  // namespace shim
