#pragma once

#include "tools/files/OutputCheck.h"
#include "tools/files/ReplacementFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Render {

// A file the renderer writes: in place whole, or not at all (a ReplacementFile, which
// says how: a temporary beside the destination, renamed over it when committed, removed
// on failure and by every signal that ends the process), written through a JUCE stream.
// A full disk, a failed check or a crash leave the destination as it was.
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

    /** Puts the temporary on disk, ready to take its name; false with a message naming it (the temporary is gone). */
    bool settle(std::string& error);

    /** Settles the temporary when it is not yet and renames it over the destination; false with a message naming it. */
    bool commit(std::string& error);

    /** Removes the temporary; the destination stays as it was. */
    void discard() noexcept;

    /** True when a write into the temporary failed (a stream's writer may not say so itself). */
    bool failed() const noexcept { return writeFailed; }

    /** True between open and commit or discard. */
    bool isOpen() const noexcept { return file.isOpen(); }

    /** Outputs that belong together (the audio and its picture) take their names under one. */
    using HeldSignals = Tools::ReplacementFile::HeldSignals;

private:
    class DescriptorStream;

    Tools::ReplacementFile file;
    bool writeFailed = false;
};

/** The path made absolute against the working folder (as messages show where files went). */
std::string absolutePath(const std::string& path);

/**
 * Checks the outputs of a run before anything is rendered: each must be a regular file
 * or not exist yet (its folder is made when missing), none may be the other nor any file
 * the run reads or loads (the same file, however named: links followed, device and inode
 * compared; nor inside a folder read, such as the plug-in's bundle). outputs are (what,
 * path) pairs, such as ("picture", "out.png"). False with a message naming the output.
 */
bool checkOutputs(const std::vector<std::pair<std::string, std::string>>& outputs,
                  const std::vector<Tools::ReadFile>& read, std::string& error);

} // namespace Render
