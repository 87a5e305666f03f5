// SPDX-License-Identifier: MIT
// Script control built-ins: Exec, GetVar, SetVar.
#include "player/script/builtin_call.h"
#include "player/script/char_case.h"

namespace zp {

namespace {

// Sets the quiet flag for one built-in and gives the caller's value back afterwards, so nested Exec texts
// and the scripts they start keep the state of whoever called them.
class TQuietScope {
public:
    explicit TQuietScope(TScriptContext& context) : context_(context), saved_(context.Quiet()) {
        context_.SetQuiet(true);
    }
    ~TQuietScope() { context_.SetQuiet(saved_); }
    TQuietScope(const TQuietScope&) = delete;
    TQuietScope& operator=(const TQuietScope&) = delete;

private:
    TScriptContext& context_;
    bool saved_;
};

bool Exec(TBuiltinCall& c) {
    {
        TQuietScope quiet(c.Context());
        // An error of the text stays recorded on this interpreter and so ends the calling script too; the
        // caller's depth, pending flow and procedures come back after the nested run.
        c.Calc().Execute(c.Text(0));
    }
    c.SetResult(TValue::Byte(0));
    return true;
}

bool GetVar(TBuiltinCall& c) {
    TVar found;
    bool known;
    {
        TQuietScope quiet(c.Context());
        known = c.Calc().GetVar(UpperCase1251(c.Text(0)), found);
    }
    c.SetResult(known ? found.Value : TValue::LongWord(0));
    return true;
}

// The name is folded as script names are (ASCII letters only), so a Cyrillic name finds its variable; a
// name without a variable is refused with the bare failure, as other refusals are.
bool SetVar(TBuiltinCall& c) {
    return c.Calc().SetValue(c.Text(0), c.Value(1));
}

}  // namespace

void AddControlFunctions(TBuiltinMap& map) {
    map["Exec"] = {CallBuiltin<Exec>, Exactly(1)};
    map["GetVar"] = {CallBuiltin<GetVar>, Exactly(1)};
    map["SetVar"] = {CallBuiltin<SetVar>, Exactly(2)};
}

}  // namespace zp
