// SPDX-License-Identifier: MIT
// Programs, statement lists, procedure calls, variables and error recording.
#include "player/script/pas_calc.h"

#include "player/script/script_context.h"

#include <cerrno>
#include <memory>
#include <utility>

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
    errorCode_ = TScriptError::None;
    errorMessage_.clear();
    errorContext_.clear();
    pending_ = 0;
    stop_ = false;
    depth_ = -1;
}

bool TPasCalc::RegisterFunction(std::string_view name, TPasCalcFunction callback, TArity arity) {
    return funcs_.Register(UpperTrimmed(name), callback, arity);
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
    std::string mainText = PrepareProgram(compiled);
    // The statements and expressions are parsed here, once, for every run of the script to use.
    context_.Code().Get(mainText)->ParseAll(&context_);
    return mainText;
}

bool TPasCalc::RunCompiled(std::string mainText) {
    ResetState();
    procs_.Clear();
    RunText(mainText);
    return errorCode_ == TScriptError::None;
}

bool TPasCalc::Execute(const std::string& source) {
    // Called from a running script (the built-in Exec), the nested program must not take the caller's
    // depth, pending flow, procedures or expression with it: the caller goes on with them afterwards. (They
    // wait on the heap: a script may nest Exec deeply, and every level's frame counts.)
    struct TCaller {
        int depth, pending;
        bool stop;
        std::string label;
        TProcList procs;
    };
    std::unique_ptr<TCaller> caller;
    if (depth_ >= 0) caller.reset(new TCaller{depth_, pending_, stop_, gotoLabel_, std::move(procs_)});
    const std::string_view savedExpr = expr_;
    if (const std::shared_ptr<TCode> code = PrepareCode(source)) RunList(code->Main());
    const bool ok = errorCode_ == TScriptError::None;
    if (caller) {
        depth_ = caller->depth;
        pending_ = caller->pending;
        stop_ = caller->stop || stop_;
        gotoLabel_ = std::move(caller->label);
        procs_ = std::move(caller->procs);
    }
    expr_ = savedExpr;
    return ok;
}

std::shared_ptr<TCode> TPasCalc::PrepareCode(const std::string& source) {
    const std::string mainText = Prepare(source);
    if (errorCode_ != TScriptError::None) return nullptr;
    return context_.Code().Get(mainText);
}

std::string TPasCalc::PrepareProgram(const std::string& compiled) {
    std::vector<std::string> files;
    return PrepareProgramIn(compiled, files);
}

