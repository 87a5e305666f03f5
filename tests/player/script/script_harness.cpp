// SPDX-License-Identifier: MIT
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zp::test {

// Runs scripts against a fake element tree and turns what they leave behind into printable text
// that tests can compare. Exec drives the pool's current interpreter directly, while RunEvent goes
// through the pool as an element's event. Eval and RunTraced build on these two, and Report prints
// a finished interpreter. Runs of one runner share its tree, trace and error file: Exec clears
// only the variables, so the trace grows until RunTraced or the caller empties it.
std::string Escape(std::string_view bytes) {
    std::string out;
    // Read as unsigned, so that byte 0xE0 prints as \xE0 and is not sign-extended. The backslash
    // is escaped as well (\x5C), which keeps it distinct from an escaped byte.
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string DumpValue(TScriptContext& context, const TValue& value) {
    std::string text = value.AsText();
    // A zero reference keeps its plain text; "@dead" marks a nonzero one that no longer leads to
    // an element.
    if (value.IsElementRef() && value.RawInt() != 0) {
        TScriptElement* e = context.ElementOf(value);
        // Appended rather than "@" + Id(): GCC 12 warns falsely about that form in optimised builds.
        text.assign(1, '@');
        text += e ? e->Id() : "dead";
    }
    return std::string(KindName(value.Kind())) + ":" + Escape(text);
}

TScriptRunner::TScriptRunner() {
    BuildStandardTree(host);
    context().CreateCalcPool({RegisterStdFunctions, RegisterTestFunctions});
    std::string pattern = (std::filesystem::temp_directory_path() / "zpscript.XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so folder_ can only be set afterwards.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
    folder_ = pattern;
    context().SetErrorFile(folder_ + "/zephrine.err", true);
}

TScriptRunner::~TScriptRunner() {
    // With an error code remove_all reports file errors without throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void TScriptRunner::SetScript(const std::string& elementId, const std::string& event,
                              const std::string& source) {
    // Prepare leaves procedures and errors on its interpreter, so a temporary one spares those of
    // the pool.
    TPasCalc preparer(context());
    host.Find(elementId)->scripts[event] = preparer.Prepare(source);
}

TPasCalc& TScriptRunner::Exec(const std::string& source) {
    TPasCalc& calc = pool().Current();
    calc.Vars().Clear();
    calc.Execute(source);
    return calc;
}

TPasCalc& TScriptRunner::RunEvent(const std::string& elementId, const std::string& event,
                                  const std::string& source) {
    const std::string compiled = pool().Current().Prepare(source);
    pool().RunScript(host.Find(elementId), event, compiled);
    return pool().At(pool().Depth());
}

std::string TScriptRunner::Eval(const std::string& expr) {
    TPasCalc& calc = Exec("R := " + expr);
    if (calc.ErrorCode() != 0) return "error: " + calc.ErrorMessage();
    TVar r;
    // Exec cleared the variables, so R cannot stem from an earlier Eval.
    if (!calc.Vars().Find("R", r)) return "no result";
    return DumpValue(context(), r.Value);
}

std::string TScriptRunner::RunTraced(const std::string& elementId, const std::string& source) {
    host.trace.clear();
    TPasCalc& calc = RunEvent(elementId, "Init", source);
    std::string out;
    for (const std::string& line : host.trace) out += line + "\n";
    TVar r;
    // R is printed even after a failure, which shows a value set before the error.
    if (calc.Vars().Find("R", r)) out += "R = " + DumpValue(context(), r.Value) + "\n";
    if (calc.ErrorCode() != 0) out += "error: " + calc.ErrorMessage() + "\n";
    return out;
}

std::string TScriptRunner::ErrorFileText() const {
    std::ifstream in(folder_ + "/zephrine.err", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TScriptRunner::Report(TPasCalc& calc) {
    std::string out = "error ";
    out += std::to_string(calc.ErrorCode());
    if (calc.ErrorCode() != 0) {
        out += ' ';
        out += Escape(calc.ErrorMessage());
        out += "\ncontext [";
        out += Escape(calc.ErrorContext());
        out += ']';
    }
    out += "\nvars\n";
    for (const TVar& v : calc.Vars().Items())
        out += "  " + Escape(v.Name) + " = " + DumpValue(context(), v.Value) + "\n";
    if (!host.trace.empty()) {
        out += "trace\n";
        for (const std::string& t : host.trace) out += "  " + Escape(t) + "\n";
    }
    const std::string log = ErrorFileText();
    if (!log.empty()) {
        out += "log\n";
        size_t b = 0;
        while (b < log.size()) {
            // "a\r\nb" gives "a", then "b (no CR LF)"; a log that ends in CR LF adds no empty
            // line.
            size_t e = log.find("\r\n", b);
            if (e == std::string::npos) {
                out += "  " + Escape(log.substr(b)) + " (no CR LF)\n";
                break;
            }
            out += "  " + Escape(log.substr(b, e - b)) + "\n";
            b = e + 2;
        }
    }
    return out;
}

}  // namespace zp::test
