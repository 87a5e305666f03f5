// SPDX-License-Identifier: MIT
// The parsed form of compiled token text. The interpreter is specified, and errors are reported, in terms of
// token text walked by position; walking it again on every pass of a loop and every run of an event script
// is what made scripts slow. So each text is cut into statements and its expressions parsed once, the first
// time they run, and the result is kept with the text:
//
// - a statement list holds the statements exactly as the run would cut them from that stretch of text, each
//   with its label and with the error that cutting it reports;
// - a statement holds what its kind reads from its tokens: expressions, the texts of its bodies (as further
//   statement lists), its fixed errors;
// - an expression is a tree built by the same precedence rules as the evaluator used to apply; an error the
//   parser would meet becomes a node, raised when evaluation reaches it, so that everything evaluated before
//   that point still happens first.
//
// Nothing here depends on variables or on which functions exist; what does (whether a name is a function
// or a variable, which slot a variable has) is decided when the tree is evaluated, and only remembered where
// a cheap check proves the memory still holds.
//
// Texts are views into the text of one TCode (the root), which the code cache keeps by content; a sub-text
// (an IF branch, a loop body) is a view of the same bytes with positions counted from its own start, which
// is exactly what the run used to make by copying the bytes out.
#pragma once

#include "player/script/proc_list.h"
#include "player/script/script_error.h"
#include "player/script/token.h"
#include "player/script/var.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zp {

// An error the parse of a text found, with the message it records when reached. Code 0: none.
struct TFixedError {
    TScriptError code = TScriptError::None;
    std::string message;
    std::string_view context;  // for statement errors; expression errors name the expression
};

class TScriptContext;
struct TExprNode;

// A parsed expression: its tree, or none for a text without tokens.
struct TExpr {
    std::string_view text;
    std::unique_ptr<TExprNode> root;
    // Tokens are left after the expression (the evaluation then fails without an error of its own).
    bool trailing = false;
    // The tree was cut short because the stack ran low while it was built (at a depth no run reaches).
    bool stackCut = false;
};

// An expression text, parsed on first use. `context` (may be null) tells the parser how much stack the run
// has left.
class TExprRef {
public:
    TExprRef() = default;
    explicit TExprRef(std::string_view text) : text_(text) {}
    std::string_view Text() const { return text_; }
    const TExpr& Get(const TScriptContext* context) const {
        if (expr_ && !expr_->stackCut) return *expr_;
        return Build(context);
    }

private:
    const TExpr& Build(const TScriptContext* context) const;

    std::string_view text_;
    mutable std::unique_ptr<TExpr> expr_;
    mutable std::unique_ptr<std::vector<std::unique_ptr<TExpr>>> retired_;
};

// One bracket of an index after a name: its parts (split at top-level commas), each evaluated to an integer.
struct TIndexSpec {
    TFixedError error;  // "] expected"
    std::vector<TExprRef> parts;
};

// One argument of a call.
struct TArgument {
    TExprRef expr;
    std::string plain;         // the argument's tokens as text without blanks, trimmed
    bool plainIsName = false;  // IsValidVarName(plain)
    mutable int hint = -1;     // slot of the variable `plain`
};

enum class TExprKind : uint8_t {
    Literal,  // value
    Name,     // a name alone: a call without arguments when it names a function, else a variable
    Indexed,  // a name with one or two brackets (the same choice; a function leaves the brackets unread)
    Call,     // a name with an argument list
    Paren,    // ( a ), closed or not
    Unary,    // op a
    Binary,   // a op b
    Error,    // error
};

struct TExprNode {
    TExprKind kind = TExprKind::Error;
    uint8_t op = 0;       // Unary, Binary: the operator's token kind
    bool closed = false;  // Paren: ')' follows
    TValue value;         // Literal
    std::string name;     // Name, Indexed, Call: the name upper-cased (looked up as a variable trimmed)
    std::unique_ptr<TExprNode> a, b;
    std::vector<TIndexSpec> index;       // Indexed
    std::vector<TArgument> args;         // Call
    std::unique_ptr<TFixedError> error;  // Error

    // Whether `name` is a function, for the function and procedure lists of these stamps.
    mutable uint64_t funcStamp = ~uint64_t{0};
    mutable uint64_t procStamp = ~uint64_t{0};
    mutable bool callable = false;
    mutable int hint = -1;  // slot of the variable `key`
    // The procedure `name` names in the procedure list of this stamp (null: none), and where the built-in
    // of that name was last found.
    mutable uint64_t entryStamp = ~uint64_t{0};
    mutable TProcList::TEntry* entry = nullptr;
    mutable int funcHint = -1;
};

// The argument of a call for its text.
TArgument MakeArgument(std::string_view text);
// The static half of reading an index bracket at `pos` (a '[' token) of `text`: the parts up to its
// matching ']'. False, with the error set, when the bracket is not closed.
bool BuildIndexSpec(std::string_view text, int& pos, TIndexSpec& spec);

// Where a statement lies, as cutting it gives: the start of its first token, that token's kind and the
// position after it, the position after its last token and the position after its stop token.
struct TStmtCut {
    int start = 0;
    int firstKind = 0;
    int afterFirst = 0;
    int end = 0;
    int next = 0;
};

// Cuts the statement at `pos`: a ';' met before any token is skipped; reading stops, without taking the
// token, at the end of the text, past `bound`, or at a token of `stops` while BEGIN/CASE ... END and
// REPEAT ... UNTIL are balanced. False for an empty statement (`st.next` is then where reading stopped).
// An unbalanced statement fills `error` (END expected, Too many END, UNTIL expected, Too many UNTIL).
bool CutStatement(std::string_view text, int pos, int bound, TKindSet stops, TStmtCut& st,
                  TFixedError* error);

