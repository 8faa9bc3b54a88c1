// Reading rigctld's extended-form replies: lines through an 8 KiB buffer that keeps whatever
// arrives beyond one reply for the next, up to the status line "RPRT <code>". The bytes come from
// a ByteSource, a socket in the program and a memory text in tests and the fuzz target.
#pragma once

#include "values/rig_port_error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaron::app {

using RigClock = std::chrono::steady_clock;

// Longest reply line in bytes, line feed included, and most lines before the status line.
inline constexpr std::size_t RIGCTLD_MAX_LINE_BYTES = 4096;
inline constexpr std::size_t RIGCTLD_MAX_REPLY_LINES = 512;
inline constexpr std::size_t RIGCTLD_BUFFER_BYTES = 8192;

struct ReadFailure {
    bool timed_out = false;      // nothing arrived in time
    bool reset_by_peer = false;  // the daemon dropped the connection
    std::string detail{};        // what `Transport` says otherwise
};

// Where reply bytes come from.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `buffer.size()` bytes, waiting no later than `deadline`; 0 at the end of the stream.
    [[nodiscard]] virtual std::expected<std::size_t, ReadFailure> read_some(
        std::span<char> buffer, RigClock::time_point deadline) = 0;
};

// `text` without ASCII white space at either end.
std::string_view trim_ascii(std::string_view text);

// Whether `line` is a status line: "RPRT " and whatever follows.
bool is_status_line(std::string_view line);
// A status line's code: a signed 32-bit decimal after "RPRT ", white space around it allowed.
std::optional<std::int32_t> parse_status_code(std::string_view line);

class RigctldReplyReader {
  public:
    RigctldReplyReader();

    // The lines before the status line, each without its trailing CR and LF. `command` names the
    // request in errors. Every read waits until `deadline` at the latest.
    [[nodiscard]] std::expected<std::vector<std::string>, RigPortError> read_reply(
        ByteSource& source, std::string_view command, RigClock::time_point deadline);

    // One line without its trailing CR and LF; nothing at the end of the stream.
    [[nodiscard]] std::expected<std::optional<std::string>, RigPortError> read_line(
        ByteSource& source, std::string_view command, RigClock::time_point deadline);

    // Takes a status line that is waiting or arrives before `deadline`; anything else stays for
    // the next reply. For daemons that may or may not end an answer with one.
    void skip_status_line(ByteSource& source, RigClock::time_point deadline);

    // Bytes received and not yet read.
    std::size_t buffered() const { return m_end - m_begin; }

    // Whether a reply broke a limit (a line too long, too many lines, a status line that does not
    // parse), did not come in time, or was not text, so that the rest of it may still come and
    // later replies cannot be told from it.
    bool lost_step() const { return m_lost_step; }
    // Whether reading found the connection gone: closed by the daemon, or failing.
    bool connection_lost() const { return m_connection_lost; }

  private:
    [[nodiscard]] std::expected<bool, ReadFailure> fill(ByteSource& source, RigClock::time_point deadline);

    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_lost_step = false;
    bool m_connection_lost = false;
};

}  // namespace tessaron::app
