#pragma once

// Asking for memory before it is read, where many independent reads would otherwise
// each wait for it in turn.

#include <cstddef>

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

// Asks for every cache line of one object.
template <class T>
void AskForCacheLines(const T* object)
{
    const char* bytes = reinterpret_cast<const char*>(object);
    for (std::size_t at = 0; at < sizeof(T); at += 64)
        AskForCacheLine(bytes + at);
}

}  // namespace brindle
