// SPDX-License-Identifier: MIT
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "engine/lua/task.h"  // complete for the owning slots

namespace QN50 {

// A list of tasks stepped once per pass, in order of registration. Tasks may add, remove and clear
// tasks while a pass runs: additions are appended at once and run in the same pass when they are due;
// removals and clearing take effect at the end of the pass (a removed task is skipped for the rest of
// it). Main thread only.
class TTaskManager {
public:
    TTaskManager() = default;
    // Deletes every task.
    ~TTaskManager();

    TTaskManager(const TTaskManager&) = delete;
    TTaskManager& operator=(const TTaskManager&) = delete;

    void AddTask(std::unique_ptr<TTask> task);
    // The manager owns the task from now on.
    void AddTask(TTask* task);
    // Hands the task back to the caller, who owns it again; it is never deleted by the manager after
    // this. False (nothing changes) when the task is not registered or was already removed in this pass.
    bool RemoveTask(TTask* task);
    // Removes and deletes every task (at the end of the pass when called during one).
    void Clear();
    // One pass: every ready task runs; a task whose Run returns false is deleted.
    void Update(bool drawPass);

    bool IsStepping() const { return m_stepping; }
    int GetTaskCount() const { return static_cast<int>(m_running.size()); }

private:
    using TSlot = std::unique_ptr<TTask>;

    std::list<TSlot>::iterator Find(const TTask* task);

    bool m_stepping = false;
    // A task removed or cleared during a pass leaves an empty slot, skipped for the rest of the pass and
    // erased at its end.
    std::list<TSlot> m_running;
    std::vector<TSlot> m_deletions;  // cleared during the pass, deleted at its end
};

}  // namespace QN50
