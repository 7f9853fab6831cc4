#pragma once

#include "tools/render/OutputFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace juce {
class AudioFormatReader;
class AudioFormatWriter;
} // namespace juce

namespace Render {

class StreamDecoder;

/** The input files the renderer takes. */
inline constexpr double lowestInputRate = 8000.0;
inline constexpr double highestInputRate = 384000.0;
inline constexpr int mostInputChannels = 64; ///< it plays the first two; more is surely no audio file
inline constexpr double longestInputSeconds = 3600.0;

/** Audio as the renderer reads and writes it: stereo samples at a rate. */
struct Audio
{
    juce::AudioBuffer<float> samples; ///< two channels
    double sampleRate = 0.0;
};

/**
 * Where the next frames of a stereo signal come from: writes them into the first two
 * channels of the block, from its sample 0; false with a message when it cannot.
 */
using AudioSource = std::function<bool(juce::AudioBuffer<float>& block, int frames, std::string& error)>;

// An audio file (WAV, AIFF, FLAC or Ogg Vorbis) read block by block as stereo: a mono
// file plays on both sides, a file of more channels gives its first two. Nothing is
// sized from what the file's header claims: the length is what the file holds.
class AudioFileReader
{
public:
    AudioFileReader();
    ~AudioFileReader();

    /**
     * Opens the file and checks it. False with a message naming the file when it is
     * missing, unreadable or empty, longer than an hour, at a rate outside
     * lowestInputRate .. highestInputRate, of more than mostInputChannels channels, of
     * samples the renderer cannot convert, damaged (a WAV or AIFF file's chunk layout,
     * an Ogg page that is cut or fails its checksum, a compressed stream that fails to
     * decode), or holding other than the frames its header announces (a compressed
     * stream is decoded whole here to know). The links of a chained Ogg Vorbis file
     * play one after another.
     */
    bool open(const std::string& path, std::string& error);

    double sampleRate() const noexcept;

    /** Frames in the file. */
    std::int64_t length() const noexcept;

    /**
     * Reads the next frames into the first two channels of block, from its sample 0;
     * past the end of the file they are silence. False with a message naming the file
     * when the file gives out before them (it changed since it was opened), fails to
     * decode, or holds a sample that is no finite number.
     */
    bool read(juce::AudioBuffer<float>& block, int frames, std::string& error);

private:
    class WatchedStream;

    /** Opens the file's reader from its start; false with a message naming the file. */
    bool openReader(std::string& error);

    std::string path;
    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedStream* stream = nullptr;  ///< the WAV or AIFF reader's input, owned by the reader
    StreamDecoder* decoder = nullptr; ///< the reader when it is one of the renderer's own decoders
    bool readsExactly = false;        ///< the reader reads no further than it needs (uncompressed files)
    std::int64_t frames = 0;
    std::int64_t position = 0;
};

/** Where a block first holds a sample that is no finite number; frame -1 when it holds none. */
struct NonFinite
{
    int frame = -1;
    int channel = -1;
    bool notANumber = false; ///< NaN, else an infinity

    /** "a NaN (not a number) at frame N, channel C (left)", frames counted from firstFrame. */
    std::string describe(std::int64_t firstFrame) const;
};

/** The first non-finite sample in the first frames of a block's first two channels, frame by frame. */
NonFinite firstNonFinite(const juce::AudioBuffer<float>& block, int frames) noexcept;

/**
 * Reads a whole audio file as stereo (see AudioFileReader), for files known to be short;
 * false with a message naming the file when it cannot be read.
 */
bool readAudioFile(const std::string& path, Audio& audio, std::string& error);

// A stereo signal at another sample rate, block by block (windowed-sinc
// interpolation): it pulls from its source as much as each block needs, and silence
// once the source's length is used up.
class Resampler
{
public:
    /** The source gives sourceLength frames at sourceRate; the result is at sampleRate. */
    Resampler(AudioSource source, std::int64_t sourceLength, double sourceRate, double sampleRate);
    ~Resampler();

    /** Frames of the result: the source's duration at the new rate, at least one. */
    std::int64_t length() const noexcept { return total; }

    /** Writes the next frames of the result into the first two channels of block. */
    bool read(juce::AudioBuffer<float>& block, int frames, std::string& error);

private:
    class Channel;

    AudioSource source;
    std::int64_t sourceLeft;
    double ratio;
    std::int64_t total;
    juce::AudioBuffer<float> pending; ///< source frames pulled but not used yet
    int pendingFrames = 0;
    std::unique_ptr<Channel> channels[2];
};

/** The audio at another sample rate (see Resampler); the same when the rates agree. */
Audio resampled(const Audio& audio, double sampleRate);

/**
 * Makes the folder a file is to be written into, when it is missing, and checks that
 * it can be written and that the path names a regular file or nothing yet (no folder,
 * device, pipe or link to nothing). False with a message naming the file when not.
 */
bool prepareOutputFolder(const std::string& path, std::string& error);

// The output: a 32-bit float stereo WAV file written block by block into a temporary
// beside it (see OutputFile); the header gets its sizes when the file is complete, and
// the file takes its name when committed. A file that is not committed is removed, so
// a broken render leaves no file that passes for its result, and an earlier file of
// the same name stays as it was.
class WavFileWriter
{
public:
    WavFileWriter();
    ~WavFileWriter();

    /** Starts the file; false with a message naming it (see OutputFile::open). */
    bool open(const std::string& path, double sampleRate, std::string& error);

    /** Appends the first frames of the block's two channels. */
    bool write(const juce::AudioBuffer<float>& block, int frames, std::string& error);

    /** Completes the header and puts the file on disk; it does not have its name yet. */
    bool complete(std::string& error);

    /** Gives the completed file its name, replacing an earlier file. */
    bool commit(std::string& error);

    /** Completes and commits. */
    bool finish(std::string& error);

    /** Drops the file: nothing is left of it. */
    void discard();

private:
    std::string path;
    OutputFile file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

/** Writes the audio as a 32-bit float WAV file; false with a message naming the file. */
bool writeWavFile(const std::string& path, const Audio& audio, std::string& error);

} // namespace Render
