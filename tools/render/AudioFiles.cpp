#include "tools/render/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace Render {

namespace {

juce::File fileAt(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

std::string hertzText(double rate)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(rate == std::floor(rate) ? 0 : 2);
    text << rate << " Hz";
    return text.str();
}

/**
 * Where a FLAC file's stream info starts (the "fLaC" marker, after an ID3v2 tag when
 * there is one); -1 when the file does not begin as a FLAC stream with its stream info.
 */
juce::int64 flacStreamStart(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return -1;
    juce::int64 start = 0;
    char head[10] = {};
    if (in.read(head, 10) == 10 && std::memcmp(head, "ID3", 3) == 0)
    {
        // The tag's size is four 7-bit bytes; a footer adds ten more.
        const auto size = (static_cast<juce::int64>(head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) |
                          ((head[8] & 0x7f) << 7) | (head[9] & 0x7f);
        start = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
    }
    unsigned char marker[8] = {};
    if (!in.setPosition(start) || in.read(marker, 8) != 8 || std::memcmp(marker, "fLaC", 4) != 0 ||
        (marker[4] & 0x7f) != 0 || marker[5] != 0 || marker[6] != 0 || marker[7] != 34)
        return -1;
    return start;
}

} // namespace

// The file as a format reader reads it. It notes when a read comes back short (the
// file ends before what the reader asked for: an uncompressed file is truncated), and
// it can hide the frame count of a FLAC stream's info, so that the FLAC reader counts
// the frames the file really holds rather than trusting the count.
class AudioFileReader::WatchedStream final : public juce::InputStream
{
public:
    WatchedStream(std::unique_ptr<juce::InputStream> file, juce::int64 flacStart)
        : source(std::move(file)), hiddenCount(flacStart)
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }

    int read(void* destination, int bytes) override
    {
        const juce::int64 at = source->getPosition();
        const int got = source->read(destination, bytes);
        if (got < bytes)
            ranShort = true;
        if (hiddenCount >= 0)
        {
            // The 36-bit frame count: the low half of byte 21 and bytes 22 to 25 after the marker.
            auto* data = static_cast<unsigned char*>(destination);
            for (juce::int64 offset = 21; offset <= 25; ++offset)
            {
                const juce::int64 index = hiddenCount + offset - at;
                if (index >= 0 && index < got)
                    data[index] &= offset == 21 ? 0xf0 : 0x00;
            }
        }
        return got;
    }

    bool ranShort = false;

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 hiddenCount;
};

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& filePath, std::string& error)
{
    path = filePath;
    const juce::File file = fileAt(path);
    if (!file.existsAsFile())
    {
        error = "input file not found: " + path;
        return false;
    }
    const auto openReader = [&](juce::AudioFormat& format, juce::int64 flacStart) {
        auto input = std::make_unique<juce::FileInputStream>(file);
        if (!input->openedOk())
            return false;
        auto watched = std::make_unique<WatchedStream>(std::move(input), flacStart);
        WatchedStream* watching = watched.get();
        reader.reset(format.createReaderFor(watched.release(), true));
        stream = reader != nullptr ? watching : nullptr;
        return reader != nullptr;
    };

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::AudioFormat* const formats[] = {&wav, &aiff, &flac, &ogg};
    juce::AudioFormat* found = nullptr;
    for (juce::AudioFormat* format : formats)
        if (found == nullptr && openReader(*format, -1))
            found = format;
    if (found == nullptr)
    {
        error = "cannot read " + path + ": not an audio file this renderer reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return false;
    }
    if (reader->numChannels > static_cast<unsigned int>(mostInputChannels))
    {
        // Channel counts are 16-bit fields that the readers widen with their sign.
        error = "the input file has " + std::to_string(reader->numChannels & 0xffffu) + " channels, more than the " +
                std::to_string(mostInputChannels) + " the renderer reads: " + path;
        return false;
    }
    if (!(reader->sampleRate >= lowestInputRate && reader->sampleRate <= highestInputRate))
    {
        error = "the input file's sample rate, " + hertzText(reader->sampleRate) + ", is outside the " +
                hertzText(lowestInputRate) + " to " + hertzText(highestInputRate) + " the renderer takes: " + path;
        return false;
    }
    if (reader->lengthInSamples <= 0 || reader->numChannels == 0)
    {
        error = "the input file holds no audio: " + path;
        return false;
    }

    // The header's frame count is a claim: nothing is sized from it, and the file must hold it.
    const std::int64_t claimed = reader->lengthInSamples;
    const std::string truncated = "the input file is truncated or damaged: its header announces " +
                                  std::to_string(claimed) + " frames, ";
    readsExactly = found == &wav || found == &aiff;
    if (readsExactly)
    {
        // An uncompressed file holds its last frame exactly where the header puts it.
        juce::AudioBuffer<float> last(2, 1);
        stream->ranShort = false;
        if (!reader->read(&last, 0, 1, claimed - 1, true, true) || stream->ranShort)
        {
            error = truncated + "the file ends before them: " + path;
            return false;
        }
    }
    else if (found == &flac)
    {
        // The FLAC reader counts the frames it decodes when the stream info gives no count.
        const juce::int64 start = flacStreamStart(file);
        if (start < 0 || !openReader(flac, start))
        {
            error = "cannot read " + path + ": no FLAC stream info where the file starts";
            return false;
        }
        if (reader->lengthInSamples < claimed)
        {
            error = truncated + "the file holds " + std::to_string(reader->lengthInSamples) + ": " + path;
            return false;
        }
    }
    frames = claimed;
    if (static_cast<double>(frames) > longestInputSeconds * reader->sampleRate)
    {
        error = "the input file is longer than an hour: " + path;
        return false;
    }
    return true;
}

