// SPDX-License-Identifier: MIT
#include "game/reset_hook.h"

#include <utility>

#include "engine/app/platform.h"
#include "engine/lua/task.h"

using namespace QN50;

// Wraps a function in a task that the platform calls on device resets. The constructor registers
// the task and the destructor removes it, both through the platform's current instance. The
// function must hold a callable, since calling an empty std::function throws.
class CDeviceResetHook::CTask : public TTask {
public:
    explicit CTask(std::function<void()> run) : m_run(std::move(run)) {}
    bool Run() override {
        m_run();
        return true;
    }

private:
    std::function<void()> m_run;
};

CDeviceResetHook::CDeviceResetHook(std::function<void()> run) {
    if (TPlatform* platform = TPlatform::Instance()) {
        m_task = new CTask(std::move(run));
        platform->AddResetTask(m_task);
    }
}

CDeviceResetHook::~CDeviceResetHook() {
    if (!m_task) return;
    // Handed back by the platform; without a platform the task went with it.
    if (TPlatform* platform = TPlatform::Instance()) {
        // Removed before it is deleted, so that the platform does not keep a pointer to a dead
        // task.
        platform->RemoveResetTask(m_task);
        delete m_task;
    }
}
