// SPDX-License-Identifier: MIT
#include "engine/lua/lua_bytecode.h"

#include <cstdint>
#include <cstring>

namespace QN50 {

namespace {

// The 5.1 chunk layout (little- or big-endian as the header says):
//   header: "\033Lua", version 0x51, format 0, endianness, sizeof int, size_t, Instruction, lua_Number,
//           integral flag
//   function: source (string), line defined (int), last line defined (int), upvalue count, parameter
//             count, vararg flag, max stack size (bytes), code (int n, n instructions), constants (int n,
//             each a type byte and a value: nil none, boolean a byte, number a lua_Number, string a
//             string), nested functions (int n, n functions), line info (int n, n ints), local variables
//             (int n, each a string and two ints), upvalue names (int n, n strings)
//   string: size_t length counting a terminating zero (0 for none), then the bytes
constexpr size_t kHeaderSize = 12;
constexpr int kMaxNesting = 200;  // the compiler's own limit on nested functions is far below this

class TChunkRewriter {
public:
    TChunkRewriter(const std::string& in, std::string& out, bool keepLines)
        : m_in(in), m_out(out), m_keepLines(keepLines) {}

    bool Run() {
        if (m_in.size() < kHeaderSize || std::memcmp(m_in.data(), "\033Lua\x51\0", 6) != 0) return false;
        m_littleEndian = m_in[6] == 1;
        m_intSize = static_cast<uint8_t>(m_in[7]);
        m_sizeSize = static_cast<uint8_t>(m_in[8]);
        m_instructionSize = static_cast<uint8_t>(m_in[9]);
        m_numberSize = static_cast<uint8_t>(m_in[10]);
        if (!ValidSize(m_intSize) || !ValidSize(m_sizeSize) || !ValidSize(m_instructionSize) ||
            !ValidSize(m_numberSize)) {
            return false;
        }
        Copy(kHeaderSize);
        return Function(0) && m_pos == m_in.size();
    }

private:
    static bool ValidSize(size_t size) { return size >= 1 && size <= 8; }

    bool Has(uint64_t count) const { return count <= m_in.size() - m_pos; }

    void Copy(size_t count) {
        m_out.append(m_in, m_pos, count);
        m_pos += count;
    }

    bool ReadNumber(size_t size, uint64_t& value) {
        if (!Has(size)) return false;
        value = 0;
        for (size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<uint8_t>(m_in[m_pos + (m_littleEndian ? size - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        m_pos += size;
        return true;
    }

    // A count (an int): copied when keep is set; otherwise a zero count is written in its place.
    bool Count(uint64_t& count, bool keep) {
        const size_t start = m_pos;
        if (!ReadNumber(m_intSize, count)) return false;
        // Counts are non-negative ints: a value with the sign bit set is no chunk of ours.
        if (m_intSize < 8 && (count >> (8 * m_intSize - 1)) != 0) return false;
        if (keep) {
            m_out.append(m_in, start, m_intSize);
        } else {
            m_out.append(m_intSize, '\0');
        }
        return true;
    }

    bool SkipOrCopyString(bool keep) {
        const size_t start = m_pos;
        uint64_t length = 0;
        if (!ReadNumber(m_sizeSize, length) || !Has(length)) return false;
        m_pos += length;
        if (keep) {
            m_out.append(m_in, start, m_pos - start);
        } else {
            m_out.append(m_sizeSize, '\0');
        }
        return true;
    }

    bool Function(int depth) {
        if (depth > kMaxNesting) return false;
        uint64_t count = 0;
        // Source name, dropped unless lines are kept; line range and the four byte-sized fields kept.
        if (!SkipOrCopyString(m_keepLines) || !Has(2 * m_intSize + 4)) return false;
        Copy(2 * m_intSize + 4);
        // Code.
        if (!Count(count, true) || count > (m_in.size() - m_pos) / m_instructionSize) return false;
        Copy(count * m_instructionSize);
        // Constants.
        if (!Count(count, true)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (!Has(1)) return false;
            const auto type = static_cast<uint8_t>(m_in[m_pos]);
            Copy(1);
            switch (type) {
                case 0:
                    break;  // nil
                case 1:
                    if (!Has(1)) return false;
                    Copy(1);
                    break;  // boolean
                case 3:
                    if (!Has(m_numberSize)) return false;
                    Copy(m_numberSize);
                    break;  // number
                case 4:
                    if (!SkipOrCopyString(true)) return false;
                    break;  // string
                default:
                    return false;
            }
        }
        // Nested functions.
        if (!Count(count, true)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (!Function(depth + 1)) return false;
        }
        // Debug information, dropped: line info (unless kept), local variables, upvalue names.
        if (!Count(count, m_keepLines) || count > (m_in.size() - m_pos) / m_intSize) return false;
        if (m_keepLines) {
            Copy(count * m_intSize);
        } else {
            m_pos += count * m_intSize;
        }
        if (!Count(count, false)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (!SkipString() || !Has(2 * m_intSize)) return false;
            m_pos += 2 * m_intSize;
        }
        if (!Count(count, false)) return false;
        for (uint64_t i = 0; i < count; ++i) {
            if (!SkipString()) return false;
        }
        return true;
    }

    bool SkipString() {
        uint64_t length = 0;
        if (!ReadNumber(m_sizeSize, length) || !Has(length)) return false;
        m_pos += length;
        return true;
    }

    const std::string& m_in;
    std::string& m_out;
    const bool m_keepLines;
    size_t m_pos = 0;
    bool m_littleEndian = true;
    size_t m_intSize = 4;
    size_t m_sizeSize = 8;
    size_t m_instructionSize = 4;
    size_t m_numberSize = 8;
};

}  // namespace

bool StripLuaChunk(const std::string& chunk, std::string& out, bool keepLines) {
    std::string result;
    result.reserve(chunk.size());
    if (!TChunkRewriter(chunk, result, keepLines).Run()) return false;
    out.swap(result);
    return true;
}

}  // namespace QN50
