// SPDX-License-Identifier: MIT
#include "engine/model/model.h"

namespace QN50 {

TClassId TModel::GetClassId() {
    return reinterpret_cast<TClassId>(&TModel::GetClassId);
}

TModel::TModel(const TString& name) : m_name(name) {
    SetState(kLoaded);
}

const char* TModel::GetClassName() const {
    return "TModel";
}

bool TModel::IsKindOf(TClassId classId) const {
    return classId == TModel::GetClassId() || TAsset::IsKindOf(classId);
}

bool TModel::IsExactly(TClassId classId) const {
    return IsKindOf(classId);
}

}  // namespace QN50
