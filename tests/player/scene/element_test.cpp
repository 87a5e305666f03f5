// SPDX-License-Identifier: MIT
#include "player/elements/image.h"
#include "player/elements/screen.h"
#include "player/elements/text.h"
#include "player/script/calc_pool.h"
#include "tests/player/scene/scene_test_support.h"

namespace zp::test {
namespace {

// Builds a small scene and checks how its elements answer to names, run scripts, pass visibility
// and layers through the tree, and restore or free themselves. SetUp makes a document with one
// screen, the images A and B on it and Inner inside A. Tests change that tree through setters,
// SetVar or scripts, then read it back, often through Show, which turns a named value into
// comparable text. The tree owns its elements, so the raw pointers kept here go stale when a test
// deletes a parent or frees the document.
class ElementTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The last argument is the element's key: later lookups by key expect A at 2 and Inner at
        // 4. A is made before B, so A is child 0 of the screen.
        screen = Make<TZPScreen>(doc, "Main", 1);
        a = Make<TZPImage>(screen, "A", 2);
        b = Make<TZPImage>(screen, "B", 3);
        inner = Make<TZPImage>(a, "Inner", 4);
        // Offsets are relative to the parent. Inner's absolute X is 100 + 10 + 1 = 111, and its
        // absolute Y is 20 + 2 = 22, as the screen's Y is not set.
        a->SetX(10);
        a->SetY(20);
        inner->SetX(1);
        inner->SetY(2);
        screen->SetX(100);
    }

    // Keeps a name that does not resolve ("unknown") apart from a reference that points at no
    // element ("ref:none"). Other values carry their kind, so an integer 2 and a string 2 give
    // different text.
    std::string Show(TZPElement* e, const std::string& name) {
        TVar v;
        if (!e->GetVar(name, v)) return "unknown";
        if (v.Value.IsElementRef()) {
            auto* target = doc->ElementOf(v.Value);
            return std::string("ref:") + (target ? target->IdText() : "none");
        }
        return std::string(KindName(v.Value.Kind())) + ":" + v.Value.AsText();
    }

    TZPScreen* screen = nullptr;
    TZPImage* a = nullptr;
    TZPImage* b = nullptr;
    TZPImage* inner = nullptr;
};

