#include "tools/render/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

namespace Render {

namespace {

// Longer input than this is surely a mistake (an hour of stereo float is 1.4 GB).
constexpr double longestInputSeconds = 3600.0;

juce::File fileAt(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

} // namespace

bool readAudioFile(const std::string& path, Audio& audio, std::string& error)
{
    const juce::File file = fileAt(path);
    if (!file.existsAsFile())
    {
        error = "input file not found: " + path;
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = "cannot read " + path + ": not an audio file this renderer reads (WAV, AIFF, FLAC, Ogg Vorbis)";
        return false;
    }
    if (reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->sampleRate <= 0.0)
    {
        error = "the input file holds no audio: " + path;
        return false;
    }
    if (static_cast<double>(reader->lengthInSamples) > longestInputSeconds * reader->sampleRate)
    {
        error = "the input file is longer than an hour: " + path;
        return false;
    }
    const auto length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> samples(static_cast<int>(reader->numChannels), length);
    if (!reader->read(&samples, 0, length, 0, true, true))
    {
        error = "cannot read the audio of " + path + " (damaged or truncated)";
        return false;
    }
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize(2, length);
    audio.samples.copyFrom(0, 0, samples, 0, 0, length);
    audio.samples.copyFrom(1, 0, samples, samples.getNumChannels() > 1 ? 1 : 0, 0, length);
    return true;
}

Audio resampled(const Audio& audio, double sampleRate)
{
    if (audio.sampleRate == sampleRate)
        return audio;
    const double ratio = audio.sampleRate / sampleRate;
    const int inputLength = audio.samples.getNumSamples();
    const int length = std::max(1, static_cast<int>(std::floor(inputLength / ratio)));
    Audio result;
    result.sampleRate = sampleRate;
    result.samples.setSize(2, length);
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::WindowedSincInterpolator interpolator;
        // The interpolator reads ahead of what it writes: the input is padded with silence.
        juce::AudioBuffer<float> padded(1, inputLength + 64);
        padded.clear();
        padded.copyFrom(0, 0, audio.samples, channel, 0, inputLength);
        interpolator.process(ratio, padded.getReadPointer(0), result.samples.getWritePointer(channel), length);
    }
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

bool writeWavFile(const std::string& path, const Audio& audio, std::string& error)
{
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
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), audio.sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + path + ": no WAV writer for " + std::to_string(audio.sampleRate) + " Hz";
        return false;
    }
    stream.release(); // the writer owns the stream now
    const bool written =
        writer->writeFromAudioSampleBuffer(audio.samples, 0, audio.samples.getNumSamples()) && writer->flush();
    writer.reset();
    if (!written)
    {
        file.deleteFile();
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    return true;
}

} // namespace Render
