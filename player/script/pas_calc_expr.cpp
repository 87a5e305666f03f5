// SPDX-License-Identifier: MIT
// Expressions: the operator levels, operands, indices, argument lists and calls of built-ins.
#include "player/script/pas_calc.h"

#include "player/script/script_context.h"

#include <charconv>
#include <cmath>
#include <exception>

namespace zp {

namespace {

// Operator levels, lowest first: OR XOR; AND; comparisons; + -; * /; ^ SHL SHR. 0 for other tokens.
int BinaryLevel(int kind) {
    switch (kind) {
        case tkOr:
        case tkXor:
            return 1;
        case tkAnd:
            return 2;
        case tkEqual:
        case tkNotEqual:
        case tkGreater:
        case tkLess:
        case tkGreaterEqual:
        case tkLessEqual:
            return 3;
        case tkPlus:
        case tkMinus:
            return 4;
        case tkStar:
        case tkSlash:
            return 5;
        case tkPower:
        case tkShl:
        case tkShr:
            return 6;
        default:
            return 0;
    }
}

// Argument texts travel as one text of lines, so a line break inside a string literal splits that argument
// in two (the first part then lacks its closing quote). Scripts have always seen this; it is kept.
std::vector<std::string> SplitArgumentLines(const std::vector<std::string>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += "\r\n";
        joined += parts[i];
    }
    std::vector<std::string> lines;
    size_t i = 0;
    const size_t n = joined.size();
    while (i < n) {
        const size_t start = i;
        while (i < n && joined[i] != '\r' && joined[i] != '\n') ++i;
        lines.push_back(joined.substr(start, i - start));
        if (i < n && joined[i] == '\r') ++i;
        if (i < n && joined[i] == '\n') ++i;
    }
    return lines;
}

// Splits token text at the commas outside parentheses (and, when `brackets` is set, outside brackets).
std::vector<std::string> SplitAtCommas(std::string_view text, bool brackets) {
    std::vector<std::string> parts;
    int depth = 0;
    int p = 1, partStart = 1;
    for (;;) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) {
            parts.emplace_back(text.substr(partStart - 1, start - partStart));
            return parts;
        }
        if (t.kind == tkLParen || (brackets && t.kind == tkLBracket))
            ++depth;
        else if (t.kind == tkRParen || (brackets && t.kind == tkRBracket))
            --depth;
        else if (t.kind == tkComma && depth == 0) {
            parts.emplace_back(text.substr(partStart - 1, start - partStart));
            partStart = p;
        }
    }
}

}  // namespace

bool TPasCalc::Evaluate(std::string_view expr, TVar& result) {
    result.Value.Clear();
    const TParseState saved = parse_;
    parse_.expr = expr;
    parse_.pos = 1;
    Advance();
    bool ok = false;
    if (parse_.tok.kind == tkNone) {
        RecordError("Empty string - not expression", expr, 1);
    } else {
        ParseExpression(result.Value);
        ok = errorCode_ == 0 && parse_.tok.kind == tkNone;
    }
    parse_ = saved;
    return ok;
}

void TPasCalc::Advance() {
    parse_.tok = NextToken(parse_.expr, parse_.pos);
}

bool TPasCalc::Binary(int op, TValue& left, TValue& right) {
    ResolveTextId(left);
    ResolveTextId(right);
    if (ApplyBinary(op, left, right)) return true;
    Fail(5, parse_.expr, "Invalid operand types for \"", KeywordText(op), "\"");
    return false;
}

void TPasCalc::ResolveTextId(TValue& v) {
    if (!v.IsString()) return;
    const std::string& s = v.RawString();
    if (s.size() < 2 || s[0] != '"') return;
    std::string text = context_.Host().GetText(s.substr(1, s.size() - 2));
    if (!text.empty()) v = TValue::String(std::move(text));
}

void TPasCalc::ParseExpression(TValue& r) {
    // Every sub-expression passes here, so this one check bounds the parser's recursion.
    if (!context_.EnterNesting()) {
        RecordError("Error in expression", parse_.expr, 1);
        return;
    }
    ParseUnary(r);
    if (errorCode_ == 0) ParseBinary(r, 1);
    context_.LeaveNesting();
}

void TPasCalc::ParseBinary(TValue& lhs, int minLevel) {
    for (;;) {
        const int op = parse_.tok.kind;
        const int level = BinaryLevel(op);
        if (errorCode_ != 0 || level == 0 || level < minLevel) return;
        Advance();
        TValue rhs;
        ParseUnary(rhs);
        // Operators that bind tighter take the right operand first; equal levels associate to the left.
        while (errorCode_ == 0 && BinaryLevel(parse_.tok.kind) > level) ParseBinary(rhs, level + 1);
        if (errorCode_ != 0 || !Binary(op, lhs, rhs)) return;
    }
}

