#pragma once

#include "tools/render/StreamDecoder.h"

#include <FLAC/stream_decoder.h>

#include <string>
#include <vector>

namespace Render {

// A FLAC file decoded with libFLAC: the first error the decoder reports (a lost sync,
// a bad frame header, a frame whose checksum fails, a frame unlike the stream's info)
// is a damaged stream, and so is audio that does not match the stream's MD5 signature
// at its end. lengthInSamples is the count the stream info announces (0: none).
class FlacDecoder final : public StreamDecoder
{
public:
    /** Opens the file and reads its metadata; isOpen() tells whether it is a FLAC stream. */
    explicit FlacDecoder(const std::string& path);
    ~FlacDecoder() override;

    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    /** True when the file began as a FLAC stream with its stream info. */
    bool isOpen() const noexcept { return open; }

    int decode(float* const* channels, int channelCount, int frames) override;

private:
    static FLAC__StreamDecoderWriteStatus written(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* client);
    static void described(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
    static void failed(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);

    /** Decodes the next frame into the pending samples; false at the end of the stream or on an error. */
    bool nextFrame();
    /** Ends the stream: the decoder's MD5 check. */
    bool finish();

    FLAC__StreamDecoder* decoder = nullptr;
    bool open = false;
    bool finished = false;
    unsigned int largestBlock = 0;
    std::vector<std::vector<float>> pending; ///< the current frame's samples per channel, sized once
    int pendingFrames = 0;
    int pendingRead = 0;
};

} // namespace Render
