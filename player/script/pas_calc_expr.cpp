// SPDX-License-Identifier: MIT
// Evaluating expression trees: operands, operators, indices, and calls of built-ins and procedures.
#include "player/script/pas_calc.h"

#include "player/script/script_context.h"

#include <charconv>
#include <exception>

namespace zp {

// Only result.Value is written; the caller's result.Name stays as it was. The TExprRef lives for
// this one call. A false return does not mean an empty value, since EvalExpr may have stored what
// it read before the text turned out unusable.
bool TPasCalc::Evaluate(std::string_view expr, TVar& result) {
    const TExprRef ref(expr);
    return EvalExpr(ref, result.Value);
}

// Succeeds only when no error is recorded, the evaluation was not cut short and no text is left
// over. The last two cases return false without recording an error, so callers add their own
// message, as EvalIndex and EvalArguments do.
bool TPasCalc::EvalExpr(const TExprRef& ref, TValue& result) {
    result.Clear();
    const TExpr& expr = ref.Get(&context_);
    const std::string_view saved = expr_;
    // Error reports take expr_ as their context, so it names the innermost expression while that
    // one runs. Index parts and arguments come back through here, hence the save and the restore
    // on the way out.
    expr_ = expr.text;
    bool ok = false;
    if (!expr.root) {
        RecordError("Empty string - not expression", expr.text, TScriptError::BadExpression);
    } else if (!context_.EnterNesting()) {
        // Every sub-expression passes here or through a parenthesis, which bounds the recursion.
        RecordError("Error in expression", expr.text, TScriptError::BadExpression);
    } else {
        // LeaveNesting belongs to this branch alone: when EnterNesting refuses, nothing was
        // entered and nothing may be left.
        const bool cut = EvalNode(*expr.root, result);
        context_.LeaveNesting();
        ok = errorCode_ == TScriptError::None && !cut && !expr.trailing;
    }
    expr_ = saved;
    return ok;
}

// The return value says whether the expression was cut, meaning that it ended early at a function
// name followed by a bracket; it is not a success flag. After an error the result is false too, so
// callers must look at errorCode_ before they use r.
bool TPasCalc::EvalNode(const TExprNode& node, TValue& r) {
    switch (node.kind) {
        case TExprKind::Literal:
            r.Assign(node.value);
            return false;
        case TExprKind::Name: {
            // A built-in or procedure shadows a variable of the same name.
            if (IsCallable(node)) {
                // The empty braces stand for no arguments, so a bare name and a call without
                // arguments take the same path. CallNamed's own return value is not needed,
                // because its failures are recorded in errorCode_.
                CallNamed(node, {}, r);
                return false;
            }
            // Most names are interpreter variables; ReadVariable has the rest.
            if (!vars_.IsArrayName(node.name)) {
                const int slot = vars_.IndexOf(TrimBytes(node.name), node.hint);
                if (slot >= 0) {
                    r.Assign(std::as_const(vars_).At(slot).Value);
                    return false;
                }
            }
            // Reached for array names and for names that have no slot in vars_. ReadVariable
            // reports the first case as an error and tries vars_.GetVar for the second.
            ReadVariable(node, nullptr, 0, r);
            return false;
        }
        case TExprKind::Indexed:
            return EvalIndexed(node, r);
        case TExprKind::Call:
            CallNamed(node, node.args, r);
            return false;
        case TExprKind::Paren: {
            if (!context_.EnterNesting()) {
                RecordError("Error in expression", expr_, TScriptError::BadExpression);
                return false;
            }
            const bool cut = EvalNode(*node.a, r);
            context_.LeaveNesting();
            if (errorCode_ != TScriptError::None) return false;
            // A cut inside the parentheses means the closing one was never reached. With a
            // callable F, (F[1]) calls F, stops at the bracket and ends in this error, which is
            // why the cut is not passed further up.
            if (cut || !node.closed) RecordError("')' expected", expr_, TScriptError::ParenthesisExpected);
            return false;
        }
        case TExprKind::Unary: {
            const bool cut = EvalNode(*node.a, r);
            if (errorCode_ != TScriptError::None) return false;
            // The operator is applied even when the operand was cut, because the operand's value
            // is already complete; the cut is then handed on.
            if (!ApplyUnary(node.op, r)) {
                FailOperands(node.op);
                return false;
            }
            return cut;
        }
        case TExprKind::Binary:
            return EvalBinary(node, r);
        case TExprKind::Error:
            RaiseFixed(*node.error, expr_);
            return false;
    }
    return false;
}

// Both operands are evaluated before the operator is looked at, so there is no short-circuit: a
// call on the right runs whatever value the left has. Only an error or a cut on the left keeps the
// right side from running.
bool TPasCalc::EvalBinary(const TExprNode& node, TValue& r) {
    // An expression that ended inside the left operand leaves this operator unread.
    if (EvalNode(*node.a, r) || errorCode_ != TScriptError::None) return errorCode_ == TScriptError::None;
    TValue rhs;
    // A cut on the right still lets this operator run on the value read so far. For 1 + F[2] with
    // a callable F, r becomes 1 plus the result of F, and the cut goes up to the caller.
    const bool cut = EvalNode(*node.b, rhs);
    if (errorCode_ != TScriptError::None) return false;
    // Two integers (32 or 64 bits): what ApplyBinary gives for them, without its conversions. Sums and
    // products beyond 64 bits take the general way (they become floats there).
    const TVarKind ka = r.Kind(), kb = rhs.Kind();
    if ((ka == TVarKind::Integer || ka == TVarKind::Int64) &&
        (kb == TVarKind::Integer || kb == TVarKind::Int64)) {
        const int64_t a = r.RawInt(), b = rhs.RawInt();
        // One 64-bit operand is enough to ask AssignInteger for a 64-bit result.
        const bool wide = ka == TVarKind::Int64 || kb == TVarKind::Int64;
        int64_t v;
        switch (node.op) {
            case tkPlus:
                // The result goes to v rather than r, so an overflow leaves the left operand
                // intact for ApplyOperator below. For instance 9223372036854775807 + 1 breaks out
                // here with r still holding 9223372036854775807.
                if (__builtin_add_overflow(a, b, &v)) break;
                r.AssignInteger(v, wide);
                return cut;
            case tkMinus:
                if (__builtin_sub_overflow(a, b, &v)) break;
                r.AssignInteger(v, wide);
                return cut;
            case tkStar:
                if (__builtin_mul_overflow(a, b, &v)) break;
                r.AssignInteger(v, wide);
                return cut;
            case tkEqual:
                r.AssignBoolean(a == b);
                return cut;
            case tkNotEqual:
                r.AssignBoolean(a != b);
                return cut;
            case tkLess:
                r.AssignBoolean(a < b);
                return cut;
            case tkGreater:
                r.AssignBoolean(a > b);
                return cut;
            case tkLessEqual:
                r.AssignBoolean(a <= b);
                return cut;
            case tkGreaterEqual:
                r.AssignBoolean(a >= b);
                return cut;
            // Operators without a case here go to ApplyOperator, integers or not.
            default:
                break;
        }
    }
    // ApplyOperator has recorded the error by the time it returns false, so this false reads as
    // "not cut" and the caller finds the failure in errorCode_.
    if (!ApplyOperator(node.op, r, rhs)) return false;
    return cut;
}

// The answer is kept in the node with the stamps of both lists and looked up again when either
// stamp differs. That relies on a list changing its stamp whenever its names change; otherwise a
// node would go on using an old answer.
bool TPasCalc::IsCallable(const TExprNode& node) {
    if (node.funcStamp != funcs_.Stamp() || node.procStamp != procs_.Stamp()) {
        node.callable = procs_.Exists(node.name) || funcs_.Find(node.name) != nullptr;
        node.funcStamp = funcs_.Stamp();
        node.procStamp = procs_.Stamp();
    }
    return node.callable;
}

bool TPasCalc::EvalIndexed(const TExprNode& node, TValue& r) {
    // A function's name followed by a bracket is a call without arguments; the bracket is left unread, and
    // the expression ends there as if the text did.
    if (IsCallable(node)) {
        // Returning true is the one place where a cut starts; EvalNode, EvalBinary and EvalExpr
        // only pass it on or turn it into a failure.
        CallNamed(node, {}, r);
        return true;
    }
    // Up to two brackets: NAME[i] is a character of the interpreter variable NAME when one exists, else the
    // array element; NAME[i][k] is a character of the array element.
    std::string index[2];
    // The index array has room for two texts, so the tree must not hold more brackets than that.
    for (size_t i = 0; i < node.index.size(); ++i) {
        const TIndexSpec& spec = node.index[i];
        // A malformed bracket is reported only when its turn comes, so the indices to its left
        // have been evaluated by then, including the calls in them.
        if (spec.error.code != TScriptError::None) {
            RaiseFixed(spec.error, expr_);
            return false;
        }
        if (!EvalIndex(spec, index[i], expr_)) return false;
    }
    ReadVariable(node, index, node.index.size(), r);
    return false;
}

// Reads a variable into r, with index holding count evaluated bracket texts. Failures are reported
// only through errorCode_, and index may be null when count is 0.
void TPasCalc::ReadVariable(const TExprNode& node, const std::string* index, size_t count, TValue& r) {
    const std::string_view where = expr_;
    const std::string& name = node.name;
    if (count == 0) {
        // An array's name without a bracket has no value of its own, so this test must come before
        // the variable lookup.
        if (IsArrayName(name)) {
            Fail(TScriptError::DuplicateName, where, "Array with same name exist : ", name);
            return;
        }
        const std::string_view key = TrimBytes(name);
        const int slot = vars_.IndexOf(key, node.hint);
        if (slot >= 0) {
            r = std::as_const(vars_).At(slot).Value;
            return;
        }
        TVar var;
        // The name has no slot in vars_, but GetVar may still supply a value for it; only when
        // that fails too is the variable reported as missing.
        if (!vars_.GetVar(key, var)) {
            Fail(TScriptError::VariableNotFound, where, "Variable not found: ", name);
            return;
        }
        r = std::move(var.Value);
        return;
    }
    const bool plainExists = VarIndex(name) >= 0;
    // With a plain NAME, the first bracket already picks a single character, so a second one has
    // nothing to index.
    if (count == 2 && plainExists) {
        Fail(TScriptError::DuplicateName, where, "Variable with same name exist : ", name);
        return;
    }
    const bool characterOfPlain = count == 1 && plainExists;
    // With a plain S holding abc, S[2] reads S here and picks b below. Without a plain A, A[1,2]
    // reads the variable whose full name is A[1,2], and A[3][2] reads A[3] before taking its
    // second character.
    const std::string full = characterOfPlain ? name : name + "[" + index[0] + "]";
    TVar var;
    if (!GetVar(full, var)) {
        Fail(TScriptError::VariableNotFound, where, "Variable not found: ", full);
        return;
    }
    if (characterOfPlain)
        StringIndex(name, var.Value, index[0], r, where);
    else if (count == 2)
        StringIndex(name, var.Value, index[1], r, where);
    else
        r = std::move(var.Value);
}

// On success the result is in left; right may also have been changed by the text lookup. On
// failure the operand error is already recorded.
bool TPasCalc::ApplyOperator(int op, TValue& left, TValue& right) {
    ResolveTextId(left);
    ResolveTextId(right);
    if (ApplyBinary(op, left, right)) return true;
    FailOperands(op);
    return false;
}

void TPasCalc::FailOperands(int op) {
    Fail(TScriptError::InvalidType, expr_, "Invalid operand types for \"", KeywordText(op), "\"");
}

// Replaces a string that starts with a double quote by the host's text for what stands between the
// quotes: the five characters "ab1" look up ab1. An empty answer leaves the operand as written.
void TPasCalc::ResolveTextId(TValue& v) {
    if (!v.IsString()) return;
    const std::string& s = v.RawString();
    // The length test also keeps size() - 2 from wrapping around in the call below.
    if (s.size() < 2 || s[0] != '"') return;
    std::string text = context_.Host().GetText(s.substr(1, s.size() - 2));
    if (!text.empty()) v = TValue::String(std::move(text));
}

// Turns index text into a position from 1 to length and writes index only on success. An empty
// string has no valid position, so any number fails on it.
bool TPasCalc::CheckStringIndex(const std::string& indexText, size_t length, size_t& index,
                                std::string_view context) {
    if (indexText.empty()) {
        RecordError("Empty string index", context, TScriptError::InvalidStringIndex);
        return false;
    }
    // EvalIndex joins several parts with commas. Such a text can name an array element but not a
    // character.
    if (indexText.find(',') != std::string::npos) {
        RecordError("Invalid string index", context, TScriptError::InvalidStringIndex);
        return false;
    }
    int64_t k = 0;
    auto [ptr, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), k);
    // from_chars stops at the first character that is no digit, so the end pointer must be checked
    // as well: 3x would otherwise pass as 3.
    if (ec != std::errc() || ptr != indexText.data() + indexText.size()) {
        Fail(TScriptError::InvalidStringIndex, context, "Invalid string index : ", indexText);
        return false;
    }
    // The test for k < 1 comes first, so the unsigned cast only sees positive numbers. For length
    // 3, positions 1 to 3 pass while 0 and 4 fail.
    if (k < 1 || static_cast<uint64_t>(k) > length) {
        Fail(TScriptError::InvalidStringIndex, context, "String index out of range: ", indexText);
        return false;
    }
    index = static_cast<size_t>(k);
    return true;
}

