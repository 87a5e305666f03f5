// SPDX-License-Identifier: MIT
// Level functions: the progress of level screens, the list of found objects and the stars, called from
// scripts as the scenes call them.
#include "player/elements/anim.h"
#include "player/elements/image.h"
#include "player/elements/screen.h"
#include "player/elements/text.h"
#include "player/levels/level_functions.h"
#include "player/scene/db.h"
#include "player/script/random.h"

#include "tests/player/elements/element_fixture.h"

#include <cmath>
#include <tuple>

namespace zp::test {
namespace {

// A prefix and a number (appended: GCC 12 at -O3 warns falsely about a literal + to_string).
std::string Named(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// Registers the level functions with the script host, so a test can call them by name from a
// script run on the document, then read the result back from element variables. The suites below
// derive from it and add the scene their functions expect.
class LevelTest : public ElementTest {
protected:
    // The registrar list is the hook through which the element fixture learns of script functions.
    // RegisterLevelFunctions is the one entry the tests in this file need.
    std::vector<TScriptContext::TRegistrar> MoreFunctions() const override { return {&RegisterLevelFunctions}; }
    // Makes an image without a picture. That is enough for the functions that look only at ids,
    // tags, visibility and variables; tests that need a size or pixels set a picture afterwards.
    TZPImage* Image(TZPElement* parent, const std::string& id, const std::string& tag = {}) {
        auto* image = Make<TZPImage>(parent, id);
        image->SetTag(tag);
        return image;
    }
    // Adds a new variable to an element, which a scene would normally declare. Tests change a
    // variable that already exists through SetVar instead.
    static void AddVar(TZPElement* e, const std::string& name, TValue value) {
        TVar v;
        v.Name = name;
        v.Value = std::move(value);
        e->Vars().AddNew(v);
    }
    // Starts from -999 so that a conversion which writes nothing cannot pass for a real 0, the
    // value many tests here expect.
    int32_t Int(TZPElement* e, const std::string& name) {
        int32_t v = -999;
        Var(e, name).ToInteger(v);
        return v;
    }
    // The floating-point twin of Int, for scales, angles and other values that may hold a
    // fraction. It uses the same -999 start value.
    double Number(TZPElement* e, const std::string& name) {
        double v = -999;
        Var(e, name).ToNumber(v);
        return v;
    }
    // Runs a script on the document that calls a level function; the call always succeeds.
    void Call(const std::string& source) { ASSERT_TRUE(Run(doc, source)) << source; }
};

// Guards the contract scenes depend on: a level function given missing or useless arguments must
// neither stop the script nor leave a result.
TEST_F(LevelTest, AllTwentyEightAreCalledByNameAndAlwaysSucceedEmpty) {
    const char* names[] = {"MystrelLev6_1", "MystrelLev6_2", "MystrelLev6_3", "MystrelLev6Log_Rend",
                           "MystrelLev6Log_Upd", "MystrelLev4In_3", "MystrelLev4InLog_Rend", "MystrelLev4InLog_Upd",
                           "MystrelLev7Log", "MystrelLev15Log", "MystrelLev12Log", "MystrelGIProg",
                           "MystrelLevProg", "MystrelMapProg", "MystrelLev6InLog", "MystrelLev6InLogO",
                           "StarsToUp", "StarsTopToUp", "StarsAll", "StarsAll2", "StarsAll3", "WenlowShar_1",
                           "WenlowGIListUpdate", "WenlowLevel2LogPr", "Wenlow2Lev12Log", "Wenlow2Lev20Log",
                           "Wenlow2Lev23Log", "W2L4P"};
    AddVar(doc, "DONE", TValue::Integer(0));
    // R starts as 7, so finding it empty at the end proves that the assignment ran and the call
    // returned nothing.
    AddVar(doc, "R", TValue::Integer(7));
    Make<TZPScreen>(doc, "Empty");
    for (const char* name : names) {
        // No argument, a number, and an element of no use to it: each call does nothing and returns nothing.
        const std::string call = name;
        // The increment of DONE stands last in the script, so it is reached only when the three
        // calls before it let the script go on. With 28 names the counter must end at 28.
        Call(call + "; " + call + "(5); R := " + call + "(ZPDB.EMPTY); DONE := DONE + 1");
    }
    EXPECT_EQ(Int(doc, "DONE"), 28);
    EXPECT_TRUE(Var(doc, "R").IsEmpty());
}

// A level screen: Krist (3), a FIND image with two children (1 each), an ACT image (5), a LOG image (10)
// and a container with an ACT (5) and a hidden LOG child (10): 35 points.
class ProgressTest : public LevelTest {
protected:
    // Builds the level and the HUD that reports on it. The order of the HUD's children matters:
    // Bar, Map, PRB, PRF and PRAN are children 0 to 4, and the tests reach PRB and PRF by index.
    void SetUp() override {
        LevelTest::SetUp();
        level = Make<TZPScreen>(doc, "Level1");
        krist = Image(level, "Krist");
        find = Image(level, "Find", "FIND");
        found[0] = Image(find, "F1");
        found[1] = Image(find, "F2");
        act = Image(level, "Act", "ACT");
        log = Image(level, "Log", "LOG");
        TZPImage* box = Image(level, "Box");
        boxAct = Image(box, "BoxAct", "ACT");
        boxLog = Image(box, "BoxLog", "LOG");
        // A hidden LOG image still counts toward the total of 35, but it starts as not yet seen.
        // That is what separates it from the visible items in the progress tests.
        boxLog->SetVis(false);
        Make<TZPScreen>(doc, "Level2Log");  // not a level screen for the map

        hud = Make<TZPScreen>(doc, "Hud");
        bar = Image(hud, "Bar");
        map = Image(hud, "Map");
        Image(hud, "PRB");
        Image(hud, "PRF");
        finish = Make<TZPAnim>(hud, "PRAN");
        // The start script of the animation counts its own runs, so a test can tell one start from
        // a start on each call.
        Set(finish, "exStart", TValue::String("ZPDB.STARTS := ZPDB.STARTS + 1"));
        // The bar finds its level through SCR on its parent. Without this reference MystrelGIProg
        // has no level to measure.
        AddVar(hud, "SCR", level->RefValue());
        AddVar(doc, "STARTS", TValue::Integer(0));
    }
    TZPScreen* level = nullptr;
    TZPImage *krist = nullptr, *find = nullptr, *found[2] = {}, *act = nullptr, *log = nullptr;
    TZPImage *boxAct = nullptr, *boxLog = nullptr, *bar = nullptr, *map = nullptr;
    TZPScreen* hud = nullptr;
    TZPAnim* finish = nullptr;
};

// The total is 3 for Krist, 1 + 1 for the children of Find, 5 + 5 for the two ACT images and 10 +
// 10 for the two LOG images, which makes 35.
TEST_F(ProgressTest, ALevelScreenCountsItsPointsOnce) {
    Call("MystrelLevProg(ZPDB.LEVEL1)");
    EXPECT_EQ(Int(level, "ENDCN"), 35);
    EXPECT_EQ(Int(level, "ENDAN"), 0);
    // A[n] and LG[n] number the ACT and LOG images in the order they are met, here the direct
    // child first and the one inside Box second. The value records whether the image was visible
    // at the first call.
    struct Marker {
        const char* name;
        int32_t value;
    } markers[] = {{"A[1]", 1}, {"A[2]", 1}, {"LG[1]", 1}, {"LG[2]", 0}};
    for (const Marker& m : markers) EXPECT_EQ(Int(level, m.name), m.value) << m.name;
    // A second call after changes keeps every value.
    act->SetVis(false);
    // Turns the state of the items round: what was visible is hidden and BoxLog appears. A recount
    // would now give other markers, so the unchanged values show that the first call fixed them.
    boxLog->SetVis(true);
    krist->SetVis(false);
    Call("MystrelLevProg(ZPDB.LEVEL1)");
    EXPECT_EQ(Int(level, "ENDCN"), 35);
    EXPECT_EQ(Int(level, "A[1]"), 1);
    EXPECT_EQ(Int(level, "LG[2]"), 0);
    // Not a screen, not an element, nothing at all: nothing happens, and the script goes on.
    Call("MystrelLevProg(ZPDB.HUD.BAR); MystrelLevProg(5); MystrelLevProg; ZPDB.STARTS := 7");
    // The assignment is the last statement of the script, after three calls with unusable
    // arguments. Reading 7 shows that none of them ended the script.
    EXPECT_EQ(Int(doc, "STARTS"), 7);
}

// Follows one level from untouched to complete. MystrelLevProg has to run first, because both the
// bar and the map divide by the ENDCN it stores.
TEST_F(ProgressTest, TheBarFillsAsItemsGoAndTheFinishStartsOnce) {
    Call("MystrelMapProg(ZPDB.HUD.MAP)");
    EXPECT_EQ(Number(map, "SCALEX"), 0);  // no level screen has ENDCN yet
    Call("MystrelLevProg(ZPDB.LEVEL1)");
    // The steps build on each other: an item hidden in one step stays hidden in the next. Their
    // order therefore matters, above all for BoxLog, which must be shown once before hiding it
    // earns its 10 points.
    struct Step {
        std::vector<TZPElement*> hide, show;
        double scale;
    } steps[] = {
        {{}, {}, 0},
        {{krist, found[0], act}, {}, (3 + 1 + 5) / 35.0},
        {{found[1], log, boxAct, boxLog}, {}, (3 + 2 + 5 + 10 + 5) / 35.0},  // BoxLog was never seen
        {{}, {boxLog}, 25 / 35.0},                                         // now it is
        {{boxLog}, {}, 1},
    };
    for (const Step& s : steps) {
        for (TZPElement* e : s.hide) e->SetVis(false);
        for (TZPElement* e : s.show) e->SetVis(true);
        Call("MystrelGIProg(ZPDB.HUD.BAR)");
        // The second step gives 9 / 35: 3 for Krist, 1 for the first child of Find and 5 for Act.
        // The third adds 1 + 10 + 5 and reaches 25 / 35, and only after BoxLog has been shown and
        // hidden again does the bar reach 35 / 35.
        EXPECT_DOUBLE_EQ(Number(bar, "SCALEX"), s.scale);
        // The comparison with 1 is exact on purpose: the last step holds the literal 1, and the
        // fractions before it are clearly smaller.
        const bool complete = s.scale == 1;
        EXPECT_EQ(Int(hud->Child(2), "VIS"), complete ? 0 : 1);  // PRB
        EXPECT_EQ(Int(hud->Child(3), "VIS"), complete ? 0 : 1);  // PRF
        EXPECT_EQ(Int(bar, "HXTRANS"), complete ? 0 : 255);
        // The finishing animation becomes visible in the same call in which the bar fills up,
        // while PRB, PRF and the bar itself disappear.
        EXPECT_EQ(finish->Vis(), complete);
    }
    EXPECT_EQ(Int(doc, "STARTS"), 1);
    // ENDAN is the latch. Once it is 1, a further call on a full bar does not start the animation
    // again, which the unchanged STARTS below confirms.
    EXPECT_EQ(Int(level, "ENDAN"), 1);
    Call("MystrelGIProg(ZPDB.HUD.BAR)");
    EXPECT_EQ(Int(doc, "STARTS"), 1);
    Call("MystrelMapProg(ZPDB.HUD.MAP)");
    // Level1 is the one level screen counted and it is complete, so the map is full. Had Level2Log
    // been counted as well, the value would fall short of 1.
    EXPECT_EQ(Number(map, "SCALEX"), 1);
    // A bar whose screen variable holds no element does nothing.
    AddVar(doc, "SCR", TValue::Integer(0));
    // The stray image hangs directly on the document, so the SCR just added there is the one its
    // bar function would find. It holds a number instead of an element.
    TZPImage* stray = Image(doc, "Stray");
    const double before = Number(stray, "SCALEX");
    Call("MystrelGIProg(ZPDB.STRAY)");
    EXPECT_EQ(Number(stray, "SCALEX"), before);
}

// Sets up the chain the list update walks: the panel's screen refers to the level, the level
// refers to its layer of objects, and the texts to fill are the children of GI's list.
class FoundListTest : public LevelTest {
protected:
    // The HUD's children are reached by index in the tests: Panel is 0, ImList 1, CntS 2 and CntH
    // 3. A new child has to go after these.
    void SetUp() override {
        LevelTest::SetUp();
        // The language file supplies the names shown in the list. A key with _s added is the
        // plural, given here for cup alone, the one object a test places twice.
        std::ofstream(folder + "/eng.lng") << "[Default]\ncup=Cup\ncup_s=Cups\nkey=Key\n"
                                              "o1=One\no2=Two\no3=Three\no4=Four\no5=Five\no6=Six\no7=Seven\n"
                                              "o8=Eight\no9=Nine\no10=Ten\no11=Eleven\n";
        doc->SetLang("eng.lng");
        TZPScreen* gi = Make<TZPScreen>(doc, "GI");
        TZPImage* list = Image(gi, "List");
        for (int i = 0; i < 10; ++i) entries.push_back(Make<TZPText>(list, Named("E", i)));
        level = Make<TZPScreen>(doc, "Level5");
        layer = Image(level, "Objects");
        AddVar(level, "L", layer->RefValue());
        hud = Make<TZPScreen>(doc, "Hud");
        panel = Image(hud, "Panel");
        // The picture list must start hidden, because an open one stops the update before it
        // touches the entries.
        Image(hud, "ImList")->SetVis(false);
        Make<TZPText>(hud, "CntS");
        Make<TZPText>(hud, "CntH");
        AddVar(hud, "L", level->RefValue());
        AddVar(doc, "CNTS", TValue::Integer(0));
        AddVar(doc, "CNTH", TValue::Integer(0));
    }
    // Adds an object at the end of the layer. Its id comes from the number of children so far, so
    // ids stay distinct, and its place in the layer decides its place in the list.
    TZPImage* Object(const std::string& textId) {
        TZPImage* o = Image(layer, Named("O", layer->ChildCount()));
        Set(o, "TextId", TValue::String(textId));
        return o;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (TZPText* t : entries) out.push_back(t->Text());
        return out;
    }
    std::vector<TZPText*> entries;
    TZPScreen *level = nullptr, *hud = nullptr;
    TZPImage *layer = nullptr, *panel = nullptr;
};

// Seven children lie in the layer and three of them count. The two cups share one entry, the
// hidden object and the one closed to the mouse are skipped, and the child named front ends the
// walk.
TEST_F(FoundListTest, VisibleObjectsFillTheEntriesWithTheirCounts) {
    Object("cup");
    Object("key");
    Object("cup");
    Object("o1")->SetVis(false);        // found already
    Object("o2")->SetMousedVis(false);  // not to be clicked
    Image(layer, "front");
    Object("o3");  // behind the front: not looked at
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Cups (2)", "Key", "", "", "", "", "", "", "", ""}));
    // CN keeps the bare number behind the "(2)" of the text, so the count can be read without
    // taking the text apart.
    EXPECT_EQ(Int(entries[0], "CN"), 2);
    EXPECT_EQ(entries[1]->Tag(), "Key");
    EXPECT_EQ(entries[1]->HxColor1(), 0xFFFFFFu);
    // Child 6 is o3, the object after front. Its empty tag shows that it was not looked at, as
    // opposed to being left out for want of room, which would leave a "*".
    EXPECT_EQ(layer->Child(6)->Tag(), "");
}

// Objects that find no free entry are tagged "*". With eleven objects and ten entries that is
// child 10, while child 9 still fits.
TEST_F(FoundListTest, TheListHoldsTenEntriesOrTwoOnLevel13) {
    for (int i = 1; i <= 11; ++i) Object(Named("o", i));
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight",
                                                 "Nine", "Ten"}));
    EXPECT_EQ(layer->Child(10)->Tag(), "*");
    EXPECT_EQ(layer->Child(9)->Tag(), "");
    // Only the id of the level changes, so the limit is looked up from it on each update. The
    // entries from the third on must also be emptied, as they still hold names from the call
    // before.
    level->SetId("Level13");
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"One", "Two", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(layer->Child(2)->Tag(), "*");
}

