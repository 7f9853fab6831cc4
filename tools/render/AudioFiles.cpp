/*
 * Brings audio files into the renderer as stereo float blocks, changes their sample rate and
 * writes the result as a WAV file. Reading starts with a layout check or one of the renderer's own
 * decoders, tests the header's claims against the data, then hands out blocks from a running
 * position. The resampler pulls frames through a callback and carries unused ones over to its next
 * call. Writing goes through a JUCE writer on top of an output file, and must run open, write,
 * complete, commit in that order. A failure comes back as false with a message in the error
 * argument.
 */
#include "tools/render/AudioFiles.h"

#include "tools/files/FileKind.h"
#include "tools/render/AiffLayout.h"
#include "tools/render/FlacDecoder.h"
#include "tools/render/OggLayout.h"
#include "tools/render/VorbisDecoder.h"
#include "tools/render/WavLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace Render {

namespace {

// juce::File wants an absolute path, so a relative one is resolved against the working directory;
// getChildFile takes an absolute path as it stands.
juce::File fileAt(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

// Whole rates print without decimals, others with two: 44100 gives "44100 Hz", 44100.5 gives
// "44100.50 Hz". The fixed notation keeps large rates out of exponent form.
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
        // The ten bytes added first are the tag's own header, which its size leaves out. Size
        // bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the stream starts at 267, or at 277 when the
        // footer flag (0x10) is set.
        start = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
    }
    unsigned char marker[8] = {};
    // After the marker comes the first metadata block's header. The top bit of its first byte only
    // says whether it is the last block, so it is masked off; type 0 is the stream info, and the
    // next three bytes are its big-endian length, which must be 34.
    if (!in.setPosition(start) || in.read(marker, 8) != 8 || std::memcmp(marker, "fLaC", 4) != 0 ||
        (marker[4] & 0x7f) != 0 || marker[5] != 0 || marker[6] != 0 || marker[7] != 34)
        return -1;
    return start;
}

} // namespace

// The file as a format reader reads it. It notes when a read comes back short (the
// file ends before what the reader asked for: an uncompressed file is truncated), and
// shows the reader other bytes in place of some of the file's (see WavLayout, AiffLayout).
class AudioFileReader::WatchedStream final : public juce::InputStream
{
public:
    WatchedStream(std::unique_ptr<juce::InputStream> file, std::vector<FileBytes::Patch> patches)
        : source(std::move(file)), changes(std::move(patches))
    {
    }

    // Patches replace bytes one for one and insert none, so length and positions are those of the
    // file itself.
    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition(juce::int64 position) override { return source->setPosition(position); }

    int read(void* destination, int bytes) override
    {
        // Taken before the read moves the position, since patches are placed by file offset.
        const juce::int64 at = source->getPosition();
        const int got = source->read(destination, bytes);
        if (got < bytes)
            ranShort = true;
        auto* data = static_cast<char*>(destination);
        for (const FileBytes::Patch& patch : changes)
            for (std::size_t i = 0; i < patch.bytes.size(); ++i)
            {
                // Patch and read may overlap only in part. A patch of 4 bytes at offset 100, met
                // by a read from 102, gives indexes -2, -1, 0 and 1: the first two are passed over
                // and the last two land at the start of the buffer. The upper bound is what was
                // read, not what was asked for.
                const juce::int64 index = patch.at + static_cast<juce::int64>(i) - at;
                if (index >= 0 && index < got)
                    data[index] = patch.bytes[i];
            }
        return got;
    }

    // Only ever set in here, never cleared: whoever wants to judge one read must set it to false
    // just before.
    bool ranShort = false;

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<FileBytes::Patch> changes;
};

// Defined here, where the types behind the header's forward declarations are complete, because
// unique_ptr needs that to delete them.
AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

