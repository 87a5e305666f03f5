// SPDX-License-Identifier: MIT
#include "engine/base/semaphore.h"

#include <cstring>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "shim/win/semaphore.h"

namespace QN50 {

// Hides the shim semaphore behind a private handle; Release passes the count's ceiling with each
// post, and Acquire maps error 0 to true.
struct TKvSemaphore::THandle {
    shim::Semaphore semaphore;
};

TKvSemaphore::TKvSemaphore() : m_handle(std::make_unique<THandle>()) {}

TKvSemaphore::~TKvSemaphore() = default;

void TKvSemaphore::Release() {
    m_handle->semaphore.Post(kMaxCount);
}

bool TKvSemaphore::Acquire() {
    const int error = m_handle->semaphore.Wait();
    if (error == 0) return true;
    char text[256];
    // The returned pointer is printed because GNU strerror_r may leave the buffer unused.
    Log(FormatString("Acquire error # %d: %s", error, strerror_r(error, text, sizeof(text))));
    return false;
}

}  // namespace QN50
