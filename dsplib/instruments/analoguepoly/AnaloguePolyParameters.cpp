// AnaloguePoly's descriptor table and what setParameter derives from each value.
#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/core/kxParameterTypeDisplay.h"
#include "dsplib/core/kxParameterTypeInt.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/analoguepoly/AnaloguePoly.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyTables.h"

namespace Fenn::Q7M {

namespace {

using P = AnaloguePoly;

// The item counts must match what setParameter passes to itemOf: 5 here and 11 for tenVoiceMenu.
// The first two items both mean one voice, so from the third on the item index equals the voice
// count.
const kxParameterTypeString polyphonyMenu("Legato|Retrigger|2 Voices|3 Voices|4 Voices", -1);
const kxParameterTypeString tenVoiceMenu(
    "Legato|Retrigger|2 Voices|3 Voices|4 Voices|5 Voices|6 Voices|7 Voices|8 Voices|9 Voices|10 Voices", -1);
const kxParameterTypeOnOff onOffType;
const kxParameterTypeInt bendRangeType("%d", "", 0, 12, 1);
const AnaloguePoly::kxParameterTypeWarpedExp timeType("s", 0.001f, 100.0f);
// The first item of both range menus is a mode rather than an octave. It changes how the fine tune
// value is read and which type getParameterInfo shows for it.
const kxParameterTypeString osc1RangeMenu("Wide|32'|16'|8'|4'|2'", -1);
const kxParameterTypeString osc2RangeMenu("LFO|32'|16'|8'|4'|2'", -1);
const kxParameterTypeBiSquared fineType("%.2f", "", -12.0f, 12.0f);
// The ±70 here is the span updateOsc1Pitch applies when the range is "Wide", so the two must
// change together.
const kxParameterTypeFloat wideFineType("%.2f", "semi", -70.0f, 70.0f);
// Covers the same span as the formula 19.99 x² + 0.01 used in updateLfoRate and updateOsc2Pitch.
const kxParameterTypeSquared hertzType("%.2f", "Hz", 0.01f, 20.0f);
const AnaloguePoly::kxParameterTypeValveWave triangleWave("Tri");
const AnaloguePoly::kxParameterTypeValveWave noiseWave("Noise");
const kxParameterTypeString quadMenu("Off|On", -1);
const kxParameterTypeString syncMenu("Off|On", -1);
const kxParameterTypeInt phaseType("%d", "degrees", 0, 360, 1);
const kxParameterTypeFloat eqGainType("%.f", "dB", -48.0f, 48.0f);
const kxParameterTypeExp eqFrequencyType("Hz", "%.0f", 25.0f, 10000.0f);
const kxParameterTypeFloat slopeType("%.0f", "dB/oct", 0.0f, 24.0f);
const kxParameterTypeSquared env3TimeType("%.0f", "ms", 0.0f, 5000.0f);
const kxParameterTypeString env3DestinationMenu(
    "Off|Pitch|Osc 2 Pitch|LFO 1 Rate|LFO 2 Rate|Quad Detune|Osc 1 Shape|Osc 2 Shape|Osc 1 Level|Osc 2 Level|Ring "
    "Level",
    -1);
const kxParameterTypeString lfo1DestinationMenu("Off|Pitch|Filter|Level|Pan", -1);
const kxParameterTypeValveLFOFade fadeType;
// The 20 items are positions handed to AnaloguePolyTables::beats, so order and count must agree
// with that table and with the 19 in updateLfoRate. Position 0.524 gives 19 * 0.524 + 0.5 =
// 10.456, item 10, "1/4".
const kxParameterTypeString divisionMenu(
    "8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|1/16D|1/8T|1/16|1/32D|1/16T|1/32", -1);
const kxParameterTypeString lfoShapeMenu("Sine|Square|Saw Up|Saw Down|Pump|S & H|Drift", -1);
// The order must follow AnaloguePolyRoute from RoutePitch to RouteRingLevel, because setParameter
// turns an item into a route just by adding 1.
const kxParameterTypeString modDestinationMenu(
    "Pitch|Osc 1 Shape|Osc 2 Shape|Osc 1 Pitch|Osc 2 Pitch|LPF|Quad Detune|Osc 2 EQ Freq|Osc 2 EQ Gain|Ring Level", -1);
const kxParameterTypeString modSourceMenu("Filter Env|Amp Env|Osc 1|Osc 2", -1);
const kxParameterTypedB ampLevelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeString velocityDestinationMenu("Amp|Cutoff|Osc 1 Shape|Osc 2 Shape|Osc 1 & 2 Shape", -1);
const kxParameterTypeString controllerDestinationMenu("LFO 1 Depth|Cutoff|Osc 1 Shape|Osc 2 Shape|Osc 1 & 2 Shape", -1);
const kxParameterType* const percent = &kxParameterTypePercent::shared();
const kxParameterTypeBiPercent biPercentType;
const kxParameterType* const biPercent = &biPercentType;

// The float in a row is a normalised value like the one setParameter takes. For the bend range,
// 0.2 is item 2 of 0..12, so 2 semitones; for the bipolar amounts 0.5 is the centre and means no
// effect; 0.334 puts a shape on "Saw".
const kxParameterInfo parameters[P::NumParameters] = {
    {"Polyphony", "Polyphony", &polyphonyMenu, nullptr, P::Polyphony, 0, 1.0f, 0},
    {"GlideAll", "Glide All", &onOffType, nullptr, P::GlideAll, 0, 0.0f, 0},
    {"PitchBendRange", "Bend Range", &bendRangeType, nullptr, P::PitchBendRange, 0, 0.2f, 0},
    {"Doubling", "Doubling", &onOffType, nullptr, P::Doubling, 0, 1.0f, 0},
    {"DoublingDetune", "Doubling Detune", percent, nullptr, P::DoublingDetune, 0, 0.25f, 0},
    {"GlideTime", "Glide Time", &timeType, nullptr, P::GlideTime, 0, 0.1f, 0},
    {"Osc1Range", "Osc 1 Octave", &osc1RangeMenu, nullptr, P::Osc1Range, 1, 0.6f, 0},
    {"Osc1Fine", "Osc 1 Fine", &fineType, nullptr, P::Osc1Fine, 1, 0.5f, 0},
    {"Osc1Shape", "Osc 1 Shape", &triangleWave, nullptr, P::Osc1Shape, 1, 0.334f, 0},
    {"Osc1EnvShape", "Osc 1 F-Env to Shape", biPercent, nullptr, P::Osc1EnvShape, 1, 0.5f, 0},
    {"Osc1Quad", "Osc 1 Quad", &quadMenu, nullptr, P::Osc1Quad, 1, 0.0f, 0},
    {"Osc1QuadDetune", "Quad Detune", percent, nullptr, P::Osc1QuadDetune, 1, 0.25f, 0},
    {"SubOscShape", "Sub Osc Shape", &triangleWave, nullptr, P::SubOscShape, 1, 0.334f, 0},
    {"Osc2Range", "Osc 2 Octave", &osc2RangeMenu, nullptr, P::Osc2Range, 1, 0.6f, 0},
    {"Osc2Fine", "Osc 2 Fine", &fineType, nullptr, P::Osc2Fine, 1, 0.5f, 0},
    {"Osc2MicroDetune", "Osc 2 Micro Detune", percent, nullptr, P::Osc2MicroDetune, 1, 0.25f, 0},
    {"Osc2Shape", "Osc 2 Shape", &noiseWave, nullptr, P::Osc2Shape, 1, 0.334f, 0},
    {"Osc2EnvShape", "Osc 2 F-Env to Shape", biPercent, nullptr, P::Osc2EnvShape, 1, 0.5f, 0},
    {"Osc2Sync", "Osc 2 Sync", &onOffType, nullptr, P::Osc2Sync, 1, 0.0f, 0},
    {"Osc2Phase", "Osc 2 Phase", &phaseType, nullptr, P::Osc2Phase, 1, 0.0f, 0},
    {"VoiceEQGain", "Osc 2 EQ Gain", &eqGainType, nullptr, P::VoiceEQGain, 1, 0.5f, 0},
    {"VoiceEQFreq", "Osc 2 EQ Freq", &eqFrequencyType, nullptr, P::VoiceEQFreq, 1, 0.6f, 0},
    {"VoiceEQKeytrack", "Osc 2 EQ Keytrack", percent, nullptr, P::VoiceEQKeytrack, 1, 0.0f, 0},
    {"VoiceEQDrive", "Osc 2 EQ Drive", percent, nullptr, P::VoiceEQDrive, 1, 0.0f, 0},
    {"MixOsc1", "Osc 1 Level", percent, nullptr, P::MixOsc1, 1, 1.0f, 0},
    {"MixOsc2", "Osc 2 Level", percent, nullptr, P::MixOsc2, 1, 1.0f, 0},
    {"MixSubOsc", "Sub Osc Level", percent, nullptr, P::MixSubOsc, 1, 0.0f, 0},
    {"MixRing", "Ring Mod Level", percent, nullptr, P::MixRing, 1, 0.0f, 0},
    {"MixDrive", "Mixer Drive", percent, nullptr, P::MixDrive, 1, 0.0f, 0},
    {"LpfCutoff", "LPF Cutoff", percent, nullptr, P::LpfCutoff, 2, 1.0f, 0},
    {"LpfReso", "LPF Reso", percent, nullptr, P::LpfReso, 2, 0.0f, 0},
    {"LpfSlope", "LPF Slope", &slopeType, nullptr, P::LpfSlope, 2, 1.0f, 0},
    {"LpfDrive", "LPF Saturation", percent, nullptr, P::LpfDrive, 2, 0.0f, 0},
    {"LpfEnv", "LPF Env", biPercent, nullptr, P::LpfEnv, 2, 0.5f, 0},
    {"LpfKey", "LPF Keytrack", percent, nullptr, P::LpfKey, 2, 1.0f, 0},
    {"Env1Att", "Filter Attack", &timeType, nullptr, P::Env1Att, 3, 0.0f, 0},
    {"Env1Dec", "Filter Decay", &timeType, nullptr, P::Env1Dec, 3, 0.5f, 0},
    {"Env1Sus", "Filter Sustain", percent, nullptr, P::Env1Sus, 3, 0.0f, 0},
    {"Env1Rel", "Filter Release", &timeType, nullptr, P::Env1Rel, 3, 0.25f, 0},
    {"Env2Att", "Amp Attack", &timeType, nullptr, P::Env2Att, 3, 0.0f, 0},
    {"Env2Dec", "Amp Decay", &timeType, nullptr, P::Env2Dec, 3, 0.5f, 0},
    {"Env2Sus", "Amp Sustain", percent, nullptr, P::Env2Sus, 3, 1.0f, 0},
    {"Env2Rel", "Amp Release", &timeType, nullptr, P::Env2Rel, 3, 0.0f, 0},
    {"Env3StartLevel", "Env 3 Start Level", biPercent, nullptr, P::Env3StartLevel, 3, 0.5f, 0},
    {"Env3AttackTime", "Env 3 Start Time", &env3TimeType, nullptr, P::Env3AttackTime, 3, 0.0f, 0},
    {"Env3Slope1", "Env 3 Slope Hold", biPercent, nullptr, P::Env3Slope1, 3, 0.5f, 0},
    {"Env3Slope2", "Env 3 Slope Release", biPercent, nullptr, P::Env3Slope2, 3, 0.5f, 0},
    {"Env3Dest", "Env 3 Destination", &env3DestinationMenu, nullptr, P::Env3Dest, 3, 0.0f, 0},
    {"LFO1Dest", "LFO 1 Dest", &lfo1DestinationMenu, nullptr, P::LFO1Dest, 4, 0.333f, 0},
    {"LFO1Depth", "LFO 1 Depth", percent, nullptr, P::LFO1Depth, 4, 0.0f, 0},
    {"LFO1DepthFade", "LFO 1 Depth Fade", &fadeType, nullptr, P::LFO1DepthFade, 4, 0.5f, 0},
    {"ModLfoMode", "LFO 1 Sync", &syncMenu, nullptr, P::ModLfoMode, 4, 0.0f, 0},
    {"ModLfoRate", "LFO 1 Rate", &divisionMenu, nullptr, P::ModLfoRate, 4, 0.524f, 0},
    {"ModLfoShape", "LFO 1 Shape", &lfoShapeMenu, nullptr, P::ModLfoShape, 4, 0.0f, 0},
    {"Mod1Dest", "Mod Dest", &modDestinationMenu, nullptr, P::Mod1Dest, 4, 0.0f, 0},
    {"Mod1Source", "Mod Source", &modSourceMenu, nullptr, P::Mod1Source, 4, 0.0f, 0},
    {"Mod1Depth", "Mod Depth", biPercent, nullptr, P::Mod1Depth, 4, 0.5f, 0},
    {"Mod2Dest", "LFO 2 Dest", &modDestinationMenu, nullptr, P::Mod2Dest, 4, 1.0f, 0},
    {"Mod2Depth", "LFO 2 Depth", percent, nullptr, P::Mod2Depth, 4, 0.0f, 0},
    {"LFO2DepthFade", "LFO 2 Depth Fade", &fadeType, nullptr, P::LFO2DepthFade, 4, 0.5f, 0},
    {"ModLfo2Mode", "LFO 2 Sync", &syncMenu, nullptr, P::ModLfo2Mode, 4, 0.0f, 0},
    {"ModLfo2Rate", "LFO  2 Rate", &divisionMenu, nullptr, P::ModLfo2Rate, 4, 0.524f, 0},
    {"ModLfo2Shape", "LFO 2 Shape", &lfoShapeMenu, nullptr, P::ModLfo2Shape, 4, 0.0f, 0},
    {"AmpShape", "Amp Shape", percent, nullptr, P::AmpShape, 5, 0.0f, 0},
    {"AmpLevel", "Amp Level", &ampLevelType, nullptr, P::AmpLevel, 5, 0.5f, 0},
    {"Width", "Stereo Width", percent, nullptr, P::Width, 5, 0.7f, 0},
    {"VeloDest", "Velo 1 Dest", &velocityDestinationMenu, nullptr, P::VeloDest, 6, 0.0f, 0},
    {"VeloDepth", "Velo 1 Depth", percent, nullptr, P::VeloDepth, 6, 0.5f, 0},
    {"VeloDest2", "Velo 2 Dest", &velocityDestinationMenu, nullptr, P::VeloDest2, 6, 0.0f, 0},
    {"VeloDepth2", "Velo 2 Depth", percent, nullptr, P::VeloDepth2, 6, 0.0f, 0},
    {"MWDest", "MW Dest", &controllerDestinationMenu, nullptr, P::MWDest, 6, 0.0f, 0},
    {"MWDepth", "MW Depth", biPercent, nullptr, P::MWDepth, 6, 0.5f, 0},
    {"ATDest", "AT Dest", &controllerDestinationMenu, nullptr, P::ATDest, 6, 0.0f, 0},
    {"ATDepth", "AT Depth", biPercent, nullptr, P::ATDepth, 6, 0.5f, 0},
};

// Pitch and cutoff are held as natural logs of frequency, so ratios become sums: ln2 is an octave,
// the semitone is ln2 / 12, and ln1000 is a factor of 1000.
constexpr float ln2 = 0.6931472f;
constexpr float analoguePolyParametersSemitone = 0.057762265f;
constexpr float ln1000 = 6.9077554f;
constexpr float ln2000 = 7.6009026f;
constexpr float ln2pi = 1.837877f;

/** Menu item of n items. */
inline std::int32_t itemOf(float v, std::int32_t n) noexcept
{
    // Rounds to the nearest item, so the end items own half as much travel as the inner ones. With
    // n = 6, v = 0.6 gives 3.5, item 3. The min keeps a v above 1 on the last item.
    return std::min(n - 1, static_cast<std::int32_t>(static_cast<float>(n - 1) * v + 0.5f));
}

/** The signed square (2v - 1)|2v - 1|, -1..1. */
inline float signedSquare(float v) noexcept
{
    // Gives fine control near the centre while keeping the sign: 0.5 gives 0, 0.75 gives 0.25 and
    // 0.25 gives -0.25.
    const float y = 2.0f * v - 1.0f;
    return y * std::fabs(y);
}

/** The per-tick coefficient of an envelope or glide time: 1 - e^(-T/44100), T = 1 .. 100000. */
inline float tickCoefficient(float v) noexcept
{
    // The factor 5.7564626 is half of ln 100000, so T runs exponentially from 100000 at v = 0 to 1
    // at v = 1. A higher v therefore gives a smaller, slower coefficient: about 0.9 at 0, 0.0071
    // at 0.5 (T = 316) and 0.000023 at 1.
    return 1.0f - std::exp(-std::exp(5.7564626f * (1.0f - signedSquare(v))) / 44100.0f);
}

/** Fine tune in whole cents over ±12 semitones with a squared feel. */
inline float fineCents(float f) noexcept
{
    // For example 0.75 gives 1200 * 0.25 = 300 cents. Callers divide by 100 and multiply by the
    // semitone constant to reach log frequency.
    return static_cast<float>(std::lround(1200.0f * signedSquare(f)));
}

/** The route scale of a modulation destination (1 "Pitch" .. 10 "Ring Level"). */
inline float destinationScale(std::int32_t destination) noexcept
{
    // Frequency routes are scaled in log units, so a full depth of 1 on a pitch route stands for a
    // factor of 1000, and on the filter route for 1000 squared.
    switch (destination)
    {
    case RoutePitch:
    case RouteOsc1Pitch:
    case RouteOsc2Pitch: return ln1000;
    case RouteOsc1Shape: return 3.0f;
    case RouteLpf: return 2.0f * ln1000;
    default: return 1.0f;
    }
}

} // namespace

AnaloguePoly::kxParameterTypeValveWave::kxParameterTypeValveWave(const char* bottomWord_)
    : kxParameterTypeFloat("%.2f", "", 0.0f, 1.0f), bottomWord(bottomWord_)
{
}

// Names the wave at a shape position by rounding it to 0..300, where each hundred is one morph:
// bottom wave to saw, saw to square, square to narrow pulse. The default 0.334 becomes 100 and
// reads "Saw".
void AnaloguePoly::kxParameterTypeValveWave::valueToText(float value, char* text, std::size_t size) const
{
    const auto b = static_cast<std::int32_t>(300.0f * value + 0.5f);
    // The corner values are tested before the ranges because the range formulas would mislabel
    // them: 200 and 300 both leave a remainder of 0 and would read "50% Pulse".
    if (b <= 0)
        kxCopyTextInto(text, size, bottomWord);
    else if (b == 100)
        kxCopyTextInto(text, size, "Saw");
    else if (b == 200)
        kxCopyTextInto(text, size, "Square");
    else if (b == 300)
        kxCopyTextInto(text, size, "1% Pulse");
    else if (b < 100)
        kxFormat(text, size, "%d%% Saw", b);
    else if (b < 200)
        kxFormat(text, size, "%d%% Square", b - 100);
    else
        kxFormat(text, size, "%d%% Pulse", 50 - (b % 100) / 2);
}

const kxParameterInfo* AnaloguePoly::parameterTable() noexcept
{
    return parameters;
}

// Picks the display type of a parameter whose meaning depends on other state, reading that state
// at the time of the call. Only the type field is rewritten, and the returned pointer refers to
// the instance's own row, so a later call for the same index can change what an earlier caller
// holds.
const kxParameterInfo* AnaloguePoly::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= NumParameters)
        return kxDSP::getParameterInfo(index);
    // The variable rows are this instance's copies: shared descriptors would change
    // under every other instance.
    kxParameterInfo& info = variableInfo[index];
    switch (index)
    {
    case Polyphony: info.type = tenVoices ? &tenVoiceMenu : &polyphonyMenu; return &info;
    case Osc1Fine: info.type = itemOf(values[Osc1Range], 6) == 0 ? &wideFineType : &fineType; return &info;
    case Osc2Fine:
        info.type = itemOf(values[Osc2Range], 6) == 0 ? static_cast<const kxParameterType*>(&hertzType) : &fineType;
        return &info;
    case ModLfoRate:
        info.type = values[ModLfoMode] > 0.5f ? static_cast<const kxParameterType*>(&divisionMenu) : &hertzType;
        return &info;
    case ModLfo2Rate:
        info.type = values[ModLfo2Mode] > 0.5f ? static_cast<const kxParameterType*>(&divisionMenu) : &hertzType;
        return &info;
    case VeloDepth:
    case VeloDepth2:
    {
        // Amp and Cutoff (items 0 and 1) use the depth as 0..1, while the shape destinations use
        // it as a signed amount in updateVelocityRoute; the display follows that split.
        const std::int32_t destination = itemOf(values[index == VeloDepth ? VeloDest : VeloDest2], 5);
        info.type = destination <= 1 ? percent : biPercent;
        return &info;
    }
    default: return kxDSP::getParameterInfo(index);
    }
}

