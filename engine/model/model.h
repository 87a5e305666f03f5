// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/string.h"

namespace QN50 {

// A model asset: a named list of parts, each a mesh with an optional effect chain, drawn together. Models
// are made complete (state loaded) by their container's load; they are never read from a file of their
// own.
class TModel : public TAsset {
public:
    static TClassId GetClassId();

    explicit TModel(const TString& name);

    const char* GetClassName() const override;
    bool IsKindOf(TClassId classId) const override;
    bool IsExactly(TClassId classId) const override;

    // The model's own name (the container knows it as base name + "<" + name + ">").
    const TString& GetName() const { return m_name; }

private:
    TString m_name;
};

using TModelPtr = std::shared_ptr<TModel>;

}  // namespace QN50
