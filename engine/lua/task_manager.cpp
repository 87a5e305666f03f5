// SPDX-License-Identifier: MIT
#include "engine/lua/task_manager.h"

#include <algorithm>
#include <iterator>

#include "engine/lua/task.h"

namespace QN50 {

TTaskManager::~TTaskManager() {
    Clear();
}

std::list<TTaskManager::TSlot>::iterator TTaskManager::Find(const TTask* task) {
    return std::find_if(m_running.begin(), m_running.end(), [task](const TSlot& slot) { return slot.get() == task; });
}

void TTaskManager::AddTask(TTask* task) {
    AddTask(std::unique_ptr<TTask>(task));
}

void TTaskManager::AddTask(std::unique_ptr<TTask> task) {
    if (task) m_running.push_back(std::move(task));
}

bool TTaskManager::RemoveTask(TTask* task) {
    if (!task) return false;
    auto it = Find(task);
    if (it == m_running.end()) return false;  // not registered, or already removed in this pass
    // Handed back: the caller owns the task again.
    static_cast<void>(it->release());
    if (!m_stepping) m_running.erase(it);
    return true;
}

void TTaskManager::Clear() {
    if (m_stepping) {
        for (TSlot& slot : m_running) {
            if (slot) m_deletions.push_back(std::move(slot));
        }
        return;
    }
    // Destructors may call back into the manager, so the lists are emptied before any task goes.
    std::list<TSlot> running;
    running.swap(m_running);
    std::vector<TSlot> deletions;
    deletions.swap(m_deletions);
    running.clear();
    deletions.clear();
}

void TTaskManager::Update(bool drawPass) {
    m_stepping = true;
    for (auto it = m_running.begin(); it != m_running.end();) {
        bool keep = true;
        if (TTask* task = it->get(); task && task->IsReady(drawPass)) keep = task->Run();
        // Taken after the run, so that tasks the run appended are reached in this pass too. Nothing but
        // this walk erases nodes while the pass runs, so the current node is still valid.
        auto next = std::next(it);
        // A task removed during its own run belongs to whoever removed it (or to the end of the pass,
        // when it was cleared): its slot is empty then, and nothing is deleted here.
        if (!keep && *it) {
            TSlot finished = std::move(*it);
            m_running.erase(it);
            finished.reset();
        }
        it = next;
    }
    m_stepping = false;

    m_running.remove_if([](const TSlot& slot) { return !slot; });
    std::vector<TSlot> deletions;
    deletions.swap(m_deletions);
    deletions.clear();
}

}  // namespace QN50