// Lists the parameters whose type follows another parameter's value, and must be extended along
// with such cases in getParameterInfo. Polyphony is absent because its menu depends on tenVoices
// instead.
bool AnaloguePoly::hasDynamicDescriptor(std::int64_t index)
{
    return index == Osc1Fine || index == Osc2Fine || index == ModLfoRate || index == ModLfo2Rate ||
           index == VeloDepth || index == VeloDepth2;
}

void AnaloguePoly::updateVoiceCost() noexcept
{
    // Ranges from 116 with both options off to 166 with both on. The flags must be set before this
    // is called, as the Doubling and Osc1Quad cases do.
    settings.voiceCost = (settings.quad ? 141 : 116) + (settings.doubling ? 25 : 0);
}

// Relies on osc1RangeIndex and osc1OctaveBase, which setParameter refreshes first. Both branches
// include lnMiddleC, which holds the sample rate, so the result is the log of cycles per sample
// and goes stale if the rate changes.
void AnaloguePoly::updateOsc1Pitch() noexcept
{
    const float f = values[Osc1Fine];
    if (osc1RangeIndex == 0)
        settings.osc1Pitch = settings.lnMiddleC + (2.0f * f - 1.0f) * 70.0f * analoguePolyParametersSemitone;
    else
        settings.osc1Pitch = osc1OctaveBase + fineCents(f) / 100.0f * analoguePolyParametersSemitone;
}

