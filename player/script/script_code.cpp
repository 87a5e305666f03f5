// SPDX-License-Identifier: MIT
// Building the parsed form of token text: statement lists, statement nodes and expression trees. Each
// builder follows the reading rules of the statement or operator it builds, token for token, so that the
// tree evaluates exactly as the text used to be read.
#include "player/script/script_code.h"

#include "player/script/pas_calc.h"
#include "player/script/script_context.h"
#include "player/script/var_list.h"

#include <algorithm>
#include <cmath>

namespace zp {

namespace {

const TKindSet kStatementStop{tkSemicolon};

std::string UpperIfLower(std::string_view text) {
    return HasLowerAscii(text) ? UpperCaseName(text) : std::string(text);
}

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

// Splits token text at the commas outside parentheses (and, when `brackets` is set, outside brackets).
std::vector<std::string_view> SplitAtCommas(std::string_view text, bool brackets) {
    // list = part { "," part }, where a part's parentheses (and brackets) hold commas of their own
    std::vector<std::string_view> parts;
    int depth = 0;
    int p = 1, partStart = 1;
    for (;;) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) {
            parts.push_back(text.substr(partStart - 1, start - partStart));
            return parts;
        }
        if (t.kind == tkLParen || (brackets && t.kind == tkLBracket))
            ++depth;
        else if (t.kind == tkRParen || (brackets && t.kind == tkRBracket))
            --depth;
        else if (t.kind == tkComma && depth == 0) {
            parts.push_back(text.substr(partStart - 1, start - partStart));
            partStart = p;
        }
    }
}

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

// The next statement as a view, with the error its cut reports; `pos` moves past its stop token.
std::string_view NextStatementView(std::string_view text, int& pos, TFixedError& error) {
    TStmtCut st;
    if (!CutStatement(text, pos, static_cast<int>(text.size()), kStatementStop, st, &error)) {
        pos = st.next;
        return {};
    }
    pos = st.next;
    return text.substr(st.start - 1, st.end - st.start);
}

TFixedError Fixed(TScriptError code, std::string message, std::string_view context = {}) {
    return TFixedError{code, std::move(message), context};
}

std::unique_ptr<TFixedError> NewFixed(TScriptError code, std::string message, std::string_view context = {}) {
    return std::make_unique<TFixedError>(Fixed(code, std::move(message), context));
}

// ---------------------------------------------------------------------------------------------------------
// Expressions

class TExprBuilder {
public:
    using TNode = std::unique_ptr<TExprNode>;

    TExprBuilder(std::string_view text, const TScriptContext* context)
        : text_(text), context_(context), base_(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))) {}

    std::unique_ptr<TExpr> Build() {
        // text = [ expression ]
        auto expr = std::make_unique<TExpr>();
        expr->text = text_;
        Advance();
        if (tok_.kind == tkNone) return expr;
        expr->root = Expression();
        expr->trailing = !failed_ && tok_.kind != tkNone;
        expr->stackCut = stackCut_;
        return expr;
    }

    // The static half of reading an index bracket at `pos` (a '[' token): the parts between it and its
    // matching ']'. False, with the error set, when there is none.
    static bool IndexSpec(std::string_view text, int& pos, TIndexSpec& spec) {
        // index = "[" [ part { "," part } ] "]"
        if (pos > static_cast<int>(text.size())) {
            spec.error = Fixed(TScriptError::BadExpression, "Invalid string index");
            return false;
        }
        int p = pos;
        if (NextToken(text, p).kind != tkLBracket) {
            spec.error = Fixed(TScriptError::OpenBracketExpected, "[ expected");
            return false;
        }
        const int innerStart = p;
        int innerEnd = p;
        for (int depth = 1; depth > 0;) {
            const int start = p;
            TToken t = NextToken(text, p);
            if (t.kind == tkNone) {
                spec.error = Fixed(TScriptError::CloseBracketExpected, "] expected");
                return false;
            }
            if (t.kind == tkLBracket) ++depth;
            if (t.kind == tkRBracket && --depth == 0) innerEnd = start;
        }
        pos = p;
        const std::string_view inner = text.substr(innerStart - 1, innerEnd - innerStart);
        if (!inner.empty())
            for (std::string_view part : SplitAtCommas(inner, true)) spec.parts.emplace_back(part);
        return true;
    }

