// SPDX-License-Identifier: MIT
#pragma once

#include "player/scene/class_table.h"
#include "player/script/script_element.h"
#include "player/script/var_list.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zp {

class TZPDB;
class TZPPlayer;
class TZPReader;
class TZPWriter;

// An event script: its source and the token text it was compiled to, which is what runs.
struct TZPScript {
    std::string Source;
    std::string Compiled;
};

// The event scripts every element carries, in the order of its fields.
enum TZPEvent : int {
    evMouseMove,
    evInit,
    evMouseUp,
    evVarRS,  // compiled, never run
    evMouseOut,
    evMouseIn,
    evAfterLoad,
    evMouseDown,
    evUpdate,
    evProcess,
    evShow,
    evRender,  // screens
    kEventCount
};

// The deepest nesting of element records a scene file may have. The operations on the tree recurse once per
// level, so a file cannot make them exhaust the stack; real scenes stay far below.
constexpr int kMaxTreeDepth = 256;

// The base of every scene element: its place in the tree, its key, position, visibility and drawing layers,
// its event scripts and how they run, the names scripts read and write on it, its initial values, and the
// default behaviour of the virtual operations the element classes override.
//
// Elements are made by the scene reader (or by a class's Create) under their parent, which owns them; they
// live until the document is freed. Scripts never make or free elements.
class TZPElement : public TScriptElement {
public:
    explicit TZPElement(TZPElement* parent);
    ~TZPElement() override;

    // --- Class.
    virtual const TZPClass& Class() const = 0;
    std::string ClassName() const override { return std::string(Class().Name); }
    bool IsClass(TZPClassId id) const { return Class().Id == id; }
    // True for the class itself and the classes it derives from.
    bool IsKindOf(std::string_view className) const override;

