// SPDX-License-Identifier: MIT
// The statements: blocks, assignments and calls, IF, FOR, WHILE, REPEAT, BREAK, CONTINUE, EXIT, GOTO, CASE.
#include "player/script/pas_calc.h"

#include "player/script/script_context.h"

#include <string>

namespace zp {

namespace {

const TKindSet kStatementStop{tkSemicolon};

// Finds the first ELSE at BEGIN/CASE nesting 0 from `pos`; returns its start (0 when none) and moves `pos`
// past it.
int FindElse(std::string_view text, int& pos) {
    int level = 0;
    int p = pos;
    for (;;) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) return 0;
        if (t.kind == tkBegin || t.kind == tkCase)
            ++level;
        else if (t.kind == tkEnd)
            --level;
        else if (t.kind == tkElse && level == 0) {
            pos = p;
            return start;
        }
    }
}

}  // namespace

void TPasCalc::ExecBlock(const std::string& text, const TStatement& st) {
    // The statement must end with END; the tokens between run as a list of the same text.
    int p = st.afterFirst;
    int lastStart = 0, lastKind = tkNone;
    while (p < st.end) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) break;
        lastStart = start;
        lastKind = t.kind;
    }
    if (lastKind != tkEnd) {
        Fail(10, std::string_view(text).substr(st.start - 1, st.end - st.start), KeywordText(tkEnd),
             " expected");
        return;
    }
    RunRange(text, st.afterFirst, lastStart - 1);
}

bool TPasCalc::EvalCondition(std::string_view expr, std::string_view context, bool& value) {
    TVar v;
    if (!Evaluate(expr, v)) {
        RecordError("Error in expression", context, 1);
        return false;
    }
    if (!v.Value.ToBoolean(value)) {
        RecordError("Invalid condition type", context, 5);
        return false;
    }
    return true;
}

bool TPasCalc::LoopContinues() {
    switch (pending_) {
        case tkBreak:
            pending_ = 0;
            return false;
        case tkContinue:
            pending_ = 0;
            return true;
        case tkExit:
        case tkGoto:
            return false;
        default:
            return true;
    }
}

void TPasCalc::ExecAssignOrCall(const std::string& stmt) {
    TTarget target;
    int pos = 1;
    const int kind = ParseTarget(stmt, pos, target);
    if (kind == tkNone && errorCode_ != 0) return;
    TVar value;
    if (kind != tkAssign) {
        // A call, or a bare expression: evaluated whole, its value dropped.
        if (!Evaluate(stmt, value)) RecordError("Error in expression", stmt, 1);
        return;
    }
    if (!Evaluate(std::string_view(stmt).substr(pos - 1), value)) {
        RecordError("Error in expression", stmt, 1);
        return;
    }
    StoreTarget(target, value, stmt);
}

int TPasCalc::ParseTarget(const std::string& stmt, int& pos, TTarget& target) {
    const TToken nameTok = NextToken(stmt, pos);
    target.name = HasLowerAscii(nameTok.text) ? UpperCaseName(nameTok.text) : std::string(nameTok.text);
    // Up to two index brackets; their expressions are evaluated here, before the right-hand side.
    const TParseState saved = parse_;
    parse_.expr = stmt;
    while (target.count < 2 && PeekTokenKind(stmt, pos) == tkLBracket) {
        if (!ParseIndex(pos, target.index[target.count])) break;
        ++target.count;
    }
    parse_ = saved;
    if (errorCode_ != 0) return tkNone;
    const TToken t = NextToken(stmt, pos);
    if (t.kind == tkAssign || t.kind == tkLParen || t.kind == tkLBracket || t.kind == tkNone) return t.kind;
    Fail(1, stmt, "Found ", t.text, ", expected :=, (, [ or ;");
    return tkNone;
}

