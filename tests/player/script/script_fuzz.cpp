// SPDX-License-Identifier: MIT
// libFuzzer target: any bytes as a script, run through Execute and as an event script of the fake tree.
// Built with -DQN_FUZZ=ON and clang. Scripts that would run for long (loops, exponential recursion) are ended
// by the step callback recording an error, which every statement list and loop obeys at once.
#include "tests/player/script/script_harness.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zp;
    using namespace zp::test;
    static TScriptRunner* runner = [] {
        auto* r = new TScriptRunner();
        r->context().SetErrorFile("", false);
        for (int i = 0; i < TCalcPool::kSize; ++i) {
            r->pool().At(i).SetStepCallback([count = 0L](TPasCalc& calc) mutable {
                if (++count % 20000 == 0) calc.RecordError("step limit", "", 1);
            });
        }
        return r;
    }();
    const std::string source(reinterpret_cast<const char*>(data), size);
    runner->host.trace.clear();
    runner->Exec(source);
    runner->RunEvent("OBJ1", "Init", source);
    return 0;
}
