/*
 * Sends a band-limited copy of the stereo input through up to three distortion stages and puts the
 * result in place of that band, so what lies outside it stays dry. A model change fades the effect
 * out, holds the dry signal for a few calls, writes the model's values as ordinary parameters and
 * fades back in. applyParameter stores values and marks what depends on them as dirty; startBlock
 * and controlUpdate rebuild it. process then runs frame by frame through runChainFrame or, with a
 * BiTube or inactive third stage, in stretches through runPasses.
 */
#include "dsplib/effects/drive/ProfiledDistortion.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/filters/HeldBelowNyquist.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/oscillators/WaveTable.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

using P = ProfiledDistortion;

// The item order is that of the columns in profiles and of the Model enumerators; modeMenu
// likewise follows Mode, so a new item must be added in both places.
const kxParameterTypeString modelMenu("Amp Classic|Amp Heavy|Tubes|Transformer|Vinyl|Speaker|Diodes|Synth|Digital", -1);
const kxParameterTypeString modeMenu("BiTube|Sine|Vinyl|Integrate|Differentiate|Uni-Tube+|Wrapped|Diodes", -1);
const kxParameterTypeExp hz5to100("Hz", "%.0f", 5.0f, 100.0f);
const kxParameterTypeExp hz20to20000("Hz", "%.0f", 20.0f, 20000.0f);
const kxParameterTypeExp hz100to2000("Hz", "%.0f", 100.0f, 2000.0f);
const kxParameterTypeExp hz500to10000("Hz", "%.0f", 500.0f, 10000.0f);
const kxParameterTypeExp hz5to20000("Hz", "%.0f", 5.0f, 20000.0f);
const kxParameterTypeExp hz1000to20000("Hz", "%.0f", 1000.0f, 20000.0f);
const kxParameterTypePercent softType("%.2f");
const kxParameterTypedB volumeType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypedB profiledDistortionGainType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypeFloat thresholdType("%.2f", "", -24.0f, 0.0f);
const kxParameterTypeFloat shelfGainType("%.1f", "dB", -24.0f, 24.0f);
const kxParameterTypeFloat qType("%.2f", "Hz", 0.0f, 1.0f);
const kxParameterTypeFloat splitType("%.0f", "Hz", 10.0f, 200.0f);
const kxParameterTypeFloat addedBassType("%.2f", "", 10.0f, 300.0f);
const kxParameterTypeFloat leakType("%.1f", "hz", 1.0f, 100.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypePercent& percent = kxParameterTypePercent::shared();
const kxParameterTypeBiPercent& biPercent = kxParameterTypeBiPercent::shared();

const kxParameterInfo profiledDistortionParameters[P::NumParameters] = {
    {"DistMasterDrive", "Distortion Depth", &percent, nullptr, 0, 0, 0.0f, 0},
    {"DistVary", "Distortion Vary", &percent, nullptr, 1, 0, 0.0f, 0},
    {"DistModel", "Distortion Model", &modelMenu, nullptr, 2, 0, 0.0f, 0},
    {"DistMix", "Distortion Mix", &percent, nullptr, 3, 0, 1.0f, 0},
    {"DistSplitHP", "Distortion Input HP", &hz5to20000, nullptr, 4, 0, 0.0f, 0},
    {"DistSplitLP", "Distortion Input LP", &hz5to20000, nullptr, 5, 0, 1.0f, 0},
    {"DistSmooth", "Distortion Smooth", &hz1000to20000, nullptr, 6, 0, 1.0f, 0},
    {"DistDepthOffset", "Distortion Depth Offset", &percent, nullptr, 7, 0, 1.0f, 0},
    {"DistTube1On", "DistTube1On", &onOffType, nullptr, 8, 0, 0.0f, 0},
    {"DistTube1Drive", "DistTubeDrive", &percent, nullptr, 9, 0, 0.0f, 0},
    {"DistTube1Soft", "DistTubePoint", &softType, nullptr, 10, 0, 0.0f, 0},
    {"DistTube1Bias", "DistTubeDepth", &biPercent, nullptr, 11, 0, 0.5f, 0},
    {"DistTube1VolComp", "DistTube1VolComp", &percent, nullptr, 12, 0, 0.0f, 0},
    {"DistTube1OutLPFreq", "DistTube1OutLPFreq", &hz20to20000, nullptr, 13, 0, 1.0f, 0},
    {"DistTube1OutVol", "DistTube1OutVol", &volumeType, nullptr, 14, 0, 1.0f, 0},
    {"DistTube1VolCompThresh", "DistTube1VolCompThresh", &thresholdType, nullptr, 15, 0, 0.0f, 0},
    {"DistTube1Unused", "DistTube1Unused", &percent, nullptr, 16, 0, 1.0f, 0},
    {"DistTube2On", "DistTube2On", &onOffType, nullptr, 17, 0, 0.0f, 0},
    {"DistTube2Drive", "DistTubeDrive", &percent, nullptr, 18, 0, 0.0f, 0},
    {"DistTube2Soft", "DistTubePoint", &softType, nullptr, 19, 0, 0.0f, 0},
    {"DistTube2Bias", "DistTubeDepth", &biPercent, nullptr, 20, 0, 0.5f, 0},
    {"DistTube2VolComp", "DistTube2VolComp", &percent, nullptr, 21, 0, 0.0f, 0},
    {"DistTube2OutLPFreq", "DistTube2OutLPFreq", &hz20to20000, nullptr, 22, 0, 1.0f, 0},
    {"DistTube2OutVol", "DistTube2OutVol", &volumeType, nullptr, 23, 0, 1.0f, 0},
    {"DistTube2VolCompThresh", "DistTube2VolCompThresh", &thresholdType, nullptr, 24, 0, 0.0f, 0},
    {"DistTube2Unused", "DistTube2Unused", &percent, nullptr, 25, 0, 1.0f, 0},
    {"DistTube3On", "DistTube3On", &onOffType, nullptr, 26, 0, 1.0f, 0},
    {"DistTube3Drive", "DistTube3Drive", &percent, nullptr, 27, 0, 0.0f, 0},
    {"DistTube3Soft", "DistTube3Soft", &softType, nullptr, 28, 0, 0.0f, 0},
    {"DistTube3Bias", "DistTube3Bias", &biPercent, nullptr, 29, 0, 0.5f, 0},
    {"DistTube3VolComp", "DistTube3VolComp", &percent, nullptr, 30, 0, 0.0f, 0},
    {"DistTube3OutLPFreq", "DistTube3OutLPFreq", &hz20to20000, nullptr, 31, 0, 1.0f, 0},
    {"DistTube3OutVol", "DistTube3OutVol", &volumeType, nullptr, 32, 0, 1.0f, 0},
    {"DistTube3PreLoShelfFreq", "DistTube3PreLoShelfFreq", &hz100to2000, nullptr, 33, 0, 0.5f, 0},
    {"DistTube3PreLoShelfGain", "DistTube3PreLoShelfGain", &shelfGainType, nullptr, 34, 0, 0.5f, 0},
    {"DistTube3PreLoShelfQ", "DistTube3PreLoShelfQ", &qType, nullptr, 35, 0, 0.5f, 0},
    {"DistTube3PreHiShelfFreq", "DistTube3PreHiShelfFreq", &hz500to10000, nullptr, 36, 0, 1.0f, 0},
    {"DistTube3PreHiShelfGain", "DistTube3PreHiShelfGain", &shelfGainType, nullptr, 37, 0, 0.5f, 0},
    {"DistTube3PreHiShelfQ", "DistTube3PreHiShelfQ", &qType, nullptr, 38, 0, 0.27f, 0},
    {"DistTube3PostLoShelfFreq", "DistTube3PostLoShelfFreq", &hz100to2000, nullptr, 39, 0, 1.0f, 0},
    {"DistTube3PostLoShelfGain", "DistTube3PostLoShelfGain", &shelfGainType, nullptr, 40, 0, 0.5f, 0},
    {"DistTube3PostLoShelfQ", "DistTube3PostLoShelfQ", &qType, nullptr, 41, 0, 0.27f, 0},
    {"DistTube3PostHiShelfFreq", "DistTube3PostHiShelfFreq", &hz500to10000, nullptr, 42, 0, 1.0f, 0},
    {"DistTube3PostHiShelfGain", "DistTube3PostHiShelfGain", &shelfGainType, nullptr, 43, 0, 0.5f, 0},
    {"DistTube3PostHiShelfQ", "DistTube3PostHiShelfQ", &qType, nullptr, 44, 0, 0.27f, 0},
    {"DistTube3VolCompThresh", "DistTube3VolCompThresh", &thresholdType, nullptr, 45, 0, 0.0f, 0},
    {"DistTube3Mode", "DistTube3Mode", &modeMenu, nullptr, 46, 0, 0.0f, 0},
    {"DistTube3SineStereo", "DistTube3SineStereo", &onOffType, nullptr, 47, 0, 0.0f, 0},
    {"DistLowShelfMasterLink", "DistLowShelfMasterLink", &percent, nullptr, 48, 0, 0.0f, 0},
    {"DistTube3DiffHPFreq", "DistTube3DiffHPFreq", &splitType, nullptr, 49, 0, 0.0f, 0},
    {"DistTube3Dummy6", "DistTube3Dummy6", &percent, nullptr, 50, 0, 0.0f, 0},
    {"DistTube3Dummy7", "DistTube3Dummy7", &percent, nullptr, 51, 0, 0.0f, 0},
    {"DistTube3Dummy8", "DistTube3Dummy8", &percent, nullptr, 52, 0, 0.0f, 0},
    {"DistTube3Dummy9", "DistTube3Dummy9", &percent, nullptr, 53, 0, 0.0f, 0},
    {"DistTube3Dummy10", "DistTube3Dummy10", &percent, nullptr, 54, 0, 0.0f, 0},
    {"DistOutGain", "DistOutGain", &profiledDistortionGainType, nullptr, 55, 0, 0.708f, 0},
    {"DistDCFreq", "DistDCFreq", &hz5to100, nullptr, 56, 0, 0.0f, 0},
    {"DistOutLPQ", "DistOutLPQ", &qType, nullptr, 57, 0, 0.7f, 0},
    {"DistAddLPFreq", "DistAddLPFreq", &addedBassType, nullptr, 58, 0, 0.0f, 0},
    {"DistAddLPGain", "DistAddLPGain", &profiledDistortionGainType, nullptr, 59, 0, 0.0f, 0},
    {"DistIntegratorLeak", "DistIntegratorLeak", &leakType, nullptr, 60, 0, 0.0f, 0},
    {"DistOversample", "DistOversample", &onOffType, nullptr, 61, 0, 1.0f, 0},
    {"DistDummy6", "DistDummy6", &percent, nullptr, 62, 0, 0.0f, 0},
    {"DistDummy7", "DistDummy7", &percent, nullptr, 63, 0, 0.0f, 0},
    {"DistDummy8", "DistDummy8", &percent, nullptr, 64, 0, 0.0f, 0},
    {"DistDummy9", "DistDummy9", &percent, nullptr, 65, 0, 0.0f, 0},
    {"DistDummy10", "DistDummy10", &percent, nullptr, 66, 0, 0.0f, 0},
    {"DistDummy11", "DistDummy11", &percent, nullptr, 67, 0, 0.0f, 0},
    {"DistDummy12", "DistDummy12", &percent, nullptr, 68, 0, 0.0f, 0},
    {"DistDummy13", "DistDummy13", &percent, nullptr, 69, 0, 0.0f, 0},
    {"DistDummy14", "DistDummy14", &percent, nullptr, 70, 0, 0.0f, 0},
    {"DistWriteAction", "DistWriteAction", &onOffType, nullptr, 71, 0, 0.0f, 0},
};

// The nine voicings, one row per parameter 8 to 60, one column per model: Amp Classic,
// Amp Heavy, Tubes, Transformer, Vinyl, Speaker, Diodes, Synth, Digital.
constexpr float profiles[P::numProfiled][P::numModels] = {
    /*  8 */ {1, 0, 1, 0, 0, 0, 0, 0, 0},
    /*  9 */ {0.1f, 0, 0.115f, 0.74f, 0.1f, 0, 0.1f, 0, 0.74f},
    /* 10 */ {0.245f, 0, 1, 0.245f, 0.245f, 0, 0.245f, 0, 0.245f},
    /* 11 */ {0.7485f, 0.5f, 0.5f, 0.7485f, 0.7485f, 0.5f, 0.7485f, 0.5f, 0.7485f},
    /* 12 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 13 */ {1, 1, 1, 1, 1, 1, 1, 1, 1},
    /* 14 */ {1, 1, 1, 1, 1, 1, 1, 1, 1},
    /* 15 */ {1, 1, 1, 1, 1, 1, 1, 1, 1},
    /* 16 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 17 */ {1, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 18 */ {0.05f, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 19 */ {0.225f, 0, 1, 0.6f, 1, 0, 1, 0, 0.6f},
    /* 20 */ {0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
    /* 21 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 22 */ {1, 1, 1, 0.42f, 1, 1, 1, 1, 0.42f},
    /* 23 */ {1, 1, 1, 1, 1, 1, 1, 1, 1},
    /* 24 */ {1, 1, 1, 1, 1, 1, 1, 1, 1},
    /* 25 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 26 */ {1, 1, 1, 1, 1, 1, 1, 1, 1},
    /* 27 */ {0.4f, 1, 1, 0.97f, 0.7005f, 0.795f, 1, 0.3f, 0.405f},
    /* 28 */ {0.245f, 0.02f, 0.71f, 0.5f, 0.6f, 0, 0.63f, 0, 0},
    /* 29 */ {0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 0.5f, 0.5f},
    /* 30 */ {0.765f, 0.7f, 0, 0, 0, 0, 0, 0.1975f, 0.3f},
    /* 31 */ {0.94f, 0.941f, 0.865f, 0.885f, 1, 1, 0.9261f, 1, 0.9584f},
    /* 32 */ {0.885f, 1, 0.612f, 0.7965f, 1, 1, 0.7065f, 0.5005f, 0.817f},
    /* 33 */ {0.1355f, 0.525f, 0.4905f, 0.4195f, 0, 0, 0.367f, 0.525f, 0.232f},
    /* 34 */ {0.312f, 0.246f, 0.5f, 0.437f, 0.3745f, 0.5f, 0, 0.5f, 0.4575f},
    /* 35 */ {0.3035f, 0.5f, 0.3035f, 0.195f, 0.3035f, 0.37f, 0.8f, 0.5f, 0.195f},
    /* 36 */ {0.468f, 0.695f, 0.5245f, 0.4f, 0.355f, 0, 0.555f, 0.695f, 0.4628f},
    /* 37 */ {0.374f, 0.3125f, 0.542f, 0.6255f, 0.4365f, 0.5f, 0.5f, 0.5f, 0.5415f},
    /* 38 */ {0.502f, 0.5985f, 0.5015f, 0.502f, 0.502f, 0.5f, 0.502f, 0.5f, 0.502f},
    /* 39 */ {0.135f, 0.232f, 0.311f, 0.4215f, 0, 0.2315f, 0.7686f, 0.232f, 0.2315f},
    /* 40 */ {0.687f, 0.7075f, 0.5f, 0.584f, 0.624f, 0.5f, 0.5f, 0.5835f, 0.5425f},
    /* 41 */ {0.2955f, 0.4045f, 0.2955f, 0.195f, 0.2955f, 0.355f, 0.2955f, 0.2495f, 0.195f},
    /* 42 */ {0.4705f, 0.6445f, 0.565f, 0.37f, 0.3555f, 0.2325f, 0.3555f, 0.6445f, 0.4628f},
    /* 43 */ {0.6255f, 0.668f, 0.459f, 0.3545f, 0.5625f, 0.5833f, 0.5f, 0.5f, 0.4585f},
    /* 44 */ {0.505f, 0.602f, 0.505f, 0.505f, 0.505f, 0.327f, 0.505f, 0.602f, 0.505f},
    /* 45 */ {0.5f, 0.25f, 1, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f},
    /* 46 */ {0, 0, 0.7143f, 0.4286f, 0.2857f, 0.5714f, 1, 0.2f, 0.8571f},
    /* 47 */ {0, 0, 0, 0, 0, 1, 0, 1, 1},
    /* 48 */ {0.205f, 0.2f, 0.19f, 0.2f, 0.205f, 0.204f, 0.205f, 0.2f, 0.2f},
    /* 49 */ {0, 0, 1, 0, 0, 1, 0, 0, 0},
    /* 50 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 51 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 52 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 53 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 54 */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* 55 */ {0.708f, 0.708f, 0.708f, 0.708f, 0.708f, 0.708f, 0.708f, 0.708f, 0.708f},
    /* 56 */ {0.245f, 0, 0.69f, 0.245f, 0.245f, 0, 0.245f, 0, 0.245f},
    /* 57 */ {0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f},
    /* 58 */ {0, 0, 0, 0.0345f, 0, 0, 0, 0, 0.0345f},
    /* 59 */ {0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5015f},
    /* 60 */ {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.0405f, 0.1f, 0.1f, 0},
};

// Values of stages[2].mode as they come from modeMenu, so the order must match its items. Row 46
// of the profiles picks them on a scale of 7 steps: 0.4286 * 7 = 3 is Integrate and 0.5714 * 7 = 4
// is Differentiate.
enum Mode : std::int32_t
{
    BiTube = 0,
    Sine,
    Vinyl,
    Integrate,
    Differentiate,
    UniTubePlus,
    Wrapped,
    Diodes
};

// Column numbers in profiles of the three models for which applyProfile rules out oversampling.
enum Model : std::int32_t
{
    Transformer = 3,
    VinylModel = 4,
    Synth = 7
};

// Filter designs with a Q of 0 are undefined (a division by Q): the Q rows are read as
// at least this.
constexpr float leastQ = 0.05f;

/** The shaper curve (32x - 12x³ + x⁵) / 21 from the wave table, with period 4. */
float shaper(float v) noexcept
{
    // An argument of 0 reads the table at 0.5 and 1 reads it at 0.75, where the curve gives 21/21
    // = 1. It falls back to 0 at 2, so a larger drive folds the wave over instead of clipping it.
    return WaveTable::lookup(v * 0.25f + 0.5f);
}

float sign(float y) noexcept
{
    return y >= 0.0f ? 1.0f : -1.0f;
}

float decibels(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
}

} // namespace

float ProfiledDistortion::profileValue(std::int32_t model, std::int32_t j) noexcept
{
    // Out-of-range rows and models are clamped to the nearest valid one, so a stray index yields a
    // neighbouring value rather than a read past the table.
    return profiles[std::clamp(j, 0, numProfiled - 1)][std::clamp(model, 0, numModels - 1)];
}

ProfiledDistortion::ProfiledDistortion(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(profiledDistortionParameters, numMainParameters, NumParameters);
}

ProfiledDistortion::~ProfiledDistortion() = default;

// Clears the audio memory of the stages, the output path and the pair sections. The envelopes
// start at 1e-8 instead of 0, the same small offset runChainFrame adds when it follows them.
void ProfiledDistortion::restartStates() noexcept
{
    for (Stage& s : stages)
        for (int c = 0; c < 2; ++c)
        {
            s.dc[c] = s.integrator[c] = s.previous[c] = s.pole1[c] = s.pole2[c] = s.previousInput[c] = 0.0f;
            s.envelope[c] = 1e-8f;
        }
    for (int c = 0; c < 2; ++c)
        addedBass[c] = smoothed[c] = diodesLow[c] = diodesPost[c] = 0.0f;
    for (PairSection& pair : pairs)
        std::fill_n(pair.z, 4, 0.0f);
}

// Order matters here: the base call comes first so that sampleRate is current, then the
// parameters, then the profile over rows 8 to 60, and the filters only after these have their
// frequencies. Drive and perSample start from 0, so the distortion grows in although the filters
// and gains are settled at once.
bool ProfiledDistortion::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const float r = sampleRate;
    // At 48 kHz 0.00073 * 48000 = 35.04 gives a control update every 35 samples; the maximum with
    // 1 keeps the interval valid at very low rates.
    interval = std::max(1, static_cast<std::int32_t>(0.00073f * r));
    glide = onePoleCutoff(static_cast<float>(interval), r);

    reapplyParameters(NumParameters);
    applied = requested;
    applyProfile();

    // A model switch fades over 0.2 s, or 9600 samples at 48 kHz. The first fade-in after a stream
    // change runs four times as fast, in 0.05 s.
    fadeRate = 1.0f / (0.2f * r);
    state = Switch::FadingIn;
    step = 4.0f * fadeRate;
    level = 0.0f;
    switchCountdown = 0;

    restartStates();
    updateHighShelves(true);
    updateLowShelves(true);
    updateDiodesHighpass(true);
    for (Stage& s : stages)
        designStageLowpass(s, true);
    smoothing = smoothingTarget;
    splitHigh.current = splitHigh.target;
    splitLow.current = splitLow.target;
    bypass = bypassTarget;
    splitHighpass.setHighpass(true, heldBelowNyquist(splitHigh.current, r), 0.5f, 1.0f, r);
    splitLowpass.setLowpass(true, heldBelowNyquist(splitLow.current, r), 0.5f, 1.0f, r);

    variedTarget = depthTarget;
    varyFactor = 1.0f;
    drive = perSample = 0.0f;
    updateKnees();
    updateStageGains();
    for (Stage& s : stages)
    {
        s.smoothA = s.gainA;
        s.smoothB = s.gainB;
        s.smoothOut = s.gainOut;
        s.smoothing = false;
        s.bias = 0.0f;
        s.normaliser = 1.0f;
    }
    // applyParameter sets a mode for the third stage alone; the first two keep BiTube, on which
    // runChainFrame and runPasses rely.
    stages[0].mode = stages[1].mode = BiTube;

    gainGlide = onePoleCutoff(5.0f, r);
    rampFactor = 4.0f * invSampleRate;
    diodesSmooth = std::min(1.0f, 100.0f * invSampleRate);
    countdown = randomCountdown = 1;
    gainsDirty = true;
    kneesDirty = false;
    lowShelvesDirty = true;
    return true;
}

void ProfiledDistortion::applyParameter(std::int64_t index, float value)
{
    const float p = value;
    const float r = sampleRate;
    // Stage rows: 8 to 15 for stage 1, 17 to 24 for stage 2, 26 to 32 (and 45) for stage 3.
    const auto stageOf = [](std::int64_t i) -> int { return i < DistTube2On ? 0 : (i < DistTube3On ? 1 : 2); };
    switch (index)
    {
    case DistMasterDrive: depthTarget = p * depthOffset; break;
    case DistDepthOffset:
        // Depth is the product of two parameters, so DistMasterDrive is sent again to recompute it
        // once depthOffset has its new value.
        depthOffset = p;
        setParameter(DistMasterDrive, getParameter(DistMasterDrive));
        break;
    case DistVary: varyDepth = 0.6f * p; break;
    case DistModel: requested = modelMenu.normalisedToIndex(p); break;
    case DistMix: mix = p; break;
    case DistSplitHP:
        // Below p = 0.05 the high-pass is faded out instead of lowered further: p = 0 gives a
        // bypass of 1, 0.025 gives 0.5, and from 0.05 on it is 0. The corner never goes under 30
        // Hz.
        splitHigh.target = std::max(30.0f, hz5to20000.normalisedToValue(p));
        bypassTarget = p < 0.05f ? 1.0f - 20.0f * p : 0.0f;
        break;
    case DistSplitLP: splitLow.target = hz5to20000.normalisedToValue(p); break;
    case DistSmooth: smoothingTarget = onePoleCutoff(hz1000to20000.normalisedToValue(p), r); break;
    case DistTube1On:
    case DistTube2On:
    case DistTube3On:
        stages[stageOf(index)].on = p > 0.5f;
        gainsDirty = true;
        break;
    case DistTube1Drive:
    case DistTube2Drive:
    case DistTube3Drive:
        stages[stageOf(index)].drive = p;
        gainsDirty = true;
        break;
    case DistTube1Soft:
    case DistTube2Soft:
    case DistTube3Soft:
    {
        Stage& s = stages[stageOf(index)];
        s.soft = p;
        s.knee = p * p;
        s.kneeOff = p < 0.01f;
        kneesDirty = true;
        if (index == DistTube3Soft)
        {
            // For Diodes the same parameter sets the envelope speed: 0 gives a rate of exp(12),
            // about 163000 per second, and 1 gives 1 per second. The right channel follows at
            // exp(1.2) = 3.3 times that rate, so the two sides differ.
            diodesEnvelopeLeft = 1.0f - std::exp(-std::exp(12.0f - 12.0f * p) * invSampleRate);
            diodesEnvelopeRight = 1.0f - std::exp(-std::exp(12.0f - 12.0f * (p - 0.1f)) * invSampleRate);
        }
        break;
    }
    case DistTube1Bias:
    case DistTube2Bias:
    case DistTube3Bias: stages[stageOf(index)].biasTarget = 2.0f * (p - 0.5f); break;
    case DistTube1VolComp:
    case DistTube2VolComp:
    case DistTube3VolComp:
    {
        // Full compensation (p = 1) gives an exponent of 1, none gives 101, and 0.765 gives 1 +
        // 100 * 0.235³ = 2.3. updateStageGains uses its reciprocal.
        const float q = 1.0f - p;
        stages[stageOf(index)].exponent = 1.0f + 100.0f * q * q * q;
        gainsDirty = true;
        break;
    }
    case DistTube1OutLPFreq:
    case DistTube2OutLPFreq:
    case DistTube3OutLPFreq:
    {
        Stage& s = stages[stageOf(index)];
        s.outputFrequency = hz20to20000.normalisedToValue(p);
        designStageLowpass(s, false);
        s.outputLowpass = p < 1.0f;
        break;
    }
    case DistTube1OutVol:
    case DistTube2OutVol:
    case DistTube3OutVol:
        stages[stageOf(index)].volume = p * p;
        gainsDirty = true;
        break;
    case DistTube1VolCompThresh:
    case DistTube2VolCompThresh:
        stages[stageOf(index)].threshold = decibels(thresholdType.normalisedToValue(p));
        gainsDirty = true;
        break;
    case DistTube3VolCompThresh:
        stages[2].threshold = decibels(thresholdType.normalisedToValue(p));
        gainsDirty = true;
        break;
    case DistTube3PreLoShelfFreq:
        preLowFrequency = hz100to2000.normalisedToValue(p);
        lowShelvesDirty = true;
        break;
    case DistTube3PreLoShelfGain:
        preLowDb = shelfGainType.normalisedToValue(p);
        lowShelvesDirty = true;
        break;
    case DistTube3PreLoShelfQ:
        preLowQ = qType.normalisedToValue(p);
        lowShelvesDirty = true;
        break;
    case DistTube3PostLoShelfFreq:
        postLowFrequency = hz100to2000.normalisedToValue(p);
        // The post low-shelf frequency has a second use: in Diodes mode, which skips the shelves,
        // it sets the speed at which slow offset is removed after the shaping.
        diodesPostCoefficient = onePoleCutoff(postLowFrequency, r);
        lowShelvesDirty = true;
        break;
    case DistTube3PostLoShelfGain:
        postLowDb = shelfGainType.normalisedToValue(p);
        lowShelvesDirty = true;
        break;
    case DistTube3PostLoShelfQ:
        postLowQ = qType.normalisedToValue(p);
        lowShelvesDirty = true;
        break;
    case DistTube3PreHiShelfFreq:
        preHighFrequency = hz500to10000.normalisedToValue(p);
        highShelvesDirty = true;
        break;
    case DistTube3PreHiShelfGain:
        preHighGain = decibels(shelfGainType.normalisedToValue(p));
        highShelvesDirty = true;
        break;
    case DistTube3PreHiShelfQ:
        preHighQ = qType.normalisedToValue(p);
        highShelvesDirty = true;
        break;
    case DistTube3PostHiShelfFreq:
        postHighFrequency = hz500to10000.normalisedToValue(p);
        highShelvesDirty = true;
        break;
    case DistTube3PostHiShelfGain:
        postHighGain = decibels(shelfGainType.normalisedToValue(p));
        highShelvesDirty = true;
        break;
    case DistTube3PostHiShelfQ:
        postHighQ = qType.normalisedToValue(p);
        highShelvesDirty = true;
        break;
    case DistTube3Mode: stages[2].mode = modeMenu.normalisedToIndex(p); break;
    case DistTube3SineStereo:
        sineStereo = p > 0.5f;
        gainsDirty = true;
        break;
    case DistLowShelfMasterLink: linkDrive = p; break;
    case DistTube3DiffHPFreq: splitCoefficient = onePoleCutoff(splitType.normalisedToValue(p), r); break;
    // Kept as the share that remains after a step, since Integrate and Differentiate multiply
    // their stored sum by it.
    case DistIntegratorLeak: leak = 1.0f - onePoleCutoff(leakType.normalisedToValue(p), r); break;
    // The default of 0.708 gives 2 * 0.501 = 1.0, unity gain, and 1 gives 2, the +6 dB at the top
    // of the type's range.
    case DistOutGain: outputGain = 2.0f * p * p; break;
    case DistAddLPGain: addedBassGain = 2.0f * p * p; break;
    case DistAddLPFreq: addedBassCoefficient = onePoleCutoff(addedBassType.normalisedToValue(p), r); break;
    case DistDCFreq: dcCoefficient = onePoleCutoff(hz5to100.normalisedToValue(p), r); break;
    case DistOutLPQ:
        outputLowpassQ = p;
        for (Stage& s : stages)
            designStageLowpass(s, false);
        break;
    case DistOversample: oversampleRequested = p > 0.5f; break;
    default: break;
    }
}

void ProfiledDistortion::designStageLowpass(Stage& s, bool reset) noexcept
{
    s.lowpass.setLowpass(reset, heldBelowNyquist(s.outputFrequency, sampleRate), std::max(outputLowpassQ, leastQ), 1.0f,
                         sampleRate);
}

// Writes the model's 53 values through setParameter, so they take the same path as other parameter
// changes, dirty flags included. The countdown of 1 makes the next processed frame do a control
// update, so the new targets are taken up right at the start of the fade-in.
void ProfiledDistortion::applyProfile() noexcept
{
    for (std::int32_t j = 0; j < numProfiled; ++j)
        setParameter(firstProfiled + j, profileValue(applied, j));
    lowShelvesDirty = true;
    countdown = 1;
    oversampleAllowed = applied != Transformer && applied != VinylModel && applied != Synth;
}

void ProfiledDistortion::updateHighShelves(bool reset) noexcept
{
    // A shelf's A is the square root of its plateau gain.
    const float r = sampleRate;
    preHighShelf.setHighShelf(reset, heldBelowNyquist(preHighFrequency, r), std::sqrt(preHighGain),
                              std::max(preHighQ, leastQ), 1.0f, r);
    postHighShelf.setHighShelf(reset, heldBelowNyquist(postHighFrequency, r), std::sqrt(postHighGain),
                               std::max(postHighQ, leastQ), 1.0f, r);
    highShelvesDirty = false;
}

void ProfiledDistortion::updateLowShelves(bool reset) noexcept
{
    // Below the link drive the low shelves are scaled back towards flat.
    const float r = sampleRate;
    // link scales the decibels, not the gain: -12 dB with a link of 0.5 becomes -6 dB. Both shelf
    // frequencies end at 2000 Hz.
    preLowShelf.setLowShelf(reset, preLowFrequency, std::sqrt(decibels(link * preLowDb)), std::max(preLowQ, leastQ),
                            1.0f, r);
    postLowShelf.setLowShelf(reset, postLowFrequency, std::sqrt(decibels(link * postLowDb)), std::max(postLowQ, leastQ),
                             1.0f, r);
    lowShelvesDirty = false;
}

// Diodes mode takes its input high-pass from the pre low-shelf's frequency and Q, which are free
// there since that mode runs no shelves.
void ProfiledDistortion::updateDiodesHighpass(bool reset) noexcept
{
    diodesHighpass.setHighpass(reset, heldBelowNyquist(preLowFrequency, sampleRate), std::max(preLowQ, leastQ), 1.0f,
                               sampleRate);
}

// Gives the share of the low-shelf gain in use: with linkDrive at 0.2 a drive of 0.05 gives 0.25,
// and a drive above 0.2 gives 1.
void ProfiledDistortion::updateLink() noexcept
{
    // A link of 0 never scales the shelves (0 / 0 would make them undefined).
    link = drive > linkDrive || linkDrive <= 0.0f ? 1.0f : drive / linkDrive;
}

void ProfiledDistortion::updateKnees() noexcept
{
    for (Stage& s : stages)
    {
        if (!s.kneeOff && s.knee > 0.0f)
        {
            // The parabola meets the line y = a at 1 - k and the ceiling at 1 + k, slopes matching.
            const float k = s.knee;
            // With k = 0.25 the coefficients are -1, 2.5 and -0.5625: a = 0.75 gives 0.75, a =
            // 1.25 gives 1, and the slope falls from 1 to 0 between them. kneeGain is then 1.5, so
            // a wider knee is also reached at a lower signal level.
            s.c2 = -0.25f / k;
            s.c1 = (1.0f / k + 1.0f) * 0.5f;
            s.c0 = (2.0f - k - 1.0f / k) * 0.25f;
            s.kneeGain = 1.0f + 2.0f * k;
        }
        else
        {
            // Zeroing the knee puts both limits at 1, so the shaper becomes a plain clip, and it
            // avoids the division by k above.
            s.knee = 0.0f;
            s.kneeGain = 1.0f;
        }
    }
    kneesDirty = false;
}

// The least result is 1, because updateStageGains divides by it.
std::int32_t ProfiledDistortion::activeStageCount() const noexcept
{
    std::int32_t n = 0;
    for (const Stage& s : stages)
        n += s.on ? 1 : 0;
    return std::max(n, 1);
}

void ProfiledDistortion::updateStageGains() noexcept
{
    // The drive is shared among the stages that are on.
    const float e = std::pow(drive, 1.0f / static_cast<float>(activeStageCount()));
    const float d2 = drive * drive;
    // The diode smoothing opens with the fourth power of the drive: 500 Hz at 0, 1219 Hz at 0.5
    // and 12000 Hz at 1.
    diodesLowCoefficient = onePoleCutoff(500.0f + 11500.0f * d2 * d2, sampleRate);
    for (Stage& s : stages)
    {
        const float g = s.drive * e;
        if (&s == &stages[2] && s.mode == Wrapped)
        {
            s.gainA = s.gainB = 50.0f * g + 1.0f;
        }
        else
        {
            // gainB is a slightly higher gain, used by Sine on the right channel when sineStereo
            // is on: g = 0.1 gives 2.2 for A and 2.39 for B.
            const float h = 1.05f * g;
            s.gainA = 1200.0f * g * g * g + 1.0f;
            s.gainB = 1200.0f * h * h * h + 1.0f;
        }
        // The output gain starts as the inverse of the drive gain. Where that falls below the
        // threshold the drop is divided, in decibels, by the exponent: an inverse of 0.1, a
        // threshold of 0.5 and an exponent of 2 give 0.5 * sqrt(0.2) = 0.224. An exponent of 101
        // holds it near the threshold.
        float c = 1.0f / s.gainA;
        if (s.threshold > c)
            c = s.threshold * std::pow(c / s.threshold, 1.0f / s.exponent);
        s.gainOut = c * s.volume;
    }
    gainsDirty = false;
}

// Shapes one sample of one channel by the stage's mode. Several modes keep state per channel, so
// it must be called in time order, and c selects that state and the stereo variants. With
// oversampling each call advances the state by half a sample.
float ProfiledDistortion::shapeSample(Stage& s, int c, float x) noexcept
{
    const float S = perSample;
    const float w = S > 0.2f ? 1.0f : 5.0f * S;
    const bool right = c == 1;
    switch (s.mode)
    {
    case Sine:
    {
        const float g = right && sineStereo ? s.smoothB : s.smoothA;
        const float e = g > 2.0f ? 1.0f : g - 1.0f;
        return (1.0f - e) * x + e * sign(x) * s.smoothOut * shaper(std::abs(g * x));
    }
    case Vinyl:
    {
        const float h = std::abs(x);
        // With soft at 0 this is 4h² and with 1 it is h. The result has no sign, so the mix adds a
        // rectified copy: h = 0.5 at soft 0 gives 1 for both polarities.
        const float l = std::clamp(h + (4.0f * h * h - h) * (1.0f - s.soft * s.soft), -1.0f, 1.0f);
        const float m = s.drive * S;
        return (1.0f - m) * x + m * s.volume * l;
    }
    case Integrate:
    {
        float& integrator = s.integrator[c];
        // Saturates the running sum and takes differences back from it. Because the sum grows with
        // the length of a wave, low notes reach the ceiling H first, which falls from 200 at no
        // drive to 2 at full drive. The leak keeps a steady offset from building up without end.
        integrator = (integrator + x) * leak;
        const float g = s.drive * S;
        const float r = 1.0f - g;
        const float H = 200.0f - 198.0f * (1.0f - r * r * r * r);
        const float q = std::abs(integrator) / H;
        const float M = q > 1.0f ? 1.0f : (1.0f - s.soft) * shaper(q) + s.soft * shaper(shaper(q));
        const float z = sign(integrator) * H * M;
        const float delta = z - s.previous[c];
        s.previous[c] = z;
        const float boost = g > 0.5f ? 2.0f * g : 1.0f;
        return (1.0f - w) * x + w * boost * delta * s.volume;
    }
    case Differentiate:
    {
        float& low = s.pole1[c];
        low += (x - low) * splitCoefficient;
        const float hp = x - low;
        const float dd = hp - s.previous[c];
        s.previous[c] = hp;
        const float g = s.drive * S;
        const float r = 1.0f - g;
        // The lows have been split off and pass unshaped; F limits how far the rest may change in
        // one call: 1 at g = 0, 0.251 at 0.5 and 0.001 at full drive. A step larger than F is cut
        // to F.
        const float F = 1.0f - 0.999f * (1.0f - r * r);
        const float q = std::abs(dd) / F;
        const float M = q > 1.0f ? 1.0f : (1.0f - s.soft) * shaper(q) + s.soft * q;
        // Adding the limited step to the leaky sum turns the steps back into a signal. The second
        // split then takes out the lows gained on the way, so that they do not add to low.
        const float V = F * sign(dd) * M + s.integrator[c];
        float& low2 = s.pole2[c];
        low2 += (V - low2) * splitCoefficient;
        s.integrator[c] = V * leak;
        return (low + V - low2) * s.volume;
    }
    case UniTubePlus:
    {
        const float g = s.drive * S;
        // f is both the drive and, through the division, its compensation. u is centred at 0.5;
        // above 1 it is held and below 0 it runs on straight, so the two half waves differ. The
        // offset this leaves is taken out by the stage's DC blocker.
        const float f = 3.9f * g * g + 0.1f;
        const float u = 0.5f * x * f + 0.5f;
        const float V = u > 1.0f ? 1.0f : (u < 0.0f ? u : shaper(u));
        return (1.0f - w) * x + w * (2.0f * s.volume * V / f - 1.0f);
    }
    case Wrapped:
    {
        const float a = std::abs(s.smoothA * x);
        // Values past 1 wrap to -1 and climb again: a = 1.3 gives -0.7. On the right channel with
        // sineStereo the span is 1.95 and gives -0.65; the test a > 1 leaves smaller values equal
        // on both sides.
        const float m = right && sineStereo && a > 1.0f ? 1.95f : 2.0f;
        const float q = std::fmod(a + 1.0f, m) - 1.0f;
        return (1.0f - w) * x + w * sign(x) * s.smoothOut * q;
    }
    // The input gives only the polarity; the height comes from the envelope that runChainFrame has
    // updated beforehand for this channel.
    case Diodes: return sign(x) * s.envelope[c];
    default:
    {
        // BiTube: a biased, normalised clip with a parabolic knee.
        const float u = (s.bias + x) * s.normaliser;
        const float k = s.knee;
        const float a = std::abs(u * s.smoothA) * s.kneeGain;
        float core = a;
        if (a > 1.0f + k)
            core = 1.0f;
        else if (a > 1.0f - k && !s.kneeOff)
            core = (s.c2 * a + s.c1) * a + s.c0;
        return (1.0f - w) * x + w * sign(u) * core * s.smoothOut;
    }
    }
}

namespace {

using Quad = VSimd<float, 4>;

/** Two floats into the first two elements (the others zero). */
Quad pairOf(float left, float right) noexcept
{
    return Quad(left, right, 0.0f, 0.0f);
}

} // namespace

// Runs a second-order section on left and right at once. z holds the last two inner values as
// left, right, older left, older right, so storing w beside the lower half of z also ages the
// memory. Only the first two lanes of x and of the result carry audio.
ProfiledDistortion::Quad ProfiledDistortion::runPair(PairSection& p, Quad x) noexcept
{
    const Quad z = Quad::loadAligned(p.z);
    const Quad z2 = highHalves(z, z);
    const Quad w = x - Quad::loadAligned(p.a1) * z - Quad::loadAligned(p.a2) * z2;
    const Quad y = Quad::loadAligned(p.b0) * w + Quad::loadAligned(p.b1) * z + Quad::loadAligned(p.b2) * z2;
    lowHalves(w, z).storeAligned(p.z);
    return y;
}

// Copies the target coefficients of nine filters into the pair sections that do the filtering. The
// list must stand in the order of the pair indices such as SplitHighPair. It has to run after a
// filter is redesigned, or the sections go on with old values.
void ProfiledDistortion::refreshPairCoefficients() noexcept
{
    const SmoothedBiquad* filters[numPairs] = {&splitHighpass,     &splitLowpass,      &stages[0].lowpass,
                                               &stages[1].lowpass, &stages[2].lowpass, &preLowShelf,
                                               &preHighShelf,      &postHighShelf,     &postLowShelf};
    for (std::int32_t n = 0; n < numPairs; ++n)
    {
        const SmoothedBiquad::Coefficients& c = filters[n]->targetCoefficients();
        Quad(c.b0).storeAligned(pairs[n].b0);
        Quad(c.b1).storeAligned(pairs[n].b1);
        Quad(c.b2).storeAligned(pairs[n].b2);
        Quad(c.a1).storeAligned(pairs[n].a1);
        Quad(c.a2).storeAligned(pairs[n].a2);
    }
}

// Takes a snapshot of a stage's BiTube values spread over all lanes. It does not follow later
// changes, so advanceFrame takes it again after a control update and while gains glide.
ProfiledDistortion::BiTubeLanes ProfiledDistortion::biTubeLanes(const Stage& s) noexcept
{
    const float k = s.knee;
    return {Quad(s.bias), Quad(s.normaliser), Quad(s.smoothA), Quad(s.kneeGain),  Quad(s.c2), Quad(s.c1),
            Quad(s.c0),   Quad(1.0f - k),     Quad(1.0f + k),  Quad(s.smoothOut), s.kneeOff};
}

ProfiledDistortion::Quad ProfiledDistortion::biTubePair(const BiTubeLanes& s, Quad x, Quad w, Quad dry) noexcept
{
    // shapeSample's BiTube, both channels at once; the branches become selections.
    const Quad one(1.0f);
    const Quad u = (s.bias + x) * s.normaliser;
    const Quad a = abs(u * s.smoothA) * s.kneeGain;
    Quad core = a;
    if (!s.kneeOff)
    {
        const Quad parabola = (s.c2 * a + s.c1) * a + s.c0;
        core = selectBySign(greaterThan(a, s.kneeLow), parabola, a);
    }
    // The knee is chosen first and the ceiling second, so values above 1 + k, where the parabola
    // would bend down again, end at 1.
    core = selectBySign(greaterThan(a, s.kneeHigh), one, core);
    const Quad sign = selectBySign(greaterOrEqual(u, Quad()), one, Quad(-1.0f));
    return dry * x + w * sign * core * s.smoothOut;
}

ProfiledDistortion::Quad ProfiledDistortion::blockDc(float* dc, Quad x, Quad coefficient) noexcept
{
    Quad state = Quad::loadLowPair(dc);
    state = state + (x - state) * coefficient;
    state.storeLowPair(dc);
    return x - state;
}

void ProfiledDistortion::writeOutput(Quad chainPair, Quad bandPair, Quad addedPair, float smoothingNow, float wet,
                                     float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    Quad smoothedPair = Quad::loadLowPair(smoothed);
    smoothedPair = smoothedPair + (chainPair - smoothedPair) * Quad(smoothingNow);
    smoothedPair.storeLowPair(smoothed);
    const Quad post = smoothedPair * Quad(outputGain) + addedPair * Quad(addedBassGain);
    // Subtracting bandPair removes from the input what the chain has processed, and post takes its
    // place. With wet at 0 the output is the input, with 1 the band is fully replaced.
    const Quad out = pairOf(inLeft, inRight) + Quad(wet) * (post - bandPair);
    outLeft = lane<0>(out);
    outRight = lane<1>(out);
}

void ProfiledDistortion::processStage3(float& left, float& right) noexcept
{
    Stage& s = stages[2];
    float* channel[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
        const float x = *channel[c];
        if (oversample)
        {
            // Shaped at the midpoint from the previous input and at the input: two points per sample.
            const float middle = shapeSample(s, c, 0.5f * (s.previousInput[c] + x));
            *channel[c] = 0.5f * (middle + shapeSample(s, c, x));
            // Must follow both shaping calls, as the next midpoint is built from this input. An
            // input going from 0 to 1 is shaped at 0.5 and at 1, and the two results are averaged.
            s.previousInput[c] = x;
        }
        else
        {
            *channel[c] = shapeSample(s, c, x);
        }
    }
}

// Moves the slow values one step towards their targets, once per control interval, and rebuilds
// the coefficients that depend on them. When the drive moves, the link comes first since the low
// shelves read it; otherwise the low shelves and stage gains are redone only if marked dirty.
void ProfiledDistortion::controlUpdate(float depthGoal) noexcept
{
    for (Stage& s : stages)
    {
        s.bias += (s.biasTarget - s.bias) * glide;
        // With a bias of 0.5 the factor is 0.667, so an input of 1 comes out as 1 again after the
        // bias is added.
        s.normaliser = 1.0f / (1.0f + std::abs(s.bias));
    }
    if (drive != depthGoal)
    {
        drive += (depthGoal - drive) * glide;
        if (std::abs(depthGoal - drive) < 1e-6f)
            drive = depthGoal;
        updateLink();
        updateLowShelves(false);
        if (stages[2].mode == Diodes)
            updateDiodesHighpass(false);
        updateStageGains();
    }
    else
    {
        if (lowShelvesDirty)
            updateLowShelves(false);
        if (gainsDirty)
            updateStageGains();
    }
    const float r = sampleRate;
    for (Split* split : {&splitHigh, &splitLow})
    {
        split->current += (split->target - split->current) * glide;
        if (std::abs(split->target - split->current) < 1e-6f)
            split->current = split->target;
    }
    splitHighpass.setHighpass(false, heldBelowNyquist(splitHigh.current, r), 0.5f, 1.0f, r);
    splitLowpass.setLowpass(false, heldBelowNyquist(splitLow.current, r), 0.5f, 1.0f, r);
    for (Stage& s : stages)
    {
        // smoothing stays false when all three gains are on target, and advanceFrame then leaves
        // them and the lane copies alone.
        s.smoothing = false;
        for (auto [value, target] :
             {std::pair{&s.smoothA, s.gainA}, std::pair{&s.smoothB, s.gainB}, std::pair{&s.smoothOut, s.gainOut}})
        {
            if (std::abs(target - *value) >= 1e-6f)
                s.smoothing = true;
            else
                *value = target;
        }
    }
}

ProfiledDistortion::BlockSteps ProfiledDistortion::startBlock() noexcept
{
    if (highShelvesDirty)
        updateHighShelves(false);
    if (kneesDirty)
        updateKnees();
    // A new request waits until a switch in progress is back at Idle. The states follow in the
    // order Idle, FadingOut, DryHold, Applying, FadingIn, Idle: process sets Applying,
    // advanceFrame ends the fades and the rest happens here.
    if (state == Switch::Idle && requested != applied)
    {
        applied = requested;
        state = Switch::FadingOut;
        step = -fadeRate;
        level = 1.0f;
    }
    else if (state == Switch::Applying)
    {
        state = Switch::FadingIn;
        step = fadeRate;
        level = 0.0f;
    }
    oversample = oversampleRequested && oversampleAllowed;
    refreshPairCoefficients();

    BlockSteps steps;
    // The step is a fraction of the gap at the block start: at 48 kHz a block of 480 frames covers
    // 480 * 4 / 48000 = 4 % of it. Once the step is below 1e-8 the value is set to the target.
    steps.perSample = (depthTarget - perSample) * rampFactor;
    if (std::abs(steps.perSample) < 1e-8f)
    {
        perSample = depthTarget;
        steps.perSample = 0.0f;
    }
    steps.bypass = (bypassTarget - bypass) * smoothingStep;
    if (std::abs(steps.bypass) < 1e-6f)
    {
        bypass = bypassTarget;
        steps.bypass = 0.0f;
    }
    steps.smoothing = (smoothingTarget - smoothing) * smoothingStep;
    if (std::abs(steps.smoothing) < 1e-8f)
    {
        smoothing = smoothingTarget;
        steps.smoothing = 0.0f;
    }
    return steps;
}

// Advances everything that moves per frame and returns false while the dry signal is being held.
// The caller must then stop using the chain for this block.
bool ProfiledDistortion::advanceFrame(const BlockSteps& steps, BiTubeLanes (&shapes)[3]) noexcept
{
    perSample += steps.perSample;
    bypass += steps.bypass;
    smoothing += steps.smoothing;

    if (state == Switch::DryHold)
        return false;
    // In the frame where the fade-out reaches 0 the result is still true; the wet share is then 0,
    // so the change to the dry copy in the next frame makes no step.
    level += step;
    if (state == Switch::FadingIn && level >= 1.0f)
    {
        state = Switch::Idle;
        level = 1.0f;
        step = 0.0f;
    }
    else if (state == Switch::FadingOut && level <= 0.0f)
    {
        // The profile is written at the start of the third call from now.
        state = Switch::DryHold;
        switchCountdown = 3;
        level = 0.0f;
        step = 0.0f;
    }

    if (--countdown <= 0)
    {
        countdown = interval;
        controlUpdate(variedTarget);
        refreshPairCoefficients();
        for (int n = 0; n < 3; ++n)
            shapes[n] = biTubeLanes(stages[n]);
    }
    if (--randomCountdown <= 0)
    {
        // With varyDepth at 0.6 a draw of 0.5 gives a factor of 0.7. A second draw of 0.5 sets the
        // next change 0.8 * 0.5 + 0.4 = 0.8 s later.
        varyFactor = 1.0f - randomUnipolar() * varyDepth;
        randomCountdown = std::max(1, static_cast<std::int32_t>((0.8f * randomUnipolar() + 0.4f) * sampleRate));
    }
    // The new target is read at the next control update, so a jump of the factor reaches the drive
    // as a glide.
    variedTarget = depthTarget * varyFactor;

    for (int n = 0; n < 3; ++n)
    {
        Stage& s = stages[n];
        if (s.smoothing)
        {
            s.smoothA += (s.gainA - s.smoothA) * gainGlide;
            s.smoothB += (s.gainB - s.smoothB) * gainGlide;
            s.smoothOut += (s.gainOut - s.smoothOut) * gainGlide;
            shapes[n] = biTubeLanes(s);
        }
    }
    return true;
}

// Carries one frame through all stages, for third-stage modes other than BiTube, and returns the
// processed band. Filter and shaper states advance with each call, so the frames have to pass
// through in order.
ProfiledDistortion::Quad ProfiledDistortion::runChainFrame(Quad bandPair, const BiTubeLanes (&shapes)[3], float share,
                                                           const ChainValues& chain) noexcept
{
    Stage& s3 = stages[2];
    const Quad wet3(share), dry3(1.0f - share);
    Quad chainPair = bandPair;
    for (int n = 0; n < 2; ++n)
    {
        Stage& s = stages[n];
        if (!s.on)
            continue;
        // The first two stages are always BiTube.
        chainPair = blockDc(s.dc, biTubePair(shapes[n], chainPair, wet3, dry3), chain.dcK);
        if (s.outputLowpass)
            chainPair = runPair(pairs[Stage1LowPair + n], chainPair);
    }

    if (s3.mode == Diodes)
    {
        const float X[2] = {lane<0>(chainPair), lane<1>(chainPair)};
        float out[2];
        float h[2];
        // Diodes mode adds a shaped copy to the signal rather than replacing it. The envelopes
        // come from the high-passed input, and diodesLow, a smoothed version of it, gives the
        // polarity, so both must be updated before processStage3 reads them.
        diodesHighpass.processStereo(X[0], X[1], h[0], h[1]);
        s3.envelope[0] += (std::abs(h[0]) + 1e-8f - s3.envelope[0]) * diodesEnvelopeLeft;
        s3.envelope[1] += (std::abs(h[1]) + 1e-8f - s3.envelope[1]) * diodesEnvelopeRight;
        for (int c = 0; c < 2; ++c)
            diodesLow[c] += (h[c] - diodesLow[c]) * diodesSmooth;
        float y[2] = {diodesLow[0], diodesLow[1]};
        processStage3(y[0], y[1]);
        for (int c = 0; c < 2; ++c)
        {
            s3.dc[c] += (y[c] - s3.dc[c]) * diodesPostCoefficient;
            diodesPost[c] += (y[c] - s3.dc[c] - diodesPost[c]) * diodesLowCoefficient;
            out[c] = diodesPost[c] * 6.0f * s3.volume * s3.drive * chain.a5 + X[c];
        }
        return pairOf(out[0], out[1]);
    }

    chainPair = runPair(pairs[PreLowPair], chainPair);
    chainPair = runPair(pairs[PreHighPair], chainPair);
    const Quad pre = chainPair;
    if (s3.mode == Vinyl)
    {
        // Mid and side: the side takes a touch of the biased, rectified mid.
        const float both[2] = {lane<0>(chainPair), lane<1>(chainPair)};
        const float M = 0.5f * (both[0] + both[1]);
        // The product M * abs(M) grows with the square of the mid but keeps its sign; with no bias
        // the side is left as it was.
        float side = 0.5f * (both[0] - both[1]) + 2.0f * s3.bias * s3.drive * perSample * M * std::abs(M);
        float mid = M;
        processStage3(mid, side);
        chainPair = pairOf(mid + side, mid - side);
    }
    else
    {
        float both[2] = {lane<0>(chainPair), lane<1>(chainPair)};
        processStage3(both[0], both[1]);
        chainPair = pairOf(both[0], both[1]);
    }
    chainPair = blockDc(s3.dc, chainPair, chain.dcK);
    chainPair = runPair(pairs[PostHighPair], chainPair);
    chainPair = runPair(pairs[PostLowPair], chainPair);
    if (s3.outputLowpass)
        chainPair = runPair(pairs[Stage3LowPair], chainPair);
    // The shaped path is faded in over the first half of the drive range: a drive of 0.25 gives a7
    // = 0.5, an equal mix with the signal taken after the pre-shelves.
    if (s3.mode == Differentiate)
        chainPair = chainPair * Quad(chain.a7) + pre * Quad(1.0f - chain.a7);
    return chainPair;
}

// Does the work of the frame-by-frame chain one section at a time over m frames. The result is the
// same, since a section needs just its own earlier state and its input, and the filter
// coefficients hold for the stretch. With m = 0 nothing happens.
void ProfiledDistortion::runPasses(Stretch& b, std::int64_t m, Quad dcK) noexcept
{
    for (std::int64_t k = 0; k < m; ++k)
        std::copy_n(b.bands[k], 4, b.chains[k]);
    // The first two stages, always BiTube, each with its DC blocker and low-pass.
    for (int n = 0; n < 2; ++n)
    {
        Stage& s = stages[n];
        if (!s.on)
            continue;
        BiTubeLanes shape = biTubeLanes(s);
        for (std::int64_t k = 0; k < m; ++k)
        {
            // The gains glide per frame, and stages[n] already holds those of the last frame, so
            // the ones recorded for frame k are put back.
            shape.smoothA = Quad(b.stageGains[n][k]);
            shape.smoothOut = Quad(b.stageLevels[n][k]);
            const Quad y =
                biTubePair(shape, Quad::loadAligned(b.chains[k]), Quad(b.shares[k]), Quad(1.0f - b.shares[k]));
            blockDc(s.dc, y, dcK).storeAligned(b.chains[k]);
        }
        if (s.outputLowpass)
            for (std::int64_t k = 0; k < m; ++k)
                runPair(pairs[Stage1LowPair + n], Quad::loadAligned(b.chains[k])).storeAligned(b.chains[k]);
    }
    // With the third stage off its equalisation and output low-pass are left out as well, and
    // chains holds the result of the second stage.
    Stage& s3 = stages[2];
    if (!s3.on)
        return;
    // The third stage: its equalisation, shaping at one or two points and DC blocker.
    BiTubeLanes shape = biTubeLanes(s3);
    for (std::int64_t k = 0; k < m; ++k)
    {
        shape.smoothA = Quad(b.stageGains[2][k]);
        shape.smoothOut = Quad(b.stageLevels[2][k]);
        const Quad wet3(b.shares[k]), dry3(1.0f - b.shares[k]);
        Quad chainPair = runPair(pairs[PreLowPair], Quad::loadAligned(b.chains[k]));
        chainPair = runPair(pairs[PreHighPair], chainPair);
        if (oversample)
        {
            // Shaped at the midpoint from the previous input and at the input: two points per sample.
            const Quad middle =
                biTubePair(shape, Quad(0.5f) * (Quad::loadLowPair(s3.previousInput) + chainPair), wet3, dry3);
            const Quad x = chainPair;
            chainPair = Quad(0.5f) * (middle + biTubePair(shape, x, wet3, dry3));
            x.storeLowPair(s3.previousInput);
        }
        else
        {
            chainPair = biTubePair(shape, chainPair, wet3, dry3);
        }
        blockDc(s3.dc, chainPair, dcK).storeAligned(b.chains[k]);
    }
    // Its post-equalisation and output low-pass.
    for (std::int64_t k = 0; k < m; ++k)
    {
        Quad chainPair = runPair(pairs[PostHighPair], Quad::loadAligned(b.chains[k]));
        chainPair = runPair(pairs[PostLowPair], chainPair);
        if (s3.outputLowpass)
            chainPair = runPair(pairs[Stage3LowPair], chainPair);
        chainPair.storeAligned(b.chains[k]);
    }
}

void ProfiledDistortion::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                 std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    updateLink();
    // Counts calls, not samples. A hold that began with 3 goes to 2 and 1 in the next two calls,
    // and the profile is written in the third before any of its frames are processed.
    if (switchCountdown != 0 && --switchCountdown == 0)
    {
        applyProfile();
        state = Switch::Applying;
    }

    const bool rest = !updateSilenceTail(flags, numSamples);
    if (rest && state == Switch::Idle)
    {
        // At rest the control values go on gliding, but the countdown takes one step per call, not
        // per sample. The three ramped values are set to their targets, so the next sound starts
        // with them settled.
        if (--countdown <= 0)
        {
            countdown = interval;
            controlUpdate(depthTarget);
        }
        perSample = depthTarget;
        bypass = bypassTarget;
        smoothing = smoothingTarget;
        return;
    }
    // A switch in progress runs on through a silent input.
    if (flags)
        *flags &= ~kxProcessOutputSilent;

    const BlockSteps steps = startBlock();
    BiTubeLanes shapes[3] = {biTubeLanes(stages[0]), biTubeLanes(stages[1]), biTubeLanes(stages[2])};
    // Values of the block start.
    ChainValues chain;
    chain.dcK = Quad(dcCoefficient);
    // Both shares are 0 without drive and reach 1 at a drive of 0.2 and 0.5; Diodes uses the first
    // and Differentiate the second.
    chain.a5 = drive > 0.2f ? 1.0f : 5.0f * drive;
    chain.a7 = drive > 0.5f ? 1.0f : 2.0f * drive;

    const auto [inL, inR, outL, outR] = io.stereo();
    Stage& s3 = stages[2];
    // With a BiTube third stage (or none) the path after the second stage runs as two
    // more passes over each stretch between control updates, where its coefficients
    // hold: the sections then wait on their own recursions only, not on the whole chain.
    const bool passes = !s3.on || s3.mode == BiTube;
    Stretch stretch;
    std::int64_t i = 0;
    while (i < numSamples)
    {
        // A control update can fall only on the first frame of a stretch, as later frames are not
        // started once the countdown is at 1. The coefficients that runPasses reads therefore hold
        // for all of its frames.
        const std::int64_t first = i;
        bool hold = false;
        for (; i < numSamples && i - first < Stretch::longest; ++i)
        {
            // A stretch ends before the next control update.
            if (i > first && countdown <= 1)
                break;
            if (!advanceFrame(steps, shapes))
            {
                hold = true;
                break;
            }

            // A broken input sample is heard as silence on the processed path; 1e-18 keeps
            // the filters' states out of subnormal numbers when the input stops. The path
            // runs both channels side by side in one register, left first.
            const float in[2] = {finiteOrZero(inL[i]) + 1e-18f, finiteOrZero(inR[i]) + 1e-18f};
            // The added bass is taken from the input before the band split and joins again in
            // writeOutput, past the chain.
            for (int c = 0; c < 2; ++c)
                addedBass[c] += (in[c] - addedBass[c]) * addedBassCoefficient;
            const Quad inPair = pairOf(in[0], in[1]);
            // The high-pass runs even when bypassed, so its state is current when the bypass fades
            // out.
            Quad bandPair = runPair(pairs[SplitHighPair], inPair);
            bandPair = bandPair * Quad(1.0f - bypass) + inPair * Quad(bypass);
            bandPair = runPair(pairs[SplitLowPair], bandPair);

            const float S = perSample;
            const float w = S > 0.2f ? 1.0f : 5.0f * S;
            // U fades the whole effect in over the first tenth of the depth: 0.05 gives 0.5, and a
            // depth of 0 leaves the dry signal.
            const float U = perSample > 0.1f ? 1.0f : 10.0f * perSample;
            const float wet = U * level * mix;
            if (passes)
            {
                const std::int64_t k = i - first;
                bandPair.storeAligned(stretch.bands[k]);
                Quad::loadLowPair(addedBass).storeAligned(stretch.added[k]);
                stretch.shares[k] = w;
                stretch.wets[k] = wet;
                stretch.smoothings[k] = smoothing;
                for (int n = 0; n < 3; ++n)
                {
                    stretch.stageGains[n][k] = stages[n].smoothA;
                    stretch.stageLevels[n][k] = stages[n].smoothOut;
                }
                continue;
            }
            writeOutput(runChainFrame(bandPair, shapes, w, chain), bandPair, Quad::loadLowPair(addedBass), smoothing,
                        wet, inL[i], inR[i], outL[i], outR[i]);
        }

        if (passes)
        {
            const std::int64_t m = i - first;
            runPasses(stretch, m, chain.dcK);
            for (std::int64_t k = 0; k < m; ++k)
            {
                const std::int64_t j = first + k;
                writeOutput(Quad::loadAligned(stretch.chains[k]), Quad::loadAligned(stretch.bands[k]),
                            Quad::loadAligned(stretch.added[k]), stretch.smoothings[k], stretch.wets[k], inL[j], inR[j],
                            outL[j], outR[j]);
            }
        }

        if (hold)
        {
            // i is the frame that advanceFrame refused, so the dry copy starts exactly where the
            // processed output ended.
            for (std::int64_t k = i; k < numSamples; ++k)
            {
                outL[k] = inL[k];
                outR[k] = inR[k];
            }
            return;
        }
    }
}

} // namespace Fenn::Q7M
