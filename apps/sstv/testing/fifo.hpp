// Test support: a FIFO where a file is expected. Opening one for reading blocks until a writer
// comes, so a test that meets a reader stuck in open can free it and fail instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace tessaron::app::testing {

class Fifo {
  public:
    explicit Fifo(std::filesystem::path path) : m_path(std::move(path)) {
        if (::mkfifo(m_path.c_str(), 0600) != 0) {
            throw std::runtime_error("could not make a FIFO at " + m_path.string());
        }
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    ~Fifo() {
        release_readers();
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }

    // Opens the writing end once and closes it at once: a reader blocked in open goes on and
    // reads the end of the stream. Without a waiting reader nothing happens.
    void release_readers() const {
        const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
    }

  private:
    std::filesystem::path m_path;
};

// Runs `call` on a thread of its own and gives back what it returned, or nothing when it had not
// returned within 20 s: `release` then frees a reader stuck where the call waits (a FIFO's
// release_readers), so that the test fails instead of hanging.
template <class Release, class Call>
std::optional<std::invoke_result_t<Call>> returned_unblocked(Release release, Call call) {
    std::packaged_task<std::invoke_result_t<Call>()> task(std::move(call));
    auto result = task.get_future();
    std::thread caller(std::move(task));
    const bool done = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!done) {
        release();
    }
    caller.join();
    if (!done) {
        return std::nullopt;
    }
    return result.get();
}

}  // namespace tessaron::app::testing
