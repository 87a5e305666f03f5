// SPDX-License-Identifier: MIT
// The little-endian values of the scene, store and save-state files: 32-bit integers, 8-byte floats, the
// 10-byte extended floats of the save state, single bytes and strings with a 32-bit length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zp {

// Reads values from a byte range that it never leaves. Every read checks what is left first, so a length or
// count taken from a file can never make it allocate or read beyond the range; a read that does not fit
// fails, changes nothing and leaves the position where it was.
class TZPReader {
public:
    TZPReader() = default;
    explicit TZPReader(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {}

    // Positions count from the start of the whole range.
    size_t Position() const { return pos_; }
    size_t End() const { return end_; }
    size_t Remaining() const { return end_ - pos_; }
    bool AtEnd() const { return pos_ >= end_; }
    // False, staying put, for a position beyond the end.
    bool Seek(size_t position);
    bool Skip(size_t count);
    // A reader over the next `size` bytes, positioned at the same place and counting positions the same way;
    // an empty one (ending where it starts) when fewer bytes are left.
    TZPReader Sub(size_t size) const;

    bool ReadByte(uint8_t& out);
    bool ReadInt32(int32_t& out);
    bool ReadUInt16(uint16_t& out);
    bool ReadDouble(double& out);
    // The 10-byte x87 extended float, as the nearest double.
    bool ReadExtended(double& out);
    // A 32-bit length (negative lengths fail), then that many bytes.
    bool ReadString(std::string& out);
    bool ReadBytes(size_t count, std::string& out);
    // The byte at the position without moving; false at the end.
    bool Peek(uint8_t& out) const;

private:
    const char* data_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
};

// Appends values to a byte string.
class TZPWriter {
public:
    void Byte(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void Int32(int32_t v);
    void UInt16(uint16_t v);
    void Double(double v);
    void Extended(double v);
    // The length (strings longer than a 32-bit length can hold are cut to it), then the bytes.
    void String(std::string_view v);
    void Bytes(std::string_view v) { out_.append(v); }
    // Writes a 32-bit value over four bytes already written at `position`.
    void PatchInt32(size_t position, int32_t v);

    size_t Size() const { return out_.size(); }
    const std::string& Data() const { return out_; }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// The 80-bit x87 extended format: 64-bit mantissa with its integer bit, then the sign and a 15-bit exponent,
// little-endian. Conversions are exact from double; back to double they round to the nearest.
std::array<uint8_t, 10> DoubleToExtended(double v);
double ExtendedToDouble(const std::array<uint8_t, 10>& bytes);

}  // namespace zp
