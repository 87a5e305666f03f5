// SPDX-License-Identifier: MIT
#include "engine/lua/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/base/clock.h"
#include "engine/lua/task_manager.h"

using namespace QN50;

namespace {

// The engine time, driven by the test.
uint32_t g_now = 0;

class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 100000;
        SetClockTimeSource([] { return g_now; });
    }
    void TearDown() override { SetClockTimeSource(nullptr); }
};

// A timed task that records the engine time of each step and runs an optional action.
class TProbe : public TAnimTask {
public:
    explicit TProbe(std::shared_ptr<TClock> clock = nullptr) : TAnimTask(std::move(clock)) {}
    bool Step() override {
        steps.push_back(g_now);
        return action ? action(this) : true;
    }
    uint32_t Due() const { return GetTime() - static_cast<uint32_t>(GetElapsed()); }

    std::vector<uint32_t> steps;
    std::function<bool(TProbe*)> action;
};

// A plain task that counts its runs, reports its deletion and runs an optional action.
class TCounter : public TTask {
public:
    explicit TCounter(int* deleted = nullptr) : m_deleted(deleted) {}
    ~TCounter() override {
        if (m_deleted) ++*m_deleted;
    }
    bool Run() override {
        ++runs;
        return action ? action() : true;
    }

    int runs = 0;
    std::function<bool()> action;

private:
    int* m_deleted;
};

}  // namespace

// One pass of a periodic task that is late: catch-up runs the missed steps unless the task is more
// than a second late, when it is re-based to now and steps once; without catch-up it steps once.
TEST_F(Tasks, LateTasksCatchUpOrRebase) {
    struct TCase {
        int mode;
        uint32_t late;
        size_t steps;
        int dueAfterNow;
    };
    const TCase cases[] = {
        {3, 350, 4, 50},    // 100, 200, 300, 400 past the old due time
        {3, 1500, 1, 100},  // re-based to now first
        {2, 350, 1, -250},  // no catch-up: one step, still behind
        {1, 350, 1, 100},   // counted from the run
        {0, 350, 1, -350},  // period 0: stays due
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.late << " ms late");
        g_now = 100000;
        TProbe task;
        task.SetTimer(100, c.mode);  // due at 100100
        g_now = 100100 + c.late;
        ASSERT_TRUE(task.IsReady(false));
        EXPECT_TRUE(task.Run());
        EXPECT_EQ(task.steps.size(), c.steps);
        EXPECT_EQ(static_cast<int>(task.Due() - g_now), c.dueAfterNow);
    }
}

TEST_F(Tasks, TimerModesAndIdle) {
    TProbe task;
    EXPECT_EQ(task.GetElapsed(), 0);  // due at once
    EXPECT_TRUE(task.IsReady(false));

    task.SetTimer(100, 2);  // from the current due time, keeping the phase
    g_now += 40;
    task.SetTimer(100, 2);
    EXPECT_EQ(task.GetElapsed(), 40 - 200);
    task.SetTimer(100, 1);  // from now
    EXPECT_EQ(task.GetElapsed(), -100);

    task.SetDrawPass(true);
    task.SetIdle();
    EXPECT_EQ(task.GetElapsed(), -1);
    g_now += 5000;
    EXPECT_FALSE(task.IsReady(false));
    EXPECT_FALSE(task.IsReady(true));  // idling clears the draw-pass flag
    task.SetTimer(0, 2);               // an idle task is armed from now
    EXPECT_EQ(task.GetElapsed(), 0);
}

// A Step that re-arms or idles its task decides: its choice is not overwritten after the step.
TEST_F(Tasks, StepMayRearmItsTask) {
    TProbe task;
    task.SetTimer(100, 3);
    g_now += 450;
    task.action = [](TProbe* self) {
        self->SetIdle();
        return true;
    };
    EXPECT_TRUE(task.Run());
    EXPECT_EQ(task.steps.size(), 1u);  // no catch-up for an idled task
    EXPECT_EQ(task.GetElapsed(), -1);

    task.SetTimer(0, 0);
    task.action = [](TProbe* self) {
        self->SetTimer(30, 1);
        return true;
    };
    EXPECT_TRUE(task.Run());
    EXPECT_EQ(task.GetElapsed(), -30);
}

// Readiness and catch-up compare wrap-safe differences, so the wrap of the millisecond counter neither
// stalls a task nor makes a catch-up task spin.
TEST_F(Tasks, CounterWrap) {
    g_now = 0xFFFFFF00u;
    TProbe task;
    task.SetTimer(100, 3);  // due at 0xFFFFFF64
    g_now = 0xFFFFFF50u;
    EXPECT_FALSE(task.IsReady(false));
    // 140 ms late just before the wrap: the second step's due time lies past the wrap, ahead of now.
    g_now = 0xFFFFFFF0u;
    ASSERT_TRUE(task.IsReady(false));
    task.Run();
    EXPECT_EQ(task.steps.size(), 2u);
    EXPECT_EQ(task.GetElapsed(), -60);
    // 244 ms late with the counter past the wrap.
    g_now = 0x00000120u;
    ASSERT_TRUE(task.IsReady(false));
    task.Run();
    EXPECT_EQ(task.steps.size(), 5u);
    EXPECT_EQ(task.GetElapsed(), -56);
}

