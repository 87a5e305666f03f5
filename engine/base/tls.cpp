// SPDX-License-Identifier: MIT
#include "engine/base/tls.h"

#include <atomic>
#include <cassert>
#include <mutex>
#include <vector>

namespace QN50 {

namespace {

// Slots are handed out from a process-wide counter; each thread keeps a small vector of values indexed
// by slot. Freed slot numbers are not reused, so a stale value can never leak into a new slot.
constexpr uint32_t kMaxSlots = 1024;
std::atomic<uint32_t> g_nextSlot{0};
thread_local intptr_t t_values[kMaxSlots];

std::atomic<int32_t> g_threadCounter{0};
std::atomic<uint64_t> g_identityCounter{0};
thread_local uint64_t t_identity = 0;

TKvTLS& IndexSlot() {
    // Made on first use and kept until process exit, as every engine thread may read it at any time.
    static TKvTLS* slot = new TKvTLS();
    return *slot;
}

}  // namespace

TKvTLS::TKvTLS() : m_slot(g_nextSlot.fetch_add(1)) { assert(m_slot < kMaxSlots); }

TKvTLS::~TKvTLS() = default;

void TKvTLS::Set(intptr_t value) {
    if (m_slot < kMaxSlots) t_values[m_slot] = value;
}

intptr_t TKvTLS::Get() const { return m_slot < kMaxSlots ? t_values[m_slot] : 0; }

void SetCurrentThreadIndex() { IndexSlot().Set(g_threadCounter.fetch_add(1)); }

int GetCurrentThreadIndex() { return static_cast<int>(IndexSlot().Get()); }

void ResetThreadIndices() { g_threadCounter.store(0); }

uint64_t GetCurrentThreadIdentity() {
    if (t_identity == 0) t_identity = g_identityCounter.fetch_add(1) + 1;
    return t_identity;
}

}  // namespace QN50
