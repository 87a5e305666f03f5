// SPDX-License-Identifier: MIT
// Sound data sources on Ogg files made by sox and oggenc: lengths, reading to the end, the choice between
// decoding into memory and decoding as the sound plays, the extension fallbacks, files that do not decode,
// a damaged stretch, and header values that would ask for absurd blocks.
#include "engine/sound/ogg_data_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base/settings.h"
#include "engine/files/file_system.h"
#include "tests/engine/files/file_test_support.h"
#include "tests/tree_paths.h"

using namespace QN50;

namespace {

// The Ogg page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting from 0.
uint32_t OggCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The file with its last page claiming `samples` samples per channel (the length the decoder reports).
std::string ClaimingLength(std::string file, uint64_t samples) {
    const size_t last = file.rfind("OggS");
    auto* page = reinterpret_cast<uint8_t*>(file.data() + last);
    size_t length = 27 + page[26];
    for (size_t i = 0; i < page[26]; ++i) length += page[27 + i];
    EXPECT_EQ(last + length, file.size());
    std::memcpy(page + 6, &samples, 8);
    std::memset(page + 22, 0, 4);
    const uint32_t crc = OggCrc(page, length);
    std::memcpy(page + 22, &crc, 4);
    return file;
}

class OggSources : public qntest::TempTree {
protected:
    void SetUp() override {
        TempTree::SetUp();
        for (const char* name : {"t05.ogg", "m15.ogg", "music10.ogg", "s48.ogg", "r4k.ogg", "empty.ogg",
                                 "damaged.ogg", "truncated.ogg", "notogg.ogg", "voice.spx"}) {
            Write(std::string("assets/") + name, Fixture(name));
        }
        // The decoder takes a file's length from the granule position of its last page (relative to its first
        // page of sound, so the file needs more than one).
        const std::string music = Fixture("music10.ogg");
        Write("assets/claims400s.ogg", ClaimingLength(music, 400ull * 44100));
        Write("assets/claims8gib.ogg", ClaimingLength(music, 1ull << 31));
        ScanFolder("assets", "");
        RegisterOggDataSourceBuilder();
    }

