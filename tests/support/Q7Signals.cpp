/*
 * Builds test signals and multichannel buffers, and measures or compares the results. The
 * generators compute each signal from their arguments alone, so a run can be repeated exactly, and
 * they treat a negative length as zero. The measuring functions take plain sample vectors, and the
 * buffer comparison applies the vector one channel by channel.
 */
#include "tests/support/Q7Signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace TestSupport {

// Negative sizes become zero. pointers_ takes its length from data_, so data_ must be declared
// first in the class; its entries stay null until pointers() fills them.
Q7AudioBuffer::Q7AudioBuffer(int numChannels, std::int64_t numFrames)
    : data_(static_cast<std::size_t>(std::max(numChannels, 0)),
            std::vector<float>(static_cast<std::size_t>(std::max<std::int64_t>(numFrames, 0)), 0.0f)),
      pointers_(data_.size(), nullptr), frames_(std::max<std::int64_t>(numFrames, 0))
{
}

Q7AudioBuffer Q7AudioBuffer::fromSignal(const std::vector<float>& signal, int numChannels)
{
    Q7AudioBuffer buffer(numChannels, static_cast<std::int64_t>(signal.size()));
    for (auto& c : buffer.data_)
        c = signal;
    return buffer;
}

// The longest channel sets the length and shorter ones end in zeros: lengths 3 and 5 give 5
// frames, with two zeros after the first channel.
Q7AudioBuffer Q7AudioBuffer::fromChannels(const std::vector<std::vector<float>>& channels)
{
    std::size_t frames = 0;
    for (const auto& c : channels)
        frames = std::max(frames, c.size());
    Q7AudioBuffer buffer(static_cast<int>(channels.size()), static_cast<std::int64_t>(frames));
    for (std::size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), buffer.data_[c].begin());
    return buffer;
}

float** Q7AudioBuffer::pointers()
{
    // Looked up afresh on each call, so the addresses match the present storage even if the buffer
    // was copied or its vectors moved.
    pointers_.resize(data_.size());
    for (std::size_t c = 0; c < data_.size(); ++c)
        pointers_[c] = data_[c].data();
    return pointers_.data();
}

void Q7AudioBuffer::fill(float value)
{
    for (auto& c : data_)
        std::fill(c.begin(), c.end(), value);
}

namespace Q7Signals {

std::vector<float> impulse(std::int64_t frames, std::int64_t position, float amplitude)
{
    std::vector<float> s(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)), 0.0f);
    // A position outside the signal leaves it all zeros.
    if (position >= 0 && position < frames)
        s[static_cast<std::size_t>(position)] = amplitude;
    return s;
}

