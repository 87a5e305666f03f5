// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/func_list.h"
#include "player/script/proc_list.h"
#include "player/script/token.h"
#include "player/script/var_list.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

class TScriptContext;

// The interpreter of the scene scripts. Source text is compiled into token text once (Compile, Prepare);
// runs walk the token text by 1-based byte position. A run records its first error (code, message and a
// readable context) and ends there; nothing is thrown.
class TPasCalc {
public:
    explicit TPasCalc(TScriptContext& context);
    TPasCalc(const TPasCalc&) = delete;
    TPasCalc& operator=(const TPasCalc&) = delete;

    TScriptContext& Context() const { return context_; }
    TVarList& Vars() { return vars_; }
    TFuncList& Functions() { return funcs_; }
    TProcList& Procedures() { return procs_; }

    // --- Programs.
    // Error cleared, no pending flow, stop flag cleared, depth -1.
    void ResetState();
    // The name is trimmed and upper-cased. A registered name takes the new callback (or is removed for a
    // null one); a new name is appended when it is a valid name. True on success.
    bool RegisterFunction(std::string_view name, TPasCalcFunction callback);
    // Resets the run state, empties the procedures and prepares `source` (compiled through a one-entry
    // cache unless it already holds token text). Returns the program's main statements.
    std::string Prepare(const std::string& source);
    // Resets the run state, empties the procedures and runs prepared main text. True when no error was
    // recorded.
    bool RunCompiled(std::string mainText);
    // Prepares and runs `source` in one go, its procedures available to its own run. Called while a script
    // of this interpreter runs (the built-in Exec), the caller's procedures, depth and pending flow are kept
    // aside and come back afterwards; the variables are shared and an error ends the caller too.
    bool Execute(const std::string& source);
    // Collects PROCEDURE/FUNCTION declarations and USES/INCLUDE files; returns the main statements.
    std::string PrepareProgram(const std::string& compiled);
    void RunText(const std::string& text);
    // Runs the statements whose tokens lie in positions from..to (1-based, inclusive).
    void RunRange(const std::string& text, int from, int to);
    // Calls a script procedure or function with its argument texts (compiled). The procedure sees the
    // caller's variables; only parameters passed as plain variable names and RESULT come back.
    bool CallProcedure(const std::string& name, const std::vector<std::string>& args, TVar& result);
    // Calls a registered built-in with its argument texts (compiled).
    bool CallFunction(const std::string& name, const std::vector<std::string>& args, TVar& result);
    // Called after every statement: a set stop flag turns into a pending EXIT; then the step callback.
    void StepHook();

    // --- Expressions.
    // Parses and evaluates compiled expression text. Evaluations nest (arguments, indices). False when an
    // error was recorded or tokens are left over.
    bool Evaluate(std::string_view expr, TVar& result);

    // --- Compiled token text (all positions 1-based).
    static std::string Compile(std::string_view source);
    // Drops "//" and "{" comments (both end at "}" or at the line end) and upper-cases ASCII letters outside
    // string literals.
    static std::string StripComments(std::string_view source);
    // Scans one source token from `pos`; kind 0 when only blanks remain.
    static int ScanToken(std::string_view text, int& pos, std::string& token);
    static std::string EmitToken(int kind, std::string_view text);
    // Kind of the token at `pos` and the position of the next marker (length + 1 at the end).
    static int TokenEnd(std::string_view text, int pos, int& next);
    // The same, never reading past `bound`.
    static int SkipToken(std::string_view text, int pos, int bound, int& next);
    // Start of the token at `pos`, its kind in `kind`; `pos` moves past it.
    static int ReadTokenKind(std::string_view text, int& pos, int& kind);
    static int PeekTokenKind(std::string_view text, int pos);
    // The tokens from `pos` up to (not including) the first one whose kind is in `kinds`; `pos` ends after
    // that stop token, whose kind goes to `stopKind` (0 when the end came first).
    static std::string CopyUntilKinds(std::string_view text, int& pos, TKindSet kinds, int& stopKind);
    // Moves `pos` over tokens until one whose kind is in `kinds` has been passed, never beyond `bound`;
    // returns the start of the stop token (0 when none) and its kind in `stopKind`.
    static int SkipUntilKinds(std::string_view text, int& pos, int bound, TKindSet kinds, int& stopKind);
    // The token texts one after another; spaced puts a blank after each and one more at the end. Text that
    // is not token text gives the empty string (plus the final blank when spaced).
    static std::string TokensToText(std::string_view text, bool spaced);
    // Compiled text as messages show it: the tokens separated by blanks.
    static std::string ShownText(std::string_view text);

    // --- Variables of this interpreter (names are trimmed and upper-cased).
    bool GetVar(std::string_view name, TVar& out);
    bool SetVar(TVar& record);
    bool AssignVar(TVar& record) { return SetVar(record); }
    bool SetValue(std::string_view name, const TValue& value);
    int VarIndex(std::string_view name) const { return vars_.IndexOf(name); }
    bool IsArrayName(std::string_view name) const { return vars_.IsArrayName(name); }