    static std::string Fixture(const std::string& name) {
        std::ifstream in(qntest::BuildPath(QN_SOUND_FIXTURES) + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_FALSE(bytes.str().empty()) << name;
        return bytes.str();
    }

    static std::vector<uint8_t> ReadAll(TSoundDataSource& source) {
        std::vector<uint8_t> all;
        std::vector<uint8_t> chunk(65536);
        for (uint32_t got; (got = source.Read(chunk.data(), static_cast<uint32_t>(all.size()), 65536)) > 0;) {
            all.insert(all.end(), chunk.begin(), chunk.begin() + got);
        }
        return all;
    }

    int Count(const std::string& text) const {
        const std::string log = LogText();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(OggSources, LengthsRatesAndReadingToTheEnd) {
    const struct {
        const char* name;
        uint32_t rate;
        uint32_t channels;
        uint64_t bytes;
    } cases[] = {
        {"t05.ogg", 44100, 2, 88200},
        {"m15.ogg", 22050, 1, 66150},
        {"music10.ogg", 44100, 2, 1764000},
        {"s48.ogg", 48000, 2, 96000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSoundDataSourcePtr stream = CreateSoundDataSource(c.name, true);
        ASSERT_TRUE(stream);
        ASSERT_NE(dynamic_cast<TOggDataSource*>(stream.get()), nullptr);
        EXPECT_EQ(stream->GetRate(), c.rate);
        EXPECT_EQ(stream->GetChannels(), c.channels);
        EXPECT_EQ(stream->GetByteLength(), c.bytes);
        EXPECT_NEAR(stream->GetSeconds(), static_cast<double>(c.bytes) / (c.rate * c.channels * 2), 1e-6);
        const std::vector<uint8_t> decoded = ReadAll(*stream);
        EXPECT_EQ(decoded.size(), c.bytes);
        // At the end: the rest, then nothing.
        uint8_t tail[100];
        const auto length = static_cast<uint32_t>(c.bytes);
        EXPECT_EQ(stream->Read(tail, length - 8, 100), 8u);
        EXPECT_EQ(stream->Read(tail, length, 100), 0u);
        // Back at the start the same sound comes again, and a copy decoded into memory holds it too.
        std::vector<uint8_t> again(4000);
        ASSERT_EQ(stream->Read(again.data(), 0, 4000), 4000u);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), decoded.begin()));
        TMemDataSource copy(*stream);
        EXPECT_EQ(copy.GetByteLength(), c.bytes);
        EXPECT_EQ(ReadAll(copy), decoded);
    }
}

TEST_F(OggSources, ShortSoundsInMemoryAreDecodedLongOnesStayCompressed) {
    const struct {
        const char* name;
        bool stream;
        bool keepUncompressed;
        bool decoded;
    } cases[] = {
        {"m15.ogg", false, false, true},       // 1.5 s effect held in memory
        {"music10.ogg", false, false, false},  // 10 s music held in memory, compressed
        {"m15.ogg", true, false, false},       // streamed from its file
        {"m15.ogg", false, true, true},
        {"music10.ogg", false, true, true},
        {"music10.ogg", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " stream " << c.stream << " keep " << c.keepUncompressed);
        SetConfig("keepogguncompressed", c.keepUncompressed ? "1" : "0");
        TSoundDataSourcePtr source = CreateSoundDataSource(c.name, c.stream);
        ASSERT_TRUE(source);
        EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.decoded);
        EXPECT_EQ(dynamic_cast<TOggDataSource*>(source.get()) != nullptr, !c.decoded);
        EXPECT_EQ(ReadAll(*source).size(), source->GetByteLength());
    }
}

TEST_F(OggSources, NamesWithoutTheirExtensionFindTheOggFile) {
    // Through the registry: no extension, so the registered ones are tried.
    TSoundDataSourcePtr found = CreateSoundDataSource("m15", true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetByteLength(), 66150u);
    // Through the source itself.
    TOggDataSource direct;
    EXPECT_TRUE(direct.Open("t05", false));
    EXPECT_EQ(direct.GetByteLength(), 88200u);
    // No file, or only a kind of file no builder makes: no source, and nothing to log.
    EXPECT_FALSE(CreateSoundDataSource("missing", true));
    EXPECT_FALSE(direct.Open("missing", true));
    EXPECT_FALSE(CreateSoundDataSource("voice.spx", false));
    EXPECT_FALSE(CreateSoundDataSource("voice", false));
    EXPECT_EQ(LogText(), "");
}

TEST_F(OggSources, FilesThatDoNotDecodeLogOnceAndGiveNoSource) {
    const struct {
        const char* name;
        bool stream;
        const char* line;
    } cases[] = {
        {"notogg.ogg", true, "OGG file could not be opened"},
        {"notogg.ogg", false, "OGG file could not be opened"},
        {"truncated.ogg", true, "OGG file could not be opened"},
        {"r4k.ogg", false, "OGG file has an unsupported sample rate: 4000 Hz"},
        {"claims8gib.ogg", true, "OGG file is too long to play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " stream " << c.stream);
        const int before = Count(c.line);
        EXPECT_FALSE(CreateSoundDataSource(c.name, c.stream));
        EXPECT_EQ(Count(c.line), before + 1);
    }
}

TEST_F(OggSources, DecodingGoesOnPastADamagedStretch) {
    TSoundDataSourcePtr damaged = CreateSoundDataSource("damaged.ogg", true);
    ASSERT_TRUE(damaged);
    const std::vector<uint8_t> decoded = ReadAll(*damaged);
    // The zeroed bytes lie in the middle of the file; what follows them still decodes.
    EXPECT_GT(decoded.size(), damaged->GetByteLength() * 6 / 10);
    EXPECT_LE(decoded.size(), damaged->GetByteLength());
    size_t loudTail = 0;
    for (size_t i = decoded.size() - 4000; i < decoded.size(); i += 2) {
        int16_t sample;
        std::memcpy(&sample, &decoded[i], 2);
        if (sample > 1000 || sample < -1000) ++loudTail;
    }
    EXPECT_GT(loudTail, 100u);
}

TEST_F(OggSources, LengthsThatWouldAskForAbsurdBlocksAreNotDecodedIntoMemory) {
    SetConfig("keepogguncompressed", "1");
    TSoundDataSourcePtr source = CreateSoundDataSource("claims400s.ogg", false);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->GetByteLength(), 400u * 44100 * 4);
    EXPECT_NE(dynamic_cast<TOggDataSource*>(source.get()), nullptr);
    EXPECT_EQ(Count("OGG file too long to keep decoded"), 1);
    // What is really there still plays (the last block is no longer cut to the claimed end).
    const size_t played = ReadAll(*source).size();
    EXPECT_GE(played, 1764000u);
    EXPECT_LE(played, 1764000u + 8192);
}

// A source that announces more than it gives, as a damaged file does.
class TShortSource : public TSoundDataSource {
public:
    uint32_t Read(void* destination, uint32_t position, uint32_t count) override {
        if (position >= 600) return 0;
        const uint32_t n = std::min(count, 600 - position);
        std::memset(destination, 0x11, n);
        return n;
    }
    uint64_t GetByteLength() const override { return 1000; }
    uint32_t GetRate() const override { return 22050; }
    uint32_t GetChannels() const override { return 1; }
    double GetSeconds() const override { return 1000.0 / 44100; }
};

TEST(MemDataSource, AShortReadLeavesNoUnwrittenBytesToPlay) {
    TShortSource source;
    TMemDataSource copy(source);
    EXPECT_EQ(copy.GetByteLength(), 600u);
    EXPECT_EQ(copy.GetRate(), 22050u);
    EXPECT_EQ(copy.GetChannels(), 1u);
    std::vector<uint8_t> out(1000, 0xEE);
    ASSERT_EQ(copy.Read(out.data(), 0, 1000), 600u);
    EXPECT_EQ(std::count(out.begin(), out.begin() + 600, 0x11), 600);
    EXPECT_EQ(out[600], 0xEE);
    EXPECT_EQ(copy.Read(out.data(), 590, 100), 10u);
    EXPECT_EQ(copy.Read(out.data(), 600, 100), 0u);
}

}  // namespace

TEST_F(OggSources, DamagedPagesAreSkippedAndLoggedOnceAndLoopsReadTheSameAgain) {
    for (const char* name : {"damaged_resync.ogg", "damaged_continued.ogg"}) {
        Write(std::string("assets/") + name, Fixture(name));
    }
    ScanFolder("assets", "");
    for (const char* name : {"damaged_resync.ogg", "damaged_continued.ogg", "damaged.ogg"}) {
        for (const bool stream : {true, false}) {
            SCOPED_TRACE(testing::Message() << name << " stream " << stream);
            const std::string line = std::string("OGG file is damaged; its damaged parts are skipped: ") + name;
            const int before = Count(line);
            auto source = std::make_shared<TOggDataSource>();
            ASSERT_TRUE(source->Open(name, stream));
            const std::vector<uint8_t> first = ReadAll(*source);
            ASSERT_GT(first.size(), 0u);
            EXPECT_LE(first.size(), source->GetByteLength());
            // Round and round, as looping music is read: each time from the start, the same sound.
            for (int loop = 0; loop < 3; ++loop) EXPECT_EQ(ReadAll(*source), first);
            EXPECT_EQ(Count(line), before + 1);
        }
    }
}
