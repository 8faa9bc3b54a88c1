#include "ui/window/wake_up.hpp"

#include <SDL.h>

namespace tessaron::app {

WakeUp::WakeUp() : m_state(std::make_shared<State>()) {}

WakeUp::WakeUp(std::uint32_t event_type) : m_state(std::make_shared<State>()) {
    m_state->event_type = event_type;
}

void WakeUp::request() const {
    if (m_state->pending.exchange(true)) {
        return;  // the loop has not taken the last one yet; that one will draw the frame
    }
    if (m_state->event_type == 0 || !m_state->open.load()) {
        return;
    }
    SDL_Event event{};
    event.type = m_state->event_type;
    if (SDL_PushEvent(&event) != 1) {
        // A full queue dropped it: the next request must try again rather than fold into nothing.
        m_state->pending.store(false);
    }
}

void WakeUp::taken() const {
    m_state->pending.store(false);
}

bool WakeUp::pending() const {
    return m_state->pending.load();
}

void WakeUp::close() const {
    m_state->open.store(false);
}

}  // namespace tessaron::app
