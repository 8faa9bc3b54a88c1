/*
 * Cuts a byte stream into lines and gathers them into replies that end with a status line. Unread
 * bytes lie between m_begin and m_end: fill() adds to them and read_line() consumes them, for
 * read_reply() and skip_status_line() alike. Bytes beyond one reply stay for the next, so a reader
 * belongs to one stream. The two failure flags are set but not cleared here, so going on after one
 * takes a new reader.
 */
#include "worker/rig/rigctld_reply.hpp"

#include "base/utf8.hpp"
#include "storage/text_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tessaron::app {
namespace {

// The blank is part of the prefix, so "RPRT" alone is an ordinary line.
constexpr std::string_view STATUS_PREFIX = "RPRT ";

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

std::string_view trim_ascii(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool is_status_line(std::string_view line) {
    return line.starts_with(STATUS_PREFIX);
}

std::optional<std::int32_t> parse_status_code(std::string_view line) {
    if (!is_status_line(line)) {
        return std::nullopt;
    }
    // from_chars takes no plus sign, so the sign is split off first and only a minus is put back.
    std::string_view digits = trim_ascii(line.substr(STATUS_PREFIX.size()));
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed with the sign so that the most negative code still fits.
    const std::string signed_digits = (negative ? "-" : "") + std::string(digits);
    std::int32_t code = 0;
    const auto [end, error] =
        std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), code);
    // Codes outside 32 bits end here: -2147483648 passes, 2147483648 does not.
    if (error != std::errc{} || end != signed_digits.data() + signed_digits.size()) {
        return std::nullopt;
    }
    return code;
}

RigctldReplyReader::RigctldReplyReader() : m_buffer(RIGCTLD_BUFFER_BYTES) {}

// Returns true when bytes were added and false at the end of the stream. It may move pending
// bytes, so views into the buffer must be rebuilt afterwards.
std::expected<bool, ReadFailure> RigctldReplyReader::fill(ByteSource& source, RigClock::time_point deadline) {
    if (m_begin == m_end) {
        m_begin = 0;
        m_end = 0;
    } else if (m_end == m_buffer.size()) {
        // With m_begin at 5000 and m_end at 8192, 3192 bytes move to the front and 5000 become
        // free. Without this the source would get an empty span, and a count of 0 would pass for
        // the end of the stream.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    const auto got = source.read_some(std::span(m_buffer).subspan(m_end), deadline);
    if (!got) {
        return std::unexpected(got.error());
    }
    // Clamped so that m_end stays within the buffer whatever count the source gives.
    m_end += std::min(*got, m_buffer.size() - m_end);
    return *got > 0;
}

std::expected<std::optional<std::string>, RigPortError> RigctldReplyReader::read_line(
    ByteSource& source, std::string_view command, RigClock::time_point deadline) {
    // The buffer holds twice the longest line, so a whole line always fits after compaction.
    std::size_t scanned = 0;
    for (;;) {
        const std::string_view pending(m_buffer.data() + m_begin, m_end - m_begin);
        const std::string_view window = pending.substr(0, RIGCTLD_MAX_LINE_BYTES);
        // `scanned` counts from m_begin, so it stays right when fill() moves the bytes and none
        // are searched twice.
        const std::size_t feed = window.find('\n', scanned);
        std::size_t taken = 0;
        if (feed != std::string_view::npos) {
            taken = feed + 1;
        } else if (window.size() == RIGCTLD_MAX_LINE_BYTES) {
            // A line of 4,095 bytes plus its feed still passes; this one is longer, and its
            // remainder stays unread.
            m_begin += RIGCTLD_MAX_LINE_BYTES;
            m_lost_step = true;
            return std::unexpected(RigPortError::unreadable(std::string(command)));
        } else {
            scanned = window.size();
            const auto more = fill(source, deadline);
            // After a timeout the rest may still arrive, so only the step is lost; other failures
            // mean the connection is gone.
            if (!more) {
                (more.error().timed_out ? m_lost_step : m_connection_lost) = true;
                if (more.error().reset_by_peer) {
                    return std::unexpected(RigPortError{RigPortErrorKind::Closed});
                }
                return std::unexpected(RigPortError::transport(more.error().detail));
            }
            if (*more) {
                continue;
            }
            // Leftover bytes are returned as a line first; the next call then reports the end.
            if (buffered() == 0) {
                m_connection_lost = true;
                return std::optional<std::string>{};
            }
            taken = buffered();  // a last line without its line feed
        }
        const std::string_view line = without_line_end(std::string_view(m_buffer.data() + m_begin, taken));
        // Advancing m_begin leaves the bytes in place, so `line` stays valid until it is copied
        // below.
        m_begin += taken;
        if (!base::is_valid_utf8(line)) {
            m_lost_step = true;
            return std::unexpected(RigPortError::transport("stream did not contain valid UTF-8"));
        }
        return std::optional<std::string>(std::string(line));
    }
}

std::expected<std::vector<std::string>, RigPortError> RigctldReplyReader::read_reply(
    ByteSource& source, std::string_view command, RigClock::time_point deadline) {
    std::vector<std::string> lines;
    for (;;) {
        auto line = read_line(source, command, deadline);
        if (!line) {
            return std::unexpected(std::move(line.error()));
        }
        if (!*line) {
            return std::unexpected(RigPortError{RigPortErrorKind::Closed});
        }
        std::string& text = **line;
        if (is_status_line(text)) {
            const auto code = parse_status_code(text);
            if (!code) {
                m_lost_step = true;
                return std::unexpected(RigPortError::unreadable(std::string(command)));
            }
            // A refusal ends a complete reply, so no flag is set and the next reply can be read.
            if (*code != 0) {
                return std::unexpected(RigPortError::refused(std::string(command), *code));
            }
            return lines;
        }
        // Tested after the status check, so 512 lines and a status pass, while a 513th line fails.
        if (lines.size() == RIGCTLD_MAX_REPLY_LINES) {
            m_lost_step = true;
            return std::unexpected(RigPortError::unreadable(std::string(command)));
        }
        lines.push_back(std::move(text));
    }
}

void RigctldReplyReader::skip_status_line(ByteSource& source, RigClock::time_point deadline) {
    // Five bytes are needed to recognise the prefix; an earlier line feed rules it out.
    while (buffered() < STATUS_PREFIX.size()) {
        const std::string_view pending(m_buffer.data() + m_begin, m_end - m_begin);
        if (pending.find('\n') != std::string_view::npos) {
            break;
        }
        const auto more = fill(source, deadline);
        // The status line is optional here, so a timeout or the end of the stream sets no flag.
        if (!more || !*more) {
            break;
        }
    }
    if (is_status_line(std::string_view(m_buffer.data() + m_begin, m_end - m_begin))) {
        (void)read_line(source, {}, deadline);
    }
}

}  // namespace tessaron::app
