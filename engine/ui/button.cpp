// SPDX-License-Identifier: MIT
#include "engine/ui/button.h"

namespace QN50 {

namespace {

// The four layers: normal and off, pressed and on, hover off, hover on.
constexpr uint32_t kButtonLayers = 4;

}  // namespace

TClassId TButton::GetClassId() {
    return reinterpret_cast<TClassId>(&TButton::Create);
}

TWindow* TButton::Create() {
    return new TButton();
}

TButton::TButton() : TLayeredWindow(kButtonLayers) {}

const char* TButton::GetClassName() const {
    return "TButton";
}

bool TButton::IsKindOf(TClassId classId) const {
    return classId == TButton::GetClassId() || TLayeredWindow::IsKindOf(classId);
}

bool TButton::IsClass(TClassId classId) const {
    return IsKindOf(classId);
}

TButton::~TButton() = default;

bool TButton::Press() {
    return false;
}

}  // namespace QN50
