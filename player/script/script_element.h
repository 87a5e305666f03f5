// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/var.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zp {

class TScriptElement;

// Element references held in script values are 32-bit handles (the longword kind), never addresses. Every
// element takes a non-zero handle when it is made and gives it back when it dies, so a script that keeps a
// reference, or writes "@<number>.", can only ever reach a live element or nothing.
class TElementRegistry {
public:
    TElementRegistry() = default;
    TElementRegistry(const TElementRegistry&) = delete;
    TElementRegistry& operator=(const TElementRegistry&) = delete;

    // The live element of a handle; nullptr for 0, unknown and dropped handles.
    TScriptElement* Find(uint32_t handle) const;
    size_t Count() const { return elements_.size(); }

private:
    friend class TScriptElement;
    uint32_t Add(TScriptElement* element);
    void Drop(uint32_t handle);

    std::unordered_map<uint32_t, TScriptElement*> elements_;
    uint32_t last_ = 0;
};

// What the interpreter needs of a scene element. The scene player's element base class implements it; the
// tests use a small fake tree.
//
// Names arrive upper-cased (ASCII only). GetVar answers the element's variables, published properties,
// children by Id and its special names (an element reference is a longword holding the element's Ref());
// SetVar stores into a variable or property, and may replace a quoted text id in `value` by its text (the
// caller's record then sees the text too). Both return false for names the element does not know.
class TScriptElement {
public:
    explicit TScriptElement(TElementRegistry& registry) : registry_(registry), ref_(registry.Add(this)) {}
    virtual ~TScriptElement() { registry_.Drop(ref_); }

    TScriptElement(const TScriptElement&) = delete;
    TScriptElement& operator=(const TScriptElement&) = delete;

    // The element's handle, never 0.
    uint32_t Ref() const { return ref_; }
    TValue RefValue() const { return TValue::LongWord(ref_); }

    virtual bool GetVar(const std::string& name, TVar& out) = 0;
    virtual bool SetVar(const std::string& name, TVar& value) = 0;
    // nullptr for the document.
    virtual TScriptElement* Parent() const = 0;
    // For messages: the element's Id and its class name ("TZPImage").
    virtual std::string Id() const = 0;
    virtual std::string ClassName() const = 0;

private:
    TElementRegistry& registry_;
    uint32_t ref_;
};

}  // namespace zp
