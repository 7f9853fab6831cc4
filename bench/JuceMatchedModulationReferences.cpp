/*
 * Times two rotary-speaker models on a stereo stream, one frame at a time. Both functions set up
 * their filters, delay lines and LFOs first, then hand runFrames a lambda that overwrites left and
 * right in place; the captured locals carry the sound's history from frame to frame. Both sum the
 * input to mono, split it at 800 Hz, move the bands with LFO-driven levels and delays, and build
 * two different sides from them. The first works out its modulation every 16 frames and ramps in
 * between, the second on every frame.
 */
#include "JuceMatchedModulationReferences.h"

#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using RotaryPlainLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;
using RotaryLinearLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
using RotarySvf = juce::dsp::StateVariableTPTFilter<float>;
using RotaryOnePole = juce::dsp::FirstOrderTPTFilter<float>;

// The cutoff is stored first, and prepare then works out the coefficients from it and the real
// rate. One channel is enough, as both cabinets filter a mono signal.
template <class Filter>
void prepareRotaryFilter(Filter& filter, const benchmark::State& state, float hz)
{
    filter.setCutoffFrequency(hz);
    filter.prepare(referenceSpec(state, 1));
}

/** A table LFO at hz, one channel, stepped once every `interval` frames. */
void prepareRotor(juce::dsp::Oscillator<float>& rotor, const benchmark::State& state, float hz, int interval = 1)
{
    juce::dsp::ProcessSpec spec = referenceSpec(state, 1);
    // Dividing the rate makes one step cover interval frames: at 48000 with an interval of 16 the
    // LFO is told 3000 Hz, so 6 Hz takes 500 steps, which is 8000 frames or a sixth of a second.
    spec.sampleRate /= interval;
    rotor.prepare(spec);
    rotor.setFrequency(hz, true);
}

} // namespace

void benchmarkJuceRotaryCabinet(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    RotaryOnePole driveLowPass, preLowPass;
    driveLowPass.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    preLowPass.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    prepareRotaryFilter(driveLowPass, state, 3400.0f);
    prepareRotaryFilter(preLowPass, state, 1200.0f);
    RotarySvf preFilter, crossover, hornFilter;
    preFilter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    crossover.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    hornFilter.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    prepareRotaryFilter(preFilter, state, 3000.0f);
    prepareRotaryFilter(crossover, state, 800.0f);
    prepareRotaryFilter(hornFilter, state, 2400.0f);
    RotaryLinearLine line(static_cast<int>(0.05f * rate) + 2);
    line.prepare(referenceSpec(state, 1));
    // Horn and drum at their fast speeds; their levels and delays are worked out every 16 frames.
    juce::dsp::Oscillator<float> horn([](float x) { return std::sin(x); }, 128);
    juce::dsp::Oscillator<float> drum([](float x) { return std::sin(x); }, 128);
    prepareRotor(horn, state, 6.0f, 16);
    prepareRotor(drum, state, 5.5f, 16);
    // Drive gain and amount, the mix, the two drum levels (one-pole glides) and the two
    // horn levels (ramps to the next update).
    std::array<juce::SmoothedValue<float>, 5> glides;
    for (auto& glide : glides)
    {
        glide.reset(static_cast<double>(rate), 0.05);
        glide.setCurrentAndTargetValue(0.5f);
    }
    std::array<juce::SmoothedValue<float>, 2> hornLevels;
    for (auto& level : hornLevels)
    {
        level.reset(16);
        level.setCurrentAndTargetValue(0.3f);
    }
    // At 48000 the first tap sweeps from 20.2 to 52.8 samples and the second from 25.25 to 57.9,
    // far inside the line's 2402.
    const float baseDelay = 1.0f + 0.0004f * rate;
    const float dopplerDepth = 0.00068f * rate;
    float delay0 = baseDelay, delay1 = 1.25f * baseDelay, step0 = 0.0f, step1 = 0.0f;
    int countdown = 0;
    runFrames(state, [&](float& left, float& right) {
        if (--countdown <= 0)
        {
            countdown = 16;
            const float h = horn.processSample(0.0f);
            const float d = drum.processSample(0.0f);
            const float p1 = 0.5f + 0.5f * h, p2 = 0.5f - 0.5f * h;
            // p1 and p2 add up to 1, so one horn level rises as the other falls: h = 1 gives 0.57
            // and 0.07. The 16-step ramps arrive just as the next update is due.
            hornLevels[0].setTargetValue(0.5f * p1 + 0.07f);
            hornLevels[1].setTargetValue(0.5f * p2 + 0.07f);
            // The step is taken from where the delay really is, so rounding left by the last ramp
            // is corrected instead of piling up.
            step0 = (baseDelay + dopplerDepth * p1 - delay0) / 16.0f;
            step1 = (1.25f * baseDelay + dopplerDepth * p2 - delay1) / 16.0f;
            glides[3].setTargetValue(0.35f + 0.3f * d);
            glides[4].setTargetValue(0.35f - 0.3f * d);
        }
        const float gain = glides[0].getNextValue();
        const float amount = glides[1].getNextValue();
        const float wet = glides[2].getNextValue();
        const float drum0 = glides[3].getNextValue();
        const float drum1 = glides[4].getNextValue();

        // Amplifier: a cubic clip mixed in through a low-pass, then the cabinet's pre-filter.
        const float u = 2.0f * (left + right);
        // v - v³/12 has zero slope at ±2, where it gives ±1.333, so the clamp joins the curve
        // without a corner and keeps the cubic from turning back.
        const float v = std::clamp(gain * u, -2.0f, 2.0f);
        const float w = u + amount * driveLowPass.processSample(0, v - v * v * v / 12.0f - u);
        const float shaped = preLowPass.processSample(0, preFilter.processSample(0, w));

        // Crossover: the low band to the drum, the rest through the horn filter into the line.
        const float low = crossover.processSample(0, shaped);
        const float hornBand = hornFilter.processSample(0, shaped - low);
        line.pushSample(0, hornBand);
        delay0 += step0;
        delay1 += step1;
        // The first read leaves the read position alone and the second moves it. One push must be
        // matched by one move, or the taps drift away from the write position.
        const float t1 = line.popSample(0, delay0, false);
        const float t2 = line.popSample(0, delay1, true);

        const float amp0 = hornLevels[0].getNextValue();
        const float amp1 = hornLevels[1].getNextValue();
        const float direct = 0.1f * hornBand;
        const float j = 0.15f * t2 + (direct + t1) * amp0 + drum0 * low;
        const float e = 0.15f * t1 + (direct + t2) * amp1 + drum1 * low;
        // Widens by cross-subtraction: j = 1 and e = 0 come out as 1.15 and -0.15, and the sum of
        // the two sides stays the same.
        const float spread = (e - j) * -0.15f;
        left += (j + spread - left) * wet;
        right += (e - spread - right) * wet;
    });
}