TEST_F(Tasks, ClockSwitchKeepsTimeLeft) {
    auto clock = TClock::Create();
    clock->Start();
    clock->SetMs(7000);
    TProbe task;
    task.SetTimer(200, 1);
    task.SetClock(clock);
    EXPECT_EQ(task.GetTime(), 7000u);
    EXPECT_EQ(task.GetElapsed(), -200);
    g_now += 150;
    EXPECT_FALSE(task.IsReady(false));
    clock->Pause();  // a paused clock holds the task back
    g_now += 1000;
    EXPECT_FALSE(task.IsReady(false));
    clock->Start();
    g_now += 50;
    EXPECT_TRUE(task.IsReady(false));
    task.SetClock(nullptr);
    EXPECT_EQ(task.GetTime(), g_now);
    EXPECT_EQ(task.GetElapsed(), 0);
}

TEST_F(Tasks, DrawPassesRunOnlyDrawPassTasks) {
    TTaskManager manager;
    auto* plain = new TProbe;
    auto* drawn = new TProbe;
    drawn->SetDrawPass(true);
    manager.AddTask(plain);
    manager.AddTask(drawn);
    manager.Update(true);
    EXPECT_TRUE(plain->steps.empty());  // due, but not a draw-pass task
    EXPECT_EQ(drawn->steps.size(), 1u);
    manager.Update(false);
    EXPECT_EQ(plain->steps.size(), 1u);
    EXPECT_EQ(drawn->steps.size(), 1u);
}

TEST_F(Tasks, AdditionsRunInTheSamePass) {
    TTaskManager manager;
    auto* first = new TCounter;
    auto* added = new TCounter;
    first->action = [&] {
        if (first->runs == 1) manager.AddTask(added);
        return true;
    };
    manager.AddTask(first);  // the last node when it runs: the addition still comes after it
    manager.Update(false);
    EXPECT_EQ(added->runs, 1);
    EXPECT_EQ(manager.GetTaskCount(), 2);
}

// Removals take effect at the end of the pass and hand the task back; a removed task is never deleted
// by the manager, even when its own run asked for deletion.
TEST_F(Tasks, RemovalsDuringAPass) {
    int deleted = 0;
    TTaskManager manager;
    auto* keeper = new TCounter(&deleted);
    auto* quitter = new TCounter(&deleted);
    auto* later = new TCounter(&deleted);
    auto* finished = new TCounter(&deleted);
    keeper->action = [&] { return manager.RemoveTask(keeper); };  // removes itself, stays alive
    quitter->action = [&] {
        EXPECT_TRUE(manager.RemoveTask(quitter));
        EXPECT_FALSE(manager.RemoveTask(quitter));  // already removed
        EXPECT_TRUE(manager.RemoveTask(later));
        return false;  // removed first, so not deleted
    };
    finished->action = [] { return false; };
    for (TTask* task : {static_cast<TTask*>(keeper), static_cast<TTask*>(quitter), static_cast<TTask*>(later),
                        static_cast<TTask*>(finished)}) {
        manager.AddTask(task);
    }
    EXPECT_FALSE(manager.IsStepping());
    manager.Update(false);
    EXPECT_EQ(keeper->runs, 1);
    EXPECT_EQ(quitter->runs, 1);
    EXPECT_EQ(later->runs, 0);  // removed before its turn
    EXPECT_EQ(deleted, 1);      // only the task that finished on its own
    EXPECT_EQ(manager.GetTaskCount(), 0);
    EXPECT_FALSE(manager.RemoveTask(keeper));

    manager.AddTask(keeper);
    EXPECT_TRUE(manager.RemoveTask(keeper));  // outside a pass: at once
    EXPECT_EQ(manager.GetTaskCount(), 0);
    delete keeper;
    delete quitter;
    delete later;
    EXPECT_EQ(deleted, 4);
}

TEST_F(Tasks, ClearDuringAPassDeletesEverythingAfterIt) {
    int deleted = 0;
    auto manager = std::make_unique<TTaskManager>();
    auto* handedBack = new TCounter(&deleted);
    auto* clearer = new TCounter(&deleted);
    auto* skipped = new TCounter(&deleted);
    handedBack->action = [&] { return manager->RemoveTask(handedBack); };
    clearer->action = [&] {
        manager->Clear();
        EXPECT_EQ(deleted, 0);  // nothing goes while the pass runs
        return true;
    };
    manager->AddTask(handedBack);
    manager->AddTask(clearer);
    manager->AddTask(skipped);
    skipped->action = [] {
        ADD_FAILURE() << "a cleared task ran";
        return true;
    };
    manager->Update(false);
    EXPECT_EQ(deleted, 2);  // the caller included; the task handed back is the remover's
    EXPECT_EQ(manager->GetTaskCount(), 0);
    delete handedBack;

    manager->AddTask(new TCounter(&deleted));
    manager.reset();  // the destructor clears
    EXPECT_EQ(deleted, 4);
}
