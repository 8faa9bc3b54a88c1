/*
 * Checks the shortening alone, then on a live thread, where the full and the kernel name must
 * differ.
 */
#include "base/thread_name.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace tessaron::base {
namespace {

TEST(ThreadName, KernelNameKeepsFifteenBytes) {
    EXPECT_EQ(kernel_thread_name("tessaron-sstv-receive"), "tessaron-sstv-r");
    EXPECT_EQ(kernel_thread_name("tessaron-rig"), "tessaron-rig");
    EXPECT_EQ(kernel_thread_name(""), "");
    // "é" is two bytes at offsets 14 and 15: cutting between them would leave invalid UTF-8.
    EXPECT_EQ(kernel_thread_name("abcdefghijklmn\xC3\xA9xyz"), "abcdefghijklmn");
}

TEST(ThreadName, ThreadKeepsFullNameAndKernelGetsTruncated) {
    std::string seen_full;
    char seen_kernel[32] = {};
    std::thread worker([&] {
        set_current_thread_name("tessaron-sstv-history");
        // The worker reads its own names, since the full one is visible just to the thread that
        // set it; the join makes the results readable here.
        seen_full = current_thread_name();
        pthread_getname_np(pthread_self(), seen_kernel, sizeof seen_kernel);
    });
    worker.join();
    EXPECT_EQ(seen_full, "tessaron-sstv-history");
    EXPECT_STREQ(seen_kernel, "tessaron-sstv-h");
    // Naming the worker must leave the calling thread's name alone.
    EXPECT_EQ(current_thread_name(), "main");
}

}  // namespace
}  // namespace tessaron::base
