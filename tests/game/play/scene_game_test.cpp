// SPDX-License-Identifier: MIT
// The scene game base on the running engine: a test scene game built by a level script from the generated
// room, its areas, clicks and the click guard on a driven clock, the random find set, broken area data and
// the rebuild after a simulated device reset. The hidden-object HUD is a stand-in window.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/screen.h"
#include "engine/ui/widgets/image.h"
#include "engine/ui/widgets/text.h"
#include "engine/ui/window_script.h"
#include "game/conversation_window.h"
#include "game/game_globals.h"
#include "game/level_timer.h"
#include "game/play/scene_game.h"
#include "game/play/scene_hud.h"
#include "game/player_progress.h"
#include "game/vp/widgets.h"
#include "tests/game/play/play_harness.h"
#include "tests/tree_paths.h"

namespace qntest {
namespace {

using namespace QN50;

using SceneGameTest = PlayHarness;

// A scene game that writes down what reaches its hooks; it rebuilds as the hidden-object game does.
class TTestScene : public CPickableObjectGame {
public:
    static TWindow* Create() { return new TTestScene(); }
    QN_CLASS_IDENTITY_BY(TTestScene, CPickableObjectGame, Create);
    TTestScene() : CPickableObjectGame(&DrivenPlatform()) {}

    void RebuildScene() override {
        ++rebuilds;
        if (!vpGetRenderer()->BeginDraw()) return;
        vpGetRenderer()->EndDraw();
        ReloadScene(false, false);
        ClearRebuildRequest();
    }
    void OnObjectClicked(CPickableObject* object, const vpPoint&) override {
        clicked.push_back(Str(object->Name()));
    }
    void OnClickNothing(const vpPoint&) override { ++misses; }

    std::vector<std::string> clicked;
    int misses = 0;
    int rebuilds = 0;
};

// The HUD's inventory and speech bubble, as far as the scene uses them.
class TFakeHud : public vpCWindowKV, public CSceneHud {
public:
    static TWindow* Create() { return new TFakeHud(); }

    bool HasHeldItem() override { return held; }
    void ReleaseHeldItem(const vpPoint&, bool quiet) override {
        if (held) releases.push_back(quiet);
        held = false;
    }
    void AddItem(CPickableObject* object) override { items.push_back(object); }
    bool UseItem(const TString& name) override {
        used.push_back(Str(name));
        return Str(name) == usable;
    }
    void ShowHintBubble(const TString& text, const vpPoint&) override { bubbles.push_back(Str(text)); }
    bool RebindItems(const CPickableObject&, CPickableObject* after) override {
        rebound.push_back(after);
        return true;
    }