// The counters are handled before the list and do not depend on it: CNTS is traded for a hint even
// while the hidden panel keeps the entries as they are.
TEST_F(FoundListTest, ThreeFoundObjectsEarnAHintAndAnOpenListOrAHiddenPanelStopsTheUpdate) {
    Object("cup");
    TVar v{"CNTS", TValue::Integer(7)};
    ASSERT_TRUE(doc->SetVar("CNTS", v));
    panel->SetVis(false);
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    // One call trades one group of three: 7 becomes 4, not 1, although a second group was
    // available.
    EXPECT_EQ(Int(doc, "CNTS"), 4);
    EXPECT_EQ(Int(doc, "CNTH"), 1);
    EXPECT_EQ(static_cast<TZPText*>(hud->Child(2))->Text(), "4");
    EXPECT_EQ(static_cast<TZPText*>(hud->Child(3))->Text(), "1");
    EXPECT_EQ(entries[0]->Text(), "");  // the panel is hidden: the list stays
    panel->SetVis(true);
    hud->Child(1)->SetVis(true);  // the picture list is open
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(entries[0]->Text(), "");
    hud->Child(1)->SetVis(false);
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(entries[0]->Text(), "Cup");
    // Across the two later calls one more group is taken, from 4 to 1. After that fewer than three
    // remain, so the counter stays where it is.
    EXPECT_EQ(Int(doc, "CNTS"), 1);
}

