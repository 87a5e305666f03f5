// SPDX-License-Identifier: MIT
#include "shim/fiber/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(QN_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif
#if defined(QN_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace shim::fiber {

namespace {

// Somewhere a switch leaves from or lands on: the thread's own stack or a fiber.
struct TContext {
    ucontext_t context;
    void* fakeStack = nullptr;  // AddressSanitizer's fake frames of this context while it is switched away
    void* tsanFiber = nullptr;  // ThreadSanitizer's record of this context
};

// Below every stack: larger than any single C frame, so that an overflow always lands in it.
constexpr size_t kGuardSize = 64 * 1024;

thread_local TContext t_base;
thread_local TFiber* t_current = nullptr;

}  // namespace

struct TFiber : TContext {
    char* mapping = nullptr;  // guard region and stack
    size_t mappingSize = 0;
    char* stack = nullptr;  // the usable part, above the guard region
    size_t stackSize = 0;
    TFiberProc proc = nullptr;
    void* param = nullptr;
    TContext* owner = nullptr;  // the creating thread's own context
    // Who resumed the fiber last (null: the thread's own stack), and that stack's bounds as the
    // sanitizer reported them when the fiber was entered; a yield or the end goes back there.
    TFiber* resumer = nullptr;
    const void* resumerStack = nullptr;
    size_t resumerStackSize = 0;
    bool running = false;
    bool finished = false;
    bool deletePending = false;
};

namespace {

TContext* ContextOf(TFiber* fiber) {
    return fiber ? static_cast<TContext*>(fiber) : &t_base;
}

// Saves the running context in `from` and continues `to`. `leaving` tells the sanitizer that `from` is
// never entered again, so its fake frames can go.
void SwitchContext(TContext* from, TContext* to, const void* toStack, size_t toStackSize, bool leaving) {
#if defined(QN_ASAN)
    __sanitizer_start_switch_fiber(leaving ? nullptr : &from->fakeStack, toStack, toStackSize);
#else
    (void)toStack;
    (void)toStackSize;
    (void)leaving;
#endif
#if defined(QN_TSAN)
    __tsan_switch_to_fiber(to->tsanFiber, 0);
#endif
    swapcontext(&from->context, &to->context);
}

// First thing on a context that has just been switched to. `stack`/`size` receive the bounds of the
// stack that was left (null when the caller does not need them).
void FinishSwitch(TContext* self, const void** stack, size_t* size) {
#if defined(QN_ASAN)
    __sanitizer_finish_switch_fiber(self->fakeStack, stack, size);
#else
    (void)self;
    (void)stack;
    (void)size;
#endif
}

void FreeFiber(TFiber* fiber) {
#if defined(QN_ASAN)
    // Abandoned frames leave poisoned redzones behind; the address range may be handed out again.
    __lsan_unregister_root_region(fiber->stack, fiber->stackSize);
    __asan_unpoison_memory_region(fiber->stack, fiber->stackSize);
#endif
#if defined(QN_TSAN)
    __tsan_destroy_fiber(fiber->tsanFiber);
#endif
    munmap(fiber->mapping, fiber->mappingSize);
    delete fiber;
}

void FiberStart() {
    TFiber* self = t_current;
    FinishSwitch(self, &self->resumerStack, &self->resumerStackSize);
    self->proc(self->param);
    self->finished = true;
    self->running = false;
    TFiber* resumer = self->resumer;
    t_current = resumer;
    SwitchContext(self, ContextOf(resumer), self->resumerStack, self->resumerStackSize, true);
    abort();  // a finished fiber is never switched to again
}

}  // namespace

TFiber* CreateFiber(size_t stackSize, TFiberProc proc, void* param) {
    if (!proc) return nullptr;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (stackSize < kMinFiberStackSize) stackSize = kMinFiberStackSize;
    if (stackSize > SIZE_MAX / 2) return nullptr;
    stackSize = (stackSize + page - 1) / page * page;

    const size_t guard = (kGuardSize + page - 1) / page * page;
    const size_t mappingSize = stackSize + guard;
    void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    // Stacks grow down: the guard region is the lowest part. Untouched stack pages take no memory.
    if (mprotect(mapping, guard, PROT_NONE) != 0) {
        munmap(mapping, mappingSize);
        return nullptr;
    }

    TFiber* fiber = new TFiber;
    fiber->mapping = static_cast<char*>(mapping);
    fiber->mappingSize = mappingSize;
    fiber->stack = fiber->mapping + guard;
    fiber->stackSize = stackSize;
    fiber->proc = proc;
    fiber->param = param;
    fiber->owner = &t_base;
    if (getcontext(&fiber->context) != 0) {
        munmap(mapping, mappingSize);
        delete fiber;
        return nullptr;
    }
    fiber->context.uc_stack.ss_sp = fiber->stack;
    fiber->context.uc_stack.ss_size = fiber->stackSize;
    fiber->context.uc_link = nullptr;
    makecontext(&fiber->context, FiberStart, 0);
#if defined(QN_ASAN)
    // Leak checking scans thread stacks only; pointers held by a suspended fiber's frames count too.
    __lsan_register_root_region(fiber->stack, fiber->stackSize);
#endif
#if defined(QN_TSAN)
    fiber->tsanFiber = __tsan_create_fiber(0);
#endif
    return fiber;
}

bool ResumeFiber(TFiber* fiber) {
    if (!fiber || fiber->owner != &t_base || fiber->running || fiber->finished || fiber->deletePending)
        return false;
#if defined(QN_TSAN)
    if (!t_base.tsanFiber) t_base.tsanFiber = __tsan_get_current_fiber();
#endif
    TFiber* from = t_current;
    fiber->resumer = from;
    fiber->running = true;
    t_current = fiber;
    SwitchContext(ContextOf(from), fiber, fiber->stack, fiber->stackSize, false);
    FinishSwitch(ContextOf(from), nullptr, nullptr);
    t_current = from;
    // The fiber has yielded or finished: its stack is idle, so a deletion asked for meanwhile can run.
    if (fiber->deletePending) FreeFiber(fiber);
    return true;
}

bool YieldFiber() {
    TFiber* self = t_current;
    if (!self) return false;
    self->running = false;
    TFiber* resumer = self->resumer;
    t_current = resumer;
    SwitchContext(self, ContextOf(resumer), self->resumerStack, self->resumerStackSize, false);
    // Resumed, possibly by someone else than last time.
    FinishSwitch(self, &self->resumerStack, &self->resumerStackSize);
    return true;
}

void DeleteFiber(TFiber* fiber) {
    if (!fiber) return;
    if (fiber->running) {
        fiber->deletePending = true;
        return;
    }
    FreeFiber(fiber);
}

TFiber* GetCurrentFiber() {
    return t_current;
}

bool IsFiberRunning(const TFiber* fiber) {
    return fiber && fiber->running;
}

bool IsFiberFinished(const TFiber* fiber) {
    return fiber && fiber->finished;
}

}  // namespace shim::fiber
