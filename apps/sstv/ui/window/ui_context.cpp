/*
 * Replaces the font faces under a new revision number and keeps the shortest repaint delay asked
 * for.
 */
#include "ui/window/ui_context.hpp"

#include <algorithm>

namespace tessaron::app {

void UiContext::set_font_faces(std::vector<UiFontFace> faces) {
    m_font_faces = std::move(faces);
    ++m_font_revision;
}

void UiContext::request_repaint_after(std::chrono::milliseconds delay) {
    m_repaint = m_repaint ? std::min(*m_repaint, delay) : delay;
}

}  // namespace tessaron::app
