#include "ui/scripted/OpenFileWithSystem.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace Tamber {

bool openFileWithSystem(const std::string& path)
{
    if (path.empty() || path.front() == '-')
        return false;
    std::string program = "xdg-open";
    std::string argument = path;
    char* arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ) != 0)
        return false;
    // The opener may wait on the application it starts: reap it without holding the UI thread.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}

} // namespace Tamber