bool TPasCalc::StringIndex(const std::string& name, const TValue& value, const std::string& indexText,
                           TValue& r, std::string_view context) {
    if (!value.IsString()) {
        Fail(TScriptError::InvalidType, context, "Invalid variable type: ", name);
        return false;
    }
    size_t k;
    if (!CheckStringIndex(indexText, value.RawString().size(), k, context)) return false;
    // Script positions start at 1 and std::string at 0, hence k - 1. The result is again a string,
    // one character long.
    r = TValue::String(std::string(1, value.RawString()[k - 1]));
    return true;
}

// Builds the canonical text of a bracket: [1, 2+3] gives 1,5. Since values are joined rather than
// source text, A[2+1] and A[3] reach the same element. A bracket without parts gives an empty text
// and still succeeds.
bool TPasCalc::EvalIndex(const TIndexSpec& spec, std::string& indexText, std::string_view context) {
    indexText.clear();
    // Each part is evaluated on its own and must give an integer.
    for (size_t i = 0; i < spec.parts.size(); ++i) {
        TValue v;
        if (!EvalExpr(spec.parts[i], v)) {
            FailShown(TScriptError::BadExpression, context, "Error in expression: ", spec.parts[i].Text());
            return false;
        }
        int32_t k;
        if (!v.ToInteger(k)) {
            FailShown(TScriptError::InvalidType, context, "Invalid index: ", spec.parts[i].Text());
            return false;
        }
        if (i) indexText += ',';
        indexText += std::to_string(k);
    }
    return true;
}

