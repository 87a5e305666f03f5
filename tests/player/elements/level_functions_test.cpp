// SPDX-License-Identifier: MIT
// Level functions: the progress of level screens, the list of found objects and the stars, called from
// scripts as the scenes call them.
#include "player/anim.h"
#include "player/db.h"
#include "player/image.h"
#include "player/screen.h"
#include "player/script/random.h"
#include "player/text.h"

#include "tests/player/elements/element_fixture.h"

namespace zp::test {
namespace {

// A prefix and a number (appended: GCC 12 at -O3 warns falsely about a literal + to_string).
std::string Named(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

class LevelTest : public ElementTest {
protected:
    TZPImage* Image(TZPElement* parent, const std::string& id, const std::string& tag = {}) {
        auto* image = Make<TZPImage>(parent, id);
        image->SetTag(tag);
        return image;
    }
    static void AddVar(TZPElement* e, const std::string& name, TValue value) {
        TVar v;
        v.Name = name;
        v.Value = std::move(value);
        e->Vars().AddNew(v);
    }
    int32_t Int(TZPElement* e, const std::string& name) {
        int32_t v = -999;
        Var(e, name).ToInteger(v);
        return v;
    }
    double Number(TZPElement* e, const std::string& name) {
        double v = -999;
        Var(e, name).ToNumber(v);
        return v;
    }
    // Runs a script on the document that calls a level function; the call always succeeds.
    void Call(const std::string& source) { ASSERT_TRUE(Run(doc, source)) << source; }
};

// A level screen: Krist (3), a FIND image with two children (1 each), an ACT image (5), a LOG image (10)
// and a container with an ACT (5) and a hidden LOG child (10): 35 points.
class ProgressTest : public LevelTest {
protected:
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
        boxLog->SetVis(false);
        Make<TZPScreen>(doc, "Level2Log");  // not a level screen for the map

        hud = Make<TZPScreen>(doc, "Hud");
        bar = Image(hud, "Bar");
        map = Image(hud, "Map");
        Image(hud, "PRB");
        Image(hud, "PRF");
        finish = Make<TZPAnim>(hud, "PRAN");
        Set(finish, "exStart", TValue::String("ZPDB.STARTS := ZPDB.STARTS + 1"));
        AddVar(hud, "SCR", level->RefValue());
        AddVar(doc, "STARTS", TValue::Integer(0));
    }
    TZPScreen* level = nullptr;
    TZPImage *krist = nullptr, *find = nullptr, *found[2] = {}, *act = nullptr, *log = nullptr;
    TZPImage *boxAct = nullptr, *boxLog = nullptr, *bar = nullptr, *map = nullptr;
    TZPScreen* hud = nullptr;
    TZPAnim* finish = nullptr;
};

TEST_F(ProgressTest, ALevelScreenCountsItsPointsOnce) {
    Call("MystrelLevProg(ZPDB.LEVEL1)");
    EXPECT_EQ(Int(level, "ENDCN"), 35);
    EXPECT_EQ(Int(level, "ENDAN"), 0);
    struct Marker {
        const char* name;
        int32_t value;
    } markers[] = {{"A[1]", 1}, {"A[2]", 1}, {"LG[1]", 1}, {"LG[2]", 0}};
    for (const Marker& m : markers) EXPECT_EQ(Int(level, m.name), m.value) << m.name;
    // A second call after changes keeps every value.
    act->SetVis(false);
    boxLog->SetVis(true);
    krist->SetVis(false);
    Call("MystrelLevProg(ZPDB.LEVEL1)");
    EXPECT_EQ(Int(level, "ENDCN"), 35);
    EXPECT_EQ(Int(level, "A[1]"), 1);
    EXPECT_EQ(Int(level, "LG[2]"), 0);
    // Not a screen, not an element, nothing at all: nothing happens, and the script goes on.
    Call("MystrelLevProg(ZPDB.HUD.BAR); MystrelLevProg(5); MystrelLevProg; ZPDB.STARTS := 7");
    EXPECT_EQ(Int(doc, "STARTS"), 7);
}

TEST_F(ProgressTest, TheBarFillsAsItemsGoAndTheFinishStartsOnce) {
    Call("MystrelMapProg(ZPDB.HUD.MAP)");
    EXPECT_EQ(Number(map, "SCALEX"), 0);  // no level screen has ENDCN yet
    Call("MystrelLevProg(ZPDB.LEVEL1)");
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
        EXPECT_DOUBLE_EQ(Number(bar, "SCALEX"), s.scale);
        const bool complete = s.scale == 1;
        EXPECT_EQ(Int(hud->Child(2), "VIS"), complete ? 0 : 1);  // PRB
        EXPECT_EQ(Int(hud->Child(3), "VIS"), complete ? 0 : 1);  // PRF
        EXPECT_EQ(Int(bar, "HXTRANS"), complete ? 0 : 255);
        EXPECT_EQ(finish->Vis(), complete);
    }
    EXPECT_EQ(Int(doc, "STARTS"), 1);
    EXPECT_EQ(Int(level, "ENDAN"), 1);
    Call("MystrelGIProg(ZPDB.HUD.BAR)");
    EXPECT_EQ(Int(doc, "STARTS"), 1);
    Call("MystrelMapProg(ZPDB.HUD.MAP)");
    EXPECT_EQ(Number(map, "SCALEX"), 1);
    // A bar whose screen variable holds no element does nothing.
    AddVar(doc, "SCR", TValue::Integer(0));
    TZPImage* stray = Image(doc, "Stray");
    const double before = Number(stray, "SCALEX");
    Call("MystrelGIProg(ZPDB.STRAY)");
    EXPECT_EQ(Number(stray, "SCALEX"), before);
}

class FoundListTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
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
        Image(hud, "ImList")->SetVis(false);
        Make<TZPText>(hud, "CntS");
        Make<TZPText>(hud, "CntH");
        AddVar(hud, "L", level->RefValue());
        AddVar(doc, "CNTS", TValue::Integer(0));
        AddVar(doc, "CNTH", TValue::Integer(0));
    }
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
    EXPECT_EQ(Int(entries[0], "CN"), 2);
    EXPECT_EQ(entries[1]->Tag(), "Key");
    EXPECT_EQ(entries[1]->HxColor1(), 0xFFFFFFu);
    EXPECT_EQ(layer->Child(6)->Tag(), "");
}