void TPasCalc::ParseUnary(TValue& r) {
    const int op = parse_.tok.kind;
    if (op != tkNot && op != tkPlus && op != tkMinus) {
        ParseOperand(r);
        return;
    }
    // One prefix operator applies to one operand: "- -X" fails at the second operator.
    Advance();
    ParseOperand(r);
    if (errorCode_ == 0 && !ApplyUnary(op, r))
        Fail(5, parse_.expr, "Invalid operand types for \"", KeywordText(op), "\"");
}

void TPasCalc::ParseOperand(TValue& r) {
    switch (parse_.tok.kind) {
        case tkIdent:
            ParseNameOperand(r);
            return;
        case tkLiteral:
            ParseLiteral(r);
            return;
        case tkTrue:
        case tkFalse:
            r = TValue::Boolean(parse_.tok.kind == tkTrue);
            Advance();
            return;
        case tkLParen:
            Advance();
            ParseExpression(r);
            if (errorCode_ != 0) return;
            if (parse_.tok.kind != tkRParen) {
                RecordError("')' expected", parse_.expr, 2);
                return;
            }
            Advance();
            return;
        default:
            Fail(1, parse_.expr, "Unknown or invalid operator in expression: ", parse_.tok.text);
            return;
    }
}

void TPasCalc::ParseNameOperand(TValue& r) {
    const std::string_view text = parse_.tok.text;
    const std::string name = HasLowerAscii(text) ? UpperCaseName(text) : std::string(text);
    Advance();
    if (parse_.tok.kind == tkLParen) {
        std::vector<std::string> args;
        int p = parse_.tok.start;
        if (!ParseParams(p, args)) return;
        parse_.pos = p;
        Advance();
        CallNamed(name, args, r);
        return;
    }
    // A built-in or procedure shadows a variable of the same name.
    if (procs_.Exists(name) || funcs_.Find(name)) {
        CallNamed(name, {}, r);
        return;
    }
    ParseVariable(name, r);
}

void TPasCalc::ParseLiteral(TValue& r) {
    const std::string_view text = parse_.tok.text;
    if (!text.empty() && IsQuote(text[0])) {
        if (text.size() < 2 || !IsQuote(text.back())) {
            Fail(6, parse_.expr, "Unterminated string: ", text);
            return;
        }
        // A double-quoted literal is a text id and keeps its quotes.
        r = text[0] == '\'' ? TValue::String(std::string(text.substr(1, text.size() - 2)))
                            : TValue::String(std::string(text));
    } else {
        double d;
        if (!ParseNumber(text, d)) {
            Fail(1, parse_.expr, "Invalid number: ", text);
            return;
        }
        // 2147483647 itself reads as a float; the largest integer literal is 2147483646.
        const bool integral = text.find_first_of(".,") == std::string_view::npos && d < 2147483647.0 &&
                              d >= -2147483648.0 && d == std::trunc(d);
        r = integral ? TValue::Integer(static_cast<int32_t>(d)) : TValue::Float(d);
    }
    Advance();
}

void TPasCalc::ParseVariable(const std::string& name, TValue& r) {
    // Up to two index brackets: NAME[i] is a character of the interpreter variable NAME when one exists,
    // else the array element; NAME[i][k] is a character of the array element.
    std::string index[2];
    int count = 0;
    while (count < 2 && parse_.tok.kind == tkLBracket) {
        int p = parse_.tok.start;
        if (!ParseIndex(p, index[count])) return;
        parse_.pos = p;
        Advance();
        ++count;
    }
    const std::string_view where = parse_.expr;
    const bool plainExists = VarIndex(name) >= 0;
    std::string full = name;
    if (count == 0 && IsArrayName(name)) {
        Fail(24, where, "Array with same name exist : ", name);
        return;
    }
    if (count == 2 && plainExists) {
        Fail(24, where, "Variable with same name exist : ", name);
        return;
    }
    const bool characterOfPlain = count == 1 && plainExists;
    if (count == 2 || (count == 1 && !plainExists)) full = name + "[" + index[0] + "]";

    TVar var;
    if (!GetVar(full, var)) {
        Fail(3, where, "Variable not found: ", full);
        return;
    }
    if (characterOfPlain) {
        StringIndex(name, var.Value, index[0], r, where);
    } else if (count == 2) {
        StringIndex(name, var.Value, index[1], r, where);
    } else {
        r = std::move(var.Value);
    }
}

bool TPasCalc::CheckStringIndex(const std::string& indexText, size_t length, size_t& index,
                                std::string_view context) {
    if (indexText.empty()) {
        RecordError("Empty string index", context, 19);
        return false;
    }
    if (indexText.find(',') != std::string::npos) {
        RecordError("Invalid string index", context, 19);
        return false;
    }
    int64_t k = 0;
    auto [ptr, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), k);
    if (ec != std::errc() || ptr != indexText.data() + indexText.size()) {
        Fail(19, context, "Invalid string index : ", indexText);
        return false;
    }
    if (k < 1 || static_cast<uint64_t>(k) > length) {
        Fail(19, context, "String index out of range: ", indexText);
        return false;
    }
    index = static_cast<size_t>(k);
    return true;
}