double AudioFileReader::sampleRate() const noexcept
{
    return reader != nullptr ? reader->sampleRate : 0.0;
}

std::int64_t AudioFileReader::length() const noexcept
{
    return frames;
}

bool AudioFileReader::read(juce::AudioBuffer<float>& block, int count, std::string& error)
{
    jassert(reader != nullptr && block.getNumChannels() >= 2 && count <= block.getNumSamples());
    const auto fromFile = static_cast<int>(std::clamp<std::int64_t>(frames - position, 0, count));
    if (fromFile > 0)
    {
        // The reader fills exactly the two channels of a stereo buffer (a view of the block's first two).
        juce::AudioBuffer<float> stereo(block.getArrayOfWritePointers(), 2, 0, fromFile);
        stream->ranShort = false;
        if (!reader->read(&stereo, 0, fromFile, position, true, true) || (readsExactly && stream->ranShort))
        {
            error = "the input file ended early (did it change while rendering?): " + path;
            return false;
        }
    }
    for (int channel = 0; channel < 2; ++channel)
        block.clear(channel, fromFile, count - fromFile);
    position += fromFile;
    return true;
}

bool readAudioFile(const std::string& path, Audio& audio, std::string& error)
{
    AudioFileReader reader;
    if (!reader.open(path, error))
        return false;
    audio.sampleRate = reader.sampleRate();
    audio.samples.setSize(2, static_cast<int>(reader.length()));
    return reader.read(audio.samples, audio.samples.getNumSamples(), error);
}

// One channel's interpolator.
class Resampler::Channel
{
public:
    juce::WindowedSincInterpolator interpolator;
};

Resampler::Resampler(AudioSource input, std::int64_t sourceLength, double sourceRate, double sampleRate)
    : source(std::move(input)), sourceLeft(sourceLength), ratio(sourceRate / sampleRate),
      total(std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(static_cast<double>(sourceLength) / ratio))))
{
    for (auto& channel : channels)
        channel = std::make_unique<Channel>();
}

Resampler::~Resampler() = default;

