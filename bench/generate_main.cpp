// brindle_bench_gen DIR COUNT: COUNT tics in DIR/tics and their files in DIR/files, as
// the benchmarks use them; bench/compare runs it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tic_generator.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: brindle_bench_gen DIR COUNT\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string tics = dir + "/tics", files = dir + "/files";
    mkdir(dir.c_str(), 0755);
    if ((mkdir(tics.c_str(), 0755) != 0 || mkdir(files.c_str(), 0755) != 0) ||
        !brindle::bench::GenerateTics(tics, files, std::atoi(argv[2]))) {
        std::fprintf(stderr, "brindle_bench_gen: cannot write into %s (it must be new)\n",
                     dir.c_str());
        return 1;
    }
    return 0;
}
