// A ByteSource over a text in memory, handed out in pieces of a chosen size, for the reply
// reader's tests and fuzz target. At the end it reports the end of the stream.
#pragma once

#include "worker/rig/rigctld_reply.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tessaron::app::testing {

class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string bytes, std::size_t piece = RIGCTLD_BUFFER_BYTES)
        : m_bytes(std::move(bytes)), m_piece(std::max<std::size_t>(piece, 1)) {}

    [[nodiscard]] std::expected<std::size_t, ReadFailure> read_some(std::span<char> buffer,
                                                                    RigClock::time_point) override {
        const std::size_t count = std::min({buffer.size(), m_piece, m_bytes.size() - m_offset});
        std::memcpy(buffer.data(), m_bytes.data() + m_offset, count);
        m_offset += count;
        return count;
    }

  private:
    std::string m_bytes;
    std::size_t m_piece;
    std::size_t m_offset = 0;
};

}  // namespace tessaron::app::testing
