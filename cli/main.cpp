/*
 * Passes the arguments after the program name to RunCliOnDescriptors and returns its result as
 * exit status.
 */
#include <unistd.h>

#include "base/fs.h"
#include "cli/cli.h"

int main(int argc, char** argv)
{
    brindle::fs::FixAllocatorThresholds();
    brindle::LeaveResultsToProcessEnd();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return brindle::RunCliOnDescriptors(arguments, STDOUT_FILENO, STDERR_FILENO);
}
