/*
 * Keeps each thread's full name in thread-local storage and hands the kernel a shortened copy, so
 * log lines need not lose the end of a long name.
 */
#include "base/thread_name.hpp"

#include <pthread.h>

namespace tessaron::base {
namespace {

std::string& thread_name_storage() {
    thread_local std::string name = "main";
    return name;
}

bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string kernel_thread_name(std::string_view full_name) {
    if (full_name.size() <= KERNEL_THREAD_NAME_BYTES) {
        return std::string(full_name);
    }
    std::size_t cut = KERNEL_THREAD_NAME_BYTES;
    // Index 15 is the first byte dropped; while it continues a character, the cut moves back to
    // that character's lead byte.
    while (cut > 0 && is_utf8_continuation(full_name[cut])) {
        --cut;
    }
    return std::string(full_name.substr(0, cut));
}

void set_current_thread_name(std::string_view full_name) {
    thread_name_storage() = std::string(full_name);
    const std::string kernel_name = kernel_thread_name(full_name);
    pthread_setname_np(pthread_self(), kernel_name.c_str());
}

const std::string& current_thread_name() {
    return thread_name_storage();
}

}  // namespace tessaron::base
