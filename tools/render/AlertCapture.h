#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Render {

// Holds back the plug-in's alerts from standard error while it lives, so that a failing
// run tells the engine's word once, inside the renderer's message. Without a window the
// engine writes each alert to standard error as a line "[Title] message"; meanwhile
// standard error runs through a pipe, those lines are kept, and every other line passes
// on at once as it was written (another library's text, a sanitizer's report).
//
// Threads: made and finished on one thread; a thread of its own reads the pipe.
class AlertCapture
{
public:
    /** One alert line as the engine wrote it. */
    struct Alert
    {
        std::string title;
        std::string message;

        /** The line as the engine wrote it, without its newline. */
        std::string line() const { return "[" + title + "] " + message; }
    };

    /** Starts holding back; when no pipe can be made, standard error stays as it is and nothing is held. */
    AlertCapture();
    ~AlertCapture();

    AlertCapture(const AlertCapture&) = delete;
    AlertCapture& operator=(const AlertCapture&) = delete;

    /** Gives standard error back and answers the alerts held, in the order written; later calls answer none. */
    std::vector<Alert> finish();

private:
    void pass();

    int savedError = -1; ///< standard error as it was, where the other lines go
    int readEnd = -1;
    std::thread reader;
    std::mutex heldLock;
    std::vector<Alert> held;
};

} // namespace Render
