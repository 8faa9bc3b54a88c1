// Thread names. Linux keeps at most 15 bytes of a thread's name; the full name is kept per thread
// for log lines.
#pragma once

#include <string>
#include <string_view>

namespace tessaron::base {

// Longest name the kernel stores, in bytes, without the terminating NUL.
inline constexpr std::size_t KERNEL_THREAD_NAME_BYTES = 15;

// The name as the kernel will hold it: at most 15 bytes, cut at a UTF-8 character boundary.
std::string kernel_thread_name(std::string_view full_name);

// Names the calling thread: the kernel gets the truncated name, the logs the full one.
void set_current_thread_name(std::string_view full_name);

// The full name given to the calling thread by set_current_thread_name, or "main" for the
// thread that never set one.
const std::string& current_thread_name();

}  // namespace tessaron::base