bool TPasCalc::CallNamed(const TExprNode& node, const std::vector<TArgument>& args, TValue& r) {
    // A script procedure or function of the name comes before a built-in.
    if (node.entryStamp != procs_.Stamp()) {
        node.entry = procs_.FindEntry(node.name).get();
        node.entryStamp = procs_.Stamp();
    }
    // The call fills a local result, so a failed call does not touch r.
    TVar result;
    bool ok, procedure = false;
    if (node.entry) {
        // While a run goes on, an Exec inside the call keeps the procedures for the caller; outside a run
        // (an expression evaluated on its own) it would empty the list, so the call holds the procedure.
        std::shared_ptr<TProcList::TEntry> hold;
        if (depth_ < 0) hold = node.entry->shared_from_this();
        procedure = !node.entry->Proc.IsFunction;
        ok = CallProcedureWith(*node.entry, args, result);
    } else {
        ok = CallFunctionWith(node.name, args, result, &node.funcHint);
    }
    if (!ok) {
        FailCall(node.name, procedure);
        return false;
    }
    r = std::move(result.Value);
    return true;
}

void TPasCalc::FailCall(const std::string& name, bool procedure) {
    Fail(TScriptError::CallFailed, expr_, procedure ? "Error in procedure: " : "Error in function: ", name);
}

