/*
 * Carries quit signals out of the signal handler to a callback on an ordinary thread. The handler
 * writes each signal's number into a global pipe; watch polls that pipe together with an eventfd
 * and calls on_quit for each byte. install_process_signals makes the pipe before it installs the
 * handlers, and QuitSignalWatcher::start calls it first, so the pipe exists before the thread
 * reads it. Signals caught earlier wait in the pipe.
 */
#include "process/process_signals.hpp"

#include "process/file_descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <utility>

namespace tessaron::app {
namespace {

constexpr std::string_view SIGNALS_THREAD_NAME = "tessaron-sstv-signals";
constexpr std::array QUIT_SIGNALS{SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr std::array IGNORED_SIGNALS{SIGUSR1, SIGUSR2};

// The pipe between the handler and the watcher, made once and kept for the life of the process:
// a handler can reach nothing but what a global holds.
std::atomic<int> quit_pipe_read{-1};
// Also the mark that the pipe exists: install_process_signals makes one only while this is
// negative.
std::atomic<int> quit_pipe_write{-1};

// The handler can interrupt code between a failed call and its look at errno, so the value is put
// back after the write.
void on_quit_signal(int signal_number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    // Non-blocking: with a full pipe the watcher has more than enough to quit on already.
    (void)::write(quit_pipe_write.load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}

void on_broken_pipe(int) {}

// The refusal `kind`, for the errno value the system has just set.
std::unexpected<SignalError> refusal(SignalErrorKind kind) {
    // Reads errno, so it has to be called before anything else can change it.
    return std::unexpected(SignalError{kind, std::error_code(errno, std::generic_category())});
}

// The pipe's text stands after the switch, so each path returns a string, even for a value outside
// the enumeration.
std::string refused_step(SignalErrorKind kind) {
    switch (kind) {
        case SignalErrorKind::Pipe:
            break;
        case SignalErrorKind::QuitHandlers:
            return "could not handle the quit signals";
        case SignalErrorKind::UserSignals:
            return "could not ignore the user signals";
        case SignalErrorKind::BrokenPipe:
            return "could not handle SIGPIPE";
        case SignalErrorKind::WatcherWakeUp:
            return "could not make the signal watcher's wake-up";
        case SignalErrorKind::WatcherThread:
            return "could not start " + std::string(SIGNALS_THREAD_NAME);
    }
    return "could not make the signal pipe";
}

bool set_handler(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Interrupted calls such as read resume by themselves; poll does not, which is why watch
    // handles its failure.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(signal_number, &action, nullptr) == 0;
}

// Waits for caught quit signals until `wake` is written to and the stop flag set.
void watch(int signals, int wake, const std::atomic<bool>& stop, const std::function<void(int)>& on_quit) {
    // The wake descriptor is never read here, so once written it stays readable and poll returns
    // at once until the stop flag is seen.
    std::array<pollfd, 2> waited{{{signals, POLLIN, 0}, {wake, POLLIN, 0}}};
    while (!stop.load()) {
        if (::poll(waited.data(), waited.size(), -1) < 0) {
            continue;  // interrupted, or short of memory for a moment
        }
        unsigned char caught[16];
        // Drains the pipe until the non-blocking read finds it empty. SIGTERM followed by SIGHUP
        // may arrive as the bytes 15 and 1 in one read and gives two calls, in that order.
        for (ssize_t count; (count = ::read(signals, caught, sizeof caught)) > 0;) {
            for (ssize_t index = 0; index < count; ++index) {
                on_quit(caught[index]);
            }
        }
    }
}

}  // namespace

std::string to_string(const SignalError& error) {
    return refused_step(error.kind) + ": " + error.code.message();
}

std::expected<void, SignalError> install_process_signals() {
    // A repeated call keeps the existing pipe, with any bytes waiting in it, and merely sets the
    // same handlers again.
    if (quit_pipe_write.load() < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return refusal(SignalErrorKind::Pipe);
        }
        quit_pipe_read.store(ends[0]);
        quit_pipe_write.store(ends[1]);
    }
    for (const int signal_number : QUIT_SIGNALS) {
        if (!set_handler(signal_number, on_quit_signal)) {
            return refusal(SignalErrorKind::QuitHandlers);
        }
    }
    for (const int signal_number : IGNORED_SIGNALS) {
        if (!set_handler(signal_number, SIG_IGN)) {
            return refusal(SignalErrorKind::UserSignals);
        }
    }
    if (!set_handler(SIGPIPE, on_broken_pipe)) {
        return refusal(SignalErrorKind::BrokenPipe);
    }
    return {};
}

void give_child_default_signals(posix_spawnattr_t& attributes) {
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    // Starting a program resets caught signals to their default but leaves ignored ones ignored,
    // so the ignored ones are listed here.
    for (const int signal_number : IGNORED_SIGNALS) {
        ::sigaddset(&defaults, signal_number);
    }
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the default set take effect only with their flags, which are added to those
    // already set.
    short flags = 0;
    ::posix_spawnattr_getflags(&attributes, &flags);
    ::posix_spawnattr_setflags(&attributes,
                               static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

std::expected<QuitSignalWatcher, SignalError> QuitSignalWatcher::start(std::function<void(int)> on_quit) {
    if (auto installed = install_process_signals(); !installed) {
        return std::unexpected(std::move(installed.error()));
    }
    // Shared by the wake function and the thread, so the descriptor stays open until both have let
    // go of it.
    auto wake = std::make_shared<FileDescriptor>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake->is_open()) {
        return refusal(SignalErrorKind::WatcherWakeUp);
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto worker =
        base::WorkerHandle::start(base::WorkerSpec{.name = std::string(SIGNALS_THREAD_NAME),
                                                   .stop = stop,
                                                   .wake = [wake] { (void)::eventfd_write(wake->get(), 1); },
                                                   .on_failure = {}},
                                  [wake, stop, on_quit = std::move(on_quit)] {
                                      watch(quit_pipe_read.load(), wake->get(), *stop, on_quit);
                                  });
    if (!worker) {
        // The reason comes from the worker's own error, not from errno as in refusal.
        return std::unexpected(SignalError{SignalErrorKind::WatcherThread, worker.error()});
    }
    return QuitSignalWatcher(std::move(*worker));
}

}  // namespace tessaron::app
