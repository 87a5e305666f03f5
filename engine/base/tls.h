// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace QN50 {

// One thread-local slot. Each object owns its own slot; a thread that never stored a value reads 0.
class TKvTLS {
public:
    TKvTLS();
    virtual ~TKvTLS();

    TKvTLS(const TKvTLS&) = delete;
    TKvTLS& operator=(const TKvTLS&) = delete;

    void Set(intptr_t value);
    intptr_t Get() const;

private:
    uint32_t m_slot;
};

// Engine thread indices: the main thread takes 0 (the settings loader calls SetCurrentThreadIndex first of
// all), every thread started through TThread::Start takes the next number when it begins running. Threads
// the engine did not start read 0.
void SetCurrentThreadIndex();
int GetCurrentThreadIndex();
// Starts the numbering again (at engine teardown, once every engine thread has been joined): the next
// SetCurrentThreadIndex gives 0. Indices already handed out stay with their threads.
void ResetThreadIndices();

// A process-unique identity of the calling thread, never 0. Ownership checks use it rather than the engine
// index, so that a foreign thread (which reads index 0) is never mistaken for the main thread.
uint64_t GetCurrentThreadIdentity();

}  // namespace QN50
