#include "tests/support/ProgramRun.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

namespace {

/**
 * The anonymous memory a running process holds now outside the files it maps, in KiB
 * (its heap, stacks and a sanitizer's shadow; not the pages of its code's data that the
 * loader wrote relocations into); 0 once it is gone.
 */
long anonymousKiB(pid_t process)
{
    std::ifstream maps("/proc/" + std::to_string(process) + "/smaps");
    long total = 0;
    bool ofAFile = false;
    for (std::string line; std::getline(maps, line);)
    {
        if (line.rfind("Anonymous:", 0) == 0)
        {
            if (!ofAFile)
                total += std::stol(line.substr(10));
        }
        else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                 line.find('-') != std::string::npos && line.find(':') > line.find(' '))
        {
            // "start-end perms offset dev inode [path]": a path of a file, or none or [heap].
            const std::size_t path = line.find('/');
            ofAFile = path != std::string::npos;
        }
    }
    return total;
}

} // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments, int limitSeconds)
{
    ProgramRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;

    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (started != 0)
    {
        ::close(pipeEnds[0]);
        run.output = "cannot start " + program;
        return run;
    }

    // Reads what it prints until it closes its end, looking at its memory four times a
    // second (reading the memory map of a sanitized process costs milliseconds).
    char buffer[4096];
    auto lastLook = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    for (;;)
    {
        if (limitSeconds > 0 && !run.timedOut && std::chrono::steady_clock::now() > deadline)
        {
            // Its output ends when it does, so the loop runs on until the pipe closes.
            run.timedOut = true;
            ::kill(child, SIGKILL);
            run.output += "\n(killed after " + std::to_string(limitSeconds) + " s)\n";
        }
        if (std::chrono::steady_clock::now() - lastLook >= std::chrono::milliseconds(250))
        {
            run.peakAnonymousKiB = std::max(run.peakAnonymousKiB, anonymousKiB(child));
            lastLook = std::chrono::steady_clock::now();
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, 250);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const ssize_t got = ready > 0 ? ::read(pipeEnds[0], buffer, sizeof buffer) : -1;
        if (got <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) == child)
    {
        run.peakResidentKiB = usage.ru_maxrss;
        if (WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

} // namespace TestSupport
