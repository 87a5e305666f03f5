// SPDX-License-Identifier: MIT
// Sound's hot paths beside their yardsticks, in one run:
// - the software mixer per output frame with 8 and 32 voices (half 22050 Hz mono resampled, half
//   44100 Hz stereo) against SDL_MixAudioFormat adding the same number of ready 44100 Hz stereo blocks;
//   one period of 1024 frames lasts 23.2 ms, so the share of one core is ns per frame / 22.7 us;
// - a half-buffer read (176400 bytes) of the Ogg source against a bare ov_read loop on the same bytes;
// - a half-buffer fill of the streaming buffer from a decoded sound against memcpy;
// - one service step of the sound manager with 64 playing instances (the manager lock is held for the
//   whole step, and the main thread waits on it) against the 30 ms period and the 16.7 ms frame;
// - a delivery pass over 1000 completions not yet due against the 16.7 ms frame.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "engine/files/file_system.h"
#include "engine/base/clock.h"
#include "engine/sound/ogg_data_source.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_instance.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_manager_data.h"
#include "engine/sound/sound_spooler.h"
#include "shim/audio/null/null_audio.h"
#include "tests/tree_paths.h"

using namespace QN50;
using namespace shim::audio;

namespace {

// Times the mixer, the Ogg source, the streaming fill and the sound manager, advancing a null
// audio device by hand where output is needed. Buffers are filled, files opened and instances
// started before the timed loops, so the rates cover the repeated work alone. Paired benchmarks
// count the same unit, output frames for mixing and bytes for decoding and copying, which makes
// their rates directly comparable. The two manager benchmarks each build their own TPlayingSounds
// and add counters taken with their own clock. A benchmark that needs the music fixture is skipped
// with an error when it cannot be opened.
constexpr uint32_t kPeriod = 1024;
// One second of 44100 Hz 16-bit stereo: 44100 frames of 4 bytes.
constexpr uint32_t kHalfBuffer = 176400;

// The fixed seed makes each call start the same sequence, so runs are repeatable and a shorter
// block is a prefix of a longer one. Values stay within about a quarter of the 16-bit range.
std::vector<int16_t> Noise(size_t samples) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-8000, 8000);
    std::vector<int16_t> out(samples);
    for (int16_t& sample : out) sample = static_cast<int16_t>(value(random));
    return out;
}

