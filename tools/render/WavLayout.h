#pragma once

#include "tools/render/FileBytes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Render {

// The chunk layout of a WAV file (RIFF or RF64), read and checked before JUCE's WAV
// reader sees the file. That reader trusts every size it meets: a chunk that claims
// to run past the file's end can hold it in a loop for ever at the end of the file,
// or have it allocate what the size says. So every chunk, and every sub-chunk of a
// LIST, must lie within the file and its parent; the format must be one the reader
// converts. A PCM depth that is no multiple of 8 (12 or 20 bits in 16- or 24-bit
// containers) is read from its containers, where the samples are left-justified:
// the reader is shown the container's depth.
class WavLayout
{
public:
    /** Bytes the reader is shown in place of the file's own at an offset. */
    using Patch = FileBytes::Patch;

    /** True when the stream's first bytes are those of a WAV file ("RIFF" or "RF64", then "WAVE"). */
    static bool isWav(juce::InputStream& file);

    /**
     * Reads the layout of the whole file from its start. False with what is wrong
     * (a sentence without the file's name) when the layout is damaged or the format
     * is one the renderer cannot convert. A data chunk cut short by the file's end is
     * no damage here: the reader's check of the last frame tells the truncation.
     */
    bool read(juce::InputStream& file, std::string& problem);

    /** What the reader must be shown in place of the file's bytes. */
    const std::vector<Patch>& patches() const noexcept { return changes; }

    /** Why the samples cannot be converted (a sentence without the file's name); empty when they can. */
    const std::string& formatProblem() const noexcept { return formatText; }

private:
    bool readChunks(juce::InputStream& file, std::int64_t start, std::int64_t end, std::string& problem);
    bool readList(juce::InputStream& file, std::int64_t body, std::int64_t end, std::string& problem);
    bool readFormat(juce::InputStream& file, std::int64_t body, std::uint32_t size, std::string& problem);

    std::vector<Patch> changes;
    std::string formatText;
    int chunksLeft = 0; ///< a file of more chunks is no recording but a trap to walk through
    std::int64_t fileSize = 0;
    std::uint64_t rf64DataSize = 0; ///< from the ds64 chunk of an RF64 file
    bool rf64 = false;
    bool seenFormat = false;
    bool seenData = false;
    bool dataSizeUnknown = false; ///< the data chunk gives 0 or 0xFFFFFFFF, as a streaming writer leaves it
};

} // namespace Render
