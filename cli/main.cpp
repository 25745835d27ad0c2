#include <unistd.h>

#include <malloc.h>

#include "cli/cli.h"

int main(int argc, char** argv)
{
    // A large check makes and frees arrays of megabytes one after another. By default the
    // allocator takes each freed large block as a sign to keep the next ones in its heap
    // and to give nothing back below twice that size, so that what was freed stays
    // resident; fixed limits keep large blocks mapped on their own and the heap trimmed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brindle::RunCliOnDescriptors(arguments, STDOUT_FILENO, STDERR_FILENO);
}
