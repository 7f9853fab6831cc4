#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <string>

namespace Render {

// A compressed audio file decoded from its start to its end, as the renderer reads
// it: forwards only, and a damaged stream is an error rather than a stretch of
// silence. JUCE's FLAC and Ogg Vorbis readers hide their codecs' errors (a damaged
// frame comes out as zeros, a lost page as the end of the audio) and pad a stream
// whose header claims more frames than it holds with silence; the decoders under
// this read the codec libraries themselves and say so.
class StreamDecoder : public juce::AudioFormatReader
{
public:
    explicit StreamDecoder(const juce::String& formatName);

    /**
     * Decodes the next frames into the first channelCount channels (a null channel is
     * skipped): the frames decoded, fewer at the stream's end; -1 with problem() when
     * the stream is damaged.
     */
    virtual int decode(float* const* channels, int channelCount, int frames) = 0;

    /** Why the last decode or read failed: a sentence without the file's name. */
    const std::string& problem() const noexcept { return problemText; }

    /** Frames decoded since the file was opened. */
    std::int64_t decoded() const noexcept { return framesDecoded; }

    /** Reads forwards from where the last read ended; false with problem() otherwise. */
    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;

protected:
    std::string problemText;
    std::int64_t framesDecoded = 0;
};

} // namespace Render
