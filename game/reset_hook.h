// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Runs a function once after every device reset (a change of display mode, which loses what textures
// held) while the hook lives; it does nothing when made without a platform. The platform's reset tasks own
// the task while it is registered: a hook that outlives the platform leaves the task to it. Main thread only.
class CDeviceResetHook {
public:
    explicit CDeviceResetHook(std::function<void()> run);
    ~CDeviceResetHook();

    CDeviceResetHook(const CDeviceResetHook&) = delete;
    CDeviceResetHook& operator=(const CDeviceResetHook&) = delete;

private:
    class CTask;
    CTask* m_task = nullptr;
};
