// SPDX-License-Identifier: MIT
#include "engine/assets/asset_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "engine/assets/loader.h"
#include "engine/base/log.h"
#include "engine/base/mutex.h"
#include "engine/files/file_system.h"
#include "tests/engine/assets/test_asset.h"
#include "tests/engine/files/file_test_support.h"

using namespace QN50;
using namespace QN50::test;

namespace {

// What the factories were asked for, and the log of loads, sweeps and unloads of their assets.
std::vector<std::string> g_factoryCalls;
// Assets made by the factories are given this log's address, so it sits at file scope, where it
// outlives them.
TLoadLog g_log;

// Records the name exactly as the manager passes it, with the extension it found and any options,
// for example "fx/spark.png?alpha".
TAssetPtr TestFactory(const TString& name) {
    g_factoryCalls.push_back(name.CStr());
    return MakeTestAsset(name, &g_log);
}

// Records the request before it fails, which lets a test tell a factory that made nothing from an
// extension that has no factory at all.
TAssetPtr NullFactory(const TString& name) {
    g_factoryCalls.push_back(name.CStr());
    return nullptr;
}

// A container asset with named parts.
class TTestContainer : public TTestAsset {
public:
    using TTestAsset::TTestAsset;
    // Keyed by the whole selector, options included, so "<hull>" and "<hull>?lod=1.5" are two
    // different parts.
    std::map<std::string, TAssetPtr> parts;
};

// The selectors ContainerPart was asked for, in order, including those it could not find.
std::vector<std::string> g_selectors;

TAssetPtr ContainerFactory(const TString& name) {
    g_factoryCalls.push_back(name.CStr());
    // Built directly because ContainerPart needs the derived type with its parts. The parts get no
    // log, so they do not show up in g_log.
    auto container = std::make_shared<TTestContainer>(name, &g_log);
    container->parts["<hull>"] = MakeTestAsset("hull");
    container->parts["<hull>?lod=1.5"] = MakeTestAsset("hull lod 1.5");
    return container;
}

TAssetPtr ContainerPart(const TAssetPtr& container, const TString& selector) {
    g_selectors.push_back(selector.CStr());
    // The cast holds only because this function is registered together with ContainerFactory for
    // the same extension, so each container it receives came from there.
    auto* parts = static_cast<TTestContainer*>(container.get());
    auto it = parts->parts.find(selector.CStr());
    return it != parts->parts.end() ? it->second : nullptr;
}

// Every extension of the probe list has a factory except ".mesh" (as in the engine); ".dae" makes
// nothing and ".p3d" makes containers.
void RegisterTestFactories() {
    for (const char* extension : {"xml", "anm", "jpg", "jp2", "png", "spx", "ogg", "lua"}) {
        RegisterAssetFactory(extension, TestFactory);
    }
    // The third argument makes this extension a container. The others are registered without it,
    // so a request for a part of an image gives null.
    RegisterAssetFactory("p3d", ContainerFactory, ContainerPart);
    RegisterAssetFactory("dae", NullFactory);
}

// Each test runs in a temporary folder of its own, whose "assets" folder the file index holds.
class AssetManagerTest : public qntest::TempTree {
protected:
    void SetUp() override {
        qntest::TempTree::SetUp();
        SetCurrentThreadIndex();
        // These lists belong to the process and not to the fixture, so the calls of the previous
        // test would otherwise still be in them.
        g_factoryCalls.clear();
        g_selectors.clear();
        g_log.Clear();
        RegisterTestFactories();
    }
    void TearDown() override {
        ClearAssetFactories();
        // The hooks are global as well. Left in place, RendererLock would go on returning the
        // address of a mutex that was local to a finished test.
        SetRendererHooks(nullptr, nullptr);
        qntest::TempTree::TearDown();
    }