TEST_F(FoundListTest, TheListHoldsTenEntriesOrTwoOnLevel13) {
    for (int i = 1; i <= 11; ++i) Object(Named("o", i));
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight",
                                                 "Nine", "Ten"}));
    EXPECT_EQ(layer->Child(10)->Tag(), "*");
    EXPECT_EQ(layer->Child(9)->Tag(), "");
    level->SetId("Level13");
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"One", "Two", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(layer->Child(2)->Tag(), "*");
}

TEST_F(FoundListTest, ThreeFoundObjectsEarnAHintAndAnOpenListOrAHiddenPanelStopsTheUpdate) {
    Object("cup");
    TVar v{"CNTS", TValue::Integer(7)};
    ASSERT_TRUE(doc->SetVar("CNTS", v));
    panel->SetVis(false);
    Call("WenlowGIListUpdate(ZPDB.HUD.PANEL)");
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
    EXPECT_EQ(Int(doc, "CNTS"), 1);
}

class StarsTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        screen = Make<TZPScreen>(doc, "Main");
        image = Image(screen, "Pic");
        image->SetX(100);
        image->SetY(200);
        player->Script().Host().Random().Seed(42);
    }
    // Each picture under a name of its own: the image cache keeps what it loaded by name.
    void Show(const std::vector<uint32_t>& pixels, int width, int height) {
        const std::string name = Named("pic", ++shown) + ".bmp";
        Picture(name, width, height, pixels);
        image->SetImImage(name);
    }
    int shown = 0;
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
    for (int y = 0; y < 50; ++y) pixels[size_t(y * 100 + 20)] = 0x00123456;
    Show(pixels, 100, 50);
    Call("StarsAll(ZPDB.MAIN.PIC)");
    // x = 0, 10 .. 100 and y = 0, 10 .. 50: the points on the far edges lie outside and read 0; x = 20 is clear.
    auto stars = Stars();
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
        EXPECT_NE(int(s.X - image->GetAbsX()), 20);
        EXPECT_EQ(int(s.X - image->GetAbsX()) % 10, 0);
        EXPECT_LT(s.Y - image->GetAbsY(), 50);
    }
    player->Stars().Clear();
    Call("StarsAll2(ZPDB.MAIN.PIC)");
    EXPECT_EQ(Stars().size(), size_t(34 * 17));  // x = 0 .. 99 by 3 (20 is no sample), y = 0 .. 48 by 3
    player->Stars().Clear();
    Call("StarsAll3(ZPDB.MAIN.PIC); StarsAll3(ZPDB.MAIN.PIC, '$FF0000')");
    stars = Stars();
    ASSERT_EQ(stars.size(), size_t((20 - 1) * 10));  // one call: the first lacks its colour
    EXPECT_EQ(stars[0].Colour, 0xFF0000);
    EXPECT_DOUBLE_EQ(stars[0].ScaleStep, -0.03);
}

TEST_F(StarsTest, RisingStarsFindTheirRowInARandomColumn) {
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
        EXPECT_EQ(stars[0].Y, c.row + image->GetAbsY()) << c.call;
        EXPECT_EQ(stars[0].X, image->GetAbsX());
        EXPECT_DOUBLE_EQ(stars[0].YStep, -1);
        EXPECT_DOUBLE_EQ(stars[0].ScaleStep, -0.02);
        EXPECT_EQ(stars[0].Layer, std::string(c.call).find(", 7)") != std::string::npos ? 7 : 1000);
    }
    // Without a picture nothing happens.
    image->SetImImage("");
    player->Stars().Clear();
    Call("StarsTopToUp(ZPDB.MAIN.PIC); StarsAll(ZPDB.MAIN.PIC)");
    EXPECT_TRUE(Stars().empty());
}

}  // namespace
}  // namespace zp::test
