// SPDX-License-Identifier: MIT
#pragma once

// Runs the engine in the test process as the program would: a temporary program folder with an asset
// folder, private data and runtime folders, LoadSettings' work done by hand (the test binary's own folder
// holds no assets), then EngineMain with the test's callbacks. Every test case is a process of its own, so
// the engine's process-wide state starts empty each time.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/app/engine_main.h"
#include "engine/app/platform.h"
#include "engine/app/platform_event.h"

namespace qntest {

namespace fs = std::filesystem;

// What the test callbacks saw. The callbacks are plain functions, so this lives in one global.
struct TGameRecord {
    std::vector<QN50::TPlatformEvent> events;
    int frames = 0;
    bool shutdownCalled = false;
    // Runs inside the init callback (after the display mode); its result is init's. Unset: true.
    std::function<bool()> onInit;
    // Runs at every frame's update with the frame number (1, 2 ...).
    std::function<void(int)> onFrame;
    // Runs as the game's draw callback of every frame.
    std::function<void()> onDraw;
    // Runs in the shutdown callback.
    std::function<void()> onShutdown;
    // The event callback's answer.
    bool acceptEvents = true;
    // Runs for every event after it is recorded; when set, its answer is the event callback's.
    std::function<bool(QN50::TPlatformEvent*)> onEvent;
    // Set display mode in init (1024 x 768 windowed).
    bool openWindow = true;
};
TGameRecord& Game();

class EngineHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the program folder (folders made as needed).
    void Write(const std::string& path, const std::string& bytes) const;
    std::string Read(const fs::path& path) const;
    // Copies a built file (a test library) below the program folder.
    void Copy(const fs::path& from, const std::string& to) const;

    // Does what LoadSettings does, for the temporary program folder: engine thread 0, the three folder
    // settings, the program folder made current, the cheat lock and "assets/settings.xml"; then the
    // identity setting "gamename".
    void LoadSettings();
    // LoadSettings, then EngineMain with the test callbacks and the command line.
    int Run(const char* commandLine, bool allowMultiple = true);

    // The log of a run that used the default data folder.
    std::string LogText() const;
    fs::path UserFolder() const { return m_data / "Kestrova" / "Harness"; }

    // Pushes an SDL event into the queue the main loop reads.
    static void Push(const SDL_Event& event);
    static void PushKey(SDL_Keycode key, SDL_Scancode code, bool down, uint16_t modifiers);
    static void PushText(const char* utf8);
    static void PushButton(uint8_t button, bool down, int x, int y);
    // The pointer moved to (x, y).
    static void PushMotion(int x, int y);
    // The events of a type recorded so far.
    static std::vector<QN50::TPlatformEvent> EventsOf(int32_t type);

    fs::path m_root;     // program folder, with "assets/"
    fs::path m_data;     // $XDG_DATA_HOME
    fs::path m_runtime;  // $XDG_RUNTIME_DIR
    fs::path m_startFolder;
};

}  // namespace qntest