private:
    void Advance() { tok_ = NextToken(text_, pos_); }

    TNode Node(TExprKind kind) {
        auto n = std::make_unique<TExprNode>();
        n->kind = kind;
        return n;
    }

    TNode Fail(TScriptError code, std::string message) {
        failed_ = true;
        TNode n = Node(TExprKind::Error);
        n->error = NewFixed(code, std::move(message));
        return n;
    }

    bool StackLow() {
        if (context_ && context_->StackExhausted()) return true;
        const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return here < base_ && base_ - here > kStackBudget / 2;
    }

    TNode Expression() {
        // expression = unary { operator unary }
        // The run refuses to nest deeper than this long before a tree so deep could be reached.
        if (depth_ >= kMaxNesting || StackLow()) {
            stackCut_ = true;
            return Fail(TScriptError::BadExpression, "Error in expression");
        }
        ++depth_;
        TNode n = Unary();
        if (!failed_) n = Binary(std::move(n), 1);
        --depth_;
        return n;
    }

    // Precedence climbing: operators that bind tighter take the right operand first; equal levels
    // associate to the left.
    TNode Binary(TNode lhs, int minLevel) {
        // binary(level) = unary { operator-of-level-at-least(level) binary(level + 1) }
        for (;;) {
            const int op = tok_.kind;
            const int level = BinaryLevel(op);
            if (failed_ || level == 0 || level < minLevel) return lhs;
            Advance();
            TNode rhs = Unary();
            while (!failed_ && BinaryLevel(tok_.kind) > level) rhs = Binary(std::move(rhs), level + 1);
            TNode n = Node(TExprKind::Binary);
            n->op = static_cast<uint8_t>(op);
            n->a = std::move(lhs);
            n->b = std::move(rhs);
            lhs = std::move(n);
        }
    }

    // One prefix operator applies to one operand: "- -X" fails at the second operator.
    TNode Unary() {
        // unary = [ "NOT" | "+" | "-" ] operand
        const int op = tok_.kind;
        if (op != tkNot && op != tkPlus && op != tkMinus) return Operand();
        Advance();
        TNode n = Node(TExprKind::Unary);
        n->op = static_cast<uint8_t>(op);
        n->a = Operand();
        return n;
    }

    TNode Operand() {
        // operand = name-operand | literal | "TRUE" | "FALSE" | "(" expression ")"
        switch (tok_.kind) {
            case tkIdent:
                return NameOperand();
            case tkLiteral:
                return Literal();
            case tkTrue:
            case tkFalse: {
                TNode n = Node(TExprKind::Literal);
                n->value = TValue::Boolean(tok_.kind == tkTrue);
                Advance();
                return n;
            }
            case tkLParen: {
                Advance();
                TNode n = Node(TExprKind::Paren);
                n->a = Expression();
                if (failed_) return n;
                if (tok_.kind != tkRParen) {
                    failed_ = true;
                    return n;
                }
                n->closed = true;
                Advance();
                return n;
            }
            default:
                return Fail(TScriptError::BadExpression,
                            "Unknown or invalid operator in expression: " + std::string(tok_.text));
        }
    }

    TNode NameOperand() {
        // name-operand = name "(" [ argument { "," argument } ] ")" | name [ index [ index ] ]
        const std::string name = UpperIfLower(tok_.text);
        Advance();
        if (tok_.kind == tkLParen) {
            int p = tok_.start;
            std::vector<std::string_view> parts;
            if (!ParseParams(p, parts))
                return Fail(TScriptError::BadExpression,
                            "Invalid function params: " + TPasCalc::ShownText(text_.substr(p - 1)));
            pos_ = p;
            Advance();
            TNode n = Node(TExprKind::Call);
            n->name = name;
            for (std::string_view arg : SplitArguments(parts)) n->args.push_back(MakeArgument(arg));
            return n;
        }
        TNode n = Node(tok_.kind == tkLBracket ? TExprKind::Indexed : TExprKind::Name);
        n->name = name;
        // Read as a variable, up to two brackets follow. (When the name turns out to be a function, the
        // evaluation stops at the first bracket instead; see TPasCalc::EvalNode.)
        while (n->index.size() < 2 && tok_.kind == tkLBracket) {
            int p = tok_.start;
            n->index.emplace_back();
            if (!IndexSpec(text_, p, n->index.back())) {
                failed_ = true;
                return n;
            }
            pos_ = p;
            Advance();
        }
        return n;
    }

    TNode Literal() {
        // literal = number | "'" characters "'" | '"' text-id '"'
        const std::string_view text = tok_.text;
        TNode n = Node(TExprKind::Literal);
        if (!text.empty() && IsQuote(text[0])) {
            if (text.size() < 2 || !IsQuote(text.back()))
                return Fail(TScriptError::UnterminatedString, "Unterminated string: " + std::string(text));
            // A double-quoted literal is a text id and keeps its quotes.
            n->value = text[0] == '\'' ? TValue::String(std::string(text.substr(1, text.size() - 2)))
                                       : TValue::String(std::string(text));
        } else {
            double d;
            if (!ParseNumber(text, d))
                return Fail(TScriptError::BadExpression, "Invalid number: " + std::string(text));
            // 2147483647 itself reads as a float; the largest integer literal is 2147483646.
            const bool integral = text.find_first_of(".,") == std::string_view::npos && d < 2147483647.0 &&
                                  d >= -2147483648.0 && d == std::trunc(d);
            n->value = integral ? TValue::Integer(static_cast<int32_t>(d)) : TValue::Float(d);
        }
        Advance();
        return n;
    }

    // The tokens from the '(' at `pos` to its matching ')', split at the commas of the outermost level.
    bool ParseParams(int& pos, std::vector<std::string_view>& parts) {
        // parameters = "(" [ argument { "," argument } ] ")"
        int p = pos;
        NextToken(text_, p);
        int depth = 1;
        int partStart = p;
        for (;;) {
            const int start = p;
            TToken t = NextToken(text_, p);
            if (t.kind == tkNone) return false;
            if (t.kind == tkLParen) {
                ++depth;
            } else if (t.kind == tkRParen) {
                if (--depth == 0) {
                    parts.push_back(text_.substr(partStart - 1, start - partStart));
                    break;
                }
            } else if (t.kind == tkComma && depth == 1) {
                parts.push_back(text_.substr(partStart - 1, start - partStart));
                partStart = p;
            }
        }
        pos = p;
        return true;
    }

    std::string_view text_;
    const TScriptContext* context_;
    uintptr_t base_;
    int pos_ = 1;
    TToken tok_;
    bool failed_ = false;
    bool stackCut_ = false;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Statements

