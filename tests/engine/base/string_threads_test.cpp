// SPDX-License-Identifier: MIT
// Strings handed between threads; these run again under ThreadSanitizer.
#include "engine/base/format.h"
#include "engine/base/string.h"
#include "engine/base/tls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace QN50;

namespace {

const char* const kText = "h\xC3\xA9llo w\xC3\xB6rld, 12 \xE2\x82\xAC and more text to walk";

uint64_t WalkBackwards(const TString& s) {
    uint64_t sum = 0;
    for (int32_t i = s.Length() - 1; i >= 0; --i) sum += s.CharAt(i);
    return sum;
}

}  // namespace

TEST(StringThreads, ForeignThreadCopiesBeforeUsingTheCache) {
    SetCurrentThreadIndex();  // main is engine thread 0; the worker never takes an index and reads 0 too
    TString mine(kText);
    TString theirs = mine;
    const char* shared = mine.CStr();
    const uint64_t expected = WalkBackwards(TString(kText));

    std::atomic<bool> start{false};
    uint32_t seen = 0;
    uint64_t theirSum = 0;
    const char* theirBuffer = nullptr;
    std::thread worker([&] {
        while (!start.load()) std::this_thread::yield();
        seen = theirs.CharAt(7);
        for (int round = 0; round < 50; ++round) theirSum = WalkBackwards(theirs);
        theirBuffer = theirs.CStr();
    });
    start = true;
    uint64_t mySum = 0;
    for (int round = 0; round < 50; ++round) mySum = WalkBackwards(mine);  // the owner uses the shared cache
    worker.join();

    EXPECT_EQ(seen, 0xF6u);
    EXPECT_EQ(theirSum, expected);
    EXPECT_EQ(mySum, expected);
    EXPECT_NE(theirBuffer, shared);  // the worker moved to a private copy
    EXPECT_EQ(mine.CStr(), shared);  // the owner kept the buffer
    EXPECT_EQ(mine, TString(kText));
    EXPECT_EQ(theirs, mine);
}

TEST(StringThreads, SoleHolderUsesItsBufferDirectly) {
    TString s(kText);
    const char* buffer = s.CStr();
    const char* seenBuffer = nullptr;
    uint32_t seen = 0;
    std::thread worker([&, moved = std::move(s)] {
        seen = moved.CharAt(7);
        seenBuffer = moved.CStr();
    });
    worker.join();
    EXPECT_EQ(seen, 0xF6u);
    EXPECT_EQ(seenBuffer, buffer);
}

TEST(StringThreads, CopiesAcrossManyThreads) {
    // A fresh buffer whose counts are not known yet: every thread fills them at the same time.
    TString original = TString("path\\to\\") + TString(kText);
    const std::string expected = original.CStr();
    const int32_t length = TString(expected.c_str()).Length();
    const int32_t twelve = TString(expected.c_str()).Find("12", kSearchBackward);
    std::vector<TString> handed(4, original);
    std::vector<std::thread> workers;
    std::vector<int> failures(handed.size(), 0);
    for (size_t t = 0; t < handed.size(); ++t) {
        workers.emplace_back([&, t] {
            TString& s = handed[t];
            for (int round = 0; round < 200; ++round) {
                TString copy = s;
                if (copy.Length() != length || copy.Find("12", kSearchBackward) != twelve) ++failures[t];
                copy.Replace("\\", "/", kSearchAll);
                copy += FormatString("#%d", round);
                if (copy.Substr(0, 8) != TString("path/to/")) ++failures[t];
                if (s.CStr() != expected) ++failures[t];
            }
            s = TString();  // drop this thread's reference; the last one frees the buffer
        });
    }
    original = TString();
    for (std::thread& w : workers) w.join();
    for (size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], 0) << t;
}
