// Test support: a FIFO where a file is expected. Opening one for reading blocks until a writer
// comes, so a test that meets a reader stuck in open can free it and fail instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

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

}  // namespace tessaron::app::testing
