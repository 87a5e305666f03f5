// SPDX-License-Identifier: MIT
#include "tests/player/script/fake_element.h"

#include "player/script/token.h"

#include <charconv>

namespace zp::test {

TFakeElement::TFakeElement(TFakeHost& host, std::string id, std::string className, TFakeElement* parent)
    : TScriptElement(host.Context().Registry()),
      host_(host),
      id_(std::move(id)),
      className_(std::move(className)),
      parent_(parent),
      vars_(nullptr) {
    if (parent_) parent_->children_.push_back(this);
}

void TFakeElement::SetProp(const std::string& name, TValue value) {
    const std::string upper = UpperCaseName(name);
    for (TVar& p : props_)
        if (p.Name == upper) {
            p.Value = std::move(value);
            return;
        }
    props_.push_back(TVar{upper, std::move(value)});
}

TValue TFakeElement::Prop(const std::string& name) const {
    const std::string upper = UpperCaseName(name);
    for (const TVar& p : props_)
        if (p.Name == upper) return p.Value;
    return {};
}

bool TFakeElement::GetVar(const std::string& name, TVar& out) {
    if (vars_.Find(name, out)) return true;
    const std::string upper = UpperCaseName(name);
    for (const TVar& p : props_)
        if (p.Name == upper) {
            out.Value = p.Value;
            return true;
        }
    for (TFakeElement* c : children_)
        if (UpperCaseName(c->Id()) == name) {
            out.Value = c->RefValue();
            return true;
        }
    if (name == "NIL") {
        out.Value = TValue::LongWord(0);
        return true;
    }
    if (name == "SELF") {
        out.Value = RefValue();
        return true;
    }
    if (name == "PARENT" && parent_) {
        out.Value = parent_->RefValue();
        return true;
    }
    if (name == "CHILDCOUNT") {
        out.Value = TValue::Integer(static_cast<int32_t>(children_.size()));
        return true;
    }
    if (name.rfind("CHILD[", 0) == 0 && name.back() == ']') {
        int n = 0;
        const char* b = name.data() + 6;
        const char* e = name.data() + name.size() - 1;
        auto [ptr, ec] = std::from_chars(b, e, n);
        if (ec != std::errc() || ptr != e) return false;
        out.Value =
            TValue::LongWord(n >= 1 && n <= static_cast<int>(children_.size()) ? children_[n - 1]->Ref() : 0);
        return true;
    }
    if (name == "PREEXZPE") {
        TScriptElement* previous = host_.Context().PreviousElement();
        out.Value = TValue::LongWord(previous ? previous->Ref() : 0);
        return true;
    }
    if (name == "ZPDB" && host_.Root()) {
        out.Value = host_.Root()->RefValue();
        return true;
    }
    return false;
}

bool TFakeElement::SetVar(const std::string& name, TVar& value) {
    // A quoted text id stores the text of that id, in the caller's record too.
    if (value.Value.IsString()) {
        const std::string& s = value.Value.RawString();
        if (s.size() >= 2 && s[0] == '"') {
            std::string text = host_.GetText(s.substr(1, s.size() - 2));
            if (!text.empty()) value.Value = TValue::String(text);
        }
    }
    auto traced = [&] {
        host_.trace.push_back("set " + id_ + "." + name + " = " + std::string(KindName(value.Value.Kind())) +
                              ":" + value.Value.AsText());
        return true;
    };
    const int i = vars_.IndexOf(name);
    if (i >= 0) {
        vars_.At(i).Value = value.Value;
        return traced();
    }
    const std::string upper = UpperCaseName(name);
    for (TVar& p : props_)
        if (p.Name == upper) {
            p.Value = value.Value;
            return traced();
        }
    return false;
}

TFakeHost::TFakeHost() : context_(this) {}

TFakeHost::~TFakeHost() {
    // Elements give their handles back to the context's registry, so they go first.
    elements_.clear();
}

TFakeElement* TFakeHost::Add(std::string id, std::string className, TFakeElement* parent) {
    elements_.push_back(std::make_unique<TFakeElement>(*this, std::move(id), std::move(className), parent));
    if (!parent && !root_) root_ = elements_.back().get();
    return elements_.back().get();
}

void TFakeHost::Destroy(TFakeElement* element) {
    std::erase_if(elements_, [&](const auto& e) { return e.get() == element; });
}

TFakeElement* TFakeHost::Find(const std::string& id) const {
    for (const auto& e : elements_)
        if (e->Id() == id) return e.get();
    return nullptr;
}

std::string TFakeHost::GetText(const std::string& id) {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

int TFakeHost::ReadScriptFile(const std::string& name, std::string& identity, std::string& content) {
    return ReadScriptFileIn(includeFolder, name, identity, content);
}

void BuildStandardTree(TFakeHost& host) {
    TFakeElement* doc = host.Add("ZPDB", "TZPDB", nullptr);
    TFakeElement* screen = host.Add("SCREEN1", "TZPScreen", doc);
    TFakeElement* obj1 = host.Add("OBJ1", "TZPImage", screen);
    obj1->SetProp("X", TValue::Integer(10));
    obj1->SetProp("Y", TValue::Integer(20));
    obj1->SetProp("Text", TValue::String("hello"));
    obj1->SetProp("Anim", TValue::Integer(0));
    TFakeElement* sub = host.Add("SUB", "TZPImage", obj1);
    sub->SetProp("X", TValue::Integer(1));
    TFakeElement* obj2 = host.Add("OBJ2", "TZPText", screen);
    obj2->SetProp("Text", TValue::String(""));
    host.Add("SCREEN2", "TZPScreen", doc);
}

}  // namespace zp::test
