// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/var.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zp {

class TScriptElement;

// What the pixel built-ins need of an image element's picture: the size of one frame, the number of frames
// and the frame the image shows (its Anim property).
struct TImagePicture {
    int Width = 0;
    int Height = 0;
    int Frames = 0;
    int Frame = 0;
};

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
    // True for the element's class and the classes it derives from. The default compares the class name.
    virtual bool IsKindOf(std::string_view className) const { return ClassName() == className; }

    // --- What the element built-ins do to an element. The defaults do nothing; the scene's element classes
    // override what their class does. The built-ins check classes first (with IsKindOf or ClassName), so an
    // operation of a particular class is only asked of an element of that class.
    virtual void Show() {}
    virtual void Update() {}
    virtual void Process() {}
    virtual void MouseDown() {}
    virtual void MouseUp() {}
    virtual void MouseMove() {}
    // Runs the element's init script again with fresh variables, then its children's.
    virtual void InitPr() {}
    // Returns the element and its descendants to their recorded initial values.
    virtual void RestoreInitialAll() {}
    virtual void SetPos(int32_t /*x*/, int32_t /*y*/) {}
    // Moves the element to the end of its parent's children; nothing without a parent.
    virtual void ToFront() {}
    virtual void AbsolutePosition(int32_t& x, int32_t& y) const { x = y = 0; }

    // An image list (TZPImList), given an image (TZPImage).
    virtual void ListAdd(TScriptElement* /*image*/) {}
    virtual void ListRemoveById(const std::string& /*id*/) {}
    virtual void ListRemoveElement(TScriptElement* /*image*/) {}
    // An animation (TZPAnim): AnimStart goes to position 0, activates, shows and runs its start script;
    // AnimPlay activates, restarts at 0 from its last position, shows, and runs no script.
    virtual void AnimStart() {}
    virtual void AnimPlay() {}
    // A particle effect (TZPEffect). EffectBreak also drops the particles. EffectAdvance moves the particles
    // on by `time` (in logic ticks; the effect scales it by its speed).
    virtual void EffectStart() {}
    virtual void EffectStop() {}
    virtual void EffectBreak() {}
    virtual void EffectAdvance(double /*time*/) {}
    // A shape (TZPShape): renders into its target.
    virtual void RenderToTarget() {}
    // A filtered shape (TZPShapeEff).
    virtual void AddFilter(int32_t /*filter*/, double /*p1*/, double /*p2*/, double /*p3*/) {}
    // An image (TZPImage) whose picture is in the image cache: false when there is none. PictureArgb is
    // asked only for pixels inside the picture (see ReadImagePixel).
    virtual bool ImagePicture(TImagePicture&) const { return false; }
    virtual uint32_t PictureArgb(int /*frame*/, int /*x*/, int /*y*/) const { return 0; }

private:
    TElementRegistry& registry_;
    uint32_t ref_;
};

}  // namespace zp
