/*
 * Pulls a FLAC file through libFLAC one frame at a time and hands it out as float samples in
 * whatever amounts the caller asks for. The constructor runs the metadata through described(),
 * which sizes the pending buffer. After that decode() drains the buffer and calls nextFrame() for
 * more, which makes libFLAC call written() or failed(). The callbacks report trouble through
 * problemText, and once it is set decode() returns -1.
 */
#include "tools/render/FlacDecoder.h"

#include <algorithm>
#include <cmath>

namespace Render {

FlacDecoder::FlacDecoder(const std::string& path) : StreamDecoder("FLAC file")
{
    lengthInSamples = 0;
    decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return;
    // libFLAC accepts this setting only before the decoder is initialised; without it finish()
    // would have no signature to compare.
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    if (FLAC__stream_decoder_init_file(decoder, path.c_str(), &FlacDecoder::written, &FlacDecoder::described,
                                       &FlacDecoder::failed, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return;
    // The stream info comes first in every FLAC stream: without it there is none.
    open = FLAC__stream_decoder_process_until_end_of_metadata(decoder) && sampleRate > 0.0 && problemText.empty();
}

FlacDecoder::~FlacDecoder()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete(decoder);
}

void FlacDecoder::described(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    auto& self = *static_cast<FlacDecoder*>(client);
    // A sample rate above 0 marks the stream info as read. A second one is ignored, so the pending
    // buffer keeps the size that written() relies on.
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self.sampleRate > 0.0)
        return;
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    self.sampleRate = info.sample_rate;
    self.numChannels = info.channels;
    self.bitsPerSample = info.bits_per_sample;
    self.lengthInSamples = static_cast<juce::int64>(info.total_samples);
    self.largestBlock = info.max_blocksize;
    self.pending.assign(info.channels, std::vector<float>(info.max_blocksize));
}

FLAC__StreamDecoderWriteStatus FlacDecoder::written(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[], void* client)
{
    auto& self = *static_cast<FlacDecoder*>(client);
    const FLAC__FrameHeader& header = frame->header;
    // This must come before the copy: pending has room only for the announced channels and largest
    // block. The abort makes the processing call fail, and nextFrame() then keeps the message set
    // here.
    if (header.channels != self.numChannels || header.bits_per_sample != self.bitsPerSample ||
        header.blocksize > self.largestBlock || header.sample_rate != static_cast<unsigned>(self.sampleRate))
    {
        self.problemText = "a frame after " + std::to_string(self.framesDecoded + self.pendingFrames) +
                           " frames does not match the stream's info (channels, depth, rate or block size)";
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Full scale is 2 to the power of depth - 1. At 16 bits that is 32768, so -32768 becomes -1.0
    // and 16384 becomes 0.5.
    const double scale = 1.0 / std::ldexp(1.0, static_cast<int>(header.bits_per_sample) - 1);
    for (unsigned channel = 0; channel < header.channels; ++channel)
        for (unsigned i = 0; i < header.blocksize; ++i)
            self.pending[channel][i] = static_cast<float>(buffer[channel][i] * scale);
    self.pendingFrames = static_cast<int>(header.blocksize);
    self.pendingRead = 0;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacDecoder::failed(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    auto& self = *static_cast<FlacDecoder*>(client);
    // The first error is kept, as libFLAC may report more while it searches for the next frame.
    if (self.problemText.empty())
        self.problemText = std::string("the stream is damaged after ") + std::to_string(self.framesDecoded) +
                           " frames (" + FLAC__StreamDecoderErrorStatusString[status] + ")";
}

bool FlacDecoder::nextFrame()
{
    pendingFrames = 0;
    pendingRead = 0;
    // One processing step can succeed without delivering audio, so the loop runs until written()
    // has set pendingFrames or an error turns up.
    while (pendingFrames == 0 && problemText.empty())
    {
        // False with an empty problemText means a normal end; decode() tells the two cases apart
        // by that text.
        if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            return false;
        if (!FLAC__stream_decoder_process_single(decoder))
        {
            if (problemText.empty())
                problemText = std::string("the stream cannot be decoded after ") + std::to_string(framesDecoded) +
                              " frames (" + FLAC__stream_decoder_get_resolved_state_string(decoder) + ")";
            return false;
        }
    }
    // An error reported in the same step as a frame still counts as a failure.
    return problemText.empty();
}

bool FlacDecoder::finish()
{
    if (finished)
        return true;
    finished = true;
    // libFLAC returns false here when the MD5 sum of the decoded audio differs from the stored
    // one.
    if (!FLAC__stream_decoder_finish(decoder))
    {
        problemText = "its audio does not match the MD5 signature in its stream info";
        return false;
    }
    return true;
}

// Returns the frames written, fewer than asked at the end of the stream, or -1 on an error, even
// if part of the request was already copied. With 96 frames pending and 512 wanted, it copies 96,
// decodes another frame and takes 416 from that. Null channel pointers are skipped.
int FlacDecoder::decode(float* const* channels, int channelCount, int frames)
{
    if (!open || !problemText.empty())
        return -1;
    int done = 0;
    while (done < frames)
    {
        if (pendingRead == pendingFrames && !nextFrame())
        {
            if (!problemText.empty())
                return -1;
            break;
        }
        const int count = std::min(frames - done, pendingFrames - pendingRead);
        for (int channel = 0; channel < channelCount; ++channel)
            if (channels[channel] != nullptr)
            {
                // A mono stream plays on both channels.
                const auto& source =
                    pending[static_cast<std::size_t>(std::min<int>(channel, static_cast<int>(numChannels) - 1))];
                std::copy_n(source.begin() + pendingRead, count, channels[channel] + done);
            }
        pendingRead += count;
        done += count;
    }
    framesDecoded += done;
    // A short count means the end was reached, and only then is the signature checked. If the last
    // request ends exactly on the last frame, the check falls to the next call.
    if (done < frames && !finish())
        return -1;
    return done;
}

} // namespace Render
