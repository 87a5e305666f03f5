// SPDX-License-Identifier: MIT
// Programs, statement lists, procedure calls, variables and error recording.
#include "player/script/pas_calc.h"

#include "player/script/script_context.h"

#include <cerrno>
#include <memory>

namespace zp {

namespace {

const TKindSet kStatementStop{tkSemicolon};

std::string UpperTrimmed(std::string_view name) {
    std::string_view t = TrimBytes(name);
    return HasLowerAscii(t) ? UpperCaseName(t) : std::string(t);
}

}  // namespace

TPasCalc::TPasCalc(TScriptContext& context) : context_(context), vars_(&context) {}

void TPasCalc::ResetState() {
    errorCode_ = 0;
    errorMessage_.clear();
    errorContext_.clear();
    pending_ = 0;
    stop_ = false;
    depth_ = -1;
}

bool TPasCalc::RegisterFunction(std::string_view name, TPasCalcFunction callback) {
    return funcs_.Register(UpperTrimmed(name), callback);
}

// ---------------------------------------------------------------------------------------------------------
// Programs

std::string TPasCalc::Prepare(const std::string& source) {
    ResetState();
    procs_.Clear();
    std::string compiled;
    if (source.find(kTokenMarker) != std::string::npos) {
        compiled = source;
    } else {
        if (source != cachedSource_ || cachedCompiled_.empty()) {
            cachedSource_ = source;
            cachedCompiled_ = Compile(source);
        }
        // A copy: preparing evaluates expressions, and a nested Exec may replace the cache meanwhile.
        compiled = cachedCompiled_;
    }
    return PrepareProgram(compiled);
}

bool TPasCalc::RunCompiled(std::string mainText) {
    ResetState();
    procs_.Clear();
    RunText(mainText);
    return errorCode_ == 0;
}

bool TPasCalc::Execute(const std::string& source) {
    // Called from a running script (the built-in Exec), the nested program must not take the caller's
    // depth, pending flow or procedures with it: the caller goes on with them afterwards.
    const bool nested = depth_ >= 0;
    const int savedDepth = depth_;
    const int savedPending = pending_;
    const bool savedStop = stop_;
    std::string savedLabel;
    TProcList savedProcs;
    if (nested) {
        savedLabel = gotoLabel_;
        savedProcs = std::move(procs_);
    }
    const std::string mainText = Prepare(source);
    if (errorCode_ == 0) RunText(mainText);
    const bool ok = errorCode_ == 0;
    if (nested) {
        depth_ = savedDepth;
        pending_ = savedPending;
        stop_ = savedStop || stop_;
        gotoLabel_ = std::move(savedLabel);
        procs_ = std::move(savedProcs);
    }
    return ok;
}

std::string TPasCalc::PrepareProgram(const std::string& compiled) {
    std::vector<std::string> files;
    return PrepareProgramIn(compiled, files);
}

std::string TPasCalc::PrepareProgramIn(const std::string& compiled, std::vector<std::string>& files) {
    std::string mainText;
    const int len = static_cast<int>(compiled.size());
    int pos = 1;
    TStatement st;
    while (errorCode_ == 0 && SplitStatement(compiled, pos, len, kStatementStop, st) && errorCode_ == 0) {
        pos = st.next;
        const std::string stmt = compiled.substr(st.cutStart - 1, st.end - st.cutStart);
        const int restPos = st.afterFirst - st.cutStart + 1;
        switch (st.firstKind) {
            case tkProcedure:
            case tkFunction: {
                TProcedure proc;
                proc.IsFunction = st.firstKind == tkFunction;
                if (!PrepareHeader(stmt, st.firstKind, restPos, proc.Name, proc.Params)) return mainText;
                proc.Body = NextStatement(compiled, pos, kStatementStop);
                if (errorCode_ != 0) return mainText;
                procs_.Add(std::move(proc));
                break;
            }
            case tkUses:
            case tkInclude:
                if (!PrepareInclude(stmt, st.firstKind, restPos, mainText, files)) return mainText;
                break;
            default:
                mainText += stmt;
                AppendToken(mainText, tkSemicolon, KeywordText(tkSemicolon));
                break;
        }
    }
    return mainText;
}

bool TPasCalc::PrepareHeader(const std::string& stmt, int, int restPos, std::string& name,
                             std::vector<std::string>& params) {
    int p = restPos;
    TToken t = NextToken(stmt, p);
    if (t.kind != tkIdent) {
        RecordError("Invalid procedure name", stmt, 4);
        return false;
    }
    name = UpperTrimmed(t.text);
    if (procs_.Exists(name)) {
        RecordError("Duplicate procedure name", stmt, 24);
        return false;
    }
    if (NextToken(stmt, p).kind != tkLParen) {
        RecordError("( expected", stmt, 2);
        return false;
    }
    t = NextToken(stmt, p);
    if (t.kind == tkRParen) return true;
    for (;;) {
        if (t.kind != tkIdent) break;
        params.push_back(UpperTrimmed(t.text));
        t = NextToken(stmt, p);
        if (t.kind == tkRParen) return true;
        if (t.kind != tkComma) break;
        t = NextToken(stmt, p);
    }
    RecordError("Invalid function call", stmt, 7);
    return false;
}

bool TPasCalc::PrepareInclude(const std::string& stmt, int keywordKind, int restPos, std::string& mainText,
                              std::vector<std::string>& files) {
    const std::string expr = stmt.substr(restPos - 1);
    const std::string shown = ShownText(expr);
    TVar value;
    if (!Evaluate(expr, value) || value.Value.IsEmpty()) {
        Fail(1, stmt, "Invalid filename \"", shown, "\" in ",
             std::string(KeywordText(keywordKind)) + " statement");
        return false;
    }
    auto cannotOpen = [&](int err) {
        Fail(25, stmt, "Can't open file \"", shown, "\", error code ", std::to_string(err));
        return false;
    };
    // A file that includes itself, a cycle of files, or a chain deeper than the limit would never end;
    // they are refused as the system refuses too many levels of links.
    if (static_cast<int>(files.size()) >= kMaxIncludeDepth) return cannotOpen(ELOOP);
    std::string identity, content;
    const int err = context_.Host().ReadScriptFile(value.Value.AsText(), identity, content);
    if (err != 0) return cannotOpen(err);
    for (const std::string& open : files)
        if (open == identity) return cannotOpen(ELOOP);

    files.push_back(identity);
    std::string included = PrepareProgramIn(Compile(content), files);
    files.pop_back();
    if (errorCode_ != 0) return false;
    if (keywordKind == tkInclude) mainText += included;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Statement lists

bool TPasCalc::SplitStatement(const std::string& text, int pos, int bound, TKindSet stops, TStatement& st) {
    st = TStatement{};
    int p = pos;
    TToken t;
    for (;;) {
        if (p > bound) {
            st.next = p;
            return false;
        }
        int q = p;
        t = NextToken(text, q);
        if (t.kind != tkSemicolon) break;
        p = q;
    }
    if (t.kind == tkNone) {
        st.next = p;
        return false;
    }
    st.cutStart = st.start = p;
    st.firstKind = t.kind;
    int level = 0, repeats = 0;
    for (bool first = true;; first = false) {
        if (p > bound) {
            st.end = st.next = p;
            break;
        }
        int q = p;
        t = NextToken(text, q);
        if (t.kind == tkNone) {
            st.end = st.next = p;
            break;
        }
        if (!first && stops.Has(t.kind) && level == 0 && repeats == 0) {
            st.end = p;
            st.next = q;
            break;
        }
        switch (t.kind) {
            case tkBegin:
            case tkCase:
                ++level;
                break;
            case tkEnd:
                --level;
                break;
            case tkRepeat:
                ++repeats;
                break;
            case tkUntil:
                --repeats;
                break;
            default:
                break;
        }
        if (first) st.afterFirst = q;
        p = q;
    }
    if (level != 0 || repeats != 0) {
        const std::string_view cut = std::string_view(text).substr(st.start - 1, st.end - st.start);
        if (level > 0) Fail(10, cut, KeywordText(tkEnd), " expected");
        if (level < 0) RecordError("Too many END", cut, 11);
        if (repeats > 0) Fail(16, cut, KeywordText(tkUntil), " expected");
        if (repeats < 0) RecordError("Too many UNTIL", cut, 17);
    }
    return true;
}

std::string TPasCalc::NextStatement(const std::string& text, int& pos, TKindSet stops) {
    TStatement st;
    if (!SplitStatement(text, pos, static_cast<int>(text.size()), stops, st)) {
        pos = st.next;
        return {};
    }
    pos = st.next;
    return text.substr(st.start - 1, st.end - st.start);
}

std::string_view TPasCalc::SplitLabel(const std::string& text, int start, int end, int& afterColon) {
    int p = start;
    TToken first = NextToken(text, p);
    if (first.kind != tkIdent && !(first.kind == tkLiteral && !first.text.empty() && IsDigit(first.text[0])))
        return {};
    if (p >= end) return {};
    TToken colon = NextToken(text, p);
    if (colon.kind != tkColon) return {};
    afterColon = p;
    return first.text;
}

int TPasCalc::FindLabel(const std::string& text, int from, int to, const std::string& label) {
    int p = from;
    TStatement st;
    while (p <= to && SplitStatement(text, p, to, kStatementStop, st) && errorCode_ == 0) {
        int after;
        if (SplitLabel(text, st.cutStart, st.end, after) == label) return st.cutStart;
        p = st.next;
    }
    return 0;
}

void TPasCalc::RunRange(const std::string& text, int from, int to) {
    if (!context_.EnterNesting()) {
        RecordError("Error in expression", std::string_view(text).substr(from - 1), 1);
        return;
    }
    ++depth_;
    int pos = from;
    int lastStart = from, lastEnd = from;
    TStatement st;
    while (errorCode_ == 0 && pos <= to) {
        if (!SplitStatement(text, pos, to, kStatementStop, st) || errorCode_ != 0) break;
        pos = st.next;
        // A labelled statement runs as the statement after its label.
        int after;
        if (!SplitLabel(text, st.start, st.end, after).empty()) {
            st.start = after;
            st.firstKind = tkNone;
            if (after < st.end) {
                int q = after;
                st.firstKind = NextToken(text, q).kind;
                st.afterFirst = q;
            }
        }
        lastStart = st.start;
        lastEnd = st.end;
        ExecStatement(text, st);
        if (errorCode_ != 0) break;
        StepHook();
        if (pending_ == 0) continue;
        if (depth_ == 0 && (pending_ == tkBreak || pending_ == tkContinue)) {
            Fail(15, std::string_view(text).substr(lastStart - 1, lastEnd - lastStart), KeywordText(pending_),
                 " outside loop");
            break;
        }
        if (pending_ != tkGoto) break;
        // A GOTO looks for its label among the statements of this list; when it is not here the list is
        // left with the GOTO still pending, for the enclosing lists to look.
        const int found = FindLabel(text, from, to, gotoLabel_);
        if (found == 0) break;
        pending_ = 0;
        pos = found;
    }
    --depth_;
    context_.LeaveNesting();
    if (depth_ < 0 && pending_ == tkGoto && errorCode_ == 0) {
        Fail(18, std::string_view(text).substr(lastStart - 1, lastEnd - lastStart), "Label ", gotoLabel_,
             " not exist or unreacheble");
    }
}

void TPasCalc::RunText(const std::string& text) {
    RunRange(text, 1, static_cast<int>(text.size()));
}

void TPasCalc::ExecStatement(const std::string& text, const TStatement& st) {
    if (st.firstKind == tkNone) return;
    switch (st.firstKind) {
        case tkBegin:
            ExecBlock(text, st);
            return;
        case tkFor:
            ExecFor(text, st);
            return;
        default:
            break;
    }
    const std::string stmt = text.substr(st.start - 1, st.end - st.start);
    switch (st.firstKind) {
        case tkEnd:
            RecordError("Too many END", stmt, 11);
            break;
        case tkElse:
            RecordError("ELSE without IF", stmt, 9);
            break;
        case tkIf:
            ExecIf(stmt);
            break;
        case tkWhile:
            ExecWhile(stmt);
            break;
        case tkRepeat:
            ExecRepeat(stmt);
            break;
        case tkBreak:
        case tkContinue:
        case tkExit:
            ExecFlowKeyword(stmt, st.firstKind);
            break;
        case tkGoto:
            ExecGoto(stmt);
            break;
        case tkCase:
            ExecCase(stmt);
            break;
        case tkIdent:
            ExecAssignOrCall(stmt);
            break;
        default: {
            int p = 1;
            Fail(9, stmt, "Invalid operator: ", NextToken(stmt, p).text);
            break;
        }
    }
}

void TPasCalc::StepHook() {
    if (stop_) pending_ = tkExit;
    if (step_) step_(*this);
}

// ---------------------------------------------------------------------------------------------------------
// Procedure calls

bool TPasCalc::CallProcedure(const std::string& name, const std::vector<std::string>& args, TVar& result) {
    // This frame stays small: procedures may recurse up to the call limit.
    std::shared_ptr<const TProcedure> proc = procs_.Find(name);
    if (!proc) {
        Fail(8, parse_.expr, "Unknown procedure: ", name);
        return false;
    }
    // Runaway recursion would exhaust the stack; the call fails and the caller reports it.
    if (!context_.EnterCall()) return false;
    auto saved = std::make_unique<TVarList>(vars_);
    bool ok = BindParameters(*proc, args);
    if (ok) {
        RunText(proc->Body);
        ok = EndProcedure(*proc, args, *saved, result);
    }
    context_.LeaveCall();
    return ok;
}

bool TPasCalc::BindParameters(const TProcedure& proc, const std::vector<std::string>& args) {
    if (args.size() != proc.Params.size()) {
        Fail(7, parse_.expr, "Wrong parameters amount, procedure ", proc.Name);
        return false;
    }
    // Each argument is evaluated in the current variables and assigned like a script assignment, so later
    // arguments see earlier parameters.
    TVar value;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!Evaluate(args[i], value)) {
            FailShown(7, parse_.expr, "Invalid expression in function params: ", args[i]);
            return false;
        }
        value.Name = proc.Params[i];
        if (!vars_.SetVar(value)) {
            Fail(24, parse_.expr, "Duplicate variable name: ", proc.Params[i]);
            return false;
        }
    }
    if (proc.IsFunction) vars_.Remove("RESULT");
    return true;
}

