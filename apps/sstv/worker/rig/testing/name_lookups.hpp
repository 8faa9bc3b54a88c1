// Whether a test may ask the system resolver for a name. Under the thread sanitizer it may not:
// glibc starts an asynchronous look-up's thread from inside itself, out of the sanitizer's sight,
// and that thread's first allocation crashes the process.
#pragma once

namespace tessaron::app::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool NAME_LOOKUPS_RUN = false;
#else
inline constexpr bool NAME_LOOKUPS_RUN = true;
#endif

}  // namespace tessaron::app::testing