// Gives the star functions a picture away from the origin, so that a result which forgot to add
// the element's position would show.
class StarsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        screen = Make<TZPScreen>(doc, "Main");
        image = Image(screen, "Pic");
        image->SetX(100);
        image->SetY(200);
        // A fixed seed makes the random scales, angles and columns the same on each run.
        player->Script().Host().Random().Seed(42);
    }
    // Each picture under a name of its own: the image cache keeps what it loaded by name.
    void Show(const std::vector<uint32_t>& pixels, int width, int height) {
        // The counter makes a new file name each time. With a repeated name the cached picture of
        // an earlier case would be tested instead of the new one.
        const std::string name = Named("pic", ++shown) + ".bmp";
        Picture(name, width, height, pixels);
        image->SetImImage(name);
    }
    int shown = 0;
    // Copies the active slots of the star table in slot order. The tests compare counts and
    // values, not slot numbers.
    std::vector<TStarEntry> Stars() const {
        std::vector<TStarEntry> out;
        for (int i = 0; i < TStarTable::kSize; ++i)
            if (player->Stars().At(i).Active) out.push_back(player->Stars().At(i));
        return out;
    }
    TZPScreen* screen = nullptr;
    TZPImage* image = nullptr;
};

TEST_F(StarsTest, StarsOverThePictureSampleItsOpaquePointsUpToTheFarEdges) {
    // 100 x 50, opaque but for the column x = 20, in colour $123456.
    std::vector<uint32_t> pixels(100 * 50, 0xFF123456);
    // Clears only the alpha of column 20 and leaves its colour bits alone, so a star missing there
    // can be due to nothing but the alpha.
    for (int y = 0; y < 50; ++y) pixels[size_t(y * 100 + 20)] = 0x00123456;
    Show(pixels, 100, 50);
    Call("StarsAll(ZPDB.MAIN.PIC)");
    // x = 0, 10 .. 100 and y = 0, 10 .. 50: the points on the far edges lie outside and read 0; x = 20 is clear.
    auto stars = Stars();
    // Eleven sample columns less the clear one and the far edge leave 9, and six rows less the far
    // edge leave 5, so 45 stars are expected.
    ASSERT_EQ(stars.size(), size_t(9 * 5));
    for (const TStarEntry& s : stars) {
        EXPECT_EQ(s.Colour, 0x123456);
        EXPECT_EQ(s.Pattern, 2);
        EXPECT_EQ(s.DrawMode, 260);
        EXPECT_EQ(s.Layer, 1000);
        EXPECT_GE(s.Scale, 1.5);
        EXPECT_LT(s.Scale, 2.0);
        EXPECT_DOUBLE_EQ(s.ScaleStep, -0.015);
        EXPECT_GE(s.AngleStep, -5);
        EXPECT_LE(s.AngleStep, 4);
        // Stars are stored in absolute coordinates, so the element's position is taken off before
        // a star is compared with the columns and rows of the picture.
        EXPECT_NE(int(s.X - image->GetAbsX()), 20);
        EXPECT_EQ(int(s.X - image->GetAbsX()) % 10, 0);
        EXPECT_LT(s.Y - image->GetAbsY(), 50);
    }
    // The table keeps its stars between calls, so it is emptied before each new count.
    player->Stars().Clear();
    Call("StarsAll2(ZPDB.MAIN.PIC)");
    // Steps of 3 give 99 / 3 + 1 = 34 columns and 48 / 3 + 1 = 17 rows. The clear column drops no
    // sample because 20 is not a multiple of 3.
    EXPECT_EQ(Stars().size(), size_t(34 * 17));  // x = 0 .. 99 by 3 (20 is no sample), y = 0 .. 48 by 3
    player->Stars().Clear();
    Call("StarsAll3(ZPDB.MAIN.PIC); StarsAll3(ZPDB.MAIN.PIC, '$FF0000')");
    stars = Stars();
    // The count fits samples 5 pixels apart: 20 columns less the clear one, times 10 rows, gives
    // 190 stars. Their colour is the one passed to the call, not the one in the picture.
    ASSERT_EQ(stars.size(), size_t((20 - 1) * 10));  // one call: the first lacks its colour
    EXPECT_EQ(stars[0].Colour, 0xFF0000);
    EXPECT_DOUBLE_EQ(stars[0].ScaleStep, -0.03);
}

// The pictures are one pixel wide, so the random column can only be 0 and the row found depends on
// the alpha values alone.
TEST_F(StarsTest, RisingStarsFindTheirRowInARandomColumn) {
    // For StarsToUp the star belongs just under the lowest row that passes the alpha limit. In the
    // first case the limit lets 255 through but not 50, so row 5 is the lowest and the star stands
    // on row 6. A limit of 40 accepts the last row too, and below that there is no room.
    // StarsTopToUp takes row 3 with its 255, and a lone 200 yields nothing.
    struct Case {
        std::vector<uint8_t> alpha;  // a picture one pixel wide, top row first
        const char* call;
        int row;  // -1: no star
    } cases[] = {
        {{0, 0, 0, 255, 255, 255, 50, 50, 50, 50}, "StarsToUp(ZPDB.MAIN.PIC)", 6},
        {{0, 0, 0, 255, 255, 255, 50, 50, 50, 50}, "StarsToUp(ZPDB.MAIN.PIC, 40)", -1},
        {{0, 0, 0, 255, 255, 255, 50, 50, 50, 50}, "StarsToUp(ZPDB.MAIN.PIC, -1)", -1},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 255}, "StarsToUp(ZPDB.MAIN.PIC)", -1},  // found on the last row
        {{0, 0, 0, 0, 0, 0, 0, 0, 255, 0}, "StarsToUp(ZPDB.MAIN.PIC, 100, 7)", 9},
        {{0, 0, 200, 255, 255, 0, 0, 0, 0, 0}, "StarsTopToUp(ZPDB.MAIN.PIC)", 3},
        {{0, 0, 200, 0, 0, 0, 0, 0, 0, 0}, "StarsTopToUp(ZPDB.MAIN.PIC)", -1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels;
        // Puts the alpha in the top byte over plain white, the pixel layout Picture takes.
        for (uint8_t a : c.alpha) pixels.push_back(uint32_t(a) << 24 | 0xFFFFFF);
        Show(pixels, 1, int(pixels.size()));
        player->Stars().Clear();
        Call(c.call);
        const auto stars = Stars();
        if (c.row < 0) {
            EXPECT_TRUE(stars.empty()) << c.call;
            continue;
        }
        ASSERT_EQ(stars.size(), 1u) << c.call;
        // Adding the element's position turns the row of the picture into the absolute Y the star
        // must have.
        EXPECT_EQ(stars[0].Y, c.row + image->GetAbsY()) << c.call;
        EXPECT_EQ(stars[0].X, image->GetAbsX());
        EXPECT_DOUBLE_EQ(stars[0].YStep, -1);
        EXPECT_DOUBLE_EQ(stars[0].ScaleStep, -0.02);
        // The third argument is the layer, 1000 when left out. The case that passes 7 is
        // recognised by the text of its call, so a new case with another layer needs a change here
        // as well.
        EXPECT_EQ(stars[0].Layer, std::string(c.call).find(", 7)") != std::string::npos ? 7 : 1000);
    }
    // Without a picture nothing happens.
    image->SetImImage("");
    player->Stars().Clear();
    Call("StarsTopToUp(ZPDB.MAIN.PIC); StarsAll(ZPDB.MAIN.PIC)");
    EXPECT_TRUE(Stars().empty());
}

// In the last case the line y = x meets y = 4 at x = 4, but the second segment starts at x = 6.
// The boxes overlap and still there is no crossing, so a test of the boxes alone would not do.
TEST(SegmentsCross, CrossingsAreFoundBothWaysAndSharedEndsNeverCount) {
    struct Case {
        int32_t x1, y1, x2, y2, x3, y3, x4, y4;
        bool cross;
    } cases[] = {
        {0, 0, 10, 10, 0, 10, 10, 0, true},     // an X
        {0, 0, 10, 10, 10, 10, 20, 0, false},   // a shared end
        {0, 0, 10, 0, 5, 0, 20, 0, false},      // collinear, overlapping
        {0, 0, 10, 0, 0, 5, 10, 5, false},      // parallel
        {0, 0, 10, 0, 5, 0, 5, 10, true},       // one touches the other
        {0, 0, 10, 10, 20, 0, 30, 10, false},   // boxes apart
        {0, 0, 10, 10, 6, 4, 20, 4, false},     // boxes overlap, the lines meet beyond one segment
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentsCross(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.cross) << c.x3 << "," << c.y3;
        // The answer must not depend on which segment comes first or on which end each one starts
        // from. Each case is therefore repeated with the segments swapped and then with the ends
        // reversed.
        EXPECT_EQ(SegmentsCross(c.x3, c.y3, c.x4, c.y4, c.x1, c.y1, c.x2, c.y2), c.cross) << c.x3 << "," << c.y3;
        EXPECT_EQ(SegmentsCross(c.x2, c.y2, c.x1, c.y1, c.x4, c.y4, c.x3, c.y3), c.cross) << c.x3 << "," << c.y3;
    }
}

