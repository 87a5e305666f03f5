// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/string.h"

namespace QN50 {

// A script file compiled once and shared through the asset cache as a Lua 5.1 binary chunk without
// local and upvalue names; its file name and line numbers stay, so errors raised by it say where. Made in
// the loaded state; the loader thread never loads it. The cache keeps it only while some holder does.
class TScriptCode : public TAsset {
public:
    QN_CLASS_IDENTITY(TScriptCode, TAsset);

    // The cached code of the file, or the file compiled now (read through the engine's files) and
    // registered with the asset manager under its name. Null for an empty name and when the file does
    // not compile; the compiler's message then goes to *error when error is given.
    static std::shared_ptr<TScriptCode> Get(const TString& name, const TString& packagePath,
                                            TString* error = nullptr);

    explicit TScriptCode(const TString& code);

    // Script code is never loaded by the loader thread.
    bool Load() override;

    // The chunk's bytes (a copy sharing the buffer).
    TString GetCode() const { return m_code; }
    int GetSize() const { return m_size; }

private:
    TString m_code;
    int m_size;
};

// Makes ".lua" names loadable through the asset manager (TScriptCode::Get of the file name).
void RegisterScriptCodeAssets();

}  // namespace QN50
