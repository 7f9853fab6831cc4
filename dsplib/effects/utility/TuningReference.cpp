/*
 * Synthesises a tuning tone and mixes it into the first two outputs. Parameter changes only set a
 * phase increment and a target amplitude; process runs the oscillator and eases the amplitude
 * towards the target, so level changes and switching do not click. When both amplitudes are
 * practically zero the block is skipped.
 */
#include "dsplib/effects/utility/TuningReference.h"

#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

constexpr float semitone = 0.057762265f; // ln 2 / 12
constexpr float pi = 3.14159265f;

const kxParameterTypeInt referenceType("%d", "Hz", 400, 80, 10);
const kxParameterTypeNote noteType(0, 127, "%s%d");
const kxParameterTypedB tuningReferenceLevelType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
using EffectParameterTypes::onOffType;

const kxParameterInfo referenceParameters[TuningReference::NumParameters] = {
    {"Reference", "Reference", &referenceType, nullptr, 0, 0, 0.5f, 0},
    {"Note", "Note", &noteType, nullptr, 1, 0, 0.5433f, 0},
    {"Level", "Level", &tuningReferenceLevelType, nullptr, 2, 0, 0.5f, 0},
    {"On", "Tone", &onOffType, nullptr, 3, 0, 0.0f, 0},
};

} // namespace

TuningReference::TuningReference(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(referenceParameters, NumParameters, NumParameters);
}

TuningReference::~TuningReference() = default;

float TuningReference::frequency() const noexcept
{
    const float reference = static_cast<float>(referenceType.normalisedToIndex(values[Reference]));
    const float note = static_cast<float>(noteType.normalisedToIndex(values[Note]));
    // Note 69 gives the reference itself, and 12 notes more double it: with 440 Hz, note 81 gives
    // 880 Hz.
    return reference * std::exp((note - 69.0f) * semitone);
}

// The value is ignored because each result depends on two parameters, so both are read from
// values.
void TuningReference::applyParameter(std::int64_t index, float /*value*/)
{
    switch (index)
    {
    case Level:
    // Level 1 gives 1.3, which with the wave's peak of 0.385 makes an output peak of 0.5. Off sets
    // only the target, leaving process to fade the tone out.
    case On: targetAmplitude = values[On] >= 0.5f ? 1.3f * values[Level] * values[Level] : 0.0f; break;
    case Reference:
    case Note: increment = 2.0f * frequency() * invSampleRate; break;
    default: break;
    }
}

bool TuningReference::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != keyToneOff)
        return kxDSP::setData(key, data, size);
    // Goes through the parameter, since targetAmplitude is recomputed from values[On] at the next
    // Level change.
    setParameter(On, 0.0f);
    return true;
}

bool TuningReference::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    // Cleared after the parameters are re-applied, so a tone that is on fades in again from zero.
    amplitude = 0.0f;
    phase = 0.0f;
    return true;
}

void TuningReference::process(float**, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                              std::int64_t offset) noexcept
{
    assert(outputs != nullptr && numSamples >= 0 && offset >= 0);
    std::uint64_t none = 0;
    std::uint64_t& word = flags ? *flags : none;
    // Tests the sum so that a fade-out is rendered to its end and a fade-in starts at once.
    if (targetAmplitude + amplitude < 1e-8f)
    {
        if ((word & kxProcessInputSilent) == 0)
            word &= ~kxProcessOutputSilent;
        return;
    }
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    // Above an increment of 0.02 (about 440 Hz at 44.1 kHz) the cubic blends into a
    // sine of equal peak, fully so from 0.12 up: high notes sound pure.
    const bool blend = increment >= 0.02f;
    const float k = std::fmin(1.0f, (increment - 0.02f) * 10.0f);
    // Eases the blend so that it levels off at the sine: k = 0.5 already gives 0.75.
    const float b = (2.0f - k) * k;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        phase += increment;
        if (phase > 1.0f)
            phase -= 2.0f;
        const float p = phase;
        const float cubic = p - p * p * p;
        // Both waves are zero at -1, 0 and 1 and share their sign in between, so mixing them
        // neither cancels nor jumps at the wrap.
        const float shape = blend ? (0.385f * std::sin(pi * p) - cubic) * b + cubic : cubic;
        const float value = shape * amplitude;
        amplitude += (targetAmplitude - amplitude) * smoothingStep;
        outL[i] += value;
        outR[i] += value;
    }
    word &= ~kxProcessOutputSilent;
}

} // namespace Fenn::Q7M
