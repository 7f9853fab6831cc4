#include "modules/effects/time/ZntWaveguide.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/context/InstrumentContext.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"
#include "modules/effects/shared/Decibels.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntWaveguide::WaveguideEffectSettings>& ZntWaveguide::WaveguideEffectSettings::fields()
{
    using S = WaveguideEffectSettings;
    static const SettingsFields<S> table{
        field("minFeedback", &S::minFeedback, -0.25f),
        field("maxFeedback", &S::maxFeedback, 0.25f),
        // The loop's gain, at most unity either way: past it the lines only grow into their clip, and
        // near the largest floats they overflow.
        field("minCoupling", &S::minCoupling, 0.9f, within(-1.0, 1.0)),
        field("maxCoupling", &S::maxCoupling, 1.0f, within(-1.0, 1.0)),
        field("minCutoff", &S::minCutoff, 10.0f),
        field("maxCutoff", &S::maxCutoff, 8000.0f),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 100.0f),
        field("pitchDezipperTime", &S::pitchDezipperTime, 100.0f),
    };
    return table;
}

// Module -----------------------------------------------------------------------------------------------

ZntWaveguide::ZntWaveguide(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<WaveguideEffectSettings>());
}

ZntWaveguide::~ZntWaveguide() = default;

std::string ZntWaveguide::getParameterName(int index)
{
    static const std::array<const char*, NumParameters - Pitch> names{"Pitch", "Damping", "Coupling", "Feedback",
                                                                      "Scaling"};
    if (index >= Pitch && index < NumParameters)
        return names[static_cast<std::size_t>(index - Pitch)];
    return ZntEffect::getParameterName(index);
}

float ZntWaveguide::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Pitch:
    case Damping: return 0.5f;
    case Coupling:
    case Feedback: return 0.0f;
    case Scaling: return 0.53333336f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

bool ZntWaveguide::isParameterBipolar(int index)
{
    const WaveguideEffectSettings& s = waveguideSettings();
    if (index == Coupling)
        return s.minCoupling + s.maxCoupling == 0.0f;
    if (index == Feedback)
        return s.minFeedback + s.maxFeedback == 0.0f;
    return false;
}

std::string ZntWaveguide::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Damping: return Tamber::formatFrequency(getCutoff(value));
    case Scaling: return gainToDecibelText(getInputGain(value));
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

bool ZntWaveguide::readState(picojson::value& in, bool fullState)
{
    const ScopedProcessingSuspension hold(instrument);
    return ZntEffect::readState(in, fullState);
}

float ZntWaveguide::getFeedbackGain(float value) const noexcept
{
    const WaveguideEffectSettings& s = waveguideSettings();
    return s.minFeedback + (s.maxFeedback - s.minFeedback) * value;
}

float ZntWaveguide::getLoopGain(float value) const noexcept
{
    const WaveguideEffectSettings& s = waveguideSettings();
    return s.minCoupling + (s.maxCoupling - s.minCoupling) * value;
}

float ZntWaveguide::getCutoff(float value) const noexcept
{
    const WaveguideEffectSettings& s = waveguideSettings();
    return s.minCutoff + (s.maxCutoff - s.minCutoff) * value;
}

float ZntWaveguide::getPitchFrequency(float value) noexcept
{
    return Tamber::TuningScale::defaultScale().noteToFrequency(127.0f * value);
}

// Rings and loops --------------------------------------------------------------------------------------

void ZntWaveguide::Voice::WaveguideLine::sizeFor(float rate)
{
    const auto needed = static_cast<std::size_t>(maxDelaySeconds * rate) + 1;
    for (DelayRing* ring : {&forward, &back})
    {
        // Rings only grow: a lower rate keeps the longer rings.
        if (ring->samples.size() >= needed)
            continue;
        ring->resize(needed + needed / 2);
    }
    sampleRate = rate;
    const float x = 20.0f / rate;
    dcCoefficient = x / (0.15915494f + x);
    dcPreviousInput = dcPreviousOutput = 0.0f;
}

void ZntWaveguide::Voice::WaveguideLine::clear() noexcept
{
    forward.clear();
    back.clear();
    returnSample = 0.0f;
    dcPreviousInput = dcPreviousOutput = 0.0f;
    lowpassOut = lowpassState = 0.0f;
}

void ZntWaveguide::Voice::WaveguideLine::setFrequency(float hz) noexcept
{
    // Two samples short of the ring: the read index (write − D − 1) then stays inside it.
    const auto longest = static_cast<float>(forward.samples.size() - 2);
    const float d = sampleRate / hz;
    delaySamples = d <= longest ? (d > 0.0f ? d : 0.0f) : longest;
    // The read position (write index) − D − 1, split once per change rather than per sample.
    const double behind = static_cast<double>(delaySamples) + 1.0;
    const double whole = std::floor(behind);
    const auto fraction = static_cast<float>(behind - whole);
    readBack = static_cast<std::int32_t>(whole) + (fraction > 0.0f ? 1 : 0);
    readFraction = fraction > 0.0f ? 1.0f - fraction : 0.0f;
}

