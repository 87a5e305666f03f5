// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace shim::vorbis {

// Where the bytes of an Ogg file come from: a file read as it plays, or the whole file in memory.
class TInput {
public:
    virtual ~TInput() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to `count` bytes from `offset` on; the number copied (fewer only at the end or on an error).
    virtual size_t ReadAt(uint64_t offset, void* target, size_t count) = 0;
};

// The whole file in memory, shared with whoever else holds it.
class TMemoryInput final : public TInput {
public:
    explicit TMemoryInput(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Size() const override { return m_bytes ? m_bytes->size() : 0; }
    size_t ReadAt(uint64_t offset, void* target, size_t count) override;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

// One Ogg page whose checksum holds; the body is the page's payload.
struct TOggPage {
    uint64_t offset = 0;  // of its first byte in the file
    uint64_t length = 0;  // header, lacing table and body
    uint8_t flags = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> lacing;
    std::vector<uint8_t> body;

    bool Continued() const { return flags & 1; }
    bool First() const { return flags & 2; }
    bool Last() const { return flags & 4; }
};

// Finds the next whole page whose checksum holds at or after `offset`, skipping whatever lies between
// (damage or other data); false when there is none before the end. `skipped` counts the bytes passed over.
bool ReadNextPage(TInput& input, uint64_t offset, TOggPage& page, uint64_t* skipped);

// One packet of a logical stream, put together from the segments of its pages.
struct TOggPacket {
    std::vector<uint8_t> data;
    int64_t granule = -1;   // the page's granule position on the last packet that ends on a page
    bool last = false;      // the last packet of the stream
    bool afterGap = false;  // packets were lost just before this one
};

// Packets should never come near this size; a longer one is taken for damage and dropped.
constexpr size_t kMaxOggPacket = 1u << 20;

// Puts the packets of one logical stream together from its pages, in order. A page missing from the
// sequence, a packet that never ends and a continuation with nothing to continue lose the packets they
// touch; the next whole packet is marked as coming after a gap.
class TPacketAssembler {
public:
    // Forgets any packet in progress. `nextSequence` is the sequence number the next page should carry, or
    // -1 when any will do (after a seek); a continued first page then loses its leading piece.
    void Reset(int64_t nextSequence);
    // Adds the packets that end on the page to `out`. False when something was lost on the way.
    bool Add(const TOggPage& page, std::vector<TOggPacket>& out);

private:
    std::vector<uint8_t> m_partial;
    bool m_inPacket = false;    // m_partial holds the start of a packet that goes on
    bool m_dropping = false;    // the rest of an oversized packet is skipped
    bool m_gap = false;         // the next packet follows lost data
    int64_t m_nextSequence = -1;
};

}  // namespace shim::vorbis
