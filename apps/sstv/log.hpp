// The application log: one line per rare event, from any thread, to standard error and to the log
// file once start-up has opened it. No levels: a line is written or not.
#pragma once

#include <string_view>

namespace tessaron::app {

// Writes "<local time> <message>\n" to standard error and, when the log file is open, appends it
// there under the file's lock. Never fails towards the caller. Any thread, any time.
void write_log(std::string_view message);

// Hands the log file (a descriptor open for appending) to the log. Only the first call stores it;
// a later call closes its descriptor and returns false. Called once by start-up before any worker.
bool set_log_file(int descriptor);

}  // namespace tessaron::app