    // Writes the files (below "assets") and indexes them.
    void MakeFiles(std::initializer_list<std::string> files) {
        // The content is a filler, since the test factories look at names alone. The scan comes
        // after the last write, because it indexes the files that exist at that moment.
        for (const std::string& file : files) Write("assets/" + file, "x");
        ScanFolder("assets", "");
    }
};

}  // namespace

// Each pair of files pins which extension comes first: for "a.png", "a.jp2" and "a.jpg" the
// request "a" must reach the factory as "a.jpg". The first file found decides: "a.mesh" comes
// before "a.lua", and although it has no factory the search does not go on to "a.lua".
TEST_F(AssetManagerTest, ProbesTheExtensionsInOrder) {
    struct TCase {
        std::initializer_list<const char*> files;
        const char* request;
        const char* factoryInput;  // "" when no factory is asked
        bool made;
    };
    const TCase cases[] = {
        {{"a.xml", "a.png"}, "a", "a.xml", true},  // a frame animation beats an image of the same stem
        {{"a.anm", "a.jpg"}, "a", "a.anm", true},
        {{"a.png", "a.jp2", "a.jpg"}, "a", "a.jpg", true},
        {{"a.png", "a.jp2"}, "a", "a.jp2", true},
        {{"a.ogg", "a.png"}, "a", "a.png", true},
        {{"a.ogg", "a.spx"}, "a", "a.spx", true},
        {{"a.lua", "a.ogg"}, "a", "a.ogg", true},
        {{"a.mesh", "a.lua"}, "a", "", false},  // found, but meshes have no factory
        {{"a.p3d", "a.lua"}, "a", "a.lua", true},
        {{"a.dae", "a.p3d"}, "a", "a.p3d", true},
        {{"a.dae"}, "a", "a.dae", false},  // the factory makes nothing
        {{"a", "a.png"}, "a", "", false},  // the name itself is a file, without extension
        {{"a.png", "a.png.xml"}, "a.png", "a.png", true},
        {{"dir.v2/a.png"}, "dir.v2/a", "dir.v2/a.png", true},
        {{"b.png"}, "a", "", false},
    };
    // Each case in a folder of its own.
    int number = 0;
    // All the folders are written first so that one scan covers them. The second loop counts from
    // 0 again and so arrives at the same folder names.
    for (const TCase& test : cases) {
        std::string folder = "case" + std::to_string(number++) + "/";
        for (const char* file : test.files) Write("assets/" + folder + file, "x");
    }
    ScanFolder("assets", "");
    TAssetManager manager;

    number = 0;
    for (const TCase& test : cases) {
        std::string folder = "case" + std::to_string(number++) + "/";
        SCOPED_TRACE(folder + test.request);
        g_factoryCalls.clear();
        TString request((folder + test.request).c_str());
        // The second argument asks for the load to be done now, the third keeps a miss out of the
        // log. Neither is wanted here, as only the choice of file and factory is tested.
        TAssetPtr asset = manager.LoadAsset(request, false, true);
        EXPECT_EQ(asset != nullptr, test.made);
        std::vector<std::string> expected;
        // At most one call is expected for each request, so a factory that returns nothing counts
        // as a call, while a name that finds no factory leaves the list empty.
        if (*test.factoryInput) expected.push_back(folder + test.factoryInput);
        EXPECT_EQ(g_factoryCalls, expected);
        if (!test.made) {
            EXPECT_EQ(manager.FindAsset(request), nullptr);  // nothing registered
        }
    }
}

