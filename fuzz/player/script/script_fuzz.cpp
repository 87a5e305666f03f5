// SPDX-License-Identifier: MIT
// Any bytes as a script: run through Execute and as an event script of an element of the fake tree.
// Scripts that would run for long (loops, exponential recursion) are ended by the step callback recording
// an error, which every statement list and loop obeys at once.
#include "player/script/calc_pool.h"
#include "player/script/std_functions.h"
#include "tests/player/script/fake_element.h"
#include "tests/player/script/test_functions.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zp;
    using namespace zp::test;
    static TFakeHost* host = [] {
        auto* h = new TFakeHost();
        BuildStandardTree(*h);
        h->Context().CreateCalcPool({RegisterStdFunctions, RegisterTestFunctions});
        for (int i = 0; i < TCalcPool::kSize; ++i) {
            h->Context().Pool()->At(i).SetStepCallback([count = 0L](TPasCalc& calc) mutable {
                if (++count % 20000 == 0) calc.RecordError("step limit", "", TScriptError::BadExpression);
            });
        }
        return h;
    }();
    host->trace.clear();
    const std::string source(reinterpret_cast<const char*>(data), size);
    TCalcPool& pool = *host->Context().Pool();
    pool.Current().Vars().Clear();
    pool.Current().Execute(source);
    pool.RunScript(host->Find("OBJ1"), "Init", pool.Current().Prepare(source));
    return 0;
}