    // --- Errors. Only the first error of a run is kept; the context is stored as readable text.
    void RecordError(std::string_view message, std::string_view context, int code);
    int ErrorCode() const { return errorCode_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    const std::string& ErrorContext() const { return errorContext_; }

    // A built-in that refuses its arguments may leave a reason here; the failure message carries it.
    void SetCallMessage(std::string message) { callMessage_ = std::move(message); }

    // --- Run state.
    int Depth() const { return depth_; }
    int PendingFlow() const { return pending_; }
    void SetStop(bool stop) { stop_ = stop; }
    // Called after every statement (no user in the player; tests bound runaway scripts with it).
    void SetStepCallback(std::function<void(TPasCalc&)> callback) { step_ = std::move(callback); }

private:
    struct TStatement {
        int start = 0;       // first token (after a label)
        int firstKind = 0;   // kind of that token; 0 for an empty statement
        int afterFirst = 0;  // position after it
        int end = 0;         // position after the statement's last token
        int next = 0;        // position after the stop token
        int cutStart = 0;    // first token including a label
    };
    struct TParseState {
        std::string_view expr;
        int pos = 1;
        TToken tok;
    };

    // Records an error whose message is the parts joined. Kept out of line, so that the message temporaries
    // stay out of the frames of the recursive operations (a script may nest them deeply).
    [[gnu::noinline, gnu::cold]] void Fail(int code, std::string_view context, std::string_view a,
                                           std::string_view b = {}, std::string_view c = {},
                                           std::string_view d = {});
    // The same with a compiled fragment shown readably after `prefix`.
    [[gnu::noinline, gnu::cold]] void FailShown(int code, std::string_view context, std::string_view prefix,
                                                std::string_view compiled);

    // Program preparation with the chain of files being included.
    std::string PrepareProgramIn(const std::string& compiled, std::vector<std::string>& files);
    bool PrepareInclude(const std::string& statement, int keywordKind, int restPos, std::string& mainText,
                        std::vector<std::string>& files);
    bool PrepareHeader(const std::string& statement, int keywordKind, int restPos, std::string& name,
                       std::vector<std::string>& params);

    // The parts of a procedure call around the run of its body.
    bool BindParameters(const TProcedure& proc, const std::vector<std::string>& args);
    [[gnu::noinline]] bool EndProcedure(const TProcedure& proc, const std::vector<std::string>& args,
                                        TVarList& saved, TVar& result);

    // Statement cutting. SplitStatement reads from `pos`, skipping leading ';' tokens, up to a stop token at
    // nesting 0 or past `bound`; it records errors 10, 11, 16, 17 for unbalanced statements. False for an
    // empty statement.
    bool SplitStatement(const std::string& text, int pos, int bound, TKindSet stops, TStatement& st);
    std::string NextStatement(const std::string& text, int& pos, TKindSet stops);
    // The label of the statement at start..end (an identifier or number followed by ':'); empty when it has
    // none, else `afterColon` is where the statement proper begins.
    static std::string_view SplitLabel(const std::string& text, int start, int end, int& afterColon);
    int FindLabel(const std::string& text, int from, int to, const std::string& label);
    void ExecStatement(const std::string& text, const TStatement& st);

    // Statements.
    void ExecBlock(const std::string& text, const TStatement& st);
    void ExecAssignOrCall(const std::string& stmt);
    struct TTarget {
        std::string name;
        std::string index[2];
        int count = 0;
    };
    // Reads the name and indices of an assignment or call; returns the kind of the token after them
    // (:=, (, [ or the end), or 0 with an error recorded.
    [[gnu::noinline]] int ParseTarget(const std::string& stmt, int& pos, TTarget& target);
    [[gnu::noinline]] void StoreTarget(const TTarget& target, TVar& value, std::string_view stmt);
    void ExecIf(const std::string& stmt);
    void ExecFor(const std::string& text, const TStatement& st);
    void ExecWhile(const std::string& stmt);
    void ExecRepeat(const std::string& stmt);
    void ExecBreak(const std::string& stmt) { ExecFlowKeyword(stmt, tkBreak); }
    void ExecContinue(const std::string& stmt) { ExecFlowKeyword(stmt, tkContinue); }
    void ExecExit(const std::string& stmt) { ExecFlowKeyword(stmt, tkExit); }
    void ExecFlowKeyword(const std::string& stmt, int kind);
    void ExecGoto(const std::string& stmt);
    void ExecCase(const std::string& stmt);
    bool EvalCondition(std::string_view expr, std::string_view context, bool& value);
    // After a loop pass: true when the loop goes on.
    bool LoopContinues();
    [[gnu::noinline]] bool AssignCharacter(const std::string& name, const std::string& indexText,
                                           const TValue& value, std::string_view context);
    bool CaseLabelMatches(std::string_view labels, const TValue& selector, std::string_view context,
                          bool& matched);

    // Expression parser over parse_.
    void Advance();
    // A whole expression (the lowest operator level).
    void ParseExpression(TValue& r);
    // The binary operators of `minLevel` and above that follow `lhs`, by precedence climbing.
    void ParseBinary(TValue& lhs, int minLevel);
    void ParseUnary(TValue& r);
    void ParseOperand(TValue& r);
    [[gnu::noinline]] void ParseNameOperand(TValue& r);
    [[gnu::noinline]] void ParseLiteral(TValue& r);
    void ParseVariable(const std::string& name, TValue& r);
    bool Binary(int op, TValue& left, TValue& right);
    void ResolveTextId(TValue& v);
    bool CallNamed(const std::string& name, const std::vector<std::string>& args, TValue& r);
    bool ParseParams(int& pos, std::vector<std::string>& args);
    bool ParseIndex(int& pos, std::string& indexText);
    bool StringIndex(const std::string& name, const TValue& value, const std::string& indexText, TValue& r,
                     std::string_view context);
    bool CheckStringIndex(const std::string& indexText, size_t length, size_t& index,
                          std::string_view context);

    TScriptContext& context_;
    TVarList vars_;
    TParseState parse_;
    int depth_ = -1;
    int pending_ = 0;
    std::string gotoLabel_;
    TFuncList funcs_;
    TProcList procs_;
    std::function<void(TPasCalc&)> step_;
    std::string cachedSource_;
    std::string cachedCompiled_;
    bool stop_ = false;
    int errorCode_ = 0;
    std::string errorMessage_;
    std::string errorContext_;
    std::string callMessage_;
};

}  // namespace zp