void TPasCalc::StoreTarget(const TTarget& target, TVar& value, std::string_view stmt) {
    const std::string& name = target.name;
    const bool plainExists = VarIndex(name) >= 0;
    if (target.count == 0) {
        if (IsArrayName(name)) {
            Fail(24, stmt, "Array with same name exist : ", name);
            return;
        }
        if (!IsValidVarName(name)) {
            Fail(4, stmt, "Invalid variable name: ", name);
            return;
        }
        value.Name = name;
        SetVar(value);
        return;
    }
    // NAME[k] := v on an interpreter variable NAME replaces one character; otherwise NAME[i] is an array
    // element, and NAME[i][k] a character of one.
    if (target.count == 1 && plainExists) {
        AssignCharacter(name, target.index[0], value.Value, stmt);
        return;
    }
    if (target.count == 2 && plainExists) {
        Fail(24, stmt, "Variable with same name exist : ", name);
        return;
    }
    const std::string element = name + "[" + target.index[0] + "]";
    if (!IsValidVarName(element)) {
        Fail(4, stmt, "Invalid variable name: ", element);
        return;
    }
    if (target.count == 1) {
        value.Name = element;
        SetVar(value);
    } else {
        AssignCharacter(element, target.index[1], value.Value, stmt);
    }
}

bool TPasCalc::AssignCharacter(const std::string& name, const std::string& indexText, const TValue& value,
                               std::string_view context) {
    TVar var;
    if (!GetVar(name, var)) {
        Fail(3, context, "Variable not found :", name);
        return false;
    }
    if (!var.Value.IsString()) {
        Fail(5, context, "Invalid variable type: ", name);
        return false;
    }
    std::string s = var.Value.RawString();
    size_t k;
    if (!CheckStringIndex(indexText, s.size(), k, context)) return false;
    char c;
    if (value.IsString()) {
        if (value.RawString().size() != 1) {
            Fail(20, context, "Character expected: '", value.RawString(), "'");
            return false;
        }
        c = value.RawString()[0];
    } else {
        int64_t code;
        if (!value.ToInt64(code)) {
            Fail(5, context, "Invalid variable type: ", name);
            return false;
        }
        if (code < 0 || code > 255) {
            Fail(20, context, "Character value out of range: ", std::to_string(code));
            return false;
        }
        c = static_cast<char>(code);
    }
    s[k - 1] = c;
    TVar out{name, TValue::String(std::move(s))};
    SetVar(out);
    return true;
}

void TPasCalc::ExecIf(const std::string& stmt) {
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    const std::string cond = CopyUntilKinds(stmt, pos, TKindSet{tkThen}, stop);
    bool value;
    if (!EvalCondition(cond, stmt, value)) return;
    if (stop != tkThen) return;
    // ELSE belongs to the outermost IF of the statement: the first ELSE outside BEGIN ... END ends the
    // THEN branch.
    int after = pos;
    const int elseStart = FindElse(stmt, after);
    if (value) {
        const int end = elseStart ? elseStart : static_cast<int>(stmt.size()) + 1;
        RunText(stmt.substr(pos - 1, end - pos));
    } else if (elseStart) {
        RunText(stmt.substr(after - 1));
    }
}