TEST_F(AssetManagerTest, OptionsArePartOfTheCacheKey) {
    MakeFiles({"fx/spark.png"});
    auto manager = std::make_unique<TAssetManager>();
    TAssetPtr withAlpha = manager->LoadAsset("fx/spark?alpha");
    TAssetPtr plain = manager->LoadAsset("fx/spark");
    ASSERT_TRUE(withAlpha && plain);
    EXPECT_NE(withAlpha, plain);
    EXPECT_EQ(manager->LoadAsset("fx/spark?alpha"), withAlpha);
    EXPECT_EQ(manager->LoadAsset("fx/spark"), plain);
    // Four requests led to two factory calls, since the repeated names came from the cache. The
    // extension found goes in front of the options: "fx/spark?alpha" becomes "fx/spark.png?alpha".
    EXPECT_EQ(g_factoryCalls, (std::vector<std::string>{"fx/spark.png?alpha", "fx/spark.png"}));
    EXPECT_EQ(static_cast<TTestAsset*>(withAlpha.get())->GetName(), "fx/spark.png?alpha");
}

// An asset is registered under the requested name and, if that name has a file extension, also
// under the name without it. Dots elsewhere do not count: cutting "a?scale=1.5" at its last dot
// would wrongly register "a?scale=1", and "dir.d/c" would become "dir".
TEST_F(AssetManagerTest, AliasDropsOnlyTheFileExtension) {
    struct TCase {
        const char* request;
        std::vector<const char*> aliases;  // names that must give the same asset
        std::vector<const char*> absent;   // names that must give nothing
    };
    const TCase cases[] = {
        {"b.png", {"b"}, {}},
        {"fx/spark.png?alpha", {"fx/spark?alpha"}, {"fx/spark", "fx/spark.png"}},
        {"fx/v1.2/spark", {}, {"fx/v1"}},
        {"a?scale=1.5", {}, {"a?scale=1", "a"}},
        {"dir.d/c", {}, {"dir", "dir.d/c.png"}},
        {"m.p3d<hull>?lod=1.5", {"m<hull>?lod=1.5"}, {"m", "m.p3d", "m<hull>"}},
    };
    MakeFiles({"b.png", "fx/spark.png", "fx/v1.2/spark.png", "a.png", "dir.d/c.png", "m.p3d"});
    // One manager serves all the cases and holds their names together, so an absent name must not
    // be registered by an earlier case either.
    auto manager = std::make_unique<TAssetManager>();
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.request);
        TAssetPtr asset = manager->LoadAsset(test.request);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(manager->FindAsset(test.request), asset);
        for (const char* alias : test.aliases) EXPECT_EQ(manager->FindAsset(alias), asset) << alias;
        // FindAsset looks at registered names only and does not search the files. That is why
        // "dir.d/c.png" gives nothing although the file exists and was just loaded as "dir.d/c".
        for (const char* name : test.absent) EXPECT_EQ(manager->FindAsset(name), nullptr) << name;
    }
}

// The name is split for two receivers. From "m.p3d<hull>?lod=1.5" the factory gets
// "m.p3d?lod=1.5", without the selector, and the container gets "<hull>?lod=1.5", with the options
// still attached.
TEST_F(AssetManagerTest, PartSelectorGoesWholeToTheContainer) {
    MakeFiles({"m.p3d", "t.png"});
    auto manager = std::make_unique<TAssetManager>();

    TAssetPtr hull = manager->LoadAsset("m<hull>");
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(static_cast<TTestAsset*>(hull.get())->GetName(), "hull");
    // The same name gives the part again, from the cache.
    EXPECT_EQ(manager->LoadAsset("m<hull>"), hull);

    TAssetPtr lod = manager->LoadAsset("m.p3d<hull>?lod=1.5");
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(static_cast<TTestAsset*>(lod.get())->GetName(), "hull lod 1.5");

    // The container is made before the missing part is noticed, which accounts for the third
    // "m.p3d" style call below; nothing is registered under the failed name.
    EXPECT_EQ(manager->LoadAsset("m<keel>"), nullptr);
    EXPECT_EQ(manager->FindAsset("m<keel>"), nullptr);
    EXPECT_EQ(manager->LoadAsset("t<hull>"), nullptr);  // an image has no parts

    // The repeated "m<hull>" adds no entry here. The image's factory was asked for "t.png", but no
    // selector follows it, because that extension has no part function.
    EXPECT_EQ(g_factoryCalls, (std::vector<std::string>{"m.p3d", "m.p3d?lod=1.5", "m.p3d", "t.png"}));
    EXPECT_EQ(g_selectors, (std::vector<std::string>{"<hull>", "<hull>?lod=1.5", "<keel>"}));
}

