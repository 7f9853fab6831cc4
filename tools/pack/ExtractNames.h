#pragma once

#include <map>
#include <string>
#include <vector>

namespace Znt {

// The names of an archive as vantor-pack extracts them: each where the file system puts
// it ("./a.txt", "x//a.txt" and "x/./a.txt" land where "a.txt" and "x/a.txt" do), and
// each checked against the names before it, so that a later file never lands over an
// earlier one, nor where an earlier one needs a folder, nor a folder where one is a file.
class ExtractNames
{
public:
    /**
     * The components of the path below the target folder where name lands; empty, with
     * why (a "Refused path" message naming it), when it lands nowhere inside: absolute,
     * climbing out with "..", holding a NUL, or naming no file.
     */
    static std::vector<std::string> landing(const std::string& name, std::string& why);

    /**
     * Why name, landing at components, may not be written after the names claimed before
     * it; empty when it may, and then it is claimed.
     */
    std::string claim(const std::string& name, const std::vector<std::string>& components);

    /** A name as a message shows it: a NUL as "\0". */
    static std::string shown(const std::string& name);

private:
    std::map<std::string, std::string> files_;   ///< where each claimed file lands, to its name
    std::map<std::string, std::string> folders_; ///< each folder those need, to the first name inside it
};

} // namespace Znt
