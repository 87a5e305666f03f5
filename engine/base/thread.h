// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace QN50 {

// Thread priorities as Start takes them.
enum TThreadPriority : int {
    kThreadPriorityIdle = -15,
    kThreadPriorityLowest = -2,
    kThreadPriorityBelowNormal = -1,
    kThreadPriorityNormal = 0,
    kThreadPriorityAboveNormal = 1,
    kThreadPriorityHighest = 2,
    kThreadPriorityTimeCritical = 15,
};

// A thread with a cooperative stop flag. Run loops until it sees the flag set; Join asks it to stop and
// waits for it, after which the object may be started again.
//
// A subclass whose Run uses its own members calls Join in its own destructor: by the time ~TThread runs,
// the subclass part is gone.
class TThread {
public:
    TThread();
    virtual ~TThread();

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // The body of the thread. stopFlag stays valid until Run returns.
    virtual void Run(const std::atomic<bool>* stopFlag) = 0;
    // Sets the stop flag; subclasses add their own wake-up.
    virtual void RequestStop();

    // Starts the thread. Above and below normal are applied as asked, lowest as idle; every other value
    // leaves the thread at normal priority. A thread still running from an earlier Start is joined first.
    // On start the new thread takes the next engine thread index.
    void Start(int priority = kThreadPriorityNormal);
    bool IsStopRequested() const;
    // RequestStop, wait for the thread to end, then clear the stop flag. Returns at once when the thread
    // was never started, and when called on the thread itself.
    void Join();

private:
    struct TRecord {
        std::thread thread;
        // Shared with the running thread, which holds it until Run has returned.
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    };

    static void Entry(TThread* self, std::shared_ptr<std::atomic<bool>> stop, int priority);

    std::unique_ptr<TRecord> m_record;
};

}  // namespace QN50
