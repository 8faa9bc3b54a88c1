// Broken internal invariants. A thread that meets one stops with a fixed message: the exception is
// caught at the thread's top, logged and published through its status slot, never let out.
#pragma once

#include <stdexcept>
#include <string>

namespace tessaron::base {

class InvariantViolation : public std::logic_error {
  public:
    explicit InvariantViolation(const std::string& message) : std::logic_error(message) {}
    explicit InvariantViolation(const char* message) : std::logic_error(message) {}
};

// Throws InvariantViolation with `message` when `condition` does not hold.
inline void check_invariant(bool condition, const char* message) {
    if (!condition) {
        throw InvariantViolation(message);
    }
}

}  // namespace tessaron::base
