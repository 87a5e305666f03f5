// SPDX-License-Identifier: MIT
#include "shim/win/library.h"

#include <dlfcn.h>
#include <strings.h>

#include <utility>

namespace shim {

// Exchanging the handle for null leaves the source with nothing to close, so the library is not
// released twice.
Library::Library(Library&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_error(std::move(other.m_error)) {}

Library& Library::operator=(Library&& other) noexcept {
    // Without this test, moving an object onto itself would close its library and leave it empty.
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

std::string Library::NativePath(const std::string& path) {
    constexpr size_t kSuffix = 4;
    // A name of four characters or fewer is returned as it is, so a bare ".dll" stays.
    // "/a/Game.DLL" gives "/a/Game.so".
    if (path.size() <= kSuffix) return path;
    const std::string suffix = path.substr(path.size() - kSuffix);
    if (strcasecmp(suffix.c_str(), ".dll") != 0) return path;
    return path.substr(0, path.size() - kSuffix) + ".so";
}

bool Library::Open(const std::string& path) {
    Close();
    m_error.clear();
    if (path.empty() || path[0] != '/') {
        m_error = "not an absolute path: " + path;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded later.
    m_handle = dlopen(NativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* reason = dlerror();
        m_error = reason ? reason : "the library did not load";
    }
    return m_handle != nullptr;
}

bool Library::OpenInstalled(const std::string& soname) {
    Close();
    m_error.clear();
    // A slash would make dlopen take the name as a path instead of searching for it.
    if (soname.empty() || soname.find('/') != std::string::npos) {
        m_error = "not a library name: " + soname;
        return false;
    }
    m_handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = dlerror();
        m_error = reason ? reason : "the library did not load";
    }
    return m_handle != nullptr;
}

// Addresses obtained through Symbol must not be used after this.
void Library::Close() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
}

void* Library::Symbol(const char* name) {
    m_error.clear();
    if (!m_handle || !name) {
        m_error = "no library loaded";
        return nullptr;
    }
    // Drops a message left by an earlier call, so that the reason read below belongs to this
    // dlsym.
    dlerror();
    void* address = dlsym(m_handle, name);
    if (!address) {
        const char* reason = dlerror();
        m_error = reason ? reason : std::string("no symbol ") + name;
    }
    return address;
}

}  // namespace shim
