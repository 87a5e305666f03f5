// SPDX-License-Identifier: MIT
#include "shim/vorbis/ogg_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace shim::vorbis {

namespace {

// Finds checksummed Ogg pages in a random-access input and joins their segments into packets.
// ReadNextPage tries a page at the given offset and, when that fails, has FindCapture move to the
// next candidate. The page functions keep no state between calls, while TPacketAssembler carries
// the unfinished packet, the gap mark and the expected sequence number from one Add to the next.
// Add does not look at the serial, so its caller must pass pages of a single stream, in order, and
// call Reset after a jump.
constexpr size_t kHeaderBytes = 27;

// The page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting from 0.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
        table[i] = r;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Takes the running value, so the header and the body can be summed in turn without copying them
// together.
uint32_t Crc(uint32_t crc, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The page that starts exactly at `offset`, when it is whole and its checksum holds.
bool ReadPageAt(TInput& input, uint64_t offset, TOggPage& page) {
    // The segment count is one byte, so 255 more bytes hold the largest lacing table.
    uint8_t header[kHeaderBytes + 255];
    if (input.ReadAt(offset, header, kHeaderBytes) != kHeaderBytes) return false;
    if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) return false;
    const size_t segments = header[26];
    if (input.ReadAt(offset + kHeaderBytes, header + kHeaderBytes, segments) != segments) return false;
    size_t bodySize = 0;
    for (size_t i = 0; i < segments; ++i) bodySize += header[kHeaderBytes + i];
    // The body is overwritten before the checksum is tested, so after a false return the page
    // holds a mix of old and new data.
    page.body.resize(bodySize);
    if (input.ReadAt(offset + kHeaderBytes + segments, page.body.data(), bodySize) != bodySize) return false;
    const uint32_t stored = Le32(header + 22);
    // The sum is defined with its own field zeroed, so the stored value has to be taken out first.
    std::memset(header + 22, 0, 4);
    if (Crc(Crc(0, header, kHeaderBytes + segments), page.body.data(), bodySize) != stored) return false;

    page.offset = offset;
    page.length = kHeaderBytes + segments + bodySize;
    page.flags = header[5];
    uint64_t granule = 0;
    // Least significant byte first; eight 0xff bytes come out as -1, the mark of a page on which
    // no packet ends.
    for (int i = 7; i >= 0; --i) granule = granule << 8 | header[6 + i];
    page.granule = static_cast<int64_t>(granule);
    page.serial = Le32(header + 14);
    page.sequence = Le32(header + 18);
    page.lacing.assign(header + kHeaderBytes, header + kHeaderBytes + segments);
    return true;
}

// The offset of the next "OggS" at or after `from`, or `size` when there is none.
uint64_t FindCapture(TInput& input, uint64_t from, uint64_t size) {
    uint8_t chunk[4096];
    while (from + 4 <= size) {
        const size_t got = input.ReadAt(from, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - from)));
        if (got < 4) return size;
        for (size_t i = 0; i + 4 <= got; ++i) {
            if (chunk[i] == 'O' && std::memcmp(chunk + i, "OggS", 4) == 0) return from + i;
        }
        // The last three bytes are read again, so a mark split between chunks is found: a full
        // chunk tests starts 0 to 4092 and the next begins at 4093.
        from += got - 3;
    }
    return size;
}

}  // namespace

size_t TMemoryInput::ReadAt(uint64_t offset, void* target, size_t count) {
    // Testing the offset first keeps the subtraction below from wrapping.
    if (!m_bytes || offset >= m_bytes->size() || count == 0) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, m_bytes->size() - offset));
    std::memcpy(target, m_bytes->data() + offset, n);
    return n;
}

bool ReadNextPage(TInput& input, uint64_t offset, TOggPage& page, uint64_t* skipped) {
    const uint64_t size = input.Size();
    // The search resumes one byte on because a failed page's length cannot be relied on. When no
    // mark is left, `at` becomes `size` and the loop ends.
    for (uint64_t at = offset; at + kHeaderBytes <= size; at = FindCapture(input, at + 1, size)) {
        if (ReadPageAt(input, at, page)) {
            *skipped = at - offset;
            return true;
        }
    }
    *skipped = size > offset ? size - offset : 0;
    return false;
}

void TPacketAssembler::Reset(int64_t nextSequence) {
    m_partial.clear();
    m_inPacket = false;
    m_dropping = false;
    m_gap = false;
    m_nextSequence = nextSequence;
}

bool TPacketAssembler::Add(const TOggPage& page, std::vector<TOggPacket>& out) {
    bool intact = true;
    // Taken before m_nextSequence changes, since the continuation case below needs it too.
    const bool anySequence = m_nextSequence < 0;
    if (!anySequence && page.sequence != static_cast<uint32_t>(m_nextSequence)) {
        // Pages went missing: whatever was in progress is lost with them.
        if (m_inPacket) m_partial.clear();
        m_inPacket = m_dropping = false;
        m_gap = true;
        intact = false;
    }
    // After 4294967295 comes 0, so the expected number never turns negative, which would mean any.
    m_nextSequence = static_cast<int64_t>(page.sequence) + 1 > UINT32_MAX ? 0 : static_cast<int64_t>(page.sequence) + 1;

    size_t segment = 0;
    size_t at = 0;
    if (page.Continued() && !m_inPacket) {
        // The end of a packet whose start is lost (or lies before the place reading began).
        while (segment < page.lacing.size()) {
            const uint8_t value = page.lacing[segment++];
            // The body position moves along with the skipped segments, or later packets would be
            // cut from the wrong bytes.
            at += value;
            if (value < 255) break;
        }
        if (!anySequence) {
            m_gap = true;
            intact = false;
        }
    } else if (!page.Continued() && m_inPacket) {
        // The packet in progress never ended.
        m_partial.clear();
        m_inPacket = m_dropping = false;
        m_gap = true;
        intact = false;
    }

    const size_t first = out.size();
    bool lastEndKept = false;
    for (; segment < page.lacing.size(); ++segment) {
        const uint8_t value = page.lacing[segment];
        // Checked before the bytes are added, so m_partial stays within the limit. Dropping lasts
        // until the packet ends, even across pages.
        if (!m_dropping && m_partial.size() + value > kMaxOggPacket) {
            m_partial.clear();
            m_dropping = true;
            m_gap = true;
            intact = false;
        }
        if (!m_dropping) m_partial.insert(m_partial.end(), page.body.begin() + at, page.body.begin() + at + value);
        at += value;
        m_inPacket = true;
        // A value of 255 means the packet goes on: 600 bytes are laced 255, 255, 90, and 510 bytes
        // need a closing 0.
        if (value == 255) continue;
        lastEndKept = !m_dropping;
        if (!m_dropping) {
            out.push_back({std::move(m_partial), -1, false, m_gap});
            m_gap = false;
        }
        m_partial.clear();
        m_inPacket = m_dropping = false;
    }
    // The granule position belongs to the last packet ending here; if that one was dropped,
    // earlier packets keep -1.
    if (lastEndKept && out.size() > first) out.back().granule = page.granule;
    if (page.Last()) {
        if (out.size() > first) out.back().last = true;
        if (m_inPacket) {
            m_partial.clear();
            m_inPacket = m_dropping = false;
            intact = false;
        }
    }
    return intact;
}

}  // namespace shim::vorbis