// A board of nine columns, l1 to l9, with nine cells each. The cells are indexed column first, and
// their Anim is the colour that the grouping compares.
class GroupsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        board = Make<TZPScreen>(doc, "Board");
        trigger = Image(board, "Trigger");
        // Counts how often the function runs the trigger's own mouse-move script. MOVED has to
        // exist on the document for this.
        Set(trigger, "exMouseMove", TValue::String("ZPDB.MOVED := ZPDB.MOVED + 1"));
        AddVar(trigger, "MMX", TValue::Integer(0));
        AddVar(doc, "MOVED", TValue::Integer(0));
        for (int c = 0; c < 9; ++c) {
            TZPImage* column = Image(board, Named("l", c + 1));
            for (int r = 0; r < 9; ++r) {
                // The formula below changes the colour by 1 from column to column and by 2 from
                // row to row, modulo 5. Neighbours therefore always differ, and groups exist only
                // where a test paints them.
                cells[c][r] = Image(column, {});
                // No two neighbours alike.
                Set(cells[c][r], "Anim", TValue::Integer((c + 2 * r) % 5));
            }
        }
    }
    void Colour(int c, int r, int anim) { Set(cells[c][r], "Anim", TValue::Integer(anim)); }
    TZPScreen* board = nullptr;
    TZPImage* trigger = nullptr;
    TZPImage* cells[9][9] = {};
};

// Paints with colour 5, which the filling formula never yields, so the painted cells cannot join
// up with the cells around them.
TEST_F(GroupsTest, RunsOfThreeKeepOneLabelPairsAndSinglesAreCrossedOut) {
    for (int c = 0; c < 3; ++c) Colour(c, 0, 5);  // a run of three
    Colour(0, 4, 5);                              // a pair
    Colour(1, 4, 5);
    // The first pair spells out its type so that the brace lists after it can be converted to the
    // same type.
    for (auto [c, r] : {std::pair{4, 6}, {5, 6}, {6, 6}, {6, 5}}) Colour(c, r, 5);  // an L met as two labels
    // 24 % 5 is 4, so the cell starts as 10 and must end as 4: a highlighted colour lies 6 above
    // the plain one.
    Colour(8, 8, 6 + (8 + 16) % 5);  // a highlighted cell goes back to its colour
    Call("MystrelLev6_2(ZPDB.BOARD.TRIGGER)");
    EXPECT_EQ(cells[0][0]->Tag(), "0");  // the first cell's label
    EXPECT_EQ(cells[1][0]->Tag(), "0");
    EXPECT_EQ(cells[2][0]->Tag(), "0");
    EXPECT_EQ(cells[0][4]->Tag(), "x");
    EXPECT_EQ(cells[1][4]->Tag(), "x");
    // Counted row by row, the cell in column 4 of row 6 has the number 6 * 9 + 4 = 58. The cell
    // above the corner comes earlier in that count, yet it must end with the same label, so the
    // two labels are merged.
    for (auto [c, r] : {std::pair{4, 6}, {5, 6}, {6, 6}, {6, 5}}) EXPECT_EQ(cells[c][r]->Tag(), "58") << c << "," << r;
    EXPECT_EQ(cells[3][3]->Tag(), "x");
    EXPECT_EQ(Int(cells[8][8], "ANIM"), (8 + 16) % 5);
    EXPECT_EQ(Int(trigger, "MMX"), -1);
    // The script ran exactly once for the whole board, not once for each group or cell.
    EXPECT_EQ(Int(doc, "MOVED"), 1);
    // A board without its nine columns is left alone.
    TZPImage* stray = Image(doc, "Stray");
    // This script would set MOVED to 100, so the unchanged 1 proves that it did not run for an
    // element without the nine columns beside it.
    Set(stray, "exMouseMove", TValue::String("ZPDB.MOVED := 100"));
    Call("MystrelLev6_2(ZPDB.STRAY)");
    EXPECT_EQ(Int(doc, "MOVED"), 1);
}

// The board of nodes whose connecting lines must not cross. The nodes are children of Nodes, and
// their index decides which of them are joined.
class CrossingTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        screen = Make<TZPScreen>(doc, "Main");
        puzzle = Make<TZPScreen>(screen, "Puzzle");
        nodes = Image(puzzle, "Nodes");
        // WIN starts at -1, a value neither outcome produces, so both 0 and 1 are known to come
        // from the function.
        AddVar(puzzle, "WIN", TValue::Integer(-1));
        AddVar(puzzle, "DT", TValue::Integer(10));
    }
    // The ring of eight as a convex octagon around (200, 200), then the nodes inside it.
    void Board(std::vector<std::pair<int, int>> inside) {
        // Eight points at a distance of 100 from the centre, with 71 standing for 100 / sqrt(2) on
        // the diagonals. They take the indices 0 to 7, so the first inner node is 8.
        std::vector<std::pair<int, int>> all{{300, 200}, {271, 271}, {200, 300}, {129, 271},
                                            {100, 200}, {129, 129}, {200, 100}, {271, 129}};
        all.insert(all.end(), inside.begin(), inside.end());
        for (const auto& [x, y] : all) {
            TZPImage* node = Image(nodes, {});
            node->SetX(x);
            node->SetY(y);
        }
    }
    TZPElement* Node(int k) const { return nodes->Child(k); }
    TZPScreen *screen = nullptr, *puzzle = nullptr;
    TZPImage* nodes = nullptr;
};

TEST_F(CrossingTest, AnOctagonWithItsSpokesInsideIsSolvedUntilANodeCrossesOver) {
    Board({{200, 240}, {200, 160}});  // node 8 for the lower half, node 9 for the upper
    Call("MystrelLev6Log_Upd(ZPDB.MAIN.PUZZLE)");
    EXPECT_EQ(Int(puzzle, "WIN"), 1);
    // Node 9 moves from y 160 to y 260, past node 8 at 240. The lines to its own half of the ring
    // now have to pass those of node 8.
    Node(9)->SetY(260);  // into the lower half, across the spokes of node 8
    Call("MystrelLev6Log_Upd(ZPDB.MAIN.PUZZLE)");
    EXPECT_EQ(Int(puzzle, "WIN"), 0);
}

// With the hub in the centre, the eight spokes only meet at their shared end, and a shared end is
// no crossing. The board is therefore solved.
TEST_F(CrossingTest, TheBoardIsDrawnAsBandsColouredByTheirCrossings) {
    Board({{200, 200}});  // the hub of nine nodes
    Call("MystrelLev4InLog_Upd(ZPDB.MAIN.PUZZLE)");
    EXPECT_EQ(Int(puzzle, "WIN"), 1);
    Call("MystrelLev4InLog_Rend(ZPDB.MAIN.PUZZLE)");
    auto bands = canvas.CallsOf(shim::canvas::TCanvasCall::EKind::FillTriangle);
    // Eight ring edges and eight spokes make 16 lines. Each is drawn as four triangles, the first
    // two for the band and the next two for the glow over it, hence the checks at 0 and 2.
    ASSERT_EQ(bands.size(), 16u * 4);
    EXPECT_EQ(bands[0].colors.c[0], 0x7F00FF00u);
    EXPECT_EQ(bands[0].drawFx, 1284u);
    // 112 - 10 is 102, or 0x66, and it appears in all three colour channels of the glow.
    EXPECT_EQ(bands[2].colors.c[0], 0xFF666666u);  // DT 10: the glow at 112 - 10
    EXPECT_EQ(bands[2].drawFx, 260u);
    EXPECT_TRUE(bands[0].antialias);
    // The first ring edge from (313, 213) to (284, 284), offset sideways by 3.
    const double theta = std::atan2(284.0 - 313.0, 284.0 - 213.0);
    // Theta is taken as atan2(dx, dy), so (cos, -sin) points across the edge, not along it. With
    // dx = -29 and dy = 71 the length is about 76.7, and the offset of 3 becomes about 2.8 to the
    // right and 1.1 down.
    EXPECT_NEAR(bands[0].quad.p[0].x, 313 + 3 * std::cos(theta), 1e-4);
    EXPECT_NEAR(bands[0].quad.p[0].y, 213 - 3 * std::sin(theta), 1e-4);
    // Node 0 pulled across the ring: its edges are drawn blue.
    Node(0)->SetX(150);
    // Earlier triangles are dropped so that the count of 64 below covers one drawing only.
    canvas.ClearCalls();
    // Drawing comes before the update in this script. The blue bands therefore cannot stem from a
    // result of the update; the drawing looks for crossings itself.
    Call("MystrelLev4InLog_Rend(ZPDB.MAIN.PUZZLE); MystrelLev4InLog_Upd(ZPDB.MAIN.PUZZLE)");
    bands = canvas.CallsOf(shim::canvas::TCanvasCall::EKind::FillTriangle);
    ASSERT_EQ(bands.size(), 16u * 4);
    EXPECT_EQ(bands[0].colors.c[0], 0x7F0000FFu);
    EXPECT_EQ(Int(puzzle, "WIN"), 0);
}

