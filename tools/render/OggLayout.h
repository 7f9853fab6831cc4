#pragma once

#include <juce_core/juce_core.h>

#include <string>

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

    /** Reads every page from the start; false with what is wrong (a sentence without the file's name). */
    static bool read(juce::InputStream& file, std::string& problem);
};

} // namespace Render
