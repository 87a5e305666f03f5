// SPDX-License-Identifier: MIT
#include "player/scene/element.h"

#include "player/scene/convert.h"
#include "player/scene/db.h"
#include "player/scene/player.h"
#include "player/script/calc_pool.h"

#include <algorithm>

namespace zp {

namespace {

// A ";NAME;" list of wanted names; empty means every name.
class TNameFilter {
public:
    // The list gets a semicolon at each end, so that Wants can test every name the same way:
    // "x;rx" becomes ";X;RX;".
    explicit TNameFilter(std::string_view names) : all_(names.empty()) {
        if (all_) return;
        list_.reserve(names.size() + 2);
        list_ += ';';
        list_ += UpperCaseName(names);
        list_ += ';';
    }
    bool All() const { return all_; }
    // Whether the upper-case name is wanted; with `consume`, a listed name is used up by its first match.
    bool Wants(std::string_view upperName, bool consume) {
        if (all_) return true;
        // ";NAME;" in the list.
        for (size_t at = list_.find(upperName); at != std::string::npos; at = list_.find(upperName, at + 1)) {
            // A hit inside a longer name does not count: searching "X" in ";RX;X;" first finds the
            // X of RX, which has no semicolon before it, and goes on to the second.
            const size_t end = at + upperName.size();
            if (at == 0 || list_[at - 1] != ';' || end >= list_.size() || list_[end] != ';') continue;
            // Removes the name with its leading semicolon only; the one after it stays to open the
            // next name, so ";X;Y;" becomes ";Y;".
            if (consume) list_.erase(at - 1, upperName.size() + 1);
            return true;
        }
        return false;
    }

private:
    bool all_;
    std::string list_;
};

}  // namespace

// Makes an element without a parent, the top of a tree.
TZPElement::TZPElement(TZPPlayer& player) : TScriptElement(player.Script().Registry()), player_(player) {}

// The parent must not be null. It owns the new element from here on, since FreeChildren deletes
// it, and the element becomes the last child, drawn after its siblings.
TZPElement::TZPElement(TZPElement* parent)
    : TScriptElement(parent->Player().Script().Registry()), player_(parent->Player()) {
    doc_ = parent->doc_;
    parent_ = parent;
    parent->children_.push_back(this);
    // A constructor calls the base operation; no class's own SetVis has anything to do for a new element.
    TZPElement::SetVis(true);
    mousedVis_ = true;
}

TZPElement::~TZPElement() {
    // Children go first, while this element's list, document and player are still there for their
    // destructors to use.
    FreeChildren();
    if (parent_) {
        auto& siblings = parent_->children_;
        // Searched from the end because FreeChildren deletes the last child first, which is then
        // found at the first step.
        for (size_t i = siblings.size(); i-- > 0;) {
            if (siblings[i] == this) {
                siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    // The document skips this for itself: its own part of the object is already destroyed when
    // this base destructor runs.
    if (doc_ && doc_ != this) doc_->DropKey(key_, this);
    // From here on nothing may keep a pointer to this element, so the player and the script
    // context are made to let go of it.
    player_.Forget(this);
    TScriptContext& script = player_.Script();
    if (script.CurrentElement() == this) script.SetCurrentElement(nullptr);
    if (script.PreviousElement() == this) script.SetPreviousElement(nullptr);
}

void TZPElement::FreeChildren() {
    // Last first: each child takes itself off the end of the list.
    while (!children_.empty()) delete children_.back();
}

// Walks from the element's own class up through its bases; the comparison is exact, letter case
// included.
bool TZPElement::IsKindOf(std::string_view className) const {
    if (className == "TZPElement") return true;
    for (const TZPClass* c = &Class(); c; c = c->Base)
        if (c->Name == className) return true;
    return false;
}

void TZPElement::ToFront() {
    BringToFront(this);
}

void TZPElement::AbsolutePosition(int32_t& x, int32_t& y) const {
    x = GetAbsX();
    y = GetAbsY();
}

TZPElement* AsElement(TScriptElement* e) {
    return dynamic_cast<TZPElement*>(e);
}

// Gives -1 for an element without a parent.
int TZPElement::IndexInParent() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == this) return static_cast<int>(i);
    return -1;
}

int TZPElement::Depth() const {
    int depth = 0;
    for (const TZPElement* p = parent_; p; p = p->parent_) ++depth;
    return depth;
}

void TZPElement::SetKey(int32_t key) {
    // The document is told while key_ still holds the old key, so it gets both the old and the new
    // one.
    if (doc_) doc_->MoveKey(this, key_, key);
    key_ = key;
}

void TZPElement::NewKey() {
    if (!doc_) return;
    // Advances the document's counter and takes the result as the key. The sum is unsigned, so
    // after 2147483647 it wraps to the lowest negative number instead of overflowing.
    doc_->SetCurKey(static_cast<int32_t>(static_cast<uint32_t>(doc_->CurKey()) + 1));
    SetKey(doc_->CurKey());
    // The new key becomes the initial one too; otherwise RestoreInitial would bring back the key
    // remembered before.
    RememberInitial("KEY");
}

// The position is kept in rx_ with its fraction and rounded only on reading, so small moves add up
// instead of being lost.
int32_t TZPElement::X() const {
    return RoundHalfEven32(rx_);
}

int32_t TZPElement::Y() const {
    return RoundHalfEven32(ry_);
}

// Ranges only widen: after order 5 and then 2, the range still covers both. Too wide a range costs
// some needless visits, while too narrow a one would hide the element.
void TZPElement::SetOrder(int32_t v) {
    order_ = v;
    WidenLayers(v, v);
}

// Keeps the rule that Render and HitTest rely on to skip whole subtrees: a parent's layer range
// covers the ranges of its children.
void TZPElement::WidenLayers(int32_t low, int32_t high) {
    TZPElement* e = this;
    while (e) {
        const int32_t oldLow = e->layerLow_, oldHigh = e->layerHigh_;
        e->layerLow_ = std::min(e->layerLow_, low);
        // The element itself never ends the walk, even when its range did not change, because its
        // parent may not have that range yet.
        e->layerHigh_ = std::max(e->layerHigh_, high);
        // The parents already hold an unchanged range.
        if (e != this && e->layerLow_ == oldLow && e->layerHigh_ == oldHigh) break;
        low = e->layerLow_;
        high = e->layerHigh_;
        e = e->parent_;
    }
}

void TZPElement::AssignScript(TZPScript& script, const std::string& source) {
    script.Source = source;
    // Cleared first, so that with an empty source or no pool the old compiled script does not stay
    // beside the new source.
    script.Compiled.clear();
    if (source.empty()) return;
    if (TCalcPool* pool = player_.Script().Pool()) script.Compiled = pool->At(0).Prepare(source);
}

// Returns false when there is no pool to run the script.
bool TZPElement::RunScript(TZPElement* element, std::string_view eventName, const std::string& compiled,
                           TVarList* keep) {
    TCalcPool* pool = element->Player().Script().Pool();
    return pool && pool->RunScript(element, eventName, compiled, keep);
}

// An index out of range gives a shared empty value rather than an error. The reference points into
// the element's list, which a later RememberInitial may refill.
const TValue& TZPElement::InitialProp(int index) const {
    static const TValue kNone;
    if (index < 0 || static_cast<size_t>(index) >= initialProps_.size()) return kNone;
    return initialProps_[static_cast<size_t>(index)];
}

// Records the present variables and properties as the state RestoreInitial goes back to. An empty
// list records everything afresh; a list of names updates just those and keeps the rest.
void TZPElement::RememberInitial(std::string_view names) {
    TNameFilter wanted(names);
    const TZPClass& cls = Class();
    if (wanted.All()) initialVars_.Clear();
    // One slot for each class property, at the same index. Slots not recorded yet stay empty, and
    // RestoreInitial passes over empty ones.
    if (wanted.All() || initialProps_.size() != cls.Props.size())
        initialProps_.assign(cls.Props.size(), TValue());
    for (const TVar& v : vars_.Items()) {
        // Variables are matched before properties and use the name up, so where a variable and a
        // property share a name listed once, only the variable is recorded.
        if (!wanted.Wants(v.Name, true)) continue;
        if (!initialVars_.SetValue(v.Name, v.Value)) initialVars_.AddNew(v);
    }
    for (size_t i = 0; i < cls.Props.size(); ++i)
        if (wanted.Wants(cls.UpperNames[i], true)) initialProps_[i] = cls.Props[i].Get(*this);
}

void TZPElement::RestoreInitial(std::string_view names) {
    TNameFilter wanted(names);
    if (wanted.All()) {
        // A full restore also removes variables made since the recording; a restore by name only
        // sets or adds.
        vars_.Clear();
        for (const TVar& v : initialVars_.Items()) vars_.AddNew(v);
    } else {
        for (const TVar& v : initialVars_.Items()) {
            // Names are not used up here, so a variable and a property of the same name are both
            // restored.
            if (!wanted.Wants(v.Name, false)) continue;
            if (!vars_.SetValue(v.Name, v.Value)) vars_.AddNew(v);
        }
    }
    const TZPClass& cls = Class();
    // The second bound covers an element whose initial state was never recorded: its list is empty
    // and no property is touched.
    for (size_t i = 0; i < cls.Props.size() && i < initialProps_.size(); ++i) {
        const TValue& initial = initialProps_[i];
        if (initial.IsEmpty() || !wanted.Wants(cls.UpperNames[i], false)) continue;
        // Setters run only for real changes.
        if (!(cls.Props[i].Get(*this) == initial)) cls.Props[i].SetExact(*this, initial);
    }
}

void TZPElement::RememberInitialAll() {
    RememberInitial();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->RememberInitialAll();
}

void TZPElement::RestoreInitialAll() {
    RestoreInitial();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->RestoreInitialAll();
}

// Turns stored keys into live references. The elements referred to must already have their keys,
// as a target may be anywhere in the document; a key with no element becomes 0.
void TZPElement::ResolveKeyRefs() {
    for (int i = 0; i < vars_.Count(); ++i) {
        TValue& v = vars_.At(i).Value;
        if (!v.IsElementRef()) continue;
        // Key 0 is how a reference to nothing is stored.
        const int32_t key = static_cast<int32_t>(v.RawInt());
        const TZPElement* target = doc_ && key != 0 ? doc_->ElementByKey(key) : nullptr;
        v = TValue::LongWord(target ? target->Ref() : 0);
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->ResolveKeyRefs();
}

void TZPElement::ResetLoaded() {
    loaded_ = false;
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->ResetLoaded();
}

// Lets Init run again over the whole subtree.
void TZPElement::ClearInitedAll() {
    inited_ = false;
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->ClearInitedAll();
}

void TZPElement::SetAbsX(int32_t v) {
    // With the parent at absolute 100, a value of 130 gives X 30. The difference is taken in 64
    // bits and then wrapped, as a 32-bit subtraction could overflow.
    SetX(parent_ ? Wrap32(int64_t{v} - parent_->GetAbsX()) : v);
}

void TZPElement::SetAbsY(int32_t v) {
    SetY(parent_ ? Wrap32(int64_t{v} - parent_->GetAbsY()) : v);
}

// --- Virtual operations.

void TZPElement::SetVis(bool v) {
    vis_ = v;
}

void TZPElement::SetX(int32_t v) {
    rx_ = v;
}

void TZPElement::SetY(int32_t v) {
    ry_ = v;
}

// The base element has no size: setting one is ignored and reading gives 0.
void TZPElement::SetSizeX(int32_t) {}

void TZPElement::SetSizeY(int32_t) {}

int32_t TZPElement::GetSizeX() const {
    return 0;
}

int32_t TZPElement::GetSizeY() const {
    return 0;
}

int32_t TZPElement::GetAbsX() const {
    return parent_ ? Wrap32(int64_t{parent_->GetAbsX()} + X()) : X();
}

int32_t TZPElement::GetAbsY() const {
    return parent_ ? Wrap32(int64_t{parent_->GetAbsY()} + Y()) : Y();
}

// The base element is never hit itself; it only passes the question to its children, and a null
// result means none was hit.
TZPElement* TZPElement::HitTest(int32_t layer, int32_t x, int32_t y, int32_t margin, uint8_t threshold) {
    // A visible element takes part only with mousedVis_ and a hidden one only with mousedNotVis_;
    // a refusal shuts out the whole subtree.
    if (vis_ ? !mousedVis_ : !mousedNotVis_) return nullptr;
    if (layer < layerLow_ || layer > layerHigh_) return nullptr;
    // The point arrives in the parent's coordinates and is moved into this element's own: x 130
    // with X at 100 is passed to the children as 30.
    const int32_t cx = Wrap32(int64_t{x} - X()), cy = Wrap32(int64_t{y} - Y());
    // Last child first, the reverse of the order in Render, so the one drawn on top is hit first.
    for (size_t i = children_.size(); i-- > 0;) {
        if (i >= children_.size()) continue;  // a script reordered the children meanwhile
        if (TZPElement* hit = children_[i]->HitTest(layer, cx, cy, margin, threshold)) return hit;
    }
    return nullptr;
}

// Writes both coordinates directly, without going through SetX and SetY.
void TZPElement::SetPos(int32_t x, int32_t y) {
    rx_ = x;
    ry_ = y;
}

void TZPElement::Render(int32_t layer, uint32_t tint, double x, double y) {
    // Stands before the layer test, so the first call loads the media whichever layer is being
    // drawn.
    if (!loaded_) LoadResources();
    if (layer < layerLow_ || layer > layerHigh_) return;
    // Visibility is tested by the parent for its children, not by an element for itself, so a
    // direct caller has to test it. Positions are summed with their fractions.
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->vis_) children_[i]->Render(layer, tint, x + rx_, y + ry_);
}

void TZPElement::Process() {
    // A hidden element stops its whole subtree here, unless it still answers the mouse while
    // hidden.
    if (!vis_ && !mousedNotVis_) return;
    RunEvent(events_[evProcess], "Process");
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Process();
}

void TZPElement::Show() {
    RunEvent(events_[evShow], "Show");
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Show();
}

void TZPElement::MouseIn() {
    RunEvent(events_[evMouseIn], "ms_In");
    // After the element's own script, the document's script for the same event runs with this
    // element as its subject.
    if (doc_) RunScript(this, "ms_In", doc_->Event(evMouseIn).Compiled);
}

void TZPElement::MouseOut() {
    RunEvent(events_[evMouseOut], "ms_Out");
    if (doc_) RunScript(this, "ms_Out", doc_->Event(evMouseOut).Compiled);
}

void TZPElement::MouseDown() {
    RunEvent(events_[evMouseDown], "ms_Down");
}

void TZPElement::MouseUp() {
    RunEvent(events_[evMouseUp], "ms_Up");
}

void TZPElement::MouseMove() {
    RunEvent(events_[evMouseMove], "ms_Move");
}

void TZPElement::Update() {
    RunEvent(events_[evUpdate], "Update");
}

void TZPElement::Init() {
    if (inited_) return;
    // Set before the event, so an Init called again from the script returns at once.
    inited_ = true;
    // A screen that does not initialise itself keeps its subtree uninitialised too.
    if (IsClass(TZPClassId::Screen) && !autoInit_) return;
    // Init starts from no variables, and the script is handed this list.
    vars_.Clear();
    RunEvent(events_[evInit], "Init", &vars_);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Init();
}

// Runs the same Init script under another event name, but regardless of inited_ and autoInit_, and
// leaves inited_ as it was.
void TZPElement::InitPr() {
    vars_.Clear();
    RunEvent(events_[evInit], "InitPr", &vars_);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->InitPr();
}

void TZPElement::AfterLoad() {
    RunEvent(events_[evAfterLoad], "Load");
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->AfterLoad();
}

void TZPElement::AssignResourceProps() {
    const TZPClass& cls = Class();
    // Assigned even though the value is equal, unlike in RestoreInitial: here the setter's side
    // effect is the purpose.
    for (size_t i = 0; i < cls.Props.size(); ++i)
        if (cls.Resource[i]) cls.Props[i].SetExact(*this, cls.Props[i].Get(*this));
}

void TZPElement::LoadResources() {
    // Returns for the children too, so a child added under a loaded parent is loaded by its own
    // first Render.
    if (loaded_) return;
    // Assigning a resource property its own value makes its setter ask for the media again.
    AssignResourceProps();
    loaded_ = true;
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->LoadResources();
}

void TZPElement::FreeResources() {
    if (loaded_) AssignResourceProps();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->FreeResources();
}

// The last sibling is drawn last and hit first. Does nothing for null or for an element without a
// parent. Scripts can cause this reordering while the children are being walked, so such loops go
// by index and not by iterator.
void BringToFront(TZPElement* element) {
    if (!element || !element->ParentElement()) return;
    auto& siblings = element->ParentElement()->children_;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] != element) continue;
        siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
        siblings.push_back(element);
        return;
    }
}

