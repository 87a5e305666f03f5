// SPDX-License-Identifier: MIT
#include "engine/lua/asset_loader.h"

#include <lua.hpp>

#include <iterator>
#include <string>

#include "engine/assets/asset_manager.h"
#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/files/file_system.h"
#include "engine/scripts/embedded_scripts.h"
#include "engine/lua/lua_helpers.h"
#include "engine/lua/lua_libraries.h"
#include "engine/lua/script.h"

namespace QN50 {

namespace {

// The part of a collected name before its options.
std::string FilePart(const std::string& name) {
    return name.substr(0, name.find('?'));
}

bool BeginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::char_traits<char>::length(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

std::string ToStd(const TString& text) {
    return std::string(text.CStr(), static_cast<size_t>(text.ByteLength()));
}

TString ToEngine(const std::string& text) {
    return TString(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

TAssetLoader::~TAssetLoader() = default;

bool TAssetLoader::RunScript(const TString& fileName, const TString& groupName) {
    TScript script;
    lua_State* L = script.GetLuaState();
    const int top = lua_gettop(L);
    BindLuaFunctions(L);

    const TEmbeddedScript& support = scripts::kAssetloadersupportLua;
    if (luaL_loadbuffer(L, support.text, support.size, support.name) == 0) {
        PushAlertHandler(L);
        lua_insert(L, -2);
        lua_pcall(L, 0, 0, -2);
    }
    lua_settop(L, top);

    bool result = script.RunScriptFile(fileName);
    if (result && groupName.NotEmpty()) {
        PushAlertHandler(L);
        const int handler = lua_gettop(L);
        lua_getfield(L, LUA_GLOBALSINDEX, "Load");
        PushString(L, groupName);
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (!lua_istable(L, -1)) {
            result = false;
        } else if (lua_pcall(L, 1, 0, handler) != 0) {
            result = false;
        }
    }
    lua_settop(L, top);
    return result;
}

void TAssetLoader::Start() {
    if (m_collection.empty()) return;

    for (auto it = m_collection.begin(); it != m_collection.end(); ++it) {
        const std::string file = FilePart(*it);
        if (!EndsWith(file, ".xml") && !EndsWith(file, ".anm")) continue;
        const std::string stem = file.substr(0, file.size() - 4);
        auto other = m_collection.lower_bound(stem);
        while (other != m_collection.end() && BeginsWith(*other, stem)) {
            other = other == it ? std::next(other) : m_collection.erase(other);
        }
    }

    TAssetManager* manager = GetAssetManager();
    for (const std::string& name : m_collection) {
        const TString engineName = ToEngine(name);
        TAssetPtr asset = manager ? manager->LoadAsset(engineName, false, false) : nullptr;
        if (asset) {
            m_loaded.push_back(std::move(asset));
        } else {
            Log(FormatString("TAssetLoader Failed to load %s", engineName));
        }
    }
    m_collection.clear();
}

void TAssetLoader::AddFiles(const TString& name, bool remove, bool recursive) {
    TString file;
    while (true) {
        file = GetNextFile(name, file, recursive);
        if (file.IsEmpty()) break;
        const std::string found = ToStd(file);
        if (remove) {
            // Collected names carry their options: every entry of this file goes, whatever it was
            // collected with. Longer names of other files ("x.png.bak") sort among them and stay.
            for (auto entry = m_collection.lower_bound(found);
                 entry != m_collection.end() && BeginsWith(*entry, found);) {
                entry = FilePart(*entry) == found ? m_collection.erase(entry) : std::next(entry);
            }
        } else {
            m_collection.insert(ToStd(ApplyFlags(file)));
        }
    }
}

TString TAssetLoader::GetNextFile(const TString& folder, const TString& previous, bool recursive) {
    // A file's own name gives that file alone; the walk would also give longer names beginning with it.
    TString first;
    if (FindNextFile(folder, first, false)) {
        TString key = folder;
        key.ToLower();  // the index's names are lower case
        if (first == key) return previous.IsEmpty() ? first : TString();
    }
    TString cursor = previous;
    if (!FindNextFile(folder, cursor, recursive)) return TString();
    return cursor;
}

TString TAssetLoader::ApplyFlags(const TString& name) const {
    if (m_flags.empty()) return name;
    std::string result = ToStd(name);
    const std::string key = result;
    // Every prefix of the name sorts at or before it. Walking back from there, entries that do not begin
    // the name (a sibling folder's) are passed over, so the flags of an enclosing folder still apply.
    for (auto it = m_flags.upper_bound(key); it != m_flags.begin();) {
        --it;
        if (!BeginsWith(key, it->first)) continue;
        result += result.find('?') == std::string::npos ? '?' : ',';
        result += ToStd(it->second);
    }
    return ToEngine(result);
}

void TAssetLoader::SetFlags(const TString& prefix, const TString& options) {
    m_flags[ToStd(prefix)] = options;
}

std::vector<TString> TAssetLoader::GetCollected() const {
    std::vector<TString> names;
    names.reserve(m_collection.size());
    for (const std::string& name : m_collection) names.push_back(ToEngine(name));
    return names;
}

}  // namespace QN50
