#include "process/log.hpp"

#include "base/time_format.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace tessaron::app {

namespace {

// The whole line in one write(2) where the descriptor takes it, so lines do not mix; a short
// write is continued, a failure drops the rest.
void write_whole(int descriptor, std::string_view rest) {
    while (!rest.empty()) {
        const ssize_t written = ::write(descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

Log& process_log() {
    static Log& log = *new Log(STDERR_FILENO);
    return log;
}

// "<local time> <message>\n". The pattern is fixed and known to the formatter, so it cannot fail.
std::string log_line(std::string_view message) {
    std::string line = base::format_time(base::now_in_system_zone(), "%Y-%m-%d %H:%M:%S%:z").value_or("");
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

}  // namespace

Log::~Log() {
    const int descriptor = m_file.load(std::memory_order_acquire);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

void Log::write(std::string_view message) {
    const std::string line = log_line(message);
    write_whole(m_terminal, line);
    append_to_file(line);
}

void Log::write_to_file_only(std::string_view message) {
    if (m_file.load(std::memory_order_acquire) >= 0) {
        append_to_file(log_line(message));
    }
}

void Log::append_to_file(const std::string& line) {
    const int descriptor = m_file.load(std::memory_order_acquire);
    if (descriptor >= 0) {
        std::lock_guard guard(m_file_mutex);
        write_whole(descriptor, line);
    }
}

bool Log::set_file(int descriptor) {
    int expected = -1;
    if (m_file.compare_exchange_strong(expected, descriptor, std::memory_order_acq_rel)) {
        return true;
    }
    ::close(descriptor);
    return false;
}

void write_log(std::string_view message) {
    process_log().write(message);
}

void write_log_to_file_only(std::string_view message) {
    process_log().write_to_file_only(message);
}

bool set_log_file(int descriptor) {
    return process_log().set_file(descriptor);
}

}  // namespace tessaron::app
