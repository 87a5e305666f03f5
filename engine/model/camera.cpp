// SPDX-License-Identifier: MIT
#include "engine/model/camera.h"

#include "engine/model/p3d_convert.h"
#include "engine/render/proto/camera.pb.h"

namespace QN50 {

TCamera::TCamera(const TString& name) : m_name(name) {
    // The state is set in the constructor, so TCameraImpl::Load has only to compare it and answers
    // true without reading anything.
    SetState(kLoaded);
}

TCameraImpl::TCameraImpl(const TString& name) : TCamera(name) {}

bool TCameraImpl::Load() {
    return GetState() == kLoaded;
}

void TCameraImpl::SaveToP3d(QnProtoBuf::Camera& message) const {
    // Protobuf's pointer-and-size setter counts bytes, hence ByteLength.
    message.set_name(GetName().CStr(), GetName().ByteLength());
    ToP3d(m_matrix, *message.mutable_matrix());
}

TCameraPtr CreateCamera(const TString& name) {
    return std::make_shared<TCameraImpl>(name);
}

TCameraPtr CreateCameraFromP3d(const TString&, const QnProtoBuf::Camera& message) {
    TMat4 matrix;
    // An unset matrix field reads as protobuf's default instance, so this needs no presence test.
    FromP3d(message.matrix(), matrix);
    TCameraPtr camera = CreateCamera(FromP3d(message.name()));
    camera->SetMatrix(matrix);
    return camera;
}

}  // namespace QN50
