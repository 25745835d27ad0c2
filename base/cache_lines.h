#pragma once

// Asking for memory before it is read, where many independent reads would otherwise
// each wait for it in turn.

#include <cstddef>
#include <cstdint>

namespace brindle {

// Asks for the cache line that holds at. Written so that the compiler keeps it: GCC 12
// drops a __builtin_prefetch of a std::deque's element in some inlined code.
inline void AskForCacheLine(const void* at)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(at));
#else
    __builtin_prefetch(at);
#endif
}

// Asks for every cache line that one object lies in, which need not start on one.
template <class T>
void AskForCacheLines(const T* object)
{
    constexpr std::uintptr_t kLine = 64;
    const auto first = reinterpret_cast<std::uintptr_t>(object) & ~(kLine - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(object) + sizeof(T);
    for (std::uintptr_t at = first; at < end; at += kLine)
        AskForCacheLine(reinterpret_cast<const void*>(at));
}

}  // namespace brindle
