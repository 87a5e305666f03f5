// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/base/class_id.h"
#include "engine/base/string.h"

namespace QN50 {

class TLuaParticleSystem;

// ---- Particle records and member handles ----
//
// Every particle is a record of 32-bit floats, the same length (at most 255 floats) for all particles of a
// system, divided into members in the order the effect script allocated them. A member handle names one
// member (offset 0 or more: its first float, with its size in floats) or, with the negative offset -k,
// the k-th functor registered with the system (with the size of the value it pushes).

constexpr int32_t kMaxParticleFloats = 255;

struct TParticleMember {
    int16_t offset = 0;
    uint16_t size = 0;

    // Bits 0-15 the offset, 16-31 the size.
    uint32_t Pack() const { return static_cast<uint16_t>(offset) | static_cast<uint32_t>(size) << 16; }
    static TParticleMember Unpack(uint32_t handle) {
        return {static_cast<int16_t>(handle & 0xFFFF), static_cast<uint16_t>(handle >> 16)};
    }
};

// A script's number as an integer: truncated toward zero. False for NaN, infinities and values outside
// [low, high], which a plain cast would turn into anything.
bool ScriptNumberToInt(double value, int32_t low, int32_t high, int32_t* out);

// ---- Value store and value stack ----

// Entries of 1 to 4 floats laid end to end: the value stack during an evaluation, or the view of one
// particle's record, whose entries are the system's members.
struct TParticleValueStore {
    static constexpr int32_t kMaxEntries = 255;
    static constexpr int32_t kMaxStackFloats = 1020;

    float* data = nullptr;
    uint8_t* sizes = nullptr;
    // offsets[i] is where entry i begins; offsets[0] = 0 and offsets[i + 1] = offsets[i] + sizes[i].
    int32_t offsets[kMaxEntries + 1] = {};
    int32_t count = 0;
    int32_t capacity = 0;
    // Milliseconds of the current evaluation: the step's elapsed time, 0 in the INIT program (particle
    // view only).
    uint32_t time = 0;
    // Cleared by fExpire (particle view only).
    bool alive = true;

    // count = index + length; copies the sizes to entry index onwards (nothing to copy when they are the
    // store's own) and sums up the offsets after them. Lengths beyond the store are cut.
    void Load(int32_t index, const uint8_t* entrySizes, int32_t length);
    // The record length of a particle view: its floats in all.
    int32_t GetLength() const { return offsets[count]; }
};

// The value stack as a functor sees it during one call. Argument i of the call is entry base + i; the
// entries are contiguous, so the floats of argument i + 1 follow those of argument i.
struct TParticleValueStack {
    TLuaParticleSystem* system = nullptr;  // the registered functors; null outside a system
    TParticleValueStore* store = nullptr;
    uint8_t base = 0;           // first argument of the current call, and where Push writes
    uint8_t top = 0;            // entries in use
    uint8_t argumentCount = 0;  // arguments of the current call

    // Writes one value of 1 to 4 floats at entry base, then base = top = base + 1. Read every argument
    // first: the value overwrites the first one. False (nothing written) for another size and when the
    // store has no room for the entry.
    bool Push(const float* values, uint8_t size);
    // The top n entries become the arguments (base = top - n); nothing changes when fewer are there.
    void SetArguments(uint8_t n);

    const float* Argument(int32_t i) const { return store->data + store->offsets[base + i]; }
    uint8_t ArgumentSize(int32_t i) const { return store->sizes[base + i]; }
    // The floats from argument i to the end of the last argument: how far a functor may read on from
    // argument i.
    int32_t FloatsFrom(int32_t i) const {
        return store->offsets[base + argumentCount] - store->offsets[base + i];
    }
};

// ---- Functors ----

// The base of every operation of the expression machine: the built-in functors (particle_functors.h)
// and the game's emitter functors, which follow this contract:
//   - GetClassName gives the class name; IsKindOf accepts the class's own token and
//     TParticleFunction::GetClassId;
//   - ResultSize gives the size in floats of the value Execute pushes (it is asked with 0 and null when
//     the functor is registered), 0 when it pushes nothing;
//   - Execute reads its arguments from the stack, may read and write the particle's record, pushes at most
//     one value with TParticleValueStack::Push and returns true; false stops that particle's program
//     for this evaluation.
class TParticleFunction {
public:
    TParticleFunction() = default;
    TParticleFunction(const TParticleFunction&) = delete;
    TParticleFunction& operator=(const TParticleFunction&) = delete;

    QN_ROOT_CLASS_IDENTITY(TParticleFunction, IsExactly, GetClassId);
    virtual ~TParticleFunction();

    virtual uint8_t ResultSize(uint8_t argumentCount, const uint8_t* argumentSizes) const = 0;
    virtual bool Execute(TParticleValueStore& particle, TParticleValueStack& stack) = 0;

    // The Lua name the functor was registered under (empty for the built-in ones); used in messages.
    const TString& GetName() const { return m_name; }
    void SetName(const TString& name) { m_name = name; }

private:
    TString m_name;
};

// A built-in functor's factory: a new functor, or null when it cannot be made. Its address is the
// functor class's token.
using TParticleFactory = TParticleFunction* (*)();

// ---- Programs ----

// One step of a compiled program: the functor and the compile-time sizes of the arguments it consumes.
struct TParticleProgramStep {
    std::shared_ptr<TParticleFunction> functor;
    // Sizes of more than 3 arguments live in a list the system keeps; up to 3 are held here.
    const uint8_t* moreSizes = nullptr;
    uint8_t inlineSizes[3] = {};
    uint8_t argumentCount = 0;

    const uint8_t* ArgumentSizes() const { return argumentCount <= 3 ? inlineSizes : moreSizes; }
};

// Steps in postfix order: the steps that push a step's arguments come before it.
using TParticleProgram = std::vector<TParticleProgramStep>;

// Runs a program for the particle whose record the view shows: base and top start at 0 and alive is set;
// each step takes its arguments from the top of the stack and leaves its value there. A step that
// rejects its arguments, or finds fewer values than it consumes, ends the program; false then.
bool RunParticleProgram(const TParticleProgram& program, TParticleValueStore& particle,
                        TParticleValueStack& stack);

// A value stack for one evaluation pass: the store's arrays live in the object, so put it on the
// evaluating function's stack.
class TParticleStackFrame {
public:
    explicit TParticleStackFrame(TLuaParticleSystem* system);
    TParticleStackFrame(const TParticleStackFrame&) = delete;
    TParticleStackFrame& operator=(const TParticleStackFrame&) = delete;

    TParticleValueStack& GetStack() { return m_stack; }

private:
    float m_data[TParticleValueStore::kMaxStackFloats] = {};
    uint8_t m_sizes[TParticleValueStore::kMaxEntries] = {};
    TParticleValueStore m_store;
    TParticleValueStack m_stack;
};

// ---- Failure reports ----

// Where the machine's complaints go: the log.
class TFailure {
public:
    // Logs "%s(%d): %s" with the file, the line and the message.
    static void Report(const TString& message, int32_t line, const char* file);
    // Logs the message as it is.
    static void Report(const TString& message);
};

// The source named in the machine's reports about bad input.
inline constexpr const char kParticleFailureFile[] = "..\\core\\luaparticlesystem";

// Reports bad input of a particle evaluation through TFailure::Report (message, line, file); a system
// reports only its first one, since the same fault would otherwise be logged for every particle of
// every frame.
void ReportParticleFailure(TParticleValueStack& stack, const TString& message, int32_t line);

}  // namespace QN50
