// Test support: standard input on a pipe that nothing is written to, as a terminal nobody types
// in would be, until the test closes the writing end or ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace tessaron::app::testing {

class SilentStdin {
  public:
    SilentStdin() : m_saved(::dup(STDIN_FILENO)) {
        int ends[2];
        if (m_saved < 0 || ::pipe2(ends, O_CLOEXEC) != 0 || ::dup2(ends[0], STDIN_FILENO) < 0) {
            throw std::runtime_error("could not put a pipe on standard input");
        }
        ::close(ends[0]);
        m_writer = ends[1];
    }
    SilentStdin(const SilentStdin&) = delete;
    SilentStdin& operator=(const SilentStdin&) = delete;
    ~SilentStdin() {
        release_readers();
        ::dup2(m_saved, STDIN_FILENO);
        ::close(m_saved);
    }

    // Closes the writing end: a reader waiting on standard input reads its end.
    void release_readers() {
        if (m_writer >= 0) {
            ::close(m_writer);
            m_writer = -1;
        }
    }

  private:
    int m_saved;
    int m_writer = -1;
};

}  // namespace tessaron::app::testing