bool TPasCalc::EndProcedure(const TProcedure& proc, const std::vector<std::string>& args, TVarList& saved,
                            TVar& result) {
    const std::string_view where = parse_.expr;
    if (errorCode_ != 0) return false;
    switch (pending_) {
        case tkExit:
            pending_ = 0;
            break;
        case tkBreak:
        case tkContinue:
            Fail(15, where, KeywordText(pending_), " outside loop");
            return false;
        case tkGoto:
            Fail(18, where, "Label ", gotoLabel_, " not exist or unreacheble");
            return false;
        default:
            break;
    }
    // Changes made in the body are dropped; only parameters passed as plain variable names and RESULT
    // come back.
    TVarList after = std::move(vars_);
    vars_ = std::move(saved);
    TVar final;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string plain(TrimBytes(TokensToText(args[i], false)));
        if (!IsValidVarName(plain)) continue;
        const int target = vars_.IndexOf(plain);
        if (target >= 0 && after.Find(proc.Params[i], final)) vars_.At(target).Value = final.Value;
    }
    if (proc.IsFunction) {
        if (!after.Find("RESULT", final)) {
            Fail(26, where, "Function must return result : ", proc.Name);
            return false;
        }
        result.Value = std::move(final.Value);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Variables and errors

bool TPasCalc::GetVar(std::string_view name, TVar& out) {
    return vars_.GetVar(UpperTrimmed(name), out);
}

bool TPasCalc::SetVar(TVar& record) {
    if (HasLowerAscii(record.Name)) record.Name = UpperCaseName(record.Name);
    return vars_.SetVar(record);
}

bool TPasCalc::SetValue(std::string_view name, const TValue& value) {
    return vars_.SetValue(UpperTrimmed(name), value);
}

void TPasCalc::Fail(int code, std::string_view context, std::string_view a, std::string_view b,
                    std::string_view c, std::string_view d) {
    if (errorCode_ != 0) return;
    std::string message;
    message.reserve(a.size() + b.size() + c.size() + d.size());
    message.append(a).append(b).append(c).append(d);
    RecordError(message, context, code);
}

void TPasCalc::FailShown(int code, std::string_view context, std::string_view prefix,
                         std::string_view compiled) {
    if (errorCode_ != 0) return;
    Fail(code, context, prefix, ShownText(compiled));
}

void TPasCalc::RecordError(std::string_view message, std::string_view context, int code) {
    if (errorCode_ != 0) return;
    errorCode_ = code;
    errorMessage_.assign(message);
    errorContext_ = TokensToText(context, true);
    context_.WriteErrorRecord(errorMessage_, errorContext_);
}

}  // namespace zp