    // --- Tree.
    TScriptElement* Parent() const override { return parent_; }
    TZPElement* ParentElement() const { return parent_; }
    TZPDB* Document() const { return doc_; }
    TZPPlayer& Player() const { return player_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    TZPElement* Child(int index) const { return children_[static_cast<size_t>(index)]; }
    // The 0-based position among the parent's children; -1 without a parent.
    int IndexInParent() const;
    // Levels above this element (0 for the document and other elements without a parent).
    int Depth() const;

    // --- Published base values.
    std::string Id() const override { return id_; }
    const std::string& IdText() const { return id_; }
    void SetId(const std::string& v) { id_ = v; }
    const std::string& Tag() const { return tag_; }
    void SetTag(const std::string& v) { tag_ = v; }
    int32_t Key() const { return key_; }
    // Records the element in the document's key table under the new key (a later element with the same key
    // takes the entry over).
    void SetKey(int32_t key);
    // The document's CurKey rises by one and becomes the element's key, recorded again as its initial key.
    void NewKey();
    // The position rounded to the nearest integer, halves to even.
    int32_t X() const;
    int32_t Y() const;
    double RX() const { return rx_; }
    double RY() const { return ry_; }
    // The exact position, written directly (the rX, rY properties).
    void SetRX(double v) { rx_ = v; }
    void SetRY(double v) { ry_ = v; }
    bool Vis() const { return vis_; }
    bool MousedNotVis() const { return mousedNotVis_; }
    void SetMousedNotVis(bool v) { mousedNotVis_ = v; }
    bool MousedVis() const { return mousedVis_; }
    void SetMousedVis(bool v) { mousedVis_ = v; }
    bool NoMsZPDB() const { return noMsZPDB_; }
    void SetNoMsZPDB(bool v) { noMsZPDB_ = v; }
    bool MsKeep() const { return msKeep_; }
    void SetMsKeep(bool v) { msKeep_ = v; }
    bool NotSave() const { return notSave_; }
    void SetNotSave(bool v) { notSave_ = v; }
    bool AutoInit() const { return autoInit_; }
    void SetAutoInit(bool v) { autoInit_ = v; }
    int32_t Order() const { return order_; }
    // The layer the element draws on; widens the layer range of the element and of its ancestors.
    void SetOrder(int32_t v);
    int32_t LayerLow() const { return layerLow_; }
    int32_t LayerHigh() const { return layerHigh_; }
    // Widens the element's layer range, and its ancestors', to include low..high.
    void WidenLayers(int32_t low, int32_t high);

    // --- Event scripts.
    const TZPScript& Event(TZPEvent e) const { return events_[e]; }
    void SetEventSource(TZPEvent e, const std::string& source) { AssignScript(events_[e], source); }
    // Stores the source and its compilation by the first interpreter of the pool.
    void AssignScript(TZPScript& script, const std::string& source);
    // Runs compiled script text with `element` as the current element on the interpreter of the next nesting
    // depth. With `keep`, the variables the script leaves are added to it. False when the nesting limit
    // refused the run.
    static bool RunScript(TZPElement* element, std::string_view eventName, const std::string& compiled,
                          TVarList* keep = nullptr);
    bool RunEvent(const TZPScript& script, std::string_view eventName, TVarList* keep = nullptr) {
        return RunScript(this, eventName, script.Compiled, keep);
    }

    // --- Flags.
    bool Loaded() const { return loaded_; }
    void SetLoaded(bool v) { loaded_ = v; }
    bool Inited() const { return inited_; }
    void SetInited(bool v) { inited_ = v; }
    // Screens: reloaded when a screen switch completes.
    bool Resident() const { return resident_; }
    void SetResident(bool v) { resident_ = v; }
    // The element's scene-file record carried variables.
    bool HasFileVars() const { return fileVars_; }

    // --- Variables and initial values.
    TVarList& Vars() { return vars_; }
    const TVarList& Vars() const { return vars_; }
    const TVarList& InitialVars() const { return initialVars_; }
    // The recorded initial value of a property (by its index in the class table); empty when none was
    // recorded.
    const TValue& InitialProp(int index) const;
    // `names` is empty for all, else names separated by ";" (any case).
    void RememberInitial(std::string_view names = {});
    void RestoreInitial(std::string_view names = {});
    void RememberInitialAll();
    void RestoreInitialAll() override;
    // Variables holding element references read from a file hold keys; this makes them references.
    void ResolveKeyRefs();
    void ResetLoaded();
    void ClearInitedAll();
    void SetAbsX(int32_t v);
    void SetAbsY(int32_t v);

    // --- Property access by the class table.
    TValue GetProp(int index) const { return Class().Props[static_cast<size_t>(index)].Get(*this); }

    // --- Virtual operations, in slot order.
    virtual void SetVis(bool v);
    virtual void SetX(int32_t v);
    virtual void SetY(int32_t v);
    virtual void SetSizeX(int32_t v);
    virtual void SetSizeY(int32_t v);
    virtual int32_t GetSizeX() const;
    virtual int32_t GetSizeY() const;
    virtual int32_t GetAbsX() const;
    virtual int32_t GetAbsY() const;
    // x, y in the parent's coordinates.
    virtual TZPElement* HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold);
    void SetPos(int32_t x, int32_t y) override;
    // Reads the element's scene-file record, which starts at the stream's position and is `size` bytes long,
    // creating its children. A damaged record ends its reading where the damage is (what was read stays) and
    // is noted on the document; the stream is left at the record's end.
    virtual void LoadFromStream(TZPReader& stream, bool keepKeys, int32_t size);
    // x, y: the parent's origin on the screen; tint: ARGB multiplied into the drawing.
    virtual void Render(int32_t layer, uint32_t tint, double x, double y);
    void Process() override;
    void Show() override;
    virtual void MouseIn();
    virtual void MouseOut();
    void MouseDown() override;
    void MouseUp() override;
    void MouseMove() override;
    void Update() override;
    virtual void Init();
    void InitPr() override;
    virtual void AfterLoad();
    virtual void LoadResources();
    virtual void FreeResources();
    bool GetVar(const std::string& name, TVar& out) override;
    bool SetVar(const std::string& name, TVar& value) override;
    void ToFront() override;
    void AbsolutePosition(int32_t& x, int32_t& y) const override;

    // --- Operations of particular classes, which the document asks of any element.
    // The text typed characters edit while the element has the focus; nullptr for classes without one.
    virtual const std::string* TypedText() const { return nullptr; }
    virtual void SetTypedText(const std::string& /*text*/) {}
    // Before a screen switch: a screen that always loads becomes resident and registers its pictures.
    virtual void Preload() {}

    // --- Save state: the element's records, then its children's.
    void WriteState(TZPWriter& out);

protected:
    // The special names a class adds (texts: TEXTSZ, LINECOUNT); false for a name it does not know.
    virtual bool ClassSpecialVar(const std::string& /*name*/, TValue& /*v*/) const { return false; }

    // The document: no parent; the document's constructor makes it its own document.
    explicit TZPElement(TZPPlayer& player);
    // Frees the children, last first. The document calls it before its own members go.
    void FreeChildren();
    // Reads the part of a record after the class name (values, variables, children). False when the record
    // is damaged; `what` then says how.
    bool ReadRecordBody(TZPReader& stream, bool keepKeys, std::string& what);

private:
    friend TZPDB;
    friend void BringToFront(TZPElement* element);
    bool SpecialVar(const std::string& name, TVar& out);
    void AssignResourceProps();
    bool ReadVariables(TZPReader& stream, std::string& what);
    bool ReadChild(TZPReader& stream, bool keepKeys, std::string& what);

