/*
 * Splits a relative sample path at both separators and turns it down when it is empty, absolute or
 * holds a dot component.
 */
#include "dsplib/patch/maps/SamplePathRules.h"

namespace Fenn::Q7M {

bool isConfinedSamplePath(const std::string& relative) noexcept
{
    if (relative.empty() || relative[0] == '/' || relative[0] == '\\' || (relative.size() >= 2 && relative[1] == ':'))
        return false;
    std::size_t start = 0;
    // For "a/", of size 2, start reaches 2 for an empty last part, then 3 ends the loop.
    while (start <= relative.size())
    {
        std::size_t stop = relative.find_first_of("/\\", start);
        if (stop == std::string::npos)
            stop = relative.size();
        const std::string part = relative.substr(start, stop - start);
        if (part == "." || part == "..")
            return false;
        start = stop + 1;
    }
    return true;
}

} // namespace Fenn::Q7M
