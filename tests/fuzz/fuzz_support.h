#pragma once

#include <ftw.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/interface_texts.h"
#include "base/shared_state.h"

namespace brindle::fuzz {

// A scratch directory for the whole run; every input is written into the same files.
// libFuzzer ends a timed run through exit(), so the directory goes with it.
inline const std::string& ScratchDir()
{
    static const std::string dir = [] {
        std::string templ = "/tmp/brindle-fuzz-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        return templ;
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            nftw(
                dir.c_str(),
                [](const char* path, const struct stat*, int, struct FTW*) {
                    return ::remove(path);
                },
                8, FTW_DEPTH | FTW_PHYS);
        });
        return true;
    }();
    (void)cleanup;
    return dir;
}

// The shared state of the whole run, as a session holds it: the targets give it their
// filter, files path and language. Its directory is the process's own: every path given
// is absolute.
inline SharedState& Shared()
{
    static SharedState shared;
    return shared;
}

inline std::string WriteScratch(std::string_view name, std::string_view bytes)
{
    const std::string path = ScratchDir() + "/" + std::string(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
    return path;
}

inline void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

inline bool EndsWith(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

inline bool StartsWith(std::string_view s, std::string_view head)
{
    return s.substr(0, head.size()) == head;
}

}  // namespace brindle::fuzz
