// The draw data of the frame last put on the screen, so that a frame that would draw exactly the
// same (an idle window repainting on its timer) is not drawn again: under a software GL driver
// the drawing is most of what an idle window costs.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <vector>

namespace tessaron::app {

class DrawDataRecord {
  public:
    // Whether `frame`, for a drawable of `width` × `height` pixels, draws exactly what the frame
    // recorded last drew: the same vertices, indices, commands, clip rectangles and textures.
    // When it does not, it becomes the recorded frame.
    bool unchanged(const ImDrawData& frame, int width, int height);

    // Forgets the recorded frame, so the next one counts as changed: after the screen lost what was
    // drawn (the window exposed or resized) or a texture got new pixels under the same name.
    void forget() { m_last.clear(); }

  private:
    std::vector<std::byte> m_last;
    std::vector<std::byte> m_next;
};

}  // namespace tessaron::app
