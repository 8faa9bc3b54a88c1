#include "process/child_reaper.hpp"

#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace tessaron::app {
namespace {

// How often a reaper looks whether its child has exited, and so how long dropping it may take.
constexpr std::chrono::milliseconds LOOK_INTERVAL{50};

// True once `child` is collected or cannot be waited for.
bool collected(pid_t child) {
    int result = 0;
    do {
        result = ::waitpid(child, nullptr, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

}  // namespace

void ChildReaper::reap(pid_t child) {
    std::erase_if(m_reapers, [](const base::WorkerHandle& reaper) { return reaper.ended(); });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Looking again and again keeps the wait stoppable: a blocking waitpid could not be woken.
    auto reaper = base::WorkerHandle::start(
        base::WorkerSpec{.name = "tessaron-sstv-reap", .stop = stop, .wake = {}, .on_failure = {}},
        [child, stop] {
            while (!collected(child) && !stop->load()) {
                std::this_thread::sleep_for(LOOK_INTERVAL);
            }
        });
    if (reaper) {
        m_reapers.push_back(std::move(*reaper));
    }
}

ChildReaper::~ChildReaper() {
    for (base::WorkerHandle& reaper : m_reapers) {
        reaper.request_stop();
    }
}

}  // namespace tessaron::app
