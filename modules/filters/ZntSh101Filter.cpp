#include "modules/filters/ZntSh101Filter.h"

#include "dspblocks/random/RandomState.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/shared/SubStepVoiceClasses.h"

#include <cassert>

namespace Znt::Filter {

namespace {

using Fenn::Q7M::SH101::Sh101Filter;
using Lanes = VSimd<float, 2>;

// The input is driven into the core 5.3 times hotter and scaled back after it: how hard
// full scale pushes the clipped resonance loop.
constexpr float inputGain = 5.3f;
constexpr float outputGain = 0.18867923f; // 1 / 5.3
// The clipping law of the resonance loop: offset and its reciprocal.
constexpr float clipOffset = 0.55f;
constexpr float clipScale = 1.8181818f;
// The response is measured at half of full scale into the core (5.3 × 0.5) and scaled back.
constexpr float responseImpulse = 2.65f;
constexpr float responseScale = 0.37735847f; // 1 / 2.65

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntSh101Filter::ZntSh101FilterSettings>& ZntSh101Filter::ZntSh101FilterSettings::fields()
{
    using S = ZntSh101FilterSettings;
    static const SettingsFields<S> table{
        field("oversample", &S::oversample, 1, oneOf(0, 2, "oversampling")),
        field("cutoffOffset", &S::cutoffOffset, 12.0f),
        field("cutoffApproximation", &S::cutoffApproximation, true),
        field("cutoffSmoothingTimeMs", &S::cutoffSmoothingTimeMs, 50.0f),
        field("rezSmoothingTimeMs", &S::rezSmoothingTimeMs, 20.0f),
        field("xfadeSmoothingTimeMs", &S::xfadeSmoothingTimeMs, 20.0f),
    };
    return table;
}

// Module -------------------------------------------------------------------------------------------------

ZntSh101Filter::ZntSh101Filter(InstrumentContext* instrument, const std::string& name)
    : NoteCutoffFilter(instrument, name)
{
    setDataVersion(1);
    setSettings(std::make_unique<ZntSh101FilterSettings>());
}

ZntSh101Filter::~ZntSh101Filter() = default;

std::string ZntSh101Filter::getParameterName(int index)
{
    static const std::string names[] = {"Cutoff", "Rez", "12dB"};
    if (index >= Cutoff && index < NumParameters)
        return names[index - Cutoff];
    return ZntFilter::getParameterName(index);
}

float ZntSh101Filter::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff:
    case Rez: return 0.5f;
    case TwelveDb: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

Tamber::IVoiceManager* ZntSh101Filter::createVoiceManager()
{
    const auto& settings = filterSettings();
    return makeSubStepVoiceManager<Sh101Filter, Lanes>(
        settings.oversample, settings.cutoffApproximation,
        [this](auto core) { return makeVoiceManager<Voice<typename decltype(core)::type>>(this, 2); });
}

void ZntSh101Filter::computeImpulseResponse(std::vector<float>& buffer)
{
    if (buffer.empty())
        return;
    Sh101Filter<float, 2, false> core;
    // The stored Rez itself, without the voices' scaling, and no noise.
    core.setCoefficients(cutoffToFrequency(getParameter(Cutoff)) * getInverseSampleRate(), getParameter(Rez));
    const float m = getParameter(TwelveDb);
    buffer[0] = core.process(responseImpulse, clipOffset, clipScale, m) * responseScale;
    for (std::size_t i = 1; i < buffer.size(); ++i)
        buffer[i] = core.process(0.0f, clipOffset, clipScale, m) * responseScale;
}

// Voices ---------------------------------------------------------------------------------------------------

template <class Core>
bool ZntSh101Filter::Voice<Core>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    applyPendingReset();
    const float wet = getWorkingValue(DryWet);
    const bool cutoffGlides = !cutoff.isSettled();
    const bool resonanceGlides = !resonance.isSettled();
    const bool mixGlides = !mix.isSettled();
    const bool coefficientsGlide = cutoffGlides || resonanceGlides;

    // The shared generator is read once and written back once: the noise costs no
    // atomic operation per sample.
    std::uint64_t random = Tamber::randomState.load(std::memory_order_relaxed);
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    // The core in a local copy for the block, written back once, so that its state stays
    // in registers (the outputs cannot alias the copy).
    Core local = core;
    for (int i = 0; i < frames; ++i)
    {
        if (coefficientsGlide)
        {
            if (cutoffGlides)
                cutoff.step();
            if (resonanceGlides)
                resonance.step();
            local.setCoefficients(cutoff.getCurrent(), resonance.getCurrent());
        }
        random = Tamber::nextRandomState(random);
        const float noise = Tamber::bipolarOf(Tamber::randomBitsOf(random)) * noiseLevel;
        // Inputs may be the output buffers: read both before writing. Denormal input is flushed.
        const Lanes x = (Lanes(inLeft[i], inRight[i]) + Lanes(1e-18f)) - Lanes(1e-18f);
        if (mixGlides)
            mix.step();
        const Lanes y = local.process(x * inputGain + Lanes(noise), clipOffset, clipScale, mix.getCurrent());
        const Lanes out = x + (y * outputGain - x) * wet;
        out.store(outLeft[i], outRight[i]);
    }
    core = local;
    Tamber::randomState.store(random, std::memory_order_relaxed);

    if (cutoffGlides)
        cutoff.settle();
    if (resonanceGlides)
        resonance.settle();
    if (mixGlides)
        mix.settle();
    // A glide that has just ended lands the core exactly on its targets.
    if (coefficientsGlide && cutoff.isSettled() && resonance.isSettled())
        core.setCoefficients(cutoff.getTarget(), resonance.getTarget());
    return true;
}

template <class Core>
void ZntSh101Filter::Voice<Core>::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Cutoff: setCutoffTarget(value); break;
    case Rez:
        noiseLevel = 0.001f * value;
        // Rez 1 is the loudest sustained oscillation the loop's clipping allows.
        resonance.setTarget(value * 0.9f * 0.92f);
        break;
    case TwelveDb:
        mix.setTarget(value);
        if (mix.getCoefficient() == 0.0f)
            mix.snap();
        break;
    default: break;
    }
}

template <class Core>
void ZntSh101Filter::Voice<Core>::snapGlides() noexcept
{
    snapCutoffAndResonance();
    mix.setCoefficient(
        Tamber::Dsp::Smoother::coefficientFor(filter->getXfadeSmoothingTimeMs(), filter->getSampleRate()));
    mix.snap();
    core.setCoefficients(cutoff.getTarget(), resonance.getTarget());
}

template <class Core>
void ZntSh101Filter::Voice<Core>::clearState()
{
    forgetPendingReset();
    core.reset();
    snapGlides();
}

template class ZntSh101Filter::Voice<ZntSh101Filter::StereoCore<1, true>>;
template class ZntSh101Filter::Voice<ZntSh101Filter::StereoCore<1, false>>;
template class ZntSh101Filter::Voice<ZntSh101Filter::StereoCore<2, true>>;
template class ZntSh101Filter::Voice<ZntSh101Filter::StereoCore<2, false>>;
template class ZntSh101Filter::Voice<ZntSh101Filter::StereoCore<4, true>>;
template class ZntSh101Filter::Voice<ZntSh101Filter::StereoCore<4, false>>;

} // namespace Znt::Filter
