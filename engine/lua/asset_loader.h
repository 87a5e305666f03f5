// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/base/string.h"
#include "engine/lua/lua_binding.h"

namespace QN50 {

// Preloads whole groups of assets described by a Lua list file and keeps them alive. The file runs in a
// Lua state of its own, over the support script "assetloadersupport.lua" (engine/scripts), and names
// folders and masks per group:
//
//   SetFlags( "gfx/menu/", "alpha,mipmap" )      -- options for every name beginning with the prefix
//   menu = { "gfx/menu/*", "-gfx/menu/old/*" }   -- a leading "-" excludes, a trailing "*" takes a folder
//
// RunScript collects the indexed names of a group, each with the options of every flag prefix that begins
// it; Start hands them to the asset manager (whose factories queue them for the loader thread) and keeps
// the assets. Flags, the collection and the loaded assets accumulate over the loader's life. Main thread
// only.
class TAssetLoader {
public:
    TAssetLoader() = default;
    virtual ~TAssetLoader();

    TAssetLoader(const TAssetLoader&) = delete;
    TAssetLoader& operator=(const TAssetLoader&) = delete;

    // Runs the list file in a fresh Lua state, then, when group is not empty, "Load"s the global table of
    // that name. False when the file does not run, when the group names no table and on a Lua error (logged
    // through "_ALERT"); what was collected before stays collected either way.
    bool RunScript(const TString& fileName, const TString& groupName);
    // Loads every collected name in name order and empties the collection. A frame animation (".xml",
    // ".anm") takes the names beginning with its stem along: those are dropped, the animation loads its
    // frames itself. A name no factory takes is logged as "TAssetLoader Failed to load %s".
    void Start();

    // Adds every indexed name that the walk below name gives (the name alone when it is a file) with its
    // options, or with remove takes them out of the collection again, whatever options they were
    // collected with.
    void AddFiles(const TString& name, bool remove, bool recursive);
    // The next indexed name after previous below folder (from its start for an empty previous), or the
    // empty text.
    virtual TString GetNextFile(const TString& folder, const TString& previous, bool recursive);
    // The name with the options of every flag prefix that begins it, longest prefix first: "?" before the
    // first options when the name holds none yet, "," before every further one.
    TString ApplyFlags(const TString& name) const;
    void SetFlags(const TString& prefix, const TString& options);

    // Names waiting for Start, with their options, in name order.
    std::vector<TString> GetCollected() const;
    // The assets this loader keeps alive, in load order.
    const std::vector<TAssetPtr>& GetLoaded() const { return m_loaded; }

private:
    // The loader's functions in the list file's Lua state (asset_loader_lua.cpp).
    void BindLuaFunctions(lua_State* L);
    // Byte order, so that a prefix always sorts right before the names it begins.
    std::map<std::string, TString> m_flags;
    std::set<std::string> m_collection;
    std::vector<TAssetPtr> m_loaded;
    TLuaBindingOwner m_binding{this};
};

}  // namespace QN50
