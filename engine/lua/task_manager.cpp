// SPDX-License-Identifier: MIT
#include "engine/lua/task_manager.h"

#include <algorithm>
#include <iterator>

#include "engine/lua/task.h"

namespace QN50 {

namespace {

bool Contains(const std::vector<TTask*>& tasks, const TTask* task) {
    return std::find(tasks.begin(), tasks.end(), task) != tasks.end();
}

}  // namespace

TTaskManager::~TTaskManager() {
    Clear();
}

bool TTaskManager::IsRemoved(const TTask* task) const {
    return !m_removals.empty() && Contains(m_removals, task);
}

void TTaskManager::Erase(TTask* task) {
    auto it = std::find(m_running.begin(), m_running.end(), task);
    if (it != m_running.end()) m_running.erase(it);
}

void TTaskManager::AddTask(TTask* task) {
    if (task) m_running.push_back(task);
}

bool TTaskManager::RemoveTask(TTask* task) {
    if (std::find(m_running.begin(), m_running.end(), task) == m_running.end()) return false;
    if (!m_stepping) {
        Erase(task);
        return true;
    }
    if (IsRemoved(task)) return false;
    m_removals.push_back(task);
    return true;
}

void TTaskManager::Clear() {
    if (m_stepping) {
        for (TTask* task : m_running) {
            if (IsRemoved(task)) continue;  // already handed back to its caller
            m_removals.push_back(task);
            m_deletions.push_back(task);
        }
        return;
    }
    // Destructors may call back into the manager, so the lists are emptied before any task goes.
    std::list<TTask*> running;
    running.swap(m_running);
    std::vector<TTask*> deletions;
    deletions.swap(m_deletions);
    m_removals.clear();
    for (TTask* task : running) {
        if (!Contains(deletions, task)) delete task;
    }
    for (TTask* task : deletions) delete task;
}

void TTaskManager::Update(bool drawPass) {
    m_stepping = true;
    for (auto it = m_running.begin(); it != m_running.end();) {
        TTask* task = *it;
        bool keep = true;
        if (!IsRemoved(task) && task->IsReady(drawPass)) keep = task->Run();
        // Taken after the run, so that tasks the run appended are reached in this pass too. Nothing but
        // this walk erases nodes while the pass runs, so the current node is still valid.
        auto next = std::next(it);
        // A task removed during its own run belongs to whoever removed it (or to the end of the pass,
        // when it was cleared), so it is never deleted here.
        if (!keep && !IsRemoved(task)) {
            m_running.erase(it);
            delete task;
        }
        it = next;
    }
    m_stepping = false;

    std::vector<TTask*> removals;
    removals.swap(m_removals);
    for (TTask* task : removals) Erase(task);
    std::vector<TTask*> deletions;
    deletions.swap(m_deletions);
    for (TTask* task : deletions) delete task;
}

}  // namespace QN50
