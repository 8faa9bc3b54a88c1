/*
 * Stamps each message with the local time, builds the whole line in memory and writes it first to
 * standard error, then to the log file if a descriptor has been stored. That descriptor and its
 * mutex live in one static object that both public functions reach through the same accessor. The
 * descriptor leaves -1 once at most, so a writer that has seen it may go on using it.
 */
#include "log.hpp"

#include "base/time_format.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace tessaron::app {

namespace {

struct LogFile {
    std::mutex mutex;
    std::atomic<int> descriptor{-1};
};

LogFile& log_file() {
    // Built on first use, which the language makes thread-safe, so logging works even during
    // static initialisation.
    static LogFile file;
    return file;
}

// One write(2) per line, so a line reaches the file or the terminal whole.
void write_whole(int descriptor, const std::string& line) {
    std::string_view rest = line;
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

}  // namespace

void write_log(std::string_view message) {
    const auto stamp = base::format_time(base::now_in_system_zone(), "%Y-%m-%d %H:%M:%S%:z");
    // Without a stamp the message still goes out, on a line that begins with the blank.
    std::string line = stamp.value_or(std::string());
    line += ' ';
    line += message;
    line += '\n';
    write_whole(STDERR_FILENO, line);

    LogFile& file = log_file();
    const int descriptor = file.descriptor.load(std::memory_order_acquire);
    if (descriptor >= 0) {
        // A line may need several writes, so the lock keeps two threads from mixing their pieces
        // in the file.
        std::lock_guard guard(file.mutex);
        write_whole(descriptor, line);
    }
}

bool set_log_file(int descriptor) {
    int expected = -1;
    // Of several callers just one finds -1 here; a loser still owns its descriptor, hence the
    // close below.
    if (log_file().descriptor.compare_exchange_strong(expected, descriptor, std::memory_order_acq_rel)) {
        return true;
    }
    ::close(descriptor);
    return false;
}

}  // namespace tessaron::app
