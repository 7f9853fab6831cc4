#include "modules/filters/ZntKelFilter.h"

#include "framework/json/JsonMembers.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/shared/CutoffNotes.h"
#include "modules/filters/shared/SubStepVoiceClasses.h"

#include <cassert>

namespace Znt::Filter {

namespace {

using Tamber::Dsp::Z1Z324DB;

// The response is measured with a small impulse and scaled back: the input
// saturation would halve a full-scale impulse and the curve would sit 6 dB below
// what the filter does to ordinary signals (a power of two keeps the scaling exact).
constexpr float responseImpulse = 1.0f / 1024.0f;

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntKelFilter::ZntKelFilterSettings>& ZntKelFilter::ZntKelFilterSettings::fields()
{
    using S = ZntKelFilterSettings;
    static const SettingsFields<S> table{
        field("midiTuning", &S::midiTuning, true),
        field("cutoffOffset", &S::cutoffOffset, 12.0f),
        field("monoInput", &S::monoInput, false),
        field("oversample", &S::oversample, 2, oneOf(0, 2, "oversampling")),
        field("cutoffApproximation", &S::cutoffApproximation, false),
        field("cutoffSmoothingTimeMs", &S::cutoffSmoothingTimeMs, 50.0f),
        field("rezSmoothingTimeMs", &S::rezSmoothingTimeMs, 20.0f),
        // The drive multiplies the input before the saturation: 100 gives 46 dB, far past any clipping.
        field("maxDrive", &S::maxDrive, 1.0f, within(0.0, 100.0)),
    };
    return table;
}

bool ZntKelFilter::ZntKelFilterSettings::setState(picojson::value& in)
{
    TableSettings<ZntKelFilterSettings>::setState(in);
    if (Tamber::Json::member(in, "midiTuning") == nullptr)
        midiTuning = false;
    if (Tamber::Json::member(in, "cutoffOffset") == nullptr)
        cutoffOffset = 0.0f;
    return true;
}

// Module -------------------------------------------------------------------------------------------------

ZntKelFilter::ZntKelFilter(InstrumentContext* instrument, const std::string& name) : NoteCutoffFilter(instrument, name)
{
    setDataVersion(1);
    setSettings(std::make_unique<ZntKelFilterSettings>());
}

ZntKelFilter::~ZntKelFilter() = default;

std::string ZntKelFilter::getParameterName(int index)
{
    switch (index)
    {
    case Cutoff: return "Cutoff";
    case Rez: return "Rez";
    case Drive: return "Drive";
    default: return ZntFilter::getParameterName(index);
    }
}

float ZntKelFilter::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff:
    case Rez: return 0.5f;
    case Drive: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

float ZntKelFilter::toNormalizedValue(int index, float value)
{
    if (index != Cutoff)
        return ZntFilter::toNormalizedValue(index, value);
    return frequencyToCutoffValue(value / getCutoffFactor(), filterSettings().cutoffOffset);
}

float ZntKelFilter::getCutoffFactor() const noexcept
{
    const auto& settings = filterSettings();
    if (settings.midiTuning)
        return 1.0f;
    switch (settings.oversample)
    {
    case 1: return 1.5f;
    case 2: return 1.75f;
    default: return 1.0f;
    }
}

float ZntKelFilter::cutoffToFrequency(float value) const
{
    return cutoffNoteToFrequency(value, filterSettings().cutoffOffset) * getCutoffFactor();
}

Tamber::IVoiceManager* ZntKelFilter::createVoiceManager()
{
    const auto& settings = filterSettings();
    return makeSubStepVoiceManager<Z1Z324DB, float>(
        settings.oversample, settings.cutoffApproximation,
        [this](auto core) { return makeVoiceManager<Voice<typename decltype(core)::type>>(this, 2); });
}

void ZntKelFilter::computeImpulseResponse(std::vector<float>& buffer)
{
    if (buffer.empty())
        return;
    Z1Z324DB<float, 4, false> core;
    core.setCutoff(cutoffToFrequency(getParameter(Cutoff)) * getInverseSampleRate());
    core.setResonance(getParameter(Rez));
    core.setDriveGain(1.0f + 2.0f * getParameter(Drive));
    buffer[0] = core.processMono(responseImpulse) / responseImpulse;
    for (std::size_t i = 1; i < buffer.size(); ++i)
        buffer[i] = core.processMono(0.0f) / responseImpulse;
}

// Voices ---------------------------------------------------------------------------------------------------

template <class Core>
bool ZntKelFilter::Voice<Core>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    applyPendingReset();
    const float mix = getWorkingValue(DryWet);
    const bool cutoffGlides = !cutoff.isSettled();
    const bool resonanceGlides = !resonance.isSettled();
    if (!cutoffGlides)
        core.setCutoff(cutoff.getTarget());

    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    // Both channels go through the core as the two lanes of one register, its state held
    // in registers for the block.
    using Lanes = typename Core::Lanes;
    if (!mono && !cutoffGlides && !resonanceGlides)
    {
        // Resting coefficients: the sample's sub-steps as one map, on a local copy of the
        // core (the outputs cannot alias it), written back once.
        core.setResonance(resonance.getCurrent());
        core.prepareSampleMap();
        Core local = core;
        typename Core::StereoState lanes = local.loadStereo();
        const Lanes wet(mix);
        for (int i = 0; i < frames; ++i)
        {
            const Lanes x(inLeft[i], inRight[i]);
            const Lanes y = local.processStereoMapped(x, lanes);
            (x + wet * (y - x)).store(outLeft[i], outRight[i]);
        }
        local.storeStereo(lanes);
        core = local;
        return true;
    }
    typename Core::StereoState lanes{};
    if (!mono)
        lanes = core.loadStereo();
    const Lanes wet(mix);
    for (int i = 0; i < frames; ++i)
    {
        if (cutoffGlides)
            core.setCutoff(cutoff.step());
        if (resonanceGlides)
            resonance.step();
        core.setResonance(resonance.getCurrent());

        // Inputs may be the output buffers: read both before writing.
        const float left = inLeft[i];
        if (mono)
        {
            const float y = core.processMono(left);
            outLeft[i] = outRight[i] = left + mix * (y - left);
        }
        else
        {
            const Lanes x(left, inRight[i]);
            const Lanes y = core.processStereo(x, lanes);
            (x + wet * (y - x)).store(outLeft[i], outRight[i]);
        }
    }
    if (!mono)
        core.storeStereo(lanes);

