// SPDX-License-Identifier: MIT
#pragma once

#include "player/script/date_time.h"
#include "player/script/random.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shim {
class IniFile;
}

namespace zp {

class TScriptElement;
class TStarTable;

// What the interpreter and its built-in library ask of the program around it, in three parts: the scene's
// document and texts (TScriptHost itself), its screens (TScriptScreens) and its sounds (TScriptMedia). The
// scene player implements each over its document; the defaults serve a program without a scene (no
// document, no texts, no settings file, screens and sounds that do nothing) and read USES/INCLUDE files from
// the current folder.
//
// The built-ins keep their argument rules; the calls below are the effects they reach in the player, each
// named after the operation of the scene it stands for, and an operation of several steps is one call that
// the player carries out in its order. Elements given to them are live elements of the context's registry
// and never null, except where a call says that null clears something; class checks are done by the
// library (with IsKindOf), so each call receives an element of the class it is meant for.

// Screens, loading and the logic timer.
class TScriptScreens {
public:
    TScriptScreens() = default;
    TScriptScreens(const TScriptScreens&) = delete;
    TScriptScreens& operator=(const TScriptScreens&) = delete;
    virtual ~TScriptScreens() = default;

    // SetScreen: prepares a switch to `screen` (a TZPScreen) that the frame loop completes once its pictures
    // have loaded; the elements of `more` load along.
    virtual void PrepareSwitch(TScriptElement& /*screen*/, const std::vector<TScriptElement*>& /*more*/) {}
    // FastSetScreen (`withEvents`) and FastSetScreenNS: releases every render-target texture (the shapes
    // that owned them make new ones when next rendered), then, given a screen (a TZPScreen; nullptr for
    // none), switches to it at once and loads it and the elements of `more`. With `withEvents` the hover
    // element leaves, the switch's scripts run and the element under the pointer becomes the hover element.
    virtual void SwitchNow(TScriptElement* /*screen*/, const std::vector<TScriptElement*>& /*more*/,
                           bool /*withEvents*/) {}
    // The text element that receives typed characters (a TZPText).
    virtual void SetFocusedText(TScriptElement&) {}
    // LoadIm: completes a pending screen switch.
    virtual void ReloadMedia() {}
    // EndLoadIm: the loading of a screen switch is over.
    virtual void EndLoading() {}
    // Resets the logic timer, so time spent so far is not caught up with extra ticks.
    virtual void TimerReset() {}
};

// Sounds and music, named by the aliases of the scene's sound file.
class TScriptMedia {
public:
    TScriptMedia() = default;
    TScriptMedia(const TScriptMedia&) = delete;
    TScriptMedia& operator=(const TScriptMedia&) = delete;
    virtual ~TScriptMedia() = default;

    virtual void PlaySound(const std::string& /*id*/) {}
    // `hasPosition`: the music starts at `position` (the sound library's byte position).
    virtual void PlayMusic(const std::string& /*id*/, bool /*hasPosition*/, int32_t /*position*/) {}
    virtual int32_t MusicPosition(const std::string& /*id*/) { return 0; }
    virtual void FadeOutAllMusic() {}
};

// The document and its texts, settings, stars and save state, and the program.
class TScriptHost {
public:
    TScriptHost() = default;
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;
    virtual ~TScriptHost() = default;

    virtual TScriptScreens& Screens() { return noScreens_; }
    virtual TScriptMedia& Media() { return noMedia_; }

    // The scene document, reached as "ZPDB" in dotted names; nullptr when there is none.
    virtual TScriptElement* Document() { return nullptr; }

    // The localised text of a text id (the characters between the quotes of a double-quoted literal);
    // empty when the id has none.
    virtual std::string GetText(const std::string& id);

    // Reads a file named by USES or INCLUDE. Returns 0 and fills `content` and `identity` (a name that is the
    // same for every spelling of one file, used to catch include cycles), or an errno value. The default
    // resolves the name inside the current folder (see ReadScriptFileIn).
    virtual int ReadScriptFile(const std::string& name, std::string& identity, std::string& content);

    // --- Scene-wide values.
    // The scene's Unicode text mode (texts carry 16-bit characters as byte 1, low byte, high byte).
    virtual bool UnicodeMode() { return false; }
    // The user folder of the scene (settings and save state live there), without trailing "/"; empty when
    // there is none (DelFile then refuses every name).
    virtual std::string UserFolder() { return {}; }
    // The scene's settings file in the user folder (GetIni, SetIni, in both text modes); nullptr when the
    // scene names none.
    virtual shim::IniFile* Settings() { return nullptr; }
    // The scene's star table; nullptr when there is none (stars are then dropped).
    virtual TStarTable* Stars() { return nullptr; }
    // The current local date and time (days since 1899-12-30). The default reads the system clock.
    virtual double Now();
    // How dates, times and money are written. The default follows the user's locale.
    virtual const TFormatSettings& FormatSettings();
    // The one generator every random choice of the scripts and the scene draws from.
    TRandom& Random() { return random_; }

    // --- The save state and the program.
    virtual void SaveState() {}
    // Reads the save state back; a damaged one is read as far as it is whole and the calling script goes on.
    virtual void LoadState() {}
    // Asks the frame loop to close the window at its next tick.
    virtual void ExitGame() {}
    // The script's Print; no effect in the player.
    virtual void Print(const std::string&) {}
    // Opens a web address the library accepted (http, https, mailto); the default starts the desktop's
    // handler. False when it could not.
    virtual bool OpenWebPage(const std::string& address);

private:
    TRandom random_;
    TScriptScreens noScreens_;
    TScriptMedia noMedia_;
};

// Longest script file USES and INCLUDE read.
constexpr size_t kMaxScriptFileSize = 16u << 20;

// Resolves a file name of a script inside `folder`: "\" separates folders as "/" does, "." and ".." are
// followed only while they stay inside the folder, and a component that does not exist as written is matched
// without regard to ASCII case (as Windows names match). Returns 0 with the path (which need not exist), or
// EACCES for absolute names and names that leave the folder, also through a symbolic link (to a folder or to
// the file), ENOENT for an empty name or a folder that does not exist, EISDIR for a name that is the folder
// itself.
int ResolveFileInFolder(const std::string& folder, const std::string& name, std::string& path);

// Reads a script file named relative to `folder`: "\" separates folders as "/" does, and a component that
// does not exist as written is matched without regard to ASCII case (as Windows names match). Absolute names
// and names that climb out of the folder are refused (EACCES), as are files other than regular files (EISDIR
// for folders) and files above kMaxScriptFileSize (EFBIG).
int ReadScriptFileIn(const std::string& folder, const std::string& name, std::string& identity,
                     std::string& content);

// The ARGB colour of pixel (x, y) of the frame of an image element's picture; 0 when the element has no
// picture or the pixel or the frame lies outside it. Every pixel read of the scripts goes through here.
uint32_t ReadImagePixel(const TScriptElement* image, int64_t frame, int64_t x, int64_t y);

}  // namespace zp
