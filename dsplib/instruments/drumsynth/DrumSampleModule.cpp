/*
 * Plays one recording per hit and shapes it a stereo sample at a time. Settings::set converts knob
 * values, start copies them, picks the recording and prepares one of two filter paths, and next
 * reads, widens, fades, filters and scales. The swing flag selects the path in both start and
 * next, so next relies on the filters that start prepared for the same copied settings.
 */
#include "dsplib/instruments/drumsynth/DrumSampleModule.h"

#include <algorithm>
#include <cmath>

#include "dsplib/instruments/drumsynth/DrumMath.h"

namespace Fenn::Q7M {

namespace {

constexpr float pi = 3.14159265f;

/** A filter frequency the sections can take at this rate: above 0 and below Nyquist
    (the "Swing" low-pass reaches 15 kHz, beyond Nyquist at low rates). */
float sectionFrequency(float hz, float rate) noexcept
{
    return std::clamp(hz, 1.0f, 0.45f * rate);
}

} // namespace

void DrumSampleModule::Settings::set(std::int32_t field, float t, float sampleRate) noexcept
{
    switch (field)
    {
    case Sample: sample = std::min(DrumMath::menuIndex(t, 16), lastSample); break;
    // The halves have different slopes and meet at 1: t = 0 gives 0.5 and t = 1 gives 2.
    case Tune: rateFactor = t < 0.5f ? 1.0f + (t - 0.5f) : 1.0f + 2.0f * (t - 0.5f); break;
    case Level: levelValue = 16.0f * t * t; break;
    case FadeIn: fadeInMs = 0.1f * std::pow(5000.0f, t); break;
    case Spike:
        // At t = 1 the spike starts at 32 with a normaliser of 1/16, so the gain falls from 2 to
        // 1/16; at t = 0 both are 1.
        spikeStart = 31.0f * t * t + 1.0f;
        normaliser = 1.0f / (15.0f * t * t + 1.0f);
        break;
    case SpikeDec: spikeCoefficient = DrumMath::glideCoefficient(-0.6f * t * 9.21f + 8.16f, sampleRate); break;
    case Hold: hold = 0.5f * t; break;
    case Decay:
        decay = std::exp(-std::exp(5.5f - 5.5f * t) / sampleRate);
        // The added 0.01 avoids a division by zero and sets the shortest ramp to 10 ms; t = 0.5
        // takes 0.51 s.
        linearStep = 1.0f / ((t + 0.01f) * sampleRate);
        break;
    case HoldDecay: decay2 = std::exp(-std::exp(5.5f - 5.5f * (0.8f * t + 0.2f)) / sampleRate); break;
    // The knee divides the saturator's input: held above 0.
    case Release: knee = std::max(1e-3f, t); break;
    case Width: width = t; break;
    // Both paths get their cutoff here, one as a ladder value and one in Hz, so switching Clip
    // needs no second pass over this knob.
    case FilterFreq:
        ladderCutoff = 1.1f * t;
        highPassFrequency = 10000.0f * t;
        break;
    case FilterReso:
        ladderResonance = t;
        highPassQ = 10.0f * t + 0.5f;
        break;
    case LevelTweak: trim = 4.0f * t * t; break;
    // Only values from about 0.69 up select "Swing"; below that, "Normal" and "Clip" both take the
    // ladder path.
    case Clip: swing = static_cast<std::int32_t>(2.9f * std::clamp(t, 0.0f, 1.0f)) == 2; break;
    case ClipLPFreq: lowPassFrequency = 10000.0f * t + 5000.0f; break;
    case ClipLPMode:
        lowPassMode = DrumMath::menuIndex(t, 4);
        linearDecay = lowPassMode == 3;
        break;
    case ClipLPReso: lowPassQ = 10.0f * t + 0.5f; break;
    default: break;
    }
}

void DrumSampleModule::start(const Settings& settings, const DrumNoiseContent& content, float sampleRate) noexcept
{
    s = settings;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    const std::int32_t index = std::clamp(s.sample, 0, lastSample);
    const DrumBand& band = content.cymbal(index);
    reader.start(&band, band.frames, 0.0f, s.rateFactor * 44100.0f / rate, index < loopingSamples);
    fade = 0.0f;
    fadeStep = s.fadeInMs > 0.0f ? 1.0f / (s.fadeInMs * 0.001f * rate) : 1.0f;
    spike = s.spikeStart;
    outputLevel = s.levelValue * s.trim * s.normaliser;
    laddersRun = false;
    thirdStage = false;
    if (s.swing)
    {
        const float lowW = 2.0f * pi * sectionFrequency(s.lowPassFrequency, rate) / rate;
        // The second argument is sin(w) / (2Q). The knobs give a Q of at least 0.5, which keeps
        // the divisor above zero.
        lowPass.setDesign(Tamber::Dsp::cookbookLowPass(std::cos(lowW), std::sin(lowW) / (2.0f * s.lowPassQ)));
        const float highW = 2.0f * pi * sectionFrequency(s.highPassFrequency, rate) / rate;
        highPass.setDesign(Tamber::Dsp::cookbookHighPass(std::cos(highW), std::sin(highW) / (2.0f * s.highPassQ)));
        // The delays are emptied so that no tail of the previous hit sounds in this one.
        lowPass.clear();
        highPass.clear();
        thirdStage = s.lowPassMode != 2;
        if (thirdStage)
        {
            // A first-order high-pass at the same frequency steepens the slope.
            const float p = -std::sin(0.25f * pi - 0.5f * highW) / std::sin(0.25f * pi + 0.5f * highW);
            // b1 = -b0 makes the filter block a constant input. At a quarter of the sample rate p
            // is 0, which gives 0.5 and -0.5.
            firstOrder.b0 = 0.5f * (1.0f - p);
            firstOrder.b1 = -firstOrder.b0;
            firstOrder.b2 = 0.0f;
            firstOrder.a1 = -p;
            firstOrder.a2 = 0.0f;
            firstOrder.clear();
        }
    }
    else
    {
        DrumLadderFilter::Settings f;
        f.tap = DrumLadderFilter::HighPass;
        f.cutoff = s.ladderCutoff;
        f.resonance = s.ladderResonance;
        f.mono = s.width < 0.01f;
        ladders[0].setup(f, rate);
        ladders[1].setup(f, rate);
        // At a cutoff of 0 the ladders are skipped and the sound passes unfiltered.
        laddersRun = s.ladderCutoff > 0.0f;
    }
}

void DrumSampleModule::next(float v, float& left, float& right) noexcept
{
    float l = 0.0f;
    float r = 0.0f;
    reader.nextFrame(l, r);
    if (s.width >= 0.01f)
    {
        // Width 1 returns l and r unchanged; smaller widths pull both towards their mean.
        const float side = s.width * (l - r);
        const float mid = l + r;
        left = 0.5f * (side + mid);
        right = 0.5f * (mid - side);
    }
    else
    {
        left = right = l;
    }

    fade += fadeStep;
    // Set to exactly 1, because isFadedIn compares for equality.
    if (fade > 1.0f)
    {
        fade = 1.0f;
        fadeStep = 0.0f;
    }
    const float a = fade * v;

    if (s.swing)
    {
        const float b = s.knee;
        // A soft clipper centred on the knee b, with output between 0 and 2b. For b = 0.5 an input
        // of 1 gives about 0.985 and silence about 0.146; the high-pass that follows removes such
        // a constant offset.
        auto shape = [b](float x) {
            const float c = 2.5f * x - b;
            const float ratio = c / b;
            return c / std::sqrt(ratio * ratio + 1.0f) + b;
        };
        // The level is applied after the shaper, so the fade and the voice's decay do not change
        // how hard it is driven.
        left = shape(left) * a;
        right = shape(right) * a;
        left = highPass.process(0, lowPass.process(0, left));
        right = highPass.process(1, lowPass.process(1, right));
        if (thirdStage)
        {
            left = firstOrder.process(0, left);
            right = firstOrder.process(1, right);
        }
    }
    else
    {
        left *= a;
        right *= a;
        if (laddersRun)
        {
            ladders[0].processStereo(left, right);
            ladders[1].processStereo(left, right);
        }
    }

    // The spike comes after the saturator and the filters, so it changes loudness but not tone.
    const float gain = outputLevel * spike;
    left *= gain;
    right *= gain;
    spike += (1.0f - spike) * s.spikeCoefficient;
}

} // namespace Fenn::Q7M
