// Owners for blocks of the process heap: the request buffer, the device path and the reply
// live on the process heap as Tilehop's hand-over describes them.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <cstddef>

template <typename T>
struct ProcessHeapTraits {
    static T* invalid() noexcept { return nullptr; }
    static void close(T* block) noexcept { ::HeapFree(::GetProcessHeap(), 0, block); }
};

template <typename T>
using UniqueHeapPtr = UniqueResource<T*, ProcessHeapTraits<T>>;

// A zeroed block of `bytes` bytes; empty when the heap refuses.
template <typename T>
[[nodiscard]] UniqueHeapPtr<T> allocZeroed(std::size_t bytes) noexcept {
    return UniqueHeapPtr<T>(
        static_cast<T*>(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)));
}

// Frees what `block` holds and tells whether the heap took it back.
template <typename T>
[[nodiscard]] bool freeBlock(UniqueHeapPtr<T>& block) noexcept {
    T* raw = block.release();
    return raw == nullptr || ::HeapFree(::GetProcessHeap(), 0, raw) != 0;
}
