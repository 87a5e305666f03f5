// SPDX-License-Identifier: MIT
#include "engine/base/thread.h"

#include "engine/base/tls.h"
#include "shim/win/thread_priority.h"

namespace QN50 {

namespace {

// Runs a subclass's Run on a std::thread and ends it through a shared atomic flag. Start launches
// Entry, which takes a thread index, applies the priority and calls Run; Join raises the flag
// through the virtual RequestStop, waits, then lowers it so that Start works again.
void ApplyPriority(int priority) {
    switch (priority) {
        case kThreadPriorityAboveNormal:
            shim::SetCurrentThreadPriority(shim::ThreadPriority::kAboveNormal);
            break;
        case kThreadPriorityBelowNormal:
            shim::SetCurrentThreadPriority(shim::ThreadPriority::kBelowNormal);
            break;
        case kThreadPriorityLowest:
            shim::SetCurrentThreadPriority(shim::ThreadPriority::kLowest);
            break;
        default:
            break;
    }
}

}  // namespace

TThread::TThread() : m_record(std::make_unique<TRecord>()) {}

TThread::~TThread() {
    Join();
    // Destroyed by its own thread: there is nobody to wait for it, so it is let go.
    if (m_record->thread.joinable()) m_record->thread.detach();
}

// stop is the thread's own share of the flag, so it outlives the record when the object is
// destroyed by its own thread.
void TThread::Entry(TThread* self, std::shared_ptr<std::atomic<bool>> stop, int priority) {
    SetCurrentThreadIndex();
    ApplyPriority(priority);
    self->Run(stop.get());
}

void TThread::Start(int priority) {
    if (m_record->thread.joinable()) Join();
    if (m_record->thread.joinable()) m_record->thread.detach();  // restarted from its own thread
    m_record->thread = std::thread(&TThread::Entry, this, m_record->stop, priority);
}

void TThread::RequestStop() {
    m_record->stop->store(true, std::memory_order_release);
}

bool TThread::IsStopRequested() const {
    return m_record->stop->load(std::memory_order_acquire);
}

void TThread::Join() {
    std::thread& thread = m_record->thread;
    // A thread cannot join itself: its handle stays joinable, which tells Start and the destructor
    // to detach it.
    if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return;
    RequestStop();
    thread.join();
    // Lowered only after the join; any sooner and Run could miss the request.
    m_record->stop->store(false, std::memory_order_release);
}

}  // namespace QN50
