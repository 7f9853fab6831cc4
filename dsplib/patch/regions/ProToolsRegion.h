#pragma once

#include <cstdint>
#include <string>

#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

/**
    A sample mixed from the regions of a host's region list (a text starting with byte
    1: the rate and the name of the file to make, then one line per region: position,
    start and end frames, a TAB and the source file). Sources named *.L.* / *.Ls.* are
    left channels, *.R.* / *.Rs.* right ones; an unnamed pair of equal lines is a
    stereo pair. Holds floats; stays empty for a rate below 40000, no region or more
    than 1000 seconds. Built on the loading thread.
*/
class ProToolsRegion : public Sample
{
public:
    ProToolsRegion(Q7ContentManager* manager, const char* list);

    /** The name of the file to make, reduced to a plain file name (no folder, never
        "." or ".."); empty when none remains. */
    const std::string& getFileName() const noexcept { return fileName; }

private:
    std::string fileName;
};

/**
    Adds frames start..end - 1 of a source file to destination (capacity floats), one
    every stride floats: the data of a WAVE or AIFF file, or the file as raw big-endian
    16- or 24-bit audio. A missing source leaves the region silent; a short one renders
    what there is, with a warning on standard error.
*/
void renderRegionFile(const char* source, std::int64_t start, std::int64_t end, float* destination,
                      std::int64_t capacity, std::int32_t stride);

namespace content {

/** Renders a region list to a WAVE file in the path handler's "%Session" folder and
    answers it as content loaded from that file (registered unless registerItem is
    false); absent, with a log line, when nothing can be rendered or written. */
Q7ContentItem* renderProToolsRegions(Q7ContentManager* manager, const char* list, bool registerItem);

} // namespace content

} // namespace Fenn::Q7M
