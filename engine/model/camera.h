// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "engine/assets/asset.h"
#include "engine/base/math.h"
#include "engine/base/string.h"

namespace QnProtoBuf {
class Camera;
}

namespace QN50 {

// A named asset keeping one 4 x 4 matrix, which it hands out and takes without interpreting it. Cameras
// are complete when made (state loaded). Built on the loader thread with their container, then read and
// changed by whoever holds them, without a lock of their own.
class TCamera : public TAsset {
public:
    QN_CLASS_IDENTITY(TCamera, TAsset);

    explicit TCamera(const TString& name);

    virtual const TMat4& GetMatrix() const = 0;
    virtual void SetMatrix(const TMat4& matrix) = 0;
    // Fills the message's name and matrix.
    virtual void SaveToP3d(QnProtoBuf::Camera& message) const = 0;

    const TString& GetName() const { return m_name; }

private:
    TString m_name;
};

class TCameraImpl : public TCamera {
public:
    QN_CLASS_IDENTITY(TCameraImpl, TCamera);

    // The identity matrix.
    explicit TCameraImpl(const TString& name);

    // Nothing to read: true as made.
    bool Load() override;

    const TMat4& GetMatrix() const override { return m_matrix; }
    void SetMatrix(const TMat4& matrix) override { m_matrix = matrix; }
    void SaveToP3d(QnProtoBuf::Camera& message) const override;

private:
    TMat4 m_matrix;
};

using TCameraPtr = std::shared_ptr<TCamera>;

// A camera of that name with the identity matrix.
TCameraPtr CreateCamera(const TString& name);
// A camera from a model file's message, with its matrix (all zeros when the message has none). The base
// name is not used and the camera is not registered with the asset manager: it is found through its
// container only.
TCameraPtr CreateCameraFromP3d(const TString& baseName, const QnProtoBuf::Camera& message);

}  // namespace QN50