float ZntWaveguide::Voice::WaveguideLine::step(float u, float dampingG, float dampingNorm, float offset) noexcept
{
    const float v = Tamber::Dsp::cubicClip(u + returnSample);
    forward.write(v);
    const float e = forward.tap(readBack, readFraction);
    const float x = coupling * e + offset;
    const float lp = (dampingG * x + lowpassState) * dampingNorm;
    lowpassState = 2.0f * lp - lowpassState;
    lowpassOut = lp;
    back.write(lp - 1e-24f);
    returnSample = back.tap(readBack, readFraction);
    const float y = (dcPreviousOutput + e - dcPreviousInput) * (1.0f - dcCoefficient);
    dcPreviousOutput = y;
    dcPreviousInput = e;
    return y;
}

// Voice ------------------------------------------------------------------------------------------------

ZntWaveguide::Voice::Voice(ZntWaveguide* module) : StereoVoice(module), guide(module)
{
    left.sizeFor(module->getSampleRate());
    right.sizeFor(module->getSampleRate());
}

void ZntWaveguide::Voice::applyAllParameters()
{
    left.sizeFor(guide->getSampleRate());
    right.sizeFor(guide->getSampleRate());
    Base::applyAllParameters();
}

void ZntWaveguide::Voice::setParameter(int index, float value, float previous)
{
    Base::setParameter(index, value, previous);
    switch (index)
    {
    case Pitch: pitch.setTarget(getPitchFrequency(value)); break;
    case Damping:
    {
        const float w = std::clamp(guide->getCutoff(value) / guide->getSampleRate(), 0.0f, 0.4999f);
        dampingG = static_cast<float>(std::tan(3.141592653589793 * static_cast<double>(w)));
        dampingNorm = 1.0f / (1.0f + dampingG);
        break;
    }
    case Coupling: left.coupling = right.coupling = guide->getLoopGain(value); break;
    case Scaling: inputGain = getInputGain(value); break;
    default: break;
    }
}

void ZntWaveguide::Voice::settingsChanged()
{
    // A script may change the settings while the audio thread renders this voice.
    const ScopedProcessingSuspension hold(guide->getInstrument());
    reset();
}

void ZntWaveguide::Voice::reset()
{
    const WaveguideEffectSettings& s = guide->waveguideSettings();
    const float rate = guide->getSampleRate();
    pitch.coefficient = Dezipper::coefficientFor(s.pitchDezipperTime, rate);
    pitch.snap();
    mixCoefficient = Dezipper::coefficientFor(s.dryWetDezipperTime, rate);
    Base::reset();
    lastOutLeft = lastOutRight = 0.0f;
    left.clear();
    right.clear();
    const float hz = getPitchFrequency(getWorkingValue(Pitch));
    left.setFrequency(hz);
    right.setFrequency(hz);
}

bool ZntWaveguide::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(left.forward.samples.size() >= 2 && right.forward.samples.size() >= 2);
    const float feedback = guide->getFeedbackGain(getWorkingValue(Feedback));
    if (pitch.settled)
    {
        left.setFrequency(pitch.target);
        right.setFrequency(pitch.target);
    }
    float yLeft = lastOutLeft;
    float yRight = lastOutRight;
    for (int i = offset; i < offset + frames; ++i)
    {
        const float m = settled ? mixTarget : nextMix();
        if (!pitch.settled)
        {
            const float hz = pitch.next();
            left.setFrequency(hz);
            right.setFrequency(hz);
        }
        const float inLeft = inputs[0][i];
        const float inRight = inputs[1][i];
        const float uLeft = Tamber::Dsp::cubicClip((yLeft * feedback + inLeft) * inputGain);
        const float uRight = Tamber::Dsp::cubicClip((yRight * feedback + inRight) * inputGain);
        // Opposite offsets keep both loops out of denormals.
        yLeft = left.step(uLeft, dampingG, dampingNorm, 1e-24f);
        yRight = right.step(uRight, dampingG, dampingNorm, -1e-24f);
        outputs[0][i] = inLeft + m * (yLeft - inLeft);
        outputs[1][i] = inRight + m * (yRight - inRight);
    }
    lastOutLeft = yLeft;
    lastOutRight = yRight;
    if (!settled)
        settleMix();
    if (!pitch.settled)
        pitch.settle();
    return true;
}

} // namespace Znt
