/*
 * Flattens a frame's draw data into bytes and compares them with those of the recorded frame. The
 * new bytes are built in m_next and change places with m_last only when they differ. Texture ids
 * and callbacks are compared as plain values, so new pixels under an old id go unnoticed until
 * forget is called.
 */
#include "ui/window/draw_data_record.hpp"

#include <span>
#include <utility>

namespace tessaron::app {
namespace {

// Field by field, so that no padding byte is compared.
class Recorder {
  public:
    explicit Recorder(std::vector<std::byte>& bytes) : m_bytes(bytes) { m_bytes.clear(); }

    template <class T>
    void add(const T& value) {
        add_bytes(std::as_bytes(std::span(&value, 1)));
    }
    template <class T>
    void add_all(const ImVector<T>& values) {
        // The count goes first, so that vectors of different lengths cannot run together into the
        // same bytes.
        add(values.Size);
        add_bytes(std::as_bytes(std::span(values.Data, static_cast<std::size_t>(values.Size))));
    }

  private:
    void add_bytes(std::span<const std::byte> bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }

    std::vector<std::byte>& m_bytes;
};

void record_vector(Recorder& out, ImVec2 value) {
    out.add(value.x);
    out.add(value.y);
}

void record_command(Recorder& out, const ImDrawCmd& command) {
    out.add(command.ClipRect.x);
    out.add(command.ClipRect.y);
    out.add(command.ClipRect.z);
    out.add(command.ClipRect.w);
    out.add(command.TextureId);
    out.add(command.VtxOffset);
    out.add(command.IdxOffset);
    out.add(command.ElemCount);
    out.add(command.UserCallback);
    out.add(command.UserCallbackData);
}

}  // namespace

bool DrawDataRecord::unchanged(const ImDrawData& frame, int width, int height) {
    // Vertices are copied whole, so padding inside one would bring indeterminate bytes into the
    // comparison.
    static_assert(sizeof(ImDrawVert) == 2 * sizeof(ImVec2) + sizeof(ImU32), "vertices without padding");
    Recorder out(m_next);
    out.add(width);
    out.add(height);
    record_vector(out, frame.DisplayPos);
    record_vector(out, frame.DisplaySize);
    record_vector(out, frame.FramebufferScale);
    out.add(frame.CmdListsCount);
    for (int list = 0; list < frame.CmdListsCount; ++list) {
        const ImDrawList& drawn = *frame.CmdLists[list];
        out.add_all(drawn.VtxBuffer);
        out.add_all(drawn.IdxBuffer);
        out.add(drawn.CmdBuffer.Size);
        for (const ImDrawCmd& command : drawn.CmdBuffer) {
            record_command(out, command);
        }
    }
    // After forget m_last is empty, while m_next holds at least the width and height, so the frame
    // counts as changed.
    if (m_next == m_last) {
        return true;
    }
    // The old record lands in m_next, which the next call clears before filling it.
    std::swap(m_next, m_last);
    return false;
}

}  // namespace tessaron::app