void AnaloguePoly::updateOsc2Pitch() noexcept
{
    const float f = values[Osc2Fine];
    if (osc2RangeIndex == 0)
    {
        // "LFO": oscillator 2 runs at 0.01..20 Hz whatever the key.
        settings.osc2Pitch = std::log((19.99f * f * f + 0.01f) * 0.05f) + std::log(20.0f * settings.invSampleRate);
    }
    else
    {
        // Item 3, "8'", is the zero octave, so "32'" is two octaves down and "2'" two up. Full
        // micro detune adds 0.0051 octave, about 6 cents.
        osc2OctaveBase = (static_cast<float>(osc2RangeIndex - 3) + 0.0051f * microDetune) * ln2 + settings.lnMiddleC;
        settings.osc2Pitch = osc2OctaveBase + fineCents(f) / 100.0f * analoguePolyParametersSemitone;
    }
}

// Derives speed, beat length and drift timing of LFO 0 or 1 from its rate position. lfoSync must
// be current first, since it decides whether the position is a note division or a frequency.
void AnaloguePoly::updateLfoRate(std::int32_t which) noexcept
{
    const float r = values[which == 0 ? ModLfoRate : ModLfo2Rate];
    settings.ratePosition[which] = r;
    if (settings.lfoSync[which])
    {
        // The item is kept at 19 or below so that the lookup stays within the 20 divisions of the
        // menu.
        settings.lfoBeats[which] = AnaloguePolyTables::beats(std::min(19, static_cast<std::int32_t>(19.0f * r + 0.5f)));
        settings.lfoRate[which] = settings.tempoWord / settings.lfoBeats[which] * 0.001f;
    }
    else
    {
        // One beat is a neutral value while the LFO runs free.
        settings.lfoBeats[which] = 1.0f;
        // The factor 2 belongs to a phase that runs 0..2 per cycle. Position 0.524 gives about 5.5
        // Hz, so 11 / sample rate per sample.
        settings.lfoRate[which] = 2.0f * (19.99f * r * r + 0.01f) * settings.invSampleRate;
    }
    // Two straight pieces that meet at 0.69 when r = 0.6 and reach 1 when r = 1, so the drift
    // period has no jump as the rate is turned.
    const float w = r < 0.6f ? 1.15f * r : (r - 0.6f) * 0.775f + 0.69f;
    const float u = 1.0f - w;
    // A faster rate shortens the period steeply. With driftScale 500 it is 520 samples at r = 0,
    // about 34 at 0.6 and 20 at 1; the added 20 keeps it from reaching zero.
    settings.driftPeriod[which] = static_cast<std::int32_t>(settings.driftScale * u * u * u + 20.0f);
    // Makes the next drift step due at once, so a new rate need not wait out a long countdown left
    // from the old one.
    settings.clocks[which].driftCountdown = 1;
}

