// SPDX-License-Identifier: MIT
// Blowfish cost: a key schedule is run for every cipher made (each cheat-lock run, each preferences
// database), and preference reads decipher a block or two per value.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/base/blowfish.h"
#include "engine/base/cipher.h"

using namespace QN50;

// The cipher is built inside the timed loop, so an iteration pays for one full schedule of the
// nine-byte key. Passing its address to DoNotOptimize keeps the compiler from dropping an object
// that nothing else reads.
static void BM_BlowfishKeySchedule(benchmark::State& state) {
    const uint8_t key[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (auto _ : state) {
        TBlowfish blowfish(key, sizeof(key));
        benchmark::DoNotOptimize(&blowfish);
    }
}
BENCHMARK(BM_BlowfishKeySchedule);

static void BM_BlowfishBlock(benchmark::State& state) {
    const uint8_t key[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    TBlowfish blowfish(key, sizeof(key));
    uint32_t left = 1, right = 2;
    for (auto _ : state) {
        blowfish.EncryptBlock(left, right);
        benchmark::DoNotOptimize(left);
    }
    // A block is two 32-bit halves, so an iteration counts as 8 bytes.
    state.SetBytesProcessed(state.iterations() * 8);
}
BENCHMARK(BM_BlowfishBlock);

static void BM_CipherDecryptValue(benchmark::State& state) {
    TCipher cipher("abcdefghijkl");
    std::vector<uint8_t> plain(static_cast<size_t>(state.range(0)), 'v');
    // Eight spare bytes, one Blowfish block, leave room for output longer than the plain text: 64
    // bytes get a 72-byte buffer. The length the cipher reports, not the buffer size, is what
    // Decrypt receives and what the byte rate counts.
    std::vector<uint8_t> sealed(plain.size() + 8);
    cipher.Encrypt(plain.data(), static_cast<int32_t>(plain.size()), sealed.data(),
                   static_cast<int32_t>(sealed.size()), false);
    int32_t length = cipher.GetLastLength();
    std::vector<uint8_t> out(sealed.size());
    for (auto _ : state) {
        cipher.Decrypt(sealed.data(), length, out.data(), static_cast<int32_t>(out.size()), false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_CipherDecryptValue)->Arg(8)->Arg(64)->Arg(4096);

BENCHMARK_MAIN();
