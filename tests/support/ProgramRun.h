#pragma once

#include <string>
#include <vector>

namespace TestSupport {

/** What a program run left behind: its exit code and everything it printed. */
struct ProgramRun
{
    int exitCode = -1;  ///< -1 when it could not start or did not exit by itself
    std::string output; ///< standard output and standard error together, in order
};

/**
 * Runs a program with its arguments, each one word as it is (no shell in between, so
 * spaces and quotes in paths need no care), and waits for it to end.
 */
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace TestSupport
