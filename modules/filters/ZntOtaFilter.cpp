/*
 * Runs a two-channel state-variable filter over audio blocks, with its mode, slope, sub-step count
 * and sine form chosen outside the sample loop. The settings fix the core class when the voice
 * manager is built, while mode, slope and mono path are chosen at the start of each block. Cutoff
 * and resonance changes arrive as glide targets, and the block loop steps those glides and
 * recomputes the core's coefficients while either one moves. A clear silences the core and snaps
 * the glides to their targets. The response curve comes from a separate temporary core, so it
 * leaves the voices' state alone.
 */
#include "modules/filters/ZntOtaFilter.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/shared/SubStepVoiceClasses.h"

#include <cassert>

namespace Znt::Filter {

namespace {

using Tamber::Dsp::DualSvfOutputs;
using Tamber::Dsp::DualSvfWithFeedback;

// Indexed directly by the result of modeOf, so the order must match the Mode enumerators and the
// count must match the 3 given to selectorIndex.
const char* const modeNames[] = {"LP", "HP", "BP"};

// At 24 dB the resonance reaches the core scaled down: two resonant stages in series
// ring far more than one.
constexpr float steepResonanceScale = 0.7f;

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntOtaFilter::ZntOtaFilterSettings>& ZntOtaFilter::ZntOtaFilterSettings::fields()
{
    using S = ZntOtaFilterSettings;
    static const SettingsFields<S> table{
        field("monoInput", &S::monoInput, false),
        field("oversample", &S::oversample, 1, oneOf(0, 2, "oversampling")),
        field("cutoffOffset", &S::cutoffOffset, 12.0f),
        field("cutoffApproximation", &S::cutoffApproximation, true),
        field("cutoffSmoothingTimeMs", &S::cutoffSmoothingTimeMs, 50.0f),
        field("rezSmoothingTimeMs", &S::rezSmoothingTimeMs, 20.0f),
    };
    return table;
}

// Module -------------------------------------------------------------------------------------------------

ZntOtaFilter::ZntOtaFilter(InstrumentContext* instrument, const std::string& name) : NoteCutoffFilter(instrument, name)
{
    setDataVersion(1);
    // createVoiceManager and isMonoInput read their values through filterSettings(), so the
    // settings object is installed during construction.
    setSettings(std::make_unique<ZntOtaFilterSettings>());
}

ZntOtaFilter::~ZntOtaFilter() = default;

std::string ZntOtaFilter::getParameterName(int index)
{
    static const std::string names[] = {"Cutoff", "Rez", "12dB", "Mode"};
    // The table starts at Cutoff, which is 5: index 7 reads names[2], "12dB". Indices outside the
    // filter's own range go to the base class.
    if (index >= Cutoff && index < NumParameters)
        return names[index - Cutoff];
    return ZntFilter::getParameterName(index);
}

float ZntOtaFilter::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff:
    case Rez: return 0.5f;
    // Zero leaves the switch off, which selects the 24 dB slope, and picks the first mode,
    // low-pass.
    case TwelveDb:
    case Mode: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

std::string ZntOtaFilter::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case TwelveDb: return Tamber::Dsp::switchIsOn(value) ? "ON" : "OFF";
    case Mode: return modeNames[modeOf(value)];
    default: return NoteCutoffFilter::getParameterDisplay(index, value);
    }
}

DualSvfOutputs::Mode ZntOtaFilter::modeOf(float value) noexcept
{
    // A script may set any value: beyond 0..1 it selects the nearest end, never no mode.
    return static_cast<DualSvfOutputs::Mode>(Tamber::Dsp::selectorIndex(value, 3));
}

Tamber::IVoiceManager* ZntOtaFilter::createVoiceManager()
{
    const auto& settings = filterSettings();
    // The lambda receives a tag object whose nested type names the chosen core, so a run-time
    // setting ends in a compile-time voice class.
    return makeSubStepVoiceManager<DualSvfWithFeedback, float>(
        settings.oversample, settings.cutoffApproximation,
        [this](auto core) { return makeVoiceManager<Voice<typename decltype(core)::type>>(this, 2); });
}

void ZntOtaFilter::computeImpulseResponse(std::vector<float>& buffer)
{
    if (buffer.empty())
        return;
    DualSvfWithFeedback<float, 4, true> core;
    // The cutoff is passed as a fraction of the sample rate: 1000 Hz at 48000 Hz gives about
    // 0.0208.
    core.updateCoefficients(cutoffToFrequency(getParameter(Cutoff)) * getInverseSampleRate(), getParameter(Rez));
    const DualSvfOutputs::Mode mode = modeOf(getParameter(Mode));
    const DualSvfOutputs::Slope slope =
        Tamber::Dsp::switchIsOn(getParameter(TwelveDb)) ? DualSvfOutputs::TwelveDb : DualSvfOutputs::TwentyFourDb;
    // A single 1 followed by zeros; the core keeps its state between calls, so the samples must be
    // computed in order. The write to buffer[0] is why an empty buffer returns early.
    buffer[0] = core.processMono(mode, slope, 1.0f);
    for (std::size_t i = 1; i < buffer.size(); ++i)
        buffer[i] = core.processMono(mode, slope, 0.0f);
}

// Voices ---------------------------------------------------------------------------------------------------

