#pragma once

#include <string>
#include <vector>

namespace Tools {

// A file that replaces its destination whole, or not at all, and needs no JUCE (the
// packer links none). Its bytes go into a temporary file created exclusively, under a
// name no one can foresee, in the folder of its destination (a link is followed to where
// it points), and are written through the descriptor that created it, never through its
// name; the temporary is renamed over the destination only when committed, and only while
// its name still is the file written, with the permissions of the file it replaces or
// those the umask gives a new file. A temporary not committed is removed when it goes.
// Every signal whose default action ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGUSR1, SIGALRM, the real-time signals...) removes every temporary still open before
// the process ends by the signal as it would have; a temporary is known to the signal
// handler before it exists. A signal the process ignores or another handler takes is left
// alone. The temporary's name (".NAME.XXXXXX", NAME cut when the whole would be too long)
// fits wherever NAME does. Files that belong together take their names under HeldSignals:
// a signal sent meanwhile waits until the last of them has its name; a fault (a SIGSEGV or
// SIGBUS of a bad access, an abort) never waits. SIGKILL cannot wait: between two renames
// it leaves the first file new and the second as it was, and at any time a temporary.
//
// Threads: each file on one thread at a time; files on several threads at once. The signal
// handler, on whichever thread it lands, reads only what open() publishes.
class ReplacementFile
{
public:
    ReplacementFile() = default;
    ~ReplacementFile();

    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    /**
     * Creates the temporary beside destination (the caller's absolute path), whose folder
     * must exist; false with a message naming name (the path as the user gave it) when
     * destination is no regular file (a folder, a device, a link to nothing), its path is
     * too long or the folder cannot be written.
     */
    bool open(const std::string& destination, const std::string& name, std::string& error);

    /** The temporary's path, for messages: nothing is written through it. */
    const std::string& path() const noexcept { return temporary; }

    /** The temporary's descriptor, open for reading and writing, from open until it is settled; -1 otherwise. */
    int descriptor() const noexcept { return settled ? -1 : temporaryDescriptor; }

    /** Puts the temporary on disk, ready to take its name; false with a message naming it (the temporary is gone). */
    bool settle(std::string& error);

    /**
     * Settles the temporary when it is not yet and renames it over the destination; false
     * with a message naming it, also when the temporary's name no longer is the file
     * written (another process put something in its place).
     */
    bool commit(std::string& error);

    /** Removes the temporary; the destination stays as it was. */
    void discard() noexcept;

    /** True between open and commit or discard. */
    bool isOpen() const noexcept { return temporaryDescriptor >= 0; }

    /** The path as the user gave it, for messages. */
    const std::string& name() const noexcept { return shownName; }

    // While one lives, the signals that remove the temporaries (see above) wait, so that
    // the files committed meanwhile all take their names; a signal that came is raised
    // again when it goes. A fault does not wait. One at a time.
    class HeldSignals
    {
    public:
        HeldSignals();
        ~HeldSignals();

        HeldSignals(const HeldSignals&) = delete;
        HeldSignals& operator=(const HeldSignals&) = delete;
    };

    /** The temporaries a signal would remove now, as the signal handler finds them (for tests). */
    static std::vector<std::string> temporariesASignalRemoves();

    /** Called with a temporary's path right after it is made, before open returns (for tests); null: none. */
    static void setCreationObserver(void (*observer)(const std::string& path)) noexcept;

private:
    std::string shownName;
    std::string destination; ///< what the temporary is renamed to: its links followed
    std::string temporary;
    int temporaryDescriptor = -1;
    int slot = -1;        ///< where the signal handler finds the temporary
    bool settled = false; ///< the temporary is on disk, waiting for its rename
};

} // namespace Tools