// --- The base properties.

namespace props {

TZPProp Key() {
    return Access<&TZPElement::Key, &TZPElement::SetKey>("Key");
}
TZPProp Id() {
    return Access<&TZPElement::IdText, &TZPElement::SetId>("Id");
}
TZPProp X() {
    return Access<&TZPElement::X, &TZPElement::SetX>("X");
}
TZPProp Y() {
    return Access<&TZPElement::Y, &TZPElement::SetY>("Y");
}
TZPProp Vis() {
    return Access<&TZPElement::Vis, &TZPElement::SetVis>("Vis");
}
TZPProp MousedNotVis() {
    return Access<&TZPElement::MousedNotVis, &TZPElement::SetMousedNotVis>("MousedNotVis");
}
TZPProp MousedVis() {
    return Access<&TZPElement::MousedVis, &TZPElement::SetMousedVis>("MousedVis");
}
TZPProp NoMsZPDB() {
    return Access<&TZPElement::NoMsZPDB, &TZPElement::SetNoMsZPDB>("NoMsZPDB");
}
TZPProp Order() {
    return Access<&TZPElement::Order, &TZPElement::SetOrder>("Order");
}
TZPProp RX() {
    return Access<&TZPElement::RX, &TZPElement::SetRX>("rX");
}
TZPProp RY() {
    return Access<&TZPElement::RY, &TZPElement::SetRY>("rY");
}
TZPProp MsKeep() {
    return Access<&TZPElement::MsKeep, &TZPElement::SetMsKeep>("MsKeep");
}
TZPProp Tag() {
    return Access<&TZPElement::Tag, &TZPElement::SetTag>("Tag");
}
TZPProp NotSave() {
    return Access<&TZPElement::NotSave, &TZPElement::SetNotSave>("NotSave");
}
TZPProp AutoInit() {
    return Access<&TZPElement::AutoInit, &TZPElement::SetAutoInit>("AutoInit");
}

std::vector<TZPProp> Base() {
    return {Key(), Id(), X(), Y(), Vis()};
}

std::vector<TZPProp> ElementEvents() {
    return {Event<evVarRS>(),    Event<evInit>(),      Event<evAfterLoad>(), Event<evMouseIn>(),
            Event<evMouseOut>(), Event<evMouseMove>(), Event<evMouseDown>(), Event<evMouseUp>(),
            Event<evUpdate>(),   Event<evProcess>()};
}

// Joins the runs in the order given. A property's place in the result is its index in the initial
// values and the order in which RestoreInitial sets it.
std::vector<TZPProp> List(std::initializer_list<TPropRun> entries) {
    std::vector<TZPProp> all;
    for (const TPropRun& run : entries) all.insert(all.end(), run.Props.begin(), run.Props.end());
    return all;
}

// The base properties come first, so they are also restored before the class's own.
std::vector<TZPProp> WithBase(std::initializer_list<TPropRun> own) {
    std::vector<TZPProp> all = Base();
    for (const TPropRun& run : own) all.insert(all.end(), run.Props.begin(), run.Props.end());
    return all;
}

}  // namespace props

}  // namespace zp
