#include "tools/render/TestSignal.h"

#include "dspblocks/random/RandomState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Render {

namespace {

constexpr double twoPi = 6.283185307179586;

// The renderer's own noise: the project's generator step on a private state with the
// project's seed, so the signal never depends on what else drew numbers before.
class Noise
{
public:
    explicit Noise(std::uint64_t start = Tamber::randomSeed) noexcept : state(start) {}

    float next() noexcept
    {
        state = Tamber::nextRandomState(state);
        return Tamber::bipolarOf(Tamber::randomBitsOf(state));
    }

    /** Moves on as count calls of next would. */
    void skip(std::int64_t count) noexcept
    {
        for (std::int64_t i = 0; i < count; ++i)
            state = Tamber::nextRandomState(state);
    }

    std::uint64_t current() const noexcept { return state; }

private:
    std::uint64_t state;
};

// Raised-cosine fade of a segment's edges, so no segment starts or stops with a click.
float edgeGain(std::int64_t position, std::int64_t length, std::int64_t fadeLength) noexcept
{
    const std::int64_t distance = std::min(position, length - 1 - position);
    if (distance >= fadeLength || fadeLength <= 0)
        return 1.0f;
    return static_cast<float>(0.5 - 0.5 * std::cos(3.141592653589793 * static_cast<double>(distance) / fadeLength));
}

// Drum-like hits: a falling sine for the low thump, noise with a tone for the snap,
// and differentiated noise for the tick.
enum class Hit
{
    Low,
    Snap,
    Tick
};

} // namespace

// The drum pattern, unscaled: a bar of sixteen sixteenth notes whose hits overlap. Each
// hit draws its noise, in the order the hits start, from where the hit before it
// stopped drawing, so a hit sounds the same whichever block it falls in.
class SignalGenerator::Drums
{
public:
    Drums(double rate, double tempo, std::int64_t length) : sampleRate(rate), step(60.0 / tempo / 4.0), total(length) {}

    /** Adds the next frames of the pattern to left and right. */
    void add(float* left, float* right, int frames)
    {
        const std::int64_t end = position + frames;
        startHitsBefore(end);
        // Hits add into each sample in the order they started.
        for (Sounding& hit : sounding)
            play(hit, left, right, end);
        sounding.erase(std::remove_if(sounding.begin(), sounding.end(),
                                      [](const Sounding& hit) { return hit.done == hit.length; }),
                       sounding.end());
        position = end;
    }

private:
    struct Sounding
    {
        Hit kind;
        std::int64_t start;
        std::int64_t length;
        float pan;
        Noise noise;
        std::int64_t done = 0;
        double phase = 0.0;
        float previousNoise = 0.0f;
    };

    void startHitsBefore(std::int64_t end)
    {
        for (;; ++index)
        {
            const auto start = static_cast<std::int64_t>(std::llround(index * step * sampleRate));
            if (start >= total || start >= end)
                return;
            const int inBar = index % 16;
            if (inBar == 0 || inBar == 8 || inBar == 10)
                begin(Hit::Low, start, 0.0f);
            if (inBar == 4 || inBar == 12)
                begin(Hit::Snap, start, 0.0f);
            if (inBar % 2 == 0)
                begin(Hit::Tick, start, inBar % 4 == 0 ? -0.3f : 0.3f);
        }
    }

    void begin(Hit kind, std::int64_t start, float pan)
    {
        const double seconds = kind == Hit::Low ? 0.6 : (kind == Hit::Snap ? 0.35 : 0.08);
        const auto length = std::min<std::int64_t>(static_cast<std::int64_t>(seconds * sampleRate), total - start);
        sounding.push_back(Sounding{kind, start, length, pan, noise});
        if (kind != Hit::Low)
            noise.skip(length); // one draw per sample of a snap or a tick
    }

    void play(Sounding& hit, float* left, float* right, std::int64_t end) const
    {
        std::int64_t i = hit.done;
        for (; i < hit.length && hit.start + i < end; ++i)
        {
            const double t = static_cast<double>(i) / sampleRate;
            float value = 0.0f;
            switch (hit.kind)
            {
            case Hit::Low:
            {
                const double frequency = 45.0 + 75.0 * std::exp(-t / 0.03);
                hit.phase += twoPi * frequency / sampleRate;
                value = 0.8f * static_cast<float>(std::sin(hit.phase) * std::exp(-t / 0.12));
                break;
            }
            case Hit::Snap:
                hit.phase += twoPi * 190.0 / sampleRate;
                value = static_cast<float>(0.35 * hit.noise.next() * std::exp(-t / 0.06) +
                                           0.3 * std::sin(hit.phase) * std::exp(-t / 0.08));
                break;
            case Hit::Tick:
            {
                const float white = hit.noise.next();
                value = static_cast<float>(0.2 * (white - hit.previousNoise) * std::exp(-t / 0.015));
                hit.previousNoise = white;
                break;
            }
            }
            // A short attack ramp keeps the hit from starting with a step.
            const float attack = static_cast<float>(std::min(1.0, t / 0.001));
            const auto at = static_cast<std::size_t>(hit.start + i - position);
            left[at] += value * attack * (1.0f - hit.pan);
            right[at] += value * attack * (1.0f + hit.pan);
        }
        hit.done = i;
    }