// Picks the reader by the file's first bytes and leaves it at frame 0. For a compressed file
// open() calls this twice, so each call must start from nothing. A branch that recognises the file
// but gets no reader falls through to the common message at the end.
bool AudioFileReader::openReader(std::string& error)
{
    const juce::File file = fileAt(path);
    // The stream and decoder pointers refer to objects the reader owns, so they are cleared
    // together with it and cannot dangle if a later step fails.
    reader.reset();
    stream = nullptr;
    decoder = nullptr;
    juce::FileInputStream probe(file);
    if (!probe.openedOk())
    {
        error = "cannot read " + path + ": " + probe.getStatus().getErrorMessage().toStdString();
        return false;
    }
    // JUCE's WAV and AIFF readers see a file only once its layout has been checked.
    const auto openChecked = [&](auto layout, juce::AudioFormat& format) {
        std::string problem;
        juce::BufferedInputStream buffered(probe, 4096);
        if (!layout.read(buffered, problem))
        {
            error = "cannot read " + path + ": " + problem;
            return false;
        }
        if (!layout.formatProblem().empty())
        {
            error = "cannot read " + path + ": " + layout.formatProblem();
            return false;
        }
        // The reader gets a file stream of its own, because checking the layout has moved the
        // probe's position.
        auto watched = std::make_unique<WatchedStream>(std::make_unique<juce::FileInputStream>(file), layout.patches());
        // Ownership passes to the JUCE format in the next call, which deletes the stream when it
        // can make no reader. The plain pointer is therefore kept only if a reader came back.
        WatchedStream* watching = watched.get();
        reader.reset(format.createReaderFor(watched.release(), true));
        stream = reader != nullptr ? watching : nullptr;
        readsExactly = true;
        return true;
    };
    if (WavLayout::isWav(probe))
    {
        juce::WavAudioFormat wav;
        if (!openChecked(WavLayout{}, wav))
            return false;
    }
    else if (AiffLayout::isAiff(probe))
    {
        juce::AiffAudioFormat aiff;
        if (!openChecked(AiffLayout{}, aiff))
            return false;
    }
    else if (flacStreamStart(file) >= 0)
    {
        auto flac = std::make_unique<FlacDecoder>(path);
        if (flac->isOpen())
        {
            // Taken before the move, which leaves the local pointer empty.
            decoder = flac.get();
            reader = std::move(flac);
        }
    }
    else if (OggLayout::isOgg(probe))
    {
        // libvorbisfile sees the file only once its pages have been checked: it would pass
        // over a damaged or cut page, and the stream would end early without a word.
        std::string problem;
        std::vector<OggLayout::StreamEnd> ends;
        juce::BufferedInputStream buffered(probe, 65536);
        if (!OggLayout::read(buffered, problem, ends))
        {
            error = "the input file is truncated or damaged: " + problem + ": " + path;
            return false;
        }
        auto ogg = std::make_unique<VorbisDecoder>(path, std::move(ends));
        // A decoder that failed to open and names a problem means a damaged file. One that names
        // none leaves the reader null, and the file is reported as not being a supported audio
        // file.
        if (!ogg->isOpen() && !ogg->problem().empty())
        {
            error = "the input file is truncated or damaged: " + ogg->problem() + ": " + path;
            return false;
        }
        if (ogg->isOpen())
        {
            decoder = ogg.get();
            reader = std::move(ogg);
        }
    }
    if (reader == nullptr)
    {
        error = "cannot read " + path + ": not an audio file this renderer reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return false;
    }
    if (decoder != nullptr && !decoder->problem().empty())
    {
        error = "cannot read " + path + ": " + decoder->problem();
        return false;
    }
    return true;
}