TEST_F(AssetManagerTest, MissesAreLoggedUnlessQuiet) {
    MakeFiles({"a.dae", "a.mesh"});
    auto manager = std::make_unique<TAssetManager>();

    EXPECT_EQ(manager->LoadAsset("missing", false, true), nullptr);
    EXPECT_EQ(manager->LoadAsset("a.dae"), nullptr);   // no asset from the factory: silent
    EXPECT_EQ(manager->LoadAsset("a.mesh"), nullptr);  // no factory: silent
    // Covers all three failures above: only a name that matches no file is worth a log line, and
    // the first request asked for silence.
    EXPECT_EQ(LogText(), "");

    EXPECT_EQ(manager->LoadAsset("missing?alpha"), nullptr);
    // Only the end of the log is compared, so whatever the logger puts before the message does not
    // matter. The name appears as requested, options included.
    EXPECT_THAT(LogText(),
                ::testing::EndsWith(": TAssetManager::LoadAsset: Failed to find assetName missing?alpha with "
                                    "any standard extension (jpg/jp2/png/anm/xml/ogg/mod/p3d/dae)\n"));
}

// The assets are registered as b, then a, but both Sweep and ReleaseAll go through them in name
// order, as the expected logs show.
TEST_F(AssetManagerTest, SweepAndReleaseAll) {
    auto manager = std::make_unique<TAssetManager>();
    auto b = MakeTestAsset("b", &g_log);
    auto a = MakeTestAsset("a", &g_log);
    manager->RegisterAsset("b", b);
    manager->RegisterAsset("a", a);
    {
        auto gone = MakeTestAsset("c", &g_log);
        // The asset's only outside reference ends with this block, so the sweep that follows must
        // not report a "sweep c".
        manager->RegisterAsset("c", gone);
    }
    manager->Sweep();
    EXPECT_EQ(g_log.Get(), (std::vector<std::string>{"sweep a", "sweep b"}));

    // Removing a name does not unload its asset: the log below has a single "unload b", which
    // comes from ReleaseAll after b was registered again.
    manager->RemoveAsset("b");
    EXPECT_EQ(manager->FindAsset("b"), nullptr);
    manager->RegisterAsset("b", b);

    manager->ReleaseAll();
    EXPECT_EQ(g_log.Get(), (std::vector<std::string>{"sweep a", "sweep b", "unload a", "unload b"}));
    EXPECT_EQ(manager->FindAsset("a"), nullptr);
    EXPECT_EQ(a.use_count(), 1);  // the old asset lives on with its holder
}

TEST_F(AssetManagerTest, LoadNowWaitsForTheLoaderThread) {
    MakeFiles({"a.png", "b.png"});
    auto manager = std::make_unique<TAssetManager>();
    // Constructing a manager also installs it as the global one, so the tests below can make
    // assets on their own and still have them loaded.
    ASSERT_EQ(GetAssetManager(), manager.get());

    TAssetPtr asset = manager->LoadAsset("a", true);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    auto* test = static_cast<TTestAsset*>(asset.get());
    // The load ran on a different thread, so the request waited for the loader and did not load
    // the asset itself.
    EXPECT_NE(test->GetLoadThread(), GetCurrentThreadIdentity());
    ASSERT_NE(manager->GetLoader(), nullptr);

    // A cached asset not loaded yet is loaded by a later request that wants it now.
    TAssetPtr later = manager->LoadAsset("b");
    EXPECT_EQ(later->GetState(), TAsset::kNotLoaded);
    EXPECT_EQ(manager->LoadAsset("b", true), later);
    EXPECT_EQ(later->GetState(), TAsset::kLoaded);
}

