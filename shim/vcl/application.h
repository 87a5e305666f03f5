// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

namespace shim::vcl {

class TForm;

// The message loop of the player's one form: events go to the form as they come; whenever none waits,
// the idle handler runs (the fixed-rate timer's idle pass, which does the frame and sleeps as it needs).
// The loop ends when the form has closed or Terminate was called.
class TApplication {
public:
    explicit TApplication(TForm& form);

    void Run(const std::function<void()>& idle);
    // Handles the events that wait now, and returns.
    void ProcessMessages();
    void Terminate() { m_terminated = true; }
    bool Terminated() const;

    // Calls `handler` every `milliseconds` while the loop runs (the form's interval timer); 0 stops it.
    void SetTimer(uint32_t milliseconds, std::function<void()> handler);

private:
    void RunTimer();

    TForm& m_form;
    bool m_terminated = false;
    uint32_t m_interval = 0;
    uint64_t m_due = 0;
    std::function<void()> m_timer;
};

}  // namespace shim::vcl
