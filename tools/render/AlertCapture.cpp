#include "tools/render/AlertCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

// The sanitizers' runtimes write their reports to the descriptor set here (standard error
// by default): a report while the pipe stands must not wait in it for a thread that dies
// with the process.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace Render {

namespace {

void writeAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void reportSanitizersTo(int descriptor)
{
    if (__sanitizer_set_report_fd != nullptr)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)));
}

} // namespace

AlertCapture::AlertCapture()
{
    int ends[2] = {-1, -1};
    std::fflush(stderr);
    savedError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedError < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
    {
        if (savedError >= 0)
            ::close(savedError);
        savedError = -1;
        return;
    }
    readEnd = ends[0];
    reportSanitizersTo(savedError);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    reader = std::thread([this] { pass(); });
}

AlertCapture::~AlertCapture()
{
    finish();
}

std::vector<AlertCapture::Alert> AlertCapture::finish()
{
    if (savedError < 0)
        return {};
    // With standard error given back the pipe has no writer left, and the reader ends.
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    reportSanitizersTo(STDERR_FILENO);
    reader.join();
    ::close(readEnd);
    ::close(savedError);
    readEnd = -1;
    savedError = -1;
    const std::lock_guard lock(heldLock);
    return std::move(held);
}

void AlertCapture::pass()
{
    std::string pending;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        {
            const std::size_t close = pending.find("] ");
            if (pending[0] == '[' && close != std::string::npos && close > 1 && close < end)
            {
                const std::lock_guard lock(heldLock);
                held.push_back({pending.substr(1, close - 1), pending.substr(close + 2, end - close - 2)});
            }
            else
                writeAll(savedError, pending.data(), end + 1);
        }
    }
    // A last line without its newline goes on as it is.
    writeAll(savedError, pending.data(), pending.size());
}

} // namespace Render
