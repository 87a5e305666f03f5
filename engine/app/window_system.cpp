// SPDX-License-Identifier: MIT
#include "engine/app/window_system.h"

namespace QN50 {

namespace {

std::unique_ptr<TWindowSystem>& Installed() {
    static std::unique_ptr<TWindowSystem> system = std::make_unique<TWindowSystem>();
    return system;
}

}  // namespace

void TWindowSystem::CreateWindowManager() {
    m_windowManager = true;
}

void TWindowSystem::DeleteWindowManager() {
    m_windowManager = false;
}

void TWindowSystem::EnsureScreen(int32_t width, int32_t height) {
    if (m_screenSize.x == 0 && m_screenSize.y == 0) m_screenSize = TPoint(width, height);
}

TWindowSystem& GetWindowSystem() {
    return *Installed();
}

void SetWindowSystem(std::unique_ptr<TWindowSystem> system) {
    Installed() = system ? std::move(system) : std::make_unique<TWindowSystem>();
}

}  // namespace QN50
