// SPDX-License-Identifier: MIT
// Runs scripts against the fake tree and prints what they left: variables, element stores, the first error
// and the error file.
#pragma once

#include "player/script/calc_pool.h"
#include "player/script/pas_calc.h"
#include "player/script/std_functions.h"
#include "tests/player/script/fake_element.h"
#include "tests/player/script/test_functions.h"

#include <string>
#include <string_view>

namespace zp::test {

// Bytes outside printable ASCII as \xNN, so CP1251 text and control bytes show in expected files.
std::string Escape(std::string_view bytes);
// "integer:5", "string:abc", "longword:@OBJ1" (element references by Id).
std::string DumpValue(TScriptContext& context, const TValue& value);

class TScriptRunner {
public:
    // The standard tree, a pool whose interpreters know the standard library and then the test built-ins,
    // the error file switched on in a fresh temporary folder.
    TScriptRunner();
    ~TScriptRunner();

    TFakeHost host;
    TScriptContext& context() { return host.Context(); }
    TCalcPool& pool() { return *host.Context().Pool(); }

    // Compiles `source` and stores it as the element's event script.
    void SetScript(const std::string& elementId, const std::string& event, const std::string& source);

    // Runs source through Execute on the idle interpreter, with no current element.
    TPasCalc& Exec(const std::string& source);
    // Prepares source and runs it as the element's event script on the pool.
    TPasCalc& RunEvent(const std::string& elementId, const std::string& event, const std::string& source);

    // Runs "R := " + expr and gives R as DumpValue shows it, or "error: " + the message of the first error.
    std::string Eval(const std::string& expr);

    // Runs source as element `elementId`'s event script with the trace emptied first, and gives the host's
    // trace lines, then R when the script set it, then the first error.
    std::string RunTraced(const std::string& elementId, const std::string& source);

    // The report of a run: error, variables, element stores, error file lines.
    std::string Report(TPasCalc& calc);
    std::string ErrorFileText() const;
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace zp::test
