// SPDX-License-Identifier: MIT
#include "shim/win/thread_priority.h"

#include <cerrno>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace shim {

// Turns a priority level into Linux scheduling settings for the calling thread; kNormal leaves
// them as they are.
void SetCurrentThreadPriority(ThreadPriority priority) {
    const pid_t tid = gettid();
    switch (priority) {
        case ThreadPriority::kAboveNormal:
        case ThreadPriority::kBelowNormal: {
            // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure
            // from an answer.
            errno = 0;
            int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
            if (errno != 0) return;
            // The shift starts from the current value: 0 becomes -5 or 5.
            nice += priority == ThreadPriority::kAboveNormal ? -5 : 5;
            setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
            break;
        }
        case ThreadPriority::kLowest: {
            sched_param param{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
            break;
        }
        case ThreadPriority::kNormal:
            break;
    }
}

}  // namespace shim
