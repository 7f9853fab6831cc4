/*
 * Runs a first-order recursive filter over stereo blocks as a low-pass, a high-pass or the two in
 * series, and mixes the result with the dry input. Parameter changes arrive in the voice as a
 * glide target in cycles per sample or as a mode number. For each block, render picks one compiled
 * variant of the sample loop by mode, glide and mono input, and the loop carries the channel
 * states over to the next block. The impulse response uses the same sample step with states of its
 * own, so computing it leaves playing voices undisturbed.
 */
#include "modules/filters/OneZeroLowpassEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "framework/display/ValueTexts.h"
#include "modules/filters/shared/FixedCutoff.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace Znt {

namespace {

// Indexed by the mode number, so the order must follow FilterMode; a missing entry would compile
// and show as an empty text.
const std::array<std::string, OneZeroLowpassEffect::NumModes> modeNames = {"LowPass", "HiPass", "Bandpass"};

// The normalised frequency at which a new voice's coefficient is set.
constexpr float initialFrequency = 0.25f;

// The cutoff in cycles per sample, held at Nyquist: up to there the cubic's coefficient
// stays below 1, past it (the top of the knob at a low sample rate) it climbs beyond 2
// and the recursion runs away.
float normalisedCutoff(float value, float inverseSampleRate) noexcept
{
    // At f = 0.5 the cubic gives ((0.724 − 3.482)·0.5 + 2.897)·0.5 = 0.759.
    return std::min(fixedCutoffFrequency(value) * inverseSampleRate, 0.5f);
}

// One sample of one channel through the selected filter; the states are the channel's.
template <int FilterMode>
float rcStep(float x, float c, float& low, float& high, float& lastInput) noexcept
{
    if constexpr (FilterMode == OneZeroLowpassEffect::LowPass)
    {
        // The state covers the fraction c of its distance to the input. With c = 0.529, the value
        // at f = 0.25, a step from 0 to 1 gives 0.529, then 0.778.
        low = low + (x - low) * c;
        return low;
    }
    // Only the change of the input enters, and what is held shrinks by 1 − c per sample, so a
    // constant input fades to zero: with c = 0.529 a unit step gives 0.471, then 0.222.
    high = (high + x - lastInput) * (1.0f - c);
    // Stored after the difference is taken; stored earlier, the difference would be zero and the
    // high-pass silent.
    lastInput = x;
    if constexpr (FilterMode == OneZeroLowpassEffect::HighPass)
        return high;
    low = low + (high - low) * c;
    return low;
}

// A single 1 followed by zeros, from silent states; an empty buffer is left as it is.
template <int FilterMode>
void rcImpulse(std::vector<float>& buffer, float c) noexcept
{
    float low = 0.0f, high = 0.0f, lastInput = 0.0f;
    for (std::size_t n = 0; n < buffer.size(); ++n)
        buffer[n] = rcStep<FilterMode>(n == 0 ? 1.0f : 0.0f, c, low, high, lastInput);
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<OneZeroLowpassEffect::OneZeroLowpassSettings>&
OneZeroLowpassEffect::OneZeroLowpassSettings::fields()
{
    using S = OneZeroLowpassSettings;
    static const SettingsFields<S> table{
        field("monoInput", &S::monoInput, false),
        field("cutoffSmoothingTimeMs", &S::cutoffSmoothingTimeMs, 0.0f),
    };
    return table;
}

// Module -------------------------------------------------------------------------------------------------

OneZeroLowpassEffect::OneZeroLowpassEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setDataVersion(1);
    // filterSettings() casts the settings to this type without a check, so the object installed
    // here must be a OneZeroLowpassSettings.
    setSettings(std::make_unique<OneZeroLowpassSettings>());
}

OneZeroLowpassEffect::~OneZeroLowpassEffect() = default;

std::string OneZeroLowpassEffect::getParameterName(int index)
{
    switch (index)
    {
    case Cutoff: return "Cutoff";
    case Mode: return std::string();
    default: return ZntFilter::getParameterName(index);
    }
}

float OneZeroLowpassEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff: return 0.5f;
    case Mode: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

std::string OneZeroLowpassEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Cutoff: return Tamber::formatFrequency(fixedCutoffFrequency(value));
    case Mode: return modeNames[static_cast<std::size_t>(modeForValue(value))];
    default: return ZntFilter::getParameterDisplay(index, value);
    }
}

int OneZeroLowpassEffect::modeForValue(float value) noexcept
{
    // int(2v + 0.5) within 0..2: a stored value outside 0..1 still selects a filter.
    return static_cast<int>(Tamber::Dsp::selectorIndex(value, NumModes));
}

float OneZeroLowpassEffect::getCutoffSmoothingTimeMs() const noexcept
{
    // A negative time would give a pole above 1 and a glide that never ends.
    const float time = filterSettings().cutoffSmoothingTimeMs;
    // Returns exactly 0 for a negative time, and for NaN too, which lets setParameter compare with
    // 0 directly.
    return time > 0.0f ? time : 0.0f;
}

void OneZeroLowpassEffect::computeImpulseResponse(std::vector<float>& buffer)
{
    // Computed from the module's parameters, not from a voice, so neither a running glide nor the
    // dry/wet mix shows in the response.
    const float c = coefficientFor(normalisedCutoff(getParameter(Cutoff), getInverseSampleRate()));
    switch (modeForValue(getParameter(Mode)))
    {
    case LowPass: rcImpulse<LowPass>(buffer, c); break;
    case HighPass: rcImpulse<HighPass>(buffer, c); break;
    default: rcImpulse<BandPass>(buffer, c); break;
    }
}