// Takes the arguments as expression texts and turns them into TArgument objects, which live until
// the call is over.
bool TPasCalc::CallFunction(const std::string& name, const std::vector<std::string>& args, TVar& result) {
    std::vector<TArgument> arguments;
    for (const std::string& arg : args) arguments.push_back(MakeArgument(arg));
    return CallFunctionWith(name, arguments, result);
}

// The order matters: find the function, evaluate the arguments, check their number, run the
// callback, then write changed values back. Any failure before the last step leaves the caller's
// variables without a write-back.
bool TPasCalc::CallFunctionWith(const std::string& name, const std::vector<TArgument>& args, TVar& result,
                                int* hint) {
    const TFunc* func = hint ? funcs_.Find(name, *hint) : funcs_.Find(name);
    if (!func) {
        Fail(TScriptError::UnknownName, expr_, "Unknown function: ", name);
        return false;
    }
    // Copied: the arguments' own calls may change the list.
    const TPasCalcFunction callback = func->Callback;
    const TArity arity = func->Arity;
    // The argument list of this call level, reused from earlier calls.
    if (scratchUsed_ == scratch_.size()) scratch_.push_back(std::make_unique<TCallScratch>());
    TCallScratch& scratch = *scratch_[scratchUsed_++];
    // Gives the slot back on whichever return is taken. The values must be emptied here, because
    // EvalArguments appends to the list and expects it to start empty.
    struct TRelease {
        size_t& used;
        TCallScratch& scratch;
        ~TRelease() {
            scratch.values.Clear();
            --used;
        }
    } release{scratchUsed_, scratch};
    TVarList& values = scratch.values;
    std::vector<int>& targets = scratch.targets;
    if (!EvalArguments(args, values, targets)) return false;
    // Cleared after the arguments, whose own calls may have left a message that FailParameters
    // would otherwise attach to this function.
    callMessage_.clear();
    result.Value.Clear();
    if (!arity.Accepts(values.Count())) {
        // Here a wrong number of arguments is no error: the call succeeds with the cleared result
        // and the callback does not run.
        if (arity.Miss == TArity::EMiss::DoesNothing) return true;
        FailParameters(name);
        return false;
    }
    const bool ok = Invoke(callback, values, result);
    if (!ok) {
        FailParameters(name);
        return false;
    }
    // Both bounds are tested because the callback can change the variable list and the argument
    // list. The values go back in order, so for F(X, X) the second argument's value is the one X
    // keeps.
    for (size_t i = 0; i < args.size(); ++i)
        if (targets[i] >= 0 && targets[i] < vars_.Count() && static_cast<int>(i) < values.Count())
            vars_.SetValueAt(targets[i], std::as_const(values).At(static_cast<int>(i)).Value);
    return true;
}

