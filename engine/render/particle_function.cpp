// SPDX-License-Identifier: MIT
#include "engine/render/particle_function.h"

#include <cmath>
#include <cstring>

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/render/lua_particle_system.h"

namespace QN50 {

// Evaluates compiled particle programs on a small value stack and supplies the checked number
// conversion and log reports the functors use. RunParticleProgram sets base to a step's first
// argument, calls its functor, and takes top from wherever base ends up. Push moves base past the
// value it wrote, so a step that pushes leaves one entry and a step that does not simply drops its
// arguments. TParticleStackFrame provides the storage for such a run.
bool ScriptNumberToInt(double value, int32_t low, int32_t high, int32_t* out) {
    // Also false for NaN, which fails every comparison.
    if (!(value > static_cast<double>(low) - 1.0 && value < static_cast<double>(high) + 1.0)) return false;
    *out = static_cast<int32_t>(value);
    // The open bounds above let -0.5 through as 0 for low 0, but also 4.5 for low 5, which
    // truncates to 4 and is caught here; out has been written by then.
    return *out >= low && *out <= high;
}

// ---- Value store and stack ----

void TParticleValueStore::Load(int32_t index, const uint8_t* entrySizes, int32_t length) {
    if (index < 0) index = 0;
    if (index > kMaxEntries) index = kMaxEntries;
    if (length > kMaxEntries - index) length = kMaxEntries - index;
    if (length < 0) length = 0;
    count = index + length;
    if (entrySizes != sizes + index) std::memcpy(sizes + index, entrySizes, static_cast<size_t>(length));
    // The sums continue from offsets[index], so the entries before index must already be loaded.
    // With offsets[2] = 5 and sizes 3 and 1 loaded at index 2, the next offsets are 8 and 9.
    for (int32_t i = 0; i < length; ++i) offsets[index + i + 1] = offsets[index + i] + sizes[index + i];
}

bool TParticleValueStack::Push(const float* values, uint8_t size) {
    if (size < 1 || size > 4 || base >= store->capacity) return false;
    const int32_t at = store->offsets[base];
    if (at + size > TParticleValueStore::kMaxStackFloats) return false;
    store->sizes[base] = size;
    store->offsets[base + 1] = at + size;
    store->count = base + 1;
    // The source must not overlap the destination, which is why functors build their results in
    // local arrays.
    std::memcpy(store->data + at, values, size * sizeof(float));
    ++base;
    top = base;
    return true;
}

void TParticleValueStack::SetArguments(uint8_t n) {
    if (top < n) return;
    base = static_cast<uint8_t>(top - n);
    argumentCount = n;
}

TParticleStackFrame::TParticleStackFrame(TLuaParticleSystem* system) {
    // The store points into this object's own arrays, so the frame must outlive each use of its
    // stack.
    m_store.data = m_data;
    m_store.sizes = m_sizes;
    m_store.count = TParticleValueStore::kMaxEntries;
    m_store.capacity = TParticleValueStore::kMaxEntries;
    m_stack.system = system;
    m_stack.store = &m_store;
}

// ---- Functor base ----

TParticleFunction::~TParticleFunction() = default;

// ---- Programs ----

bool RunParticleProgram(const TParticleProgram& program, TParticleValueStore& particle,
                        TParticleValueStack& stack) {
    stack.base = 0;
    stack.top = 0;
    stack.argumentCount = 0;
    particle.alive = true;
    for (const TParticleProgramStep& step : program) {
        // A compiled program always finds its arguments; a functor that pushed nothing where a value
        // was expected leaves too few, and the step would read another call's entries.
        if (stack.top < step.argumentCount) return false;
        stack.base = static_cast<uint8_t>(stack.top - step.argumentCount);
        stack.argumentCount = step.argumentCount;
        if (!step.functor->Execute(particle, stack)) return false;
        // With top 3 and one argument, base starts at 2: a push makes it 3 and the value stays, no
        // push leaves it at 2 and the argument is gone.
        stack.top = stack.base;
    }
    return true;
}

// ---- Failure reports ----

void TFailure::Report(const TString& message, int32_t line, const char* file) {
    Log(FormatString("%s(%d): %s", file, line, message));
}

void TFailure::Report(const TString& message) {
    Log(FormatString("%s", message));
}

void ReportParticleFailure(TParticleValueStack& stack, const TString& message, int32_t line) {
    // Without a system nothing keeps track of earlier reports, so each one is logged.
    if (stack.system && !stack.system->TakeFailureReport()) return;
    TFailure::Report(message, line, kParticleFailureFile);
}

}  // namespace QN50
