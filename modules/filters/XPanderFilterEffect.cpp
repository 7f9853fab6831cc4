#include "modules/filters/XPanderFilterEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/xpander/XPanderVoice.h"

#include <cmath>

namespace Znt {

namespace {

using Tamber::Dsp::XPanderFilter;

const std::array<std::string, XPanderFilterEffect::NumModes> xpanderModeNames = {
    "LP1", "LP2", "LP3", "LP4", "BP2", "BP4", "HP1", "HP2", "HP3", "HP4", "Notch", "Phaser"};

constexpr float maximumCutoff = 18000.0f;

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<XPanderFilterEffect::ZntXPanderFilterSettings>&
XPanderFilterEffect::ZntXPanderFilterSettings::fields()
{
    using S = ZntXPanderFilterSettings;
    static const SettingsFields<S> table{
        field("cutoffApproximationMode", &S::cutoffApproximationMode, 0),
        field("cutoffSmoothingTimeMs", &S::cutoffSmoothingTimeMs, 50.0f),
        field("rezSmoothingTimeMs", &S::rezSmoothingTimeMs, 20.0f),
        field("morphSmoothingTimeMs", &S::morphSmoothingTimeMs, 20.0f),
        field("dryWetSmoothingTimeMs", &S::dryWetSmoothingTimeMs, 20.0f),
        field("distortionModel", &S::distortionModel, 0),
        field("oversample", &S::oversample, 1),
    };
    return table;
}

bool XPanderFilterEffect::ZntXPanderFilterSettings::setState(picojson::value& in)
{
    TableSettings<ZntXPanderFilterSettings>::setState(in);
    bool approximate = false;
    if (Tamber::Json::readBool(in, "cutoffApproximation", approximate))
        cutoffApproximationMode = approximate ? 0 : 2;
    if (oversample > 2)
        oversample = 2;
    return true;
}

// Module -------------------------------------------------------------------------------------------------

XPanderFilterEffect::XPanderFilterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name)
{
    setDataVersion(1);
    setSettings(std::make_unique<ZntXPanderFilterSettings>());
}

XPanderFilterEffect::~XPanderFilterEffect() = default;

std::string XPanderFilterEffect::getParameterName(int index)
{
    switch (index)
    {
    case Cutoff: return "Cutoff";
    case Rez: return "Rez";
    case Mode: return "Mode";
    case SecondMode:
    case Morph: return std::string();
    default: return ZntFilter::getParameterName(index);
    }
}

float XPanderFilterEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff:
    case Rez: return 0.5f;
    case Mode:
    case SecondMode:
    case Morph: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

std::pair<float, float> XPanderFilterEffect::getParameterRange(int index)
{
    if (index == Cutoff)
        return {Tamber::TuningScale::defaultScale().noteToFrequency(0.0f), maximumCutoff};
    return ZntFilter::getParameterRange(index);
}

float XPanderFilterEffect::toNormalizedValue(int index, float value)
{
    if (index != Cutoff)
        return ZntFilter::toNormalizedValue(index, value);
    return Tamber::TuningScale::defaultScale().frequencyToNote(std::fmin(value, maximumCutoff)) / 134.0f;
}

std::string XPanderFilterEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Cutoff: return Tamber::formatFrequency(cutoffFrequency(value));
    case Mode:
    case SecondMode: return modeName(value);
    default: return ZntFilter::getParameterDisplay(index, value);
    }
}

float XPanderFilterEffect::cutoffFrequency(float value) noexcept
{
    const float frequency = Tamber::TuningScale::defaultScale().noteToFrequency(value * 134.0f);
    return frequency > maximumCutoff ? maximumCutoff : frequency;
}

int XPanderFilterEffect::modeIndexFor(float value) noexcept
{
    // int(11v + 0.5), held within the table: a script's value outside 0..1 still names a row.
    return static_cast<int>(Tamber::Dsp::selectorIndex(value, NumModes));
}

const std::string& XPanderFilterEffect::modeName(float value)
{
    return xpanderModeNames[static_cast<std::size_t>(modeIndexFor(value))];
}

template <int Oversampling, int CutoffApproximation>
Tamber::IVoiceManager* XPanderFilterEffect::voicesWithModel(std::int64_t model)
{
    const int outputs = getNumOutputs();
    switch (model)
    {
    case 0: return makeVoiceManager<Voice<XPanderFilter<Oversampling, CutoffApproximation, 0>>>(this, outputs);
    case 1: return makeVoiceManager<Voice<XPanderFilter<Oversampling, CutoffApproximation, 1>>>(this, outputs);
    default: return makeVoiceManager<Voice<XPanderFilter<Oversampling, CutoffApproximation, 2>>>(this, outputs);
    }
}

template <int Oversampling>
Tamber::IVoiceManager* XPanderFilterEffect::voicesWithApproximation(std::int64_t approximation, std::int64_t model)
{
    switch (approximation)
    {
    case 0: return voicesWithModel<Oversampling, 0>(model);
    case 1: return voicesWithModel<Oversampling, 1>(model);
    default: return voicesWithModel<Oversampling, 2>(model);
    }
}

Tamber::IVoiceManager* XPanderFilterEffect::createVoiceManager()
{
    const auto& settings = filterSettings();
    // Every "oversample" builds voices: 2 (and above) four passes, anything else (0, 1, a
    // negative value) two, so the framework's walks always find a manager.
    if (settings.oversample >= 2)
        return voicesWithApproximation<4>(settings.cutoffApproximationMode, settings.distortionModel);
    return voicesWithApproximation<2>(settings.cutoffApproximationMode, settings.distortionModel);
}

void XPanderFilterEffect::computeImpulseResponse(std::vector<float>& buffer)
{
    if (buffer.empty())
        return;
    // Held below Nyquist so that the tangent stays finite.
    float n = cutoffFrequency(getParameter(Cutoff)) * getInverseSampleRate();
    if (n > 0.499f)
        n = 0.499f;
    const float t = std::tan(3.1415927f * n);
    const float G = t / (t + 1.0f);
    const float k = getParameter(Rez) * 4.1f + 1.0f;
    const float w = 1.0f / (k * G * G * G * G + 1.0f);
    const auto& a = modeTable[static_cast<std::size_t>(modeIndexFor(getParameter(Mode)))];
    const auto& b = modeTable[static_cast<std::size_t>(modeIndexFor(getParameter(SecondMode)))];
    const float position = getParameter(Morph);
    Tamber::Dsp::XPanderRow row;
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = a[i] + (b[i] - a[i]) * position;

    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    const auto gains = Tamber::Dsp::XPanderLadderGains::of(k, G, w);
    const float drive = ((k + 1.0f) * 1.5f) * row[5];
    for (std::size_t j = 0; j < buffer.size(); ++j)
    {
        const float u0 = j == 0 ? drive : 0.0f;
        buffer[j] = Tamber::Dsp::xpanderLadderPass<0>(u0, gains, row, s1, s2, s3, s4) * 0.6666667f;
    }
}

void XPanderFilterEffect::listStateMembers(StateMembers& members)
{
    ModuleRow<XPanderFilterEffect, ZntFilter, "@XPANDF">::listStateMembers(members);
    members.read("cutoffApproximation", SwitchKind, "pluginSettings");
}

} // namespace Znt