    double sampleRate;
    double step;
    std::int64_t total;
    std::int64_t position = 0;
    int index = 0;
    Noise noise;
    std::vector<Sounding> sounding;
};

SignalGenerator::SignalGenerator(SignalKind signalKind, double rate, double seconds, double tempo)
    : kind(signalKind), sampleRate(rate), total(std::max<std::int64_t>(1, std::llround(seconds * rate))),
      noiseState(Tamber::randomSeed)
{
    if (kind != SignalKind::Drums)
        return;
    // Hits overlap: the pattern is brought to a fixed peak, well clear of full scale. The
    // peak is found by playing the pattern once through a scratch block.
    Drums scan(sampleRate, tempo, total);
    juce::AudioBuffer<float> scratch(2, 4096);
    float peak = 0.0f;
    for (std::int64_t done = 0; done < total; done += scratch.getNumSamples())
    {
        const auto frames = static_cast<int>(std::min<std::int64_t>(scratch.getNumSamples(), total - done));
        scratch.clear();
        scan.add(scratch.getWritePointer(0), scratch.getWritePointer(1), frames);
        peak = std::max(peak, scratch.getMagnitude(0, frames));
    }
    if (peak > 0.0f)
        drumGain = 0.8f / peak;
    drums = std::make_unique<Drums>(sampleRate, tempo, total);
}

SignalGenerator::~SignalGenerator() = default;

std::int64_t SignalGenerator::length() const noexcept
{
    return total;
}

void SignalGenerator::next(juce::AudioBuffer<float>& block, int frames)
{
    jassert(block.getNumChannels() >= 2 && frames <= block.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        block.clear(channel, 0, frames);
    const auto playing = static_cast<int>(std::clamp<std::int64_t>(total - position, 0, frames));
    float* left = block.getWritePointer(0);
    float* right = block.getWritePointer(1);
    switch (kind)
    {
    case SignalKind::Sweep:
    {
        const double low = 20.0;
        const double high = std::min(20000.0, 0.45 * sampleRate);
        const double seconds = static_cast<double>(total) / sampleRate;
        const double logRatio = std::log(high / low);
        const auto fade = static_cast<std::int64_t>(0.02 * sampleRate);
        for (int k = 0; k < playing; ++k)
        {
            const std::int64_t i = position + k;
            const double t = static_cast<double>(i) / sampleRate;
            const double phase = twoPi * low * seconds / logRatio * (std::exp(t * logRatio / seconds) - 1.0);
            left[k] = right[k] = 0.5f * static_cast<float>(std::sin(phase)) * edgeGain(i, total, fade);
        }
        break;
    }
    case SignalKind::Noise:
    {
        // Bursts of a quarter second with silences as long between them.
        const auto burst = static_cast<std::int64_t>(0.25 * sampleRate);
        const auto fade = static_cast<std::int64_t>(0.005 * sampleRate);
        Noise noise(noiseState);
        for (int k = 0; k < playing; ++k)
        {
            const std::int64_t inPeriod = (position + k) % (2 * burst);
            const float gain = inPeriod < burst ? 0.25f * edgeGain(inPeriod, burst, fade) : 0.0f;
            left[k] = gain * noise.next();
            right[k] = gain * noise.next();
        }
        noiseState = noise.current();
        break;
    }
    case SignalKind::Drums:
        drums->add(left, right, playing);
        if (drumGain != 1.0f)
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::multiply(block.getWritePointer(channel), drumGain, playing);
        break;
    }
    position += playing;
}

juce::AudioBuffer<float> testSignal(SignalKind kind, double sampleRate, double seconds, double tempo)
{
    SignalGenerator generator(kind, sampleRate, seconds, tempo);
    juce::AudioBuffer<float> buffer(2, static_cast<int>(generator.length()));
    generator.next(buffer, buffer.getNumSamples());
    return buffer;
}

} // namespace Render