void TPasCalc::ExecFor(const std::string& text, const TStatement& st) {
    const std::string stmt = text.substr(st.start - 1, st.end - st.start);
    const int bound = st.end - 1;
    int p = st.afterFirst;
    int direction;
    const int toStart = SkipUntilKinds(text, p, bound, TKindSet{tkTo, tkDownto}, direction);
    if (!toStart) {
        RecordError("TO or DOWNTO expected", stmt, 12);
        return;
    }
    const int afterTo = p;
    int q = st.afterFirst;
    const TToken var = NextToken(text, q);
    if (var.kind != tkIdent) {
        RecordError("FOR control variable expected", stmt, 13);
        return;
    }
    if (NextToken(text, q).kind != tkAssign) {
        // The two letters after "Invalid " are code-page 1251 bytes; the message has always read so.
        Fail(9, stmt,
             "Invalid \xEE\xF0"
             "erator: "
             " ('",
             KeywordText(tkFor), "' expected ");
        return;
    }
    const std::string startExpr = toStart > q ? text.substr(q - 1, toStart - q) : std::string();
    int doKind;
    const int doStart = SkipUntilKinds(text, p, bound, TKindSet{tkDo}, doKind);
    if (!doStart) {
        RecordError("DO expected", stmt, 14);
        return;
    }
    const std::string endExpr = text.substr(afterTo - 1, doStart - afterTo);
    const int bodyFrom = p;

    int32_t bounds[2];
    const std::string* exprs[2] = {&startExpr, &endExpr};
    for (int i = 0; i < 2; ++i) {
        TVar v;
        if (!Evaluate(*exprs[i], v)) {
            RecordError("Error in expression", stmt, 1);
            return;
        }
        if (!v.Value.ToInteger(bounds[i])) {
            FailShown(5, stmt, "Invalid loop variable value ", *exprs[i]);
            return;
        }
    }
    const std::string name = HasLowerAscii(var.text) ? UpperCaseName(var.text) : std::string(var.text);
    const int64_t step = direction == tkTo ? 1 : -1;
    // The count is fixed before the first pass; changing the variable in the body does not change it.
    for (int64_t i = bounds[0]; step > 0 ? i <= bounds[1] : i >= bounds[1]; i += step) {
        if (!SetValue(name, TValue::Integer(static_cast<int32_t>(i)))) {
            Fail(1, stmt, "Invalid variable name: ", name);
            return;
        }
        RunRange(text, bodyFrom, bound);
        if (errorCode_ != 0) return;
        StepHook();
        if (!LoopContinues()) return;
    }
}

void TPasCalc::ExecWhile(const std::string& stmt) {
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    const std::string cond = CopyUntilKinds(stmt, pos, TKindSet{tkDo}, stop);
    if (stop != tkDo) {
        RecordError("DO expected", stmt, 14);
        return;
    }
    const std::string body = stmt.substr(pos - 1);
    for (;;) {
        bool value;
        if (!EvalCondition(cond, stmt, value) || !value) return;
        RunText(body);
        if (errorCode_ != 0) return;
        StepHook();
        if (!LoopContinues()) return;
    }
}

void TPasCalc::ExecRepeat(const std::string& stmt) {
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    // The body runs to the first UNTIL, so REPEAT loops cannot nest inside one another.
    const std::string body = CopyUntilKinds(stmt, pos, TKindSet{tkUntil}, stop);
    if (stop != tkUntil) {
        Fail(16, stmt, KeywordText(tkUntil), " expected");
        return;
    }
    const std::string cond = stmt.substr(pos - 1);
    for (;;) {
        RunText(body);
        if (errorCode_ != 0) return;
        bool done;
        if (!EvalCondition(cond, stmt, done)) return;
        if (done) {
            if (pending_ == tkBreak || pending_ == tkContinue) pending_ = 0;
            return;
        }
        StepHook();
        if (!LoopContinues()) return;
    }
}

void TPasCalc::ExecFlowKeyword(const std::string& stmt, int kind) {
    int pos = 1;
    NextToken(stmt, pos);
    if (NextToken(stmt, pos).kind != tkNone) Fail(1, stmt, "Invalid ", KeywordText(kind), " operator");
    pending_ = kind;
}

void TPasCalc::ExecGoto(const std::string& stmt) {
    int pos = 1;
    NextToken(stmt, pos);
    const TToken label = NextToken(stmt, pos);
    bool valid = (label.kind == tkIdent || label.kind == tkLiteral) && !label.text.empty();
    for (char c : label.text)
        if (!IsIdentChar(static_cast<unsigned char>(c))) valid = false;
    if (!valid) {
        RecordError("Invalid label in GOTO", stmt, 1);
        return;
    }
    if (NextToken(stmt, pos).kind != tkNone) {
        RecordError("Error in GOTO statement", stmt, 1);
        return;
    }
    gotoLabel_.assign(label.text);
    pending_ = tkGoto;
}

