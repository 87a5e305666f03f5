// SPDX-License-Identifier: MIT
#include "tests/player/script/fake_element.h"

#include "player/script/calc_pool.h"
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
    // Children are kept in order of creation, and CHILD[n] counts in that order.
    if (parent_) parent_->children_.push_back(this);
}

// Unlike SetVar this creates a missing property, resolves no text ids and leaves no trace line, so
// tests can prepare an element unnoticed. Names are stored in upper case and an existing one is
// overwritten, so a name occurs at most once.
void TFakeElement::SetProp(const std::string& name, TValue value) {
    const std::string upper = UpperCaseName(name);
    for (TVar& p : props_)
        if (p.Name == upper) {
            p.Value = std::move(value);
            return;
        }
    props_.push_back(TVar{upper, std::move(value)});
}

// A missing property gives a default-constructed value, not an error.
TValue TFakeElement::Prop(const std::string& name) const {
    const std::string upper = UpperCaseName(name);
    for (const TVar& p : props_)
        if (p.Name == upper) return p.Value;
    return {};
}

// The first match wins: script variables, then properties, children and finally the built-in
// names. A property therefore hides a child with the same id. Child ids and built-in names are
// compared with `name` as it stands, so callers must pass it in upper case.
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
    // NIL is the longword 0, the same value CHILD[n] and PREEXZPE give when there is no element.
    if (name == "NIL") {
        out.Value = TValue::LongWord(0);
        return true;
    }
    if (name == "SELF") {
        out.Value = RefValue();
        return true;
    }
    // On an element without a parent this falls through and PARENT ends as an unknown name, not as
    // 0.
    if (name == "PARENT" && parent_) {
        out.Value = parent_->RefValue();
        return true;
    }
    if (name == "CHILDCOUNT") {
        out.Value = TValue::Integer(static_cast<int32_t>(children_.size()));
        return true;
    }
    // The index sits between the 6 characters of the prefix and the closing bracket. For
    // "CHILD[2]" the parser sees just "2" and yields children_[1].
    if (name.rfind("CHILD[", 0) == 0 && name.back() == ']') {
        int n = 0;
        const char* b = name.data() + 6;
        const char* e = name.data() + name.size() - 1;
        auto [ptr, ec] = std::from_chars(b, e, n);
        // The number must fill the brackets completely. "CHILD[]", "CHILD[1X]" or a number too
        // large for an int make the name unknown.
        if (ec != std::errc() || ptr != e) return false;
        // Indices start at 1. A well-formed index outside the list still succeeds and reads 0, so
        // with two children CHILD[0] and CHILD[3] are both 0.
        out.Value =
            TValue::LongWord(n >= 1 && n <= static_cast<int>(children_.size()) ? children_[n - 1]->Ref() : 0);
        return true;
    }
    if (name == "PREEXZPE") {
        TScriptElement* previous = host_.Context().PreviousElement();
        out.Value = TValue::LongWord(previous ? previous->Ref() : 0);
        return true;
    }
    // ZPDB is reachable from any element, whatever its place in the tree, once the host has a
    // root.
    if (name == "ZPDB" && host_.Root()) {
        out.Value = host_.Root()->RefValue();
        return true;
    }
    return false;
}

