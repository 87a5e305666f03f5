// SPDX-License-Identifier: MIT
// The names a script reads and writes on an element: its variables, its published properties, its children
// by Id and the special names.
#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/element.h"
#include "player/scene/player.h"
#include "player/scene/scene_host.h"
#include "player/script/star_table.h"

namespace zp {

namespace {

// The upper-cased Id equals an upper-case name (ASCII letters only change case, as names do).
bool IdMatches(std::string_view id, std::string_view upperName) {
    // Equal length is required first, which keeps `upperName[i]` in range below. Only `id` is
    // folded, so a name passed with lower-case letters would not match.
    if (id.size() != upperName.size()) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i] >= 'a' && id[i] <= 'z' ? static_cast<char>(id[i] - 'a' + 'A') : id[i];
        if (c != upperName[i]) return false;
    }
    return true;
}

// No element becomes a long word of 0, the same value `NIL` reads as, so a script can compare a
// reference with NIL.
TValue RefTo(const TZPElement* e) {
    return TValue::LongWord(e ? e->Ref() : 0);
}

bool IsScreen(const TZPElement* e) {
    return e->IsKindOf("TZPScreen");
}

}  // namespace

// The first match wins, in this order: own variables, published properties, children by Id,
// special names. A variable called X therefore hides the property X, and a child whose Id is Self
// hides `SELF`. False means that no source knew the name, though `out.Name` has been overwritten
// by then.
bool TZPElement::GetVar(const std::string& name, TVar& out) {
    if (vars_.Find(name, out)) return true;
    out.Name = name;
    const TZPClass& cls = Class();
    if (const int i = cls.Find(name); i >= 0) {
        out.Value = cls.Props[static_cast<size_t>(i)].Get(*this);
        return true;
    }
    // When children share an Id, the one earliest in drawing order is found, so moving an element
    // to the front can change which one a script gets.
    for (size_t i = 0; i < children_.size(); ++i) {
        if (IdMatches(children_[i]->id_, name)) {
            out.Value = children_[i]->RefValue();
            return true;
        }
    }
    return SpecialVar(name, out);
}