// The checks build on each other: the kind of file is known before it is opened, the rate is in
// range before the length limit is computed from it, and a positive frame count is certain before
// the last frame is read.
bool AudioFileReader::open(const std::string& filePath, std::string& error)
{
    path = filePath;
    position = 0;
    frames = 0;
    // openReader() only ever sets this to true, so a reader object opened again on a compressed
    // file would otherwise keep the value of the file before.
    readsExactly = false;
    // Told without opening it: a named pipe opened would wait for a writer, for ever without one.
    if (const std::string kind = Tools::specialFileKind(fileAt(path).getFullPathName().toStdString()); !kind.empty())
    {
        error = "cannot read " + path + ": the input file is " + kind + ", not a regular file";
        return false;
    }
    if (!fileAt(path).existsAsFile())
    {
        error = "input file not found: " + path;
        return false;
    }
    if (!openReader(error))
        return false;
    // The count is compared unsigned, so a field widened with its sign is still refused: 0xffff
    // becomes 0xffffffff, well above the limit, and the mask makes the message say 65535.
    if (reader->numChannels > static_cast<unsigned int>(mostInputChannels))
    {
        // Channel counts are 16-bit fields that the readers widen with their sign.
        error = "the input file has " + std::to_string(reader->numChannels & 0xffffu) + " channels, more than the " +
                std::to_string(mostInputChannels) + " the renderer reads: " + path;
        return false;
    }
    // Written as a negated range so that a NaN rate, for which every comparison is false, is
    // refused too.
    if (!(reader->sampleRate >= lowestInputRate && reader->sampleRate <= highestInputRate))
    {
        error = "the input file's sample rate, " + hertzText(reader->sampleRate) + ", is outside the " +
                hertzText(lowestInputRate) + " to " + hertzText(highestInputRate) + " the renderer takes: " + path;
        return false;
    }
    if (reader->numChannels == 0)
    {
        error = "the input file holds no audio: " + path;
        return false;
    }

    // The header's frame count is a claim: nothing is sized from it, and the file must hold it.
    const std::int64_t claimed = reader->lengthInSamples;
    // At 44100 Hz the limit is 3600 * 44100 = 158760000 frames.
    const auto longest = static_cast<std::int64_t>(longestInputSeconds * reader->sampleRate);
    const std::string longer = "the input file is longer than an hour: " + path;
    if (claimed > longest)
    {
        error = longer;
        return false;
    }
    const std::string truncated =
        "the input file is truncated or damaged: its header announces " + std::to_string(claimed) + " frames, ";
    frames = claimed;
    if (decoder != nullptr)
    {
        // A compressed stream is decoded whole once before the render, so that a damaged
        // one ends the run before anything is rendered. A FLAC stream may leave its count out.
        constexpr int chunk = 4096;
        // One channel is enough, because this pass looks only at the frame count and at decoding
        // errors and throws the samples away.
        juce::AudioBuffer<float> scratch(1, chunk);
        float* const channels[1] = {scratch.getWritePointer(0)};
        // A block shorter than asked for marks the end of the stream. The length test also stops
        // the loop, so a stream that announces no count cannot keep it running far past the limit.
        for (int got = chunk; got == chunk && decoder->decoded() <= longest;)
            if ((got = decoder->decode(channels, 1, chunk)) < 0)
            {
                error = "the input file is truncated or damaged: " + decoder->problem() + ": " + path;
                return false;
            }
        if (decoder->decoded() > longest)
        {
            error = longer;
            return false;
        }
        // A claim of 0 is a header without a count, and is not held against the stream; the
        // decoded count then becomes the length.
        if (claimed > 0 && decoder->decoded() != claimed)
        {
            error = truncated + "the stream holds " + std::to_string(decoder->decoded()) + ": " + path;
            return false;
        }
        frames = decoder->decoded();
        // The trial pass has used the decoder up, so the file is opened again for read() to begin
        // at frame 0.
        if (!openReader(error))
            return false;
    }
    if (frames <= 0)
    {
        error = "the input file holds no audio: " + path;
        return false;
    }
    if (readsExactly)
    {
        // An uncompressed file holds its last frame exactly where the header puts it.
        juce::AudioBuffer<float> last(2, 1);
        // Reading the header may already have set the flag, and only the read of the last frame
        // counts here.
        stream->ranShort = false;
        if (!reader->read(&last, 0, 1, claimed - 1, true, true) || stream->ranShort)
        {
            error = truncated + "the file ends before them: " + path;
            return false;
        }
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
    // Near the end the block is part file, part silence: with 10000 frames, position 9000 and a
    // count of 4096, 1000 frames are read and 3096 cleared. At the end itself this is 0 and the
    // whole block is silence, which is no error.
    const auto fromFile = static_cast<int>(std::clamp<std::int64_t>(frames - position, 0, count));
    if (fromFile > 0)
    {
        // The reader fills exactly the two channels of a stereo buffer (a view of the block's first two).
        juce::AudioBuffer<float> stereo(block.getArrayOfWritePointers(), 2, 0, fromFile);
        if (stream != nullptr)
            stream->ranShort = false;
        // The stream exists only for WAV and AIFF files, and readsExactly is set only for those,
        // so testing it first also guards the pointer.
        if (!reader->read(&stereo, 0, fromFile, position, true, true) || (readsExactly && stream->ranShort))
        {
            error = decoder != nullptr && !decoder->problem().empty()
                        ? "the input file is truncated or damaged: " + decoder->problem() + ": " + path
                        : "the input file ended early (did it change while rendering?): " + path;
            return false;
        }
        // What the plug-in is given must be numbers: a float file can hold anything.
        if (const NonFinite found = firstNonFinite(block, fromFile); found.frame >= 0)
        {
            error = "the input file holds " + found.describe(position) + ": " + path;
            return false;
        }
    }
    for (int channel = 0; channel < 2; ++channel)
        block.clear(channel, fromFile, count - fromFile);
    // Moves on only after success, so the non-finite message above counts from the block's first
    // frame.
    position += fromFile;
    return true;
}

// Frames are counted from 0 and channels from 1: frame 12, channel 0 in a block that starts at
// 4096 reads "at frame 4108, channel 1 (left)".
std::string NonFinite::describe(std::int64_t firstFrame) const
{
    return std::string(notANumber ? "a NaN (not a number)" : "an infinite sample") + " at frame " +
           std::to_string(firstFrame + frame) + ", channel " + std::to_string(channel + 1) +
           (channel == 0 ? " (left)" : " (right)");
}

NonFinite firstNonFinite(const juce::AudioBuffer<float>& block, int frames) noexcept
{
    const float* const channels[2] = {block.getReadPointer(0), block.getReadPointer(1)};
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            if (!std::isfinite(channels[channel][i]))
                return {i, channel, std::isnan(channels[channel][i])};
    // The default result has frame -1, which callers test for.
    return {};
}

bool readAudioFile(const std::string& path, Audio& audio, std::string& error)
{
    AudioFileReader reader;
    if (!reader.open(path, error))
        return false;
    audio.sampleRate = reader.sampleRate();
    // The length fits an int because open() limits it: an hour at the highest rate is 3600 *
    // 384000 = 1382400000 frames, below 2147483647.
    audio.samples.setSize(2, static_cast<int>(reader.length()));
    return reader.read(audio.samples, audio.samples.getNumSamples(), error);
}

// One channel's interpolator.
class Resampler::Channel
{
public:
    // The interpolator remembers earlier input samples between calls, so the two sides cannot
    // share one.
    juce::WindowedSincInterpolator interpolator;
};

// The ratio is input frames per output frame. From 96000 to 48000 Hz it is 2, so 1001 frames give
// floor(500.5) = 500, and a single frame, which would give 0, is raised to 1. The total is
// computed from the ratio member, which must stay declared before it.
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
    // Grows only when a larger block is asked for, and keeps its content, since frames left from
    // the last call sit at the front. At ratio 2, 4096 output frames need 8192 + 2 = 8194.
    if (pending.getNumSamples() < needed)
        pending.setSize(2, needed, true, false, true);
    if (pendingFrames < needed)
    {
        const int wanted = needed - pendingFrames;
        const auto fromSource = static_cast<int>(std::clamp<std::int64_t>(sourceLeft, 0, wanted));
        if (fromSource > 0)
        {
            // A view into the pending buffer, placed behind the leftover frames: the source writes
            // from sample 0 of the view and so appends without a copy.
            juce::AudioBuffer<float> tail(pending.getArrayOfWritePointers(), 2, pendingFrames, fromSource);
            // A failure returns before either counter changes, so frames that did not arrive are
            // not counted as pending.
            if (!source(tail, fromSource, error))
                return false;
            sourceLeft -= fromSource;
        }
        // After the source: silence, as much as the interpolator reads ahead.
        for (int channel = 0; channel < 2; ++channel)
            pending.clear(channel, pendingFrames + fromSource, wanted - fromSource);
        pendingFrames = needed;
    }
    // Both interpolators get the same ratio and frame counts from the start and so use up the same
    // amount of input; one value serves for both channels.
    int used = 0;
    for (int channel = 0; channel < 2; ++channel)
        used = channels[channel]->interpolator.process(ratio, pending.getReadPointer(channel),
                                                       block.getWritePointer(channel), frames);
    jassert(used <= pendingFrames);
    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = pending.getWritePointer(channel);
        // What was not used moves to the front, where the next call appends to it: of 8194 pending
        // frames with 8192 used, two remain. The old pendingFrames is the end of the range, so it
        // is reduced only after both channels have moved.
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
            // Writes from sample 0, because the block handed in is already the view behind the
            // pending frames.
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, audio.samples, channel, static_cast<int>(taken), frames);
            // Advanced once after both channels, which must be copied from the same place.
            taken += frames;
            return true;
        },
        inputLength, audio.sampleRate, sampleRate);
    Audio result;
    result.sampleRate = sampleRate;
    result.samples.setSize(2, static_cast<int>(resampler.length()));
    std::string error;
    // The result needs no check, as the source above cannot fail.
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
    // Only a regular file is replaced: a device or a pipe named as the output is no file to render into.
    std::error_code problem;
    // The error_code form reports instead of throwing, and a path that does not exist yet passes
    // as "not found". Links are followed, so a link to a device is judged as the device.
    const auto status = std::filesystem::status(file.getFullPathName().toStdString(), problem);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    {
        error = "cannot write " + path + ": it is no regular file (a device, a pipe or a socket)";
        return false;
    }
    // symlink_status looks at the link itself, while the status above looked at its target: a link
    // that is there with a target that is not points to nothing.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(file.getFullPathName().toStdString(), problem)) &&
        !std::filesystem::exists(status))
    {
        error = "cannot write " + path + ": it is a link to nothing";
        return false;
    }
    const juce::File folder = file.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory().wasOk())
    {
        error =
            "cannot write " + path + ": its folder " + folder.getFullPathName().toStdString() + " cannot be created";
        return false;
    }
    // The folder must be writable because the temporary file is created beside the output. An
    // existing file must be writable as well, so one marked read-only is not replaced.
    if (::access(folder.getFullPathName().toRawUTF8(), W_OK) != 0 || (file.exists() && !file.hasWriteAccess()))
    {
        error = "cannot write " + path + ": no permission to write in " + folder.getFullPathName().toStdString();
        return false;
    }
    return true;
}