// The label of the statement at start..end (an identifier or number followed by ':'); empty when it has
// none, else `afterColon` is where the statement proper begins.
std::string_view SplitLabel(std::string_view text, int start, int end, int& afterColon);

struct TStmtNode;

// One statement as the run cuts it.
struct TStmtEntry {
    int cutStart = 0;    // first token, label included
    int start = 0;       // first token after the label
    int end = 0;         // position after the last token
    int next = 0;        // position after the stop token
    int firstKind = 0;   // kind of the token at `start`; 0 for a label alone
    int afterFirst = 0;  // position after that token
    std::string_view label;
    // Unbalanced BEGIN/CASE/END or REPEAT/UNTIL; then the entry is the list's last.
    std::unique_ptr<TFixedError> cutError;
    mutable std::unique_ptr<TStmtNode> node;
};

// The statements whose tokens lie in from..to of a text.
struct TStmtList {
    std::string_view text;
    int from = 1;
    int to = 0;
    std::vector<TStmtEntry> entries;
};

std::unique_ptr<TStmtList> BuildStmtList(std::string_view text, int from, int to);
// The whole of a text (RunText).
inline std::unique_ptr<TStmtList> BuildTextList(std::string_view text) {
    return BuildStmtList(text, 1, static_cast<int>(text.size()));
}

enum class TStmtKind : uint8_t {
    Empty,   // a label alone
    Error,   // error
    Block,   // BEGIN ... END: body
    For,     // name, from, to, direction, body
    If,      // cond, hasThen, body (THEN), other (ELSE)
    While,   // cond, body
    Repeat,  // body, cond
    Flow,    // BREAK, CONTINUE, EXIT (op); extra tokens make error
    Goto,    // label
    Case,    // cond (selector), items
    Assign,  // name, target, expr (right-hand side)
    Call,    // name, target, expr (the whole statement)
};

// One label of a CASE branch: a value or a range lo .. hi.
struct TCaseLabel {
    TExprRef low, high;
    bool range = false;
};

struct TCaseItem {
    enum TKind : uint8_t { Branch, Else, Fail, End } kind = End;
    TFixedError error;               // Fail; for Branch and Else the cut error of their statement
    std::vector<TCaseLabel> labels;  // Branch
    std::unique_ptr<TStmtList> body;
};

struct TStmtNode {
    TStmtKind kind = TStmtKind::Empty;
    uint8_t op = 0;         // Flow: the keyword; For: TO or DOWNTO
    bool hasThen = false;   // If
    std::string_view stmt;  // the statement (error contexts)
    // Error; Flow's extra tokens; for Assign and Call, a token after the target that starts neither.
    std::unique_ptr<TFixedError> error;
    std::string name;        // For: control variable (looked up trimmed); Assign, Call: target; Goto: label
    bool validName = false;  // Assign: IsValidVarName(name)
    std::vector<TIndexSpec> target;  // Assign, Call: the brackets after the name
    TExprRef cond, expr, limit;      // For: expr = start, limit = end
    std::unique_ptr<TStmtList> body, other;
    std::vector<TCaseItem> items;  // Case
    mutable int hint = -1;
};

// Builds the node of one statement of a list.
std::unique_ptr<TStmtNode> BuildStmtNode(std::string_view text, const TStmtEntry& entry);

// A compiled text with its parsed form. The code cache shares one per distinct text.
class TCode {
public:
    explicit TCode(std::string text) : text_(std::move(text)) {}
    TCode(const TCode&) = delete;
    TCode& operator=(const TCode&) = delete;

    const std::string& Text() const { return text_; }
    // The statements of the whole text.
    const TStmtList& Main();
    // The statements in from..to.
    const TStmtList& Range(int from, int to);
    // Parses every statement and expression of the text now rather than when each first runs (as a scene
    // load prepares its scripts). Parts nested deeper than a few hundred levels stay for their first run.
    void ParseAll(const TScriptContext* context);

private:
    friend class TCodeCache;
    bool parsed_ = false;
    uint64_t lastUse_ = 0;  // when the cache last handed it out
    std::string text_;
    std::unique_ptr<TStmtList> main_;
    std::map<std::pair<int, int>, std::unique_ptr<TStmtList>> ranges_;
};

// Parsed texts by content: every event script, procedure body and Exec text that runs. When the texts kept
// pass a limit, those no run holds go, the longest unused first, down to half the limit. (A parsed text
// takes some sixty times the memory of its text; a scene's scripts stay well inside the limit, texts that
// Exec builds on the fly come and go.)
class TCodeCache {
public:
    std::shared_ptr<TCode> Get(std::string_view text);
    size_t Count() const { return codes_.size(); }
    size_t Bytes() const { return bytes_; }

    static constexpr size_t kMaxBytes = 4u << 20;  // of text
    static constexpr size_t kMaxCodes = 16384;

private:
    void Trim();

    std::unordered_map<std::string_view, std::shared_ptr<TCode>> codes_;
    size_t bytes_ = 0;
    uint64_t clock_ = 0;
};

// The tokens from `pos` up to the first whose kind is in `kinds`, as a view of the text: `pos` moves past
// that token and `stopKind` is its kind, or 0 (with `pos` at the end) when none was found.
std::string_view ViewUntilKinds(std::string_view text, int& pos, TKindSet kinds, int& stopKind);

// Argument texts of a call's parentheses, cut as the interpreter has always cut them (see the definition).
std::vector<std::string_view> SplitArguments(const std::vector<std::string_view>& parts);

}  // namespace zp