// Fills values and targets in parallel, left to right: targets[i] is the slot of the variable
// behind argument i, or -1 when there is nothing to write back to.
bool TPasCalc::EvalArguments(const std::vector<TArgument>& args, TVarList& values,
                             std::vector<int>& targets) {
    targets.resize(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const TArgument& arg = args[i];
        TVar v;
        if (!EvalExpr(arg.expr, v.Value)) {
            FailShown(TScriptError::CallFailed, expr_,
                      "Invalid expression in function params: ", arg.expr.Text());
            return false;
        }
        // An argument written as the plain name of an existing variable gets the callback's changes back.
        const int target = arg.plainIsName ? vars_.IndexOf(arg.plain, arg.hint) : -1;
        // The callback receives this name with the value, so it can tell a variable argument from
        // a computed one.
        v.Name = target >= 0 ? "VAR" : "VALUE";
        targets[i] = target;
        values.Push(std::move(v));
    }
    return true;
}

// An exception must not pass through the evaluator, because the plain depth and nesting counters
// of the callers are undone by ordinary statements and would stay raised.
bool TPasCalc::Invoke(TPasCalcFunction callback, TVarList& values, TVar& result) {
    try {
        return callback(*this, values, result);
    } catch (const std::exception& e) {
        // Only the standard library throws; such a call counts as failed, with its message.
        callMessage_ = e.what();
        return false;
    }
}

// Shared by a wrong argument count and a failed callback. The text after the colon appears only
// when callMessage_ holds something.
void TPasCalc::FailParameters(const std::string& name) {
    std::string message = "Invalid parameters, function " + name;
    if (!callMessage_.empty()) message += " : " + callMessage_;
    RecordError(message, expr_, TScriptError::CallFailed);
}

}  // namespace zp
