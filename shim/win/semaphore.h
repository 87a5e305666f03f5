// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace shim {

// A counting semaphore of the process, starting at 0.
class Semaphore {
public:
    Semaphore();
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds 1 unless the count has reached maxCount.
    void Post(int maxCount);
    // Waits until the count is above 0 and takes 1, waiting on when a signal handler interrupts. 0, or
    // the error number of the failed wait.
    int Wait();

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

}  // namespace shim
