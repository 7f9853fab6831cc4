// The drum synthesizer's parameter table, the mapping of its public parameters, the
// instrument and model switching, the macros and the pitch text.
#include "dsplib/instruments/drumsynth/DrumSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/instruments/drumsynth/DrumMath.h"

namespace Fenn::Q7M {

namespace {

// Turns incoming normalised parameter values into the state the voice code plays from. Public
// indices feed cached members or macros, and a macro fans out by calling setParameter again on its
// targets; internal indices are stored in values and passed to sound. Writing the instrument leads
// through the model to the modelChanged flag, and applyModelPreset then rebuilds modules, macros
// and pitch source. The keepValues flag decides along that path whether stored knob positions or
// preset defaults win. Descriptor lookups and the pitch text read atomics that these writes
// publish.
const kxParameterTypePercent percentType;
const kxParameterTypeBiPercent biPercentType;
const kxParameterTypeOnOff onOffType;
const kxParameterTypedB dBType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeFloat holdType("%.0f", "ms", 0.0f, 500.0f);
const kxParameterTypeFloat kickFreqType("%.0f", "Hz", 30.0f, 80.0f);
// The exponential types take the unit before the format, while the linear ones take the format
// first. Both arguments are plain strings, so a swapped pair would compile and show up only as
// garbled text.
const kxParameterTypeExp startFreqType("Hz", "%.0f", 80.0f, 14000.0f);
const kxParameterTypeFloat rumbleFadeType("%.0f", "ms", 0.0f, 100.0f);
const kxParameterTypeFloat startDecType("%.0f", "ms", 0.0f, 50.0f);
const kxParameterTypeFloat tonalFreqType("%.0f", "Hz", 30.0f, 1000.0f);
// Both ends are ten times those of tonalFreqType. The stored normalised value does not change when
// the x10 switch flips; only the range it is read against does, which is why the two tonal
// frequencies need a second descriptor.
const kxParameterTypeFloat tonalFreqX10Type("%.0f", "Hz", 300.0f, 10000.0f);
const kxParameterTypeFloat tonalAttackType("%.2f", "ms", 0.0f, 10.0f);
const kxParameterTypeExp fmRatioType("*Freq", "%.3f", 0.125f, 100.0f);
const kxParameterTypeString spectrumType("Kettle|Conga", -1);
const kxParameterTypeExp grainSpeedType("Hz", "%.2f", 2.0f, 1000.0f);
const kxParameterTypeFloat noiseStartType("%.0f", "ms", 0.0f, 200.0f);
const kxParameterTypeString spektrumType("Noise|OH909|RD909|4|5|6", -1);
const kxParameterTypeString bandpassType("24LH R:L|24LH R:H|6L24H R:H|CLAP MD|2BP Mix|BP Mix", -1);
const kxParameterTypeString grainModeType("Count|Env-Rand|Env", -1);
const kxParameterTypeString sampleType("808-1|808-2|808-3|808-4|808-5|909-CL|909-CR|8|9|10|11|12|13|14|15|", -1);
const kxParameterTypeExp sampleFadeType("ms", "%.1f", 0.1f, 500.0f);
const kxParameterTypeString clipType("Normal|Clip|Swing", -1);
const kxParameterTypeString clipLowpassModeType("24|18|12|24db LIN-DEC", -1);
const kxParameterTypeFloat metalFreqType("%.0f", "Hz", 100.0f, 4000.0f);
const kxParameterTypeFloat ratioType("%.2f", "", 1.0f, 20.0f);
const kxParameterTypeFloat noiseAttackType("%.0f", "us", 0.0f, 5000.0f);
const kxParameterTypeString nineModeType("80old|808|909|90old", -1);
// None sits at index 0 and the eight macros follow, so index n stands for macro n counted from
// one. setParameter decodes the stored value with this same list, which means that adding or
// moving an entry changes what a saved value selects.
const kxParameterTypeString velo2TargetType("None|Param 1|Param 2|Param 3|Param 4|Param 5|Param 6|Param 7|Param 8", -1);
// The order of the names must match the rows of modelTypes, because the index decoded from this
// list picks the model menu there and the entry in modelDescriptors. A new instrument needs a row
// in both, at the same position.
const kxParameterTypeString instrumentType("Kick|Snare|Clap|Hi-Hat|Ride|Crash|Tom|Percussion", -1);
const DrumSynth::kxParameterTypeGlide glideType;

/** The models of each instrument type. */
const kxParameterTypeString modelTypes[DrumSynth::NumInstrumentTypes] = {
    {"Eighty|Ninety|Driven 8|Hybrid|Trance|Natural A|Natural B|Hard 1|Hard 2|Clipped", -1},
    {"Eighty|Ninety|Natural|Ring|Comp A|Comp B|Bandpass", -1},
    {"Noise|Clap|Click", -1},
    {"Eighty|Noise|Ninety A|Ninety B|Electric|Complex|Bandpass", -1},
    {"Ninety|Eighty|Complex|Bandpass", -1},
    {"Eighty|Ninety|Noise|Complex|Bandpass", -1},
    {"Ninety|Natural|Eighty|Pitch", -1},
    {"Rim 9|Stick 8|Rim|Cowbell|Clave 8|Conga 8|Conga|Bongo|Tambourine|Shaker|Darbuka|Timpani|Tabla|FM Synth", -1},
};
// The static table can hold a single menu for the model, so it names the first instrument's.
// getParameterInfo swaps in the menu of the current instrument when it is asked for the model.
const kxParameterTypeString& kickModelType = modelTypes[0];

// clang-format off
const kxParameterInfo drumParameters[DrumParameters::NumParameters] = {
    {"Model", "Model", &kickModelType, nullptr, 0, 0, 0.0f, 0},
    {"Volume", "Volume", &percentType, nullptr, 1, 0, 0.7f, 0},
    {"Velo", "Velocity", &percentType, nullptr, 2, 0, 1.0f, 0},
    {"Velo2", "Velocity 2", &biPercentType, nullptr, 3, 0, 0.5f, 0},
    {"Velo2Target", "Velocity 2 Target", &velo2TargetType, nullptr, 4, 0, 0.0f, 0},
    {"Oneshot", "One-Shot", &onOffType, nullptr, 5, 0, 1.0f, 0},
    {"GlideTime", "Glide Time", &glideType, nullptr, 6, 0, 0.3f, 0},
    {"Chromatic", "Chromatic", &onOffType, nullptr, 7, 0, 1.0f, 0},
    {"Macro1", "Parameter 1", &percentType, nullptr, 8, 0, 0.5f, 0},
    {"Macro2", "Parameter 2", &percentType, nullptr, 9, 0, 0.5f, 0},
    {"Macro3", "Parameter 3", &percentType, nullptr, 10, 0, 0.5f, 0},
    {"Macro4", "Parameter 4", &percentType, nullptr, 11, 0, 0.5f, 0},
    {"Macro5", "Parameter 5", &percentType, nullptr, 12, 0, 0.5f, 0},
    {"Macro6", "Parameter 6", &percentType, nullptr, 13, 0, 0.5f, 0},
    {"Macro7", "Parameter 7", &percentType, nullptr, 14, 0, 0.5f, 0},
    {"Macro8", "Parameter 8", &percentType, nullptr, 15, 0, 0.5f, 0},
    {"Instrument", "Instrument", &instrumentType, nullptr, 16, 0, 0.0f, 0},
    {"KOn", "Kick On", &onOffType, nullptr, 17, 1, 1.0f, 0},
    {"KLevel", "Kick Level", &dBType, nullptr, 18, 1, 0.7f, 0},
    {"KHold", "Kick Hold", &holdType, nullptr, 19, 1, 0.25f, 0},
    {"KDecay", "Kick Decay", &percentType, nullptr, 20, 1, 0.5f, 0},
    {"KClick", "KClick", &percentType, nullptr, 21, 1, 0.0f, 0},
    {"KFreq", "Kick Freq", &kickFreqType, nullptr, 22, 1, 0.3f, 0},
    {"KStartFreq", "Kick Start Pitch", &startFreqType, nullptr, 23, 1, 1.0f, 0},
    {"KPitchSpeed", "Kick Pitch Speed", &percentType, nullptr, 24, 1, 0.5f, 0},
    {"KPitchSpeedTweak", "KPitchSpeedTweak", &percentType, nullptr, 25, 1, 1.0f, 0},
    {"KAttack", "Kick Attach", &percentType, nullptr, 26, 1, 0.6f, 0},
    {"KPunch", "Kick Punch", &percentType, nullptr, 27, 1, 0.7f, 0},
    {"KRumble", "Kick Rumble", &percentType, nullptr, 28, 1, 0.0f, 0},
    {"KDist", "Kick Dist", &percentType, nullptr, 29, 1, 0.0f, 0},
    {"KDistType", "Kick Dist Alt", &onOffType, nullptr, 30, 1, 0.0f, 0},
    {"KHarm", "Kick Harm", &percentType, nullptr, 31, 1, 0.0f, 0},
    {"KHarmTrack", "Kick Harm Track", &onOffType, nullptr, 32, 1, 0.0f, 0},
    {"KHarmDecay", "Kick Harm Decay", &percentType, nullptr, 33, 1, 0.3f, 0},
    {"KClickNoizLev", "Kick Click-Noize Level", &percentType, nullptr, 34, 1, 0.5f, 0},
    {"KClickNoizStyle", "Kick Click-Noize Style", &percentType, nullptr, 35, 1, 1.0f, 0},
    {"KClickNoizFilt", "Kick Click-Noize Colour", &percentType, nullptr, 36, 1, 0.9f, 0},
    {"KClickNoizDec", "Kick Click-Noize Decay", &percentType, nullptr, 37, 1, 0.2f, 0},
    {"KClickNoizFiltDec", "Kick Click-Noize Filter Decay", &percentType, nullptr, 38, 1, 0.5f, 0},
    {"KClickNoizPitch", "Kick Click-Noize Tune", &percentType, nullptr, 39, 1, 0.5f, 0},
    {"KHarm05", "KHarm05", &percentType, nullptr, 40, 1, 0.0f, 0},
    {"KRumbleFadeIn", "KRumbleFadeIn", &rumbleFadeType, nullptr, 41, 1, 0.0f, 0},
    {"KStartDec", "KStartDec", &startDecType, nullptr, 42, 1, 0.0f, 0},
    {"KReserved4", "KReserved4", &percentType, nullptr, 43, 1, 0.5f, 0},
    {"KReserved5", "KReserved5", &percentType, nullptr, 44, 1, 1.0f, 0},
    {"MKtOn", "MKtOn", &onOffType, nullptr, 45, 1, 0.0f, 0},
    {"MKtLevel", "MKtLevel", &percentType, nullptr, 46, 2, 0.5f, 0},
    {"MKtFreq", "MKtFreq", &tonalFreqType, nullptr, 47, 2, 0.1f, 0},
    {"MKtFreqX10", "MKtFreqX10", &onOffType, nullptr, 48, 2, 0.0f, 0},
    {"MKtDecay", "MKtDecay", &percentType, nullptr, 49, 2, 0.45f, 0},
    {"MKtRelease", "MKtRelease", &percentType, nullptr, 50, 2, 0.5f, 0},
    {"MKtAttack", "MKtAttack", &tonalAttackType, nullptr, 51, 2, 0.5f, 0},
    {"MKtSpike", "MKtSpike", &percentType, nullptr, 52, 2, 0.0f, 0},
    {"MKtSpikeDecay", "MKtSpikeDecay", &percentType, nullptr, 53, 2, 0.2f, 0},
    {"MKtHarmLevel", "MKtHarmLevel", &percentType, nullptr, 54, 2, 0.8f, 0},
    {"MKtHarmDamp", "MKtHarmDecay", &percentType, nullptr, 55, 2, 0.7f, 0},
    {"MKtHarmHigh", "MKtHarmHigh", &percentType, nullptr, 56, 2, 0.7f, 0},
    {"MKtHarmWidth", "MKtHarmWidth", &percentType, nullptr, 57, 2, 0.5f, 0},
    {"MKtSpectrum", "MKtSpectrum", &spectrumType, nullptr, 58, 2, 0.0f, 0},
    {"MKtHarmonizeSpeed", "Harmonize Speed", &percentType, nullptr, 59, 2, 0.0f, 0},
    {"MKtPitch", "MKtPitch", &percentType, nullptr, 60, 2, 0.15f, 0},
    {"MKtPitchDecay", "MKtPitchDecay", &percentType, nullptr, 61, 2, 0.3f, 0},
    {"MKtFM", "MKtFM", &percentType, nullptr, 62, 2, 0.0f, 0},
    {"MKtFMModFreq", "MKtFMModFreq", &fmRatioType, nullptr, 63, 2, 0.2f, 0},
    {"MKtFMModShape", "MKtFMModShape", &percentType, nullptr, 64, 2, 0.0f, 0},
    {"MKtFMDecay", "MKtFMDecay", &percentType, nullptr, 65, 2, 1.0f, 0},
    {"MKtFMModPitchTrack", "MKtFMModPitchTrack", &onOffType, nullptr, 66, 2, 0.0f, 0},
    {"MKtFM2", "MKtFM2", &percentType, nullptr, 67, 2, 0.0f, 0},
    {"MKtFM2ModFreq", "MKtFM2ModFreq", &fmRatioType, nullptr, 68, 2, 0.2f, 0},
    {"MKtFM2ModShape", "MKtFM2ModShape", &percentType, nullptr, 69, 2, 0.0f, 0},
    {"MKtFM2Decay", "MKtFM2Decay", &percentType, nullptr, 70, 2, 1.0f, 0},
    {"MKtFM2ModPitchTrack", "MKtFM2ModPitchTrack", &onOffType, nullptr, 71, 2, 0.0f, 0},
    {"MKtFM2ToFM1", "MKtFM2ToFM1", &onOffType, nullptr, 72, 2, 0.0f, 0},
    {"MKtDist", "MKtDist", &percentType, nullptr, 73, 2, 0.0f, 0},
    {"MKtDistDecay", "MKtDistDecay", &percentType, nullptr, 74, 2, 1.0f, 0},
    {"MKtHold", "MKtHold", &holdType, nullptr, 75, 2, 0.0f, 0},
    {"MKtReserved2", "MKtReserved2", &percentType, nullptr, 76, 2, 0.0f, 0},
    {"MKtReserved3", "MKtReserved3", &percentType, nullptr, 77, 2, 0.0f, 0},
    {"MKtReserved4", "MKtReserved4", &percentType, nullptr, 78, 2, 0.5f, 0},
    {"MKtReserved5", "MKtReserved5", &percentType, nullptr, 79, 2, 1.0f, 0},
    {"MGnOn", "MGnOn", &onOffType, nullptr, 80, 3, 0.0f, 0},
    {"MGnLevel", "MGnLevel", &dBType, nullptr, 81, 3, 0.5f, 0},
    {"MGnWidth", "MGnLevel", &percentType, nullptr, 82, 3, 1.0f, 0},
    {"MGnHold", "MGnHold", &holdType, nullptr, 83, 3, 0.25f, 0},
    {"MGnDecay", "MGnDecay", &percentType, nullptr, 84, 3, 0.5f, 0},
    {"MGnRelease", "MGnRelease", &percentType, nullptr, 85, 3, 0.5f, 0},
    {"MGnMidFreq", "MGnMidFreq", &percentType, nullptr, 86, 3, 0.5f, 0},
    {"MGnBandWidth", "MGnBandWidth", &percentType, nullptr, 87, 3, 1.0f, 0},
    {"MGnFilterReso", "MGnFilterReso", &percentType, nullptr, 88, 3, 0.0f, 0},
    {"MGnFilterDecay", "MGnFilterDecay", &percentType, nullptr, 89, 3, 0.5f, 0},
    {"MGnFilterEnvDepth", "MGnFilterEnvDepth", &percentType, nullptr, 90, 3, 0.0f, 0},
    {"MGnGrainSmooth", "MGnGrainSmooth", &percentType, nullptr, 91, 3, 0.0f, 0},
    {"MGnGrainDecay", "MGnGrainDecay", &percentType, nullptr, 92, 3, 0.5f, 0},
    {"MGnGrainSpeed", "MGnGrainSpeed", &grainSpeedType, nullptr, 93, 3, 1.0f, 0},
    {"MGnGrainSpeedVari", "MGnGrainSpeedVari", &percentType, nullptr, 94, 3, 0.5f, 0},
    {"MGnGrainSpeedEnvDepth", "MGnGrainSpeedEnvDepth", &percentType, nullptr, 95, 3, 0.0f, 0},
    {"MGnGrainSpeedDecay", "MGnGrainSpeedDecay", &percentType, nullptr, 96, 3, 0.5f, 0},
    {"MGnDensity", "MGnDensity", &percentType, nullptr, 97, 3, 1.0f, 0},
    {"MGnDensityEnvDepth", "MGnDensityEnvDepth", &percentType, nullptr, 98, 3, 0.0f, 0},
    {"MGnDensityDecay", "MGnDensityDecay", &percentType, nullptr, 99, 3, 0.75f, 0},
    {"MGnTune", "MGnTune", &biPercentType, nullptr, 100, 3, 0.5f, 0},
    {"MGnAntiBoost", "MGnAntiBoost", &percentType, nullptr, 101, 3, 0.0f, 0},
    {"MGnUnused", "MGnUnused", &percentType, nullptr, 102, 3, 0.3f, 0},
    {"MGnSpike", "MGnSpike", &percentType, nullptr, 103, 3, 0.5f, 0},
    {"MGnSpikeLen", "MGnSpikeLen", &percentType, nullptr, 104, 3, 0.5f, 0},
    {"MGnSpektrum", "MGnSpektrum", &spektrumType, nullptr, 105, 3, 0.0f, 0},
    {"MGnStart", "MGnStart", &noiseStartType, nullptr, 106, 3, 0.0f, 0},
    {"MGnBandpass", "MGnBandpass", &bandpassType, nullptr, 107, 3, 0.0f, 0},
    {"MGnTweakVol", "MGnTweakVol", &percentType, nullptr, 108, 3, 0.5f, 0},
    {"MGnGrainMode", "MGnGrainMode", &grainModeType, nullptr, 109, 3, 1.0f, 0},
    {"MKt2On", "MKt2On", &onOffType, nullptr, 110, 4, 0.0f, 0},
    {"MKt2Level", "MKt2Level", &percentType, nullptr, 111, 4, 0.5f, 0},
    {"MKt2Freq", "MKt2Freq", &tonalFreqType, nullptr, 112, 4, 0.1f, 0},
    {"MKt2FreqX10", "MKt2FreqX10", &onOffType, nullptr, 113, 4, 0.0f, 0},
    {"MKt2Decay", "MKt2Decay", &percentType, nullptr, 114, 4, 0.45f, 0},
    {"MKt2Release", "MKt2Release", &percentType, nullptr, 115, 4, 0.5f, 0},
    {"MKt2Attack", "MKt2Attack", &tonalAttackType, nullptr, 116, 4, 0.5f, 0},
    {"MKt2Spike", "MKt2Spike", &percentType, nullptr, 117, 4, 0.0f, 0},
    {"MKt2SpikeDecay", "MKt2SpikeDecay", &percentType, nullptr, 118, 4, 0.2f, 0},
    {"MKt2HarmLevel", "MKt2HarmLevel", &percentType, nullptr, 119, 4, 0.8f, 0},
    {"MKt2HarmDamp", "MKt2HarmDecay", &percentType, nullptr, 120, 4, 0.7f, 0},
    {"MKt2HarmHigh", "MKt2HarmHigh", &percentType, nullptr, 121, 4, 0.7f, 0},
    {"MKt2HarmWidth", "MKt2HarmWidth", &percentType, nullptr, 122, 4, 0.5f, 0},
    {"MKt2Spectrum", "MKt2Spectrum", &spectrumType, nullptr, 123, 4, 0.0f, 0},
    {"MKt2HarmonizeSpeed", "MKt2HarmonizeSpeed", &percentType, nullptr, 124, 4, 0.0f, 0},
    {"MKt2Pitch", "MKt2Pitch", &percentType, nullptr, 125, 4, 0.15f, 0},
    {"MKt2PitchDecay", "MKt2PitchDecay", &percentType, nullptr, 126, 4, 0.3f, 0},
    {"MKt2FM", "MKt2FM", &percentType, nullptr, 127, 4, 0.0f, 0},
    {"MKt2FMModFreq", "MKt2FMModFreq", &fmRatioType, nullptr, 128, 4, 0.2f, 0},
    {"MKt2FMModShape", "MKt2FMModShape", &percentType, nullptr, 129, 4, 0.0f, 0},
    {"MKt2FMDecay", "MKt2FMDecay", &percentType, nullptr, 130, 4, 1.0f, 0},
    {"MKt2FMModPitchTrack", "MKt2FMModPitchTrack", &onOffType, nullptr, 131, 4, 0.0f, 0},
    {"MKt2FM2", "MKt2FM2", &percentType, nullptr, 132, 4, 0.0f, 0},
    {"MKt2FM2ModFreq", "MKt2FM2ModFreq", &fmRatioType, nullptr, 133, 4, 0.2f, 0},
    {"MKt2FM2ModShape", "MKt2FM2ModShape", &percentType, nullptr, 134, 4, 0.0f, 0},
    {"MKt2FM2Decay", "MKt2FM2Decay", &percentType, nullptr, 135, 4, 1.0f, 0},
    {"MKt2FM2ModPitchTrack", "MKt2FM2ModPitchTrack", &onOffType, nullptr, 136, 4, 0.0f, 0},
    {"MKt2FM2ToFM1", "MKt2FM2ToFM1", &onOffType, nullptr, 137, 4, 0.0f, 0},
    {"MKt2Dist", "MKt2Dist", &percentType, nullptr, 138, 4, 0.0f, 0},
    {"MKt2DistDecay", "MKt2DistDecay", &percentType, nullptr, 139, 4, 1.0f, 0},
    {"MKt2Hold", "MKtHold", &holdType, nullptr, 140, 4, 0.0f, 0},
    {"MKt2Reserved2", "MKt2Reserved2", &percentType, nullptr, 141, 4, 0.0f, 0},
    {"MKt2Reserved3", "MKt2Reserved3", &percentType, nullptr, 142, 4, 0.0f, 0},
    {"MKt2Reserved4", "MKt2Reserved4", &percentType, nullptr, 143, 4, 0.5f, 0},
    {"MKt2Reserved5", "MKt2Reserved5", &percentType, nullptr, 144, 4, 1.0f, 0},
    {"MGn2On", "MGn2On", &onOffType, nullptr, 145, 5, 0.0f, 0},
    {"MGn2Level", "MGn2Level", &dBType, nullptr, 146, 5, 0.5f, 0},
    {"MGn2Width", "MGn2Level", &percentType, nullptr, 147, 5, 1.0f, 0},
    {"MGn2Hold", "MGn2Hold", &holdType, nullptr, 148, 5, 0.25f, 0},
    {"MGn2Decay", "MGn2Decay", &percentType, nullptr, 149, 5, 0.5f, 0},
    {"MGn2Release", "MGn2Release", &percentType, nullptr, 150, 5, 0.5f, 0},
    {"MGn2MidFreq", "MGn2MidFreq", &percentType, nullptr, 151, 5, 0.5f, 0},
    {"MGn2BandWidth", "MGn2BandWidth", &percentType, nullptr, 152, 5, 1.0f, 0},
    {"MGn2FilterReso", "MGn2FilterReso", &percentType, nullptr, 153, 5, 0.0f, 0},
    {"MGn2FilterDecay", "MGn2FilterDecay", &percentType, nullptr, 154, 5, 0.5f, 0},
    {"MGn2FilterEnvDepth", "MGn2FilterEnvDepth", &percentType, nullptr, 155, 5, 0.0f, 0},
    {"MGn2GrainSmooth", "MGn2GrainSmooth", &percentType, nullptr, 156, 5, 0.0f, 0},
    {"MGn2GrainDecay", "MGn2GrainDecay", &percentType, nullptr, 157, 5, 0.5f, 0},
    {"MGn2GrainSpeed", "MGn2GrainSpeed", &grainSpeedType, nullptr, 158, 5, 1.0f, 0},
    {"MGn2GrainSpeedVari", "MGn2GrainSpeedVari", &percentType, nullptr, 159, 5, 0.5f, 0},
    {"MGn2GrainSpeedEnvDepth", "MGn2GrainSpeedEnvDepth", &percentType, nullptr, 160, 5, 0.0f, 0},
    {"MGn2GrainSpeedDecay", "MGn2GrainSpeedDecay", &percentType, nullptr, 161, 5, 0.5f, 0},
    {"MGn2Density", "MGn2Density", &percentType, nullptr, 162, 5, 1.0f, 0},
    {"MGn2DensityEnvDepth", "MGn2DensityEnvDepth", &percentType, nullptr, 163, 5, 0.0f, 0},
    {"MGn2DensityDecay", "MGn2DensityDecay", &percentType, nullptr, 164, 5, 0.75f, 0},
    {"MGn2Tune", "MGn2Tune", &biPercentType, nullptr, 165, 5, 0.5f, 0},
    {"MGn2AntiBoost", "MGn2AntiBoost", &percentType, nullptr, 166, 5, 0.0f, 0},
    {"MGn2Unused", "MGn2Unused", &percentType, nullptr, 167, 5, 0.3f, 0},
    {"MGn2Spike", "MGn2Spike", &percentType, nullptr, 168, 5, 0.5f, 0},
    {"MGn2SpikeLen", "MGn2SpikeLen", &percentType, nullptr, 169, 5, 0.5f, 0},
    {"MGn2Spektrum", "MGn2Spektrum", &spektrumType, nullptr, 170, 5, 0.0f, 0},
    {"MGn2Start", "MGn2Start", &noiseStartType, nullptr, 171, 5, 0.0f, 0},
    {"MGn2Bandpass", "MGn2Bandpass", &bandpassType, nullptr, 172, 5, 0.0f, 0},
    {"MGn2TweakVol", "MGn2TweakVol", &percentType, nullptr, 173, 5, 0.5f, 0},
    {"MGn2GrainMode", "MGn2GrainMode", &grainModeType, nullptr, 174, 5, 1.0f, 0},
    {"MSm1On", "MSm1On", &onOffType, nullptr, 175, 6, 0.0f, 0},
    {"MSm1Sample", "MSm1Sample", &sampleType, nullptr, 176, 6, 0.0f, 0},
    {"MSm1Tune", "MSm1Tune", &biPercentType, nullptr, 177, 6, 0.5f, 0},
    {"MSm1Level", "MSm1Level", &dBType, nullptr, 178, 6, 0.5f, 0},
    {"MSm1FadeIn", "MSm1FadeIn", &sampleFadeType, nullptr, 179, 6, 0.0f, 0},
    {"MSm1Spike", "MSm1Spike", &percentType, nullptr, 180, 6, 0.0f, 0},
    {"MSm1SpikeDec", "MSm1SpikeDec", &percentType, nullptr, 181, 6, 0.5f, 0},
    {"MSm1Hold", "MSm1Hold", &holdType, nullptr, 182, 6, 0.5f, 0},
    {"MSm1Decay", "MSm1Decay", &percentType, nullptr, 183, 6, 0.5f, 0},
    {"MSm1HoldDecay", "MSm1HoldDecay", &percentType, nullptr, 184, 6, 0.5f, 0},
    {"MSm1Release", "MSm1Release", &percentType, nullptr, 185, 6, 0.5f, 0},
    {"MSm1Width", "MSm1Width", &percentType, nullptr, 186, 6, 1.0f, 0},
    {"MSm1FilterFreq", "MSm1FilterFreq", &percentType, nullptr, 187, 6, 0.0f, 0},
    {"MSm1FilterReso", "MSm2FilterReso", &percentType, nullptr, 188, 6, 0.0f, 0},
    {"MSm1LevelTweak", "MSm1LevelTweak", &percentType, nullptr, 189, 6, 0.5f, 0},
    {"MSm1Clip", "MSm1Clip", &clipType, nullptr, 190, 6, 0.0f, 0},
    {"MSm1ClipLPFreq", "MSm1ClipLPFreq", &percentType, nullptr, 191, 6, 0.0f, 0},
    {"MSm1ClipLPMode", "MSm1ClipLPMode", &clipLowpassModeType, nullptr, 192, 6, 1.0f, 0},
    {"MSm1ClipLPReso", "MSm1ClipLPReso", &percentType, nullptr, 193, 6, 1.0f, 0},
    {"MSm2On", "MSm2On", &onOffType, nullptr, 194, 7, 0.0f, 0},
    {"MSm2Sample", "MSm2Sample", &sampleType, nullptr, 195, 7, 0.0f, 0},
    {"MSm2Tune", "MSm2Tune", &biPercentType, nullptr, 196, 7, 0.5f, 0},
    {"MSm2Level", "MSm2Level", &dBType, nullptr, 197, 7, 0.5f, 0},
    {"MSm2FadeIn", "MSm2FadeIn", &sampleFadeType, nullptr, 198, 7, 0.0f, 0},
    {"MSm2Spike", "MSm2Spike", &percentType, nullptr, 199, 7, 0.0f, 0},
    {"MSm2SpikeDec", "MSm2SpikeDec", &percentType, nullptr, 200, 7, 0.5f, 0},
    {"MSm2Hold", "MSm2Hold", &holdType, nullptr, 201, 7, 0.5f, 0},
    {"MSm2Decay", "MSm2Decay", &percentType, nullptr, 202, 7, 0.5f, 0},
    {"MSm2HoldDecay", "MSm2HoldDecay", &percentType, nullptr, 203, 7, 0.5f, 0},
    {"MSm2Release", "MSm2Release", &percentType, nullptr, 204, 7, 0.5f, 0},
    {"MSm2Width", "MSm2Width", &percentType, nullptr, 205, 7, 1.0f, 0},
    {"MSm2FilterFreq", "MSm2FilterFreq", &percentType, nullptr, 206, 7, 0.0f, 0},
    {"MSm2FilterReso", "MSm2FilterReso", &percentType, nullptr, 207, 7, 0.0f, 0},
    {"MSm2LevelTweak", "MSm2LevelTweak", &percentType, nullptr, 208, 7, 0.5f, 0},
    {"MSm2Clip", "MSm2Clip", &clipType, nullptr, 209, 7, 0.0f, 0},
    {"MSm2ClipLPFreq", "MSm2ClipLPFreq", &percentType, nullptr, 210, 7, 0.0f, 0},
    {"MSm2ClipLPMode", "MSm2ClipLPMode", &clipLowpassModeType, nullptr, 211, 7, 1.0f, 0},
    {"MSm2ClipLPReso", "MSm2ClipLPReso", &percentType, nullptr, 212, 7, 1.0f, 0},
    {"MSm3On", "MSm3On", &onOffType, nullptr, 213, 8, 0.0f, 0},
    {"MSm3Sample", "MSm3Sample", &sampleType, nullptr, 214, 8, 0.0f, 0},
    {"MSm3Tune", "MSm3Tune", &biPercentType, nullptr, 215, 8, 0.5f, 0},
    {"MSm3Level", "MSm3Level", &dBType, nullptr, 216, 8, 0.5f, 0},
    {"MSm3FadeIn", "MSm3FadeIn", &sampleFadeType, nullptr, 217, 8, 0.0f, 0},
    {"MSm3Spike", "MSm3Spike", &percentType, nullptr, 218, 8, 0.0f, 0},
    {"MSm3SpikeDec", "MSm3SpikeDec", &percentType, nullptr, 219, 8, 0.5f, 0},
    {"MSm3Hold", "MSm3Hold", &holdType, nullptr, 220, 8, 0.5f, 0},
    {"MSm3Decay", "MSm3Decay", &percentType, nullptr, 221, 8, 0.5f, 0},
    {"MSm3HoldDecay", "MSm3HoldDecay", &percentType, nullptr, 222, 8, 0.5f, 0},
    {"MSm3Release", "MSm3Release", &percentType, nullptr, 223, 8, 0.5f, 0},
    {"MSm3Width", "MSm3Width", &percentType, nullptr, 224, 8, 1.0f, 0},
    {"MSm3FilterFreq", "MSm3FilterFreq", &percentType, nullptr, 225, 8, 0.0f, 0},
    {"MSm3FilterReso", "MSm3FilterReso", &percentType, nullptr, 226, 8, 0.0f, 0},
    {"MSm3LevelTweak", "MSm3LevelTweak", &percentType, nullptr, 227, 8, 0.5f, 0},
    {"MSm3Clip", "MSm3Clip", &clipType, nullptr, 228, 8, 0.0f, 0},
    {"MSm3ClipLPFreq", "MSm3ClipLPFreq", &percentType, nullptr, 229, 8, 0.0f, 0},
    {"MSm3ClipLPMode", "MSm3ClipLPMode", &clipLowpassModeType, nullptr, 230, 8, 1.0f, 0},
    {"MSm3ClipLPReso", "MSm31ClipLPReso", &percentType, nullptr, 231, 8, 1.0f, 0},
    {"MRmOn", "MRmOn", &onOffType, nullptr, 232, 9, 0.0f, 0},
    {"MRmFreq1", "MRmFreq1", &metalFreqType, nullptr, 233, 9, 0.0305f, 0},
    {"MRmFreq2", "MRmFreq2", &ratioType, nullptr, 234, 9, 0.067f, 0},
    {"MRmFreq3", "MRmFreq3", &ratioType, nullptr, 235, 9, 0.1865f, 0},
    {"MRmAtt", "MRmAtt", &percentType, nullptr, 236, 9, 0.0f, 0},
    {"MRmLev1", "MRmLev1", &percentType, nullptr, 237, 9, 0.51f, 0},
    {"MRmLev2", "MRmLev2", &percentType, nullptr, 238, 9, 0.56f, 0},
    {"MRmLev3", "MRmLev3", &percentType, nullptr, 239, 9, 0.7f, 0},
    {"MRmDec1", "MRmDec1", &percentType, nullptr, 240, 9, 0.375f, 0},
    {"MRmDec2", "MRmDec2", &percentType, nullptr, 241, 9, 0.345f, 0},
    {"MRmDec3", "MRmDec3", &percentType, nullptr, 242, 9, 0.115f, 0},
    {"MRmClip", "MRmClip", &percentType, nullptr, 243, 9, 0.185f, 0},
    {"MRmLP", "MRmLP", &percentType, nullptr, 244, 9, 0.67f, 0},
    {"MRmLinDec", "MRmLinDec", &percentType, nullptr, 245, 9, 0.215f, 0},
    {"MRmHP", "MRmHP", &percentType, nullptr, 246, 9, 0.5f, 0},
    {"MRmNoise", "MRmNoise", &percentType, nullptr, 247, 9, 0.0f, 0},
    {"MRmFadeIn", "MRmFadeIn", &percentType, nullptr, 248, 9, 0.0f, 0},
    {"MRmFlam", "MRmFlam", &percentType, nullptr, 249, 9, 0.0f, 0},
    {"MRmFreq05", "MRmFreq05", &onOffType, nullptr, 250, 9, 0.0f, 0},
    {"MRmReserved5", "MRmReserved5", &percentType, nullptr, 251, 9, 1.0f, 0},
    {"MRmReserved6", "MRmReserved5", &percentType, nullptr, 252, 9, 0.5f, 0},
    {"MRmReserved7", "MRmReserved7", &percentType, nullptr, 253, 9, 0.5f, 0},
    {"MK9On", "MK9On", &onOffType, nullptr, 254, 10, 1.0f, 0},
    {"MK9Level", "MK9Level", &dBType, nullptr, 255, 10, 0.7f, 0},
    {"MK9BodyLevel", "MK9BodyLevel", &percentType, nullptr, 256, 10, 0.7f, 0},
    {"MK9Hold", "MK9Hold", &holdType, nullptr, 257, 10, 0.25f, 0},
    {"MK9Decay", "MK9Decay", &percentType, nullptr, 258, 10, 0.5f, 0},
    {"MK9Freq", "MK9Freq", &kickFreqType, nullptr, 259, 10, 0.3f, 0},
    {"MK9PostSatSoft", "MK9PostSatSoft", &percentType, nullptr, 260, 10, 0.1f, 0},
    {"MK9StartFreq", "MK9StartFreq", &startFreqType, nullptr, 261, 10, 1.0f, 0},
    {"MK9PitchSpeed", "MK9PitchSpeed", &percentType, nullptr, 262, 10, 0.5f, 0},
    {"MK9PitchSpeedTweak", "MK9PitchSpeedTweak", &percentType, nullptr, 263, 10, 1.0f, 0},
    {"MK9HiLev", "MK9HiLev", &percentType, nullptr, 264, 10, 0.6f, 0},
    {"MK9MidLev", "MK9MidLev", &percentType, nullptr, 265, 10, 0.7f, 0},
    {"MK9Sat", "MK9Sat", &percentType, nullptr, 266, 10, 0.5f, 0},
    {"MK9SatShape", "MK9SatShape", &percentType, nullptr, 267, 10, 0.5f, 0},
    {"MK9NoiseLev", "MK9NoiseLev", &percentType, nullptr, 268, 10, 0.5f, 0},
    {"MK9NoiseLP", "MK9NoiseLP", &percentType, nullptr, 269, 10, 0.5f, 0},
    {"MK9NoiseReso", "MK9NoiseReso", &percentType, nullptr, 270, 10, 0.2f, 0},
    {"MK9PostSat", "MK9PostSat", &percentType, nullptr, 271, 10, 0.0f, 0},
    {"MK9NoiseDec", "MK9NoiseDec", &percentType, nullptr, 272, 10, 0.5f, 0},
    {"MK9NoiseAtt", "MK9NoiseAtt", &noiseAttackType, nullptr, 273, 10, 0.4f, 0},
    {"MK9PulseLev", "MK9PulseLev", &percentType, nullptr, 274, 10, 0.5f, 0},
    {"MK9PulseDec", "MK9PulseDec", &percentType, nullptr, 275, 10, 0.5f, 0},
    {"MK9AttackFromStartFreq", "MK9AttackFromStartFreq", &percentType, nullptr, 276, 10, 0.0f, 0},
    {"MK9StartPhase", "MK9StartPhase", &percentType, nullptr, 277, 10, 0.0f, 0},
    {"MK9Alpha", "MK9Alpha", &percentType, nullptr, 278, 10, 0.5f, 0},
    {"MK9AlphaDec", "MK9AlphaDec", &percentType, nullptr, 279, 10, 1.0f, 0},
    {"MK9NineMode", "MK9NineMode", &nineModeType, nullptr, 280, 10, 1.0f, 0},
    {"MK9PostSatUnbalanced", "MK9PostSatUnbalanced", &percentType, nullptr, 281, 10, 0.0f, 0},
};
// clang-format on

/** Model's descriptor with each instrument's menu. */
const kxParameterInfo modelDescriptors[DrumSynth::NumInstrumentTypes] = {
    {"Model", "Model", &modelTypes[0], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[1], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[2], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[3], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[4], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[5], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[6], nullptr, 0, 0, 0.0f, 0},
    {"Model", "Model", &modelTypes[7], nullptr, 0, 0, 0.0f, 0},
};

/** The tonal frequencies in the range their x10 switch selects. */
const kxParameterInfo tonalFrequencyX10Descriptors[2] = {
    {"MKtFreq", "MKtFreq", &tonalFreqX10Type, nullptr, DrumParameters::MKtFreq, 2, 0.1f, 0},
    {"MKt2Freq", "MKt2Freq", &tonalFreqX10Type, nullptr, DrumParameters::MKt2Freq, 4, 0.1f, 0},
};

/** What a macro knob without a target shows: no label, no text, flags 3 (hidden). It
    keeps its name and default, so that a saved state writes a valid element for it and
    a restored one finds it before its model's map assigns it. */
const kxParameterTypeFloat unassignedType("", "", 0.0f, 1.0f);
// getParameterInfo picks an entry by the distance from Macro1, so the order here must follow the
// macro indices. The default of 0.5 repeats the one in the main table, so a knob has the same
// default whether or not it has a target.
const kxParameterInfo unassignedMacros[8] = {
    {"Macro1", "", &unassignedType, nullptr, DrumParameters::Macro1, 0, 0.5f, 3},
    {"Macro2", "", &unassignedType, nullptr, DrumParameters::Macro2, 0, 0.5f, 3},
    {"Macro3", "", &unassignedType, nullptr, DrumParameters::Macro3, 0, 0.5f, 3},
    {"Macro4", "", &unassignedType, nullptr, DrumParameters::Macro4, 0, 0.5f, 3},
    {"Macro5", "", &unassignedType, nullptr, DrumParameters::Macro5, 0, 0.5f, 3},
    {"Macro6", "", &unassignedType, nullptr, DrumParameters::Macro6, 0, 0.5f, 3},
    {"Macro7", "", &unassignedType, nullptr, DrumParameters::Macro7, 0, 0.5f, 3},
    {"Macro8", "", &unassignedType, nullptr, DrumParameters::Macro8, 0, 0.5f, 3},
};

/** The note names from A, as the pitch text counts semitones above 6.875 Hz (an A). */
const char* const noteNames[12] = {"A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab"};

} // namespace

// --- The glide type

DrumSynth::kxParameterTypeGlide::kxParameterTypeGlide() : kxParameterTypeExp("ms", "%.0f", 1.0f, 2000.0f) {}

// Shows the bottom of the knob as a word instead of a time. The exponential range starts at 1 ms
// and cannot express zero, so "no glide" has to be carved out of the lowest thousandth of the
// travel.
void DrumSynth::kxParameterTypeGlide::valueToText(float value, char* text, std::size_t size) const
{
    // The same 0.001 limit sets glideOff in setParameter. Change both together, along with the two
    // methods below, or the text would say Off while the glide still runs, or the reverse.
    if (value < 0.001f)
        kxCopyTextInto(text, size, "Off");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

// The unit has to vanish together with the number, or a host that joins the two texts would show
// "Off ms".
void DrumSynth::kxParameterTypeGlide::getUnitText(float value, char* text, std::size_t size) const
{
    if (value < 0.001f)
        kxCopyTextInto(text, size, "");
    else
        kxParameterTypeExp::getUnitText(value, text, size);
}

// The combined text gets its own test rather than relying on the two overrides above, so the
// result is a bare "Off" whatever way the base class puts number and unit together.
void DrumSynth::kxParameterTypeGlide::getDisplayText(float value, char* text, std::size_t size) const
{
    if (value < 0.001f)
        kxCopyTextInto(text, size, "Off");
    else
        kxParameterTypeExp::getDisplayText(value, text, size);
}

// --- Descriptors

const kxParameterInfo* DrumSynth::getParameterInfo(std::int64_t index)
{
    // The model's menu depends on the instrument, so its descriptor cannot come from the static
    // table. An instrument index outside the menus falls back to entry 0 instead of reading past
    // the array.
    if (index == Model)
    {
        const std::int32_t i = instrument.load(std::memory_order_relaxed);
        return &modelDescriptors[i >= 0 && i < NumInstrumentTypes ? i : 0];
    }
    // The switch is read at lookup time, so the descriptor follows it without any stored state. A
    // caller that keeps the returned pointer must ask again after the switch changes, or it goes
    // on formatting with the 30 to 1000 Hz range.
    if (index == MKtFreq && getParameter(MKtFreqX10) > 0.5f)
        return &tonalFrequencyX10Descriptors[0];
    if (index == MKt2Freq && getParameter(MKt2FreqX10) > 0.5f)
        return &tonalFrequencyX10Descriptors[1];
    // A target count of zero means that the current model gives this knob nothing to do. The count
    // is kept in an atomic beside the macro itself, so a lookup does not have to read macros while
    // applyModelPreset is rewriting them.
    if (index >= Macro1 && index <= Macro8 && macroTargets[index - Macro1].load(std::memory_order_relaxed) == 0)
        return &unassignedMacros[index - Macro1];
    return kxDSP::getParameterInfo(index);
}

// Must cover each index for which getParameterInfo can return something other than the static
// entry: the model, the eight macros and the two tonal frequencies. The three velocity parameters
// are reported as well; applyModelPreset resets them when a model is loaded afresh. If a new
// special case is added to the lookup, add its index here too.
bool DrumSynth::hasDynamicDescriptor(std::int64_t index)
{
    return index == Model || index == Velo || index == Velo2 || index == Velo2Target ||
           (index >= Macro1 && index <= Macro8) || index == MKtFreq || index == MKt2Freq;
}

// --- Setting parameters

void DrumSynth::setParameter(std::int64_t index, float value)
{
    // The index is used below to address values directly, so it has to be checked before anything
    // is written. An invalid index changes nothing and raises no flag.
    if (!isValidParameterIndex(index))
        return;
    const auto i = static_cast<std::int32_t>(index);
    // Public parameters go through the base class and then update one cached member or one macro.
    // The rest are written to values here and handed to the sound engine. The instrument belongs
    // to the second group, although its index comes right after the last macro.
    if (i < DrumParameters::numPublic)
    {
        kxDSP::setParameter(index, value);
        cacheDirty = true;
        const float t = value;
        switch (i)
        {
        case Model: setModel(t); break;
        // Squaring gives finer control at the quiet end, and 0.9 keeps the top just below unity.
        // The default knob of 0.7 gives 0.7 * 0.7 * 0.9 = 0.441, and zero is true silence.
        case Volume: volumeGain = t * t * 0.9f; break;
        case Velo: velocitySensitivity = t; break;
        // Maps the knob to a signed amount: 0 gives -1, the middle gives 0 and 1 gives +1. The
        // default of 0.5 therefore has no effect even when a target is chosen.
        case Velo2: velocity2Amount = (t - 0.5f) * 2.0f; break;
        case Velo2Target:
        {
            // Comparing decoded indices rather than raw values means that small moves within one
            // menu entry do not run the macros again.
            const std::int32_t target = velo2TargetType.normalisedToIndex(t);
            if (target != velocity2Target)
            {
                // Velocity may have pushed the old target's macro: it returns to its knob first.
                for (std::int32_t m = 0; m < 8; ++m)
                    applyMacro(m, values[Macro1 + m]);
                // Updated after the loop, so the knobs are back in place before the new target
                // counts. All eight macros are run in ascending order, and where two of them drive
                // the same internal parameter the higher-numbered one has the last word.
                velocity2Target = target;
            }
            break;
        }
        case Oneshot: oneShot = t > 0.5f; break;
        // The coefficient is computed from the sample rate at this moment, so it must be computed
        // again when the rate changes. The first argument falls in a straight line with the knob:
        // 8.16 at 0, about 5.95 at the default of 0.3 and about 0.79 at 1.
        case GlideTime:
            glideOff = t < 0.001f;
            glideCoefficient = DrumMath::glideCoefficient(-0.8f * t * 9.21f + 8.16f, sampleRate);
            break;
        case Chromatic: chromatic = t > 0.5f; break;
        // What remains in the public range are the macro knobs, numbered from 0 by subtracting
        // Macro1. Should an index fall outside the eight, applyMacro ignores it.
        default: applyMacro(i - Macro1, t); break;
        }
    }
    else
    {
        values[i] = value;
        cacheDirty = true;
        // The instrument is handled apart and does not reach sound.set. For the rest, the call
        // inside the condition does the actual work, so it must stay ahead of the module test. The
        // cost is refreshed when sound.set returns true, and for the two tonal modules even when
        // it returns false.
        if (i == Instrument)
            setInstrument(value);
        else if (sound.set(i, value, sampleRate))
            updateCost();
        else if (DrumSound::moduleOf(i) == DrumSound::Tonal1 || DrumSound::moduleOf(i) == DrumSound::Tonal2)
            updateCost();
    }
    // Index 0 means that the model has no pitch to show. For a tonal frequency the next index is
    // its x10 switch, which changes the pitch just as the frequency does, so with MKtFreq at 47 a
    // write to 47 or 48 refreshes the text. A pitch moved by a macro is caught too, since the
    // macro writes its targets through this method.
    const std::int32_t p = pitchParameter.load(std::memory_order_relaxed);
    const bool tonalPitch = p == MKtFreq || p == MKt2Freq;
    if (p > 0 && (i == p || (tonalPitch && i == p + 1)))
        notePitchChange();
}

// Copies what the pitch text needs into atomics and then raises textChanged. The release store
// comes last, so whoever sees the flag with an acquire read also sees a value and switch at least
// as new as the flag.
void DrumSynth::notePitchChange() noexcept
{
    const std::int32_t p = pitchParameter.load(std::memory_order_relaxed);
    if (p > 0 && p < DrumParameters::NumParameters)
    {
        pitchValue.store(values[p], std::memory_order_relaxed);
        // The entry at p + 1 is read only when p is a tonal frequency, as just there it is an x10
        // switch. For other pitch parameters the neighbour is unrelated and the flag is false.
        pitchTimes10.store((p == MKtFreq || p == MKt2Freq) && values[p + 1] > 0.5f, std::memory_order_relaxed);
    }
    // Raised even without a pitch parameter, because buildPitchText then has to clear the text
    // left by the previous model.
    textChanged.store(true, std::memory_order_release);
}

// Takes the figure from the engine's present state, so it must run after sound.set has applied the
// change, as it does in setParameter.
void DrumSynth::updateCost() noexcept
{
    cost = sound.cost();
}

// Selects the instrument and then passes a model value through setParameter, so that the model is
// decoded against the new menu and the preset change is signalled from one place, setModel.
void DrumSynth::setInstrument(float value)
{
    const std::int32_t index = instrumentType.normalisedToIndex(value);
    const bool keep = keepValues.load(std::memory_order_acquire);
    // Writing the current instrument again does not reset the model. During a restore the shortcut
    // is skipped, because the stored model has to be loaded even if the instrument is the one
    // already playing.
    if (index == instrument.load(std::memory_order_relaxed) && !keep)
    {
        parametersChanged.store(true, std::memory_order_release);
        return;
    }
    // Must be stored before the model is set: setModel looks up its menu through this index and
    // would otherwise decode the value against the old instrument's names.
    instrument.store(index, std::memory_order_relaxed);
    // Forces setModel to signal a change even if the model index stays the same. Going from the
    // first Kick model to the first Snare model is 0 to 0, yet it needs a different preset. The
    // flag is lowered right after the call, so later model writes are compared normally.
    instrumentChanging = true;
    // A new instrument starts at its first model; a restored state keeps the stored one.
    setParameter(Model, keep ? values[Model] : 0.0f);
    instrumentChanging = false;
    if (listener)
        listener->dspEvent(this, kxEventDescriptorChanged, -1, nullptr, 0, 0.0f);
    parametersChanged.store(true, std::memory_order_release);
}

// Decodes the model and signals that its preset is wanted, without writing any preset values
// itself. Those are written by applyModelPreset.
void DrumSynth::setModel(float value)
{
    const std::int32_t i = instrument.load(std::memory_order_relaxed);
    const kxParameterTypeString& menu = modelTypes[i >= 0 && i < NumInstrumentTypes ? i : 0];
    // The menus hold from 3 to 14 names, so the same normalised value can mean different models
    // under different instruments. The index is meaningful only together with the instrument.
    const std::int32_t m = menu.normalisedToIndex(value);
    // While a restore is pending and reloadOnModel is off, a model write by itself does not signal
    // anything and leaves the model index as it was. The instrument write then loads the stored
    // model through instrumentChanging, which avoids loading a preset for a model paired with the
    // old instrument.
    const bool reload = reloadOnModel.load(std::memory_order_acquire) || !keepValues.load(std::memory_order_acquire);
    if ((reload && m != model.load(std::memory_order_relaxed)) || instrumentChanging)
    {
        // The index is stored before the flag is raised with release order, so a reader that
        // acquires the flag finds the new model and not the previous one.
        model.store(m, std::memory_order_relaxed);
        modelChanged.store(true, std::memory_order_release);
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, -1, nullptr, 0, 0.0f);
    }
}

// Spreads one knob position over the macro's targets, each through its own mapping. Because the
// targets are written with setParameter, they get the same caching, cost and pitch handling as a
// direct write. A macro must not list itself as a target, or the two methods would call each other
// without end.
void DrumSynth::applyMacro(std::int32_t i, float x) noexcept
{
    if (i < 0 || i >= 8)
        return;
    const DrumMacro& m = macros[i];
    for (std::int32_t j = 0; j < m.count; ++j)
    {
        setParameter(m.target[j], m.valueAt(j, x));
        // The latch follows the knob position and not the mapped hold value, so it engages at the
        // top of the travel even if this macro's range ends below the longest hold. Turning the
        // knob back releases it. A direct write to MK9Hold leaves the latch as it is.
        if (m.target[j] == MK9Hold)
            sound.kick909.holdLatch = x > 0.995f;
    }
    // Raised even for a macro with no targets, so a knob move is reported whether or not it
    // changed the sound.
    parametersChanged.store(true, std::memory_order_release);
}

// --- Model presets

void DrumSynth::applyModelPreset(const DrumModelPreset& preset) noexcept
{
    // Read once, so that the whole pass follows one decision: a restore keeps the velocity
    // settings and knob positions, a fresh load takes defaults. The flag itself is cleared at the
    // very end.
    const bool keep = keepValues.load(std::memory_order_acquire);
    // The old macros go first. Resetting the velocity target further down can run all eight
    // macros, and with the previous model's map still in place they would write into the modules
    // being set up.
    for (std::int32_t i = 0; i < 8; ++i)
    {
        macros[i] = DrumMacro();
        macroTargets[i].store(0, std::memory_order_relaxed);
    }
    // Marks the macros that receive a value from an assignment line, so that the closing loop
    // handles just the others.
    bool assigned[8] = {};
    if (preset.found)
    {
        // Every module starts off; the preset switches on those it plays.
        for (std::int32_t module = 0; module < DrumSound::NumModules; ++module)
            setParameter(DrumSound::firstParameter(module), 0.0f);
        // A fresh load starts with full velocity sensitivity, a second velocity amount of zero
        // (knob at 0.5) and no target. A restored state has its own settings for these and must
        // not lose them.
        if (!keep)
        {
            setParameter(Velo, 1.0f);
            setParameter(Velo2, 0.5f);
            setParameter(Velo2Target, 0.0f);
        }
        // Cleared before the values are written, so the loop below does not refresh the pitch text
        // on each write to a frequency. The new pitch parameter is set after the macros have run,
        // and a single refresh follows at the end.
        pitchParameter.store(0, std::memory_order_relaxed);
        // The fixed values come before the macros, so a parameter that appears in both ends up
        // where the knob puts it. If the list names an index twice, the later entry wins.
        for (std::int32_t v = 0; v < preset.valueCount; ++v)
            setParameter(preset.values[v].index, preset.values[v].value);
        if (preset.mapFound)
        {
            // The whole map is installed before any knob is applied, because setting a macro runs
            // it at once and it has to find its new targets. The stored count is also what lets
            // getParameterInfo show the knob as assigned.
            for (std::int32_t i = 0; i < 8; ++i)
            {
                macros[i] = preset.macros[i];
                macroTargets[i].store(macros[i].count, std::memory_order_relaxed);
            }
            for (std::int32_t a = 0; a < preset.assignmentCount; ++a)
            {
                const DrumModelPreset::Assignment& line = preset.assignments[a];
                // A restore applies the saved knob position through the new map, a fresh load the
                // default given by the preset. The macro number must lie between 0 and 7, since it
                // also indexes the assigned array.
                setParameter(Macro1 + line.macro, keep ? values[Macro1 + line.macro] : line.defaultValue);
                if (listener)
                    listener->dspEvent(this, kxEventDescriptorChanged, -1, nullptr, 0, 0.0f);
                assigned[line.macro] = true;
            }
            // Without a map or a pitch entry the index stays 0, and the pitch text comes out
            // empty.
            if (preset.pitchParameter > 0)
                pitchParameter.store(preset.pitchParameter, std::memory_order_relaxed);
        }
    }
    // Knobs without an assignment line are written back at their present position, so they too
    // pass through setParameter with the new map. If no preset was found, this covers all eight,
    // by then without targets, and the module values are left as they were.
    for (std::int32_t i = 0; i < 8; ++i)
        if (!assigned[i])
            setParameter(Macro1 + i, values[Macro1 + i]);
    // Comes after the last write, so the published pitch includes whatever the macros did to it.
    notePitchChange();
    parametersChanged.store(true, std::memory_order_release);
    presetLoaded = true;
    if (!keep && listener)
        listener->dspEvent(this, kxEventDescriptorChanged, -1, nullptr, 0, 0.0f);
    // Keeping values applies to one load. It is cleared last, because the steps above still need
    // it and because setModel reads the flag: from here on an ordinary model change loads a preset
    // with its defaults again.
    keepValues.store(false, std::memory_order_release);
}

// --- Pitch text

void DrumSynth::formatPitchText(float frequency, char* text, std::size_t size) noexcept
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative input,
    // none of which the logarithm below could turn into a note. Infinity passes that comparison
    // and needs the second test.
    if (!(frequency > 0.0f) || !std::isfinite(frequency))
    {
        kxCopyTextInto(text, size, "");
        return;
    }
    // The divisor is the natural logarithm of 2 divided by 12, so c counts semitones above the
    // reference A, with the fraction as detuning. 50 Hz gives about 34.35, which rounds to 34, and
    // 34 modulo 12 is 10: a G, 35 cents sharp, printed as "50Hz (G+35)".
    const double c = std::log(static_cast<double>(frequency) / 6.875) / 0.057762265;
    const auto n = static_cast<std::int32_t>(std::floor(c + 0.5));
    // Below 6.875 Hz the count is negative and so is the remainder in C++. Adding 12 brings it
    // back into the table: 6 Hz rounds to -2, which becomes 10, again a G.
    const char* name = noteNames[((n % 12) + 12) % 12];
    // The fraction is measured from the semitone below, while the name belongs to the nearest one,
    // so more than 50 cents is turned into a negative offset. 60 Hz gives about 37.51: the name is
    // B from 38, the fraction of about 50.6 becomes -49.4, and the text reads "60Hz (B-49)".
    double d = (c - std::floor(c)) * 100.0;
    if (d > 50.0)
        d -= 100.0;
    // Holds the size without the sign, because the minus is part of the format string chosen
    // below.
    const auto cents = static_cast<std::int32_t>(std::fabs(d) + 0.5);
    // Offsets under one cent are dropped. This also hides rounding noise at exact notes, where c
    // may land just under a whole number: 55 Hz reads "55Hz (A)" and not a tiny plus or minus.
    if (std::fabs(d) < 1.0)
        kxFormat(text, size, "%.0fHz (%s)", static_cast<double>(frequency), name);
    else if (d > 0.0)
        kxFormat(text, size, "%.0fHz (%s+%d)", static_cast<double>(frequency), name, cents);
    else
        kxFormat(text, size, "%.0fHz (%s-%d)", static_cast<double>(frequency), name, cents);
}