template <class Core>
bool ZntOtaFilter::Voice<Core>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    // clearState rewrites the mono flag, the core and the glides, so a pending reset has to be
    // dealt with before any of them is read below.
    applyPendingReset();
    const float mix = getWorkingValue(DryWet);
    // Mode, slope and path are fixed for the block: one loop each, no branch on them per sample.
    const auto withMode = [&]<DualSvfOutputs::Slope S, bool Mono>() {
        switch (modeOf(getWorkingValue(Mode)))
        {
        case DualSvfOutputs::HighPass:
            renderBlock<DualSvfOutputs::HighPass, S, Mono>(inputs, outputs, offset, frames, mix);
            break;
        case DualSvfOutputs::BandPass:
            renderBlock<DualSvfOutputs::BandPass, S, Mono>(inputs, outputs, offset, frames, mix);
            break;
        default: renderBlock<DualSvfOutputs::LowPass, S, Mono>(inputs, outputs, offset, frames, mix); break;
        }
    };
    // Together the two lambdas turn run-time choices into template arguments: three modes, two
    // slopes and two paths give twelve block loops per core class.
    const auto withSlope = [&]<bool Mono>() {
        if (twelveDb)
            withMode.template operator()<DualSvfOutputs::TwelveDb, Mono>();
        else
            withMode.template operator()<DualSvfOutputs::TwentyFourDb, Mono>();
    };
    if (mono)
        withSlope.template operator()<true>();
    else
        withSlope.template operator()<false>();
    return true;
}

template <class Core>
template <DualSvfOutputs::Mode M, DualSvfOutputs::Slope S, bool Mono>
void ZntOtaFilter::Voice<Core>::renderBlock(float** inputs, float** outputs, int offset, int frames, float mix) noexcept
{
    // Sampled once before the loop, so that the same glides that are stepped per sample are
    // settled afterwards.
    const bool cutoffGlides = !cutoff.isSettled();
    const bool resonanceGlides = !resonance.isSettled();
    const bool glides = cutoffGlides || resonanceGlides;

    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    // Both channels go through the core as the two lanes of one register, its state held
    // in registers for the block.
    using Lanes = typename Core::Lanes;
    // Only the stereo path uses this copy of the state; processMono works on the state inside the
    // core. The copy must be stored back after the loop, or the next block would resume from old
    // state.
    typename Core::StereoState lanes{};
    if constexpr (!Mono)
        lanes = core.loadStereo();
    const Lanes wet(mix);
    for (int i = 0; i < frames; ++i)
    {
        if (glides)
        {
            if (cutoffGlides)
                cutoff.step();
            if (resonanceGlides)
                resonance.step();
            // One update serves both glides, after both have stepped; a glide that is at rest just
            // supplies its constant value.
            core.updateCoefficients(cutoff.getCurrent(), resonance.getCurrent());
        }
        // Inputs may be the output buffers: read both before writing.
        const float left = inLeft[i];
        if constexpr (Mono)
        {
            const float y = core.template processMono<M, S>(left);
            // Mix 0 gives the dry input and 1 the filtered signal: with input 0.2, filtered 0.6
            // and mix 0.25 both outputs get 0.3.
            outLeft[i] = outRight[i] = left + mix * (y - left);
        }
        else
        {
            const Lanes x(left, inRight[i]);
            const Lanes y = core.template processStereo<M, S>(x, lanes);
            (x + wet * (y - x)).store(outLeft[i], outRight[i]);
        }
    }
    if constexpr (!Mono)
        core.storeStereo(lanes);

    if (cutoffGlides)
        cutoff.settle();
    if (resonanceGlides)
        resonance.settle();
    // A glide that has just ended lands the core exactly on its targets.
    if (glides && cutoff.isSettled() && resonance.isSettled())
        core.updateCoefficients(cutoff.getTarget(), resonance.getTarget());
}

template <class Core>
void ZntOtaFilter::Voice<Core>::setParameter(int index, float value, float previous)
{
    // Mode has no case below because render reads its working value at every block.
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Cutoff: setCutoffTarget(value); break;
    case Rez: setResonanceTarget(value); break;
    case TwelveDb:
        // The flag is updated before setResonanceTarget runs, since that method reads it to choose
        // the scale.
        twelveDb = Tamber::Dsp::switchIsOn(value);
        // The 24 dB scaling follows the switch at once: a slope change never glides the resonance.
        setResonanceTarget(getWorkingValue(Rez));
        resonance.snap();
        break;
    default: break;
    }
}

// Every resonance target passes through here, so the scaling cannot differ between a Rez change
// and a slope change. Rez 0.8 becomes 0.56 at 24 dB and stays 0.8 at 12 dB.
template <class Core>
void ZntOtaFilter::Voice<Core>::setResonanceTarget(float value) noexcept
{
    resonance.setTarget(twelveDb ? value : value * steepResonanceScale);
}

template <class Core>
void ZntOtaFilter::Voice<Core>::snapGlides() noexcept
{
    snapCutoffAndResonance();
    // render leaves the coefficients alone while both glides are settled, so the snapped values
    // are handed to the core here.
    core.updateCoefficients(cutoff.getTarget(), resonance.getTarget());
}

template <class Core>
void ZntOtaFilter::Voice<Core>::clearState()
{
    forgetPendingReset();
    // The voice keeps its own copy of the setting, so a changed monoInput takes effect at the next
    // clear, not in the middle of a sound.
    mono = filter->isMonoInput();
    core.reset();
    snapGlides();
}

// The member templates are defined only in this source file; instantiating all six core forms here
// lets other code link against them.
template class ZntOtaFilter::Voice<DualSvfWithFeedback<float, 1, true>>;
template class ZntOtaFilter::Voice<DualSvfWithFeedback<float, 1, false>>;
template class ZntOtaFilter::Voice<DualSvfWithFeedback<float, 2, true>>;
template class ZntOtaFilter::Voice<DualSvfWithFeedback<float, 2, false>>;
template class ZntOtaFilter::Voice<DualSvfWithFeedback<float, 4, true>>;
template class ZntOtaFilter::Voice<DualSvfWithFeedback<float, 4, false>>;

} // namespace Znt::Filter
