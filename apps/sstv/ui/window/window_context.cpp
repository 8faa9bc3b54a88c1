/*
 * Holds a frame's font and repaint requests until the shell reads them.
 */
#include "ui/window/window_context.hpp"

#include <algorithm>

namespace tessaron::app {

void WindowContext::install_fonts(std::vector<UiFont> faces) {
    m_fonts = std::move(faces);
    ++m_font_revision;
}

void WindowContext::request_repaint_after(std::chrono::milliseconds delay) {
    // After 50 ms, asking for 200 ms changes nothing, while 20 ms replaces it.
    m_repaint = m_repaint ? std::min(*m_repaint, delay) : delay;
}

}  // namespace tessaron::app