// A board of 6 x 6 pipe tiles with an overlay that mirrors it tile by tile. The function traces
// the flow from the first tile and reports through the overlay, End, the leak marker Prot and WIN
// on LogInterface.
class PipesTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        level = Make<TZPScreen>(doc, "Level12");
        board = Image(level, "Board");
        overlay = Image(level, "LL");
        for (int i = 0; i < 6; ++i) {
            TZPImage* column = Image(board, {});
            TZPImage* shown = Image(overlay, {});
            for (int j = 0; j < 6; ++j) {
                // The tag holds the openings of a tile as four digits: up, right, down and left.
                // "0000" is closed on all sides.
                tiles[i][j] = Image(column, {}, "0000");
                Image(shown, {});
            }
        }
        end = Image(level, "End");
        marker = Image(level, "Prot");
        TZPScreen* log = Make<TZPScreen>(doc, "LogInterface");
        AddVar(log, "WIN", TValue::Integer(0));
    }
    // From the entrance along the bottom row and up the last column to the exit, every other tile closed
    // and the results cleared.
    void Path() {
        // Resets all that an earlier case may have changed, as the cases of one test share the
        // same board. Leftover openings, a visible marker or an old WIN would otherwise spoil the
        // next result.
        for (auto& column : tiles)
            for (TZPImage* tile : column) tile->SetTag("0000");
        marker->SetVis(false);
        TVar win{"WIN", TValue::Integer(0)};
        doc->ChildById("LogInterface")->SetVar("WIN", win);
        // "0101" is a level pipe, "1001" the bend from the left to the top, "1010" an upright pipe
        // and "0110" the last bend, from below out to the right. Row 0 is the bottom row, so j
        // grows upward.
        for (int i = 0; i < 5; ++i) tiles[i][0]->SetTag("0101");
        tiles[5][0]->SetTag("1001");
        for (int j = 1; j < 5; ++j) tiles[5][j]->SetTag("1010");
        tiles[5][5]->SetTag("0110");
    }
    int32_t Win() { return Int(doc->ChildById("LogInterface"), "WIN"); }
    // The alpha of the overlay tile tells whether the flow reached the board tile at the same
    // place: 255 if it did and 0 if not.
    int32_t Shown(int i, int j) { return Int(overlay->Child(i)->Child(j), "HXTRANS"); }
    TZPScreen* level = nullptr;
    TZPImage *board = nullptr, *overlay = nullptr, *end = nullptr, *marker = nullptr;
    TZPImage* tiles[6][6] = {};
};

TEST_F(PipesTest, AClosedBoardTracesNothing) {
    Call("MystrelLev12Log(ZPDB.LEVEL12.BOARD)");
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_EQ(Shown(i, j), 0);
    EXPECT_EQ(Int(end, "HXTRANS"), 0);
    EXPECT_FALSE(marker->Vis());
    EXPECT_EQ(Win(), 0);
}

// Winning takes both a lit exit and a board without leaks. The side branch shows why the two are
// checked apart: the exit is reached, but the opening at the top of tile 2 leads to a closed tile,
// and WIN stays 0.
TEST_F(PipesTest, APathFromTheEntranceToTheExitWinsAndLeaksAreMarked) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, const char*>> changes;
        int32_t win, endShown;
        bool leak;
        int leakX, leakY, leakAngle;
    } cases[] = {
        {"whole path", {}, 1, 255, false, 0, 0, 0},
        {"dead end", {{5, 5, "0011"}}, 0, 0, true, 5 * 75 + 141, 506 - 5 * 75, 270},
        {"side branch", {{2, 0, "1101"}}, 0, 255, true, 2 * 75 + 141, 506, 0},
        // "01" reads "0100": closed toward the tile before it, where the flow leaks.
        {"short tags", {{2, 0, "01"}}, 0, 0, true, 1 * 75 + 141, 506, 90},
    };
    for (const Case& c : cases) {
        Path();
        for (const auto& [i, j, tag] : c.changes) tiles[i][j]->SetTag(tag);
        Call("MystrelLev12Log(ZPDB.LEVEL12.BOARD)");
        EXPECT_EQ(Win(), c.win) << c.name;
        EXPECT_EQ(Int(end, "HXTRANS"), c.endShown) << c.name;
        EXPECT_EQ(marker->Vis(), c.leak) << c.name;
        if (c.leak) {
            // Tiles lie 75 apart, and y falls as the row rises. The dead end at column 5, row 5
            // gives 5 * 75 + 141 = 516 and 506 - 375 = 131.
            EXPECT_EQ(marker->X(), c.leakX) << c.name;
            EXPECT_EQ(marker->Y(), c.leakY) << c.name;
            // The marker turns clockwise from the top by 90 for each place in the tag: 0 is a leak
            // upward, 90 one to the right and 270 one to the left.
            EXPECT_EQ(Number(marker, "ANGLE"), c.leakAngle) << c.name;
        }
        // The entrance tile lies on the path in all the cases, and the top tile of the first
        // column in none, so these two values hold whatever the case changes.
        EXPECT_EQ(Shown(0, 0), 255) << c.name;
        EXPECT_EQ(Shown(0, 5), 0) << c.name;
    }
}

// A tile left between two quarter turns gains 10 degrees a call until it reaches the next multiple
// of 90. From 30 that takes six calls.
TEST_F(PipesTest, ATileOffAQuarterTurnFinishesItAndItsOpeningsTurnOnce) {
    Set(tiles[3][3], "Angle", TValue::Float(30));
    Set(tiles[3][3], "Anim", TValue::Integer(2));
    tiles[3][3]->SetTag("1000");
    for (int call = 1; call <= 7; ++call) {
        Call("MystrelLev12Log(ZPDB.LEVEL12.BOARD)");
        EXPECT_EQ(Number(tiles[3][3], "ANGLE"), std::min(30 + 10 * call, 90)) << call;
        // The openings move one place on, from up to right, only in the call that completes the
        // turn. The seventh call finds the tile at 90 already and must not move them again.
        EXPECT_EQ(tiles[3][3]->Tag(), call < 6 ? "1000" : "0100") << call;
    }
    // The overlay follows the tile's turn and shows its frame + 6.
    EXPECT_EQ(Number(overlay->Child(3)->Child(3), "ANGLE"), 90);
    EXPECT_EQ(Int(overlay->Child(3)->Child(3), "ANIM"), 8);
}

// Runs the other variant of the board, which looks for its overlay under the id LLL and reports
// the count in the first child of GI.
TEST_F(PipesTest, TheSecondBoardCountsDownAndMarksItsLeaksElsewhere) {
    overlay->SetId("LLL");
    AddVar(level, "CNN", TValue::Integer(5));
    TZPScreen* gi = Make<TZPScreen>(doc, "GI");
    TZPText* count = Make<TZPText>(gi, "Cnt");
    Path();
    Call("Wenlow2Lev12Log(ZPDB.LEVEL12.BOARD)");
    // The complete path takes CNN from 5 to 0 in a single call and leaves WIN at 0, where the
    // first variant sets WIN to 1 for the same board.
    EXPECT_EQ(Int(level, "CNN"), 0);
    EXPECT_EQ(count->Text(), "0");
    EXPECT_EQ(Win(), 0);
    tiles[5][5]->SetTag("0011");
    Call("Wenlow2Lev12Log(ZPDB.LEVEL12.BOARD)");
    // The spacing of 75 is the same as on the first board, but the offsets differ: the same leak
    // is now marked at 5 * 75 + 219 = 594 and 618 - 375 = 243.
    EXPECT_EQ(marker->X(), 5 * 75 + 219);
    EXPECT_EQ(marker->Y(), 618 - 5 * 75);
}

// Base for the functions that move elements a little on each call. One script call stands for one
// step, so the tests count calls instead of waiting for time to pass.
class MovingTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        screen = Make<TZPScreen>(doc, "Main");
        AddVar(screen, "MOVING", TValue::Integer(0));
        AddVar(screen, "COLS", TValue::Integer(4));
        AddVar(doc, "STARTS", TValue::Integer(0));
        TZPScreen* log = Make<TZPScreen>(doc, "LogInterface");
        AddVar(log, "WIN", TValue::Integer(0));
    }
    // A block of a falling column: an image with its two children (0 covers it, 1 is its highlight).
    TZPImage* Block(TZPElement* column, int32_t y, int32_t anim, int32_t shown = 255) {
        // The two children must be made in this order, as the tests reach the cover as child 0 and
        // the highlight as child 1.
        TZPImage* b = Image(column, {});
        b->SetY(y);
        Set(b, "Anim", TValue::Integer(anim));
        Set(b, "hxTrans", TValue::Integer(shown));
        Image(b, "Cover");
        Image(b, "Light");
        return b;
    }
    TZPScreen* screen = nullptr;
};

