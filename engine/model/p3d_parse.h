// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace QnProtoBuf {
class P3dFile;
}

namespace QN50 {

// Limits of a ".p3d" file: its size, and the nesting of messages below the P3dFile (an effect chain nests
// one level per pass).
constexpr size_t kP3dMaxFileBytes = size_t{64} << 20;
constexpr int kP3dNestingLimit = 64;

// Parses a whole ".p3d" file into out (left empty on failure). True only when the bytes are exactly one
// P3dFile: nothing left over (a zero key or an end-group key before the end fails), every required field of
// the tree present, nesting within kP3dNestingLimit and the size within kP3dMaxFileBytes. Unknown fields are
// dropped; enum values outside their range are dropped and read as the default. Logs nothing. Any thread.
bool ParseP3dFile(const void* data, size_t size, QnProtoBuf::P3dFile& out);

}  // namespace QN50