// Voice ----------------------------------------------------------------------------------------------------

OneZeroLowpassEffect::Voice::Voice(OneZeroLowpassEffect* module)
    : FilterVoice(module), effect(module), coefficient(coefficientFor(initialFrequency))
{
}

// The states live in locals during the loop: the outputs are float pointers too, so writes through
// them could otherwise force the members to be reloaded for each sample.
template <int FilterMode, bool Glides, bool Mono>
void OneZeroLowpassEffect::Voice::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                      int frames, float mix) noexcept
{
    float c = coefficient;
    float low0 = lowL, high0 = highL, last0 = lastInputL;
    float low1 = lowR, high1 = highR, last1 = lastInputR;
    for (int i = 0; i < frames; ++i)
    {
        if constexpr (Glides)
            c = coefficientFor(cutoff.step());
        // Opposite offsets on the two channels keep the recursions out of denormals in silence.
        const float dryLeft = inLeft[i];
        const float x0 = dryLeft + 1e-24f;
        if constexpr (Mono)
        {
            const float y = rcStep<FilterMode>(x0, c, low0, high0, last0);
            // The right input is not read here, and the right channel's states pass through
            // unchanged.
            outLeft[i] = outRight[i] = x0 + (y - x0) * mix;
        }
        else
        {
            // Both inputs are read before an output is written: they may be the same memory.
            const float dryRight = inRight[i];
            const float x1 = dryRight - 1e-24f;
            const float y0 = rcStep<FilterMode>(x0, c, low0, high0, last0);
            const float y1 = rcStep<FilterMode>(x1, c, low1, high1, last1);
            // The dry part is the input without its offset, so a mix of 0 returns it unaltered.
            // With dry 0.8, filtered 0.4 and mix 0.25 the output is 0.7.
            outLeft[i] = dryLeft + (y0 - dryLeft) * mix;
            outRight[i] = dryRight + (y1 - dryRight) * mix;
        }
    }
    // After a glide this holds the last sample's coefficient, which the next block without a glide
    // starts from.
    coefficient = c;
    lowL = low0;
    highL = high0;
    lastInputL = last0;
    lowR = low1;
    highR = high1;
    lastInputR = last1;
}

template <bool Glides, bool Mono>
void OneZeroLowpassEffect::Voice::runMode(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                          int frames, float mix) noexcept
{
    // Chosen once per block, so the sample loop itself contains no test of the mode.
    switch (mode)
    {
    case LowPass: run<LowPass, Glides, Mono>(inLeft, inRight, outLeft, outRight, frames, mix); break;
    case HighPass: run<HighPass, Glides, Mono>(inLeft, inRight, outLeft, outRight, frames, mix); break;
    default: run<BandPass, Glides, Mono>(inLeft, inRight, outLeft, outRight, frames, mix); break;
    }
}

bool OneZeroLowpassEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    const float mix = getWorkingValue(DryWet);
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    const bool mono = effect->isMonoInput();
    const bool glides = !cutoff.isSettled();
    if (glides)
    {
        if (mono)
            runMode<true, true>(inLeft, inRight, outLeft, outRight, frames, mix);
        else
            runMode<true, false>(inLeft, inRight, outLeft, outRight, frames, mix);
        // Checked once per block, so a glide always covers whole blocks.
        cutoff.settle();
    }
    else if (mono)
    {
        runMode<false, true>(inLeft, inRight, outLeft, outRight, frames, mix);
    }
    else
    {
        runMode<false, false>(inLeft, inRight, outLeft, outRight, frames, mix);
    }
    return true;
}

void OneZeroLowpassEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == Cutoff)
    {
        // The target depends on the sample rate at the time of this call: 1000 Hz at 48000 Hz is
        // about 0.0208.
        const float frequency = normalisedCutoff(value, effect->getInverseSampleRate());
        cutoff.setTarget(frequency);
        // Without a glide time the coefficient is set here as well, so it does not wait for the
        // next rendered block.
        if (effect->getCutoffSmoothingTimeMs() == 0.0f)
            coefficient = coefficientFor(frequency);
    }
    else if (index == Mode)
    {
        mode = modeForValue(value);
    }
}

void OneZeroLowpassEffect::Voice::snapCutoff() noexcept
{
    // The glide's speed is set only here, so a new smoothing time or sample rate takes effect
    // through a snap, which clearState and applyInitialModulations both perform.
    cutoff.setCoefficient(
        Tamber::Dsp::Smoother::coefficientFor(effect->getCutoffSmoothingTimeMs(), effect->getSampleRate()));
    cutoff.snap();
    // Read after the snap, so that the coefficient belongs to the target and not to where the
    // glide stood.
    coefficient = coefficientFor(cutoff.getCurrent());
}

void OneZeroLowpassEffect::Voice::applyInitialModulations()
{
    ZntPlugin::ZntVoice::applyInitialModulations();
    // Must follow the base call, which may still move the cutoff's target; snapping first would
    // leave the new voice gliding to it.
    snapCutoff();
}

void OneZeroLowpassEffect::Voice::clearState()
{
    // The last input is cleared with the states; a leftover value would enter the high-pass's
    // first difference as a jump.
    lastInputL = lastInputR = 0.0f;
    lowL = lowR = 0.0f;
    highL = highR = 0.0f;
    snapCutoff();
}

} // namespace Znt
