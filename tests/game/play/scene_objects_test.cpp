// SPDX-License-Identifier: MIT
// Scene objects and the scene loader on the running engine: display names and name fields, rotation and
// gliding tiles, joining the scene, and the object lists made from a generated layered scene and from its
// split cache (classes, names, centres, pixels, "scn" layers).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <tuple>
#include <typeinfo>

#include "game/play/pickable_object.h"
#include "game/play/scene_loader.h"
#include "tests/game/play/play_harness.h"

namespace qntest {
namespace {

using namespace QN50;

using SceneObjectsTest = PlayHarness;

// Checks that need the engine sit in Game().onInit, which Run calls with the engine up; such a
// callback ends by posting a quit, so that Run returns. Files and strings are written before Run,
// because the callback loads them. The path rules and the coords parser are tested without the
// engine. For whole scenes a SceneLoadContext appends to the caller's object list, and KindOf and
// ExpectObjects reduce that list to class, name and position for comparison.
vpSpritePtr NewSprite() {
    return vpGetEngineFactory()->CreateSprite();
}

TEST_F(SceneObjectsTest, NamesComeFromTheStringTableOrTheLabel) {
    WriteStrings({{"pick-gold_ring", "ring of-the_king_x"}});
    Game().openWindow = false;
    Game().onInit = [] {
        // Without a table entry the leading fields are dropped and underscores become spaces, but
        // just the first two: "a_b_c_d" gives "a b c_d". Of a double hyphen one stays, so
        // "pick--x" leaves "-x".
        const std::pair<const char*, const char*> names[] = {
            {"pick-red_apple", "red apple"},
            {"pre-key-old_door", "old door"},
            {"key-gold_key_2", "gold key 2"},
            {"inv-a_b_c_d", "a b c_d"},
            {"Background", "Background"},
            {"sub0-back", "back"},
            {"scn-pick-owl", "owl"},
            {"pick--x", "-x"},
            {"pick-gold_ring", "ring of-the_king_x"},  // the table's text as it stands
        };
        for (const auto& [label, name] : names)
            EXPECT_EQ(Str(CPickableObject(label, nullptr).Name()), name) << label;

        EXPECT_EQ(Str(GetNameField("pre-old_key-chest", 0)), "pre");
        EXPECT_EQ(Str(GetNameField("pre-old_key-chest", 1)), "old_key");
        EXPECT_EQ(Str(GetNameField("pre-old_key-chest", 2)), "chest");
        EXPECT_EQ(Str(GetNameField("pre-old_key-chest", 3)), "");
        EXPECT_EQ(Str(StripNamePrefixes("key-lamp-gold_key")), "gold_key");
        EXPECT_EQ(Str(StripNamePrefixes("plain")), "plain");
        EXPECT_EQ(Str(CPrerequisteObject("pre-old_key-door", nullptr).GetRequiredItem()), "old key");

        // The way back and area 0 are never pointed out.
        EXPECT_FALSE(CActionObject("sub0-hall", nullptr).HasHintEffect());
        // This is area 2, not 0, and its name is "backyard": the text "back" inside the name is
        // enough to count as a way back.
        EXPECT_FALSE(CActionObject("sub2-backyard", nullptr).HasHintEffect());
        EXPECT_TRUE(CActionObject("sub1-attic", nullptr).HasHintEffect());
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

// A given PSD file wins over the level name. Otherwise the file is named after the text behind the
// level name's first slash: "a/b/c" gives "find/a/b/c/" plus "b/c.psd". The split folder is worked
// out from the resulting path, not from the level, and so sits beside the file, here
// "find/a/b/c/b/split/".
TEST(ScenePaths, TheLayeredFileAndItsSplitFolder) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // PSDFile, level name, PSD path, split folder
        {"", "pub", "find/pub/pub.psd", "find/pub/split/"},
        {"", "gangway/deck", "find/gangway/deck/deck.psd", "find/gangway/deck/split/"},
        {"", "a/b/c", "find/a/b/c/b/c.psd", "find/a/b/c/b/split/"},
        {"scenes/x.psd", "pub", "scenes/x.psd", "scenes/split/"},
        {"x.psd", "", "x.psd", "split/"},
        {"", "", "", "split/"},
    };
    for (const auto& [file, level, path, split] : cases) {
        EXPECT_EQ(Str(ScenePsdPath(file, level)), path) << level;
        EXPECT_EQ(Str(SceneSplitDirectory(ScenePsdPath(file, level))), split) << level;
    }
}

// A file that says how long it is and counts what is read from it.
class TSizedFile : public vpIFile {
public:
    explicit TSizedFile(int length) : m_length(length) {}
    bool Open(TString, int) override { return true; }
    int GetLength() override { return m_length; }
    // The buffer is left untouched, so a test can rely on the byte count but not on what a parser
    // makes of the contents.
    void Read(void*, int count) override { read += count; }
    int read = 0;

private:
    int m_length;
};

TEST(SplitCache, AnOverlongCoordsFileIsNotRead) {
    CPickableObjectList objects;
    SceneLoadContext context{objects, "", nullptr};
    std::vector<SplitRecord> records;
    TSizedFile huge(1 << 30);
    // The claimed length is 2 to the power 30, or 1073741824 bytes. ParseCoords has to judge it
    // before its first Read, or the count below would not be 0.
    context.ParseCoords(huge, records, "coords.txt");
    EXPECT_EQ(huge.read, 0);
    EXPECT_TRUE(records.empty());
    TSizedFile small(8);
    // The control case: these 8 bytes are read, so the 0 above comes from the length and not from
    // a ParseCoords that reads nothing.
    context.ParseCoords(small, records, "coords.txt");
    EXPECT_EQ(small.read, 8);
}

TEST_F(SceneObjectsTest, RotationWrapsExactlyAndTilesGlideHome) {
    Game().openWindow = false;
    Game().onInit = [] {
        CPickableObject object("pick-cup", nullptr);
        object.SetSprite(NewSprite());
        for (int i = 0; i < 4; ++i) object.Rotate(std::numbers::pi_v<float> / 2);
        EXPECT_EQ(object.GetRotation(), 0.0f);
        object.SetRotation(6.0f);
        object.Rotate(0.5f);
        EXPECT_NEAR(object.GetRotation(), 0.2168f, 1e-4f);
        // Negative angles wrap too and keep their sign: -6.5 plus a whole turn of 6.2832 is
        // -0.2168, not the equal angle 6.0664.
        object.SetRotation(-6.0f);
        object.Rotate(-0.5f);
        EXPECT_NEAR(object.GetRotation(), -0.2168f, 1e-4f);

        struct TCase {
            float start;
            float expectedAfterStep;
            bool arrives;
        };
        // At speed 0.05 a tile 10 pixels away moves half a pixel and goes on; at 9 pixels it arrives.
        for (const TCase& c : {TCase{90.0f, 90.5f, false}, TCase{91.0f, 100.0f, true}}) {
            CMovingObject tile("tile", nullptr);
            tile.SetSprite(NewSprite());
            tile.SetPosition(vpV3d(c.start, 50.0f, 0.0f));
            EXPECT_FALSE(tile.IsMoving());
            tile.MoveStep(0.05f);  // no target: no move
            EXPECT_EQ(tile.GetPosition().x, c.start);
            // A step covers the distance times the speed, 10 * 0.05 = 0.5. From 91 that would be
            // 0.45, yet the tile lands on 100 itself: near the target it snaps instead of creeping
            // ever closer.
            tile.SetTarget(vpV3d(100.0f, 50.0f, 0.0f));
            tile.MoveStep(0.05f);
            EXPECT_FLOAT_EQ(tile.GetPosition().x, c.expectedAfterStep) << c.start;
            EXPECT_EQ(tile.IsMoving(), !c.arrives) << c.start;
            // Home differs from the tile's target in z, 7 against 0, and the tile still counts as
            // home once it arrives: depth is left out.
            tile.SetHomePosition(vpV3d(100.0f, 50.0f, 7.0f));
            EXPECT_EQ(tile.IsAtHome(), c.arrives) << c.start;
        }
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(SceneObjectsTest, OnlyActiveObjectsJoinedWhileUnfoundTakeClicks) {
    Game().onInit = [] {
        vpSpritePtr root = NewSprite();
        vpTexturePtr texture = vpGetEngineFactory()->CreateTexture(8, 8);
        auto make = [&](CPickableObject& object) {
            object.SetSprite(vpGetEngineFactory()->CreateSpriteFromTexture(texture, 1));
            object.SetPosition(vpV3d(20.0f, 20.0f, 1.0f));
        };
        const vpPoint centre(20, 20);
        const size_t before = root->GetSpriteRef()->GetChildren().GetCount();

        CPickableObject found("pick-cup", nullptr);
        make(found);
        found.SetFound(true);
        // A found object is passed over by AddToScene unless the second argument is true, which
        // puts it in regardless.
        found.AddToScene(root, false);
        EXPECT_EQ(root->GetSpriteRef()->GetChildren().GetCount(), before);
        EXPECT_FALSE(found.IsInScene());
        found.AddToScene(root, true);
        EXPECT_EQ(root->GetSpriteRef()->GetChildren().GetCount(), before + 1);
        EXPECT_TRUE(found.IsInScene());
        EXPECT_FALSE(found.HitTest(centre, -1));  // found: never clicked
        EXPECT_TRUE(found.HitTestBounds(centre));

        CPickableObject inactive("pick-lamp", nullptr);
        make(inactive);
        inactive.SetActive(false);
        inactive.AddToScene(root, false);
        EXPECT_TRUE(inactive.IsVisible());
        EXPECT_FALSE(inactive.IsInScene());
        EXPECT_FALSE(inactive.HitTest(centre, -1));

        CPickableObject plain("pick-vase", nullptr);
        make(plain);
        EXPECT_FALSE(plain.HitTest(centre, -1));  // not yet in the scene
        plain.AddToScene(root, false);
        EXPECT_TRUE(plain.HitTest(centre, -1));
        EXPECT_FALSE(plain.HitTest(vpPoint(40, 40), -1));
        plain.RemoveFromScene(root);
        EXPECT_FALSE(plain.IsInScene());
        // Of the three objects so far just the found cup still reports being in the scene, yet the
        // root has two children more than at the start. The child count and IsInScene are separate
        // things, and one must not be worked out from the other.
        EXPECT_EQ(root->GetSpriteRef()->GetChildren().GetCount(), before + 2);

        // Dressing starts found and always joins; it never takes a click.
        CSceneObject dressing("Background", nullptr);
        make(dressing);
        EXPECT_TRUE(dressing.IsFound());
        dressing.AddToScene(root, false);
        EXPECT_TRUE(dressing.IsInScene());
        EXPECT_FALSE(dressing.HitTest(centre, -1));
        EXPECT_FALSE(dressing.OnClick(centre));
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

struct TExpected {
    const char* kind;
    const char* name;
    float x;
    float y;
};

// A dynamic_cast also succeeds for a class derived from the one named, so the first match decides,
// and the order of these tests matters wherever one class derives from another.
const char* KindOf(const CPickableObject& object) {
    if (dynamic_cast<const CKeyObject*>(&object)) return "key";
    if (dynamic_cast<const CInventoryObject*>(&object)) return "inventory";
    if (dynamic_cast<const CPrerequisteObject*>(&object)) return "prerequisite";
    if (dynamic_cast<const CActionObject*>(&object)) return "action";
    if (dynamic_cast<const CRequiredObject*>(&object)) return "required";
    if (dynamic_cast<const CSceneObject*>(&object)) return "dressing";
    // typeid compares the exact class, so an object of a subclass without a line above comes out
    // as "other" instead of passing for "plain".
    return typeid(object) == typeid(CPickableObject) ? "plain" : "other";
}

// A failed ASSERT_ returns from this function alone, which is why it returns void and why callers
// check the size again before they index a list.
void ExpectObjects(const CPickableObjectList& objects, const std::vector<TExpected>& expected,
                   const char* what) {
    ASSERT_EQ(objects.size(), expected.size()) << what;
    for (size_t i = 0; i < objects.size(); ++i) {
        CPickableObject& object = *objects[i];
        EXPECT_STREQ(KindOf(object), expected[i].kind) << what << " " << i;
        EXPECT_EQ(Str(object.Name()), expected[i].name) << what << " " << i;
        ASSERT_TRUE(object.GetSprite()) << what << " " << i;
        EXPECT_EQ(object.GetPosition().x, expected[i].x) << what << " " << expected[i].name;
        EXPECT_EQ(object.GetPosition().y, expected[i].y) << what << " " << expected[i].name;
        EXPECT_EQ(object.GetSprite()->GetSpriteRef()->GetLayer(), 1) << what;
        // Home position and found flag are compared for the other kinds alone. The std::string is
        // needed because == on two char pointers would compare addresses.
        if (std::string(expected[i].kind) != "dressing") {
            EXPECT_EQ(object.GetHomePosition().x, expected[i].x) << what << " " << expected[i].name;
            EXPECT_EQ(object.GetHomePosition().y, expected[i].y) << what << " " << expected[i].name;
            EXPECT_FALSE(object.IsFound()) << what << " " << expected[i].name;
        }
    }
}

TEST_F(SceneObjectsTest, ALayeredSceneAndItsSplitCacheGiveTheSameObjects) {
    CopyScene("room", "room", true, false);
    CopyScene("room", "cached", false, true);
    Game().onInit = [] {
        // The room's layers at their centres, for the scene "night"; the layer of another scene is left out
        // and the one 10 pixels left of the canvas keeps its sign.
        const std::vector<TExpected> expected = {
            {"dressing", "Background", 160, 120},
            {"plain", "cup", 120, 65},
            {"plain", "cup", 220, 165},
            {"key", "brass key", 260, 30},
            {"inventory", "old coin", 32, 208},
            {"prerequisite", "chest", 170, 200},
            {"action", "door", 295, 130},
            {"plain", "owl", 68, 68},
            {"dressing", "shadow", 160, 110},
            {"plain", "lamp", 50, 120},
            {"plain", "edge", 0, 30},
            {"dressing", "Background", 160, 120},
            {"plain", "vase", 165, 115},
            {"action", "back", 20, 20},
            {"required", "lock", 300, 220},
        };
        CPickableObjectList fromPsd;
        SceneLoadContext{fromPsd, "night", nullptr}.LoadScene(ScenePsdPath("", "room"));
        // The order counts as well as the contents. "edge" shows that a negative offset survives:
        // it starts at -10 and has its centre at 0, so it is 20 wide, and with the sign lost the
        // centre would be at 20.
        ExpectObjects(fromPsd, expected, "psd");
        CPickableObjectList fromSplit;
        SceneLoadContext{fromSplit, "night", nullptr}.LoadScene(
            ScenePsdPath("find/cached/cached.psd", "room"));
        ExpectObjects(fromSplit, expected, "split");
        // Index 9 is the lamp. Its texture name shows that this load took the split folder and not
        // a layered file.
        if (fromSplit.size() == expected.size()) {
            EXPECT_EQ(Str(fromSplit[9]->GetTexture()->GetName()), "find/cached/split/pick-lamp-m1.png");
        }

        // The layer's pixels reach the texture: the cup is an ellipse, hit in its middle, not in its corner.
        if (fromPsd.size() == expected.size()) {
            vpSpritePtr root = NewSprite();
            CPickableObject& cup = *fromPsd[1];
            cup.AddToScene(root, false);
            // With 1 as the second argument the pixels decide: (101, 51) is 19 left of and 14
            // above the centre, inside the rectangle but outside the ellipse. With -1 the
            // rectangle is enough, so the same corner is a hit.
            EXPECT_TRUE(cup.HitTest(vpPoint(120, 65), 1));
            EXPECT_FALSE(cup.HitTest(vpPoint(101, 51), 1));
            EXPECT_TRUE(cup.HitTest(vpPoint(101, 51), -1));
        }

        // Loading adds to what is there; a scene without a PSD path adds nothing.
        SceneLoadContext{fromPsd, "night", nullptr}.LoadScene("");
        EXPECT_EQ(fromPsd.size(), expected.size());
        // Neither source: logged, nothing added.
        SceneLoadContext{fromPsd, "night", nullptr}.LoadScene("find/nowhere/nowhere.psd");
        EXPECT_EQ(fromPsd.size(), expected.size());
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

TEST_F(SceneObjectsTest, SceneLayersBelongToTheirSceneOnly) {
    CopyScene("scenes", "scenes", true, false);
    CopyScene("scenes", "scenescached", false, true);
    // This callback returns bool, while ASSERT_ needs a function returning void, so the checks run
    // in an inner lambda called on the spot. If one gives up there, the quit below is still posted
    // and the run does not hang.
    Game().onInit = [] {
        // Checks that stop early end the run all the same.
        [] {
            struct TCase {
                const char* scene;
                std::vector<std::pair<const char*, const char*>> objects;  // kind, name
            };
            // "day-scn-Background" holds "Background": dressing in every scene.
            const TCase cases[] = {
                {"night", {{"dressing", "Background"}, {"plain", "owl"}, {"dressing", "Background"}}},
                {"day",
                 {{"dressing", "Background"},
                  {"plain", "sun"},
                  {"dressing", "sky"},
                  {"dressing", "Background"}}},
                {"", {{"dressing", "Background"}, {"dressing", "Background"}}},
            };
            for (const TCase& c : cases) {
                for (const char* path : {"find/scenes/scenes.psd", "find/scenescached/scenescached.psd"}) {
                    CPickableObjectList objects;
                    SceneLoadContext{objects, c.scene, nullptr}.LoadScene(path);
                    ASSERT_EQ(objects.size(), c.objects.size()) << c.scene << " " << path;
                    for (size_t i = 0; i < objects.size(); ++i) {
                        EXPECT_STREQ(KindOf(*objects[i]), c.objects[i].first)
                            << c.scene << " " << path << " " << i;
                        EXPECT_EQ(Str(objects[i]->Name()), c.objects[i].second)
                            << c.scene << " " << path << " " << i;
                    }
                }
            }
            // Layer names by the rules alone.
            CPickableObjectList objects;
            SceneLoadContext context{objects, "night", nullptr};
            EXPECT_FALSE(context.IsLayerOfScene("day-scn-pick-sun"));
            EXPECT_TRUE(context.IsLayerOfScene("night-scn-pick-owl"));
            EXPECT_TRUE(context.IsLayerOfScene("pick-scone"));
            // "scn" alone already marks a layer as tied to a scene, and nothing in it names the
            // night, so it is refused.
            EXPECT_FALSE(context.IsLayerOfScene("scn"));
            const std::pair<const char*, const char*> kinds[] = {
                {"pick-submarine", "plain"},
                {"key-subway", "key"},
                {"inv-pre-x", "inventory"},
                {"pre-sub-x", "prerequisite"},
                {"subway", "action"},
                {"req-lock", "required"},
                // "key-" is tested before "pre-": an item whose name ends in "key" makes a key layer.
                {"pre-old_key-chest", "key"},
            };
            // The marks are tried in a fixed order: "inv-pre-x" is inventory and "pre-sub-x" a
            // prerequisite, so "inv-" comes before "pre-" and "pre-" before "sub". "subway" shows
            // that "sub" needs neither a digit nor a hyphen after it to make an action.
            for (const auto& [label, kind] : kinds) {
                std::unique_ptr<CPickableObject> object = context.CreateSceneObject(label);
                ASSERT_TRUE(object) << label;
                EXPECT_STREQ(KindOf(*object), kind) << label;
            }
            // A label without a known mark gives null, and case matters. The loader still turns
            // "Background" into dressing, so that happens outside CreateSceneObject.
            EXPECT_FALSE(context.CreateSceneObject("Background"));
            EXPECT_FALSE(context.CreateSceneObject("PICK-cup"));
            // A "scn" layer of the scene is judged by its text after the first "-".
            EXPECT_EQ(Str(context.AddLayerObject("night-scn-pick-owl")->Name()), "owl");
            EXPECT_EQ(context.AddLayerObject("night-scn-sky"), nullptr);
            // The owl alone went in. What CreateSceneObject made above belonged to the local
            // unique_ptr and ended with it, without entering the list.
            EXPECT_EQ(objects.size(), 1u);
        }();
        TPlatform::Instance()->PostQuit(0);
        return true;
    };
    EXPECT_EQ(Run(""), 0);
}

}  // namespace
}  // namespace qntest
