// SPDX-License-Identifier: MIT
#include "engine/base/semaphore.h"

#include <cerrno>
#include <cstring>

#include <semaphore.h>

#include "engine/base/format.h"
#include "engine/base/log.h"

namespace QN50 {

struct TKvSemaphore::THandle {
    sem_t semaphore;
};

TKvSemaphore::TKvSemaphore() : m_handle(std::make_unique<THandle>()) {
    sem_init(&m_handle->semaphore, 0, 0);
}

TKvSemaphore::~TKvSemaphore() {
    sem_destroy(&m_handle->semaphore);
}

void TKvSemaphore::Release() {
    int value = 0;
    if (sem_getvalue(&m_handle->semaphore, &value) == 0 && value >= kMaxCount) return;
    sem_post(&m_handle->semaphore);
}

bool TKvSemaphore::Acquire() {
    for (;;) {
        if (sem_wait(&m_handle->semaphore) == 0) return true;
        int error = errno;
        if (error == EINTR) continue;  // a signal handler ran; the wait goes on
        char text[256];
        Log(FormatString("Acquire error # %d: %s", error, strerror_r(error, text, sizeof(text))));
        return false;
    }
}

}  // namespace QN50
