// SPDX-License-Identifier: MIT
#include "tests/engine/app/engine_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/base/settings.h"
#include "engine/base/tls.h"
#include "engine/files/settings_file.h"

namespace qntest {

using namespace QN50;

namespace {

// Runs the real EngineMain inside a test against temporary folders. SetUp comes first: it resets
// the shared record behind Game() and makes the folders. A test then fills the record's callback
// slots and calls Run, which loads the settings and hands EngineMain the plain functions below.
// These forward to the slots and note events, frames and shutdown in the record, which the test
// reads afterwards. The Push helpers feed SDL's queue, usually from inside a callback.
bool TestInit(const TString&) {
    if (Game().openWindow) TPlatform::Instance()->SetDisplayMode(1024, 768, false, false, 0);
    return Game().onInit ? Game().onInit() : true;
}

bool TestEvent(TPlatformEvent* event) {
    // The event is copied before onEvent gets the pointer, so the record keeps it as it arrived,
    // and a refused event is recorded too.
    Game().events.push_back(*event);
    return Game().onEvent ? Game().onEvent(event) : Game().acceptEvents;
}

void TestDraw() {
    if (Game().onDraw) Game().onDraw();
}

void TestUpdate(float) {
    // Counted before the callback runs, so onFrame sees 1 in the first frame.
    ++Game().frames;
    if (Game().onFrame) Game().onFrame(Game().frames);
}

void TestShutdown() {
    Game().shutdownCalled = true;
    if (Game().onShutdown) Game().onShutdown();
}

fs::path MakeFolder(const fs::path& parent, const char* name) {
    fs::path folder = parent / name;
    fs::create_directories(folder);
    // Sets mode 0700 whatever the umask is; the XDG rules ask for this on a runtime folder.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

}  // namespace

TGameRecord& Game() {
    static TGameRecord record;
    return record;
}

void EngineHarness::SetUp() {
    Game() = TGameRecord();  // a run of the test before leaves its callbacks and its frame count
    std::string pattern = (fs::temp_directory_path() / "qn_app_XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the real folder name can be read from
    // pattern only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    m_root = MakeFolder(base, "program");
    m_data = MakeFolder(base, "data");
    m_runtime = MakeFolder(base, "runtime");
    MakeFolder(m_root, "assets");
    // Taken before LoadSettings changes the current folder, so that TearDown can return to it.
    m_startFolder = fs::current_path();
    // The single-instance lock of one test must not meet another test's, nor a running game's.
    setenv("XDG_DATA_HOME", m_data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    // The internal name comes out as the setting "buildtag" in the engine's run.
    Write("assets/settings.xml", "<settings><internalname>HarnessBuild</internalname></settings>");
}

void EngineHarness::TearDown() {
    // Step out of the temporary folder before it is deleted.
    fs::current_path(m_startFolder);
    std::error_code ignored;
    // The parent is the mkdtemp folder, so one call removes program, data and runtime together;
    // the error code keeps a failed removal from throwing.
    fs::remove_all(m_root.parent_path(), ignored);
}

void EngineHarness::Write(const std::string& path, const std::string& bytes) const {
    // The path must be relative: an absolute one would replace m_root in this join.
    const fs::path full = m_root / path;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << bytes;
}

std::string EngineHarness::Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A missing file gives an empty string rather than an error, so a search in the log of a run
    // that wrote none finds nothing.
    text << in.rdbuf();
    return text.str();
}

void EngineHarness::Copy(const fs::path& from, const std::string& to) const {
    fs::create_directories((m_root / to).parent_path());
    fs::copy_file(from, m_root / to, fs::copy_options::overwrite_existing);
}

void EngineHarness::LoadSettings() {
    SetCurrentThreadIndex();
    // The slash at the end is part of the setting's value; tests compare against it.
    const std::string folder = m_root.string() + "/";
    SetConfig("exepath", TString((folder + "quillmere").c_str()));
    SetConfig("programdir", TString(folder.c_str()));
    SetConfig("startupdir", TString(m_startFolder.c_str()));
    fs::current_path(m_root);
    InstallCheatLock();
    LoadSettingsFile("::assets/settings.xml");
    // UserFolder() ends in the same word, and LogText looks for the log there, so the two must
    // change together.
    SetConfig("gamename", "Harness");
}

int EngineHarness::Run(const char* commandLine, bool allowMultiple) {
    LoadSettings();
    return EngineMain(nullptr, nullptr, commandLine, 0, TestInit, TestEvent, TestDraw, TestUpdate,
                      TestShutdown, allowMultiple);
}

std::string EngineHarness::LogText() const {
    return Read(UserFolder() / "logfile.txt");
}

void EngineHarness::Push(const SDL_Event& event) {
    // SDL_PushEvent takes a pointer to a non-const event and stamps the time into it.
    SDL_Event copy = event;
    ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

void EngineHarness::PushKey(SDL_Keycode key, SDL_Scancode code, bool down, uint16_t modifiers) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = modifiers;
    Push(event);
}

void EngineHarness::PushText(const char* utf8) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    // Copies at most size - 1 bytes; the zeroed event supplies the terminator. Longer text is cut,
    // possibly inside a UTF-8 character.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    Push(event);
}

void EngineHarness::PushButton(uint8_t button, bool down, int x, int y) {
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    Push(event);
}

void EngineHarness::PushMotion(int x, int y) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    Push(event);
}

std::vector<TPlatformEvent> EngineHarness::EventsOf(int32_t type) {
    std::vector<TPlatformEvent> found;
    for (const TPlatformEvent& event : Game().events) {
        if (event.type == type) found.push_back(event);
    }
    return found;
}

}  // namespace qntest
