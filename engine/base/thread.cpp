// SPDX-License-Identifier: MIT
#include "engine/base/thread.h"

#include <cerrno>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/base/tls.h"

namespace QN50 {

namespace {

// Applies a priority to the calling thread. Linux keeps a nice value per thread; raising a thread above
// its process's needs privileges, and without them the thread simply stays at normal priority.
void ApplyPriority(int priority) {
    pid_t tid = gettid();
    switch (priority) {
        case kThreadPriorityAboveNormal:
        case kThreadPriorityBelowNormal: {
            errno = 0;
            int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
            if (errno != 0) return;
            nice += priority == kThreadPriorityAboveNormal ? -5 : 5;
            setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
            break;
        }
        case kThreadPriorityLowest: {
            sched_param param{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
            break;
        }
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
    if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) return;
    RequestStop();
    thread.join();
    m_record->stop->store(false, std::memory_order_release);
}

}  // namespace QN50
