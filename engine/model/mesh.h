// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/string.h"

namespace QN50 {

// A mesh asset: a named block of vertices and 16-bit indices drawn as one indexed primitive list. Meshes
// are made complete (state loaded) by their container's load and never read anything themselves. The
// static mesh and the mesh a skeleton deforms implement this interface.
class TMesh : public TAsset {
public:
    static TClassId GetClassId();

    explicit TMesh(const TString& name);

    // "TMesh"; the static mesh keeps both the name and the identity.
    const char* GetClassName() const override;
    bool IsKindOf(TClassId classId) const override;
    bool IsExactly(TClassId classId) const override;

    // The mesh's own name (the container knows it as base name + "<" + name + ">").
    const TString& GetName() const { return m_name; }

private:
    TString m_name;
};

using TMeshPtr = std::shared_ptr<TMesh>;

}  // namespace QN50
