// SPDX-License-Identifier: MIT
#include "engine/model/mesh.h"

namespace QN50 {

TClassId TMesh::GetClassId() {
    return reinterpret_cast<TClassId>(&TMesh::GetClassId);
}

TMesh::TMesh(const TString& name) : m_name(name) {
    SetState(kLoaded);
}

const char* TMesh::GetClassName() const {
    return "TMesh";
}

bool TMesh::IsKindOf(TClassId classId) const {
    return classId == TMesh::GetClassId() || TAsset::IsKindOf(classId);
}

bool TMesh::IsExactly(TClassId classId) const {
    return IsKindOf(classId);
}

}  // namespace QN50