std::unique_ptr<TStmtNode> NewStmt(TStmtKind kind, std::string_view stmt) {
    auto n = std::make_unique<TStmtNode>();
    n->kind = kind;
    n->stmt = stmt;
    return n;
}

std::unique_ptr<TStmtNode> ErrorStmt(std::string_view stmt, TScriptError code, std::string message) {
    auto n = NewStmt(TStmtKind::Error, stmt);
    n->error = NewFixed(code, std::move(message), stmt);
    return n;
}

std::unique_ptr<TStmtNode> BuildBlock(std::string_view text, const TStmtEntry& e, std::string_view stmt) {
    // block = "BEGIN" statement-list "END"
    // The statement must end with END; the tokens between run as a list of the same text.
    int p = e.afterFirst;
    int lastStart = 0, lastKind = tkNone;
    while (p < e.end) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) break;
        lastStart = start;
        lastKind = t.kind;
    }
    if (lastKind != tkEnd)
        return ErrorStmt(stmt, TScriptError::EndExpected, std::string(KeywordText(tkEnd)) + " expected");
    auto n = NewStmt(TStmtKind::Block, stmt);
    n->body = BuildStmtList(text, e.afterFirst, lastStart - 1);
    return n;
}

std::unique_ptr<TStmtNode> BuildFor(std::string_view text, const TStmtEntry& e, std::string_view stmt) {
    // for = "FOR" name ":=" expression ( "TO" | "DOWNTO" ) expression "DO" statement
    const int bound = e.end - 1;
    int p = e.afterFirst;
    int direction;
    const int toStart = TPasCalc::SkipUntilKinds(text, p, bound, TKindSet{tkTo, tkDownto}, direction);
    if (!toStart) return ErrorStmt(stmt, TScriptError::ToExpected, "TO or DOWNTO expected");
    const int afterTo = p;
    int q = e.afterFirst;
    const TToken var = NextToken(text, q);
    if (var.kind != tkIdent)
        return ErrorStmt(stmt, TScriptError::ForVariableExpected, "FOR control variable expected");
    if (NextToken(text, q).kind != tkAssign) {
        // The two letters after "Invalid " are code-page 1251 bytes; the message has always read so.
        return ErrorStmt(stmt, TScriptError::InvalidStatement,
                         "Invalid \xEE\xF0"
                         "erator: "
                         " ('" +
                             std::string(KeywordText(tkFor)) + "' expected ");
    }
    const std::string_view startExpr = toStart > q ? text.substr(q - 1, toStart - q) : std::string_view();
    int doKind;
    const int doStart = TPasCalc::SkipUntilKinds(text, p, bound, TKindSet{tkDo}, doKind);
    if (!doStart) return ErrorStmt(stmt, TScriptError::KeywordExpected, "DO expected");
    auto n = NewStmt(TStmtKind::For, stmt);
    n->op = static_cast<uint8_t>(direction);
    n->name = UpperIfLower(var.text);
    n->expr = TExprRef(startExpr);
    n->limit = TExprRef(text.substr(afterTo - 1, doStart - afterTo));
    n->body = BuildStmtList(text, p, bound);
    return n;
}