std::vector<float> sine(std::int64_t frames, double frequency, double sampleRate, float amplitude, double phase)
{
    std::vector<float> s(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * static_cast<float>(std::sin(w * static_cast<double>(i) + phase));
    return s;
}

// The period is in samples and need not be whole. The second and third harmonics can push the peak
// past amplitude: at a phase of 1 radian the sum is about 0.84 + 0.36 + 0.03 = 1.23.
std::vector<float> periodicTone(std::int64_t frames, double period, float amplitude)
{
    std::vector<float> v(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / period;
        v[i] =
            amplitude * static_cast<float>(std::sin(phase) + 0.4 * std::sin(2.0 * phase) + 0.2 * std::sin(3.0 * phase));
    }
    return v;
}

// The frequency rises exponentially, by equal ratios in equal times: from 100 to 1600 Hz it passes
// 400 Hz halfway. Both frequencies must be above zero for the logarithm.
std::vector<float> sweep(std::int64_t frames, double startFrequency, double endFrequency, double sampleRate,
                         float amplitude)
{
    std::vector<float> s(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    if (s.empty())
        return s;
    const double duration = static_cast<double>(s.size()) / sampleRate;
    const double k = std::log(endFrequency / startFrequency);
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        // The phase is the integral of the changing frequency; using frequency times time would
        // sweep at the wrong rate. Equal frequencies make k zero, which would divide by zero,
        // hence the plain sine.
        const double phase =
            k != 0.0 ? 2.0 * std::numbers::pi * startFrequency * duration / k * (std::exp(t / duration * k) - 1.0)
                     : 2.0 * std::numbers::pi * startFrequency * t;
        s[i] = amplitude * static_cast<float>(std::sin(phase));
    }
    return s;
}

std::vector<float> noise(std::int64_t frames, float amplitude, std::uint32_t seed)
{
    std::vector<float> s(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    // A xorshift state of zero stays zero for good, so seed 0 is swapped for a fixed nonzero
    // value.
    std::uint32_t state = seed != 0 ? seed : 0x9E3779B9u;
    for (auto& x : s)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits fit a float exactly. They map 0 to -1, 8388608 to 0 and 16777215 to just
        // under 1, before amplitude is applied.
        x = amplitude * (static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return s;
}

std::vector<float> silence(std::int64_t frames)
{
    return std::vector<float>(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)), 0.0f);
}

std::vector<float> slice(const std::vector<float>& signal, std::int64_t begin, std::int64_t count)
{
    const auto size = static_cast<std::int64_t>(signal.size());
    begin = std::clamp<std::int64_t>(begin, 0, size);
    // The count runs from the clamped begin: with 10 samples, begin 8 and count 5 give the last 2,
    // while begin -2 and count 5 give samples 0 to 4.
    const std::int64_t end = std::clamp<std::int64_t>(begin + std::max<std::int64_t>(count, 0), begin, size);
    return std::vector<float>(signal.begin() + begin, signal.begin() + end);
}

float peak(const std::vector<float>& signal)
{
    float p = 0.0f;
    for (float x : signal)
        p = std::max(p, std::fabs(x));
    return p;
}

float rms(const std::vector<float>& signal)
{
    if (signal.empty())
        return 0.0f;
    double sum = 0.0;
    for (float x : signal)
        sum += static_cast<double>(x) * x;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(signal.size())));
}

float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<float>::infinity();
    float d = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const float e = std::fabs(a[i] - b[i]);
        if (!(e <= d))
            d = e; // NaN differences stay visible
    }
    return d;
}

float maxAbsDifference(const Q7AudioBuffer& a, const Q7AudioBuffer& b)
{
    if (a.numChannels() != b.numChannels() || a.numFrames() != b.numFrames())
        return std::numeric_limits<float>::infinity();
    float d = 0.0f;
    for (int c = 0; c < a.numChannels(); ++c)
    {
        const float e = maxAbsDifference(a.channel(c), b.channel(c));
        if (!(e <= d))
            d = e;
    }
    return d;
}

// Compares bit patterns, not values: 0.0 and -0.0 differ, and NaNs with the same bits match. If
// one signal is a prefix of the other, the result is the shorter length; -1 means identical.
std::int64_t firstBitDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<std::int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<std::int64_t>(common);
}

// Runs the Goertzel recurrence, which yields one frequency bin without a full transform. The scale
// of 2 / size returns a sine's own amplitude when whole cycles fit: amplitude 1 over 480 samples
// gives a magnitude of 240, and 2 * 240 / 480 = 1.
float toneAmplitude(const std::vector<float>& signal, double frequency, double sampleRate)
{
    if (signal.empty())
        return 0.0f;
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : signal)
    {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double real = s1 - s2 * std::cos(w);
    const double imaginary = s2 * std::sin(w);
    return static_cast<float>(2.0 * std::sqrt(real * real + imaginary * imaginary) /
                              static_cast<double>(signal.size()));
}

// Takes amplitudes, not powers, hence the factor 20: 0.5 against 1 gives about -6.02.
double decibels(double a, double b)
{
    if (a == 0.0)
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(a / b);
}

bool allFinite(const std::vector<float>& signal)
{
    return std::all_of(signal.begin(), signal.end(), [](float x) { return std::isfinite(x); });
}

// A sample exactly at the threshold still counts as silent, a NaN does not, and an empty signal is
// silent.
bool isSilent(const std::vector<float>& signal, float threshold)
{
    return std::all_of(signal.begin(), signal.end(), [&](float x) { return std::fabs(x) <= threshold; });
}

std::int64_t firstAbove(const std::vector<float>& signal, float threshold)
{
    // A NaN compares false here and is passed over, unlike in isSilent.
    for (std::size_t i = 0; i < signal.size(); ++i)
        if (std::fabs(signal[i]) > threshold)
            return static_cast<std::int64_t>(i);
    return -1;
}

} // namespace Q7Signals

} // namespace TestSupport
