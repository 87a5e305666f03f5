// SPDX-License-Identifier: MIT
#include "player/scene/byte_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace zp {

namespace {

// Reads and writes little-endian values byte by byte with shifts, so neither the byte order of the
// machine nor alignment matters. The reader keeps its position at or below its end, which lets
// Remaining() subtract without wrapping; each read checks Remaining() before it touches the data.
// The writer appends to one string, and PatchInt32 can go back to fill in a value. The 10-byte
// floats pass through DoubleToExtended and ExtendedToDouble on their way out and in.
uint32_t LoadLe32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
    return v;
}

uint64_t LoadLe64(const char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
    return v;
}

// Puts the lowest byte first: 0x0102 in two bytes becomes 02 01.
void StoreLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

}  // namespace

bool TZPReader::Seek(size_t position) {
    // The end itself is allowed; the reader is then at its end and further values fail to read.
    if (position > end_) return false;
    pos_ = position;
    return true;
}

bool TZPReader::Skip(size_t count) {
    // Compared with what is left, not by adding to the position, because a huge count could wrap
    // that sum round to a small one.
    if (count > Remaining()) return false;
    pos_ += count;
    return true;
}

// The new reader shares the bytes without owning them, so they must outlive it. This reader does
// not move; the caller skips the part itself.
TZPReader TZPReader::Sub(size_t size) const {
    TZPReader sub;
    sub.data_ = data_;
    sub.pos_ = pos_;
    sub.end_ = size <= Remaining() ? pos_ + size : pos_;
    return sub;
}

bool TZPReader::ReadByte(uint8_t& out) {
    if (Remaining() < 1) return false;
    out = static_cast<uint8_t>(data_[pos_++]);
    return true;
}

bool TZPReader::Peek(uint8_t& out) const {
    if (Remaining() < 1) return false;
    out = static_cast<uint8_t>(data_[pos_]);
    return true;
}

bool TZPReader::ReadInt32(int32_t& out) {
    if (Remaining() < 4) return false;
    out = static_cast<int32_t>(LoadLe32(data_ + pos_));
    pos_ += 4;
    return true;
}

bool TZPReader::ReadUInt16(uint16_t& out) {
    if (Remaining() < 2) return false;
    out =
        static_cast<uint16_t>(static_cast<uint8_t>(data_[pos_]) | static_cast<uint8_t>(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return true;
}

bool TZPReader::ReadDouble(double& out) {
    if (Remaining() < 8) return false;
    out = std::bit_cast<double>(LoadLe64(data_ + pos_));
    pos_ += 8;
    return true;
}

bool TZPReader::ReadExtended(double& out) {
    if (Remaining() < 10) return false;
    std::array<uint8_t, 10> bytes;
    std::memcpy(bytes.data(), data_ + pos_, 10);
    out = ExtendedToDouble(bytes);
    pos_ += 10;
    return true;
}

bool TZPReader::ReadString(std::string& out) {
    const size_t start = pos_;
    int32_t length;
    if (!ReadInt32(length)) return false;
    if (length < 0 || static_cast<size_t>(length) > Remaining()) {
        // ReadInt32 has already moved past the length, so the position is put back. A length of 10
        // with 6 bytes left fails here and leaves the reader before the length.
        pos_ = start;
        return false;
    }
    out.assign(data_ + pos_, static_cast<size_t>(length));
    pos_ += static_cast<size_t>(length);
    return true;
}

bool TZPReader::ReadBytes(size_t count, std::string& out) {
    if (count > Remaining()) return false;
    out.assign(data_ + pos_, count);
    pos_ += count;
    return true;
}

void TZPWriter::Int32(int32_t v) {
    StoreLe(out_, static_cast<uint32_t>(v), 4);
}

void TZPWriter::UInt16(uint16_t v) {
    StoreLe(out_, v, 2);
}

void TZPWriter::Double(double v) {
    StoreLe(out_, std::bit_cast<uint64_t>(v), 8);
}

void TZPWriter::Extended(double v) {
    const std::array<uint8_t, 10> bytes = DoubleToExtended(v);
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TZPWriter::String(std::string_view v) {
    const size_t n = std::min<size_t>(v.size(), std::numeric_limits<int32_t>::max());
    // Writes the cut length, not v.size(), so that it matches the bytes that follow.
    Int32(static_cast<int32_t>(n));
    out_.append(v.data(), n);
}

// The four bytes must already exist, as indexing does not grow the string. For a length known only
// later, write Int32(0) at position 8, append the data, then patch position 8 with Size() - 12.
void TZPWriter::PatchInt32(size_t position, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out_[position + i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i) & 0xFF);
}

std::array<uint8_t, 10> DoubleToExtended(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const uint16_t sign = static_cast<uint16_t>(bits >> 63);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Both stay 0 for a zero, which fits none of the branches below; its sign is still written, so
    // -0.0 survives.
    uint16_t e = 0;
    uint64_t mantissa = 0;
    if (exponent == 0x7FF) {
        // Infinities keep only the integer bit; NaNs keep their payload.
        e = 0x7FFF;
        mantissa = uint64_t{1} << 63 | fraction << 11;
    } else if (exponent != 0) {
        // Changes the exponent bias from 1023 to 16383. For 1.0 the exponent 1023 becomes 16383
        // and the mantissa is just the integer bit, which double leaves implied; the shift by 11
        // places the 52 fraction bits right below it.
        e = static_cast<uint16_t>(exponent - 1023 + 16383);
        mantissa = uint64_t{1} << 63 | fraction << 11;
    } else if (fraction != 0) {
        // A subnormal double is a normal extended number: move its top bit to the integer bit.
        const int top = 63 - std::countl_zero(fraction);  // 0..51
        // The lowest fraction bit of a subnormal is worth 2^-1074. The smallest one has `top` 0,
        // so the exponent is 15309 and the mantissa is 1 moved up to bit 63.
        e = static_cast<uint16_t>(top - 1074 + 16383);
        mantissa = fraction << (63 - top);
    }
    std::array<uint8_t, 10> out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    const uint16_t se = static_cast<uint16_t>(sign << 15 | e);
    out[8] = static_cast<uint8_t>(se);
    out[9] = static_cast<uint8_t>(se >> 8);
    return out;
}

// Undoes DoubleToExtended, with the sign applied last. For 1.0 the mantissa is 2^63 and the scale
// 16383 - 16383 - 63 = -63, which gives 1 again. Values too large for a double become infinity in
// ldexp.
double ExtendedToDouble(const std::array<uint8_t, 10>& bytes) {
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | bytes[i];
    const uint16_t se = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
    const bool negative = se >> 15;
    const int e = se & 0x7FFF;
    double v;
    if (e == 0x7FFF) {
        // The shift drops the integer bit, so only the fraction tells infinity from NaN; a NaN's
        // payload is not kept.
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
    } else if (mantissa == 0) {
        v = 0.0;
    } else {
        // value = mantissa x 2^(e - 16383 - 63); exponent 0 scales like 1 (denormals of the format).
        const int scale = (e == 0 ? 1 : e) - 16383 - 63;
        // Round the 64-bit mantissa to 53 bits once, here, so ldexp only moves the exponent (it rounds
        // again only for results below the normal range of double).
        v = std::ldexp(static_cast<double>(mantissa), scale);
    }
    // Negating also gives the right result for zero and infinity, which took their value without
    // looking at the sign.
    return negative ? -v : v;
}

}  // namespace zp
