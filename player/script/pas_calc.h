// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/func_list.h"
#include "player/script/proc_list.h"
#include "player/script/script_code.h"
#include "player/script/token.h"
#include "player/script/var_list.h"

#include <functional>
#include <memory>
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
    // The name is trimmed and upper-cased. A registered name takes the new callback and arity (or is removed
    // for a null callback); a new name is appended when it is a valid name. True on success.
    bool RegisterFunction(std::string_view name, TPasCalcFunction callback, TArity arity = AnyCount());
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
    void StepHook() {
        if (stop_) pending_ = tkExit;
        if (step_) step_(*this);
    }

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
    void RecordError(std::string_view message, std::string_view context, TScriptError code);
    // The number of the recorded error (TScriptError), 0 for none.
    int ErrorCode() const { return static_cast<int>(errorCode_); }
    TScriptError Error() const { return errorCode_; }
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
    // Records an error whose message is the parts joined. Kept out of line, so that the message temporaries
    // stay out of the frames of the recursive operations (a script may nest them deeply).
    [[gnu::noinline, gnu::cold]] void Fail(TScriptError code, std::string_view context, std::string_view a,
                                           std::string_view b = {}, std::string_view c = {},
                                           std::string_view d = {});
    // The same with a compiled fragment shown readably after `prefix`.
    [[gnu::noinline, gnu::cold]] void FailShown(TScriptError code, std::string_view context,
                                                std::string_view prefix, std::string_view compiled);
    [[gnu::noinline, gnu::cold]] void RaiseFixed(const TFixedError& error, std::string_view context);

    // Program preparation with the chain of files being included.
    std::string PrepareProgramIn(const std::string& compiled, std::vector<std::string>& files);
    bool PrepareInclude(const std::string& statement, int keywordKind, int restPos, std::string& mainText,
                        std::vector<std::string>& files);
    bool PrepareHeader(const std::string& statement, int keywordKind, int restPos, std::string& name,
                       std::vector<std::string>& params);
    // Cuts the statement at `pos` (see CutStatement) and records the error of an unbalanced one. False for an
    // empty statement.
    bool SplitStatement(const std::string& text, int pos, int bound, TKindSet stops, TStmtCut& st);
    // Prepare, then the parsed form of the main text; null when preparing failed.
    [[gnu::noinline]] std::shared_ptr<TCode> PrepareCode(const std::string& source);
    std::string NextStatement(const std::string& text, int& pos, TKindSet stops);

    // --- Running parsed code (pas_calc_statements.cpp).
    void RunList(const TStmtList& list);
    // The entry's statement: its kind decides; loops and IF run their bodies as lists of their own.
    void ExecEntry(const TStmtList& list, const TStmtEntry& entry);
    // The entry of `list` that carries `label`, or -1; reports the cut error of an unbalanced statement met
    // on the way.
    int FindLabel(const TStmtList& list, const std::string& label);
    void ExecFor(const TStmtNode& node);
    void ExecIf(const TStmtNode& node);
    void ExecWhile(const TStmtNode& node);
    void ExecRepeat(const TStmtNode& node);
    void ExecCase(const TStmtNode& node);
    void ExecAssignOrCall(const TStmtNode& node);
    // An assignment or call with brackets after its name, or with a token there that starts neither.
    [[gnu::noinline]] void ExecTargeted(const TStmtNode& node);
    void AssignPlain(const TStmtNode& node, TValue& value);
    [[gnu::noinline]] void AssignNew(const std::string& name, TValue& value);
    [[gnu::noinline]] void StoreIndexed(const TStmtNode& node, const std::string* index, TValue& value);
    // The errors a statement list raises after a statement: BREAK or CONTINUE at the outermost level, and a
    // label that no list of the run holds.
    [[gnu::noinline, gnu::cold]] void FailOutsideLoop(std::string_view statement);
    [[gnu::noinline, gnu::cold]] void FailNoLabel(std::string_view statement);
    bool EvalCondition(const TExprRef& expr, std::string_view context, bool& value);
    // After a loop pass: true when the loop goes on.
    bool LoopContinues();
    [[gnu::noinline]] bool AssignCharacter(const std::string& name, const std::string& indexText,
                                           const TValue& value, std::string_view context);
    bool CaseLabelMatches(const std::vector<TCaseLabel>& labels, const TValue& selector,
                          std::string_view context, bool& matched);

    // --- Expressions (pas_calc_expr.cpp).
    // Evaluates an expression text as Evaluate does.
    bool EvalExpr(const TExprRef& expr, TValue& result);
    // Evaluates a node into `r`. True when the expression ended early at a bracket left unread after a
    // function's name: the operators around it then behave as at the end of the expression.
    bool EvalNode(const TExprNode& node, TValue& r);
    [[gnu::noinline]] bool EvalBinary(const TExprNode& node, TValue& r);
    bool IsCallable(const TExprNode& node);
    [[gnu::noinline]] bool EvalIndexed(const TExprNode& node, TValue& r);
    [[gnu::noinline]] void ReadVariable(const TExprNode& node, const std::string* index, size_t count,
                                        TValue& r);
    // The values of one index bracket as "i" or "i,j"; errors name `context`.
    bool EvalIndex(const TIndexSpec& spec, std::string& indexText, std::string_view context);
    bool ApplyOperator(int op, TValue& left, TValue& right);
    void ResolveTextId(TValue& v);
    // Calls the procedure or built-in the node names.
    [[gnu::noinline]] bool CallNamed(const TExprNode& node, const std::vector<TArgument>& args, TValue& r);
    [[gnu::noinline, gnu::cold]] void FailCall(const std::string& name, bool procedure);
    [[gnu::noinline, gnu::cold]] void FailParameters(const std::string& name);
    [[gnu::noinline, gnu::cold]] void FailOperands(int op);
    // Evaluates the arguments of a built-in into `values`, with the variable each VAR argument came from.
    [[gnu::noinline]] bool EvalArguments(const std::vector<TArgument>& args, TVarList& values,
                                         std::vector<int>& targets);
    // Calls a built-in; what the standard library throws inside it fails the call with its message.
    [[gnu::noinline]] bool Invoke(TPasCalcFunction callback, TVarList& values, TVar& result);
    // The caller holds the entry (and with it the body) for the call.
    bool CallProcedureWith(TProcList::TEntry& entry, const std::vector<TArgument>& args, TVar& result);
    // `hint` (may be null) remembers where the built-in was found.
    bool CallFunctionWith(const std::string& name, const std::vector<TArgument>& args, TVar& result,
                          int* hint = nullptr);
    // The parts of a procedure call around the run of its body.
    // `hints` remembers where each parameter was last found among the variables.
    bool BindParameters(const TProcedure& proc, std::vector<int>& hints, const std::vector<TArgument>& args);
    [[gnu::noinline]] bool EndProcedure(const TProcedure& proc, const std::vector<TArgument>& args,
                                        TVar& result);
    bool StringIndex(const std::string& name, const TValue& value, const std::string& indexText, TValue& r,
                     std::string_view context);
    bool CheckStringIndex(const std::string& indexText, size_t length, size_t& index,
                          std::string_view context);

    TScriptContext& context_;
    TVarList vars_;
    // The expression being evaluated: the context of the errors raised inside it.
    std::string_view expr_;
    int depth_ = -1;
    int pending_ = 0;
    std::string gotoLabel_;
    TFuncList funcs_;
    TProcList procs_;
    std::function<void(TPasCalc&)> step_;
    std::string cachedSource_;
    std::string cachedCompiled_;
    bool stop_ = false;
    TScriptError errorCode_ = TScriptError::None;
    std::string errorMessage_;
    std::string errorContext_;
    std::string callMessage_;
    int resultHint_ = -1;  // where RESULT was last found

    // Argument lists of built-in calls, kept for reuse: calls nest, and each level takes the next one.
    struct TCallScratch {
        TVarList values;
        std::vector<int> targets;
    };
    std::vector<std::unique_ptr<TCallScratch>> scratch_;
    size_t scratchUsed_ = 0;
};

}  // namespace zp