std::string TPasCalc::PrepareProgramIn(const std::string& compiled, std::vector<std::string>& files) {
    // program = { ( procedure | uses | statement ) ";" } ; procedure = ( "PROCEDURE" | "FUNCTION" ) header
    // ";" statement
    std::string mainText;
    const int len = static_cast<int>(compiled.size());
    int pos = 1;
    TStmtCut st;
    while (errorCode_ == TScriptError::None && SplitStatement(compiled, pos, len, kStatementStop, st) &&
           errorCode_ == TScriptError::None) {
        pos = st.next;
        const std::string stmt = compiled.substr(st.start - 1, st.end - st.start);
        const int restPos = st.afterFirst - st.start + 1;
        switch (st.firstKind) {
            case tkProcedure:
            case tkFunction: {
                TProcedure proc;
                proc.IsFunction = st.firstKind == tkFunction;
                if (!PrepareHeader(stmt, st.firstKind, restPos, proc.Name, proc.Params)) return mainText;
                proc.Body = NextStatement(compiled, pos, kStatementStop);
                if (errorCode_ != TScriptError::None) return mainText;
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
    // header = name "(" [ name { "," name } ] ")"
    int p = restPos;
    TToken t = NextToken(stmt, p);
    if (t.kind != tkIdent) {
        RecordError("Invalid procedure name", stmt, TScriptError::InvalidName);
        return false;
    }
    name = UpperTrimmed(t.text);
    if (procs_.Exists(name)) {
        RecordError("Duplicate procedure name", stmt, TScriptError::DuplicateName);
        return false;
    }
    if (NextToken(stmt, p).kind != tkLParen) {
        RecordError("( expected", stmt, TScriptError::ParenthesisExpected);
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
    RecordError("Invalid function call", stmt, TScriptError::CallFailed);
    return false;
}

bool TPasCalc::PrepareInclude(const std::string& stmt, int keywordKind, int restPos, std::string& mainText,
                              std::vector<std::string>& files) {
    // uses = ( "USES" | "INCLUDE" ) expression
    const std::string expr = stmt.substr(restPos - 1);
    const std::string shown = ShownText(expr);
    TVar value;
    if (!Evaluate(expr, value) || value.Value.IsEmpty()) {
        Fail(TScriptError::BadExpression, stmt, "Invalid filename \"", shown, "\" in ",
             std::string(KeywordText(keywordKind)) + " statement");
        return false;
    }
    auto cannotOpen = [&](int err) {
        Fail(TScriptError::FileNotOpened, stmt, "Can't open file \"", shown, "\", error code ",
             std::to_string(err));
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
    if (errorCode_ != TScriptError::None) return false;
    if (keywordKind == tkInclude) mainText += included;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Statement lists

bool TPasCalc::SplitStatement(const std::string& text, int pos, int bound, TKindSet stops, TStmtCut& st) {
    TFixedError error;
    const bool found = CutStatement(text, pos, bound, stops, st, &error);
    if (error.code != TScriptError::None) RaiseFixed(error, error.context);
    return found;
}

std::string TPasCalc::NextStatement(const std::string& text, int& pos, TKindSet stops) {
    TStmtCut st;
    if (!SplitStatement(text, pos, static_cast<int>(text.size()), stops, st)) {
        pos = st.next;
        return {};
    }
    pos = st.next;
    return text.substr(st.start - 1, st.end - st.start);
}

void TPasCalc::RunText(const std::string& text) {
    const std::shared_ptr<TCode> code = context_.Code().Get(text);
    RunList(code->Main());
}

void TPasCalc::RunRange(const std::string& text, int from, int to) {
    const std::shared_ptr<TCode> code = context_.Code().Get(text);
    RunList(code->Range(from, to));
}

// ---------------------------------------------------------------------------------------------------------
// Procedure calls

bool TPasCalc::CallProcedure(const std::string& name, const std::vector<std::string>& args, TVar& result) {
    std::shared_ptr<TProcList::TEntry> entry = procs_.FindEntry(name);
    if (!entry) {
        Fail(TScriptError::UnknownName, expr_, "Unknown procedure: ", name);
        return false;
    }
    std::vector<TArgument> arguments;
    for (const std::string& arg : args) arguments.push_back(MakeArgument(arg));
    return CallProcedureWith(*entry, arguments, result);
}

bool TPasCalc::CallProcedureWith(TProcList::TEntry& entry, const std::vector<TArgument>& args, TVar& result) {
    // Runaway recursion would exhaust the stack; the call fails and the caller reports it.
    if (!context_.EnterCall()) return false;
    // The variables as they are now come back after the call: an undo frame records what the call
    // changes, so the call costs what it touches rather than what is alive.
    vars_.BeginUndo();
    bool ok = BindParameters(entry.Proc, entry.ParamHints, args);
    if (ok) {
        if (!entry.Body) entry.Body = context_.Code().Get(entry.Proc.Body);
        RunList(entry.Body->Main());
        ok = EndProcedure(entry.Proc, args, result);
    } else {
        vars_.KeepChanges();
    }
    context_.LeaveCall();
    return ok;
}

bool TPasCalc::BindParameters(const TProcedure& proc, std::vector<int>& hints,
                              const std::vector<TArgument>& args) {
    if (args.size() != proc.Params.size()) {
        Fail(TScriptError::CallFailed, expr_, "Wrong parameters amount, procedure ", proc.Name);
        return false;
    }
    // Each argument is evaluated in the current variables and assigned like a script assignment, so later
    // arguments see earlier parameters.
    TVar value;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!EvalExpr(args[i].expr, value.Value)) {
            FailShown(TScriptError::CallFailed, expr_,
                      "Invalid expression in function params: ", args[i].expr.Text());
            return false;
        }
        const int slot = vars_.IndexOf(proc.Params[i], hints[i]);
        if (slot >= 0) {
            vars_.SetValueAt(slot, value.Value);
            continue;
        }
        value.Name = proc.Params[i];
        if (!vars_.SetAbsent(std::move(value))) {
            Fail(TScriptError::DuplicateName, expr_, "Duplicate variable name: ", proc.Params[i]);
            return false;
        }
    }
    if (proc.IsFunction) vars_.Remove("RESULT");
    return true;
}

bool TPasCalc::EndProcedure(const TProcedure& proc, const std::vector<TArgument>& args, TVar& result) {
    // A failed call leaves the variables as the body left them.
    const std::string_view where = expr_;
    if (errorCode_ != TScriptError::None) {
        vars_.KeepChanges();
        return false;
    }
    switch (pending_) {
        case tkExit:
            pending_ = 0;
            break;
        case tkBreak:
        case tkContinue:
            Fail(TScriptError::OutsideLoop, where, KeywordText(pending_), " outside loop");
            vars_.KeepChanges();
            return false;
        case tkGoto:
            Fail(TScriptError::LabelNotFound, where, "Label ", gotoLabel_, " not exist or unreacheble");
            vars_.KeepChanges();
            return false;
        default:
            break;
    }
    // Changes made in the body are dropped; only parameters passed as plain variable names and RESULT
    // come back. Their final values are read before the variables are rolled back.
    std::vector<std::pair<size_t, TValue>> finals;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].plainIsName) continue;
        const int at = vars_.IndexOf(proc.Params[i]);
        if (at >= 0) finals.emplace_back(i, std::as_const(vars_).At(at).Value);
    }
    // RESULT was removed when the parameters were bound, so a RESULT now is one the body made: it goes with
    // the roll-back, and its value can be taken.
    TValue resultValue;
    const int resultAt = proc.IsFunction ? vars_.IndexOf("RESULT", resultHint_) : -1;
    if (resultAt >= 0) resultValue = std::move(vars_.At(resultAt).Value);
    vars_.RollBack();
    for (auto& [i, value] : finals) {
        const int target = vars_.IndexOf(args[i].plain, args[i].hint);
        if (target >= 0) vars_.SetValueAt(target, value);
    }
    if (proc.IsFunction) {
        if (resultAt < 0) {
            Fail(TScriptError::NoResult, where, "Function must return result : ", proc.Name);
            return false;
        }
        result.Value = std::move(resultValue);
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

void TPasCalc::RaiseFixed(const TFixedError& error, std::string_view context) {
    if (errorCode_ != TScriptError::None) return;
    RecordError(error.message, context, error.code);
}

void TPasCalc::Fail(TScriptError code, std::string_view context, std::string_view a, std::string_view b,
                    std::string_view c, std::string_view d) {
    if (errorCode_ != TScriptError::None) return;
    std::string message;
    message.reserve(a.size() + b.size() + c.size() + d.size());
    message.append(a).append(b).append(c).append(d);
    RecordError(message, context, code);
}

void TPasCalc::FailShown(TScriptError code, std::string_view context, std::string_view prefix,
                         std::string_view compiled) {
    if (errorCode_ != TScriptError::None) return;
    Fail(code, context, prefix, ShownText(compiled));
}

void TPasCalc::RecordError(std::string_view message, std::string_view context, TScriptError code) {
    if (errorCode_ != TScriptError::None) return;
    errorCode_ = code;
    errorMessage_.assign(message);
    errorContext_ = TokensToText(context, true);
    context_.WriteErrorRecord(errorMessage_, errorContext_);
}

}  // namespace zp
