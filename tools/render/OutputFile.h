#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Render {

// A file the renderer writes: in place whole, or not at all. Its bytes go into a
// temporary file created exclusively, under a name no one can foresee, in the folder
// of its destination (a link is followed to where it points); the temporary is renamed
// over the destination only when committed. A full disk, a failed check or a crash
// leave the destination as it was, and an output that is not committed removes its
// temporary when it goes. Every signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGALRM, the real-time signals...) removes every
// temporary still open before the process ends by the signal as it would have; a signal
// the process ignores or another handler takes is left alone. The temporary's name
// (".NAME.XXXXXX", NAME cut when the whole would be too long) fits wherever NAME does.
//
// Threads: the caller's. The signal handler reads only what open() publishes.
class OutputFile
{
public:
    OutputFile();
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /**
     * Creates the temporary beside path, whose folder must exist; false with a message
     * naming path when path is no regular file (a folder, a device, a link to nothing)
     * or the folder cannot be written.
     */
    bool open(const std::string& path, std::string& error);

    /**
     * A stream that writes the temporary from its start (buffered: its end or flush puts
     * the rest out), not owning it; a failed write makes commit fail.
     */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Puts the temporary on disk and renames it over the destination; false with a message naming it. */
    bool commit(std::string& error);

    /** Removes the temporary; the destination stays as it was. */
    void discard() noexcept;

    /** True when a write into the temporary failed (a stream's writer may not say so itself). */
    bool failed() const noexcept { return writeFailed; }

    /** True between open and commit or discard. */
    bool isOpen() const noexcept { return descriptor >= 0; }

private:
    class DescriptorStream;

    std::string path;        ///< as the user named it, for messages
    std::string destination; ///< what the temporary is renamed to: path with its links followed
    std::string temporary;
    int descriptor = -1;
    int slot = -1; ///< where the signal handler finds the temporary
    bool writeFailed = false;
};

/** The path made absolute against the working folder (as messages show where files went). */
std::string absolutePath(const std::string& path);

/**
 * Checks the outputs of a run before anything is rendered: each must be a regular file
 * or not exist yet (its folder is made when missing), none may be the other or any of
 * the inputs (the same file, however named: links followed, device and inode compared).
 * Both are (what, path) pairs, such as ("input file", "in.wav"); an input's empty path
 * is skipped. False with a message naming the output.
 */
bool checkOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                  const std::vector<std::pair<std::string, std::string>>& inputs, std::string& error);

} // namespace Render
