// SPDX-License-Identifier: MIT
#pragma once

#include "engine/app/platform_data.h"
#include "engine/base/string.h"

namespace QN50 {

// The game's init callback: called once with the command line after the engine is set up. It sets the
// display mode (TPlatform::SetDisplayMode), which makes the window and the device. False ends the
// program at once.
using TGameInitCallback = bool (*)(const TString& commandLine);

// The test hook: an optional library "kvHarness.so" beside the program exporting
//   extern "C" int TestHook(const char** commandLine);
// called first thing with the address of the command-line pointer, so a test harness can replace the
// command line before any switch is read (the replacement must stay valid until EngineMain returns).
constexpr const char* kTestHookLibrary = "kvHarness.so";
constexpr const char* kTestHookExport = "TestHook";
using TTestHook = int (*)(const char** commandLine);

// The one entry through which the game hands control to the engine; it returns when the program ends,
// with the process exit code. The game's program entry calls LoadSettings and sets its identity
// settings first. EngineMain reads the command line, builds the platform (data, facade, renderer, sound
// manager), records folders and command-line values as settings and game-state values, loads the
// plug-in modules, registers the engine with the framework, calls init, runs the main loop and tears
// everything down in a fixed order.
//
// Exit codes: -1 for a "-wnd=" handle that names no window and for a window that cannot be made; 0 for a
// second instance, for an event the game refuses and after the game asked to quit with 0; otherwise the
// code of the quit that ended the main loop. The instance handles and the show command mean nothing here
// and may be null and 0; allowMultiple switches the single-instance check off ("-wnd=" and "--multiple"
// do so too).
int EngineMain(void* instance, void* previousInstance, const char* commandLine, int showCommand,
               TGameInitCallback init, TGameEventCallback event, TGameDrawCallback draw,
               TGameUpdateCallback update, TGameShutdownCallback shutdown, bool allowMultiple);

// Seeds the C library's random generator and makes the platform data.
TPlatformData* CreatePlatformData(void* instance, void* previousInstance, const TString& commandLine,
                                  int showCommand, bool allowMultiple);

}  // namespace QN50