// Builds the text from the atomics filled by notePitchChange instead of reading values, so it does
// not depend on parameter writes that may be under way. The result replaces the contents of
// pitchText.
void DrumSynth::buildPitchText()
{
    const std::int32_t p = pitchParameter.load(std::memory_order_relaxed);
    if (p <= 0 || p >= DrumParameters::NumParameters)
    {
        pitchText[0] = '\0';
        return;
    }
    const float value = pitchValue.load(std::memory_order_relaxed);
    const kxParameterInfo& info = drumParameters[p];
    float frequency = 0.0f;
    // These three are converted to Hz by the type in their own table entry. The tonal frequencies
    // cannot be, since the static entry knows only the lower range; the tonal module's conversion
    // takes the x10 state as well.
    if (p == KFreq || p == MRmFreq1 || p == MK9Freq)
        frequency = info.type->normalisedToValue(value);
    else if (p == MKtFreq || p == MKt2Freq)
        frequency = DrumTonal::Settings::frequencyOf(value, pitchTimes10.load(std::memory_order_relaxed));
    else
    {
        // A pitch parameter that is not one of these frequencies has no note name to compute, so
        // it is shown the way its knob is displayed.
        info.type->getDisplayText(value, pitchText, sizeof pitchText);
        return;
    }
    formatPitchText(frequency, pitchText, sizeof pitchText);
}

// Gives access to the static table. A row's position must equal the index written in it, because
// buildPitchText addresses rows by parameter index. The entries returned here do not reflect the
// current instrument, the x10 switches or unassigned macros; getParameterInfo does.
const kxParameterInfo* DrumSynth::descriptors() noexcept
{
    return drumParameters;
}

} // namespace Fenn::Q7M
