// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace shim::fiber {

// Fibers: code running on C stacks of its own, switched cooperatively on one OS thread. A fiber is
// resumed by whoever runs at the time (the thread's own stack or another fiber) and yields back to
// exactly that resumer, so fibers nest like calls. Every call belongs to the thread that created the
// fiber; fibers never move between threads.

struct TFiber;
using TFiberProc = void (*)(void* param);

// The smallest usable stack handed out; requests below it are raised to it, larger ones are rounded up
// to whole pages. A guard region of 64 KiB without access lies below every stack, larger than any one C
// frame, so an overflow faults at once instead of running into neighbouring memory.
constexpr size_t kMinFiberStackSize = 256 * 1024;

// Maps the stack and prepares the fiber; `proc(param)` runs on the first resume. Null when the stack
// cannot be mapped.
TFiber* CreateFiber(size_t stackSize, TFiberProc proc, void* param);

// Switches into the fiber and returns when it yields or its procedure returns. Refused (false) for a
// null fiber, a fiber of another thread, one that is running (executing, or waiting for a fiber it
// resumed), one that has finished, and one whose deletion is pending.
bool ResumeFiber(TFiber* fiber);

// From inside a fiber: switches back to its resumer and returns when the fiber is resumed again.
// False (and nothing happens) on the thread's own stack.
bool YieldFiber();

// Frees the fiber. A suspended fiber's C frames are abandoned without unwinding. A running fiber's
// stack is still in use, so it is freed only when control comes back from it to its resumer; until
// then it runs on as normal but cannot be resumed again. Null is ignored.
void DeleteFiber(TFiber* fiber);

// The fiber executing now, or null on the thread's own stack.
TFiber* GetCurrentFiber();

// Running: executing, or waiting inside ResumeFiber for a fiber it resumed.
bool IsFiberRunning(const TFiber* fiber);
// Finished: its procedure has returned; it can only be deleted.
bool IsFiberFinished(const TFiber* fiber);

}  // namespace shim::fiber