TEST_F(AssetManagerTest, EnsureLoadedReturnsAtOnceWithoutDevice) {
    static std::vector<std::string> asked;
    // The hook answers every question with "1". The one question asked is "gfxnull", and that
    // answer is what keeps the request from waiting.
    SetRendererHooks(nullptr, [](const TString& name) {
        asked.push_back(name.CStr());
        return TString("1");
    });
    TGate gate;  // outlives the loader, which passes it last
    MakeFiles({"a.png"});
    auto manager = std::make_unique<TAssetManager>();
    TAssetPtr asset = manager->LoadAsset("a");
    // The load stops at the gate, so it cannot finish before the state is checked, and the
    // kNotLoaded result does not depend on timing.
    static_cast<TTestAsset*>(asset.get())->OnLoad([&] {
        gate.Pass();
        return true;
    });

    EXPECT_EQ(manager->LoadAsset("a", true), asset);
    EXPECT_EQ(asset->GetState(), TAsset::kNotLoaded);  // not waited for: the load is still held
    EXPECT_EQ(asked, (std::vector<std::string>{"gfxnull"}));
    // Opened while the manager still exists, so that the held load can finish before the manager
    // is destroyed at the end of the scope.
    gate.Open();
}

namespace {
// The lock hook is a plain function and cannot capture, so each test points this at its own local
// mutex before it installs the hook.
TMutex* g_rendererLock = nullptr;
TMutex* RendererLock() {
    return g_rendererLock;
}
}  // namespace

TEST_F(AssetManagerTest, EnsureLoadedGivesTheRendererLockToTheLoader) {
    TMutex rendererLock;
    g_rendererLock = &rendererLock;
    // Answering "0" to the question about a missing device makes EnsureLoaded wait for the load,
    // which is the case in which the lock could block the loader.
    SetRendererHooks(RendererLock, [](const TString&) { return TString("0"); });
    MakeFiles({"a.png"});
    auto manager = std::make_unique<TAssetManager>();

    // The load uploads under the renderer lock, which the waiting thread holds twice.
    std::atomic<bool> uploaded{false};
    auto asset = MakeTestAsset("a");
    asset->OnLoad([&] {
        // The wait for the lock is bounded, so if the lock is not handed over, the test fails with
        // uploaded false and does not hang.
        TMutexLock lock(rendererLock, 10000);
        uploaded.store(lock.IsLocked());
        return true;
    });
    ASSERT_TRUE(rendererLock.Lock());
    ASSERT_TRUE(rendererLock.Lock());
    // Both holds have to be given up during the wait, as one remaining hold would still shut the
    // loader out. Both must be taken back before the call returns, hence the count of 2 below.
    asset->EnsureLoaded();
    EXPECT_TRUE(uploaded.load());
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_TRUE(rendererLock.IsHeldByCurrentThread());
    EXPECT_EQ(rendererLock.GetLockCount(), 2);
    rendererLock.Unlock();
    rendererLock.Unlock();
}

TEST_F(AssetManagerTest, EnsureLoadedLeavesAnotherThreadsRendererLockAlone) {
    TMutex rendererLock;
    g_rendererLock = &rendererLock;
    SetRendererHooks(RendererLock, nullptr);
    auto manager = std::make_unique<TAssetManager>();

    // A thread the engine did not start reads engine index 0, as the main thread does.
    TGate release;
    // Because the engine index is the same for both threads, it cannot tell who owns the lock.
    // Going by the index, EnsureLoaded would give up a hold that belongs to this thread.
    std::thread foreign([&] {
        rendererLock.Lock();
        release.Pass();
        rendererLock.Unlock();
    });
    // Makes sure the other thread already has the lock before the load starts; otherwise the
    // loader could find it free.
    ASSERT_TRUE(release.WaitForArrival());

    // Starts at -1 for a load that never ran; the load sets 0 if the lock was refused and 1 if it
    // was taken.
    std::atomic<int> tookLock{-1};
    auto asset = MakeTestAsset("a");
    asset->OnLoad([&] {
        // A timeout of 0 only tries the lock. If it succeeds, it is released again, so the other
        // thread's unlock still matches.
        tookLock.store(rendererLock.Lock(0) ? 1 : 0);
        if (tookLock.load() == 1) rendererLock.Unlock();
        return true;
    });
    asset->EnsureLoaded();
    EXPECT_EQ(tookLock.load(), 0);
    EXPECT_FALSE(rendererLock.IsHeldByCurrentThread());
    EXPECT_EQ(rendererLock.GetLockCount(), 1);  // still the foreign thread's one hold
    // The other thread holds the lock until the gate opens, so joining it first would never
    // return.
    release.Open();
    foreign.join();
}

