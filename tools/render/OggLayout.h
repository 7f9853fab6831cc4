#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Render {

// The pages of an Ogg file, read and checked before libvorbisfile sees the file. That
// library drops a page whose checksum fails, or that the file's end cuts, and takes the
// stream's length from the page before it: a stream damaged or cut in its last page
// would play short, its length agreeing. So every page must follow the one before it,
// whole and with its checksum, in the order of its stream's page numbers; every stream
// starts with its first page and ends with its last, under a serial number of its own
// (the links of a chain, one after another).
class OggLayout
{
public:
    /** True when the stream's first bytes are an Ogg page's ("OggS"). */
    static bool isOgg(juce::InputStream& file);

    /** Where a stream of the file ends, as its last page says. */
    struct StreamEnd
    {
        std::uint32_t serial = 0;
        std::int64_t granule = 0; ///< the last page's granule position: the frames the stream ends at
        /// No page before the last reaches past granule 0 (its headers): the stream's only page of
        /// audio is its last, so nothing but its decoding can tell its length.
        bool onlyTheLastPageHoldsAudio = false;
    };

    /**
     * Reads every page from the start; false with what is wrong (a sentence without the
     * file's name). The end of every stream goes to ends, in the file's order.
     */
    static bool read(juce::InputStream& file, std::string& problem, std::vector<StreamEnd>& ends);
};

} // namespace Render