bool Resampler::read(juce::AudioBuffer<float>& block, int frames, std::string& error)
{
    jassert(block.getNumChannels() >= 2 && frames <= block.getNumSamples());
    // The interpolator takes at most one more input sample than the ratio's share of
    // its output, from where it stands: this much is pulled before it runs.
    const auto needed = static_cast<int>(std::ceil(frames * ratio)) + 2;
    if (pending.getNumSamples() < needed)
        pending.setSize(2, needed, true, false, true);
    if (pendingFrames < needed)
    {
        const int wanted = needed - pendingFrames;
        const auto fromSource = static_cast<int>(std::clamp<std::int64_t>(sourceLeft, 0, wanted));
        if (fromSource > 0)
        {
            juce::AudioBuffer<float> tail(pending.getArrayOfWritePointers(), 2, pendingFrames, fromSource);
            if (!source(tail, fromSource, error))
                return false;
            sourceLeft -= fromSource;
        }
        // After the source: silence, as much as the interpolator reads ahead.
        for (int channel = 0; channel < 2; ++channel)
            pending.clear(channel, pendingFrames + fromSource, wanted - fromSource);
        pendingFrames = needed;
    }
    int used = 0;
    for (int channel = 0; channel < 2; ++channel)
        used = channels[channel]->interpolator.process(ratio, pending.getReadPointer(channel),
                                                       block.getWritePointer(channel), frames);
    jassert(used <= pendingFrames);
    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = pending.getWritePointer(channel);
        std::copy(samples + used, samples + pendingFrames, samples);
    }
    pendingFrames -= used;
    return true;
}

Audio resampled(const Audio& audio, double sampleRate)
{
    if (audio.sampleRate == sampleRate)
        return audio;
    const std::int64_t inputLength = audio.samples.getNumSamples();
    std::int64_t taken = 0;
    Resampler resampler(
        [&](juce::AudioBuffer<float>& block, int frames, std::string&) {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, audio.samples, channel, static_cast<int>(taken), frames);
            taken += frames;
            return true;
        },
        inputLength, audio.sampleRate, sampleRate);
    Audio result;
    result.sampleRate = sampleRate;
    result.samples.setSize(2, static_cast<int>(resampler.length()));
    std::string error;
    resampler.read(result.samples, result.samples.getNumSamples(), error);
    return result;
}

bool prepareOutputFolder(const std::string& path, std::string& error)
{
    const juce::File file = fileAt(path);
    if (file.isDirectory())
    {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    const juce::File folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        error = "cannot write " + path + ": its folder " + folder.getFullPathName().toStdString() +
                " cannot be created";
        return false;
    }
    if (::access(folder.getFullPathName().toRawUTF8(), W_OK) != 0 || (file.exists() && !file.hasWriteAccess()))
    {
        error = "cannot write " + path + ": no permission to write in " + folder.getFullPathName().toStdString();
        return false;
    }
    return true;
}

WavFileWriter::WavFileWriter() = default;

WavFileWriter::~WavFileWriter()
{
    if (writer != nullptr)
        discard();
}

bool WavFileWriter::open(const std::string& filePath, double sampleRate, std::string& error)
{
    path = filePath;
    const juce::File file = fileAt(path);
    // A partly written file of an earlier run must not pass for this run's output.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
    {
        error = "cannot write " + path + ": " + stream->getStatus().getErrorMessage().toStdString();
        return false;
    }
    juce::WavAudioFormat wav;
    writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        file.deleteFile();
        error = "cannot write " + path + ": no WAV writer for " + hertzText(sampleRate);
        return false;
    }
    stream.release(); // the writer owns the stream now
    return true;
}

bool WavFileWriter::write(const juce::AudioBuffer<float>& block, int frames, std::string& error)
{
    jassert(writer != nullptr);
    if (!writer->writeFromAudioSampleBuffer(block, 0, frames))
    {
        discard();
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    return true;
}

bool WavFileWriter::finish(std::string& error)
{
    jassert(writer != nullptr);
    // The header gets its sizes as the writer closes; flush reports whether that could be written.
    if (!writer->flush())
    {
        discard();
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    writer.reset();
    return true;
}

void WavFileWriter::discard()
{
    writer.reset();
    fileAt(path).deleteFile();
}

bool writeWavFile(const std::string& path, const Audio& audio, std::string& error)
{
    WavFileWriter writer;
    return writer.open(path, audio.sampleRate, error) &&
           writer.write(audio.samples, audio.samples.getNumSamples(), error) && writer.finish(error);
}

} // namespace Render
