// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace shim {

// The hardware address of the network interface with the lowest index that is not the loopback and
// has a non-zero 6-byte address: the 6 bytes followed by two zero bytes. False when there is none.
bool FirstHardwareAddress(uint8_t out[8]);

// The memory the process holds in RAM now and the most it has held since it started, in bytes. False
// (both untouched) when the system does not tell.
bool ProcessMemory(uint64_t* current, uint64_t* peak);

// Fills the buffer from the system's random source (waits until the source has been seeded).
void FillRandom(uint8_t* out, size_t size);

// The folder of the running program with a trailing "/"; empty when the system does not tell.
std::string ProgramFolder();

// From now on every block of 1 MiB or more is taken from the system on its own and given back when it is
// freed. Without this the allocator raises that bound to the largest block freed so far, and keeps later
// blocks of that size (decoded pictures, texture uploads) in its heap after they are freed: memory the
// process holds but no longer uses. Smaller blocks stay in the heap: the GL driver makes and frees
// hundreds of blocks of 128 to 256 KiB while it starts, and taking each from the system on its own and
// handing it back (a mapping, its page faults, an unmapping) made start-up a tenth slower.
void ReturnLargeBlocksToSystem();

}  // namespace shim