std::unique_ptr<TStmtNode> BuildIf(std::string_view stmt) {
    // if = "IF" expression "THEN" statement [ "ELSE" statement ]
    auto n = NewStmt(TStmtKind::If, stmt);
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    n->cond = TExprRef(ViewUntilKinds(stmt, pos, TKindSet{tkThen}, stop));
    n->hasThen = stop == tkThen;
    if (!n->hasThen) return n;
    // ELSE belongs to the outermost IF of the statement: the first ELSE outside BEGIN ... END ends the
    // THEN branch.
    int after = pos;
    const int elseStart = FindElse(stmt, after);
    const int end = elseStart ? elseStart : static_cast<int>(stmt.size()) + 1;
    n->body = BuildTextList(stmt.substr(pos - 1, end - pos));
    if (elseStart) n->other = BuildTextList(stmt.substr(after - 1));
    return n;
}

std::unique_ptr<TStmtNode> BuildWhile(std::string_view stmt) {
    // while = "WHILE" expression "DO" statement
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    const std::string_view cond = ViewUntilKinds(stmt, pos, TKindSet{tkDo}, stop);
    if (stop != tkDo) return ErrorStmt(stmt, TScriptError::KeywordExpected, "DO expected");
    auto n = NewStmt(TStmtKind::While, stmt);
    n->cond = TExprRef(cond);
    n->body = BuildTextList(stmt.substr(pos - 1));
    return n;
}

std::unique_ptr<TStmtNode> BuildRepeat(std::string_view stmt) {
    // repeat = "REPEAT" statement-list "UNTIL" expression
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    // The body runs to the first UNTIL, so REPEAT loops cannot nest inside one another.
    const std::string_view body = ViewUntilKinds(stmt, pos, TKindSet{tkUntil}, stop);
    if (stop != tkUntil)
        return ErrorStmt(stmt, TScriptError::UntilExpected, std::string(KeywordText(tkUntil)) + " expected");
    auto n = NewStmt(TStmtKind::Repeat, stmt);
    n->body = BuildTextList(body);
    n->cond = TExprRef(stmt.substr(pos - 1));
    return n;
}

