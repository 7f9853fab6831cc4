#include "modules/filters/ZntButterFilter.h"

#include "framework/display/ValueTexts.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/tuning/TuningScale.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>

namespace Znt::ZntButterFilter {

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<Engine::ButterFilterSettings>& Engine::ButterFilterSettings::fields()
{
    using S = ButterFilterSettings;
    static const SettingsFields<S> table{
        field("midiTuning", &S::midiTuning, true),
        field("cutoffOffset", &S::cutoffOffset, 12.0f),
        field("approximateCutoff", &S::approximateCutoff, false),
        field("monoInput", &S::monoInput, false),
    };
    return table;
}

bool Engine::ButterFilterSettings::setState(picojson::value& in)
{
    fields().reset(*this);
    fields().read(*this, in);
    return true;
}

void Engine::ButterFilterSettings::reset()
{
    fields().reset(*this);
    midiTuning = false;
    cutoffOffset = 0.0f;
}

// Module -------------------------------------------------------------------------------------------------

Engine::Engine(InstrumentContext* instrument, const std::string& name) : ZntFilter(instrument, name)
{
    setDataVersion(1);
    setSettings(std::make_unique<ButterFilterSettings>());
}

Engine::~Engine() = default;

std::string Engine::getParameterName(int index)
{
    switch (index)
    {
    case Cutoff: return "Cutoff";
    case Rez: return "Rez";
    case HighPass: return "HP";
    default: return ZntFilter::getParameterName(index);
    }
}

float Engine::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff:
    case Rez: return 0.5f;
    case HighPass: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

std::string Engine::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Cutoff: return Tamber::formatFrequency(cutoffToFrequency(value));
    case HighPass: return Tamber::formatOnOff(value);
    default: return ZntFilter::getParameterDisplay(index, value);
    }
}

std::pair<float, float> Engine::getParameterRange(int index)
{
    if (index == Cutoff)
        return {cutoffToFrequency(0.0f), cutoffToFrequency(1.0f)};
    return ZntFilter::getParameterRange(index);
}

float Engine::toNormalizedValue(int index, float value)
{
    if (index != Cutoff)
        return ZntFilter::toNormalizedValue(index, value);
    const auto& settings = filterSettings();
    const float hz = settings.midiTuning ? value : value / 1.75f;
    const float note = Tamber::TuningScale::defaultScale().frequencyToNote(hz);
    return std::clamp((note - settings.cutoffOffset) / 127.0f, 0.0f, 1.0f);
}

float Engine::cutoffToFrequency(float value) const
{
    const auto& settings = filterSettings();
    const float hz = Tamber::TuningScale::defaultScale().noteToFrequency(value * 127.0f + settings.cutoffOffset);
    return settings.midiTuning ? hz : hz * 1.75f;
}

template <class Filter>
void Engine::computeResponse(std::vector<float>& buffer)
{
    if (buffer.empty())
        return;
    const float resonance = getParameter(Rez);
    const float cutoff = cutoffToFrequency(getParameter(Cutoff)) * getInverseSampleRate();
    const auto coefficients =
        Filter::computeCoefficients(cutoff, resonance, getParameter(HighPass) > 0.5f, isApproximateCutoff());
    // The voices' soft clip passes small signals with a slope of 1 + r/2: the curve
    // shows what the filter does to ordinary levels, so it carries that slope too.
    const float gain = Filter::inputGain(resonance) * (1.0f + 0.5f * resonance);
    Filter::impulseResponse(coefficients, gain, buffer.data(), static_cast<int>(buffer.size()));
}

// Voices ---------------------------------------------------------------------------------------------------

template <class Filter>
bool Engine::Voice<Filter>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    const float wet = getWorkingValue(DryWet);
    const float resonance = getWorkingValue(Rez);
    if (filter.isUpdatePending())
    {
        // The filter type follows the module, never a modulated voice value.
        filter.setHighpass(engine->getParameter(HighPass) > 0.5f);
        filter.setCutoff(engine->cutoffToFrequency(getWorkingValue(Cutoff)) * engine->getInverseSampleRate());
        filter.setResonance(resonance);
        filter.updateCoefficients(engine->isApproximateCutoff());
    }
    if (engine->isMonoInput())
        filter.processMono(inputs[0] + offset, outputs[0] + offset, outputs[1] + offset, frames, resonance, wet);
    else
        filter.processStereo(inputs[0] + offset, inputs[1] + offset, outputs[0] + offset, outputs[1] + offset, frames,
                             resonance, wet);
    return true;
}

template <class Filter>
void Engine::Voice<Filter>::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index >= Cutoff && index <= HighPass)
        filter.markUpdatePending();
}

template <class Filter>
void Engine::Voice<Filter>::applyAllParameters()
{
    filter.prepare(engine->getSampleRate(), engine->isApproximateCutoff());
    ZntPlugin::ZntVoice::applyAllParameters();
}

template <class Filter>
void Engine::Voice<Filter>::applyInitialModulations()
{
    ZntPlugin::ZntVoice::applyInitialModulations();
    filter.setSmoothedResonance(getWorkingValue(Rez));
}

template <class Filter>
void Engine::Voice<Filter>::reset()
{
    filter.clear();
    // As a voice that starts: the resonance from the voice's value, without a glide to it.
    filter.setSmoothedResonance(getWorkingValue(Rez));
    filter.markUpdatePending();
}

template class Engine::Voice<Tamber::Dsp::ButterFilter<float, float, 1>>;
template class Engine::Voice<Tamber::Dsp::ButterFilter<float, float, 2>>;

// The two modules ------------------------------------------------------------------------------------------------

Tamber::IVoiceManager* ButterFilter12::createVoiceManager()
{
    return makeVoiceManager<FilterVoice>(this, 2);
}

void ButterFilter12::computeImpulseResponse(std::vector<float>& buffer)
{
    computeResponse<Tamber::Dsp::ButterFilter<float, float, 1>>(buffer);
}

Tamber::IVoiceManager* ButterFilter24::createVoiceManager()
{
    return makeVoiceManager<FilterVoice>(this, 2);
}

void ButterFilter24::computeImpulseResponse(std::vector<float>& buffer)
{
    computeResponse<Tamber::Dsp::ButterFilter<float, float, 2>>(buffer);
}

} // namespace Znt::ZntButterFilter