// The light goes on at once but fades by 15 a call and stops at 0: 30, 15, 0, 0. Under the mouse
// it jumps straight to 255, and the first call afterwards gives 240.
TEST_F(MovingTest, AHighlightUnderTheMouseLightsUpAndFadesInSteps) {
    TZPImage* e = Image(screen, "Spot");
    Set(e, "hxTrans", TValue::Integer(30));
    const int32_t expected[] = {15, 0, 0};
    for (int32_t v : expected) {
        Call("W2L4P(ZPDB.MAIN.SPOT)");
        EXPECT_EQ(Int(e, "HXTRANS"), v);
    }
    player->HoverElement = e;
    Call("W2L4P(ZPDB.MAIN.SPOT)");
    EXPECT_EQ(Int(e, "HXTRANS"), 255);
    player->HoverElement = nullptr;
    Call("W2L4P(ZPDB.MAIN.SPOT)");
    EXPECT_EQ(Int(e, "HXTRANS"), 240);
}

// A move that is not allowed is tried again with a shorter part of the way, 1/1, 1/2, 1/3 and so
// on, and the first allowed place is taken.
TEST_F(MovingTest, ADraggedElementKeepsItsDistanceAndStaysInTheField) {
    Picture("field.bmp", 400, 400, 0xFF000000);
    TZPImage* field = Image(screen, "Field");
    field->SetImImage("field.bmp");
    TZPImage* ball = Image(field, "Ball");
    ball->SetX(200);
    ball->SetY(200);
    TZPImage* other = Image(field, "Other");
    other->SetX(300);
    other->SetY(200);
    // The mouse is given in absolute coordinates and the ball in those of the field, so each mouse
    // position is shifted by the field's place.
    const int ox = field->GetAbsX(), oy = field->GetAbsY();
    struct Case {
        bool held;
        int mx, my;
        double x, y;
    } cases[] = {
        {true, 150, 150, 150, 150},          // the whole way at once
        {true, 260, 200, 230, 200},          // stops at 1/2: 1/1 lies 40 pixels from the other
        {false, 100, 100, 200, 200},         // the button is up: nothing moves
        {true, 390, 200, 247.5, 200},        // 1/1 outside the field, 1/2 and 1/3 too close: 1/4
    };
    for (const Case& c : cases) {
        // Each case starts from the centre again, because the ball keeps the place where the last
        // case left it.
        ball->SetRX(200);
        ball->SetRY(200);
        player->ButtonHeld = c.held;
        player->HoverElement = ball;
        player->MouseX = ox + c.mx;
        player->MouseY = oy + c.my;
        Call("MystrelLev6_3(ZPDB.MAIN.FIELD.BALL)");
        // In the last case 1/2 of the way ends at 295, 5 pixels from the other element, and 1/3 at
        // about 263, still only 37 away. 1/4 gives 200 + 190 / 4 = 247.5, which leaves 52.5 and is
        // accepted.
        EXPECT_DOUBLE_EQ(ball->RX(), c.x) << c.mx;
        EXPECT_DOUBLE_EQ(ball->RY(), c.y) << c.mx;
    }
    // The elliptic field: the far corner is outside, its half way is inside.
    ball->SetRX(200);
    ball->SetRY(200);
    // Moves the other element to the far left, so that only the shape of the field can stop the
    // ball.
    other->SetX(0);
    player->ButtonHeld = true;
    player->MouseX = ox + 390;
    player->MouseY = oy + 390;
    Call("MystrelLev4In_3(ZPDB.MAIN.FIELD.BALL)");
    // The whole way would end about 269 from the centre, outside a radius of 200. Half of it, at
    // 295 on both axes, is about 134 away and lies inside.
    EXPECT_DOUBLE_EQ(ball->RX(), 295);
}

