// The application log: one line per rare event, from any thread, to standard error and to the log
// file once start-up has opened it. No levels: a line is written or not.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace tessaron::app {

// One log: a terminal descriptor that every line reaches and a file that is filled at most once.
// write_log and set_log_file use the process's own, whose terminal is standard error and which
// is never destroyed, so a thread may log until the process ends.
class Log {
  public:
    explicit Log(int terminal_descriptor) : m_terminal(terminal_descriptor) {}
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    // Closes the file, if it was filled.
    ~Log();

    // Writes the line and a line feed in one write to the terminal and, when the file is filled,
    // under the file's lock to the file. A failed write is ignored. Any thread, any time.
    void write(std::string_view message);
    // The same line to the file only, and nowhere before the file is set: for the sound
    // libraries' own diagnostics, which a user at the terminal would take for the program failing.
    void write_to_file_only(std::string_view message);

    // Takes `descriptor`, open for appending, as the file when none is set yet and returns true;
    // otherwise closes it and returns false.
    bool set_file(int descriptor);

  private:
    void append_to_file(const std::string& line);

    int m_terminal;
    std::mutex m_file_mutex;
    std::atomic<int> m_file{-1};
};

// Writes "<local time> <message>\n" to standard error and, when the log file is open, appends it
// there under the file's lock. Never fails towards the caller. Any thread, any time.
void write_log(std::string_view message);

// Appends "<local time> <message>\n" to the log file only, once it is open. Any thread, any time.
void write_log_to_file_only(std::string_view message);

// Hands the log file (a descriptor open for appending) to the log. Only the first call stores it;
// a later call closes its descriptor and returns false. Called once by start-up before any worker.
bool set_log_file(int descriptor);

}  // namespace tessaron::app
