// SPDX-License-Identifier: MIT
#include "player/script/script_context.h"

#include "player/script/calc_pool.h"
#include "player/script/script_code.h"
#include "shim/win/path_resolver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zp {

namespace {

// "@1234" -> 1234; 0 for anything that is not a decimal number within 32 bits.
uint32_t ParseRefNumber(std::string_view digits) {
    // number = digit { digit }
    if (digits.empty() || digits.size() > 10) return 0;
    // Ten digits stay below 10^10, so the 64-bit sum cannot overflow and the range is checked once
    // at the end.
    uint64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // "4294967295" passes; "4294967296" also has ten digits but gives 0, which the registry never
    // hands out as a handle.
    return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

TScriptContext::TScriptContext(TScriptHost* host) : host_(host), code_(std::make_unique<TCodeCache>()) {}

// Defined here because the header only forward-declares the code cache and the pool, and their
// unique_ptr members need the full types to delete them. The pool is declared later, so it is
// destroyed before the cache and the registry.
TScriptContext::~TScriptContext() = default;

TScriptElement* TScriptContext::ElementOf(const TValue& value) const {
    if (!value.IsElementRef()) return nullptr;
    return registry_.Find(static_cast<uint32_t>(value.RawInt()));
}

void TScriptContext::SetErrorFile(std::string path, bool enabled) {
    errorFile_ = std::move(path);
    saveErr_ = enabled;
    // A new path gets its own failure notice; SetSaveErrors leaves this flag alone, so switching
    // SaveErr off and on does not repeat the notice.
    errorFileFailed_ = false;
}

void TScriptContext::AppendLine(std::string_view line) const {
    if (errorFile_.empty()) return;
    std::string reason;
    // The append is tried for every line, even after a failure, so lines are written again once
    // the folder accepts them. The flag silences only the notice.
    if (AppendErrorLine(errorFile_, line, &reason) || errorFileFailed_) return;
    // Once: a folder that cannot be written fails for every line alike.
    errorFileFailed_ = true;
    // The flag is already set here, so a line that fails while the callback runs cannot call it
    // again.
    if (OnErrorFileFailure) OnErrorFileFailure(errorFile_, reason);
}

std::string TScriptContext::ElementText() const {
    if (!current_) return {};
    return current_->Id() + " <" + current_->ClassName() + ">";
}

void TScriptContext::WriteErrorRecord(std::string_view message, std::string_view readableContext) const {
    if (!saveErr_) return;
    std::string line(message);
    line += " (";
    line += readableContext;
    line += " in ";
    line += ElementText();
    line += ") ";
    line += eventName_;
    AppendLine(line);
}

// With the name HP, the element text E and the event CLICK, ReportNotVar gives "Not var HP (in E
// CLICK". Without a current element the text is empty but both spaces around it stay.
void TScriptContext::WriteReport(std::string_view prefix, std::string_view name) const {
    if (!saveErr_) return;
    // These lines have no closing parenthesis; the file format has always been so.
    std::string line(prefix);
    line += name;
    line += " (in ";
    line += ElementText();
    line += ' ';
    line += eventName_;
    AppendLine(line);
}

void TScriptContext::ReportNotVar(std::string_view name) const {
    WriteReport("Not var ", name);
}
void TScriptContext::ReportNotVarNil(std::string_view name) const {
    WriteReport("Not var NIL ", name);
}
void TScriptContext::ReportAddVar(std::string_view name) const {
    WriteReport("Add var ", name);
}

// Both `element` and `name` are consumed in place, so callers pass copies they can lose, also on
// failure. For "..DOOR.X" the walk climbs two parents, looks up DOOR there and leaves "X" in
// `name`.
bool TScriptContext::Walk(TScriptElement*& element, std::string& name, TVarList& list, bool& refOnly) const {
    // dotted-name = { "." } [ "@" number "." ] { segment "." } name
    refOnly = false;
    // Each leading point climbs one parent.
    while (!name.empty() && name[0] == '.') {
        name.erase(0, 1);
        // Climbing to nullptr is no failure by itself; only a further point or segment from there
        // is.
        if (!element) return false;
        element = element->Parent();
    }
    // "@<ref>." continues from the element with that handle.
    if (!name.empty() && name[0] == '@') {
        // Without a point, as in "@12", the text stays in `name` and is later asked of the element
        // as an ordinary name.
        size_t point = name.find('.');
        if (point != std::string::npos) {
            // A malformed number parses to 0, for which Find returns nullptr, so it ends like a
            // dead handle.
            element = registry_.Find(ParseRefNumber(std::string_view(name).substr(1, point - 1)));
            name.erase(0, point + 1);
            if (name.empty()) {
                refOnly = true;
                return true;
            }
        }
    }
    // Each further segment names an element: a variable or child of the element reached, a reference held in
    // the list, or the document.
    size_t point;
    while ((point = name.find('.')) != std::string::npos) {
        std::string segment = name.substr(0, point);
        // Points climb only at the front: "A..B" and "@5..B" both fail here.
        if (segment.empty()) return false;
        name.erase(0, point + 1);
        if (!element) return false;
        TVar found;
        // The element's own names win over the list, and ZPDB is tried only when neither knows the
        // segment. A name found with a value that is no reference ends the walk.
        if (element->GetVar(segment, found) || list.Find(segment, found)) {
            if (!found.Value.IsElementRef()) return false;
            element = ElementOf(found.Value);
        } else if (segment == "ZPDB") {
            element = Host().Document();
        } else {
            return false;
        }
    }
    return true;
}

bool TScriptContext::GetDottedVar(TScriptElement* element, std::string name, TValue& out,
                                  TVarList& list) const {
    if (!element) return false;
    bool refOnly;
    if (!Walk(element, name, list, refOnly)) return false;
    // A dead handle with nothing after its point skips this and is reported below as NIL with an
    // empty name.
    if (refOnly && element) {
        out = element->RefValue();
        return true;
    }
    // The last name is asked of the element alone; `list` serves only the segments before it.
    if (element) {
        TVar found;
        if (element->GetVar(name, found)) {
            out = std::move(found.Value);
            return true;
        }
    }
    // In quiet mode `out` keeps what it held, so the caller must look at the result first.
    if (quiet_) return false;
    out = TValue::Byte(0);
    if (element)
        ReportNotVar(name);
    else
        ReportNotVarNil(name);
    return true;
}

bool TScriptContext::SetDottedVar(TScriptElement* element, TVar& record, TVarList& list) const {
    if (!element) return false;
    // Walk shortens this copy; the record keeps its full dotted name and SetVar receives the last
    // segment separately.
    std::string name = record.Name;
    bool refOnly;
    if (!Walk(element, name, list, refOnly) || refOnly || !element) return false;
    return element->SetVar(name, record);
}

bool TScriptContext::GetScriptValue(TScriptElement* element, const std::string& name, TVarList& list,
                                    TValue& out) const {
    // A failed walk may not touch `out`, and clearing it first keeps an old value from passing for
    // a result.
    out.Clear();
    return GetDottedVar(element, name, out, list);
}

bool TScriptContext::SetScriptValue(TScriptElement* element, const std::string& name, const TValue& value,
                                    TVarList& list) const {
    // SetVar may replace the value in the record by a text; that change stays in this local one.
    TVar record{name, value};
    return SetDottedVar(element, record, list);
}

void TScriptContext::CreateCalcPool(const std::vector<TRegistrar>& registrars) {
    // The new pool is built before an older one is destroyed, after which pointers taken from
    // Pool() earlier are dangling.
    pool_ = std::make_unique<TCalcPool>(*this, registrars);
}

bool TScriptContext::EnterCall() {
    // A refused call does not raise the depth, so LeaveCall belongs only after a true result. At
    // depth 256 the next call is refused.
    if (callDepth_ >= kMaxCallDepth || StackExhausted()) return false;
    ++callDepth_;
    return true;
}

bool AppendErrorLine(const std::string& path, std::string_view line, std::string* reason) {
    auto fail = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (path.empty()) return fail("no file is named");
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    if (!shim::PathInsideFolder(path, folder)) return fail("the name leads out of its folder");
    // Only a file is appended to: opening a pipe found under the name would wait for a reader for ever.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return fail("the name is not a file");
    // Cleared so that an older error is not given as the reason; EIO stands in when the library
    // sets none.
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return fail(std::strerror(errno != 0 ? errno : EIO));
    errno = 0;
    bool written =
        std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fwrite("\r\n", 1, 2, f) == 2;
    // fclose comes first in the expression so the file is closed even after a failed write. It
    // also flushes the buffer, so a full disk may show only here.
    written = std::fclose(f) == 0 && written;
    if (!written) return fail(std::strerror(errno != 0 ? errno : EIO));
    return true;
}

}  // namespace zp
