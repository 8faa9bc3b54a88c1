// FileDescriptor: sole owner of one open descriptor, closed when the owner goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace tessaron::app {

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return m_descriptor; }
    bool is_open() const { return m_descriptor >= 0; }

    // Gives up ownership; the caller closes the descriptor.
    int release() { return std::exchange(m_descriptor, -1); }

    void reset(int descriptor = -1) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = descriptor;
    }

  private:
    int m_descriptor = -1;
};

}  // namespace tessaron::app