std::unique_ptr<TStmtNode> BuildFlow(std::string_view stmt, int kind) {
    // flow = "BREAK" | "CONTINUE" | "EXIT"
    auto n = NewStmt(TStmtKind::Flow, stmt);
    n->op = static_cast<uint8_t>(kind);
    int pos = 1;
    NextToken(stmt, pos);
    if (NextToken(stmt, pos).kind != tkNone)
        n->error = NewFixed(TScriptError::BadExpression,
                            "Invalid " + std::string(KeywordText(kind)) + " operator", stmt);
    return n;
}

std::unique_ptr<TStmtNode> BuildGoto(std::string_view stmt) {
    // goto = "GOTO" label
    int pos = 1;
    NextToken(stmt, pos);
    const TToken label = NextToken(stmt, pos);
    bool valid = (label.kind == tkIdent || label.kind == tkLiteral) && !label.text.empty();
    for (char c : label.text)
        if (!IsIdentChar(static_cast<unsigned char>(c))) valid = false;
    if (!valid) return ErrorStmt(stmt, TScriptError::BadExpression, "Invalid label in GOTO");
    if (NextToken(stmt, pos).kind != tkNone)
        return ErrorStmt(stmt, TScriptError::BadExpression, "Error in GOTO statement");
    auto n = NewStmt(TStmtKind::Goto, stmt);
    n->name = std::string(label.text);
    return n;
}

// The labels of a CASE branch: items split at top-level commas, "lo .. hi" a range, anything else a value.
std::vector<TCaseLabel> CaseLabels(std::string_view labels) {
    // labels = item { "," item } ; item = expression [ ".." expression ]
    std::vector<TCaseLabel> out;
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
        TCaseLabel label;
        label.low = TExprRef(labels.substr(itemStart - 1, (rangeAt ? rangeAt : start) - itemStart));
        if (rangeAt) label.high = TExprRef(labels.substr(rangeEnd - 1, start - rangeEnd));
        label.range = rangeAt != 0;
        out.push_back(std::move(label));
        if (t.kind == tkNone) return out;
        itemStart = p;
        rangeAt = rangeEnd = 0;
    }
}

// The branches of a CASE in the order the run meets them; a fault of the text ends the list with a Fail
// item, which the run reports only when no branch before it matched.
std::unique_ptr<TStmtNode> BuildCase(std::string_view stmt) {
    // case = "CASE" expression "OF" { labels ":" statement ";" | "ELSE" statement ";" } "END"
    int pos = 1;
    NextToken(stmt, pos);
    int stop;
    const std::string_view selector = ViewUntilKinds(stmt, pos, TKindSet{tkOf}, stop);
    if (stop != tkOf) return ErrorStmt(stmt, TScriptError::KeywordExpected, "OF expected");
    auto n = NewStmt(TStmtKind::Case, stmt);
    n->cond = TExprRef(selector);
    auto fail = [&](TScriptError code, std::string message) {
        TCaseItem item;
        item.kind = TCaseItem::Fail;
        item.error = Fixed(code, std::move(message), stmt);
        n->items.push_back(std::move(item));
        return std::move(n);
    };
    bool haveElse = false;
    for (;;) {
        int q = pos;
        const TToken t = NextToken(stmt, q);
        if (t.kind == tkNone) return fail(TScriptError::BadExpression, "Error in CASE statement");
        if (t.kind == tkEnd) {
            n->items.emplace_back();
            return n;
        }
        if (t.kind == tkSemicolon) {
            pos = q;
            continue;
        }
        TCaseItem item;
        if (t.kind == tkElse) {
            pos = q;
            if (haveElse) return fail(TScriptError::TooManyElse, "Too many ELSEin CASE statement");
            item.kind = TCaseItem::Else;
            item.body = BuildTextList(NextStatementView(stmt, pos, item.error));
            haveElse = true;
        } else {
            const std::string_view labels = ViewUntilKinds(stmt, pos, TKindSet{tkColon}, stop);
            if (stop != tkColon) return fail(TScriptError::CaseLabelExpected, ": expected");
            if (labels.empty()) return fail(TScriptError::CaseLabelExpected, "Range defininition expected");
            item.kind = TCaseItem::Branch;
            item.labels = CaseLabels(labels);
            item.body = BuildTextList(NextStatementView(stmt, pos, item.error));
        }
        const bool cutFailed = item.error.code != TScriptError::None;
        n->items.push_back(std::move(item));
        if (cutFailed) return n;
    }
}

