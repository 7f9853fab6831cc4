/*
 * Turns normalised 0..1 parameter values, MIDI controllers and stream settings into the
 * coefficients and state of an FM bass, and renders its active voices into a stereo pair. A
 * constant table gives each parameter its label, display type and default, and the constructor
 * registers a per-instance copy. Parameter changes arrive in parameterChanged, which stores
 * ready-to-use values in the shared settings. Time-based values depend on the sample rate, so
 * setStreamInfo sets the rate first and then sends every stored parameter through parameterChanged
 * again.
 */
#include "dsplib/instruments/fmbass/FMBass.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/Q7Effect.h"
#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/fmbass/kxParameterTypeShapeDec.h"
#include "dsplib/instruments/shared/kxParameterTypeWarpedExp.h"

namespace Fenn::Q7M {

namespace {

// Built once at load, shared by every FM bass.
const kxParameterTypeWarpedExp warpedExpType("s", 0.001f, 100.0f);
const kxParameterTypeShapeDec shapeDecType;
const kxParameterTypeExp hz10To16000("Hz", nullptr, 10.0f, 16000.0f);
const kxParameterTypeExp hz10To2000("Hz", nullptr, 10.0f, 2000.0f);
const kxParameterTypeExp hz20To20000("Hz", nullptr, 20.0f, 20000.0f);
// The cutoff range spans a factor of 2000. The filter envelope depth in parameterChanged is scaled
// to this range, so the two must change together.
const kxParameterTypeExp hz20To40000("Hz", nullptr, 20.0f, 40000.0f);
const kxParameterTypeExp s00001To02("s", nullptr, 0.0001f, 0.2f);
const kxParameterTypeExp s0001To1("s", nullptr, 0.001f, 1.0f);
const kxParameterTypeExp s00005To005("s", nullptr, 0.0005f, 0.05f);
// The 100 s maximum is repeated in the GlideTime case of parameterChanged; display and sound agree
// only while both are the same.
const Q7EnvelopeTime glideType(100.0f);
// The number of items in each of these menu strings must match the count passed to fmBassMenuIndex
// for that parameter, or a stored value selects another item than the one shown.
const kxParameterTypeString harmDestType("Harm 1|Harm 2", -1);
const kxParameterTypeString waveType("Saw|Sine|Tri", -1);
const kxParameterTypeString fmBassPolyphonyType("Legato|Retrigger|2|3|4|5|6", -1);
const kxParameterTypeString glideModeType("Off|Legato|On", -1);
const kxParameterTypeString filterModeType("LP24|LP18|LP12|LP6|HP24|HP12|BP24|BP12", -1);
const kxParameterTypeString noiseColourType("Pink|White|Blue|Violet", -1);
const kxParameterTypeString unisonVoicesType("2|4|6", -1);
const kxParameterTypeString randModeType("Time|Sync|Beat-Sync|Note", -1);
const kxParameterTypePercent percentType;
const kxParameterTypeBiPercent biPercentType;
const kxParameterTypeOnOff fmBassOnOffType;
const kxParameterTypeFloat floatType("%.0f", "%", 0.0f, 200.0f);
const kxParameterTypeSquared squaredType("%.0f", "ms", 0.1f, 2000.0f);
const kxParameterTypedB dBType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypeInt bendRangeType("%d", "", 0, 24, 1);
const kxParameterTypeInt transposeType("%+d", "", -24, 48, 12);

// The id is also turned into a string, so renaming an enumerator changes the name the parameter is
// registered under.
#define FMB_ROW(id, label, type, def)                    \
    {                                                    \
#id, label, type, nullptr, FMBass::id, 0, def, 0 \
    }

// Rows must stand in the order of the enumerators, because getParameterInfo indexes the copied
// table by parameter id.
const kxParameterInfo parameters[FMBass::NumParameters] = {
    FMB_ROW(Harm1, "Freq 1", &hz10To16000, 0.4f),
    FMB_ROW(Harm2, "Freq 2", &hz10To16000, 0.15f),
    FMB_ROW(HarmSlope, "Freq Slope", &percentType, 0.45f),
    FMB_ROW(HarmKeytrack, "Freq Keytrack", &percentType, 0.0f),
    FMB_ROW(HarmWave, "AM Shape", &waveType, 1.0f),
    FMB_ROW(HarmShape, "AM Soft/Hard", &percentType, 0.0f),
    FMB_ROW(HarmShapeEnvDec, "AM S/H Env Dec", &shapeDecType, 0.5f),
    FMB_ROW(HarmShapeEnvDep, "AM S/H Env Dep", &percentType, 0.3f),
    FMB_ROW(HarmDist, "Distortion", &percentType, 0.0f),
    FMB_ROW(DistAtt, "Dist Attack", &s0001To1, 0.0f),
    FMB_ROW(DistDec, "Dist Decay", &warpedExpType, 0.5f),
    FMB_ROW(DistSus, "Dist Sustain", &percentType, 0.0f),
    FMB_ROW(HSpikeDist, "Dist Kick-In", &fmBassOnOffType, 0.0f),
    FMB_ROW(NoiseLev, "Noise Lev", &percentType, 0.0f),
    FMB_ROW(NoiseAtt, "Noise Att", &s0001To1, 0.0f),
    FMB_ROW(NoiseDec, "Noise Dec", &warpedExpType, 0.5f),
    FMB_ROW(NoiseCol, "Noise Colour", &noiseColourType, 0.0f),
    FMB_ROW(NoiseStereo, "Noise Stereo", &fmBassOnOffType, 1.0f),
    FMB_ROW(SubLevel, "Sub Vol", &percentType, 0.0f),
    FMB_ROW(FundVol, "Fund Vol", &percentType, 0.5f),
    FMB_ROW(OctVol, "Octave Vol", &percentType, 0.0f),
    FMB_ROW(SpikeOn, "Kick-In On", &fmBassOnOffType, 1.0f),
    FMB_ROW(HSpikeLen, "Kick-In Length", &s00005To005, 0.5f),
    FMB_ROW(HSpikeFreq, "Kick-In Freq", &hz20To20000, 0.5f),
    FMB_ROW(HSpikeLev, "Kick-In Level", &floatType, 0.5f),
    FMB_ROW(HSpikeKeyT, "Kick-In KeyT", &percentType, 0.0f),
    FMB_ROW(FMode, "Filter Mode", &filterModeType, 0.0f),
    FMB_ROW(FCutoff, "Filter Cutoff", &hz20To40000, 1.0f),
    FMB_ROW(FReso, "Filter Reso", &percentType, 0.0f),
    FMB_ROW(FEnv, "Filter Env", &biPercentType, 0.5f),
    FMB_ROW(FKeyT, "Filter KeyT", &percentType, 0.0f),
    FMB_ROW(HarmEnvOn, "FM Env On", &fmBassOnOffType, 1.0f),
    FMB_ROW(HAtt, "FM Env Att", &s0001To1, 0.0f),
    FMB_ROW(HDec, "FM Env Dec", &warpedExpType, 0.4f),
    FMB_ROW(HSus, "FM Env Sus", &percentType, 0.0f),
    FMB_ROW(HRel, "FM Env Rel", &warpedExpType, 0.1f),
    FMB_ROW(HEnvDepth, "FM Env Depth", &biPercentType, 0.5f),
    FMB_ROW(HModDest, "Env FM Mod Dest", &harmDestType, 0.0f),
    FMB_ROW(AAtt, "Amp Att", &s00001To02, 0.0f),
    FMB_ROW(ADec, "Amp Dec", &warpedExpType, 0.6f),
    FMB_ROW(ASus, "Amp Sus", &percentType, 1.0f),
    FMB_ROW(ARel, "Amp Rel", &warpedExpType, 0.1f),
    FMB_ROW(FAtt, "Filter Att", &s00001To02, 0.0f),
    FMB_ROW(FDec, "Filter Dec", &warpedExpType, 0.4f),
    FMB_ROW(FSus, "Filter Sus", &percentType, 0.0f),
    FMB_ROW(FRel, "FIlter Rel", &warpedExpType, 0.1f),
    FMB_ROW(PitchEnvInitLev, "Pitch Env Init-Lev", &biPercentType, 0.5f),
    FMB_ROW(PitchEnvInitTime, "Pitch Env Init-Time", &squaredType, 0.0f),
    FMB_ROW(PitchEnvSlope, "Pitch Env Slope", &biPercentType, 0.5f),
    FMB_ROW(PitchEnvSlopeRel, "Pitch Env Slope Rel", &biPercentType, 0.5f),
    FMB_ROW(LFOVibDep, "LFO Vib Depth", &percentType, 0.25f),
    FMB_ROW(LFOHarmDep, "LFO FM Depth", &percentType, 0.0f),
    FMB_ROW(LFOFiltDep, "LFO Filt Depth", &percentType, 0.0f),
    FMB_ROW(LFOSync, "LFO Sync", &fmBassOnOffType, 0.0f),
    FMB_ROW(LFORate, "LFO Rate", &LfoParams::divisionType, 0.8f),
    FMB_ROW(LFOShape, "LFO Shape", &LfoParams::shapeType, 0.0f),
    FMB_ROW(LFOTriggerMode, "LFO Trigger Mode", &LfoParams::modeType, 1.0f),
    FMB_ROW(LFOFade, "LFO Fade", &LfoParams::fadeType, 0.5f),
    FMB_ROW(HLFOModDest, "LFO FM Mod Dest", &harmDestType, 0.0f),
    FMB_ROW(LFOMW, "LFO MW", &fmBassOnOffType, 1.0f),
    FMB_ROW(Velo2Amp, "Velo to Amp", &percentType, 1.0f),
    FMB_ROW(Velo2Harm, "Velo to FM", &percentType, 0.0f),
    FMB_ROW(Velo2Filter, "Velo to Filter", &percentType, 0.0f),
    FMB_ROW(Velo2Spike, "Kick-In Velocity", &percentType, 0.0f),
    FMB_ROW(HVeloModDest, "FM Velo Mod Dest", &harmDestType, 1.0f),
    FMB_ROW(RandMode, "Rand Mode", &randModeType, 0.0f),
    FMB_ROW(RandRate, "Rand Rate", &LfoParams::divisionType, 0.5f),
    FMB_ROW(RandFade, "Rand Fade", &LfoParams::fadeType, 0.5f),
    FMB_ROW(RandSmooth, "Rand Smooth", &percentType, 0.0f),
    FMB_ROW(RandDrift, "Rand Drift", &percentType, 0.0f),
    FMB_ROW(RandFiltDep, "Rand Filt Depth", &percentType, 0.0f),
    FMB_ROW(RandHarmDep, "Rand FM Depth", &percentType, 0.0f),
    FMB_ROW(HRandModDest, "Rand FM Mod Dest", &harmDestType, 0.0f),
    FMB_ROW(GlideTime, "Glide Time", &glideType, 0.3f),
    FMB_ROW(GlideMode, "Glide Mode", &glideModeType, 0.5f),
    FMB_ROW(BendRangeDown, "PW Range Down", &bendRangeType, 0.5f),
    FMB_ROW(BendRangeUp, "PW Range Up", &bendRangeType, 0.5f),
    FMB_ROW(Transpose, "Transpose", &transposeType, 0.5f),
    FMB_ROW(Polyphony, "Polyphony", &fmBassPolyphonyType, 1.0f),
    FMB_ROW(Unison, "Unison", &fmBassOnOffType, 0.0f),
    FMB_ROW(UnisonVoices, "Unison Voices", &unisonVoicesType, 0.0f),
    FMB_ROW(UnisonDetune, "Unison Detune", &percentType, 0.25f),
    FMB_ROW(UnisonSpread, "Unison Spread", &percentType, 1.0f),
    FMB_ROW(MasterVol, "Master Vol", &dBType, 0.7071f),
    {"Reserv1", "Reserv1", &percentType, nullptr, FMBass::Reserv1 + 0, 0, 0.0f, 0},
    {"Reserv2", "Reserv2", &percentType, nullptr, FMBass::Reserv1 + 1, 0, 0.0f, 0},
    {"Reserv3", "Reserv3", &percentType, nullptr, FMBass::Reserv1 + 2, 0, 0.0f, 0},
    {"Reserv4", "Reserv4", &percentType, nullptr, FMBass::Reserv1 + 3, 0, 0.0f, 0},
    {"Reserv5", "Reserv5", &percentType, nullptr, FMBass::Reserv1 + 4, 0, 0.0f, 0},
    {"Reserv6", "Reserv6", &percentType, nullptr, FMBass::Reserv1 + 5, 0, 0.0f, 0},
    {"Reserv7", "Reserv7", &percentType, nullptr, FMBass::Reserv1 + 6, 0, 0.0f, 0},
    {"Reserv8", "Reserv8", &percentType, nullptr, FMBass::Reserv1 + 7, 0, 0.0f, 0},
    {"Reserv9", "Reserv9", &percentType, nullptr, FMBass::Reserv1 + 8, 0, 0.0f, 0},
    {"Reserv10", "Reserv10", &percentType, nullptr, FMBass::Reserv1 + 9, 0, 0.0f, 0},
};

#undef FMB_ROW

// Rounds x to the nearest of items equally spaced choices: with 7 items, 0.5 gives 6 * 0.5 + 0.5 =
// 3.5, cut to 3. The clamp keeps x slightly outside 0..1 within the menu; items must be at least
// 1.
std::int32_t fmBassMenuIndex(float x, std::int32_t items) noexcept
{
    const auto i = static_cast<std::int32_t>(static_cast<float>(items - 1) * x + 0.5f);
    return std::clamp(i, 0, items - 1);
}

} // namespace

FMBass::FMBass(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7VyxSynth<12, 6>(parent_, info, voiceCost)
{
    for (std::int32_t i = 0; i < numVoices; ++i)
    {
        // Each voice gets its pointer back to the instrument before it is installed.
        voices[static_cast<std::size_t>(i)].owner = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    // Key and channel pressure are taken and dropped: the hooks do nothing.
    // Each instance answers its own copy: rows 54 and 66 follow this instance's sync and mode.
    std::copy(std::begin(parameters), std::end(parameters), descriptors);
    // Registration has to come before setStreamInfo below, which reads every parameter back
    // through getParameter. The patch is fetched before it too, so that the bend ranges can be
    // passed on.
    initParameters(descriptors, NumParameters, NumParameters);
    patch = Q7Patch::getPatch(parent_);
    // The owner sets the stream before the first block; until then the values apply at the stream's rate.
    setStreamInfo(info);
}

FMBass::~FMBass() = default;

float FMBass::decayCoefficient(float x) const noexcept
{
    const float y = 2.0f * x - 1.0f;
    return 1.0f - std::exp(-std::exp(5.7564626f * (1.0f - y * std::fabs(y))) / (44.1f * fs));
}

float FMBass::attackCoefficient(float seconds) const noexcept
{
    return Q7Effect::onePoleCoefficient(dt / (6.25f * seconds));
}

// Can be called again whenever the stream changes. Without a stream the last snapshot stays in
// use, and a rate that is not positive falls back to 44100 Hz, so dt is always finite.
bool FMBass::setStreamInfo(kxStreamInfo* info)
{
    kxDSP::setStreamInfo(info);
    if (streamInfo)
        streamSnapshot.take(*streamInfo);
    const float rate = streamSnapshot.sampleRate > 0.0f ? streamSnapshot.sampleRate : 44100.0f;
    fs = rate;
    dt = 1.0f / fs;
    // Natural logarithm of a frequency in cycles per sample, so a pitch offset can be added to it
    // instead of multiplied.
    logReference = std::log(523.25116f / fs);
    beatsPerSample = static_cast<float>(streamSnapshot.beatsPerSample);
    tempo = static_cast<float>(streamSnapshot.tempo);
    bendValue = 0.0f;
    modWheel = 0.0f;
    bendSemitones = 0.0f;
    const float k = 1.0f / (44.1f * fs);
    // These two are the ends of decayCoefficient: slowRelease equals its result at x = 1 and
    // fastReleaseCoefficient its result at x = 0, since exp(2 * 5.7564626) is about 99999.97.
    slowRelease = 1.0f - std::exp(-k);
    fastReleaseCoefficient = 1.0f - std::exp(-99999.97f * k);
    // Keeps the control step near 0.73 ms at any rate: 32 samples at 44100 Hz, 69 at 96000 Hz. The
    // lower bound of 1 prevents a zero step at very low rates.
    controlStepLength = std::max(1, static_cast<std::int32_t>(fs * 32.0f / 44100.0f));
    rampFactor = 32.0f * dt;
    const auto block = static_cast<float>(streamSnapshot.blockSize);
    // The product exceeds 1 once a block is longer than 1/32 s, 1378 samples at 44100 Hz. Limiting
    // the factor to 1 / block keeps factor times block at 1 or below.
    if (block > 0.0f && rampFactor * block > 1.0f)
        rampFactor = 1.0f / block;
    // Must follow the assignments of fs and dt, because the attack, decay, glide and kick-in
    // length cases compute with them.
    for (std::int64_t i = 0; i < NumParameters; ++i)
        parameterChanged(i, getParameter(i));
    // The loop above has filled lfoParams by now, so the global LFO starts with the current
    // settings.
    globalLfo.start(&lfoParams, true, false, fs, 120.0f, 0.0f);
    // Polarity and Leak have no parameter of their own in parameterChanged; these fixed values are
    // their only setting here.
    randomParams.setParameter(RandomModParams::Polarity, 0.5f);
    randomParams.setParameter(RandomModParams::Leak, 1.0f);
    resetAllControllers();
    return true;
}

// The display type of the two rate parameters depends on the LFO sync switch and the random mode.
// Both are looked up again on every query, because parameterChanged does not touch the
// descriptors.
const kxParameterInfo* FMBass::getParameterInfo(std::int64_t index)
{
    descriptors[LFORate].type = lfoParams.getParameterType(LfoParams::Rate);
    descriptors[RandRate].type = randomParams.getParameterType(RandomModParams::Rate);
    return kxDSP::getParameterInfo(index);
}

// Menu items 0 and 1 are the two monophonic modes and mean one voice; items 2 to 6 are the voice
// count itself. With unison on, the count is divided among the stacked voices and rounded down: 6
// notes with 4 unison voices give 1. Reads the unison settings, so callers store those first.
void FMBass::applyPolyphony() noexcept
{
    const std::int32_t item = fmBassMenuIndex(getParameter(Polyphony), 7);
    std::int32_t n = item < 2 ? 1 : item;
    if (internal.unison)
        n = std::max(1, n / internal.unisonVoices);
    polyphony = n;
    releaseSurplusVoices(n);
    legatoMode = item == 0;
    returnToHeldNote = true;
}

// Some cases call this method again for a parameter that depends on them. These calls run one way
// only, for example UnisonVoices to Unison to applyPolyphony, so they end; a call back up the
// chain would recurse forever.
void FMBass::parameterChanged(std::int64_t index, float x)
{
    Settings& s = internal;
    switch (index)
    {
    case Harm1: s.harm1 = x; return;
    case Harm2: s.harm2 = x; return;
    case HarmSlope: s.harmSlope = Q7Effect::onePoleCoefficient(hz10To2000.normalisedToValue(x) * dt); return;
    case HarmKeytrack: s.harmKeytrack = x; return;
    case HarmWave: s.harmWave = fmBassMenuIndex(x, 3); return;
    case HarmShape: s.harmShape = x; return;
    // Near the top of the range the coefficient becomes exactly 0, which holds the level instead
    // of letting it fall very slowly.
    case HarmShapeEnvDec: s.harmShapeEnvDec = x > 0.995f ? 0.0f : decayCoefficient(x); return;
    case HarmShapeEnvDep: s.harmShapeEnvDep = x; return;
    case HarmDist: s.distortion = x; return;
    case DistAtt: s.distAttack = attackCoefficient(s0001To1.normalisedToValue(x)); return;
    case DistDec: s.distDecay = decayCoefficient(x); return;
    case DistSus: s.distSustain = x; return;
    case HSpikeDist: s.distKickIn = x > 0.5f; return;
    // Squaring gives finer control at low levels: half way up yields a quarter.
    case NoiseLev: s.noiseLevel = x * x; return;
    case NoiseAtt: s.noiseAttack = attackCoefficient(s0001To1.normalisedToValue(x)); return;
    case NoiseDec: s.noiseDecay = decayCoefficient(x); return;
    case NoiseCol: s.noiseColour = fmBassMenuIndex(x, 4); return;
    case NoiseStereo: s.noiseStereo = x > 0.0f; return;
    // The three tone levels reach 2 at full; the middle position gives 0.5.
    case SubLevel: s.subLevel = 2.0f * x * x; return;
    case FundVol: s.fundLevel = 2.0f * x * x; return;
    case OctVol: s.octaveLevel = 2.0f * x * x; return;
    case SpikeOn: s.kickInOn = x > 0.5f; return;
    // Stored in samples, 22 to 2205 at 44100 Hz, and therefore recomputed when the rate changes.
    case HSpikeLen: s.kickInLength = s00005To005.normalisedToValue(x) * fs; return;
    case HSpikeFreq: s.kickInFreq = hz20To20000.normalisedToValue(x); return;
    case HSpikeLev: s.kickInLevel = x; return;
    case HSpikeKeyT: s.kickInKeytrack = x; return;
    case FMode: s.filterMode = fmBassMenuIndex(x, 8); return;
    case FCutoff: s.filterCutoff = x; return;
    case FReso: s.filterReso = x; return;
    case FEnv:
    {
        // The whole 20 Hz..40 kHz range is 7.6009 in natural-log units.
        const float d = 2.0f * std::fabs(x - 0.5f);
        // The sum runs from 0 to 2, so either end of the control sweeps the full range. At x =
        // 0.75, d is 0.5 and the depth 3.80045 * 0.5625 = 2.14, a factor of about 8.5 in
        // frequency.
        const float depth = 3.80045f * (d * d * d * d + d);
        s.filterEnv = x < 0.5f ? -depth : depth;
        return;
    }
    case FKeyT: s.filterKeytrack = x; return;
    case HarmEnvOn:
        s.fmEnvOn = x > 0.5f;
        // The stored depth is zero while the envelope is off, so the switch has to recompute it
        // from the depth parameter.
        parameterChanged(HEnvDepth, getParameter(HEnvDepth));
        return;
    case HAtt: s.fmAttack = attackCoefficient(s0001To1.normalisedToValue(x)); return;
    case HDec: s.fmDecay = decayCoefficient(x); return;
    case HSus: s.fmSustain = x * x; return;
    case HRel: s.fmRelease = decayCoefficient(x); return;
    case HEnvDepth: s.fmEnvDepth = s.fmEnvOn ? 2.0f * (x - 0.5f) : 0.0f; return;
    case HModDest: s.fmEnvDest = fmBassMenuIndex(x, 2); return;
    case AAtt: s.ampAttack = attackCoefficient(s00001To02.normalisedToValue(x)); return;
    case ADec: s.ampDecay = decayCoefficient(x); return;
    case ASus: s.ampSustain = x * x; return;
    case ARel: s.ampRelease = decayCoefficient(x); return;
    case FAtt: s.filterAttack = attackCoefficient(s00001To02.normalisedToValue(x)); return;
    case FDec: s.filterDecay = decayCoefficient(x); return;
    case FSus: s.filterSustain = x; return;
    case FRel: s.filterRelease = decayCoefficient(x); return;
    case PitchEnvInitLev: s.pitchInitLevel = 2.0f * x - 1.0f; return;
    // The added 0.1 keeps the length above zero at x = 0; x = 0.5 gives 1250.1 steps.
    case PitchEnvInitTime: s.pitchInitSteps = 5000.0f * x * x + 0.1f; return;
    case PitchEnvSlope:
    case PitchEnvSlopeRel:
    {
        // t is 1 at the centre and 0 at both ends, so the centre gives the longest slope and the
        // ends the steepest. At x = 0.25, t is 0.5: 7600 steps for the held slope or 2520 for the
        // release slope, both falling.
        const float t = 1.0f - 2.0f * std::fabs(x - 0.5f);
        if (index == PitchEnvSlope)
        {
            s.pitchSlopeSteps = 30000.0f * t * t + 100.0f;
            s.pitchSlopeFalling = x < 0.5f;
        }
        else
        {
            s.pitchReleaseSteps = 10000.0f * t * t + 20.0f;
            s.pitchReleaseFalling = x < 0.5f;
        }
        return;
    }
    case LFOVibDep: s.lfoVibDepth = x * x; return;
    case LFOHarmDep: s.lfoFmDepth = x * x; return;
    // Reaches 5 at full depth and about 1.41 at half.
    case LFOFiltDep: s.lfoFilterDepth = 2.5f * (x * x * x * x + x); return;
    case LFOSync:
    case LFORate:
    case LFOShape:
    case LFOTriggerMode:
    // The subtraction needs the five LFO ids to be consecutive and in the same order as the
    // indices of LfoParams.
    case LFOFade: lfoParams.setParameter(static_cast<std::int32_t>(index - LFOSync), x); return;
    case HLFOModDest: s.lfoFmDest = fmBassMenuIndex(x, 2); return;
    case LFOMW: s.lfoModWheel = x > 0.5f; return;
    case Velo2Amp: s.veloAmp = x; return;
    case Velo2Harm: s.veloFm = x; return;
    case Velo2Filter: s.veloFilter = x; return;
    case Velo2Spike: s.veloKickIn = x; return;
    case HVeloModDest: s.veloFmDest = fmBassMenuIndex(x, 2); return;
    case RandMode:
        randomParams.setParameter(RandomModParams::Mode, x);
        // The rate is sent again after the mode, since the mode decides how the rate value is
        // read.
        parameterChanged(RandRate, getParameter(RandRate));
        return;
    case RandRate: randomParams.setParameter(RandomModParams::Rate, x); return;
    case RandFade: randomParams.setParameter(RandomModParams::Fade, x); return;
    case RandSmooth: randomParams.setParameter(RandomModParams::Smoothing, x); return;
    case RandDrift: randomParams.setParameter(RandomModParams::Drift, x); return;
    case RandFiltDep: s.randFilterDepth = 2.5f * (x * x * x * x + x); return;
    case RandHarmDep: s.randFmDepth = x * x; return;
    case HRandModDest: s.randFmDest = fmBassMenuIndex(x, 2); return;
    case GlideTime:
    {
        const float seconds = Q7EnvelopeTime::seconds(x, 100.0f);
        // After the glide time a one-pole with this coefficient has covered 1 - exp(-3.5), about
        // 97 % of the way. A time of zero gives 1, an immediate jump, and avoids the division.
        s.glideCoefficient = seconds <= 0.0f ? 1.0f : 1.0f - std::exp(-3.5f * dt / seconds);
        return;
    }
    case GlideMode: s.glideMode = fmBassMenuIndex(x, 3); return;
    case BendRangeDown:
    case BendRangeUp:
        // Bend ranges are kept by the patch, not in the settings; without a patch the change is
        // dropped.
        if (patch)
            patch->setParameter(index == BendRangeUp ? Q7Patch::BendRangeUp : Q7Patch::BendRangeDown, x);
        return;
    case Transpose: s.transpose = transposeType.normalisedToIndex(x); return;
    // Ignores x: applyPolyphony reads the stored value, which must already be updated when this
    // runs.
    case Polyphony: applyPolyphony(); return;
    case Unison:
        s.unison = x > 0.5f;
        // The flag is set before both calls; a count of 1 stands for unison off.
        unisonManager.setUnisonCount(s.unison ? s.unisonVoices : 1);
        applyPolyphony();
        return;
    case UnisonVoices:
        // Menu items 0, 1 and 2 become 2, 4 and 6 voices, with gains of 1, 0.6 and 0.36 so that
        // larger stacks do not grow too loud.
        s.unisonVoices = 2 * fmBassMenuIndex(x, 3) + 2;
        s.unisonGain = std::pow(0.6f, static_cast<float>(s.unisonVoices / 2 - 1));
        // Passes the new count on to the unison manager and the polyphony, using the stored on/off
        // switch.
        parameterChanged(Unison, getParameter(Unison));
        return;
    case UnisonDetune: s.unisonDetune = x; return;
    case UnisonSpread: s.unisonSpread = x; return;
    // The middle position gives a gain of 1, the default 0.7071 a gain of 2.
    case MasterVol: s.masterVolume = 4.0f * x * x; return;
    // The reserved parameters end here and have no effect.
    default: return;
    }
}

// Handles only the modulation wheel (1) and expression (11). Expression is squared, so a
// controller value of 64 gives about 0.25.
void FMBass::controlChange(const Q7MidiRecord& record)
{
    if (record.data1 == 1)
    {
        modWheel = static_cast<float>(record.data2) / 127.0f;
    }
    else if (record.data1 == 11)
    {
        const float v = static_cast<float>(record.data2) / 127.0f;
        expression = v * v;
    }
}

// Expression rests at 1, not 0, because it is a level and the others are offsets.
void FMBass::resetAllControllers()
{
    modWheel = 0.0f;
    bendValue = 0.0f;
    bendSemitones = 0.0f;
    expression = 1.0f;
}

// The record carries the range in semitones, data1 for upward and data2 for downward bends: a bend
// of -0.5 with data2 at 12 gives -6. A new range therefore takes effect with the next bend
// message.
void FMBass::pitchBend(const Q7MidiRecord& record)
{
    bendValue = record.payload.pitchBend.bend;
    bendSemitones = bendValue * static_cast<float>(bendValue > 0.0f ? record.data1 : record.data2);
}

// Without a stream the previous tempo values stay in use.
void FMBass::tempoChangedHook()
{
    if (streamInfo == nullptr)
        return;
    beatsPerSample = static_cast<float>(streamInfo->beatsPerSample);
    tempo = static_cast<float>(streamInfo->tempo);
}

bool FMBass::renderVoices(float**, float** outputs, std::int64_t frames, std::int64_t offset) noexcept
{
    // Advances the global LFO by one step per frame even when no voice sounds, so its phase keeps
    // running between notes. This happens once per call, before the voices, not once per voice.
    for (std::int64_t i = 0; i < frames; ++i)
        globalLfo.next(0.0f, tempo);
    bool rendered = false;
    for (std::int32_t i = 0; i < manager->activeCount(); ++i)
    {
        Q7VyxSynthVoiceBase* v = manager->active(i);
        if (v->done)
            continue;
        // All voices receive the same output position, so each must add to what is already there.
        // A voice that reports its end is only marked done, which leaves the active list unchanged
        // while it is being walked.
        if (v->render(outputs[0] + offset, outputs[1] + offset, frames))
            rendered = true;
        else
            v->done = true;
    }
    // False means no voice produced sound in this call.
    return rendered;
}

} // namespace Fenn::Q7M
