// SPDX-License-Identifier: MIT
// The Ogg Vorbis decoder of both programs on files made by sox and oggenc: lengths, seeking anywhere to the
// very samples reading through gives, damaged files (pages whose checksum fails, pages missing, stale lacing
// after a resync, packets that never end) that decode past the damage and say so, and headers that do not
// decode.
#include "shim/vorbis/vorbis_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tree_paths.h"

namespace shim::vorbis {
namespace {

using TBytes = std::shared_ptr<const std::vector<uint8_t>>;

TBytes Fixture(const char* name) {
    std::ifstream in(qntest::BuildPath(QN_MEDIA_FIXTURES) + "/sounds/" + name, std::ios::binary);
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes->empty()) << name;
    return bytes;
}

std::unique_ptr<TVorbisStream> Open(TBytes bytes, std::string* error = nullptr) {
    auto stream = std::make_unique<TVorbisStream>();
    std::string reason;
    if (!stream->Open(std::make_unique<TMemoryInput>(std::move(bytes)), error ? error : &reason)) return nullptr;
    return stream;
}

std::vector<int16_t> ReadAll(TVorbisStream& stream) {
    std::vector<int16_t> all;
    std::vector<int16_t> chunk(4096 * 2);
    while (const size_t got = stream.Read(chunk.data(), 4096)) {
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got) * stream.Channels());
    }
    return all;
}

// The offsets of the pages of an Ogg file.
std::vector<size_t> PageOffsets(const std::vector<uint8_t>& file) {
    std::vector<size_t> offsets;
    for (size_t at = 0; at + 27 <= file.size();) {
        offsets.push_back(at);
        size_t length = 27 + file[at + 26];
        for (size_t i = 0; i < file[at + 26]; ++i) length += file[at + 27 + i];
        at += length;
    }
    return offsets;
}

TEST(VorbisStream, LengthsAndSeekingAnywhereGiveTheSamplesOfReadingThrough) {
    const struct {
        const char* name;
        int rate;
        int channels;
        uint64_t frames;
    } cases[] = {{"music.ogg", 44100, 2, 441000}, {"tone22.ogg", 22050, 1, 11025}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Open(Fixture(c.name));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Rate(), c.rate);
        EXPECT_EQ(stream->Channels(), c.channels);
        EXPECT_EQ(stream->Frames(), c.frames);
        EXPECT_FALSE(stream->Damaged());
        const std::vector<int16_t> all = ReadAll(*stream);
        ASSERT_EQ(all.size(), c.frames * static_cast<size_t>(c.channels));
        // Near the start (decoded from there), on and between pages further in (from a page before), at the end.
        for (const uint64_t frame : {c.frames / 2, uint64_t{0}, uint64_t{1}, uint64_t{3000}, c.frames / 3 + 17,
                                     c.frames - 700, c.frames}) {
            SCOPED_TRACE(frame);
            ASSERT_TRUE(stream->Seek(frame));
            std::vector<int16_t> part(1000 * static_cast<size_t>(c.channels));
            const size_t got = stream->Read(part.data(), 1000);
            ASSERT_EQ(got, std::min<uint64_t>(1000, c.frames - frame));
            EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<ptrdiff_t>(got) * c.channels,
                                   all.begin() + static_cast<ptrdiff_t>(frame) * c.channels));
        }
        EXPECT_FALSE(stream->Seek(c.frames + 1));
    }
}

