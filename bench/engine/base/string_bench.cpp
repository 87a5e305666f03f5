// SPDX-License-Identifier: MIT
// TString against std::string and snprintf on the same work: copying, building, walking by character,
// searching and formatting.
#include "engine/base/format.h"
#include "engine/base/string.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace QN50;

namespace {

// Mixed text: mostly ASCII with two- and three-byte characters, as string tables hold.
std::string MakeText(size_t bytes) {
    // One round of the six words is 31 bytes but 28 characters. It holds one backslash, which the
    // replace benchmarks look for, and no digit, '#' or "needle", which the search benchmarks add
    // themselves; a new word must keep it so.
    static const char* const kWords[] = {"the ",
                                         "caf\xC3\xA9 ",
                                         "key ",
                                         "\xE2\x82\xAC"
                                         "x ",
                                         "lock\\",
                                         "Window "};
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) text += kWords[i % 6];
    // The cut may fall inside a character, so trailing continuation bytes go first and then the
    // lead byte before them. For 16 bytes the text ends in E2 82, both are dropped and 14 bytes
    // remain. A whole multi-byte character at the very end is dropped too, so the result can be a
    // few bytes shorter than asked.
    text.resize(bytes);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

// Decodes one UTF-8 character and moves p past it. The lead byte gives the length n, and the mask
// 0x3F >> (n - 1) keeps its payload bits: for E2 82 AC, n is 3, the mask 0x0F leaves 2, and two
// shifts by six give 0x20AC. Nothing is validated, so the text must not end inside a character;
// MakeText sees to that.
uint32_t DecodeAt(const char*& p) {
    auto b = static_cast<unsigned char>(*p);
    int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int i = 1; i < n; ++i) cp = cp << 6 | (static_cast<unsigned char>(p[i]) & 0x3F);
    p += n;
    return cp;
}

// ---- copying ----

void BM_TStringCopy(benchmark::State& state) {
    TString s(MakeText(static_cast<size_t>(state.range(0))).c_str());
    for (auto _ : state) {
        TString copy = s;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_TStringCopy)->Arg(16)->Arg(256)->Arg(4096);

void BM_StdStringCopy(benchmark::State& state) {
    std::string s = MakeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = s;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StdStringCopy)->Arg(16)->Arg(256)->Arg(4096);

// ---- building ----

void BM_TStringAppendWords(benchmark::State& state) {
    const TString word("window ");
    for (auto _ : state) {
        TString s;
        for (int i = 0; i < state.range(0); ++i) s += word;
        benchmark::DoNotOptimize(s.CStr());
    }
}
BENCHMARK(BM_TStringAppendWords)->Arg(16)->Arg(512);

void BM_StdStringAppendWords(benchmark::State& state) {
    const std::string word("window ");
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < state.range(0); ++i) s += word;
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringAppendWords)->Arg(16)->Arg(512);

void BM_TStringAppendChar(benchmark::State& state) {
    for (auto _ : state) {
        TString s;
        // Indexes divisible by seven append U+00E9, the others 'a'. The std::string version writes
        // the same character as its two UTF-8 bytes C3 A9, so both build equal text: 64 appends
        // give 10 accented letters and 74 bytes.
        for (int i = 0; i < state.range(0); ++i) s.AppendChar(i % 7 ? 'a' : 0xE9);
        benchmark::DoNotOptimize(s.CStr());
    }
}
BENCHMARK(BM_TStringAppendChar)->Arg(64)->Arg(2048);