// An assignment or a call: the name, up to two index brackets, then :=, (, [ or the end.
std::unique_ptr<TStmtNode> BuildAssignOrCall(std::string_view stmt) {
    // assignment-or-call = name [ index [ index ] ] ( ":=" expression | [ parameters ] )
    auto n = NewStmt(TStmtKind::Call, stmt);
    int pos = 1;
    const TToken nameTok = NextToken(stmt, pos);
    n->name = UpperIfLower(nameTok.text);
    n->validName = IsValidVarName(n->name);
    while (n->target.size() < 2 && TPasCalc::PeekTokenKind(stmt, pos) == tkLBracket) {
        n->target.emplace_back();
        // A bracket without its end is reported when the run reaches it, after the brackets before it.
        if (!TExprBuilder::IndexSpec(stmt, pos, n->target.back())) return n;
    }
    const TToken t = NextToken(stmt, pos);
    if (t.kind == tkAssign) {
        n->kind = TStmtKind::Assign;
        n->expr = TExprRef(stmt.substr(pos - 1));
    } else if (t.kind == tkLParen || t.kind == tkLBracket || t.kind == tkNone) {
        n->expr = TExprRef(stmt);
    } else {
        n->error = NewFixed(TScriptError::BadExpression,
                            "Found " + std::string(t.text) + ", expected :=, (, [ or ;", stmt);
    }
    return n;
}

}  // namespace