    if (cutoffGlides)
        cutoff.settle();
    if (!resonance.isSettled())
        resonance.settle();
    return true;
}

template <class Core>
void ZntKelFilter::Voice<Core>::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Drive: core.setDriveGain(1.0f + 2.0f * value * filter->getMaxDrive()); break;
    case Rez: resonance.setTarget(value); break;
    case Cutoff: setCutoffTarget(value); break;
    default: break;
    }
}

template <class Core>
void ZntKelFilter::Voice<Core>::snapGlides() noexcept
{
    snapCutoffAndResonance();
}

template <class Core>
void ZntKelFilter::Voice<Core>::clearState()
{
    forgetPendingReset();
    mono = filter->isMonoInput();
    core.reset();
    snapGlides();
}

template class ZntKelFilter::Voice<Z1Z324DB<float, 1, true>>;
template class ZntKelFilter::Voice<Z1Z324DB<float, 1, false>>;
template class ZntKelFilter::Voice<Z1Z324DB<float, 2, true>>;
template class ZntKelFilter::Voice<Z1Z324DB<float, 2, false>>;
template class ZntKelFilter::Voice<Z1Z324DB<float, 4, true>>;
template class ZntKelFilter::Voice<Z1Z324DB<float, 4, false>>;

} // namespace Znt::Filter
