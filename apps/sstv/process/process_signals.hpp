// The process's signals. SIGHUP, SIGINT, SIGTERM and SIGQUIT ask the program to quit as closing the
// window does, so the normal teardown runs and releases the transmitter; a logout's SIGTERM followed
// at once by SIGHUP is two such asks, not a kill. Their handler only writes the signal's number into
// a pipe that a watcher thread reads, so nothing but that write runs inside a handler. A write to a
// closed pipe (standard error under `| head`) fails instead of ending the program, and the user
// signals, which nothing sends this program, are ignored: neither may end a keyed transmission.
#pragma once

#include <spawn.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "base/worker_handle.hpp"

namespace tessaron::app {

// What the system refused while the signals were being set up.
enum class SignalErrorKind : std::uint8_t {
    Pipe = 0,           // "could not make the signal pipe"
    QuitHandlers = 1,   // "could not handle the quit signals"
    UserSignals = 2,    // "could not ignore the user signals"
    BrokenPipe = 3,     // "could not handle SIGPIPE"
    WatcherWakeUp = 4,  // "could not make the signal watcher's wake-up"
    WatcherThread = 5,  // "could not start tessaron-sstv-signals"
};

struct SignalError {
    SignalErrorKind kind = SignalErrorKind::Pipe;
    std::error_code code;  // the system's reason

    friend bool operator==(const SignalError&, const SignalError&) = default;
};

// The display text: what was refused and the system's reason, e.g. "could not make the signal
// pipe: Too many open files".
std::string to_string(const SignalError& error);

// Installs the quit signals' handler, a handler for SIGPIPE that does nothing (a program started
// from here then begins with the default again, as it would not after an ignored SIGPIPE), and
// ignores SIGUSR1 and SIGUSR2. Once per process is enough, and again does nothing; first thing in
// main. Main thread. The error names what the system refused.
[[nodiscard]] std::expected<void, SignalError> install_process_signals();

// A child started with `attributes` begins with every signal at its default and none blocked,
// whatever this process ignores or blocks.
void give_child_default_signals(posix_spawnattr_t& attributes);

class QuitSignalWatcher {
  public:
    // Installs the handlers where main has not, and starts "tessaron-sstv-signals", which calls
    // `on_quit` on its own thread with the number of each quit signal caught, also those caught
    // before it started, until the watcher is dropped. One watcher at a time. Main thread.
    [[nodiscard]] static std::expected<QuitSignalWatcher, SignalError> start(
        std::function<void(int)> on_quit);

  private:
    explicit QuitSignalWatcher(base::WorkerHandle worker) : m_worker(std::move(worker)) {}

    base::WorkerHandle m_worker;
};

}  // namespace tessaron::app