// Follows one column through a full round: falling, landing, emptying the special block and
// bringing it back. The calls build on each other, so their number and order matter.
TEST_F(MovingTest, BlocksFallStopAndSpecialBlocksEmptyAndComeBackOnTop) {
    TZPImage* column = Image(screen, "Column", "3");
    AddVar(column, "MOVING", TValue::Integer(1));
    // The digit in the column's tag names the image to show when a special block empties: column
    // "3" belongs to B3.
    TZPImage* flag = Image(screen, "B3");
    flag->SetVis(false);
    TZPImage* plain = Block(column, 390, 1);
    TZPImage* special = Block(column, 430, 12);
    plain->Child(1)->SetTag("*");
    Set(plain->Child(1), "hxTrans", TValue::Integer(0));
    Set(special->Child(1), "hxTrans", TValue::Integer(30));
    Call("MystrelLev6_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(plain->Y(), 400);
    EXPECT_EQ(special->Y(), 440);
    EXPECT_EQ(Int(plain->Child(1), "HXTRANS"), 50);     // lit
    // The value wraps as a byte would: 30 - 50 is -20, and 256 - 20 is 236. The fade of this
    // highlight is not held at 0, unlike the fade of W2L4P.
    EXPECT_EQ(Int(special->Child(1), "HXTRANS"), 236);  // 30 - 50 wraps round
    EXPECT_EQ(Int(column, "MOVING"), 1);
    EXPECT_EQ(Int(screen, "MOVING"), 1);
    Call("MystrelLev6_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(plain->Y(), 400);  // stopped at the line
    // The resting lines are 50 apart. The plain block already stands on 400 and stays, while the
    // special one falls its last 10 to 450 and is emptied in that same call.
    EXPECT_EQ(special->Y(), 450);
    EXPECT_TRUE(flag->Vis());
    EXPECT_EQ(Int(special, "HXTRANS"), 0);
    Call("MystrelLev6_1(ZPDB.MAIN.COLUMN)");
    // Emptied, it comes back 50 above the topmost block, faint, at the end of the column, in a new colour.
    EXPECT_EQ(special->Y(), 400 - 50);
    // The check fixes the order of the children as well as the place: the returning block has to
    // be the last child of its column.
    EXPECT_EQ(column->Child(1), special);
    EXPECT_EQ(Int(special, "HXTRANS"), 5);
    const int32_t anim = Int(special, "ANIM");
    // The new colour is random but stays below COLS, which is 4 on this screen. Its highlight
    // takes the same colour plus 6.
    EXPECT_GE(anim, 0);
    EXPECT_LT(anim, 4);
    EXPECT_EQ(Int(special->Child(1), "ANIM"), anim + 6);
    // It rests on the block one spacing below; with its cover hidden it fades in, 25 a call.
    Call("MystrelLev6_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(Int(special, "HXTRANS"), 5);
    // MOVING is cleared by a call that changes nothing, so a resting column costs no further work
    // until something sets it again.
    EXPECT_EQ(Int(column, "MOVING"), 0);  // nothing moved: the column stopped
    special->Child(0)->SetVis(false);
    // The column has stopped itself, so it must be set moving again before the fade can run.
    Set(column, "MOVING", TValue::Integer(1));
    for (int i = 0; i < 10; ++i) Call("MystrelLev6_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(special->Y(), 350);
    // Ten calls of 25 on top of the starting 5 give exactly 255.
    EXPECT_EQ(Int(special, "HXTRANS"), 255);
    // The tenth call still changed the alpha and so counts as movement. Only the next one finds
    // nothing to do and stops the column.
    EXPECT_EQ(Int(column, "MOVING"), 1);
    Call("MystrelLev6_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(Int(column, "MOVING"), 0);
}

// The same cycle with other measures: blocks fall 14 a call, and the lines are 70 apart.
TEST_F(MovingTest, TheSecondKindOfColumnFallsBy14ToItsOwnLines) {
    TZPImage* column = Image(screen, "Column", "7");
    AddVar(column, "MOVING", TValue::Integer(1));
    // This function takes COLS from the document, so the returning block gets a colour below 3,
    // although the screen has a COLS of 4.
    AddVar(doc, "COLS", TValue::Integer(3));
    TZPImage* flag = Image(screen, "B7");
    flag->SetVis(false);
    TZPImage* high = Block(column, -14, 1, 100);
    TZPImage* special = Block(column, 56, 4);
    Call("WenlowShar_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(high->Y(), 0);
    EXPECT_EQ(Int(high, "HXTRANS"), 125);  // fading in below -630
    EXPECT_EQ(special->Y(), 70);
    // 56 + 14 reaches the line at 70, and the special block empties in the same call in which it
    // lands.
    EXPECT_EQ(Int(special, "HXTRANS"), 0);
    EXPECT_TRUE(flag->Vis());
    Call("WenlowShar_1(ZPDB.MAIN.COLUMN)");
    EXPECT_EQ(special->Y(), 0 - 70);  // 70 above the topmost block
    EXPECT_LT(Int(special, "ANIM"), 3);
}

// The first row starts right at its turning point, so a single call shows both the step to the
// left and the wrap.
TEST_F(MovingTest, RowsScrollInTurnAndWrapTheirCells) {
    TZPImage* rows = Image(screen, "Rows");
    std::vector<TZPImage*> cells, overlays;
    TZPImage* row = Image(rows, "R1");
    row->SetX(-42);
    for (int k = 0; k < 3; ++k) {
        TZPImage* cell = Image(row, {});
        Set(cell, "Anim", TValue::Integer(k + 1));
        TZPImage* overlay = Image(screen, {});
        Set(overlay, "Anim", TValue::Integer(k + 10));
        overlay->SetVis(k != 1);
        // S links a cell to its overlay. When the cells change places, the frame and the
        // visibility of the overlays have to move with them.
        AddVar(cell, "S", overlay->RefValue());
        cells.push_back(cell);
        overlays.push_back(overlay);
    }
    TZPImage* second = Image(rows, "R2");
    second->SetY(100);
    Call("MystrelLev6InLog(ZPDB.MAIN.ROWS)");
    EXPECT_EQ(row->X(), -43 + 82);  // moved left past -42: its cells one place left
    // The frames 1, 2, 3 become 2, 3, 1. The row jumps 82 to the right while its contents move one
    // place left, so on the screen the scrolling appears to go on without a break.
    EXPECT_EQ(Int(cells[0], "ANIM"), 2);
    EXPECT_EQ(Int(cells[2], "ANIM"), 1);
    EXPECT_EQ(Int(overlays[0], "ANIM"), 11);
    // Overlay 1 was the hidden one, and its state moves to overlay 0 together with its frame.
    EXPECT_FALSE(overlays[0]->Vis());
    EXPECT_TRUE(overlays[1]->Vis());
    EXPECT_EQ(second->Y(), 98);  // closing up toward the row above
    EXPECT_EQ(second->X(), 1);   // the next row moves right
    EXPECT_EQ(Int(doc->ChildById("LogInterface"), "WIN"), 0);
    row->SetVis(false);
    second->SetVis(false);
    Call("MystrelLev6InLog(ZPDB.MAIN.ROWS)");
    // The game is won once no row is visible; with the first row still showing, WIN stayed 0.
    EXPECT_EQ(Int(doc->ChildById("LogInterface"), "WIN"), 1);
}

// Both cells start transparent and to the right of their places. C1 stops at a fixed point, C2 at
// a distance behind the cell before it.
TEST_F(MovingTest, ARowCellFadesInAndSlidesBehindTheOneBeforeIt) {
    TZPImage* rowOf = Image(screen, "Row");
    TZPImage* first = Image(rowOf, "C1");
    TZPImage* next = Image(rowOf, "C2");
    TZPImage* overlay = Image(screen, "Over");
    for (TZPImage* c : {first, next}) {
        Set(c, "hxTrans", TValue::Integer(0));
        AddVar(c, "S", overlay->RefValue());
    }
    first->SetX(50);
    next->SetX(200);
    Call("MystrelLev6InLogO(ZPDB.MAIN.ROW.C1); MystrelLev6InLogO(ZPDB.MAIN.ROW.C2)");
    EXPECT_EQ(first->X(), 33);
    EXPECT_EQ(Int(first, "HXTRANS"), 25);
    // The overlay gets about a quarter of the cell's alpha: 25 / 4, rounded down, is 6.
    EXPECT_EQ(Int(overlay, "HXTRANS"), 6);
    EXPECT_EQ(next->X(), 183);
    for (int i = 0; i < 10; ++i) Call("MystrelLev6InLogO(ZPDB.MAIN.ROW.C1); MystrelLev6InLogO(ZPDB.MAIN.ROW.C2)");
    EXPECT_EQ(first->X(), 10);
    // C2 stops 85 behind C1, at 10 + 85. Left to itself, it would have come to 200 - 11 * 17 = 13
    // by now.
    EXPECT_EQ(next->X(), 95);
}

// A tower puzzle with two disks. The widths of the pictures, 100 and 60, decide which disk may
// rest on which.
class TowerTest : public MovingTest {
protected:
    void SetUp() override {
        MovingTest::SetUp();
        // The widths and heights come from these pictures, so the landing heights the tests expect
        // change with them.
        Picture("big.bmp", 100, 20, 0xFF00FF00);
        Picture("small.bmp", 60, 20, 0xFF00FF00);
        Picture("base.bmp", 300, 30, 0xFF00FF00);
        tower = Image(screen, "Tower");
        TZPImage* holder = Image(screen, "Holder");
        TZPImage* disks = Image(screen, "Disks");
        AddVar(holder, "L", disks->RefValue());
        big = Disk(disks, "big.bmp", 500, 384);
        small = Disk(disks, "small.bmp", 500, 150);
        TZPImage* base = Image(screen, "Base");
        base->SetImImage("base.bmp");
        base->SetY(400);
        won = Image(screen, "Won");
        won->SetVis(false);
        TZPScreen* level = Make<TZPScreen>(doc, "Level7");
        hanoy = Image(level, "HanoyLog");
        // Only the first pair names its type; the brace lists after it are converted to that type.
        // The variables are added together because the function reads its whole state from the
        // tower element.
        for (auto [name, value] : {std::pair<const char*, TValue>{"OBJ", small->RefValue()}, {"L", holder->RefValue()},
                                   {"V", TValue::Integer(0)}, {"CX", TValue::Integer(500)}, {"T", TValue::Integer(3)},
                                   {"TY", TValue::Integer(0)}, {"S1", base->RefValue()}, {"LL", won->RefValue()}})
            AddVar(tower, name, value);
    }
    TZPImage* Disk(TZPElement* disks, const char* picture, int32_t x, int32_t y) {
        TZPImage* d = Image(disks, {});
        d->SetImImage(picture);
        d->SetX(x);
        d->SetY(y);
        return d;
    }
    TZPImage *tower = nullptr, *big = nullptr, *small = nullptr, *won = nullptr, *hanoy = nullptr;
};

TEST_F(TowerTest, ANarrowerDiskLandsOnTheColumnAndTheLastLandingWins) {
    // The column holds the big disk: the small one may land, above it.
    Call("MystrelLev7Log(ZPDB.MAIN.TOWER)");
    EXPECT_EQ(Int(tower, "T"), 4);
    // 400 + 30 - 20, then 2 and height / 1.276 less for each disk of the column.
    const int32_t ty = int32_t(std::nearbyint(std::nearbyint(410 - 2 - 20 / 1.276) - 2 - 20 / 1.276));
    // Worked through, 410 - 2 - 15.67 rounds to 392, and 392 - 2 - 15.67 rounds to 374. The
    // rounding after each disk is part of the result, so the two steps cannot be merged into one.
    EXPECT_EQ(Int(tower, "TY"), ty);
    // The bound of 30 calls keeps the test from hanging should the disk never arrive; the checks
    // that follow would then fail.
    for (int i = 0; i < 30 && Int(tower, "T") == 4; ++i) Call("MystrelLev7Log(ZPDB.MAIN.TOWER)");
    EXPECT_EQ(small->Y(), ty);
    // OBJ goes back to 0 once the disk has landed, so no disk is held any more.
    EXPECT_EQ(Int(tower, "OBJ"), 0);
    // Every disk lies at 500 or right of it: solved.
    EXPECT_EQ(Int(doc->ChildById("LogInterface"), "WIN"), 1);
    EXPECT_TRUE(won->Vis());
    EXPECT_FALSE(hanoy->Vis());
}

// Swaps the roles of the first test: the wide disk is held above a column that already has the
// narrow one, and landing must be refused.
TEST_F(TowerTest, AWiderDiskIsLiftedAgainAndATravellingDiskHeadsForItsColumn) {
    TVar v{"OBJ", big->RefValue()};
    tower->SetVar("OBJ", v);
    big->SetY(150);
    small->SetY(384);
    Call("MystrelLev7Log(ZPDB.MAIN.TOWER)");
    EXPECT_EQ(Int(tower, "T"), 0);
    EXPECT_EQ(Int(tower, "V"), 1);
    // Lifted: 10 a call up to the top, then it bobs between 100 and 115.
    Call("MystrelLev7Log(ZPDB.MAIN.TOWER)");
    EXPECT_EQ(big->Y(), 140);
    // Away from its column it travels a tenth of the way, at least 3 pixels, snapping within 4.
    big->SetY(100);
    big->SetX(100);
    Set(tower, "V", TValue::Integer(0));
    // The step is a tenth of what is left, without its fraction: 400 gives 40, 360 gives 36, 324
    // gives 32, 292 gives 29 and 263 gives 26.
    const int32_t xs[] = {140, 176, 208, 237, 263};
    for (int32_t x : xs) {
        Call("MystrelLev7Log(ZPDB.MAIN.TOWER)");
        EXPECT_EQ(big->X(), x);
    }
    // Three pixels short lies within the snapping distance of 4, so the disk lands exactly on 500
    // and does not creep up to it.
    big->SetX(497);
    Call("MystrelLev7Log(ZPDB.MAIN.TOWER)");
    EXPECT_EQ(big->X(), 500);
}

// Five boards run in parallel, with the same index standing for the same card on each. The
// functions find the boards by id beside Cards.
class PairsTest : public MovingTest {
protected:
    void SetUp() override {
        MovingTest::SetUp();
        cards = Image(screen, "Cards");
        TZPImage* found = Image(screen, "IL");
        TZPImage* faces = Image(screen, "II");
        TZPImage* backs = Image(screen, "O");
        TZPImage* found2 = Image(screen, "OL");
        // Cards 0 and 2 share a face and make the one pair. Cards 1 and 3 match nothing and serve
        // for the wrong choice.
        const char* pictures[] = {"a.bmp", "b.bmp", "a.bmp", "c.bmp"};
        for (const char* picture : pictures) {
            Image(cards, {});
            Image(found, {})->SetVis(false);
            Image(faces, {})->SetImImage(picture);
            Image(backs, {});
            Image(found2, {})->SetVis(false);
        }
        AddVar(cards, "OB1", TValue::Integer(0));
        AddVar(cards, "OB2", TValue::Integer(0));
        AddVar(screen, "CNN", TValue::Integer(10));
        Make<TZPText>(Make<TZPScreen>(doc, "GI"), "Cnt");
    }
    // Puts two cards into the variables a click would fill. The function clears them again after
    // judging, so each round needs a new choice.
    void Choose(int first, int second) {
        TVar a{"OB1", cards->Child(first)->RefValue()}, b{"OB2", cards->Child(second)->RefValue()};
        cards->SetVar("OB1", a);
        cards->SetVar("OB2", b);
    }
    TZPElement* Board(const char* id, int i) { return screen->Child(IndexOf(id))->Child(i); }
    // Looks the board up by id, so the tests do not depend on the order in which the boards were
    // made.
    int IndexOf(const char* id) {
        for (int k = 0; k < screen->ChildCount(); ++k)
            if (screen->Child(k)->IdText() == id) return k;
        return -1;
    }
    TZPImage* cards = nullptr;
};

TEST_F(PairsTest, FadingCardsWithTheSameFaceAreFoundAndOthersTurnBack) {
    Choose(0, 2);
    // Fading takes 15 off the card per call, and 17 * 15 = 255, so the pair is judged in the last
    // of these calls and not before.
    for (int i = 0; i < 17; ++i) Call("Wenlow2Lev20Log(ZPDB.MAIN.CARDS)");
    EXPECT_EQ(Int(cards->Child(2), "HXTRANS"), 0);
    EXPECT_EQ(Int(Board("II", 2), "HXTRANS"), 255);
    EXPECT_TRUE(Board("IL", 0)->Vis());
    EXPECT_TRUE(Board("OL", 2)->Vis());
    // CNN counts cards, not pairs: one pair found takes it from 10 to 8, and the text on GI
    // follows.
    EXPECT_EQ(Int(screen, "CNN"), 8);
    EXPECT_EQ(static_cast<TZPText*>(doc->ChildById("GI")->Child(0))->Text(), "8");
    EXPECT_EQ(Int(cards, "OB1"), 0);
    // Different faces: judged, not found, and both turn back 15 a call.
    Choose(1, 3);
    for (int i = 0; i < 17; ++i) Call("Wenlow2Lev20Log(ZPDB.MAIN.CARDS)");
    EXPECT_FALSE(Board("IL", 1)->Vis());
    EXPECT_EQ(Int(screen, "CNN"), 8);
    EXPECT_EQ(Int(cards, "OB2"), 0);
    // The call that judges the cards leaves them turned. Going back starts with the next call,
    // which is why one more is needed before the first step of 15 shows.
    Call("Wenlow2Lev20Log(ZPDB.MAIN.CARDS)");
    EXPECT_EQ(Int(cards->Child(1), "HXTRANS"), 15);
    EXPECT_EQ(Int(Board("O", 1), "HXTRANS"), 240);
}

// The same choice with cards that flip instead of fading. Four calls leave the pair still turning,
// and the fifth finishes and judges it.
TEST_F(PairsTest, FlippingCardsShowTheirFacesWhenTurnedOver) {
    Choose(0, 2);
    for (int i = 0; i < 4; ++i) Call("Wenlow2Lev23Log(ZPDB.MAIN.CARDS)");
    // The choice stays set until the cards are judged, so a cleared OB1 here would mean they were
    // judged too early.
    EXPECT_NE(Int(cards, "OB1"), 0);  // still turning
    EXPECT_FALSE(Board("IL", 0)->Vis());
    EXPECT_FALSE(cards->Child(0)->Vis());  // past the edge: the face shows
    EXPECT_TRUE(Board("II", 0)->Vis());
    Call("Wenlow2Lev23Log(ZPDB.MAIN.CARDS)");
    EXPECT_TRUE(Board("IL", 0)->Vis());
    EXPECT_TRUE(Board("IL", 2)->Vis());
    EXPECT_FALSE(Board("OL", 2)->Vis());  // the flipping game marks only IL
    EXPECT_EQ(Int(screen, "CNN"), 8);
    EXPECT_TRUE(cards->Child(1)->Vis());
    // A card that was not chosen keeps its full width and stays visible, so the flip touches the
    // chosen pair only.
    EXPECT_EQ(Number(cards->Child(1), "SCALEX"), 1);
}

// Cards have a home on the table, and a chosen one moves to a show place offset from it. The pair
// is judged when the second card arrives, whatever the first is still doing.
TEST_F(MovingTest, CardsOfTheTableGlideHomeAndTheChosenPairIsJudgedOnArrival) {
    TZPImage* table = Image(screen, "Table");
    // Homes run from the bottom right: card i belongs in column 5 - i % 6 and row 4 - i / 6. Card
    // 0 is therefore at (5, 4), card 6 at (5, 3) and card 7 at (4, 3).
    for (int i = 0; i < 30; ++i) {
        TZPImage* card = Image(table, {});
        Image(card, {})->SetImImage(i == 0 || i == 6 ? "same.bmp" : "other.bmp");
        Image(card, "Back");
        Image(card, "Found")->SetVis(false);
    }
    TZPImage* origin = Image(screen, "O");
    origin->SetX(100);
    origin->SetY(50);
    TZPImage* ms = Image(screen, "MS");
    AddVar(ms, "OB1", table->Child(0)->RefValue());
    AddVar(ms, "OB2", table->Child(6)->RefValue());
    AddVar(ms, "OBC", TValue::Float(2));
    AddVar(screen, "CNN", TValue::Integer(30));
    // Card 6 already at its show place: 25 and 92 beyond its home (column 5, row 3).
    TZPElement* six = table->Child(6);
    // Places card 6 exactly at its goal, 100.0001 + 576.25 + 25 across and 327 + 50 + 92 = 469
    // down, so the very first call finds it arrived.
    six->SetRX(100.0001 + 5 * 115.25 + 25);
    six->SetRY(3 * 109 + 50 + 92);
    Call("WenlowLevel2LogPr(ZPDB.MAIN.TABLE)");
    EXPECT_FALSE(six->Child(1)->Vis());
    EXPECT_TRUE(six->Child(2)->Vis());
    EXPECT_FALSE(table->Child(0)->Child(1)->Vis());
    // Two cards leave the count, 30 - 2, although card 0 has only come half of its way.
    EXPECT_EQ(Int(screen, "CNN"), 28);
    EXPECT_EQ(Int(ms, "OB1"), 0);
    // Card 0 took half the way to its show place (its offset halved by OBC 2) in this call.
    EXPECT_DOUBLE_EQ(table->Child(0)->RX(), (100.0001 + 5 * 115.25 + 12.5) / 2);
    // The offset down is 92 / 2 = 46, so the goal is 436 + 50 + 46 = 532. Starting from 0, the
    // card stands at 266 after one call.
    EXPECT_DOUBLE_EQ(table->Child(0)->RY(), (4 * 109 + 50 + 46) / 2.0);
    // Card 7 glides home, half the way a call while it is short of it.
    EXPECT_DOUBLE_EQ(table->Child(7)->RX(), (100.0001 + 4 * 115.25) / 2);
    // A chosen first card with OBC 0 glides to its home without an offset.
    TVar chosen{"OB1", table->Child(1)->RefValue()};
    ms->SetVar("OB1", chosen);
    Call("WenlowLevel2LogPr(ZPDB.MAIN.TABLE)");
    // Card 1 was already gliding home in the first call. Half the way and then half of the rest
    // make 0.75 of the distance.
    EXPECT_DOUBLE_EQ(table->Child(1)->RX(), (100.0001 + 4 * 115.25) * 0.75);
}

}  // namespace
}  // namespace zp::test
