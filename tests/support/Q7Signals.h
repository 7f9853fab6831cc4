#pragma once

#include <cstdint>
#include <vector>

namespace TestSupport {

/** The sample rate most of the library's tests run at. */
inline constexpr float rate = 44100.0f;
/** The same rate in double precision, for tests that compute frequencies with it. */
inline constexpr double rateHz = 44100.0;

/**
    Multi-channel audio for the effect bench: one vector per channel, plus the
    channel-pointer array that kxDSP::process takes.
*/
class Q7AudioBuffer
{
public:
    Q7AudioBuffer() = default;
    Q7AudioBuffer(int numChannels, std::int64_t numFrames);

    /** Every channel a copy of signal. */
    static Q7AudioBuffer fromSignal(const std::vector<float>& signal, int numChannels);

    /** One channel per signal; shorter signals are padded with silence. */
    static Q7AudioBuffer fromChannels(const std::vector<std::vector<float>>& channels);

    int numChannels() const { return static_cast<int>(data_.size()); }
    std::int64_t numFrames() const { return frames_; }

    std::vector<float>& channel(int c) { return data_.at(static_cast<std::size_t>(c)); }
    const std::vector<float>& channel(int c) const { return data_.at(static_cast<std::size_t>(c)); }

    /** The channel pointers; valid until the buffer is changed in size, copied or moved. */
    float** pointers();

    void fill(float value);

private:
    std::vector<std::vector<float>> data_;
    std::vector<float*> pointers_;
    std::int64_t frames_ = 0;
};

/** Test signals and measurements. Generators are deterministic. */
namespace Q7Signals {

/** Zeros with one sample of amplitude at position. */
std::vector<float> impulse(std::int64_t frames, std::int64_t position = 0, float amplitude = 1.0f);

/** amplitude × sin(2π f t + phase). */
std::vector<float> sine(std::int64_t frames, double frequency, double sampleRate, float amplitude = 0.5f,
                        double phase = 0.0);

/** A tone of a given period in samples with its second and third harmonics at 0.4 and 0.2
    (a voice rather than a test tone), for pitch and period finders. */
std::vector<float> periodicTone(std::int64_t frames, double period, float amplitude = 0.5f);

/** Exponential sweep from startFrequency to endFrequency over the whole length. */
std::vector<float> sweep(std::int64_t frames, double startFrequency, double endFrequency, double sampleRate,
                         float amplitude = 0.5f);

/** Uniform white noise in -amplitude..amplitude; the same seed gives the same noise. */
std::vector<float> noise(std::int64_t frames, float amplitude = 0.5f, std::uint32_t seed = 1);

std::vector<float> silence(std::int64_t frames);

/** Samples begin .. begin + count - 1 (cut at the end). */
std::vector<float> slice(const std::vector<float>& signal, std::int64_t begin, std::int64_t count);

/** Largest magnitude. */
float peak(const std::vector<float>& signal);

/** Root mean square (0 for an empty signal). */
float rms(const std::vector<float>& signal);

/** Largest difference sample by sample; infinity when the lengths differ. */
float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b);

/** Largest difference over every channel; infinity when the shapes differ. */
float maxAbsDifference(const Q7AudioBuffer& a, const Q7AudioBuffer& b);

/** The first sample whose bits differ (a NaN equals only the same NaN), or -1 when the
    two are the same bit for bit; the shorter length when only the lengths differ. */
std::int64_t firstBitDifference(const std::vector<float>& a, const std::vector<float>& b);

/** Amplitude of the frequency's sinusoid in the signal (Goertzel over the whole length;
    use a length that holds a whole number of periods for an exact reading). */
float toneAmplitude(const std::vector<float>& signal, double frequency, double sampleRate);

/** 20 log10(a / b); -inf for a = 0. */
double decibels(double a, double b);

/** Whether every sample is finite. */
bool allFinite(const std::vector<float>& signal);

/** Whether every magnitude is at most threshold. */
bool isSilent(const std::vector<float>& signal, float threshold = 1e-6f);

/** Index of the first sample whose magnitude is above threshold, -1 when none. */
std::int64_t firstAbove(const std::vector<float>& signal, float threshold);

} // namespace Q7Signals

} // namespace TestSupport
