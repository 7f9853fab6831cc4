#pragma once

#include "tools/render/FileBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Render {

// The chunk layout of an AIFF or AIFC file, read and checked before JUCE's AIFF reader
// sees the file. That reader trusts every size it meets: it allocates what an "INST"
// chunk claims, reads markers and comments past the end of their chunks, and without a
// "COMM" chunk before the "SSND" chunk it reads samples from wherever its unset fields
// point. So every chunk must lie within the file, "COMM" and "SSND" come once each and
// in that order, the frames "COMM" announces lie within "SSND", and the format must be
// one the reader converts. The chunks it would parse for metadata the renderer never
// uses (the AIFC version, instrument, markers, comments, Apple loop data) are shown to it
// under a name it skips. A depth that is no multiple of 8 (12 or 20 bits) is read from
// its containers, where AIFF keeps the samples left-justified: the reader is shown the
// container's depth.
class AiffLayout
{
public:
    /** True when the stream's first bytes are those of an AIFF or AIFC file ("FORM", then "AIFF" or "AIFC"). */
    static bool isAiff(juce::InputStream& file);

    /**
     * Reads the layout of the whole file from its start. False with what is wrong
     * (a sentence without the file's name) when the layout is damaged. An "SSND" chunk
     * cut short by the file's end is no damage here: the reader's check of the last
     * frame tells the truncation.
     */
    bool read(juce::InputStream& file, std::string& problem);

    /** What the reader must be shown in place of the file's bytes. */
    const std::vector<FileBytes::Patch>& patches() const noexcept { return changes; }

    /** Why the samples cannot be converted (a sentence without the file's name); empty when they can. */
    const std::string& formatProblem() const noexcept { return formatText; }

private:
    bool readFormat(juce::InputStream& file, std::int64_t body, std::uint32_t size, std::string& problem);
    bool checkSamples(juce::InputStream& file, std::string& problem) const;

    std::vector<FileBytes::Patch> changes;
    std::string formatText;
    std::int64_t fileSize = 0;
    bool seenFormat = false;
    bool seenSamples = false;
    std::uint64_t frames = 0;      ///< as the "COMM" chunk announces them
    std::uint64_t frameBytes = 0;  ///< 0 when the format says nothing the samples can be checked against
    std::int64_t samplesAt = 0;    ///< the "SSND" chunk's header
    std::uint32_t samplesSize = 0; ///< as that header claims it
};

} // namespace Render