bool TPasCalc::StringIndex(const std::string& name, const TValue& value, const std::string& indexText,
                           TValue& r, std::string_view context) {
    if (!value.IsString()) {
        Fail(5, context, "Invalid variable type: ", name);
        return false;
    }
    size_t k;
    if (!CheckStringIndex(indexText, value.RawString().size(), k, context)) return false;
    r = TValue::String(std::string(1, value.RawString()[k - 1]));
    return true;
}

bool TPasCalc::CallNamed(const std::string& name, const std::vector<std::string>& args, TValue& r) {
    TVar result;
    if (std::shared_ptr<const TProcedure> proc = procs_.Find(name)) {
        if (CallProcedure(name, args, result)) {
            r = std::move(result.Value);
            return true;
        }
        Fail(7, parse_.expr, proc->IsFunction ? "Error in function: " : "Error in procedure: ", name);
        return false;
    }
    if (CallFunction(name, args, result)) {
        r = std::move(result.Value);
        return true;
    }
    Fail(7, parse_.expr, "Error in function: ", name);
    return false;
}

bool TPasCalc::ParseParams(int& pos, std::vector<std::string>& args) {
    const std::string_view text = parse_.expr;
    args.clear();
    int p = pos;
    if (NextToken(text, p).kind != tkLParen) return true;
    int depth = 1;
    int partStart = p;
    std::vector<std::string> parts;
    for (;;) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) {
            FailShown(1, text, "Invalid function params: ", text.substr(pos - 1));
            return false;
        }
        if (t.kind == tkLParen) {
            ++depth;
        } else if (t.kind == tkRParen) {
            if (--depth == 0) {
                parts.emplace_back(text.substr(partStart - 1, start - partStart));
                break;
            }
        } else if (t.kind == tkComma && depth == 1) {
            parts.emplace_back(text.substr(partStart - 1, start - partStart));
            partStart = p;
        }
    }
    pos = p;
    args = SplitArgumentLines(parts);
    return true;
}

bool TPasCalc::ParseIndex(int& pos, std::string& indexText) {
    const std::string_view text = parse_.expr;
    indexText.clear();
    if (pos > static_cast<int>(text.size())) {
        RecordError("Invalid string index", text, 1);
        return false;
    }
    int p = pos;
    if (NextToken(text, p).kind != tkLBracket) {
        RecordError("[ expected", text, 22);
        return false;
    }
    const int innerStart = p;
    int innerEnd = p;
    for (int depth = 1; depth > 0;) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) {
            RecordError("] expected", text, 21);
            return false;
        }
        if (t.kind == tkLBracket) ++depth;
        if (t.kind == tkRBracket && --depth == 0) innerEnd = start;
    }
    pos = p;
    const std::string_view inner = text.substr(innerStart - 1, innerEnd - innerStart);
    if (inner.empty()) return true;
    // Each part is evaluated on its own and must give an integer.
    std::vector<std::string> parts = SplitAtCommas(inner, true);
    for (size_t i = 0; i < parts.size(); ++i) {
        TVar v;
        if (!Evaluate(parts[i], v)) {
            FailShown(1, text, "Error in expression: ", parts[i]);
            return false;
        }
        int32_t k;
        if (!v.Value.ToInteger(k)) {
            FailShown(5, text, "Invalid index: ", parts[i]);
            return false;
        }
        if (i) indexText += ',';
        indexText += std::to_string(k);
    }
    return true;
}

bool TPasCalc::CallFunction(const std::string& name, const std::vector<std::string>& args, TVar& result) {
    const std::string_view where = parse_.expr;
    const TFunc* func = funcs_.Find(name);
    if (!func) {
        Fail(8, where, "Unknown function: ", name);
        return false;
    }
    const TPasCalcFunction callback = func->Callback;
    TVarList values;
    std::vector<int> targets;
    targets.reserve(args.size());
    for (const std::string& arg : args) {
        TVar v;
        if (!Evaluate(arg, v)) {
            FailShown(7, where, "Invalid expression in function params: ", arg);
            return false;
        }
        // An argument written as the plain name of an existing variable gets the callback's changes back.
        const std::string plain(TrimBytes(TokensToText(arg, false)));
        const int target = IsValidVarName(plain) ? VarIndex(plain) : -1;
        v.Name = target >= 0 ? "VAR" : "VALUE";
        targets.push_back(target);
        values.Push(v);
    }
    callMessage_.clear();
    result.Value.Clear();
    bool ok;
    try {
        ok = callback(*this, values, result);
    } catch (const std::exception& e) {
        // Only the standard library throws; such a call counts as failed, with its message.
        ok = false;
        callMessage_ = e.what();
    }
    if (ok) {
        for (size_t i = 0; i < targets.size(); ++i)
            if (targets[i] >= 0 && targets[i] < vars_.Count() && static_cast<int>(i) < values.Count())
                vars_.At(targets[i]).Value = values.At(static_cast<int>(i)).Value;
        return true;
    }
    std::string message = "Invalid parameters, function " + name;
    if (!callMessage_.empty()) message += " : " + callMessage_;
    RecordError(message, where, 7);
    return false;
}

}  // namespace zp
