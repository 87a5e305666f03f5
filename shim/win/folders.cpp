// SPDX-License-Identifier: MIT
#include "shim/win/folders.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace shim {

namespace {

// A variable that is unset and one set to nothing both give an empty string, so callers have one
// case to test.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Follows symbolic links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Stops at one character so that the root "/" survives; "/home/u//" becomes "/home/u".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file: a shell assignment whose value is quoted and
// may begin with "$HOME". Only that form is understood, as the XDG tools write it; nothing is executed.
std::string DesktopFromUserDirs(const std::string& file, const std::string& home) {
    FILE* in = std::fopen(file.c_str(), "r");
    if (!in) return std::string();
    std::string result;
    char line[4096];
    while (std::fgets(line, sizeof(line), in)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        static const char kKey[] = "XDG_DESKTOP_DIR=";
        // The size less one leaves the terminating zero out of the comparison, so the key matches
        // as a prefix. A line commented out with "#" fails here.
        if (std::strncmp(p, kKey, sizeof(kKey) - 1) != 0) continue;
        p += sizeof(kKey) - 1;
        if (*p != '"') continue;
        ++p;
        const char* end = std::strchr(p, '"');
        if (!end) continue;
        std::string value(p, end);
        if (value.compare(0, 5, "$HOME") == 0) {
            // With home "/home/u", the value "$HOME/Desk" becomes "/home/u" followed by "/Desk".
            value = home + value.substr(5);
        } else if (value.empty() || value[0] != '/') {
            continue;  // relative paths are not allowed in this file
        }
        // The loop goes on after a match, so the last valid assignment wins, as it would in a
        // shell.
        result = WithoutTrailingSlash(value);
    }
    std::fclose(in);
    return result;
}

}  // namespace

std::string UserDataBase() {
    std::string base = Environment("XDG_DATA_HOME");
    if (!base.empty() && base[0] == '/') return WithoutTrailingSlash(base);
    std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') return std::string();
    return WithoutTrailingSlash(home) + "/.local/share";
}

std::string UserConfigBase() {
    std::string base = Environment("XDG_CONFIG_HOME");
    if (!base.empty() && base[0] == '/') return WithoutTrailingSlash(base);
    std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') return std::string();
    return WithoutTrailingSlash(home) + "/.config";
}

std::string CommonDataBase() {
    return "/var/games";
}

std::string DesktopFolder() {
    std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') return std::string();
    home = WithoutTrailingSlash(home);

    // HOME was found to be absolute above, so UserConfigBase cannot return an empty string here. A
    // missing file or entry gives an empty desktop, which IsFolder turns down, and the fallbacks
    // below then apply.
    std::string desktop = DesktopFromUserDirs(UserConfigBase() + "/user-dirs.dirs", home);
    if (IsFolder(desktop)) return desktop;
    if (IsFolder(home + "/Desktop")) return home + "/Desktop";
    return home;
}

bool CreateFolder(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    // EEXIST is also the answer when a plain file has the name, so IsFolder decides. A missing
    // parent folder gives another error and false, as only one level is made.
    return errno == EEXIST && IsFolder(path);
}

std::string ProgramPath() {
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return std::string();
    // readlink writes no terminating zero, so the string is built from the returned length.
    return std::string(buffer, static_cast<size_t>(length));
}

std::string CurrentFolder() {
    char buffer[PATH_MAX + 1];
    if (!getcwd(buffer, sizeof(buffer))) return std::string();
    return WithoutTrailingSlash(buffer);
}

bool SetCurrentFolder(const std::string& path) {
    return !path.empty() && chdir(path.c_str()) == 0;
}

}  // namespace shim
