// Storage for large sample buffers that are written before they are read: new elements are left
// uninitialised, and a buffer of megabytes is offered to the kernel for huge pages, so filling it
// takes a few page faults rather than one per 4 KiB page. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tessaron::base {

// Asks the kernel to back the 2 MiB-aligned stretches inside at … at + bytes with huge pages. Only
// a hint: refused or unsupported, it changes nothing but speed.
void advise_huge_pages(void* at, std::size_t bytes);

template <typename T>
struct LargeBufferAllocator : std::allocator<T> {
    LargeBufferAllocator() = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        T* at = std::allocator<T>::allocate(count);
        advise_huge_pages(at, count * sizeof(T));
        return at;
    }

    // Default-initialised, which for the arithmetic types means not written at all.
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A vector whose resize leaves the new elements unwritten.
template <typename T>
using LargeBuffer = std::vector<T, LargeBufferAllocator<T>>;

}  // namespace tessaron::base