    bool held = false;
    std::string usable;
    std::vector<bool> releases;
    std::vector<CPickableObject*> items;
    std::vector<std::string> used;
    std::vector<std::string> bubbles;
    std::vector<CPickableObject*> rebound;
};

template <class T>
T* Find(const char* name) {
    return WindowCast<T>(Manager()->GetScreen()->FindChild(name, -1));
}

TTestScene* Scene() {
    return Find<TTestScene>("scene");
}

TFakeHud* Hud() {
    return dynamic_cast<TFakeHud*>(Manager()->GetScreen()->FindChild("HiddenGUI", -1));
}

// The room under an image window, with the HUD stand-in beside it.
void BuildRoom(const char* parent = "Bitmap", const std::string& name = "scene",
               const std::string& keys = "") {
    Manager()->RegisterWindowType("TestScene", &TTestScene::Create);
    Manager()->RegisterWindowType("FakeHud", &TFakeHud::Create);
    const std::string script = std::string("MakeDialog{ ") + parent +
                               "{ name='sceneImage', x=0, y=0, w=320, h=240,"
                               "  TestScene{ name='" +
                               name +
                               "', x=0, y=0, w=320, h=240, levelName='room',"
                               "             scene='night', nextLevelScript='x.lua' " +
                               keys +
                               " } },"
                               "  FakeHud{ name='HiddenGUI', x=0, y=0, w=1, h=1 } }";
    EXPECT_TRUE(Manager()->RunWindowString(Manager()->GetScreen(), script.c_str()));
}

std::vector<std::string> InScene(TTestScene& scene) {
    std::vector<std::string> names;
    for (const auto& object : scene.GetObjects()) {
        if (object->IsInScene()) names.push_back(Str(object->Name()));
    }
    return names;
}

bool IsChildOfRoot(TTestScene& scene, const CPickableObject& object) {
    return object.GetSprite()->GetSpriteRef()->GetParent() == scene.GetSceneRoot()->GetSpriteRef().get();
}

TEST_F(SceneGameTest, TheRoomLoadsIntoAreasThatActionObjectsSwitch) {
    CopyScene("room", "room", true, false);
    Game().onInit = [] {
        BuildRoom();
        TTestScene* scene = Scene();
        EXPECT_NE(scene, nullptr);
        if (!scene) return false;
        EXPECT_EQ(Str(scene->GetPsdFile()), "find/room/room.psd");
        EXPECT_EQ(Str(scene->SplitDirectory()), "find/room/split/");
        EXPECT_EQ(scene->GetObjects().size(), 15u);
        EXPECT_EQ(scene->GetWidth(), 1024);
        EXPECT_EQ(scene->GetHeight(), 768);
        EXPECT_NE(scene->GetFlags() & 0x1000, 0);
        // Area 0: its background is the parent image's picture, its objects join the scene root.
        std::shared_ptr<vpIImage> image = vpMakeImage(scene->GetParent());
        EXPECT_EQ(image->GetTexture()->GetTextureRef(),
                  scene->GetObjects()[0]->GetTexture()->GetTextureRef());
        EXPECT_FALSE(IsChildOfRoot(*scene, *scene->GetObjects()[0]));
        const std::vector<std::string> area0 = {"cup",  "cup", "brass key", "old coin", "chest",
                                                "door", "owl", "shadow",    "lamp",     "edge"};
        EXPECT_EQ(InScene(*scene), area0);
        EXPECT_EQ(scene->CountObjects(false), 10);  // neither dressing nor the two ways
        EXPECT_EQ(scene->CountObjects(true), 10);

        // The door leads to area 1 and counts as no find; the way back returns.
        EXPECT_TRUE(scene->OnMouseDown(vpPoint(295, 130)));
        EXPECT_EQ(scene->GetSubArea(), 1);
        EXPECT_TRUE(scene->clicked.empty());
        EXPECT_EQ(InScene(*scene), (std::vector<std::string>{"Background", "vase", "back", "lock"}));
        EXPECT_TRUE(scene->OnMouseDown(vpPoint(20, 20)));
        EXPECT_EQ(scene->GetSubArea(), 0);
        EXPECT_EQ(InScene(*scene), area0);
        // Keys Q, W, E and D go nowhere; others are the level window's.
        EXPECT_TRUE(scene->OnKeyDown('Q'));
        EXPECT_TRUE(scene->OnKeyUp('D'));
        EXPECT_FALSE(scene->OnKeyDown('A'));
        // A right click on a plain scene is not handled.
        EXPECT_FALSE(scene->OnMouseButton(vpPoint(10, 10), 1));
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

// Objects of one picture at one place, for click and area tests.
void Replace(TTestScene& scene, const std::vector<std::pair<const char*, const char*>>& objects) {
    for (const auto& object : scene.GetObjects()) object->RemoveFromScene(scene.GetSceneRoot());
    scene.GetObjects().clear();
    // An opaque picture, so that the pixel hit test takes it.
    vpTexturePtr texture = vpGetEngineFactory()->CreateTexture(16, 16);
    vpCColour32KV writer;
    vpCColour32KV* cursor = &writer;
    int pitch = 0;
    if (texture->Lock(&cursor, &pitch)) {
        uint32_t* first = writer.GetCursor();
        for (int y = 0; y < 16; ++y) {
            writer.SetCursor(first + static_cast<size_t>(y) * pitch);
            for (int x = 0; x < 16; ++x, ++writer) writer = vpCColour32KV(200, 100, 50, 255);
        }
        texture->Unlock();
    }
    for (const auto& [kind, label] : objects) {
        std::unique_ptr<CPickableObject> object;
        if (std::string(kind) == "dressing") object = std::make_unique<CSceneObject>(label, &scene);
        if (std::string(kind) == "plain") object = std::make_unique<CPickableObject>(label, &scene);
        if (std::string(kind) == "key") object = std::make_unique<CKeyObject>(label, &scene);
        if (std::string(kind) == "prerequisite") object = std::make_unique<CPrerequisteObject>(label, &scene);
        object->SetSprite(vpGetEngineFactory()->CreateSpriteFromTexture(texture, 1));
        object->SetPosition(vpV3d(50.0f, 50.0f, 1.0f));
        scene.GetObjects().push_back(std::move(object));
    }
}

TEST_F(SceneGameTest, SubAreasAreCutAtEachBackground) {
    CopyScene("room", "room", true, false);
    Game().onInit = [] {
        BuildRoom();
        TTestScene* scene = Scene();
        if (!scene) return false;
        Replace(*scene, {{"dressing", "Background"},
                         {"plain", "pick-a"},
                         {"plain", "pick-b"},
                         {"dressing", "Background"},
                         {"plain", "pick-c"},
                         {"dressing", "Background"},
                         {"plain", "pick-d"}});
        CPickableObjectList& objects = scene->GetObjects();
        scene->ShowSubArea(1, false);
        EXPECT_EQ(InScene(*scene), (std::vector<std::string>{"Background", "c"}));
        for (size_t i : {3, 4}) EXPECT_TRUE(IsChildOfRoot(*scene, *objects[i])) << i;
        for (size_t i : {1, 2, 5, 6}) EXPECT_FALSE(IsChildOfRoot(*scene, *objects[i])) << i;
        scene->ShowSubArea(0, false);
        EXPECT_EQ(InScene(*scene), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(vpMakeImage(scene->GetParent())->GetTexture()->GetTextureRef(),
                  objects[0]->GetTexture()->GetTextureRef());
        // A found object joins only when forced.
        objects[1]->SetFound(true);
        objects[1]->RemoveFromScene(scene->GetSceneRoot());
        scene->ShowSubArea(0, false);
        EXPECT_FALSE(IsChildOfRoot(*scene, *objects[1]));
        scene->ShowSubArea(0, true);
        EXPECT_TRUE(IsChildOfRoot(*scene, *objects[1]));

        // Broken data shows nothing and says so: an area past the last background, a list that does not
        // start with one.
        scene->ShowSubArea(3, false);
        EXPECT_TRUE(InScene(*scene).empty());
        scene->ShowSubArea(-1, false);
        EXPECT_TRUE(InScene(*scene).empty());
        Replace(*scene, {{"plain", "pick-a"}, {"dressing", "Background"}, {"plain", "pick-b"}});
        scene->ShowSubArea(0, false);
        scene->ShowSubArea(1, false);
        EXPECT_TRUE(InScene(*scene).empty());
        Replace(*scene, {});
        scene->ShowSubArea(0, false);
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("has no area 3"), std::string::npos);
    EXPECT_NE(log.find("does not start with a Background layer"), std::string::npos);
}

TEST_F(SceneGameTest, AParentThatIsNoImageLosesOnlyTheBackground) {
    CopyScene("room", "room", true, false);
    Game().onInit = [] {
        BuildRoom("Window");
        TTestScene* scene = Scene();
        if (!scene) return false;
        EXPECT_EQ(InScene(*scene).size(), 10u);
        EXPECT_FALSE(IsChildOfRoot(*scene, *scene->GetObjects()[0]));
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_NE(LogText().find("is no image window"), std::string::npos);
}

TEST_F(SceneGameTest, ClicksPickTheUpperObjectAndFeedTheGuard) {
    CopyScene("room", "room", true, false);
    WriteStrings({{"hint-chest", "It wants a coin."}});
    Game().onInit = [] {
        Manager()->RegisterWindowType("Dialogue", &CConversationWindow::ClassId);
        BuildRoom();
        TTestScene* scene = Scene();
        TFakeHud* hud = Hud();
        if (!scene || !hud) return false;
        TDrivenPlatform& platform = DrivenPlatform();
        Replace(*scene, {{"dressing", "Background"},
                         {"prerequisite", "pre-old_coin-chest"},
                         {"plain", "pick-lower"},
                         {"plain", "pick-upper"}});
        scene->ShowSubArea(0, false);
        const vpPoint on(50, 50);
        const vpPoint off(200, 200);
        // The level's "Timer" beside the scene's image: every click an object takes restarts its hint clock.
        Manager()->RegisterWindowType("Timer", &CTimer::ClassId);
        EXPECT_TRUE(vpGetWindowManager()->RunWindowString(scene->GetParent()->GetParent(),
                                                          "MakeDialog{ Timer{ name='Timer' } }"));
        CTimer* timer = Find<CTimer>("Timer");
        EXPECT_NE(timer, nullptr);
        if (!timer) return false;
        TPlatform::Instance()->GetData()->SetDrivenTime(77000);

        // With an item held, only the prerequisite below can take the click; without the right item it
        // answers with its hint, and the item goes back to its slot only on a miss.
        hud->held = true;
        EXPECT_TRUE(scene->OnMouseDown(on));
        EXPECT_EQ(hud->used, std::vector<std::string>{"old coin"});
        EXPECT_EQ(hud->bubbles, std::vector<std::string>{"It wants a coin."});
        EXPECT_EQ(timer->GetHintClockStart(), 77000u);
        EXPECT_TRUE(scene->clicked.empty());
        hud->held = false;
        // A miss leaves the hint clock alone; the guard counts it and lets it drain.
        TPlatform::Instance()->GetData()->SetDrivenTime(78000);
        EXPECT_FALSE(scene->OnMouseDown(off));
        EXPECT_EQ(timer->GetHintClockStart(), 77000u);
        EXPECT_EQ(scene->misses, 1);
        EXPECT_EQ(scene->GetCursor().GetCount(), 1u);
        scene->misses = 0;
        platform.now += 1001;
        scene->OnTimer();

        // The upper object first, then the one below it; found objects never take a click again.
        EXPECT_TRUE(scene->OnMouseDown(on));
        EXPECT_TRUE(scene->OnMouseDown(on));
        EXPECT_EQ(scene->clicked, (std::vector<std::string>{"upper", "lower"}));
        EXPECT_FALSE(scene->GetObjects()[3]->GetSprite()->IsVisible());
        EXPECT_EQ(scene->GetCursor().GetCount(), 0u);

        // A conversation on screen takes the clicks away; they are not counted.
        EXPECT_TRUE(
            Manager()->RunWindowString(Manager()->GetScreen(), "MakeDialog{ Dialogue{ name='Dialogue' } }"));
        EXPECT_FALSE(scene->OnMouseDown(off));
        EXPECT_EQ(scene->misses, 0);
        Manager()->SafeDestroyWindow(Manager()->GetScreen()->FindChild("Dialogue", -1));
        Manager()->Update(0.0f);
        EXPECT_EQ(Manager()->GetScreen()->FindChild("Dialogue", -1), nullptr);

        // Three misses in a second block picking at the next update; a click on the prerequisite then only
        // counts. A held item goes back to its slot on a miss.
        hud->held = true;
        platform.now = 10000;
        EXPECT_FALSE(scene->OnMouseDown(off));
        EXPECT_EQ(hud->releases, std::vector<bool>{false});
        platform.now = 10300;
        EXPECT_FALSE(scene->OnMouseDown(off));
        platform.now = 10600;
        EXPECT_FALSE(scene->OnMouseDown(off));
        EXPECT_EQ(scene->misses, 3);
        scene->OnTimer();
        EXPECT_TRUE(scene->GetCursor().IsBlocked());
        EXPECT_FALSE(platform.cursorShown);
        hud->usable = "old coin";
        EXPECT_FALSE(scene->OnMouseDown(on));
        EXPECT_EQ(scene->GetCursor().GetCount(), 4u);
        EXPECT_EQ(hud->used.size(), 1u);
        // A second after the last count, one drops; at 2 picking is back and the prerequisite is solved.
        platform.now = 11601;
        scene->OnTimer();
        EXPECT_TRUE(scene->GetCursor().IsBlocked());
        platform.now = 12602;
        scene->OnTimer();
        EXPECT_FALSE(scene->GetCursor().IsBlocked());
        EXPECT_TRUE(platform.cursorShown);
        EXPECT_TRUE(scene->OnMouseDown(on));
        EXPECT_EQ(scene->clicked, (std::vector<std::string>{"upper", "lower", "chest"}));
        // The pause shows the system cursor.
        scene->OnPause();
        EXPECT_TRUE(platform.cursorShown);
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(SceneGameTest, TheRandomFindSetKeepsWholeGroupsAndEverySpecialObject) {
    CopyScene("room", "room", true, false);
    Game().onInit = [] {
        BuildRoom("Bitmap", "none");
        BuildRoom("Bitmap", "two", ", randomObjectCount=2");
        BuildRoom("Bitmap", "five", ", randomObjectCount=5");
        TDrivenPlatform& platform = DrivenPlatform();
        // Three ordinary groups (two apples, a cup, a lamp) and a key item.
        auto draw = [&](const char* name, uint32_t random) {
            TTestScene* scene = Find<TTestScene>(name);
            std::vector<std::string> active;
            if (!scene) return active;
            Replace(*scene, {{"plain", "pick-apple"},
                             {"plain", "pick-cup"},
                             {"plain", "pick-apple"},
                             {"key", "key-room-gold"},
                             {"plain", "pick-lamp"}});
            platform.randoms = {random, random + 1};
            platform.nextRandom = 0;
            scene->ChooseRandomObjects();
            for (const auto& object : scene->GetObjects()) {
                if (object->IsActive()) active.push_back(Str(object->Name()));
            }
            return active;
        };
        for (uint32_t random = 0; random < 6; ++random) {
            const std::vector<std::string> active = draw("two", random);
            const auto count = [&](const char* name) {
                return std::count(active.begin(), active.end(), name);
            };
            EXPECT_EQ(count("gold"), 1) << random;
            EXPECT_TRUE(count("apple") == 0 || count("apple") == 2) << random;
            EXPECT_EQ((count("apple") ? 1 : 0) + count("cup") + count("lamp"), 2) << random;
        }
        // The draws differ with the random numbers.
        EXPECT_NE(draw("two", 0), draw("two", 1));
        EXPECT_EQ(draw("none", 0), std::vector<std::string>{"gold"});
        // More than there are groups: every group is kept.
        EXPECT_EQ(draw("five", 0), (std::vector<std::string>{"apple", "cup", "apple", "gold", "lamp"}));
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
    EXPECT_NE(LogText().find("fewer object groups than randomObjectCount 5"), std::string::npos);
}

TEST_F(SceneGameTest, ADeviceResetRebuildsTheSceneWithItsState) {
    CopyScene("room", "room", true, false);
    Game().onInit = [] {
        // Checks that stop early end the run all the same.
        [] {
            BuildRoom();
            TTestScene* scene = Scene();
            TFakeHud* hud = Hud();
            if (!scene || !hud) return;
            // The player found a cup and the key, and took the old coin; the lamp is out of the find set.
            EXPECT_TRUE(scene->OnMouseDown(vpPoint(120, 65)));
            EXPECT_TRUE(scene->OnMouseDown(vpPoint(32, 208)));
            ASSERT_EQ(hud->items.size(), 1u);
            scene->GetObjects()[9]->SetActive(false);
            scene->ShowSubArea(0, false);
            struct TState {
                std::string name;
                bool found, active, inScene, shown;  // shown: in the scene root and visible
            };
            auto states = [&] {
                std::vector<TState> out;
                for (const auto& object : scene->GetObjects()) {
                    out.push_back({Str(object->Name()), object->IsFound(), object->IsActive(),
                                   object->IsInScene(),
                                   IsChildOfRoot(*scene, *object) && object->IsVisible()});
                }
                return out;
            };
            const std::vector<TState> before = states();
            const CPickableObject* oldFirst = scene->GetObjects()[1].get();
            TPlatform::Instance()->RunResetTasks();
            EXPECT_EQ(scene->rebuilds, 1);
            EXPECT_FALSE(scene->IsRebuildRequested());
            const std::vector<TState> after = states();
            ASSERT_EQ(after.size(), before.size());
            EXPECT_NE(scene->GetObjects()[1].get(), oldFirst);
            for (size_t i = 0; i < after.size(); ++i) {
                EXPECT_EQ(after[i].name, before[i].name) << i;
                EXPECT_EQ(after[i].found, before[i].found) << before[i].name;
                EXPECT_EQ(after[i].active, before[i].active) << before[i].name;
                EXPECT_EQ(after[i].inScene, before[i].inScene) << before[i].name;
                EXPECT_EQ(after[i].shown, before[i].shown) << before[i].name;
            }
            // Found objects stay out of the picture; the inventory item points at the new object.
            EXPECT_TRUE(after[1].found);
            EXPECT_FALSE(IsChildOfRoot(*scene, *scene->GetObjects()[1]));
            ASSERT_EQ(hud->rebound.size(), 1u);
            EXPECT_EQ(hud->rebound[0], scene->GetObjects()[4].get());
        }();
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

// What the key-item and solve-animation run saw, checked after it.
struct TKeyRun {
    std::map<std::string, std::string> keyItems;
    std::string dialogText;
    std::string dialogImage;
    int imageX = -1;
    int imageY = -1;
    bool chestFoundAtClick = true;
    bool chestHidden = false;
    bool solving = false;
    int foundAtFrame = 0;
};

TKeyRun& KeyRun() {
    static TKeyRun run;
    return run;
}

CPickableObject* Chest() {
    TTestScene* scene = Scene();
    return scene && scene->GetObjects().size() > 5 ? scene->GetObjects()[5].get() : nullptr;
}

TEST_F(SceneGameTest, KeyItemsAreRecordedAndShownAndSolveAnimationsPlay) {
    CopyScene("room", "room", true, false);
    Copy(fs::path(qntest::BuildPath(QN_SCENE_FIXTURES)) / "room/split/pick-edge.png", "assets/find/room/brass_key.png");
    Copy(fs::path(qntest::BuildPath(QN_SCENE_FIXTURES)) / "room/split/pick-edge.png", "assets/find/room/chest.png");
    Write("assets/find/room/chest.xml",
          "<sequence name='chest'><img name='chest.png' w='20' h='20'/><framelist>"
          "<frame x='0' y='0' w='20' h='20'/></framelist><timeline name='main' frametime='20' totaltime='40'>"
          "<keyframe frame='1'/><keyframe frame='1'/></timeline></sequence>");
    Write("assets/scripts/keyitem.lua",
          "MakeDialog{ Window{ name='keyitems', x=0, y=0, w=400, h=300,"
          "  Bitmap{ name='backgroundimage', x=0, y=0, w=400, h=300 },"
          "  Text{ name='description', x=0, y=0, w=300, h=40 },"
          "  Bitmap{ name='image', x=0, y=0, w=1, h=1 } } }\n");
    WriteStrings({{"brass_key", "A brass key"}});
    Game().onInit = [] {
        CGameGlobals::Create();
        BuildRoom();
        TTestScene* scene = Scene();
        TFakeHud* hud = Hud();
        if (!scene || !hud) return false;
        TKeyRun& run = KeyRun();
        // The game's main loop waits for messages in its coroutine, where a dialog can wait too.
        Manager()->GetWindowScript()->DoLuaString("return function() while true do WaitForMessage() end end");
        // The key: recorded for the player under its display name, and shown in the key-item dialog.
        EXPECT_TRUE(scene->OnMouseDown(vpPoint(260, 30)));
        for (const auto& [name, texture] : CGameGlobals::Get()->GetProgress().GetKeyItems())
            run.keyItems[Str(name)] = Str(texture);
        TModalWindow* top = Manager()->GetTopModal();
        if (TText* text = top ? WindowCast<TText>(top->FindChild("description", -1)) : nullptr)
            run.dialogText = Str(text->GetLabel());
        if (TImage* image = top ? WindowCast<TImage>(top->FindChild("image", -1)) : nullptr) {
            if (image->GetTexture()) run.dialogImage = Str(image->GetTexture()->GetName());
            run.imageX = image->GetRect().left;
            run.imageY = image->GetRect().top;
        }
        // The chest takes the coin and plays its solve animation before it counts as found.
        hud->usable = "old coin";
        EXPECT_TRUE(scene->OnMouseDown(vpPoint(170, 200)));
        run.chestFoundAtClick = Chest()->IsFound();
        run.chestHidden = !Chest()->IsVisible();
        run.solving = dynamic_cast<CPrerequisteObject*>(Chest())->HasSolveAnimation();
        EXPECT_TRUE(scene->clicked.empty() || scene->clicked == std::vector<std::string>{"brass key"});
        return true;
    };
    Game().onDraw = [] {
        if (CPickableObject* chest = Chest()) chest->DrawIfNotFound();
    };
    Game().onFrame = [](int frame) {
        CPickableObject* chest = Chest();
        if (chest && chest->IsFound() && KeyRun().foundAtFrame == 0) KeyRun().foundAtFrame = frame;
        if (KeyRun().foundAtFrame != 0 || frame > 600) {
            CGameGlobals::Destroy();
            TPlatform::Instance()->PostQuit(0);
        }
    };
    EXPECT_EQ(Run(""), 0);
    const TKeyRun& run = KeyRun();
    ASSERT_EQ(run.keyItems.size(), 1u);
    EXPECT_EQ(run.keyItems.begin()->first, "brass key");
    EXPECT_EQ(run.dialogText, "A brass key");
    EXPECT_EQ(run.dialogImage, "find/room/brass_key");
    // Centred on the 400 x 300 background.
    EXPECT_EQ(run.imageX, 190);
    EXPECT_EQ(run.imageY, 140);
    EXPECT_FALSE(run.chestFoundAtClick);
    EXPECT_TRUE(run.chestHidden);
    EXPECT_TRUE(run.solving);
    EXPECT_GT(run.foundAtFrame, 0);
}

// The colour of a pixel of a captured frame, without alpha.
uint32_t PixelAt(const TTexturePtr& capture, int x, int y) {
    uint32_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!capture->Lock(&pixels, &pitch, TTexture::kLockRead)) return 0xDEADBEEFu;
    const uint32_t rgb = pixels[static_cast<size_t>(y) * pitch + x] & 0x00FFFFFFu;
    capture->Unlock();
    return rgb;
}

TEST_F(SceneGameTest, TheSceneRootDrawsTheLayersInTheirColoursAndPlaces) {
    CopyScene("room", "room", true, false);
    static TTexturePtr capture;
    static std::vector<std::pair<std::string, uint32_t>> seen;
    Game().onInit = [] {
        BuildRoom();
        capture = TTexture::Create(1024, 768, true, TTexture::kPlain);
        return Scene() != nullptr && capture != nullptr;
    };
    Game().onDraw = [] {
        TTestScene* scene = Scene();
        if (!scene || !vpGetRenderer()->BeginDraw()) return;
        {
            TRender2dScope scope;
            scene->GetSceneRoot()->Draw();
        }
        vpGetRenderer()->EndDraw();
    };
    Game().onFrame = [](int frame) {
        if (frame == 3) TRenderer::GetInstance()->SetCaptureTexture(capture);
        if (frame < 5) return;
        const std::tuple<const char*, int, int> points[] = {
            {"cup centre", 120, 65},
            {"second cup", 220, 165},
            {"chest", 170, 200},
            {"edge, left of 0", 5, 30},
            {"cup corner", 101, 51},
            {"vase of area 1", 165, 96},
            {"background on the image", 300, 10},
        };
        for (const auto& [what, x, y] : points) seen.emplace_back(what, PixelAt(capture, x, y));
        capture.reset();
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"cup centre", 0xC08040u},
        {"second cup", 0xC08040u},
        {"chest", 0x804020u},
        {"edge, left of 0", 0xFF0000u},
        // Transparent corners, the other area and the parent's picture leave the frame dark.
        {"cup corner", 0u},
        {"vase of area 1", 0u},
        {"background on the image", 0u},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace qntest