void benchmarkJuceRotaryBands(benchmark::State& state)
{
    const auto rate = static_cast<float>(state.range(0));
    RotarySvf split, hornFilter;
    split.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    hornFilter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    prepareRotaryFilter(split, state, 800.0f);
    prepareRotaryFilter(hornFilter, state, 4000.0f);
    // The four modulated bands, one channel each, and the two cross delays.
    RotaryLinearLine bands(static_cast<int>(rate));
    bands.prepare(referenceSpec(state, 4));
    RotaryPlainLine cross(static_cast<int>(0.04f * rate) + 1);
    cross.prepare(referenceSpec(state, 2));
    const float cross40 = 0.04f * rate - 1.0f, cross35 = 0.035f * rate - 1.0f;
    // The table is filled from -pi to pi, so the LFO spans 0 to 1 and starts at 1.
    const auto triangle = [](float x) { return std::abs(x) / juce::MathConstants<float>::pi; };
    std::array<juce::dsp::Oscillator<float>, 4> modulators{
        juce::dsp::Oscillator<float>(triangle, 128), juce::dsp::Oscillator<float>(triangle, 128),
        juce::dsp::Oscillator<float>(triangle, 128), juce::dsp::Oscillator<float>(triangle, 128)};
    // The four share one rate and one start, so a, b, c and d move together; the opposite signs
    // below make the two sides differ.
    for (auto& modulator : modulators)
        prepareRotor(modulator, state, 0.67f);
    const float samplesPerMs = 0.001f * rate;
    runFrames(state, [&](float& left, float& right) {
        const float x = (left + right) * 0.1f;
        const float low = 0.375f * split.processSample(0, x);
        const float horn = hornFilter.processSample(0, x - low);

        const float a = modulators[0].processSample(0.0f);
        const float b = modulators[1].processSample(0.0f);
        const float c = modulators[2].processSample(0.0f);
        const float d = modulators[3].processSample(0.0f);
        const float hornA = (2.0f - 0.6f * a) * horn;
        const float hornB = (1.0f + 0.6f * b) * horn;
        const float lowA = (2.0f + 1.9f * (1.0f - c)) * low;
        const float lowB = (2.0f + 1.9f * d) * low;

        // Read before this frame's push, the delay still counts frames back: at 48000 cross40 is
        // 1919, the value pushed 1919 frames ago.
        const float d40 = cross.popSample(0, cross40);
        const float d35 = cross.popSample(1, cross35);
        cross.pushSample(0, hornA + lowA - 0.5f * hornB);
        cross.pushSample(1, hornB + lowB - 0.5f * hornA);

        bands.pushSample(0, hornA);
        bands.pushSample(1, hornB);
        bands.pushSample(2, lowA);
        bands.pushSample(3, lowB);
        // The LFOs sweep the horn taps over 3.4 to 4 ms and 4 to 4.6 ms, and the low taps over 20
        // to 21 ms and 25 to 26 ms.
        const float tapHornA = bands.popSample(0, (4.0f - 0.6f * a) * samplesPerMs);
        const float tapHornB = bands.popSample(1, (4.0f + 0.6f * b) * samplesPerMs);
        const float tapLowA = bands.popSample(2, (21.0f - c) * samplesPerMs);
        const float tapLowB = bands.popSample(3, (25.0f + d) * samplesPerMs);

        const float sideA = 0.3f * hornA + 1.5f * d40 + tapHornA + tapLowA;
        const float sideB = 0.3f * hornB - 1.5f * d35 + tapHornB + tapLowB;
        left += 0.5f * (0.75f * sideA + sideB - left);
        right += 0.5f * (sideA + 0.75f * sideB - right);
    });
}