WavFileWriter::WavFileWriter() = default;
WavFileWriter::~WavFileWriter() = default;

bool WavFileWriter::open(const std::string& filePath, double sampleRate, std::string& error)
{
    path = filePath;
    writer.reset();
    if (!file.open(path, error))
        return false;
    juce::WavAudioFormat wav;
    auto stream = file.createStream();
    // The writer takes the stream over only if it is created. Until then the unique_ptr keeps it,
    // so a failure frees it once; after success it must be released, or it would be deleted twice.
    writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
    {
        file.discard();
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
        // Closes the writer too, so nothing more can be written before another open().
        discard();
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    return true;
}

bool WavFileWriter::complete(std::string& error)
{
    // Valid only between open() and the first failure or completion, since each of those drops the
    // writer.
    jassert(writer != nullptr);
    // The header gets its sizes as the writer closes; the file knows whether every write went through.
    const bool flushed = writer->flush();
    writer.reset();
    // Asked after the writer is gone, because closing it writes to the file once more and that
    // write can fail as well.
    if (!flushed || file.failed())
    {
        discard();
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    return file.settle(error);
}

bool WavFileWriter::commit(std::string& error)
{
    return file.commit(error);
}

bool WavFileWriter::finish(std::string& error)
{
    // A file that could not be completed is never committed, so an earlier file of that name is
    // left alone.
    return complete(error) && commit(error);
}

void WavFileWriter::discard()
{
    // The writer goes first, as its closing still writes to the file that is then dropped.
    writer.reset();
    file.discard();
}

bool writeWavFile(const std::string& path, const Audio& audio, std::string& error)
{
    WavFileWriter writer;
    // The chain stops at the first step that fails, so the message is the one that step wrote.
    return writer.open(path, audio.sampleRate, error) &&
           writer.write(audio.samples, audio.samples.getNumSamples(), error) && writer.finish(error);
}

} // namespace Render