// Spreads one velocity depth over the four possible targets. velocityDestination must be updated
// before the call, since it is read here rather than derived.
void AnaloguePoly::updateVelocityRoute(std::int32_t which) noexcept
{
    // All targets are cleared first because the switch writes only the chosen one; otherwise a
    // former destination would stay modulated.
    settings.velocityAmp[which] = 0.0f;
    settings.velocityCutoff[which] = 0.0f;
    settings.velocityOsc1Shape[which] = 0.0f;
    settings.velocityOsc2Shape[which] = 0.0f;
    const float d = values[which == 0 ? VeloDepth : VeloDepth2];
    switch (velocityDestination[which])
    {
    case 0: settings.velocityAmp[which] = d; break;
    case 1: settings.velocityCutoff[which] = d; break;
    // Shape depths are signed with 0.5 as zero, so d = 0.75 gives 1.5. The factor 3 is about the
    // full span of the shape settings.
    case 2: settings.velocityOsc1Shape[which] = 3.0f * (2.0f * d - 1.0f); break;
    case 3: settings.velocityOsc2Shape[which] = 3.0f * (2.0f * d - 1.0f); break;
    default:
        settings.velocityOsc1Shape[which] = 3.0f * (2.0f * d - 1.0f);
        settings.velocityOsc2Shape[which] = 3.0f * (2.0f * d - 1.0f);
        break;
    }
}

