// SPDX-License-Identifier: MIT
#include "player/main/startup.h"

#include "player/scene/convert.h"
#include "shim/log/log.h"
#include "shim/win/directory.h"
#include "shim/win/folders.h"
#include "shim/win/ini_file.h"
#include "shim/win/path_resolver.h"
#include "shim/win/spawn.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace zp {

namespace {

// Finds the scene file to play and starts another program once the player has ended. Both searches
// use paths relative to the current folder, so that must be set beforehand, and only regular files
// count. FindSceneFile may move the current folder itself, so the name it returns is good only
// together with the folder it leaves behind.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

}  // namespace

std::string FindSceneFile(const std::string& programName) {
    std::string base = std::filesystem::path(programName).filename().string();
    // Any letter case is cut: "Tessaly.EXE" has 11 characters and keeps 7, "Tessaly".
    if (EndsWithNoCase(base, ".exe")) base.resize(base.size() - 4);
    if (!base.empty()) {
        const std::string own = shim::ResolvePathCase(base + ".zpv");
        if (IsFile(own)) return own;
    }
    std::vector<std::string> scenes;
    shim::Directory dir;
    if (dir.Open(".")) {
        std::string name;
        bool isFolder = false;
        while (dir.Next(name, isFolder))
            if (!isFolder && EndsWithNoCase(name, ".zpv")) scenes.push_back(name);
    }
    // Folder order is not fixed, so taking the smallest name gives the same scene on each run.
    if (!scenes.empty()) return *std::min_element(scenes.begin(), scenes.end());
    for (const std::string& folder : {shim::UserConfigBase(), std::string(".")}) {
        if (folder.empty()) continue;
        const std::string ini = shim::ResolvePathCase(folder + "/ZPMaker.ini");
        if (!IsFile(ini)) continue;
        const std::string path = shim::ForwardSlashes(shim::IniFile(ini).ReadString("Main", "Path", ""));
        // The first ZPMaker.ini that exists decides: an empty path ends the search without a look
        // at the next folder.
        if (path.empty()) return {};
        const std::filesystem::path p(path);
        if (p.has_parent_path() && !shim::SetCurrentFolder(p.parent_path().string())) {
            shim::Log("ZPMaker.ini names the scene %s, whose folder cannot be entered", path.c_str());
            return {};
        }
        return p.filename().string();
    }
    return {};
}

bool StartFollowUpProgram() {
    for (const char* name : {"fscommand\\wgame.exe", "fscommand\\wgame"}) {
        const std::string path = shim::ResolvePathCase(name);
        if (!IsFile(path)) continue;
        std::error_code ec;
        const auto perms = std::filesystem::status(path, ec).permissions();
        // Only the owner's execute bit is tested. A file without it is passed over, and the second
        // name still gets its turn.
        if ((perms & std::filesystem::perms::owner_exec) == std::filesystem::perms::none) {
            shim::Log("%s is not a program of this system; not started", path.c_str());
            continue;
        }
        const std::string absolute = std::filesystem::absolute(path, ec).string();
        if (shim::StartProgram(absolute, {})) return true;
        shim::Log("%s could not be started", absolute.c_str());
        // A failed start, unlike a missing execute bit, ends the search.
        return false;
    }
    return false;
}

}  // namespace zp