void BM_Mixer(benchmark::State& state) {
    const auto voices = static_cast<int>(state.range(0));
    TNullAudioDevice device(kPeriod);
    std::vector<std::shared_ptr<ISoundBuffer>> buffers;
    for (int i = 0; i < voices; ++i) {
        const bool mono = i % 2 == 0;
        const TWaveFormat format = mono ? Pcm16Format(22050, 1) : Pcm16Format(44100, 2);
        TBufferDesc desc;
        desc.flags = TSoundSpooler::kBufferFlags;
        // Two seconds of sound: 44100 x 2 = 88200 bytes for a mono voice, 176400 x 2 = 352800 for
        // a stereo one.
        desc.bufferBytes = format.avgBytesPerSec * 2;
        desc.format = &format;
        std::shared_ptr<ISoundBuffer> buffer;
        device.CreateSoundBuffer(desc, &buffer);
        void* part = nullptr;
        uint32_t bytes = 0;
        // With DSBLOCK_ENTIREBUFFER the size argument of 0 does not count: the whole buffer comes
        // back as one part, and its length in bytes then sizes the noise.
        buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        const std::vector<int16_t> noise = Noise(bytes / 2);
        std::memcpy(part, noise.data(), bytes);
        buffer->Unlock(part, bytes, nullptr, 0);
        buffer->SetVolume(-300);
        // Looping keeps the voice in the mix however many iterations the library chooses; a voice
        // that ran out would make later periods cheaper.
        buffer->Play(DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    for (auto _ : state) device.Advance(kPeriod);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPeriod);
}
BENCHMARK(BM_Mixer)->Arg(8)->Arg(32);

void BM_SdlMixAudioFormat(benchmark::State& state) {
    const auto voices = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> blocks;
    for (int i = 0; i < voices; ++i) blocks.push_back(Noise(kPeriod * 2));
    std::vector<int16_t> out(kPeriod * 2);
    for (auto _ : state) {
        // SDL adds into the output block, so it has to start from silence each pass. Otherwise the
        // sums would pile up from pass to pass until they clipped.
        std::memset(out.data(), 0, out.size() * 2);
        for (const auto& block : blocks) {
            // The length is in bytes: 1024 frames x 4 = 4096. A volume below SDL_MIX_MAXVOLUME
            // makes SDL scale each sample as well as add it.
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(block.data()),
                               AUDIO_S16LSB, kPeriod * 4, SDL_MIX_MAXVOLUME / 2);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPeriod);
}
BENCHMARK(BM_SdlMixAudioFormat)->Arg(8)->Arg(32);

// A file that cannot be opened gives an empty vector, not an error; the callers notice when
// opening the bytes as Ogg fails.
std::vector<uint8_t> MusicFile() {
    std::ifstream in(qntest::BuildPath(QN_SOUND_FIXTURES) + "/music10.ogg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_OggSourceHalfBuffer(benchmark::State& state) {
    TOggDataSource source;
    if (!source.OpenMemory(MusicFile())) {
        state.SkipWithError("no fixture");
        return;
    }
    std::vector<uint8_t> half(kHalfBuffer);
    uint32_t position = 0;
    for (auto _ : state) {
        const uint32_t got = source.Read(half.data(), position, kHalfBuffer);
        // A full read moves on by 176400 bytes. A short one means the end of the music, so the
        // next pass starts again from byte 0.
        position = got == kHalfBuffer ? position + got : 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHalfBuffer);
}
BENCHMARK(BM_OggSourceHalfBuffer);

// The encoded file and a read cursor, standing in for a FILE. The callbacks keep position between
// 0 and the data size.
struct TBlock {
    std::vector<uint8_t> data;
    size_t position = 0;
};

void BM_BareOvRead(benchmark::State& state) {
    TBlock block{MusicFile()};
    ov_callbacks callbacks = {
        [](void* out, size_t size, size_t count, void* source) -> size_t {
            auto* b = static_cast<TBlock*>(source);
            // As with fread, the result counts whole items, not bytes. With size 1, count 4096 and
            // 1000 bytes left it is 1000, and at the end it is 0.
            const size_t n = std::min(size * count, b->data.size() - b->position) / size;
            std::memcpy(out, b->data.data() + b->position, n * size);
            b->position += n * size;
            return n;
        },
        [](void* source, ogg_int64_t offset, int whence) -> int {
            auto* b = static_cast<TBlock*>(source);
            const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(b->position)
                                                                          : static_cast<ogg_int64_t>(b->data.size());
            // Clamping the target keeps the unsigned subtraction in the read callback from
            // wrapping round after a seek outside the data.
            b->position = static_cast<size_t>(std::clamp<ogg_int64_t>(base + offset, 0, b->data.size()));
            return 0;
        },
        nullptr,
        [](void* source) -> long { return static_cast<long>(static_cast<TBlock*>(source)->position); }};
    // The file keeps a pointer to block, so block must outlive ov_clear. The close callback is
    // null because block sits on the stack and there is nothing to close.
    OggVorbis_File file;
    if (ov_open_callbacks(&block, &file, nullptr, 0, callbacks) < 0) {
        state.SkipWithError("no fixture");
        return;
    }
    std::vector<char> half(kHalfBuffer);
    for (auto _ : state) {
        uint32_t got = 0;
        while (got < kHalfBuffer) {
            int link = 0;
            // ov_read may return far less than asked for, hence the inner loop. The arguments 0,
            // 2, 1 ask for little-endian, 16-bit, signed samples.
            const long n = ov_read(&file, half.data() + got, static_cast<int>(kHalfBuffer - got), 0, 2, 1, &link);
            if (n <= 0) {
                // At the end of the music decoding goes on from the first sample, and the bytes
                // already in half are kept, so each pass fills the full half buffer.
                ov_pcm_seek(&file, 0);
                continue;
            }
            got += static_cast<uint32_t>(n);
        }
    }
    ov_clear(&file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHalfBuffer);
}
BENCHMARK(BM_BareOvRead);

void BM_SpoolerFillFromMemory(benchmark::State& state) {
    auto ogg = std::make_shared<TOggDataSource>();
    if (!ogg->OpenMemory(MusicFile())) {
        state.SkipWithError("no fixture");
        return;
    }
    // The memory source is built here, before the timed loop, so that its construction stays out
    // of the fill's figure.
    auto decoded = std::make_shared<TMemDataSource>(*ogg);
    TSoundSpooler spooler(TClock::Create(), decoded, nullptr, true);
    std::vector<uint8_t> half(kHalfBuffer);
    uint32_t written = 0;
    for (auto _ : state) spooler.Fill(kHalfBuffer, half.data(), &written, true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHalfBuffer);
}
BENCHMARK(BM_SpoolerFillFromMemory);

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(kHalfBuffer, 1);
    std::vector<uint8_t> to(kHalfBuffer);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kHalfBuffer);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kHalfBuffer);
}
BENCHMARK(BM_Memcpy);

