// SPDX-License-Identifier: MIT
#include "shim/win/semaphore.h"

#include <cerrno>

#include <semaphore.h>

namespace shim {

// Wraps an unnamed POSIX semaphore and keeps its type out of the header. Post adds 1 unless it
// reads a count of maxCount or more, and Wait blocks until it can take 1.
struct Semaphore::Handle {
    sem_t semaphore;
};

Semaphore::Semaphore() : m_handle(std::make_unique<Handle>()) {
    sem_init(&m_handle->semaphore, 0, 0);
}

Semaphore::~Semaphore() {
    sem_destroy(&m_handle->semaphore);
}

void Semaphore::Post(int maxCount) {
    int value = 0;
    if (sem_getvalue(&m_handle->semaphore, &value) == 0 && value >= maxCount) return;
    sem_post(&m_handle->semaphore);
}

int Semaphore::Wait() {
    for (;;) {
        if (sem_wait(&m_handle->semaphore) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace shim
