// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace zp {

class TScriptElement;

// What the interpreter asks of the program around it. The scene player implements it over its document;
// the defaults serve a program without a scene (no document, no texts) and read USES/INCLUDE files from
// the current folder.
//
// The built-in library and the scene player add their own calls here (one per built-in that reaches the
// player); every call has a harmless default, so a host implements only what it has.
class TScriptHost {
public:
    TScriptHost() = default;
    TScriptHost(const TScriptHost&) = delete;
    TScriptHost& operator=(const TScriptHost&) = delete;
    virtual ~TScriptHost() = default;

    // The scene document, reached as "ZPDB" in dotted names; nullptr when there is none.
    virtual TScriptElement* Document() { return nullptr; }

    // The localised text of a text id (the characters between the quotes of a double-quoted literal);
    // empty when the id has none.
    virtual std::string GetText(const std::string& id);

    // Reads a file named by USES or INCLUDE. Returns 0 and fills `content` and `identity` (a name that is the
    // same for every spelling of one file, used to catch include cycles), or an errno value. The default
    // resolves the name inside the current folder (see ReadScriptFileIn).
    virtual int ReadScriptFile(const std::string& name, std::string& identity, std::string& content);
};

// Longest script file USES and INCLUDE read.
constexpr size_t kMaxScriptFileSize = 16u << 20;

// Reads a script file named relative to `folder`: "\" separates folders as "/" does, and a component that
// does not exist as written is matched without regard to ASCII case (as Windows names match). Absolute names
// and names that climb out of the folder are refused (EACCES), as are files other than regular files (EISDIR
// for folders) and files above kMaxScriptFileSize (EFBIG).
int ReadScriptFileIn(const std::string& folder, const std::string& name, std::string& identity,
                     std::string& content);

}  // namespace zp
