#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

namespace Render {

/** Audio as the renderer reads and writes it: stereo samples at a rate. */
struct Audio
{
    juce::AudioBuffer<float> samples; ///< two channels
    double sampleRate = 0.0;
};

/**
 * Reads an audio file (WAV, AIFF, FLAC or Ogg Vorbis) as stereo: a mono file plays on
 * both sides, a file of more channels gives its first two. False with a message naming
 * the file when it is missing, unreadable, empty or too long.
 */
bool readAudioFile(const std::string& path, Audio& audio, std::string& error);

/** The audio at another sample rate (windowed-sinc interpolation); the same when the rates agree. */
Audio resampled(const Audio& audio, double sampleRate);

/**
 * Makes the folder a file is to be written into, when it is missing, and checks that
 * it can be written. False with a message naming the file when it cannot.
 */
bool prepareOutputFolder(const std::string& path, std::string& error);

/** Writes the audio as a 32-bit float WAV file; false with a message naming the file. */
bool writeWavFile(const std::string& path, const Audio& audio, std::string& error);

} // namespace Render