bool TZPElement::SpecialVar(const std::string& name, TVar& out) {
    TValue& v = out.Value;
    const TZPPlayer& p = player_;
    if (name == "NIL") {
        v = TValue::LongWord(0);
    } else if (name == "SELF") {
        v = RefValue();
    } else if (name == "CLASS") {
        v = TValue::String(UpperCaseName(Class().Name));
    } else if (name == "PARENT" && parent_) {
        // An element without a parent skips this branch and the name ends at `ClassSpecialVar`.
        v = parent_->RefValue();
    } else if (name == "CHILDCOUNT") {
        // This has to be tested before the `CHILD` prefix below, which would take "COUNT" for a
        // number and fail.
        v = TValue::Integer(ChildCount());
    } else if (name == "PARPOS") {
        if (!parent_) return false;
        // Counted from 1 to agree with `CHILD[n]`: the first child reads 1, and the parent's
        // `CHILD[1]` is that child.
        v = TValue::Integer(IndexInParent() + 1);
    } else if (name.starts_with("CHILD")) {
        // CHILD[n] takes the text between "CHILD[" and the last character, CHILDn the text after "CHILD".
        std::string_view number = std::string_view(name).substr(5);
        // For "CHILD[12]" the size is 9, so 9 - 7 = 2 characters are taken from index 6, giving
        // "12". The test for 7 characters keeps that unsigned subtraction from wrapping on a bare
        // "CHILD[".
        if (name.size() >= 7 && name[5] == '[') number = std::string_view(name).substr(6, name.size() - 7);
        int32_t n;
        // Any other name starting with CHILD ends here; the class is not asked about it.
        if (!ParseIntegerText(number, n)) return false;
        // An index out of range succeeds with a zero reference. With 3 children, CHILD3 gives
        // `Child(2)`, while CHILD0 and CHILD4 read 0.
        v = RefTo(n >= 1 && n <= ChildCount() ? Child(n - 1) : nullptr);
    } else if (name == "ZPDB") {
        v = RefTo(doc_);
    } else if (name == "CURRENTSCREEN") {
        v = RefTo(p.CurrentScreen);
    } else if (name == "PREEXZPE") {
        v = RefTo(AsElement(player_.Script().PreviousElement()));
    } else if (name == "CURSOR" && p.CursorElement) {
        v = RefTo(p.CursorElement);
    } else if (name == "CURSORAT") {
        v = RefTo(p.HoverElement);
    } else if (name == "CURSORATNIL") {
        v = TValue::Byte(p.HoverElement ? 0 : 1);
    } else if (name == "ABSX") {
        v = TValue::Integer(GetAbsX());
    } else if (name == "ABSY") {
        v = TValue::Integer(GetAbsY());
    } else if (name == "SZX") {
        v = TValue::Integer(GetSizeX());
    } else if (name == "SZY") {
        v = TValue::Integer(GetSizeY());
    } else if (name == "MOUSEIN") {
        v = TValue::Boolean(p.HoverElement == this);
    } else if (name == "MSDX") {
        v = TValue::Integer(p.MouseDX);
    } else if (name == "MSDY") {
        v = TValue::Integer(p.MouseDY);
    } else if (name == "MSX") {
        v = TValue::Integer(p.MouseX);
    } else if (name == "MSY") {
        v = TValue::Integer(p.MouseY);
    } else if (name == "IMFORLOADCOUNT") {
        v = TValue::Integer(p.ImForLoadCount());
    } else if (name == "IMFORLOADPOS") {
        v = TValue::Integer(p.ImForLoadPos());
    } else if (name == "NOWVIS") {
        // Up to, not including, the first ancestor that is a screen or stands directly under the document.
        bool visible = vis_;
        // The walk ends at the first hidden ancestor. The break comes before `vis_` is read, so a
        // visible element in a visible group reads true even while the screen holding them is
        // hidden.
        for (const TZPElement* a = parent_; visible && a && a != doc_; a = a->parent_) {
            if (IsScreen(a) || a->parent_ == doc_) break;
            visible = a->vis_;
        }
        v = TValue::Boolean(visible);
    } else if (name == "KEYDOWNED") {
        v = TValue::Integer(p.KeyDowned);
    } else if (name == "MOUSEDOWN") {
        v = TValue::Boolean(p.ButtonHeld);
    } else if (name == "MOUSEINDOWN") {
        v = TValue::Boolean(p.ButtonHeld && p.HoverElement == this);
    } else if (name == "RIGHTMOUSEDOWN") {
        v = TValue::Boolean(p.RightButton);
    } else if (name == "VENDORURL1") {
        v = TValue::String(p.VendorUrl1);
    } else if (name == "VENDORURL2") {
        v = TValue::String(p.VendorUrl2);
    } else if (name == "SHOW_VENDOR_LOGO") {
        v = TValue::Boolean(p.VendorLogo);
    } else {
        // `v` refers to `out.Value`, so the class writes its answer straight into the caller's
        // record.
        return ClassSpecialVar(name, v);
    }
    return true;
}

// Tries the variables, then the properties, then the few special names that can be written. Child
// Ids are not looked up here, so assigning to one returns false unless an earlier source takes the
// name.
bool TZPElement::SetVar(const std::string& name, TVar& value) {
    // A quoted text id stands for its text, when it has one; the caller's record changes with it.
    if (value.Value.IsString()) {
        const std::string& s = value.Value.RawString();
        if (!s.empty() && s[0] == '"') {
            // The first and last characters are dropped: a 5-character `"abc"` gives abc, and a
            // lone quote gives an empty id. The id is a copy, because `s` refers into the value
            // replaced below.
            const std::string id = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
            std::string text = player_.Script().Host().GetText(id);
            if (!text.empty()) value.Value = TValue::String(std::move(text));
        }
    }
    if (vars_.SetValue(name, value.Value)) return true;
    const TZPClass& cls = Class();
    if (const int i = cls.Find(name); i >= 0) {
        cls.Props[static_cast<size_t>(i)].SetValue(*this, value.Value);
        return true;
    }
    int32_t n;
    if (name == "CURSOR" && value.Value.IsElementRef()) {
        // Any value that is not an element reference misses this branch and ends in the false
        // below.
        player_.CursorElement = AsElement(player_.Script().ElementOf(value.Value));
    } else if (name == "KEYDOWNED") {
        // A value that does not convert counts as 0. `n` has no initial value and is read only
        // after `ToInteger` succeeds.
        player_.KeyDowned = value.Value.ToInteger(n) ? n : 0;
    } else if (name == "ABSX") {
        SetAbsX(value.Value.ToInteger(n) ? n : 0);
    } else if (name == "ABSY") {
        SetAbsY(value.Value.ToInteger(n) ? n : 0);
    } else {
        return false;
    }
    return true;
}

}  // namespace zp
