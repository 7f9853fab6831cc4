#pragma once

#include "tools/render/OggLayout.h"
#include "tools/render/StreamDecoder.h"

#include <vorbis/vorbisfile.h>

#include <string>

namespace Render {

// An Ogg Vorbis file decoded with libvorbisfile: a hole in the stream (a lost or
// damaged page) or a damaged link is a damaged stream, and so is a link whose rate
// or channel count differs from the first one's. The links of a chain play one after
// another, each holding the frames its last page announces. lengthInSamples is the
// count the last pages' positions announce, of every link. A link whose only page of
// audio is its last starts at 0 (no page says otherwise) and must decode to the frames
// that page announces: libvorbisfile would take any position there as a start after 0.
class VorbisDecoder final : public StreamDecoder
{
public:
    /**
     * Opens the file, whose pages' stream ends (OggLayout) are given; isOpen() tells whether
     * it is an Ogg Vorbis stream, problem() why not when it is a damaged one.
     */
    VorbisDecoder(const std::string& path, std::vector<OggLayout::StreamEnd> ends);
    ~VorbisDecoder() override;

    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    /** True when the file is an Ogg Vorbis stream. */
    bool isOpen() const noexcept { return open; }

    int decode(float* const* channels, int channelCount, int frames) override;

private:
    /** True when every link before next held what it announces; from then on the frames are next's. */
    bool linkEnded(int next);

    std::vector<OggLayout::StreamEnd> streamEnds;
    OggVorbis_File file{};
    bool open = false;
    int links = 1;               ///< of the chain
    int link = 0;                ///< the one decoding
    std::int64_t linkFrames = 0; ///< decoded of that one
};

} // namespace Render
