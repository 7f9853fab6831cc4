#pragma once

#include <string>
#include <vector>

namespace TestSupport {

/** What a program run left behind: its exit code and everything it printed. */
struct ProgramRun
{
    int exitCode = -1;     ///< -1 when it could not start or did not exit by itself
    bool timedOut = false; ///< it ran past its time and was killed
    std::string output;    ///< standard output and standard error together, in order
    /// The most memory it held at once, in KiB, as the system counts it for the process
    /// (getrusage's ru_maxrss): the code mapped from its files included.
    long peakResidentKiB = 0;
    /// The most anonymous memory outside its mapped files (heap, stacks, a sanitizer's
    /// shadow) seen while it ran, in KiB, sampled four times a second: what it
    /// allocated, without its code and the code's relocated data.
    long peakAnonymousKiB = 0;
};

/**
 * Runs a program with its arguments, each one word as it is (no shell in between, so
 * spaces and quotes in paths need no care), and waits for it to end; with a time
 * limit (seconds above 0), a program still running then is killed.
 */
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, int limitSeconds = 0);

} // namespace TestSupport