// Playing instances of the fixtures on a hand-driven device, with a manager stepped by hand.
struct TPlayingSounds {
    // The device is declared before the manager because members are initialised in that order and
    // the manager is given the device. Destruction runs the other way: instances and sounds go
    // before the manager. The change of current folder holds for the whole process and lets the
    // relative "fixtures" names resolve.
    explicit TPlayingSounds(int count) : device(OpenNullAudio()), manager(device, false) {
        std::filesystem::current_path(std::filesystem::path(qntest::BuildPath(QN_SOUND_FIXTURES)).parent_path());
        ScanFolder("fixtures", "");
        RegisterOggDataSourceBuilder();
        // Half decoded short effects, half music decoded as it plays.
        for (const char* name : {"fixtures/m15?inmemory", "fixtures/music10"}) {
            if (TSoundPtr sound = TSound::Get(name)) sounds.push_back(sound);
        }
        // The sounds alternate, so 64 instances are 32 of each. If either sound is missing none
        // are started, and the benchmarks test for an empty list.
        for (int i = 0; i < count && sounds.size() == 2; ++i) instances.push_back(sounds[i % 2]->Play(true, 0.0f));
    }
    std::shared_ptr<TNullAudioDevice> device;
    TSoundManager manager;
    std::vector<TSoundPtr> sounds;
    std::vector<TSoundInstancePtr> instances;
};

// Each iteration moves output on by one period of 30 ms and runs one step, so the refills come as often
// as they do in play.
void BM_ManagerServiceStep(benchmark::State& state) {
    TPlayingSounds playing(static_cast<int>(state.range(0)));
    if (playing.instances.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    double longest = 0.0;
    for (auto _ : state) {
        // Mixing 30 ms of output is the device's work, so it is kept out of the time reported for
        // the step.
        state.PauseTiming();
        playing.device->AdvanceMs(30);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        playing.manager.Service();
        // The worst step matters here, not the mean: a longest step of 3 ms gives 3 / 30 = 0.1 of
        // the period and 3 / 16.7 = 0.18 of a frame.
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest_hold_ms"] = longest;
    state.counters["share_of_30ms_period"] = longest / 30.0;
    state.counters["share_of_frame"] = longest / 16.7;
}
BENCHMARK(BM_ManagerServiceStep)->Arg(64)->Unit(benchmark::kMicrosecond);

class TNoCallBack : public TSoundCallBack {
public:
    void Call(const TSoundInstancePtr&, bool) override {}
};

void BM_DeliverPendingCompletions(benchmark::State& state) {
    TPlayingSounds playing(1);
    if (playing.instances.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    TNoCallBack callBack;
    // 0x7FFFFFFF is the largest signed 32-bit value, so none comes due during the run and each
    // pass meets the same 1000 entries. They share one instance and one callback.
    for (int i = 0; i < 1000; ++i) playing.manager.PostCompletion(TSoundCompletion{playing.instances[0], &callBack, 0x7FFFFFFF});
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        playing.manager.DeliverCompletions();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // This share is the mean pass, unlike the longest step used for the manager: 100 passes taking
    // 167 ms in total give 0.1.
    state.counters["share_of_frame"] = total / static_cast<double>(state.iterations()) / 16.7;
}
BENCHMARK(BM_DeliverPendingCompletions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