TEST_F(ElementTest, NamesResolveInOrder) {
    // Gives B a variable with the name of its sibling: asked of B, "A" yields 7, while the screen
    // still finds its child A.
    b->Vars().AddNew(TVar{"A", TValue::Integer(7)});
    doc->SetId("Doc");
    // MOUSEIN of B and CURSORAT both follow this one pointer, which is why CURSORAT gives B even
    // when A is asked.
    player->HoverElement = b;
    // Child numbers count from 1, so CHILD[1] is A. The numbers 0 and 99 give an empty reference,
    // but an index that is no number makes the name unknown. Case matters for the child's id ("a"
    // finds nothing) and not for the property ID.
    const struct {
        TZPElement* e;
        const char* name;
        const char* value;
    } cases[] = {
        {screen, "CHILD[1]", "ref:A"},
        {screen, "CHILD2", "ref:B"},
        {screen, "CHILD0", "ref:none"},
        {screen, "CHILD[99]", "ref:none"},
        {screen, "CHILD[X]", "unknown"},
        {screen, "CHILD", "unknown"},
        {screen, "CHILDCOUNT", "integer:2"},
        {b, "PARPOS", "integer:2"},
        {doc, "PARPOS", "unknown"},
        {doc, "PARENT", "unknown"},
        {inner, "PARENT", "ref:A"},
        {screen, "A", "ref:A"},
        {screen, "a", "unknown"},
        {b, "A", "integer:7"},
        {a, "ID", "string:A"},
        {a, "id", "string:A"},
        {a, "CLASS", "string:TZPIMAGE"},
        {a, "NIL", "ref:none"},
        {a, "SELF", "ref:A"},
        {a, "ZPDB", "ref:Doc"},
        {inner, "ABSX", "integer:111"},
        {inner, "ABSY", "integer:22"},
        {a, "CURSORATNIL", "byte:0"},
        {b, "MOUSEIN", "boolean:True"},
        {a, "CURSORAT", "ref:B"},
        {a, "CURSOR", "unknown"},
        {a, "TEXTSZ", "unknown"},
        {a, "NOSUCH", "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(c.e, c.name), c.value) << c.e->IdText() << " " << c.name;
}

TEST_F(ElementTest, NowVisLooksUpToTheScreen) {
    screen->SetVis(false);
    // The hidden screen does not count here: the look upwards covers Inner and A, and both are
    // still visible.
    EXPECT_EQ(Show(inner, "NOWVIS"), "boolean:True");
    a->SetVis(false);
    EXPECT_EQ(Show(inner, "NOWVIS"), "boolean:False");
    // The reverse case: with A shown again, Inner's own flag is enough to give False.
    inner->SetVis(false);
    a->SetVis(true);
    EXPECT_EQ(Show(inner, "NOWVIS"), "boolean:False");
}

class TextHost : public TZPSceneHost {
public:
    using TZPSceneHost::TZPSceneHost;
    // Knows a single id. For another one the test below expects the text to stay as it was
    // written, quotes included.
    std::string GetText(const std::string& id) override { return id == "Menu.Start" ? "Play" : ""; }
};

TEST_F(ElementTest, WritesGoToVariablesPropertiesAndSpecialNames) {
    TextHost host(*player);
    player->Script().SetHost(&host);
    // The quotes are part of the value. They mark it as a text id, which SetVar resolves through
    // the script host before storing it.
    TVar quoted{"TAG", TValue::String("\"Menu.Start\"")};
    ASSERT_TRUE(a->SetVar("TAG", quoted));
    EXPECT_EQ(a->Tag(), "Play");
    EXPECT_EQ(quoted.Value.RawString(), "Play");  // the caller's record too
    TVar unknownId{"TAG", TValue::String("\"Nope\"")};
    a->SetVar("TAG", unknownId);
    EXPECT_EQ(a->Tag(), "\"Nope\"");

    TVar cursor{"CURSOR", b->RefValue()};
    ASSERT_TRUE(a->SetVar("CURSOR", cursor));
    EXPECT_EQ(player->CursorElement, b);
    EXPECT_EQ(Show(a, "CURSOR"), "ref:B");
    TVar absx{"ABSX", TValue::Integer(150)};
    ASSERT_TRUE(inner->SetVar("ABSX", absx));
    EXPECT_EQ(inner->X(), 40);  // 150 - (100 + 10)
    TVar other{"NOSUCH", TValue::Integer(1)};
    EXPECT_FALSE(a->SetVar("NOSUCH", other));
    // The script engine holds a pointer to the local host, so the player's own goes back in before
    // that local is destroyed.
    player->Script().SetHost(&player->Host());
}

TEST_F(ElementTest, OrderWidensTheLayerRangesUpTheTree) {
    inner->SetOrder(5);
    // The casts give the braced list one element type, without which the loop could not deduce it.
    for (TZPElement* e : {static_cast<TZPElement*>(inner), static_cast<TZPElement*>(a),
                          static_cast<TZPElement*>(screen), static_cast<TZPElement*>(doc)}) {
        EXPECT_EQ(e->LayerLow(), 0) << e->IdText();
        EXPECT_EQ(e->LayerHigh(), 5) << e->IdText();
    }
    // B's -2 widens the document's range but not A's, because a range takes in an element's own
    // subtree and not its siblings.
    b->SetOrder(-2);
    EXPECT_EQ(doc->LayerLow(), -2);
    EXPECT_EQ(a->LayerLow(), 0);
}

TEST_F(ElementTest, InvisibleElementsWithMousedNotVisAreProcessedNotDrawn) {
    a->SetEventSource(evProcess, "RAN := 1");
    a->Vars().AddNew(TVar{"RAN", TValue::Integer(0)});
    a->SetVis(false);
    screen->Process();
    EXPECT_EQ(Var(a, "RAN"), TValue::Integer(0));
    a->SetMousedNotVis(true);
    screen->Process();
    EXPECT_EQ(Var(a, "RAN"), TValue::Integer(1));
    // The parent draws only visible children: the invisible one never loads its resources.
    screen->LoadResources();
    // LoadResources has just run, so both flags are cleared; a Loaded() that is true below must
    // come from Render.
    a->ResetLoaded();
    b->ResetLoaded();
    screen->Render(0, 0xFFFFFFFF, 0, 0);
    EXPECT_TRUE(b->Loaded());
    EXPECT_FALSE(a->Loaded());
}

TEST_F(ElementTest, ShowScriptsNestFourteenDeepAndTheFifteenthIsRefused) {
    a->Vars().AddNew(TVar{"RUNS", TValue::Integer(0)});
    a->Vars().AddNew(TVar{"AFTER", TValue::Integer(0)});
    // The script shows its own element, so it nests until the engine refuses. AFTER reaching 14
    // proves that the refusal does not abort the callers: each of the 14 runs goes on past its
    // inner Show.
    a->SetEventSource(evShow, "RUNS := RUNS + 1; Show(SELF); AFTER := AFTER + 1");
    a->Show();
    EXPECT_EQ(Var(a, "RUNS"), TValue::Integer(14));
    EXPECT_EQ(Var(a, "AFTER"), TValue::Integer(14));
    EXPECT_EQ(player->Script().Pool()->Depth(), 1);
}

TEST_F(ElementTest, InitKeepsTheScriptVariablesAndSkipsScreensThatDoNotInitialise) {
    // Neither name was declared beforehand; the assignments themselves create the two variables
    // counted below.
    a->SetEventSource(evInit, "LOCAL := 3; WHO := SELF");
    doc->Init();
    EXPECT_EQ(Var(a, "LOCAL"), TValue::Integer(3));
    EXPECT_EQ(Show(a, "WHO"), "ref:A");
    // The state reached is the initial one.
    EXPECT_EQ(a->InitialVars().Count(), 2);

    TZPScreen* off = Make<TZPScreen>(doc, "Off");
    TZPImage* offImage = Make<TZPImage>(off, "OffImage");
    offImage->SetEventSource(evInit, "LOCAL := 1");
    off->SetAutoInit(false);
    // With AutoInit off the screen still marks itself initialised but does not go down to its
    // children, so OffImage's script leaves no variable.
    off->Init();
    EXPECT_TRUE(off->Inited());
    EXPECT_FALSE(offImage->Inited());
    EXPECT_EQ(offImage->Vars().Count(), 0);
}

TEST_F(ElementTest, MouseInRunsTheElementsThenTheDocumentsScriptOnTheElement) {
    // SEEN is declared on A and not on the document, so "ref:A" shows both that SELF was A and
    // that the assignment landed in A's variables.
    doc->SetEventSource(evMouseIn, "SEEN := SELF");
    a->SetEventSource(evMouseIn, "FIRST := 1");
    a->Vars().AddNew(TVar{"SEEN", TValue::Integer(0)});
    a->Vars().AddNew(TVar{"FIRST", TValue::Integer(0)});
    a->MouseIn();
    EXPECT_EQ(Var(a, "FIRST"), TValue::Integer(1));
    EXPECT_EQ(Show(a, "SEEN"), "ref:A");
}

TEST_F(ElementTest, InitialValuesComeBackOnlyWhereTheyChanged) {
    a->SetTag("start");
    a->Vars().AddNew(TVar{"N", TValue::Integer(1)});
    // The snapshot holds the tag "start" and N = 1. LATER is added after it, so restoring removes
    // that variable.
    a->RememberInitial();
    a->SetTag("moved");
    a->Vars().SetValue("N", TValue::Integer(5));
    a->Vars().AddNew(TVar{"LATER", TValue::Integer(2)});
    // A second element takes key 2 over; restoring A's unchanged key must not take it back.
    TZPImage* twin = Make<TZPImage>(screen, "Twin", 2);
    EXPECT_EQ(doc->ElementByKey(2), twin);
    a->RestoreInitial();
    EXPECT_EQ(a->Tag(), "start");
    EXPECT_EQ(Var(a, "N"), TValue::Integer(1));
    EXPECT_FALSE(a->Vars().Exists("LATER"));
    EXPECT_EQ(doc->ElementByKey(2), twin);

    // A list restores only the names it holds.
    a->SetTag("again");
    a->SetId("Renamed");
    // The list is matched without regard to case: "tag" restores Tag, and the changed Id stays.
    a->RestoreInitial("tag");
    EXPECT_EQ(a->Tag(), "start");
    EXPECT_EQ(a->IdText(), "Renamed");
}

TEST_F(ElementTest, FreedElementsLeaveNoReferencesBehind) {
    player->HoverElement = inner;
    player->CurrentScreen = screen;
    ASSERT_EQ(doc->ElementByKey(4), inner);
    // Read before the delete, as Inner is gone afterwards and its number could not be fetched.
    const uint32_t ref = inner->Ref();
    delete a;  // frees Inner with it
    EXPECT_EQ(doc->ElementByKey(4), nullptr);
    EXPECT_EQ(doc->ElementByKey(2), nullptr);
    EXPECT_EQ(player->HoverElement, nullptr);
    EXPECT_EQ(player->Script().Registry().Find(ref), nullptr);
    EXPECT_EQ(screen->ChildCount(), 1);
    player->FreeDocument();
    EXPECT_EQ(player->CurrentScreen, nullptr);
}

TEST_F(ElementTest, BringToFrontMovesTheElementLast) {
    BringToFront(a);
    EXPECT_EQ(screen->Child(1), a);
    EXPECT_EQ(screen->Child(0), b);
    BringToFront(doc);  // no parent: nothing happens
    // The same move through a script, with the path in capitals although the screen's id is
    // "Main".
    EXPECT_TRUE(Run(a, "ToFront(ZPDB.MAIN.B)"));
    EXPECT_EQ(screen->Child(1), b);
}

}  // namespace
}  // namespace zp::test