bool TPasCalc::CaseLabelMatches(std::string_view labels, const TValue& selector, std::string_view context,
                                bool& matched) {
    matched = false;
    // Items are split at top-level commas; "lo .. hi" is a range, anything else a single value.
    int depth = 0;
    int p = 1, itemStart = 1, rangeAt = 0, rangeEnd = 0;
    for (;;) {
        const int start = p;
        TToken t = NextToken(labels, p);
        const bool endOfItem = t.kind == tkNone || (t.kind == tkComma && depth == 0);
        if (!endOfItem) {
            if (t.kind == tkLParen || t.kind == tkLBracket)
                ++depth;
            else if (t.kind == tkRParen || t.kind == tkRBracket)
                --depth;
            else if (t.kind == tkRange && depth == 0 && !rangeAt) {
                rangeAt = start;
                rangeEnd = p;
            }
            continue;
        }
        const std::string_view lowText =
            labels.substr(itemStart - 1, (rangeAt ? rangeAt : start) - itemStart);
        const std::string_view highText = rangeAt ? labels.substr(rangeEnd - 1, start - rangeEnd) : lowText;
        TVar lo, hi;
        if (!Evaluate(lowText, lo) || (rangeAt && !Evaluate(highText, hi))) {
            RecordError("Error in expression", context, 1);
            return false;
        }
        if (!rangeAt) hi = lo;
        if (lo.Value.IsString() != hi.Value.IsString()) {
            RecordError("Invalid typecast in CASE range", context, 1);
            return false;
        }
        int order;
        if (CompareVars(lo.Value, hi.Value, order) && order > 0) std::swap(lo, hi);
        int a, b;
        if (selector.IsString() == lo.Value.IsString() && CompareVars(lo.Value, selector, a) && a <= 0 &&
            CompareVars(selector, hi.Value, b) && b <= 0) {
            matched = true;
            return true;
        }
        if (t.kind == tkNone) return true;
        itemStart = p;
        rangeAt = rangeEnd = 0;
    }
}

void TPasCalc::ExecCase(const std::string& stmt) {
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    const std::string selectorText = CopyUntilKinds(stmt, pos, TKindSet{tkOf}, stop);
    if (stop != tkOf) {
        RecordError("OF expected", stmt, 14);
        return;
    }
    TVar selector;
    if (!Evaluate(selectorText, selector)) {
        RecordError("Error in expression", stmt, 1);
        return;
    }
    bool haveElse = false;
    std::string elseBranch;
    while (errorCode_ == 0) {
        int q = pos;
        const TToken t = NextToken(stmt, q);
        if (t.kind == tkNone) {
            RecordError("Error in CASE statement", stmt, 1);
            return;
        }
        if (t.kind == tkEnd) break;
        if (t.kind == tkSemicolon) {
            pos = q;
            continue;
        }
        if (t.kind == tkElse) {
            pos = q;
            if (haveElse) {
                RecordError("Too many ELSEin CASE statement", stmt, 28);
                return;
            }
            elseBranch = NextStatement(stmt, pos, kStatementStop);
            haveElse = true;
            continue;
        }
        const std::string labels = CopyUntilKinds(stmt, pos, TKindSet{tkColon}, stop);
        if (stop != tkColon) {
            RecordError(": expected", stmt, 29);
            return;
        }
        if (labels.empty()) {
            RecordError("Range defininition expected", stmt, 29);
            return;
        }
        const std::string branch = NextStatement(stmt, pos, kStatementStop);
        if (errorCode_ != 0) return;
        bool matched;
        if (!CaseLabelMatches(labels, selector.Value, stmt, matched)) return;
        if (matched) {
            RunText(branch);
            return;
        }
    }
    if (errorCode_ == 0 && haveElse) RunText(elseBranch);
}

}  // namespace zp
