// SPDX-License-Identifier: MIT
// Running statement lists and the statements: blocks, assignments and calls, IF, FOR, WHILE, REPEAT, BREAK,
// CONTINUE, EXIT, GOTO, CASE.
#include "player/script/pas_calc.h"

#include "player/script/script_context.h"

#include <algorithm>
#include <string>

namespace zp {

// Runs the statements of one list in order. BREAK, CONTINUE, EXIT and GOTO do not jump by
// themselves: they set pending_, and this loop and the loop statements act on it once the
// statement has returned.
void TPasCalc::RunList(const TStmtList& list) {
    const std::string_view text = list.text;
    if (!context_.EnterNesting()) {
        // list.from counts from 1. The min keeps substr from throwing when the list starts past
        // the end of the text.
        const size_t from = std::min(static_cast<size_t>(list.from - 1), text.size());
        RecordError("Error in expression", text.substr(from), TScriptError::BadExpression);
        return;
    }
    // depth_ is -1 outside a run, so the outermost list runs at 0. It is raised only after
    // EnterNesting has succeeded, and both are undone together at the end.
    ++depth_;
    const std::vector<TStmtEntry>& entries = list.entries;
    size_t k = 0;
    int lastStart = list.from, lastEnd = list.from;
    while (errorCode_ == TScriptError::None && k < entries.size()) {
        const TStmtEntry& e = entries[k];
        // The error is raised only when execution arrives at this entry, so the statements before
        // it have already run.
        if (e.cutError) {
            RaiseFixed(*e.cutError, e.cutError->context);
            break;
        }
        // Moves on before the statement runs, so that k already names the successor; a GOTO that
        // finds its label simply overwrites it.
        ++k;
        lastStart = e.start;
        lastEnd = e.end;
        ExecEntry(list, e);
        if (errorCode_ != TScriptError::None) break;
        // The hook may record an error. With nothing pending, the loop condition catches it before
        // the next statement.
        StepHook();
        if (pending_ == 0) continue;
        // At depth 0 no loop encloses this list, so nobody is left to consume the BREAK or
        // CONTINUE. In deeper lists it stays pending and goes up to the loop that runs them.
        if (depth_ == 0 && (pending_ == tkBreak || pending_ == tkContinue)) {
            FailOutsideLoop(text.substr(lastStart - 1, lastEnd - lastStart));
            break;
        }
        // BREAK, CONTINUE and EXIT leave the list here with pending_ still set for the caller.
        if (pending_ != tkGoto) break;
        // A GOTO looks for its label among the statements of this list; when it is not here the list is
        // left with the GOTO still pending, for the enclosing lists to look.
        const int found = FindLabel(list, gotoLabel_);
        if (found < 0) break;
        // The jump is complete, so the request is cleared and the loop resumes at the labelled
        // statement, which may lie before or after the GOTO. A label in the first entry gives k =
        // 0 and starts the list again.
        pending_ = 0;
        k = static_cast<size_t>(found);
    }
    --depth_;
    context_.LeaveNesting();
    // A depth below 0 means that the outermost list has just ended, so no enclosing list remains
    // to look for the label. The error test keeps an earlier failure from being followed by a
    // second report.
    if (depth_ < 0 && pending_ == tkGoto && errorCode_ == TScriptError::None)
        FailNoLabel(text.substr(lastStart - 1, lastEnd - lastStart));
}

void TPasCalc::FailOutsideLoop(std::string_view statement) {
    Fail(TScriptError::OutsideLoop, statement, KeywordText(pending_), " outside loop");
}

void TPasCalc::FailNoLabel(std::string_view statement) {
    Fail(TScriptError::LabelNotFound, statement, "Label ", gotoLabel_, " not exist or unreacheble");
}

// Returns the position of the first entry with the label, or -1. Only this list is searched, so a
// GOTO can leave nested blocks but cannot enter one. A damaged entry met before the label raises
// its error and ends the search.
int TPasCalc::FindLabel(const TStmtList& list, const std::string& label) {
    // A run that has failed meanwhile (the step callback may record an error) looks no further.
    if (errorCode_ != TScriptError::None) return -1;
    for (size_t k = 0; k < list.entries.size(); ++k) {
        const TStmtEntry& e = list.entries[k];
        if (e.cutError) {
            RaiseFixed(*e.cutError, e.cutError->context);
            return -1;
        }
        if (e.label == label) return static_cast<int>(k);
    }
    return -1;
}

void TPasCalc::ExecEntry(const TStmtList& list, const TStmtEntry& entry) {
    // The statement is parsed on its first execution and the node kept in the entry, so later
    // passes of a loop reuse it. A statement that is never reached is never parsed, and its errors
    // do not show.
    if (!entry.node) entry.node = BuildStmtNode(list.text, entry);
    const TStmtNode& node = *entry.node;
    switch (node.kind) {
        case TStmtKind::Empty:
            return;
        case TStmtKind::Error:
            RaiseFixed(*node.error, node.stmt);
            return;
        case TStmtKind::Block:
            RunList(*node.body);
            return;
        case TStmtKind::For:
            ExecFor(node);
            return;
        case TStmtKind::If:
            ExecIf(node);
            return;
        case TStmtKind::While:
            ExecWhile(node);
            return;
        case TStmtKind::Repeat:
            ExecRepeat(node);
            return;
        case TStmtKind::Flow:
            // pending_ is set even after this error, which does no harm in RunList because it
            // tests errorCode_ first.
            if (node.error) RaiseFixed(*node.error, node.stmt);
            pending_ = node.op;
            return;
        case TStmtKind::Goto:
            // The label is kept apart from pending_, because the search may go on in several
            // enclosing lists after this statement has returned.
            gotoLabel_ = node.name;
            pending_ = tkGoto;
            return;
        case TStmtKind::Case:
            ExecCase(node);
            return;
        case TStmtKind::Assign:
        case TStmtKind::Call:
            ExecAssignOrCall(node);
            return;
    }
}

// Writes value only when it returns true. False means that an error has been recorded, not that
// the condition is false.
bool TPasCalc::EvalCondition(const TExprRef& expr, std::string_view context, bool& value) {
    TValue v;
    if (!EvalExpr(expr, v)) {
        RecordError("Error in expression", context, TScriptError::BadExpression);
        return false;
    }
    if (!v.ToBoolean(value)) {
        RecordError("Invalid condition type", context, TScriptError::InvalidType);
        return false;
    }
    return true;
}

// Called after each pass of a loop body. The innermost loop consumes BREAK and CONTINUE, while
// EXIT and GOTO end the loop but stay pending, so that the enclosing loops and lists see them too.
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

void TPasCalc::ExecAssignOrCall(const TStmtNode& node) {
    // A statement with a stored error takes the longer path as well, even without brackets,
    // because that is where the error is raised.
    if (!node.target.empty() || node.error) {
        ExecTargeted(node);
        return;
    }
    TValue value;
    // A call, or a bare expression, is evaluated whole and its value dropped.
    if (!EvalExpr(node.expr, value)) {
        RecordError("Error in expression", node.stmt, TScriptError::BadExpression);
        return;
    }
    if (node.kind == TStmtKind::Assign) AssignPlain(node, value);
}

// The steps run in a fixed order: indices, stored error, right-hand side, store. In A[F(1)] :=
// G(2) the call of F therefore happens before that of G, and an invalid index stops the statement
// before G runs.
void TPasCalc::ExecTargeted(const TStmtNode& node) {
    const std::string_view stmt = node.stmt;
    // The brackets after the name are evaluated first, before the right-hand side (and a call evaluates
    // them once more as part of the whole statement).
    std::string index[2];
    // The array above holds two texts, so a target may have at most two brackets.
    for (size_t i = 0; i < node.target.size(); ++i) {
        const TIndexSpec& spec = node.target[i];
        if (spec.error.code != TScriptError::None) {
            RaiseFixed(spec.error, stmt);
            return;
        }
        if (!EvalIndex(spec, index[i], stmt)) return;
    }
    // Raised only now, so an error in evaluating the brackets is met before it.
    if (node.error) {
        RaiseFixed(*node.error, stmt);
        return;
    }
    TValue value;
    if (!EvalExpr(node.expr, value)) {
        RecordError("Error in expression", stmt, TScriptError::BadExpression);
        return;
    }
    // For a call the value is dropped; evaluating the expression was the whole effect.
    if (node.kind == TStmtKind::Call) return;
    if (node.target.empty())
        AssignPlain(node, value);
    else
        StoreIndexed(node, index, value);
}

// value is taken by non-const reference because AssignNew may move from it, so callers must not
// use it afterwards.
void TPasCalc::AssignPlain(const TStmtNode& node, TValue& value) {
    // A plain variable and an array may not share a name. ReadVariable makes the same test when
    // reading.
    if (IsArrayName(node.name)) {
        Fail(TScriptError::DuplicateName, node.stmt, "Array with same name exist : ", node.name);
        return;
    }
    if (!node.validName) {
        Fail(TScriptError::InvalidName, node.stmt, "Invalid variable name: ", node.name);
        return;
    }
    // An interpreter variable of that name takes the value; otherwise the current element may know the
    // name, or a new variable is made.
    const int slot = vars_.IndexOf(node.name, node.hint);
    if (slot >= 0)
        vars_.SetValueAt(slot, value);
    else
        AssignNew(node.name, value);
}

// Meant for a name that has just been found to have no slot in vars_, as AssignPlain does before
// calling. It takes the value out of the caller's variable.
void TPasCalc::AssignNew(const std::string& name, TValue& value) {
    vars_.SetAbsent(TVar{name, std::move(value)}, true);
}

// Mirrors the choice made by ReadVariable, so that a name is written in the same way as it is
// read. With S holding abc, S[2] := 'x' gives axc; without a plain A, A[2] := 5 stores a variable
// named A[2].
void TPasCalc::StoreIndexed(const TStmtNode& node, const std::string* index, TValue& value) {
    // NAME[k] := v on an interpreter variable NAME replaces one character; otherwise NAME[i] is an array
    // element, and NAME[i][k] a character of one.
    const std::string& name = node.name;
    const std::string_view stmt = node.stmt;
    const bool plainExists = VarIndex(name) >= 0;
    const size_t count = node.target.size();
    if (count == 1 && plainExists) {
        AssignCharacter(name, index[0], value, stmt);
        return;
    }
    if (count == 2 && plainExists) {
        Fail(TScriptError::DuplicateName, stmt, "Variable with same name exist : ", name);
        return;
    }
    const std::string element = name + "[" + index[0] + "]";
    // The name now includes evaluated index text, so it has to be checked in its final form.
    if (!IsValidVarName(element)) {
        Fail(TScriptError::InvalidName, stmt, "Invalid variable name: ", element);
        return;
    }
    if (count == 1) {
        TVar record{element, std::move(value)};
        SetVar(record);
    } else {
        // An element must already exist and hold a string before one of its characters can be
        // replaced; this path does not create it.
        AssignCharacter(element, index[1], value, stmt);
    }
}

// Works on a copy of the string and stores it back as the last step, so a failure leaves the
// variable as it was. The length does not change, because exactly one character is replaced.
bool TPasCalc::AssignCharacter(const std::string& name, const std::string& indexText, const TValue& value,
                               std::string_view context) {
    TVar var;
    if (!GetVar(name, var)) {
        Fail(TScriptError::VariableNotFound, context, "Variable not found :", name);
        return false;
    }
    if (!var.Value.IsString()) {
        Fail(TScriptError::InvalidType, context, "Invalid variable type: ", name);
        return false;
    }
    std::string s = var.Value.RawString();
    size_t k;
    if (!CheckStringIndex(indexText, s.size(), k, context)) return false;
    char c;
    // The new character is either a string of length 1 or a character code. The string '5' stores
    // the digit itself, whereas the number 65 stores the letter A in ASCII.
    if (value.IsString()) {
        if (value.RawString().size() != 1) {
            Fail(TScriptError::InvalidCharacter, context, "Character expected: '", value.RawString(), "'");
            return false;
        }
        c = value.RawString()[0];
    } else {
        int64_t code;
        if (!value.ToInt64(code)) {
            Fail(TScriptError::InvalidType, context, "Invalid variable type: ", name);
            return false;
        }
        // The range is tested before the cast, which would otherwise silently keep only the low
        // bits: 321 would become 65.
        if (code < 0 || code > 255) {
            Fail(TScriptError::InvalidCharacter, context,
                 "Character value out of range: ", std::to_string(code));
            return false;
        }
        c = static_cast<char>(code);
    }
    s[k - 1] = c;
    // SetVar rather than a slot is used because name may be an element such as A[3], read through
    // GetVar above.
    TVar out{name, TValue::String(std::move(s))};
    SetVar(out);
    return true;
}

void TPasCalc::ExecIf(const TStmtNode& node) {
    bool value;
    // The condition is evaluated before the test for a THEN part, so its calls run and its errors
    // are reported even if there is no branch to take.
    if (!EvalCondition(node.cond, node.stmt, value)) return;
    if (!node.hasThen) return;
    if (value)
        RunList(*node.body);
    else if (node.other)
        RunList(*node.other);
}

// Start and limit are each evaluated once, start first, and both must convert to 32 bits. With an
// empty range, such as 5 to 3, the body does not run and the loop variable is not touched.
void TPasCalc::ExecFor(const TStmtNode& node) {
    const std::string_view stmt = node.stmt;
    int32_t bounds[2];
    const TExprRef* exprs[2] = {&node.expr, &node.limit};
    for (int i = 0; i < 2; ++i) {
        TValue v;
        if (!EvalExpr(*exprs[i], v)) {
            RecordError("Error in expression", stmt, TScriptError::BadExpression);
            return;
        }
        if (!v.ToInteger(bounds[i])) {
            FailShown(TScriptError::InvalidType, stmt, "Invalid loop variable value ", exprs[i]->Text());
            return;
        }
    }
    const int64_t step = node.op == tkTo ? 1 : -1;
    // The count is fixed before the first pass; changing the variable in the body does not change it.
    for (int64_t i = bounds[0]; step > 0 ? i <= bounds[1] : i >= bounds[1]; i += step) {
        // The slot is looked up again on each pass, because the body can change the variable list.
        // The variable must exist already, since FOR does not create it.
        const int slot = vars_.IndexOf(TrimBytes(node.name), node.hint);
        if (slot < 0) {
            Fail(TScriptError::BadExpression, stmt, "Invalid variable name: ", node.name);
            return;
        }
        // The variable is set from the counter on each pass, so a change made by the body lasts
        // only until the next one. After 1 to 3 it keeps the value 3 unless the body altered it.
        vars_.SetValueAt(slot, TValue::Integer(static_cast<int32_t>(i)));
        RunList(*node.body);
        if (errorCode_ != TScriptError::None) return;
        StepHook();
        if (!LoopContinues()) return;
    }
}

void TPasCalc::ExecWhile(const TStmtNode& node) {
    for (;;) {
        bool value;
        // Ends the loop both when the condition fails to evaluate, with the error recorded, and
        // when it is false. A consumed CONTINUE also leads back here, so the condition is tested
        // again.
        if (!EvalCondition(node.cond, node.stmt, value) || !value) return;
        RunList(*node.body);
        if (errorCode_ != TScriptError::None) return;
        StepHook();
        if (!LoopContinues()) return;
    }
}

// The body runs at least once. The condition is evaluated after each pass that ends without an
// error, even when a BREAK or EXIT is pending, so calls in it still run then.
void TPasCalc::ExecRepeat(const TStmtNode& node) {
    for (;;) {
        RunList(*node.body);
        if (errorCode_ != TScriptError::None) return;
        bool done;
        if (!EvalCondition(node.cond, node.stmt, done)) return;
        if (done) {
            // This return bypasses LoopContinues, so the loop's own BREAK or CONTINUE is cleared
            // here; left pending, it would act on an enclosing loop. EXIT and GOTO stay set on
            // purpose for the callers.
            if (pending_ == tkBreak || pending_ == tkContinue) pending_ = 0;
            return;
        }
        StepHook();
        if (!LoopContinues()) return;
    }
}

// The return value reports whether evaluation worked, and matched carries the answer. Labels are
// tried in order, and those after the first match are not evaluated.
bool TPasCalc::CaseLabelMatches(const std::vector<TCaseLabel>& labels, const TValue& selector,
                                std::string_view context, bool& matched) {
    matched = false;
    for (const TCaseLabel& label : labels) {
        TValue lo, hi;
        if (!EvalExpr(label.low, lo) || (label.range && !EvalExpr(label.high, hi))) {
            RecordError("Error in expression", context, TScriptError::BadExpression);
            return false;
        }
        // A single label is treated as a range whose two ends are equal, so one comparison serves
        // both forms.
        if (!label.range) hi = lo;
        if (lo.IsString() != hi.IsString()) {
            RecordError("Invalid typecast in CASE range", context, TScriptError::BadExpression);
            return false;
        }
        int order;
        // A range written backwards is turned round: 9..3 matches the same values as 3..9.
        if (CompareVars(lo, hi, order) && order > 0) std::swap(lo, hi);
        // A match needs lo <= selector <= hi. Selector 5 lies in 3..9, while 10 passes the first
        // test and fails the second. A string selector against a number label, or the reverse, is
        // no error but simply no match.
        int a, b;
        if (selector.IsString() == lo.IsString() && CompareVars(lo, selector, a) && a <= 0 &&
            CompareVars(selector, hi, b) && b <= 0) {
            matched = true;
            return true;
        }
    }
    return true;
}

// The selector is evaluated once. Items are then examined in order and the first matching body
// runs, so a malformed item after it is not reported.
void TPasCalc::ExecCase(const TStmtNode& node) {
    const std::string_view stmt = node.stmt;
    TValue selector;
    if (!EvalExpr(node.cond, selector)) {
        RecordError("Error in expression", stmt, TScriptError::BadExpression);
        return;
    }
    const TStmtList* elseBody = nullptr;
    for (const TCaseItem& item : node.items) {
        if (errorCode_ != TScriptError::None) break;
        if (item.kind == TCaseItem::End) break;
        if (item.kind == TCaseItem::Fail) {
            RaiseFixed(item.error, stmt);
            return;
        }
        // This error belongs to the item and brings its own context, whereas the failure above is
        // reported against the whole statement.
        if (item.error.code != TScriptError::None) {
            RaiseFixed(item.error, item.error.context);
            return;
        }
        if (item.kind == TCaseItem::Else) {
            // ELSE is only remembered here and the scan goes on, so the items after it are still
            // examined. Its body runs after the loop, when nothing has matched.
            elseBody = item.body.get();
            continue;
        }
        bool matched;
        if (!CaseLabelMatches(item.labels, selector, stmt, matched)) return;
        if (matched) {
            RunList(*item.body);
            return;
        }
    }
    if (errorCode_ == TScriptError::None && elseBody) RunList(*elseBody);
}

}  // namespace zp
