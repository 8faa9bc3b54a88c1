// Function multi-versioning: one build carries a function for several instruction sets and the
// loader picks one at start. The picking function runs during relocation, before the thread
// sanitizer's runtime is up, and is instrumented like any other, so a thread-sanitized build
// would crash before main; such a build keeps the default version only.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TESSARON_TARGET_CLONES(...)
#else
#define TESSARON_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