// Stores only into a variable or property that already exists; otherwise it returns false and
// traces nothing. Children and built-in names cannot be assigned.
bool TFakeElement::SetVar(const std::string& name, TVar& value) {
    // A quoted text id stores the text of that id, in the caller's record too.
    if (value.Value.IsString()) {
        const std::string& s = value.Value.RawString();
        // For the 7 characters "HELLO" with its quotes, substr(1, 5) gives the bare id. An id
        // without text leaves the value as it was.
        if (s.size() >= 2 && s[0] == '"') {
            std::string text = host_.GetText(s.substr(1, s.size() - 2));
            if (!text.empty()) value.Value = TValue::String(text);
        }
    }
    // Called after the store, so the line shows the value after a text id was resolved, for
    // example "set OBJ1.ANIM = integer:1". The name is printed as the caller passed it.
    auto traced = [&] {
        host_.trace.push_back("set " + id_ + "." + name + " = " + std::string(KindName(value.Value.Kind())) +
                              ":" + value.Value.AsText());
        return true;
    };
    // Variables come before properties, as in GetVar, so a write reaches the same entry that a
    // read returns.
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

// The returned pointer is borrowed. It stays valid as more elements are added, because growing the
// vector moves only the owning pointers. The first element without a parent becomes the root, and
// later ones do not replace it.
TFakeElement* TFakeHost::Add(std::string id, std::string className, TFakeElement* parent) {
    elements_.push_back(std::make_unique<TFakeElement>(*this, std::move(id), std::move(className), parent));
    if (!parent && !root_) root_ = elements_.back().get();
    return elements_.back().get();
}

// Deletes the element at once, so pointers to it that a test still holds must not be used
// afterwards. A pointer the host does not own changes nothing.
void TFakeHost::Destroy(TFakeElement* element) {
    std::erase_if(elements_, [&](const auto& e) { return e.get() == element; });
}

// Ids are compared exactly, letter case included. With duplicate ids the one added first is found,
// and an unknown id gives null.
TFakeElement* TFakeHost::Find(const std::string& id) const {
    for (const auto& e : elements_)
        if (e->Id() == id) return e.get();
    return nullptr;
}

// The class rule lives in the host, so a question asked of the element and one asked of the host
// get the same answer.
bool TFakeElement::IsKindOf(std::string_view className) const {
    return TFakeHost::IsKindOf(this, className);
}
void TFakeElement::Show() {
    host_.Show(this);
}
void TFakeElement::Update() {
    host_.Update(this);
}
void TFakeElement::Process() {
    host_.Process(this);
}
void TFakeElement::MouseDown() {
    host_.MouseDown(this);
}
void TFakeElement::MouseUp() {
    host_.MouseUp(this);
}
void TFakeElement::MouseMove() {
    host_.MouseMove(this);
}
void TFakeElement::InitPr() {
    host_.InitPr(this);
}
void TFakeElement::RestoreInitialAll() {
    host_.RestoreInitialAll(this);
}
void TFakeElement::SetPos(int32_t x, int32_t y) {
    host_.SetPos(this, x, y);
}
void TFakeElement::ToFront() {
    host_.ToFront(this);
}
void TFakeElement::AbsolutePosition(int32_t& x, int32_t& y) const {
    host_.AbsolutePosition(this, x, y);
}
void TFakeElement::ListAdd(TScriptElement* image) {
    host_.ListAdd(this, image);
}
void TFakeElement::ListRemoveById(const std::string& id) {
    host_.ListRemoveById(this, id);
}
void TFakeElement::ListRemoveElement(TScriptElement* image) {
    host_.ListRemoveElement(this, image);
}
void TFakeElement::AnimStart() {
    host_.AnimStart(this);
}
void TFakeElement::AnimPlay() {
    host_.AnimPlay(this);
}
void TFakeElement::EffectStart() {
    host_.EffectStart(this);
}
void TFakeElement::EffectStop() {
    host_.EffectStop(this);
}
void TFakeElement::EffectBreak() {
    host_.EffectBreak(this);
}
void TFakeElement::EffectAdvance(double time) {
    host_.EffectAdvance(this, time);
}
void TFakeElement::RenderToTarget() {
    host_.RenderToTarget(this);
}
void TFakeElement::AddFilter(int32_t filter, double p1, double p2, double p3) {
    host_.AddFilter(this, filter, p1, p2, p3);
}
// The fake's picture reads the element's ANIM as a script would, which is not a const operation.
bool TFakeElement::ImagePicture(TImagePicture& out) const {
    return host_.ImagePicture(const_cast<TFakeElement*>(this), out);
}
uint32_t TFakeElement::PictureArgb(int frame, int x, int y) const {
    return host_.PictureArgb(const_cast<TFakeElement*>(this), frame, x, y);
}

// An unknown id gives an empty string, which SetVar takes as "no such text".
std::string TFakeHost::GetText(const std::string& id) {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

int TFakeHost::ReadScriptFile(const std::string& name, std::string& identity, std::string& content) {
    return ReadScriptFileIn(includeFolder, name, identity, content);
}

// A null element is written as "-", so the line keeps its shape.
void TFakeHost::Record(const char* what, TScriptElement* e) {
    trace.push_back(std::string(what) + " " + (e ? e->Id() : std::string("-")));
}

bool TFakeHost::IsKindOf(const TScriptElement* element, std::string_view className) {
    if (!element) return false;
    // The one derivation the tests need: a filtered shape is a shape.
    const std::string own = element->ClassName();
    return own == className || (own == "TZPShapeEff" && className == "TZPShape");
}

// The line is recorded before the event script runs, so whatever the script does appears after it
// in the trace. The script is found under the exact key "Show".
void TFakeHost::Show(TScriptElement* e) {
    Record("Show", e);
    auto* element = dynamic_cast<TFakeElement*>(e);
    if (!element || !context_.Pool()) return;
    auto it = element->scripts.find("Show");
    // This runs a script from within the script that called Show, which lets tests check that the
    // outer one continues properly afterwards.
    if (it != element->scripts.end()) context_.Pool()->RunScript(element, "Show", it->second);
}

void TFakeHost::SetPos(TScriptElement* e, int32_t x, int32_t y) {
    trace.push_back("SetPos " + e->Id() + " " + std::to_string(x) + " " + std::to_string(y));
}

// Elements without an entry in `positions` are at (0, 0); parents are not added in.
void TFakeHost::AbsolutePosition(const TScriptElement* e, int32_t& x, int32_t& y) {
    auto it = positions.find(e->Id());
    x = it == positions.end() ? 0 : it->second.first;
    y = it == positions.end() ? 0 : it->second.second;
}

// No list is kept, so adding the same image twice just gives two lines.
void TFakeHost::ListAdd(TScriptElement* list, TScriptElement* image) {
    trace.push_back("ListAdd " + list->Id() + " " + image->Id());
}

// The quotes around the id tell this line from ListRemoveElement's.
void TFakeHost::ListRemoveById(TScriptElement* list, const std::string& id) {
    trace.push_back("ListRemoveById " + list->Id() + " '" + id + "'");
}

void TFakeHost::ListRemoveElement(TScriptElement* list, TScriptElement* image) {
    trace.push_back("ListRemoveElement " + list->Id() + " " + image->Id());
}

void TFakeHost::EffectAdvance(TScriptElement* e, double time) {
    trace.push_back("EffectAdvance " + e->Id() + " " + FloatToText(time));
}

// The three parameters are always printed, so AddFilter(FSHAPE, 3, 1.5) shows the zeros its caller
// filled in: "3 1.5 0 0".
void TFakeHost::AddFilter(TScriptElement* e, int32_t filter, double p1, double p2, double p3) {
    trace.push_back("AddFilter " + e->Id() + " " + std::to_string(filter) + " " + FloatToText(p1) + " " +
                    FloatToText(p2) + " " + FloatToText(p3));
}

// Returns false and leaves `out` untouched for an element without a picture. The frame comes from
// ANIM, or is 0 if that cannot be read, and is passed on unchecked: with 2 frames and ANIM = 2 the
// caller receives frame 2 and must reject it.
bool TFakeHost::ImagePicture(TScriptElement* e, TImagePicture& out) {
    auto it = pictures.find(e->Id());
    if (it == pictures.end()) return false;
    out.Width = it->second.Width;
    out.Height = it->second.Height;
    out.Frames = it->second.Frames;
    TVar anim;
    int32_t frame = 0;
    if (e->GetVar("ANIM", anim)) anim.Value.ToInteger(frame);
    out.Frame = frame;
    return true;
}

uint32_t TFakeHost::PictureArgb(TScriptElement* e, int frame, int x, int y) {
    // The element must have an entry in `pictures`, since at() throws otherwise. ImagePicture
    // returning true guarantees one.
    TFakePicture& p = pictures.at(e->Id());
    // The library asks only for pixels inside the picture; anything else is a fault worth seeing.
    if (frame < 0 || frame >= p.Frames || x < 0 || x >= p.Width || y < 0 || y >= p.Height) {
        // Recorded even when tracePixels is off, so a stray read breaks the comparison of any
        // traced test.
        trace.push_back("PictureArgb outside the picture");
        return 0xDEADBEEF;
    }
    if (tracePixels)
        trace.push_back("PictureArgb " + e->Id() + " " + std::to_string(frame) + " " + std::to_string(x) +
                        " " + std::to_string(y));
    return p.At(frame, x, y);
}

namespace {

// The common form of both switch lines: the screen or "-", then the further elements in the order
// given, none of which may be null. An example is "PrepareSwitch SCREEN2 SCREEN1 OBJ1".
std::string SwitchLine(const char* what, const TScriptElement* screen,
                       const std::vector<TScriptElement*>& more) {
    std::string line = what;
    line.append(" ").append(screen ? screen->Id() : "-");
    for (const TScriptElement* e : more) line.append(" ").append(e->Id());
    return line;
}

}  // namespace

void TFakeHost::PrepareSwitch(TScriptElement& screen, const std::vector<TScriptElement*>& more) {
    trace.push_back(SwitchLine("PrepareSwitch", &screen, more));
}

// Unlike PrepareSwitch this takes a pointer, because a switch may be requested without a screen;
// that reads "SwitchNow - quiet" when events are off.
void TFakeHost::SwitchNow(TScriptElement* screen, const std::vector<TScriptElement*>& more, bool withEvents) {
    trace.push_back(SwitchLine("SwitchNow", screen, more).append(withEvents ? " events" : " quiet"));
}

// The position is printed only if one was given, so a start at 0 ("at 0") differs from a start
// without a position.
void TFakeHost::PlayMusic(const std::string& id, bool hasPosition, int32_t position) {
    trace.push_back("PlayMusic " + id + (hasPosition ? " at " + std::to_string(position) : std::string()));
}

// A fixed answer, so tests can compare a script's result exactly.
int32_t TFakeHost::MusicPosition(const std::string& id) {
    trace.push_back("MusicPosition " + id);
    return 4410;
}

// Nothing is opened; the call is recorded and reported as successful.
bool TFakeHost::OpenWebPage(const std::string& address) {
    trace.push_back("OpenWebPage " + address);
    return true;
}

// ZPDB must be added first, because the first element without a parent becomes the root. The order
// also sets the indices: on SCREEN1, CHILD[1] is OBJ1 and CHILD[2] is OBJ2, and elements a test
// adds come after them.
void BuildStandardTree(TFakeHost& host) {
    TFakeElement* doc = host.Add("ZPDB", "TZPDB", nullptr);
    TFakeElement* screen = host.Add("SCREEN1", "TZPScreen", doc);
    TFakeElement* obj1 = host.Add("OBJ1", "TZPImage", screen);
    obj1->SetProp("X", TValue::Integer(10));
    obj1->SetProp("Y", TValue::Integer(20));
    obj1->SetProp("Text", TValue::String("hello"));
    obj1->SetProp("Anim", TValue::Integer(0));
    // SUB belongs to OBJ1, so a lookup on SCREEN1 itself does not find it; its X of 1 differs from
    // OBJ1's 10, which shows whose property was read.
    TFakeElement* sub = host.Add("SUB", "TZPImage", obj1);
    sub->SetProp("X", TValue::Integer(1));
    TFakeElement* obj2 = host.Add("OBJ2", "TZPText", screen);
    obj2->SetProp("Text", TValue::String(""));
    host.Add("SCREEN2", "TZPScreen", doc);
}

}  // namespace zp::test
