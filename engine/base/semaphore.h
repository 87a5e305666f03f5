// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace QN50 {

// A counting semaphore, starting at 0; counts beyond 10000000 are dropped.
class TKvSemaphore {
public:
    static constexpr int kMaxCount = 10000000;

    TKvSemaphore();
    virtual ~TKvSemaphore();

    TKvSemaphore(const TKvSemaphore&) = delete;
    TKvSemaphore& operator=(const TKvSemaphore&) = delete;

    // Adds 1 and so wakes one waiter.
    void Release();
    // Waits without limit until the count is above 0 and takes 1. False when the wait failed, which is
    // logged ("Acquire error # %d: %s"); callers treat that like a wake-up.
    bool Acquire();

private:
    struct THandle;
    std::unique_ptr<THandle> m_handle;
};

}  // namespace QN50
