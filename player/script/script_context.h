// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/script_element.h"
#include "player/script/script_host.h"
#include "player/script/var_list.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

class TCalcPool;
class TCodeCache;
class TPasCalc;

// Limits that keep any script from exhausting the C++ stack. Counts give the errors scripts see at
// predictable depths; the stack budget is the backstop for every mix of them. The interpreter needs the
// budget plus some room on the stack of the thread that runs it: the 8 MiB of a main thread suffice.
constexpr int kMaxCallDepth = 256;    // nested script PROCEDURE/FUNCTION calls, across all interpreters
constexpr int kMaxNesting = 2048;     // nested statement lists and sub-expressions, across all interpreters
constexpr int kMaxIncludeDepth = 16;  // nested USES/INCLUDE files
#if defined(QN_ASAN) || defined(__SANITIZE_ADDRESS__)
constexpr size_t kStackBudget = 6u << 20;  // sanitizer frames are several times larger
#else
constexpr size_t kStackBudget = 3u << 20;
#endif

// The state every interpreter of one player shares: the element whose script runs (and the one before
// it), the event name, the quiet flag of the built-ins GetVar and Exec, the error file, the element
// registry, the host and the pool of interpreters. The player keeps one; tests make their own.
class TScriptContext {
public:
    explicit TScriptContext(TScriptHost* host = nullptr);
    ~TScriptContext();
    TScriptContext(const TScriptContext&) = delete;
    TScriptContext& operator=(const TScriptContext&) = delete;

    TElementRegistry& Registry() { return registry_; }
    // The host given at construction or later; a default host when none was given.
    TScriptHost& Host() const { return host_ ? *host_ : defaultHost_; }
    void SetHost(TScriptHost* host) { host_ = host; }

    TScriptElement* CurrentElement() const { return current_; }
    void SetCurrentElement(TScriptElement* element) { current_ = element; }
    TScriptElement* PreviousElement() const { return previous_; }
    void SetPreviousElement(TScriptElement* element) { previous_ = element; }
    const std::string& EventName() const { return eventName_; }
    void SetEventName(std::string name) { eventName_ = std::move(name); }
    // Set only while the built-ins GetVar and Exec run: unknown names then fail quietly instead of reading
    // 0 with a report.
    bool Quiet() const { return quiet_; }
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    // The element a reference value names; nullptr for other kinds, 0 and dead handles.
    TScriptElement* ElementOf(const TValue& value) const;

    // --- Error file: the scene's SaveErr switch and where the file lives (empty: nowhere; the player names
    // kErrorFileName in the program folder).
    void SetErrorFile(std::string path, bool enabled);
    // SaveErr alone, as the scene sets and changes it.
    void SetSaveErrors(bool enabled) { saveErr_ = enabled; }
    bool SaveErrors() const { return saveErr_; }
    const std::string& ErrorFile() const { return errorFile_; }
    // Told the first time a line cannot be appended to the error file (after each SetErrorFile), with the
    // file's path and why; the line is lost and the run goes on. The player logs it.
    std::function<void(const std::string& path, const std::string& reason)> OnErrorFileFailure;
    // "Id <Class>" of the current element, or "" without one.
    std::string ElementText() const;
    // Appends message + " (" + context + " in " + element + ") " + event, when SaveErr is on.
    void WriteErrorRecord(std::string_view message, std::string_view readableContext) const;
    void ReportNotVar(std::string_view name) const;
    void ReportNotVarNil(std::string_view name) const;
    void ReportAddVar(std::string_view name) const;

    // --- Dotted names: walks from `element` through ".", "..", "@<ref>.", element names, references held in
    // `list` and "ZPDB". Reading an unknown last name gives the byte 0 with a "Not var" report and true,
    // unless the quiet flag is set.
    bool GetDottedVar(TScriptElement* element, std::string name, TValue& out, TVarList& list) const;
    bool SetDottedVar(TScriptElement* element, TVar& record, TVarList& list) const;
    // The same walks with a bare name and value, for the level functions. GetScriptValue leaves in `out`
    // whatever the walk gave (0 for an unknown name).
    bool GetScriptValue(TScriptElement* element, const std::string& name, TVarList& list, TValue& out) const;
    bool SetScriptValue(TScriptElement* element, const std::string& name, const TValue& value,
                        TVarList& list) const;

    // --- Interpreter pool. Each registrar is called once for each of the 15 interpreters, in order (the
    // standard library, then the level functions).
    using TRegistrar = std::function<void(TPasCalc&)>;
    void CreateCalcPool(const std::vector<TRegistrar>& registrars);
    // nullptr until CreateCalcPool ran.
    TCalcPool* Pool() const { return pool_.get(); }

    // The parsed form of every text the interpreters of this context run, shared by all of them.
    TCodeCache& Code() { return *code_; }

    // --- Render statistics of the built-in Render: the time its renders took and their number.
    struct TRenderStats {
        int64_t Nanoseconds = 0;
        int64_t Calls = 0;
    };
    TRenderStats& RenderStats() { return renderStats_; }

    // --- Recursion budgets shared by all interpreters of this context.
    int CallDepth() const { return callDepth_; }
    bool EnterCall();
    void LeaveCall() { --callDepth_; }
    bool EnterNesting() {
        // Every recursion of the interpreter passes here, so the outermost entry marks where its frames begin.
        if (nesting_ == 0) stackBase_ = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        if (nesting_ >= kMaxNesting || StackExhausted()) return false;
        ++nesting_;
        return true;
    }
    void LeaveNesting() { --nesting_; }
    // True when the interpreter's frames below the outermost one passed the stack budget.
    bool StackExhausted() const {
        const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        return nesting_ > 0 && here < stackBase_ && stackBase_ - here > kStackBudget;
    }

private:
    // Steps 2 to 4 of both walks. Returns false when the walk fails before the last segment; otherwise
    // `element` is where the walk ended (nullptr when it climbed above the document or met reference 0) and
    // `name` holds the last segment. `refOnly` is set for "@<ref>." with nothing after the point.
    bool Walk(TScriptElement*& element, std::string& name, TVarList& list, bool& refOnly) const;
    void WriteReport(std::string_view prefix, std::string_view name) const;
    void AppendLine(std::string_view line) const;

    TElementRegistry registry_;
    mutable TScriptHost defaultHost_;
    TScriptHost* host_ = nullptr;
    TScriptElement* current_ = nullptr;
    TScriptElement* previous_ = nullptr;
    std::string eventName_;
    bool quiet_ = false;
    bool saveErr_ = false;
    std::string errorFile_;
    mutable bool errorFileFailed_ = false;
    std::unique_ptr<TCodeCache> code_;
    std::unique_ptr<TCalcPool> pool_;
    TRenderStats renderStats_;
    int callDepth_ = 0;
    int nesting_ = 0;
    uintptr_t stackBase_ = 0;
};

// The name of the error file in the program folder.
inline constexpr std::string_view kErrorFileName = "zephrine.err";

// Appends one line ending in CR LF to a file, creating it when missing. The file must stay in its folder: a
// name there that is a symbolic link leading elsewhere is refused, so the folder's content cannot send the
// lines to another file. False, with the reason, when nothing was written; the error file never disturbs a
// run, so callers only tell it.
bool AppendErrorLine(const std::string& path, std::string_view line, std::string* reason = nullptr);

}  // namespace zp