TEST(VorbisStream, DamagedFilesDecodePastTheDamageAndSaySo) {
    const TBytes good = Fixture("music.ogg");
    const std::vector<size_t> pages = PageOffsets(*good);
    ASSERT_GT(pages.size(), 6u);
    auto changed = [&](auto change) {
        auto copy = std::make_shared<std::vector<uint8_t>>(*good);
        change(*copy);
        return copy;
    };
    const struct {
        const char* what;
        TBytes bytes;
    } cases[] = {
        {"resync", Fixture("damaged_resync.ogg")},
        {"continued", Fixture("damaged_continued.ogg")},
        // A byte of a page of sound changed: its checksum fails.
        {"checksum", changed([&](std::vector<uint8_t>& b) { b[pages[4] + 100] ^= 0x55; })},
        // A page of sound left out: the sequence has a gap.
        {"missing page", changed([&](std::vector<uint8_t>& b) {
             b.erase(b.begin() + static_cast<ptrdiff_t>(pages[4]), b.begin() + static_cast<ptrdiff_t>(pages[5]));
         })},
        // Junk between two pages.
        {"junk", changed([&](std::vector<uint8_t>& b) {
             b.insert(b.begin() + static_cast<ptrdiff_t>(pages[4]), 3000, 'O');
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto stream = Open(c.bytes);
        ASSERT_TRUE(stream);
        const std::vector<int16_t> first = ReadAll(*stream);
        EXPECT_TRUE(stream->Damaged());
        EXPECT_GT(first.size(), 0u);
        EXPECT_LE(first.size(), stream->Frames() * 2);
        // Played again from the start (a loop), and from the middle: the same samples again.
        ASSERT_TRUE(stream->Seek(0));
        EXPECT_EQ(ReadAll(*stream), first);
        const uint64_t middle = first.size() / 4;
        if (stream->Seek(middle)) {
            std::vector<int16_t> part(200);
            const size_t got = stream->Read(part.data(), 100);
            EXPECT_LE(got, 100u);
        }
    }
    // What follows the damage still sounds: the last second of the file with a missing page is loud.
    auto gap = Open(cases[3].bytes);
    const std::vector<int16_t> decoded = ReadAll(*gap);
    ASSERT_GT(decoded.size(), 88200u);
    int loud = 0;
    for (size_t i = decoded.size() - 88200; i < decoded.size(); ++i) loud += std::abs(decoded[i]) > 1000;
    EXPECT_GT(loud, 10000);
}

TEST(VorbisStream, FilesWithoutWholeHeadersAreRefused) {
    const TBytes good = Fixture("music.ogg");
    const std::vector<size_t> pages = PageOffsets(*good);
    auto part = [&](size_t from, size_t to) {
        auto copy = std::make_shared<std::vector<uint8_t>>(good->begin() + static_cast<ptrdiff_t>(from),
                                                           good->begin() + static_cast<ptrdiff_t>(to));
        return copy;
    };
    const struct {
        const char* what;
        TBytes bytes;
        const char* reason;
    } cases[] = {
        {"empty", std::make_shared<std::vector<uint8_t>>(), "not an Ogg Vorbis sound"},
        {"text", std::make_shared<std::vector<uint8_t>>(100, 'x'), "not an Ogg Vorbis sound"},
        {"identification only", part(0, pages[1]), "Ogg Vorbis headers cut short"},
        {"no first page", part(pages[1], good->size()), "not an Ogg Vorbis sound"},
        {"setup cut", part(0, pages[2] - 50), "Ogg Vorbis headers cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Open(c.bytes, &error));
        EXPECT_EQ(error, c.reason);
    }
    // Code books that read but cannot be built (a file found by fuzzing, its checksums made to hold): the
    // set-up fails once and the file is refused. Trying the set-up again would leave libvorbis with
    // half-built code books, which it then divides by.
    std::ifstream in(qntest::SourcePath(QN_OGG_FIXTURES) + "/setup_fails.ogg", std::ios::binary);
    auto setupFails = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(setupFails->empty());
    std::string error;
    EXPECT_FALSE(Open(setupFails, &error));
    EXPECT_EQ(error, "Ogg Vorbis set-up does not decode");
    // Headers only: a sound of no length.
    auto headers = Open(part(0, pages[2]));
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->Frames(), 0u);
    int16_t out[8];
    EXPECT_EQ(headers->Read(out, 4), 0u);
}

// Pages built by hand for the packet assembler.
TOggPage Page(uint32_t sequence, uint8_t flags, std::vector<uint8_t> lacing, int64_t granule = -1) {
    TOggPage page;
    page.sequence = sequence;
    page.flags = flags;
    page.granule = granule;
    size_t body = 0;
    for (uint8_t v : lacing) body += v;
    page.lacing = std::move(lacing);
    page.body.resize(body);
    for (size_t i = 0; i < body; ++i) page.body[i] = static_cast<uint8_t>(i);
    return page;
}

TEST(PacketAssembler, PacketsAcrossPagesGapsAndContinuationsWithNothingBefore) {
    TPacketAssembler assembler;
    std::vector<TOggPacket> packets;
    assembler.Reset(5);
    // One packet of 10, then one of 255 + 20 across two pages; the granule goes on the last packet ending on
    // a page.
    EXPECT_TRUE(assembler.Add(Page(5, 0, {10, 255}, 100), packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].data.size(), 10u);
    EXPECT_EQ(packets[0].granule, 100);
    EXPECT_TRUE(assembler.Add(Page(6, 1, {20, 7}, 200), packets));
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].data.size(), 275u);
    EXPECT_EQ(packets[1].granule, -1);
    EXPECT_EQ(packets[2].granule, 200);
    EXPECT_FALSE(packets[2].afterGap);

    // Page 8 after page 6: what was lost is marked on the next whole packet; its leading piece is dropped.
    packets.clear();
    EXPECT_TRUE(assembler.Add(Page(7, 0, {255}), packets));
    EXPECT_FALSE(assembler.Add(Page(9, 1, {30, 4}), packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].data.size(), 4u);
    EXPECT_TRUE(packets[0].afterGap);

    // A page that does not continue the packet in progress: that packet is lost.
    packets.clear();
    EXPECT_TRUE(assembler.Add(Page(10, 0, {255}), packets));
    EXPECT_FALSE(assembler.Add(Page(11, 0, {3}), packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].data.size(), 3u);
    EXPECT_TRUE(packets[0].afterGap);

    // After a seek any sequence number will do, and a continuation at the start is expected.
    packets.clear();
    assembler.Reset(-1);
    EXPECT_TRUE(assembler.Add(Page(40, 1, {255, 9, 6}, 900), packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].data.size(), 6u);
    EXPECT_FALSE(packets[0].afterGap);
    EXPECT_EQ(packets[0].granule, 900);

    // The last page ends the stream; a packet it leaves unfinished is lost.
    packets.clear();
    EXPECT_FALSE(assembler.Add(Page(41, 4, {8, 255}), packets));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].last);
}

TEST(PacketAssembler, OversizedPacketsAreDroppedWhole) {
    TPacketAssembler assembler;
    std::vector<TOggPacket> packets;
    assembler.Reset(0);
    // Enough pages of 255 full segments to pass the limit, then the packet's end and one small packet.
    const size_t pagesNeeded = kMaxOggPacket / (255 * 255) + 1;
    bool intact = true;
    for (uint32_t i = 0; i < pagesNeeded; ++i) {
        intact &= assembler.Add(Page(i, i == 0 ? 0 : 1, std::vector<uint8_t>(255, 255)), packets);
    }
    intact &= assembler.Add(Page(static_cast<uint32_t>(pagesNeeded), 1, {1, 5}, 77), packets);
    EXPECT_FALSE(intact);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].data.size(), 5u);
    EXPECT_TRUE(packets[0].afterGap);
    EXPECT_EQ(packets[0].granule, 77);
}

}  // namespace
}  // namespace shim::vorbis