std::string_view ViewUntilKinds(std::string_view text, int& pos, TKindSet kinds, int& stopKind) {
    const int from = pos;
    int p = pos;
    for (;;) {
        const int start = p;
        TToken t = NextToken(text, p);
        if (t.kind == tkNone) {
            stopKind = tkNone;
            pos = start;
            return start > from ? text.substr(from - 1, start - from) : std::string_view();
        }
        if (kinds.Has(t.kind)) {
            stopKind = t.kind;
            pos = p;
            return text.substr(from - 1, start - from);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------

bool CutStatement(std::string_view text, int pos, int bound, TKindSet stops, TStmtCut& st,
                  TFixedError* error) {
    // statement-text = { ";" } token { token } ( ";" | stop | end ), BEGIN/CASE ... END and
    // REPEAT ... UNTIL balanced inside
    st = TStmtCut{};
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
    st.start = p;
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
    if (error && (level != 0 || repeats != 0)) {
        const std::string_view cut = text.substr(st.start - 1, st.end - st.start);
        if (level > 0)
            *error = Fixed(TScriptError::EndExpected, std::string(KeywordText(tkEnd)) + " expected", cut);
        else if (level < 0)
            *error = Fixed(TScriptError::TooManyEnd, "Too many END", cut);
        else if (repeats > 0)
            *error = Fixed(TScriptError::UntilExpected, std::string(KeywordText(tkUntil)) + " expected", cut);
        else
            *error = Fixed(TScriptError::TooManyUntil, "Too many UNTIL", cut);
    }
    return true;
}

std::string_view SplitLabel(std::string_view text, int start, int end, int& afterColon) {
    // label = ( name | number ) ":"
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

std::vector<std::string_view> SplitArguments(const std::vector<std::string_view>& parts) {
    // The argument texts travel as one text of lines (the parts joined by CR LF), so a line break inside a
    // string literal splits that argument in two and an empty last part disappears. Scripts have always
    // seen this; it is kept. Every line lies inside one part.
    std::string joined;
    std::vector<size_t> starts;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += "\r\n";
        starts.push_back(joined.size());
        joined += parts[i];
    }
    std::vector<std::string_view> lines;
    size_t i = 0, k = 0;
    const size_t n = joined.size();
    while (i < n) {
        const size_t start = i;
        while (i < n && joined[i] != '\r' && joined[i] != '\n') ++i;
        if (i == start) {
            lines.emplace_back();
        } else {
            while (k + 1 < starts.size() && starts[k + 1] <= start) ++k;
            lines.push_back(parts[k].substr(start - starts[k], i - start));
        }
        if (i < n && joined[i] == '\r') ++i;
        if (i < n && joined[i] == '\n') ++i;
    }
    return lines;
}

TArgument MakeArgument(std::string_view text) {
    TArgument arg;
    arg.expr = TExprRef(text);
    arg.plain = std::string(TrimBytes(TPasCalc::TokensToText(text, false)));
    arg.plainIsName = IsValidVarName(arg.plain);
    return arg;
}

const TExpr& TExprRef::Build(const TScriptContext* context) const {
    std::unique_ptr<TExpr> built = TExprBuilder(text_, context).Build();
    // A tree cut short for want of stack is built again next time; one in use further up stays alive.
    if (expr_) {
        if (!retired_) retired_ = std::make_unique<std::vector<std::unique_ptr<TExpr>>>();
        retired_->push_back(std::move(expr_));
    }
    expr_ = std::move(built);
    return *expr_;
}

bool BuildIndexSpec(std::string_view text, int& pos, TIndexSpec& spec) {
    return TExprBuilder::IndexSpec(text, pos, spec);
}

std::unique_ptr<TStmtList> BuildStmtList(std::string_view text, int from, int to) {
    // statement-list = [ label ":" ] statement { ";" [ label ":" ] statement }
    auto list = std::make_unique<TStmtList>();
    list->text = text;
    list->from = from;
    list->to = to;
    int pos = from;
    while (pos <= to) {
        TStmtCut st;
        TStmtEntry e;
        TFixedError cutError;
        if (!CutStatement(text, pos, to, kStatementStop, st, &cutError)) break;
        e.cutStart = e.start = st.start;
        e.end = st.end;
        e.next = st.next;
        e.firstKind = st.firstKind;
        e.afterFirst = st.afterFirst;
        if (cutError.code != TScriptError::None) {
            e.cutError = std::make_unique<TFixedError>(std::move(cutError));
            list->entries.push_back(std::move(e));
            break;
        }
        int after;
        e.label = SplitLabel(text, st.start, st.end, after);
        // A labelled statement runs as the statement after its label.
        if (!e.label.empty()) {
            e.start = after;
            e.firstKind = tkNone;
            if (after < e.end) {
                int q = after;
                e.firstKind = NextToken(text, q).kind;
                e.afterFirst = q;
            }
        }
        pos = e.next;
        list->entries.push_back(std::move(e));
    }
    return list;
}

std::unique_ptr<TStmtNode> BuildStmtNode(std::string_view text, const TStmtEntry& e) {
    // statement = block | for | if | while | repeat | case | flow | goto | assignment-or-call
    if (e.firstKind == tkNone) return NewStmt(TStmtKind::Empty, {});
    const std::string_view stmt = text.substr(e.start - 1, e.end - e.start);
    switch (e.firstKind) {
        case tkBegin:
            return BuildBlock(text, e, stmt);
        case tkFor:
            return BuildFor(text, e, stmt);
        case tkEnd:
            return ErrorStmt(stmt, TScriptError::TooManyEnd, "Too many END");
        case tkElse:
            return ErrorStmt(stmt, TScriptError::InvalidStatement, "ELSE without IF");
        case tkIf:
            return BuildIf(stmt);
        case tkWhile:
            return BuildWhile(stmt);
        case tkRepeat:
            return BuildRepeat(stmt);
        case tkBreak:
        case tkContinue:
        case tkExit:
            return BuildFlow(stmt, e.firstKind);
        case tkGoto:
            return BuildGoto(stmt);
        case tkCase:
            return BuildCase(stmt);
        case tkIdent:
            return BuildAssignOrCall(stmt);
        default: {
            int p = 1;
            return ErrorStmt(stmt, TScriptError::InvalidStatement,
                             "Invalid operator: " + std::string(NextToken(stmt, p).text));
        }
    }
}

namespace {

// Walks a text's statements and expressions, building what is not built yet.
class TParseAll {
public:
    explicit TParseAll(const TScriptContext* context) : context_(context) {}

    void List(const TStmtList& list, int depth) {
        if (depth > kMaxDepth) return;
        for (const TStmtEntry& e : list.entries) {
            if (e.cutError) return;
            if (!e.node) e.node = BuildStmtNode(list.text, e);
            Stmt(*e.node, depth + 1);
        }
    }

private:
    static constexpr int kMaxDepth = 200;

    void Stmt(const TStmtNode& n, int depth) {
        Expr(n.cond, depth);
        Expr(n.expr, depth);
        Expr(n.limit, depth);
        for (const TIndexSpec& spec : n.target) Index(spec, depth);
        if (n.body) List(*n.body, depth);
        if (n.other) List(*n.other, depth);
        for (const TCaseItem& item : n.items) {
            for (const TCaseLabel& label : item.labels) {
                Expr(label.low, depth);
                if (label.range) Expr(label.high, depth);
            }
            if (item.body) List(*item.body, depth);
        }
    }

    void Expr(const TExprRef& ref, int depth) {
        if (ref.Text().empty() || depth > kMaxDepth) return;
        const TExpr& expr = ref.Get(context_);
        if (expr.root) Node(*expr.root, depth + 1);
    }

    void Index(const TIndexSpec& spec, int depth) {
        for (const TExprRef& part : spec.parts) Expr(part, depth);
    }

    void Node(const TExprNode& n, int depth) {
        if (depth > kMaxDepth) return;
        for (const TIndexSpec& spec : n.index) Index(spec, depth);
        for (const TArgument& arg : n.args) Expr(arg.expr, depth);
        if (n.a) Node(*n.a, depth + 1);
        if (n.b) Node(*n.b, depth + 1);
    }

    const TScriptContext* context_;
};

}  // namespace

void TCode::ParseAll(const TScriptContext* context) {
    if (parsed_) return;
    parsed_ = true;
    TParseAll(context).List(Main(), 0);
}

const TStmtList& TCode::Main() {
    if (!main_) main_ = BuildTextList(text_);
    return *main_;
}

const TStmtList& TCode::Range(int from, int to) {
    std::unique_ptr<TStmtList>& list = ranges_[{from, to}];
    if (!list) list = BuildStmtList(text_, from, to);
    return *list;
}

std::shared_ptr<TCode> TCodeCache::Get(std::string_view text) {
    auto it = codes_.find(text);
    if (it != codes_.end()) {
        it->second->lastUse_ = ++clock_;
        return it->second;
    }
    if (bytes_ + text.size() > kMaxBytes || codes_.size() >= kMaxCodes) Trim();
    auto code = std::make_shared<TCode>(std::string(text));
    code->lastUse_ = ++clock_;
    codes_.emplace(std::string_view(code->Text()), code);
    bytes_ += text.size();
    return code;
}

void TCodeCache::Trim() {
    // A text that a run or a procedure holds stays whatever the size.
    std::vector<std::pair<uint64_t, std::string_view>> unused;
    for (const auto& [text, code] : codes_)
        if (code.use_count() == 1) unused.emplace_back(code->lastUse_, text);
    std::sort(unused.begin(), unused.end());
    for (const auto& [use, text] : unused) {
        if (bytes_ <= kMaxBytes / 2 && codes_.size() <= kMaxCodes / 2) break;
        auto it = codes_.find(text);
        bytes_ -= it->second->Text().size();
        codes_.erase(it);
    }
}

}  // namespace zp
