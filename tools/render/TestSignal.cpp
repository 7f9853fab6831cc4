#include "tools/render/TestSignal.h"

#include "dspblocks/random/RandomState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Render {

namespace {

constexpr double twoPi = 6.283185307179586;

// The renderer's own noise: the project's generator step on a private state with the
// project's seed, so the signal never depends on what else drew numbers before.
class Noise
{
public:
    float next() noexcept
    {
        state = Tamber::nextRandomState(state);
        return Tamber::bipolarOf(Tamber::randomBitsOf(state));
    }

private:
    std::uint64_t state = Tamber::randomSeed;
};

// Raised-cosine fade of a segment's edges, so no segment starts or stops with a click.
float edgeGain(std::int64_t position, std::int64_t length, std::int64_t fadeLength) noexcept
{
    const std::int64_t distance = std::min(position, length - 1 - position);
    if (distance >= fadeLength || fadeLength <= 0)
        return 1.0f;
    return static_cast<float>(0.5 - 0.5 * std::cos(3.141592653589793 * static_cast<double>(distance) / fadeLength));
}

void sweep(juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const std::int64_t length = buffer.getNumSamples();
    const double low = 20.0;
    const double high = std::min(20000.0, 0.45 * sampleRate);
    const double seconds = static_cast<double>(length) / sampleRate;
    const double logRatio = std::log(high / low);
    const auto fade = static_cast<std::int64_t>(0.02 * sampleRate);
    for (std::int64_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double phase = twoPi * low * seconds / logRatio * (std::exp(t * logRatio / seconds) - 1.0);
        const float value = 0.5f * static_cast<float>(std::sin(phase)) * edgeGain(i, length, fade);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample(channel, static_cast<int>(i), value);
    }
}

void noiseBursts(juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto burst = static_cast<std::int64_t>(0.25 * sampleRate);
    const auto fade = static_cast<std::int64_t>(0.005 * sampleRate);
    Noise noise;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const std::int64_t inPeriod = i % (2 * burst);
        const float gain = inPeriod < burst ? 0.25f * edgeGain(inPeriod, burst, fade) : 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample(channel, i, gain * noise.next());
    }
}

// Adds one drum-like hit at a start sample: a falling sine for the low thump, noise
// with a tone for the snap, and differentiated noise for the tick.
enum class Hit
{
    Low,
    Snap,
    Tick
};

void addHit(juce::AudioBuffer<float>& buffer, double sampleRate, std::int64_t start, Hit hit, Noise& noise, float pan)
{
    const double seconds = hit == Hit::Low ? 0.6 : (hit == Hit::Snap ? 0.35 : 0.08);
    const auto length = std::min<std::int64_t>(static_cast<std::int64_t>(seconds * sampleRate), buffer.getNumSamples() - start);
    double phase = 0.0;
    float previousNoise = 0.0f;
    for (std::int64_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        float value = 0.0f;
        switch (hit)
        {
        case Hit::Low:
        {
            const double frequency = 45.0 + 75.0 * std::exp(-t / 0.03);
            phase += twoPi * frequency / sampleRate;
            value = 0.8f * static_cast<float>(std::sin(phase) * std::exp(-t / 0.12));
            break;
        }
        case Hit::Snap:
            phase += twoPi * 190.0 / sampleRate;
            value = static_cast<float>(0.35 * noise.next() * std::exp(-t / 0.06) + 0.3 * std::sin(phase) * std::exp(-t / 0.08));
            break;
        case Hit::Tick:
        {
            const float white = noise.next();
            value = static_cast<float>(0.2 * (white - previousNoise) * std::exp(-t / 0.015));
            previousNoise = white;
            break;
        }
        }
        // A short attack ramp keeps the hit from starting with a step.
        const float attack = static_cast<float>(std::min(1.0, t / 0.001));
        const auto index = static_cast<int>(start + i);
        buffer.addSample(0, index, value * attack * (1.0f - pan));
        buffer.addSample(1, index, value * attack * (1.0f + pan));
    }
}

void drums(juce::AudioBuffer<float>& buffer, double sampleRate, double tempo)
{
    // A bar of sixteen sixteenth notes.
    const double step = 60.0 / tempo / 4.0;
    Noise noise;
    const std::int64_t length = buffer.getNumSamples();
    for (int index = 0;; ++index)
    {
        const auto start = static_cast<std::int64_t>(std::llround(index * step * sampleRate));
        if (start >= length)
            break;
        const int position = index % 16;
        if (position == 0 || position == 8 || position == 10)
            addHit(buffer, sampleRate, start, Hit::Low, noise, 0.0f);
        if (position == 4 || position == 12)
            addHit(buffer, sampleRate, start, Hit::Snap, noise, 0.0f);
        if (position % 2 == 0)
            addHit(buffer, sampleRate, start, Hit::Tick, noise, position % 4 == 0 ? -0.3f : 0.3f);
    }
    // Hits overlap: the pattern is brought to a fixed peak, well clear of full scale.
    const float peak = buffer.getMagnitude(0, buffer.getNumSamples());
    if (peak > 0.0f)
        buffer.applyGain(0.8f / peak);
}

} // namespace

juce::AudioBuffer<float> testSignal(SignalKind kind, double sampleRate, double seconds, double tempo)
{
    const int length = std::max(1, static_cast<int>(std::lround(seconds * sampleRate)));
    juce::AudioBuffer<float> buffer(2, length);
    buffer.clear();
    switch (kind)
    {
    case SignalKind::Sweep: sweep(buffer, sampleRate); break;
    case SignalKind::Noise: noiseBursts(buffer, sampleRate); break;
    case SignalKind::Drums: drums(buffer, sampleRate, tempo); break;
    }
    return buffer;
}

} // namespace Render