void BM_StdStringAppendChar(benchmark::State& state) {
    for (auto _ : state) {
        std::string s;
        for (int i = 0; i < state.range(0); ++i) {
            if (i % 7) {
                s += 'a';
            } else {
                s += "\xC3\xA9";
            }
        }
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringAppendChar)->Arg(64)->Arg(2048);

// ---- walking by character index ----

void BM_TStringCharAtWalk(benchmark::State& state) {
    TString s(MakeText(static_cast<size_t>(state.range(0))).c_str());
    const int32_t n = s.Length();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += s.CharAt(i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TStringCharAtWalk)->Arg(4096);

void BM_TStringCharAtWalkBackwards(benchmark::State& state) {
    TString s(MakeText(static_cast<size_t>(state.range(0))).c_str());
    const int32_t n = s.Length();
    for (auto _ : state) {
        uint32_t sum = 0;
        // The index has to be signed, or the test i >= 0 would never end the loop.
        for (int32_t i = n - 1; i >= 0; --i) sum += s.CharAt(i);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TStringCharAtWalkBackwards)->Arg(4096);

void BM_RawDecodeWalk(benchmark::State& state) {
    std::string s = MakeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t sum = 0;
        // DecodeAt advances p, and the walk stops at the terminating zero. The 4096-byte text
        // decodes to 3700 characters.
        for (const char* p = s.c_str(); *p;) sum += DecodeAt(p);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawDecodeWalk)->Arg(4096);

// ---- searching ----

void BM_TStringFind(benchmark::State& state) {
    // The needle stands at the very end and nowhere earlier, so a search has to cross the whole
    // text before it matches.
    TString s = TString(MakeText(4096).c_str()) + "needle";
    const TString needle("needle");
    for (auto _ : state) benchmark::DoNotOptimize(s.Find(needle));
}
BENCHMARK(BM_TStringFind);

void BM_StdStringFind(benchmark::State& state) {
    std::string s = MakeText(4096) + "needle";
    for (auto _ : state) benchmark::DoNotOptimize(s.find("needle"));
}
BENCHMARK(BM_StdStringFind);

void BM_TStringFindIgnoreCase(benchmark::State& state) {
    // The text holds the word in capitals and the needle is lower case, so an exact search would
    // find nothing.
    TString s = TString(MakeText(4096).c_str()) + "NEEDLE";
    const TString needle("needle");
    for (auto _ : state) benchmark::DoNotOptimize(s.Find(needle, kSearchIgnoreCase));
}
BENCHMARK(BM_TStringFindIgnoreCase);

void BM_TStringFindCharBackward(benchmark::State& state) {
    // The one '#' is in front, which makes a backward search pass over the whole text.
    TString s = TString("#") + TString(MakeText(4096).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(s.FindChar('#', kSearchBackward));
}
BENCHMARK(BM_TStringFindCharBackward);

void BM_StdStringRfind(benchmark::State& state) {
    std::string s = MakeText(4096);
    s.insert(s.begin(), '#');
    for (auto _ : state) benchmark::DoNotOptimize(s.rfind('#'));
}
BENCHMARK(BM_StdStringRfind);

void BM_TStringFindFirstOf(benchmark::State& state) {
    // MakeText yields no digits, so the appended 7 is the first match and all 4096 bytes before it
    // are tested against the set.
    TString s = TString(MakeText(4096).c_str()) + "7";
    const TString digits("0123456789");
    for (auto _ : state) benchmark::DoNotOptimize(s.FindFirstOf(digits));
}
BENCHMARK(BM_TStringFindFirstOf);

void BM_StdStringFindFirstOf(benchmark::State& state) {
    std::string s = MakeText(4096) + "7";
    for (auto _ : state) benchmark::DoNotOptimize(s.find_first_of("0123456789"));
}
BENCHMARK(BM_StdStringFindFirstOf);

void BM_TStringReplaceAll(benchmark::State& state) {
    const TString text(MakeText(4096).c_str());
    const TString from("\\"), to("/");
    for (auto _ : state) {
        // Replacing changes the string, so an iteration starts from a new copy; otherwise later
        // ones would find no backslash. The copy is therefore part of the measured time. The text
        // holds 132 backslashes.
        TString s = text;
        s.Replace(from, to, kSearchAll);
        benchmark::DoNotOptimize(s.CStr());
    }
}
BENCHMARK(BM_TStringReplaceAll);

void BM_StdStringReplaceAll(benchmark::State& state) {
    const std::string text = MakeText(4096);
    const std::string from("\\"), to("/");
    for (auto _ : state) {
        std::string s = text;
        // The search resumes behind the inserted text, so a replacement is not scanned again; this
        // would matter if to ever contained from.
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
            s.replace(p, from.size(), to);
        }
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringReplaceAll);

// ---- formatting ----

void BM_FormatString(benchmark::State& state) {
    const TString name("sprite");
    for (auto _ : state) {
        TString s = FormatString("%s: %d items at %5.2f (%x)", name, 42, 3.14159, 0xbeef);
        benchmark::DoNotOptimize(s.CStr());
    }
}
BENCHMARK(BM_FormatString);

void BM_Snprintf(benchmark::State& state) {
    const std::string name("sprite");
    for (auto _ : state) {
        char buffer[128];
        // The result is "sprite: 42 items at  3.14 (beef)", 32 characters, as %5.2f pads 3.14 to
        // five places. snprintf returns the length without the terminator, and n is a valid string
        // length only while it stays below the buffer's 128 bytes.
        int n = std::snprintf(buffer, sizeof buffer, "%s: %d items at %5.2f (%x)", name.c_str(), 42, 3.14159,
                              0xbeef);
        std::string s(buffer, static_cast<size_t>(n));
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_Snprintf);

void BM_FormatStringPositional(benchmark::State& state) {
    const TString a("assets/ui"), b("button.png");
    for (auto _ : state) {
        TString s = FormatString("%1%/%2%", a, b);
        benchmark::DoNotOptimize(s.CStr());
    }
}
BENCHMARK(BM_FormatStringPositional);

void BM_SnprintfPositional(benchmark::State& state) {
    const std::string a("assets/ui"), b("button.png");
    for (auto _ : state) {
        char buffer[128];
        // C's printf has no %1% form, so the baseline takes the arguments in order; both versions
        // build "assets/ui/button.png".
        int n = std::snprintf(buffer, sizeof buffer, "%s/%s", a.c_str(), b.c_str());
        std::string s(buffer, static_cast<size_t>(n));
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_SnprintfPositional);

}  // namespace

BENCHMARK_MAIN();