// Same scheme as updateVelocityRoute for the mod wheel (0) and aftertouch (1), except that every
// destination is signed here. At the default depth 0.5 the amount e is 0 and the controller does
// nothing.
void AnaloguePoly::updateControllerRoute(std::int32_t which) noexcept
{
    AnaloguePolySettings& s = settings;
    float& lfoDepth = which == 0 ? s.wheelLfoDepth : s.pressureLfoDepth;
    float& cutoff = which == 0 ? s.wheelCutoff : s.pressureCutoff;
    float& shape1 = which == 0 ? s.wheelOsc1Shape : s.pressureOsc1Shape;
    float& shape2 = which == 0 ? s.wheelOsc2Shape : s.pressureOsc2Shape;
    lfoDepth = cutoff = shape1 = shape2 = 0.0f;
    const float e = 2.0f * values[which == 0 ? MWDepth : ATDepth] - 1.0f;
    switch (itemOf(values[which == 0 ? MWDest : ATDest], 5))
    {
    case 0: lfoDepth = e; break;
    case 1: cutoff = e; break;
    case 2: shape1 = 3.0f * e; break;
    case 3: shape2 = 3.0f * e; break;
    default: shape1 = shape2 = 3.0f * e; break;
    }
}

// Stores the normalised value, then refreshes the settings that depend on it. Parameters that
// share a result share a case and read their partners from values, so the order in which they are
// set doesn't matter once they have all arrived.
void AnaloguePoly::setParameter(std::int64_t index, float v)
{
    if (index < 0 || index >= NumParameters)
        return;
    // Must precede the switch: cases such as Osc1Range and Mod1Dest read values back instead of
    // using v.
    kxDSP::setParameter(index, v);
    AnaloguePolySettings& s = settings;
    switch (index)
    {
    case Polyphony:
    {
        // "Legato" is item 0 and "Retrigger" item 1, and the max makes both one voice. At v = 0.5
        // the short menu gives 2 voices and the long one 5.
        const std::int32_t count = std::max(1, itemOf(v, tenVoices ? 11 : 5));
        if (count != polyphony)
        {
            polyphony = count;
            // Raised only when the count differs, so switching between "Legato" and "Retrigger"
            // changes retriggerMode alone.
            polyphonyChanged = true;
        }
        retriggerMode = itemOf(v, tenVoices ? 11 : 5) == 1;
        break;
    }
    case GlideAll: s.glideAll = v > 0.5f; break;
    case PitchBendRange:
        // The range is handed to the patch in 24ths, so 12 semitones become 0.5. With no patch
        // attached nothing is passed on here.
        if (patch != nullptr)
        {
            const float range = static_cast<float>(itemOf(v, 13)) / 24.0f;
            patch->setParameter(Q7Patch::BendRangeUp, range);
            patch->setParameter(Q7Patch::BendRangeDown, range);
        }
        break;
    case Doubling:
        s.doubling = v > 0.5f;
        updateVoiceCost();
        break;
    // The base is one equal-tempered semitone, so the speed falls by up to half a semitone: 1 at v
    // = 0, about 0.993 at 0.25 and 0.972 at 1.
    case DoublingDetune: s.doublingSpeed = std::pow(1.0594630943592953f, -0.5f * v); break;
    case GlideTime: s.glideCoefficient = tickCoefficient(v); break;
    case Osc1Range:
    case Osc1Fine:
    {
        const std::int32_t r = itemOf(values[Osc1Range], 6);
        osc1RangeIndex = r;
        // The base must be set before updateOsc1Pitch adds the fine tune to it. It is unused in
        // "Wide", hence the 0.
        osc1OctaveBase = r == 0 ? 0.0f : static_cast<float>(r - 3) * ln2 + s.lnMiddleC;
        updateOsc1Pitch();
        break;
    }
    // Maps 0..1 to about -1..1.99, with the saw near 0 (v = 0.334) and the square near 1 (v =
    // 0.667). The sub oscillator and oscillator 2 use the same mapping.
    case Osc1Shape: s.osc1Shape = 2.99f * v - 0.9986f; break;
    // A full amount of 3 in either direction can cross the whole shape range.
    case Osc1EnvShape: s.osc1EnvShape = 3.0f * signedSquare(v); break;
    case Osc1Quad:
        s.quad = v > 0.5f;
        updateVoiceCost();
        break;
    case Osc1QuadDetune: s.quadDetune = v; break;
    case SubOscShape: s.subShape = 2.99f * v - 0.9986f; break;
    case Osc2Range:
    case Osc2Fine:
    case Osc2MicroDetune:
        microDetune = values[Osc2MicroDetune];
        osc2RangeIndex = itemOf(values[Osc2Range], 6);
        s.osc2Range = osc2RangeIndex;
        // updateOsc2Pitch writes the base only for the keyed ranges, so the "LFO" range resets it
        // here.
        if (osc2RangeIndex == 0)
            osc2OctaveBase = 0.0f;
        updateOsc2Pitch();
        break;
    case Osc2Shape: s.osc2Shape = 2.99f * v - 0.9986f; break;
    case Osc2EnvShape: s.osc2EnvShape = 3.0f * signedSquare(v); break;
    case Osc2Sync: s.sync = v > 0.5f; break;
    case Osc2Phase: s.osc2Phase = v; break;
    case VoiceEQGain: s.eqGainPosition = v; break;
    case VoiceEQFreq: s.eqFrequencyPosition = v; break;
    case VoiceEQKeytrack: s.eqKeytrack = v; break;
    case VoiceEQDrive: s.eqDrive = 6.5f * v * v + 1.5f; break;
    // The square gives a finer taper at low levels, and 1e-8 keeps the level just above zero,
    // about -160 dB, with the knob fully down. The ring level below has no such floor and reaches
    // exactly 0.
    case MixOsc1: s.level1 = v * v + 1e-8f; break;
    case MixOsc2: s.level2 = v * v + 1e-8f; break;
    case MixSubOsc: s.levelSub = v * v + 1e-8f; break;
    case MixRing: s.levelRing = 2.0f * v * v; break;
    case MixDrive:
        s.mixerDrive = 4.0f * v * v;
        // The second drive term enters only in the upper half, rising from 0 at 0.5 to 0.4 at 1,
        // so it joins without a step.
        s.mixerDrive2 = v > 0.5f ? (v - 0.5f) * 0.8f : 0.0f;
        break;
    // Equals ln(2 pi * 10 Hz * 2000^v / sample rate), a sweep from 10 Hz to 20 kHz with about 447
    // Hz at v = 0.5.
    case LpfCutoff: s.cutoff = v * ln2000 + std::log(10.0f * s.invSampleRate) + ln2pi; break;
    // Resonance works inversely: damping falls from 1 to 0 as the knob rises.
    case LpfReso: s.damping = (1.0f - v) * (1.0f - v); break;
    // Stays just below 4 at full travel, so its integer part is at most 3.
    case LpfSlope: s.slope = 3.999999f * v; break;
    case LpfDrive:
        s.filterDrive = 5.0f * v + 1.021f;
        s.poleRatio = (2.0f * v + 4.0f) / 6.2831855f;
        // Stays 0 up to the middle, then grows as a square to 8 at v = 1.
        s.saturation = v > 0.5f ? 32.0f * (v - 0.5f) * (v - 0.5f) : 0.0f;
        break;
    // The sweep reaches a factor of 1000 either way; v = 0.75 gives 0.25 * ln1000, about 5.6 times
    // the frequency.
    case LpfEnv: s.filterEnvAmount = signedSquare(v) * ln1000; break;
    case LpfKey: s.filterKeytrack = v; break;
    // Attack takes half the coefficient that decay and release get at the same position, so it
    // moves more slowly.
    case Env1Att: s.attack[0] = tickCoefficient(v) * 0.5f; break;
    case Env2Att: s.attack[1] = tickCoefficient(v) * 0.5f; break;
    case Env1Dec: s.decay[0] = tickCoefficient(v); break;
    case Env2Dec: s.decay[1] = tickCoefficient(v); break;
    case Env1Rel: s.release[0] = tickCoefficient(v); break;
    case Env2Rel: s.release[1] = tickCoefficient(v); break;
    case Env1Sus: s.sustain[0] = v * v + 1e-8f; break;
    case Env2Sus: s.sustain[1] = v * v + 1e-8f; break;
    case Env3StartLevel: s.env3StartLevel = 2.0f * v - 1.0f; break;
    // The number shown as milliseconds is used as control ticks; with 44 samples per tick at 44100
    // Hz one tick is about 1 ms. Position 0.5 gives 1250.
    case Env3AttackTime: s.env3StartTime = 5000.0f * v * v; break;
    case Env3Slope1:
    case Env3Slope2:
    {
        // Near the centre the slope holds still.
        const float x = std::fabs(v - 0.5f) <= 0.01f ? 0.5f : v;
        // Distance from the centre sets the speed and the side sets the direction. Position 0.25
        // gives w = 0.5 and a falling hold period of 7600, while either end gives the shortest,
        // 100.
        const float w = 1.0f - 2.0f * std::fabs(x - 0.5f);
        if (index == Env3Slope1)
        {
            s.env3HoldPeriod = w * w * 30000.0f + 100.0f;
            s.env3HoldFalls = x < 0.5f;
        }
        else
        {
            s.env3ReleasePeriod = w * w * 10000.0f + 20.0f;
            s.env3ReleaseFalls = x < 0.5f;
        }
        break;
    }
    case Env3Dest: s.env3Destination = itemOf(v, 11); break;
    case LFO1Dest:
    {
        // Both arrays are indexed by the menu item, so they must keep the order of
        // lfo1DestinationMenu. Full depth on Pitch is one octave, on Filter a factor of 1000.
        static constexpr std::int32_t routesOf[5] = {RouteNone, RoutePitch, RouteLpf, RouteLevel, RoutePan};
        static constexpr float scalesOf[5] = {0.0f, ln2, ln1000, 1.0f, 1.0f};
        const std::int32_t i = itemOf(v, 5);
        s.lfo1Route = routesOf[i];
        s.lfo1Scale = scalesOf[i];
        break;
    }
    case LFO1Depth: s.lfo1Depth = v * v + 1e-8f; break;
    case LFO1DepthFade: s.fadePosition[0] = v; break;
    case LFO2DepthFade: s.fadePosition[1] = v; break;
    case ModLfoMode:
    case ModLfo2Mode:
    {
        const std::int32_t which = index == ModLfoMode ? 0 : 1;
        s.lfoSync[which] = v > 0.5f;
        // The stored rate position changes meaning with the sync switch, so the rate is derived
        // again.
        updateLfoRate(which);
        break;
    }
    case ModLfoRate: updateLfoRate(0); break;
    case ModLfo2Rate: updateLfoRate(1); break;
    case ModLfoShape: s.lfoShape[0] = itemOf(v, 7); break;
    case ModLfo2Shape: s.lfoShape[1] = itemOf(v, 7); break;
    case Mod1Dest:
    case Mod1Depth:
        // The scale depends on the destination, so a change of either parameter recomputes the
        // depth. The added 1 skips RouteNone.
        s.modDestination = itemOf(values[Mod1Dest], 10) + 1;
        s.modDepthValue = values[Mod1Depth];
        s.modDepth = signedSquare(values[Mod1Depth]) * destinationScale(s.modDestination);
        break;
    case Mod1Source: s.modSource = itemOf(v, 4) + 1; break;
    case Mod2Dest:
    case Mod2Depth:
    {
        s.lfo2Destination = itemOf(values[Mod2Dest], 10) + 1;
        const float d = values[Mod2Depth];
        // Unlike the mod depth this one has no sign: 0.5 gives a quarter of the destination's
        // scale.
        s.lfo2Depth = d * d * destinationScale(s.lfo2Destination);
        break;
    }
    case AmpShape: s.ampShape = v; break;
    case AmpLevel:
        s.ampLevel = v * v;
        // Combines the level with the separate volume, so a change of volume has to renew this
        // product too.
        s.volumeLevel = volume * s.ampLevel;
        break;
    case Width: s.width = v; break;
    case VeloDest:
    case VeloDepth:
    case VeloDest2:
    case VeloDepth2:
    {
        const std::int32_t which = index == VeloDest || index == VeloDepth ? 0 : 1;
        // The destination is stored before the call because updateVelocityRoute switches on it.
        velocityDestination[which] = itemOf(values[which == 0 ? VeloDest : VeloDest2], 5);
        updateVelocityRoute(which);
        break;
    }
    case MWDest:
    case MWDepth: updateControllerRoute(0); break;
    case ATDest:
    case ATDepth: updateControllerRoute(1); break;
    default: break;
    }
}

} // namespace Fenn::Q7M
