// SPDX-License-Identifier: MIT
// EngineMain in the test process: start-up, the command line, the test hook, plug-in modules, frames, the
// quit and the teardown in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/command_line.h"
#include "engine/app/platform_data.h"
#include "engine/app/window_system.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/loader.h"
#include "engine/base/settings.h"
#include "engine/base/tls.h"
#include "engine/files/file_system.h"
#include "engine/files/flat_file_map.h"
#include "engine/render/animated_texture.h"
#include "engine/render/renderer.h"
#include "engine/services/game_state.h"
#include "engine/sound/sound_manager.h"
#include "shim/win/folders.h"
#include "shim/win/single_instance.h"
#include "tests/engine/app/engine_harness.h"
#include "tests/tree_paths.h"

namespace qntest {
namespace {

using namespace QN50;

// Drives whole engine runs and compares the state seen inside the callbacks with what is left once
// EngineMain has returned. Settings, platform and game state are gone by then, so tests copy what
// they need into local strings during onInit and check the copies after Run. Setting turns a
// missing key into "<unset>", so that absence compares like a value. Tests that need no frames
// return false from onInit to end the run early; the others post a quit or refuse an event. Files
// and locks have to be in place before Run is called.
std::string Setting(const char* key) {
    return GetConfig(key, "<unset>").CStr();
}

void QuitAtFrame(int frame) {
    // Captured by value, because the callback runs long after this function has returned. Frames
    // count from 1, so 0 would never quit. Replaces an onFrame set earlier.
    Game().onFrame = [frame](int n) {
        if (n == frame) TPlatform::Instance()->PostQuit(0);
    };
}

using EngineMainTest = EngineHarness;

// The init callback examines the running engine; the checks after Run examine what teardown leaves
// behind.
TEST_F(EngineMainTest, StartsRunsFramesAndTearsDown) {
    std::vector<std::string> seen;
    Game().onInit = [&] {
        // The last two keys are asked for to show that they stay unset when the command line
        // doesn't mention them.
        for (const char* key : {"buildtag", "gamename", "memorymax", "installkey", "startupdir", "userdata",
                                "workingdir", "stringtest", "activex"}) {
            seen.push_back(std::string(key) + "=" + Setting(key));
        }
        // EXPECT and not ASSERT in here: a failing ASSERT returns without a value, which doesn't
        // compile in a lambda that returns bool.
        EXPECT_EQ(GetConfig("computerid").Length(), 16);
        EXPECT_TRUE(GetConfig("version").NotEmpty());
        EXPECT_STREQ(GetGameState()->GetState("cmdline").CStr(), "--multiple");
        EXPECT_STREQ(GetGameState()->GetState("userdatadir").CStr(), UserFolder().c_str());
        // TestInit sets the display mode before it calls onInit, so the back buffer already has
        // its size.
        const TPoint backBuffer = TPlatform::Instance()->GetData()->GetBackBufferSize();
        EXPECT_EQ(backBuffer.x, 1024);
        EXPECT_EQ(backBuffer.y, 768);
        EXPECT_TRUE(TPlatform::Instance()->IsDeviceAvailable());
        EXPECT_NE(GetSoundManager(), nullptr);
        EXPECT_NE(GetLoaderThread(), nullptr);
        EXPECT_TRUE(FileExists(kSystemCursorName));
        // Frame animations are assets by their file names.
        TAssetPtr animation = GetAssetManager()->LoadAsset("intro.xml?proxyload");
        EXPECT_TRUE(animation && animation->IsKindOf(TAnimatedTexture::GetClassId()));
        // The one pack is assets/empty.kvp, written further down but before Run gets to this
        // callback.
        EXPECT_EQ(GetPackCount(), 1);
        return true;
    };
    QuitAtFrame(5);
    Write("assets/intro.xml", "<sequence name='intro'/>");
    // The length is given because the literal holds zero bytes: without it the string would end
    // after "KVPK" and the file would have 4 bytes instead of 8.
    Write("assets/empty.kvp", std::string("KVPK\0\0\0\0", 8));

    EXPECT_EQ(Run("--multiple"), 0);

    const std::string program = m_root.string() + "/";
    const std::vector<std::string> expected = {
        "buildtag=HarnessBuild",
        "gamename=Harness",
        "memorymax=100000000",
        "installkey=" + program,
        "startupdir=" + m_startFolder.string(),
        "userdata=" + UserFolder().string(),
        "workingdir=" + program + "assets/",
        "stringtest=<unset>",
        "activex=<unset>",
    };
    EXPECT_EQ(seen, expected);
    // The quit posted in frame 5 lets no sixth update through.
    EXPECT_EQ(Game().frames, 5);
    EXPECT_TRUE(Game().shutdownCalled);
    const std::string log = LogText();
    const size_t line = log.find(": Harness, version ");
    ASSERT_NE(line, std::string::npos) << log;
    // "%d.%d.%d.%d" of the program's version, then the full stop that ends the sentence.
    const std::string version = log.substr(line + 19, log.find('\n', line) - line - 19);
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 4) << version;
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
    // Everything the platform made is gone again.
    EXPECT_EQ(TPlatform::Instance(), nullptr);
    EXPECT_EQ(TRenderer::GetInstance(), nullptr);
    EXPECT_EQ(GetSoundManager(), nullptr);
    EXPECT_EQ(GetLoaderThread(), nullptr);
    EXPECT_EQ(GetGameState(), nullptr);
    EXPECT_FALSE(HasConfig("gamename"));
    // The cursor was found under this name during init, so its absence now shows that teardown
    // took it away.
    EXPECT_FALSE(FileExists(kSystemCursorName));
    // A later run in the same process starts from nothing: no data folders, packs, asset factories,
    // cheat lock or texture memory peak, and its main thread is engine thread 0 again.
    EXPECT_TRUE(GetUserRoot().IsEmpty());
    EXPECT_EQ(GetPackCount(), 0);
    EXPECT_EQ(GetMemoryCounters().peakTextureBytes.load(), 0);
    // The cheat lock was installed by LoadSettings. If it had outlived the run, this write would
    // make "cheatmode" appear.
    SetConfig("encryptionkey", "k");
    EXPECT_FALSE(HasConfig("cheatmode"));
    static const char kPicture[] = "not read: no factory is asked";
    // The file is registered under the name that is loaded next, so a null result means that no
    // factory took it and not that the file was missing.
    RegisterMemoryFile("left.png", kPicture, sizeof(kPicture));
    EXPECT_EQ(TAssetManager().LoadAsset("left.png", false, true), nullptr);
    SetCurrentThreadIndex();
    EXPECT_EQ(GetCurrentThreadIndex(), 0);
    // Removes what the checks above put into the process-wide settings and memory files.
    ClearConfig();
    ClearMemoryFiles();
}

TEST_F(EngineMainTest, RefusedInitLogsAndStillTearsDown) {
    // Init is called without a display mode, so the run gets by without a window.
    Game().openWindow = false;
    Game().onInit = [] { return false; };
    // A refusal by init is not an error for the caller: the result is 0, as after a normal quit.
    EXPECT_EQ(Run(""), 0);
    EXPECT_NE(LogText().find(": kvInit returned FALSE: going to immediate shutdown.\n"), std::string::npos);
    EXPECT_EQ(Game().frames, 0);
    EXPECT_TRUE(Game().shutdownCalled);
    EXPECT_EQ(TPlatform::Instance(), nullptr);
    EXPECT_EQ(GetLoaderThread(), nullptr);
}

TEST_F(EngineMainTest, HostWindowZeroEndsWithMinusOne) {
    bool initCalled = false;
    // The assignment is also the return value, so the flag is set and init accepts in one
    // expression.
    Game().onInit = [&] { return initCalled = true; };
    EXPECT_EQ(Run("-wnd=0"), -1);
    EXPECT_FALSE(initCalled);
    // The run ends before a log is started.
    EXPECT_FALSE(fs::exists(UserFolder() / "logfile.txt"));
}

TEST_F(EngineMainTest, SecondInstanceEndsAtOnceWithZero) {
    shim::TSingleInstanceLock first;
    // Takes the lock under the name the engine will use. The object lives to the end of the test,
    // so the engine's own attempt during Run is refused.
    ASSERT_EQ(first.Acquire(SingleInstanceName(shim::ProgramPath().c_str()).CStr()),
              shim::TSingleInstanceLock::kAcquired);
    bool initCalled = false;
    Game().onInit = [&] { return initCalled = true; };
    // Passing false turns the single-instance check on; Run's default of true would let this
    // second instance start.
    EXPECT_EQ(Run("", false), 0);
    EXPECT_FALSE(initCalled);
}

// Without a runtime folder the lock file lies in the game's own data folder while the game runs, and the
// game removes it as it ends.
TEST_F(EngineMainTest, WithoutARuntimeFolderTheLockIsTheGamesAndGoesWithIt) {
    // Undoes what SetUp set, and has to come before Run, where the engine chooses the place for
    // its lock.
    unsetenv("XDG_RUNTIME_DIR");
    const fs::path lock = UserFolder() / SingleInstanceName(shim::ProgramPath().c_str()).CStr();
    bool heldThere = false;
    Game().openWindow = false;
    Game().onInit = [&] {
        // Looked up while the engine runs, because the file is expected to be gone once Run
        // returns.
        heldThere = fs::exists(lock);
        return false;
    };
    EXPECT_EQ(Run("", false), 0);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    EXPECT_TRUE(heldThere) << lock;
    EXPECT_FALSE(fs::exists(lock));
    // Nothing of it outside the game's folder.
    for (const auto& entry : fs::directory_iterator(m_data))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

// The lock is held and allowMultiple is false, as in the test of the second instance, so the
// switch alone makes the difference.
TEST_F(EngineMainTest, MultipleSwitchSkipsTheSingleInstanceCheck) {
    shim::TSingleInstanceLock first;
    ASSERT_EQ(first.Acquire(SingleInstanceName(shim::ProgramPath().c_str()).CStr()),
              shim::TSingleInstanceLock::kAcquired);
    Game().openWindow = false;
    bool initCalled = false;
    Game().onInit = [&] {
        initCalled = true;
        return false;
    };
    EXPECT_EQ(Run("--multiple", false), 0);
    EXPECT_TRUE(initCalled);
}

TEST_F(EngineMainTest, TestHookReplacesTheCommandLine) {
    // The hook library goes into the program folder itself, beside "assets".
    Copy(qntest::BuildPath(QN_HARNESS_HOOK), "kvHarness.so");
    Game().openWindow = false;
    std::vector<std::string> seen;
    Game().onInit = [&] {
        seen = {GetCommandLine().CStr(), Setting("width"), Setting("height"), Setting("stringtest")};
        return false;
    };
    Run("--original");
    // Nothing of "--original" is left. The hook's line gives width 1 and height 2, and the bare
    // switch "--stringtest" reads as "1", where a run without it reads "<unset>".
    const std::vector<std::string> expected = {"options=width=1&height=2 --stringtest", "1", "2", "1"};
    EXPECT_EQ(seen, expected);
}

TEST_F(EngineMainTest, CommandLineSettingsAndWorkingFolder) {
    const fs::path folder = m_root / "work folder";
    fs::create_directories(folder);
    // The quotes keep the folder together, as its name has a space. "options=a=1&b=two" becomes
    // two settings, a = "1" and b = "two", and the loose word "rest" must not disturb its
    // neighbours.
    const std::string line = "--cheat=CODE1 rest -wd=\"" + folder.string() + "\" options=a=1&b=two";
    Game().openWindow = false;
    std::vector<std::string> seen;
    Game().onInit = [&] {
        // The current folder is read during the run, since "-wd" is expected to have changed it by
        // then.
        seen = {Setting("cheatcode"), Setting("cheatmode"), Setting("a"), Setting("b"),
                shim::CurrentFolder()};
        return false;
    };
    Run(line.c_str());
    const std::vector<std::string> expected = {"CODE1", "0", "1", "two", folder.string()};
    EXPECT_EQ(seen, expected);
}

// Of the five libraries two count as modules: first.kvmod and second.kvmod.bak. The one in "sub"
// is not picked up, empty.kvmod adds no handler, and foreview.kvmod brings the recorder.
TEST_F(EngineMainTest, ModulesJoinTheGameStateButNotThePreviewMarker) {
    // Only containment of ".kvmod" counts; the preview marker switches the recorder on instead.
    Copy(qntest::BuildPath(QN_PROBE_MODULE), "assets/first.kvmod");
    Copy(qntest::BuildPath(QN_PROBE_MODULE), "assets/second.kvmod.bak");
    Copy(qntest::BuildPath(QN_PROBE_MODULE), "assets/foreview.kvmod");
    Copy(qntest::BuildPath(QN_PROBE_MODULE), "assets/sub/deeper.kvmod");
    Copy(qntest::BuildPath(QN_NULL_MODULE), "assets/empty.kvmod");
    Write("assets/readme.txt", "not a module");
    Game().openWindow = false;
    std::string probe;
    int handlers = 0;
    Game().onInit = [&] {
        // Each loaded probe module leaves one "module;" in this state, so the text shows how many
        // were started.
        probe = GetGameState()->GetState("probe").CStr();
        handlers = TGameState::GetHandlerCount();
        return false;
    };
    Run("");
    EXPECT_EQ(probe, "module;module;");
    EXPECT_EQ(handlers, 3);  // the preview recorder and two modules
}

TEST_F(EngineMainTest, RefusedEventEndsTheLoopWithZero) {
    Game().acceptEvents = false;
    Game().onInit = [] {
        // Pushed during init, so the key is already waiting when the loop starts. No onFrame is
        // set, so nothing else would post a quit.
        PushKey(SDLK_a, SDL_SCANCODE_A, true, 0);
        return true;
    };
    // Would run forever if the refusal did not end the loop.
    EXPECT_EQ(Run(""), 0);
    // TestEvent records before it answers, so the refused key is in the record. Exactly one shows
    // that the loop took no second key press.
    ASSERT_EQ(EventsOf(kEventKeyDown).size(), 1u);
}

// Records each teardown step of the window system with what still exists at that moment.
class TRecordingWindowSystem : public TWindowSystem {
public:
    explicit TRecordingWindowSystem(std::vector<std::string>* steps) : m_steps(steps) {}
    // Notes the step without calling the base class; of these overrides DeleteWindowManager alone
    // passes the call on.
    void DestroyAllWindows() override { Note("destroy windows"); }
    void DeleteWindowManager() override {
        // Noted before the base call, so the entry shows what exists before the window manager
        // goes.
        Note("delete window manager");
        TWindowSystem::DeleteWindowManager();
    }
    void DeleteGlyphDrawer() override { Note("delete glyph drawer"); }
    void DeleteStringTable() override { Note("delete string table"); }

    // Names what is still alive in a fixed order, each with a space in front, so that it can be
    // appended to a step's name. The expected strings in the teardown test depend on this order.
    // Static, so that the state handler can use it too.
    static std::string Alive() {
        std::string alive;
        if (TPlatform::Instance()) alive += " platform";
        if (TRenderer::GetInstance()) alive += " renderer";
        if (GetSoundManager()) alive += " sound";
        if (TGameState::GetHandlerCount() > 0) alive += " handlers";
        if (HasConfig("gamename")) alive += " settings";
        return alive;
    }
    void Note(const char* step) { m_steps->push_back(step + Alive()); }

private:
    std::vector<std::string>* m_steps;
};

class TRecordingHandler : public TGameStateHandler {
public:
    explicit TRecordingHandler(std::vector<std::string>* steps) : m_steps(steps) {}
    bool OnSetState(const char*, const char*) override { return false; }
    // The expected entry lacks "handlers": the handler is already out of the game state's count
    // when its Shutdown is called.
    void Shutdown() override {
        m_steps->push_back("state handler shut down" + TRecordingWindowSystem::Alive());
    }

private:
    std::vector<std::string>* m_steps;
};

// Global, so that the callbacks, the window system and the state handler write into one list in
// the order of the calls.
std::vector<std::string> g_steps;

TEST_F(EngineMainTest, TeardownRunsInItsOrder) {
    // Installed before Run, so that the engine calls the recorder during teardown.
    SetWindowSystem(std::make_unique<TRecordingWindowSystem>(&g_steps));
    Game().onInit = [] {
        // Added during init, when the game state exists; after the run GetGameState() is null.
        GetGameState()->AddHandler(new TRecordingHandler(&g_steps));
        return true;
    };
    Game().onFrame = [](int) {
        // Marks the end of the frames, so entries that follow belong to the teardown. A single
        // "quit" also shows that no further update ran.
        g_steps.push_back("quit");
        TPlatform::Instance()->PostQuit(0);
    };
    EXPECT_EQ(Run(""), 0);
    // Read downwards, the list shows what goes when: the handlers between the windows and the
    // state handler's shutdown; platform, renderer and sound between the glyph drawer and the
    // string table. The settings outlast these steps.
    const std::vector<std::string> expected = {
        "quit",
        "destroy windows platform renderer sound handlers settings",
        "state handler shut down platform renderer sound settings",
        "delete window manager platform renderer sound settings",
        "delete glyph drawer platform renderer sound settings",
        "delete string table settings",
    };
    EXPECT_EQ(g_steps, expected);
    // Takes the recorder out again, so that it doesn't stay behind as the process-wide window
    // system.
    SetWindowSystem(nullptr);
}

}  // namespace
}  // namespace qntest
