#pragma once

#include <string>
#include <vector>

namespace Tools {

// What a run of a tool reads or loads, and the one comparison of an output with it: no
// output may be written over a file the run needs (it would be gone, or changed under the
// run, before it was read, and a program or plug-in written over stops working for
// everyone who runs it).
struct ReadFile
{
    std::string shown;   ///< as messages name it: "the input file in.wav"
    std::string path;    ///< what is compared; empty: nothing
    std::string use;     ///< the clause after it: "which the render reads"
    bool folder = false; ///< nothing inside it may be written either (a plug-in's bundle)
};

/** The program running, as the system finds it (its own file, whatever name it was started by). */
ReadFile thisProgram(const std::string& programName);

/**
 * True when a and b are one file however they are named: links followed, device and inode
 * compared; false when either does not exist.
 */
bool sameFile(const std::string& a, const std::string& b);

/**
 * Why an output may not be written: it is one of read however it is named, or lies inside
 * one that is a folder (through links too, and below folders not made yet). written is
 * the absolute path the writer will open, shown the path as the user gave it. "cannot
 * write SHOWN: it is READ'S SHOWN, USE"; empty when it is none of them.
 */
std::string outputClash(const std::string& written, const std::string& shown, const std::vector<ReadFile>& read);

} // namespace Tools
