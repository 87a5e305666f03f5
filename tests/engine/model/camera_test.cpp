// SPDX-License-Identifier: MIT
// Cameras: made loaded with the identity, a file's camera without a matrix all zeros, the matrix kept and
// written back exactly.
#include "engine/model/camera.h"

#include <gtest/gtest.h>

#include "engine/model/mesh.h"
#include "engine/render/proto/camera.pb.h"

namespace QN50 {
namespace {

// Compares element by element with no tolerance, so a value that changes by one bit on its way
// through a file counts as a difference. The first unequal element ends the search.
bool SameMatrix(const TMat4& a, const TMat4& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (a.At(r, c) != b.At(r, c)) return false;
        }
    }
    return true;
}

TEST(Camera, MadeLoadedWithTheIdentity) {
    TCameraPtr camera = CreateCamera("eye");
    EXPECT_EQ(camera->GetState(), TAsset::kLoaded);
    EXPECT_TRUE(camera->Load());
    EXPECT_EQ(camera->GetName(), TString("eye"));
    EXPECT_TRUE(SameMatrix(camera->GetMatrix(), kMat4Identity));
    EXPECT_STREQ(camera->GetClassName(), "TCameraImpl");
    EXPECT_TRUE(camera->IsKindOf(TCamera::GetClassId()));
    EXPECT_TRUE(camera->IsExactly(TAsset::GetClassId()));
    EXPECT_FALSE(camera->IsKindOf(TMesh::GetClassId()));
}

TEST(Camera, MatrixIsKeptAndWrittenBackExactly) {
    // Sixteen different values, so that a transposed or swapped element cannot go unnoticed. They
    // are given row by row: 12.5 is the twelfth, the last of the third row, which is why the
    // message must show it as row3().w(), with rows counted from one.
    const TMat4 matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f, -13, 14, 1e-3f, 16);
    TCameraPtr camera = CreateCamera("eye");
    camera->SetMatrix(matrix);
    EXPECT_TRUE(SameMatrix(camera->GetMatrix(), matrix));

    QnProtoBuf::Camera message;
    camera->SaveToP3d(message);
    EXPECT_TRUE(message.IsInitialized());
    EXPECT_EQ(message.name(), "eye");
    EXPECT_EQ(message.matrix().row3().w(), 12.5f);
    TCameraPtr back = CreateCameraFromP3d("models/set", message);
    EXPECT_EQ(back->GetName(), TString("eye"));
    EXPECT_TRUE(SameMatrix(back->GetMatrix(), matrix));

    // The same message is read again with its matrix field removed and its name left in place, so
    // the missing matrix is the one thing that differs from the round trip above.
    message.clear_matrix();
    back = CreateCameraFromP3d("models/set", message);
    EXPECT_TRUE(SameMatrix(back->GetMatrix(), TMat4(TVec4(), TVec4(), TVec4(), TVec4())))
        << "a file's camera without a matrix is all zeros, not the identity";
}

}  // namespace
}  // namespace QN50