    TZPPlayer& player_;
    bool loaded_ = false;
    bool mousedNotVis_ = false;
    TZPScript events_[kEventCount];
    bool mousedVis_ = false;
    bool noMsZPDB_ = false;
    int32_t order_ = 0;
    bool msKeep_ = false;
    bool notSave_ = false;
    bool autoInit_ = true;
    bool inited_ = false;
    bool fileVars_ = false;
    int32_t layerHigh_ = 0;
    int32_t layerLow_ = 0;
    TVarList initialVars_;
    std::vector<TValue> initialProps_;  // by property index; empty values were never recorded
    TVarList vars_;
    bool resident_ = false;
    TZPDB* doc_ = nullptr;
    TZPElement* parent_ = nullptr;
    std::string id_;
    std::string tag_;
    int32_t key_ = 0;
    double rx_ = 0;
    double ry_ = 0;
    bool vis_ = false;
    std::vector<TZPElement*> children_;  // owned; drawing order
};

// Moves the element to the end of its parent's children, so it draws last and is hit first. Nothing happens
// for an element without a parent.
void BringToFront(TZPElement* element);

// The scene element behind a script element when it is of the class `id` or derived from it; nullptr
// otherwise.
TZPElement* AsElement(TScriptElement* e);
template <class T>
T* ElementOf(TScriptElement* e, TZPClassId id) {
    TZPElement* el = AsElement(e);
    return el && el->IsKindOf(ClassOf(id).Name) ? static_cast<T*>(el) : nullptr;
}

// Makes an element of class T under the parent and records its initial values (every class's Create).
template <class T>
TZPElement* MakeElement(TZPElement* parent) {
    TZPElement* e = new T(parent);
    e->RememberInitial();
    return e;
}

namespace props {

// The published names of the event scripts, by event.
inline constexpr std::array<std::string_view, kEventCount> kEventPropNames{
    "exMouseMove", "exInit",      "exMouseUp", "exVarRS",   "exMouseOut", "exMouseIn",
    "exAfterLoad", "exMouseDown", "exUpdate",  "exProcess", "exShow",     "exRender"};

// An event script of the base.
template <TZPEvent E>
TZPProp Event() {
    TZPProp p;
    p.Name = kEventPropNames[E];
    p.Kind = TZPKind::String;
    p.GetString = [](const TZPElement& e) { return e.Event(E).Source; };
    p.SetString = [](TZPElement& e, const std::string& v) { e.SetEventSource(E, v); };
    return p;
}

// A script of a class's own, kept in a TZPScript member.
template <auto Member>
TZPProp Script(std::string_view name) {
    using C = typename TMemberOf<decltype(Member)>::Class;
    TZPProp p;
    p.Name = name;
    p.Kind = TZPKind::String;
    p.GetString = [](const TZPElement& e) { return (static_cast<const C&>(e).*Member).Source; };
    p.SetString = [](TZPElement& e, const std::string& v) { e.AssignScript(static_cast<C&>(e).*Member, v); };
    return p;
}

// The base values every class publishes somewhere in its list.
TZPProp Key();
TZPProp Id();
TZPProp X();
TZPProp Y();
TZPProp Vis();
TZPProp MousedNotVis();
TZPProp MousedVis();
TZPProp NoMsZPDB();
TZPProp Order();
TZPProp RX();
TZPProp RY();
TZPProp MsKeep();
TZPProp Tag();
TZPProp NotSave();
TZPProp AutoInit();

// The event scripts of the classes that draw and take the mouse (images, texts, shapes, embedded screens),
// which publish them together in this order: exVarRS, exInit, exAfterLoad, exMouseIn, exMouseOut,
// exMouseMove, exMouseDown, exMouseUp, exUpdate, exProcess.
std::vector<TZPProp> ElementEvents();

// One entry of a property list as a class writes it: a property, or a run of properties published together.
struct TPropRun {
    TPropRun(TZPProp prop) : Props{std::move(prop)} {}
    TPropRun(std::vector<TZPProp> props) : Props(std::move(props)) {}
    std::vector<TZPProp> Props;
};

// The entries in order, runs spliced in.
std::vector<TZPProp> List(std::initializer_list<TPropRun> entries);
// Key, Id, X, Y, Vis: the first five of every class.
std::vector<TZPProp> Base();
// The first five, then the class's own properties.
std::vector<TZPProp> WithBase(std::initializer_list<TPropRun> own);

}  // namespace props

}  // namespace zp
