// SPDX-License-Identifier: MIT
#include "shim/vcl/application.h"

#include <SDL2/SDL.h>

#include "shim/vcl/form.h"

namespace shim::vcl {

// Drives the form from SDL's event queue: Run handles one event per pass and gets to the timer and
// idle work once the queue is empty, while ProcessMessages drains the queue without either.
TApplication::TApplication(TForm& form) : m_form(form) {
    // Typed characters come as text events.
    SDL_StartTextInput();
}

bool TApplication::Terminated() const {
    return m_terminated || m_form.Closed();
}

void TApplication::ProcessMessages() {
    SDL_Event event;
    while (!Terminated() && SDL_PollEvent(&event) != 0) m_form.HandleEvent(event);
}

void TApplication::SetTimer(uint32_t milliseconds, std::function<void()> handler) {
    m_interval = handler ? milliseconds : 0;
    m_timer = std::move(handler);
    m_due = SDL_GetTicks64() + m_interval;
}

void TApplication::RunTimer() {
    if (m_interval == 0 || !m_timer) return;
    const uint64_t now = SDL_GetTicks64();
    if (now < m_due) return;
    // Counts from now, so missed calls are not made up: due at 1000 but reached at 1250 with a 100
    // ms interval, the next is due at 1350.
    m_due = now + m_interval;
    m_timer();
}

void TApplication::Run(const std::function<void()>& idle) {
    while (!Terminated()) {
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) {
            m_form.HandleEvent(event);
            continue;
        }
        RunTimer();
        // The timer handler may have ended the loop.
        if (Terminated()) break;
        if (idle) {
            idle();
        } else {
            SDL_WaitEventTimeout(nullptr, 10);
        }
    }
}

}  // namespace shim::vcl