TEST_F(AssetManagerTest, LastReferenceIsDroppedOnTheMainThread) {
    // Stays 0 until the asset is destroyed, then holds the identity of the thread that did it.
    std::atomic<uint64_t> destroyedOn{0};
    TGate gate;
    auto manager = std::make_unique<TAssetManager>();
    auto asset = MakeTestAsset("a");
    asset->ReportDestructionTo(&destroyedOn);
    asset->OnLoad([&] {
        gate.Pass();
        return true;
    });
    asset->QueueLoad(false);
    // Once the load has reached the gate, the loader surely has its own reference, so dropping the
    // test's one cannot destroy the asset early.
    ASSERT_TRUE(gate.WaitForArrival());
    asset.reset();  // the loader now holds the only reference
    gate.Open();

    TLoader* loader = manager->GetLoader();
    // A finished load stays counted until it is pumped, and the loader keeps its reference until
    // then, so the asset is still alive at the check below.
    ASSERT_TRUE(WaitUntil([&] { return loader->GetFinishedCount() == 1; }));
    EXPECT_EQ(destroyedOn.load(), 0u);
    // Pumping lets go of the finished assets on the calling thread, so the destructor runs here
    // and not on the loader thread.
    manager->PumpLoader();
    EXPECT_EQ(destroyedOn.load(), GetCurrentThreadIdentity());
}

TEST_F(AssetManagerTest, EnsureLoadedOnTheLoaderThreadLoadsInPlace) {
    auto manager = std::make_unique<TAssetManager>();
    auto inner = MakeTestAsset("inner");
    auto outer = MakeTestAsset("outer");
    outer->OnLoad([&] {
        // This runs on the loader thread, which would wait for itself for ever if the inner asset
        // were queued. The outer load reports success only if the inner one was complete when the
        // call returned.
        inner->EnsureLoaded();
        return inner->GetState() == TAsset::kLoaded;
    });
    outer->EnsureLoaded();
    EXPECT_EQ(outer->GetState(), TAsset::kLoaded);
    EXPECT_EQ(inner->GetLoadThread(), outer->GetLoadThread());
}

TEST_F(AssetManagerTest, ClassIdentityAndTheBaseLoad) {
    auto manager = std::make_unique<TAssetManager>();
    auto base = std::make_shared<TAsset>();
    auto test = MakeTestAsset("a");
    EXPECT_STREQ(base->GetClassName(), "TAsset");
    EXPECT_STREQ(test->GetClassName(), "TTestAsset");
    // IsKindOf also accepts a base class, while IsExactly asks for the object's own class; the
    // base object is not a kind of the derived class.
    EXPECT_TRUE(test->IsKindOf(TAsset::GetClassId()));
    EXPECT_TRUE(test->IsExactly(TTestAsset::GetClassId()));
    EXPECT_FALSE(base->IsKindOf(TTestAsset::GetClassId()));
    EXPECT_NE(TAsset::GetClassId(), TTestAsset::GetClassId());

    base->EnsureLoaded();  // the base has nothing to load
    EXPECT_EQ(base->GetState(), TAsset::kFailed);
}
