/*
 * Translates host parameters into the settings of a chain of effects. Each host index stands for a
 * role, given by the layout, and applyRole handles a role by passing its value to an owned part,
 * setting a smoothing target or raising a flag for later work, such as timesDirty. Where one
 * parameter affects another, reapply sends the stored value of the second through setParameter
 * again. Each instance keeps its own descriptors, whose types follow the modes: a mode change goes
 * through refreshDynamicDescriptors, which tells the listener what now reads differently.
 */
#include "dsplib/effects/multi/SynthMultiChain.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/delay/DelayDivisions.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/FourBandEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/multi/SynthMultiTypes.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/filters/HeldBelowNyquist.h"

namespace Fenn::Q7M {

namespace {

using Role = SynthMultiChain::Role;

// --- Parameter types. Both versions show the same types; the dynamic rows switch
// between them per instance.
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
const kxParameterTypePan balanceType("LCR", 200.0f);
const kxParameterTypeCutBoost cutBoostType(15.0f);
const kxParameterTypedB outputGainType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypeFloat flutterRateType("%.2f", "Hz", 0.5f, 20.0f);
const kxParameterTypeFloat wowRateType("%.2f", "Hz", 0.1f, 4.0f);
// The 150 % at the top is the factor 1.5 in the Feedback case of applyRole.
const kxParameterTypeFloat feedbackType("%.0f", "%", 0.0f, 150.0f);
// The whole distance between the two outer taps; computeDelayTimes puts half of it on each side.
const kxParameterTypeFloat spreadType("%.0f", "ms", 0.0f, 50.0f);
const kxParameterTypeFloat shelfType("%.1f", "dB", -12.0f, 12.0f);
const kxParameterTypeSquared preDelayType("%.0f", "ms", 0.0f, 250.0f);
const kxParameterTypeExp splitType("Hz", "%.0f", 5.0f, 20000.0f);
const kxParameterTypeExp smoothType("Hz", "%.0f", 1000.0f, 20000.0f);
const kxParameterTypeExp highpassType("Hz", nullptr, 20.0f, 6000.0f);
const kxParameterTypeExp lowpassType("Hz", nullptr, 200.0f, 20000.0f);
const kxParameterTypeExp lowFreqType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp midFreqType("Hz", nullptr, 40.0f, 16000.0f);
const kxParameterTypeExp highFreqType("Hz", nullptr, 2000.0f, 20000.0f);
const kxParameterTypeExp lowCutType("Hz", nullptr, 10.0f, 1000.0f);
const kxParameterTypeExp resonanceFreqType("Hz", nullptr, 100.0f, 10000.0f);
const kxParameterTypeLfoRate modulationRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeCompAttackSM attackType;
const kxParameterTypeCompReleaseSM releaseType;
const ParameterInfo_SM_DelayTime delayTimeType("%.1f");
const kxParameterTypeSMLFORate feedbackLfoRateType;
const kxParameterTypeSMQ qType;
const kxParameterTypeLimThresh limiterType;

// The code tests menu items by number, so the order is fixed: 0 spreads the taps, 1 uses two
// times, and 2 is the cross mode.
const kxParameterTypeString tapModeMenu("Single|Dual|Cross", -1);
const kxParameterTypeString distModelMenu("Amp Classic|Amp Heavy|Tubes|Transformer|Vinyl|Speaker|Diodes|Synth|Digital",
                                          -1);
// Items 0 and 1 run the vibrato, 2 and 3 the tremolo; applyFirstModulation relies on this split.
const kxParameterTypeString firstModulationMenu("Flutter|Wow|Tremolo|Auto-Pan", -1);
const kxParameterTypeString secondModulationMenu("Chorus|Multi-Chorus|Phaser|Flanger", -1);
// Item order matches intervalSemitones.
const kxParameterTypeString intervalMenu("Oct High|Oct Low|Minor|Minor Low|Major|Major Low|Fifth|Fifth Low", -1);
const kxParameterTypeString pitchModeMenu("Notes|Bass|Perc|Chords|Textures", -1);
const kxParameterTypeString pitchTargetMenu("Reverb|Del & Rev", -1);
// One item per row of feedbackSetups, in the same order.
const kxParameterTypeString feedbackSetupMenu(
    "Flat|Tape Low|Tape Low Mid|Tape Mid|Tape High Mid|Tape High|EQ Low|EQ Low Mid|EQ Mid|EQ High Mid|EQ High|"
    "Reso Low|Reso Low Mid|Reso Mid|Reso High Mid|Reso High|Dist Low|Dist Low Mid|Dist Mid|Dist High Mid|Dist High|"
    "Highpass Low|Highpass Mid|Highpass High",
    -1);
// One item per row of reverbModes, in the same order.
const kxParameterTypeString reverbModeMenu("Dense|Gritty|Loose|Roomy|Boxy|Cramped|Tiny|Nano", -1);
const kxParameterTypeString routingMenu("Mix|Sidechain|Del+Rev", -1);
// Item 0 selects the manual EQ. The 31 items after it are passed to the profile EQ by number.
const kxParameterTypeString eqModeMenu(
    "MANUAL|Amp Bass 1|Amp Bass 2|Amp Guitar 1|Amp Guitar 2|Dance Mix|Earbuds New|Earbuds Old|Boom Box 1|Boom Box 2|"
    "Gramophone 1|Gramophone 2|Headphones 1|Headphones 2|Into The Pale|Low & Soft|Megaphone 1|Megaphone 2|"
    "Phone Handset|Phone Mobile|Radio Transistor 1|Radio Transistor 2|Radio Tube 1|Radio Tube 2|Speaker Old 1|"
    "Speaker Old 2|Speaker Old 3|Studio Large|Studio Medium|Studio Old|Studio Small|Studio Tiny",
    -1);
/** The type of a parameter that means nothing in the present state. */
const kxParameterTypeString unusedType("-", -1);

/** One descriptor row per role, as the first version lists it. */
struct Row
{
    const char* name;
    const char* label;
    const kxParameterType* type;
    float defaultValue;
};

// rowOf indexes this table with the role's number, so the rows must keep the order of the Role
// enum. For the roles named in isDynamic the type here is just a starting point, and currentType
// decides what is shown.
const Row rows[static_cast<std::size_t>(Role::NumRoles)] = {
    {"DriveOn", "Dist On", &onOffType, 0.0f},
    {"DistModel", "Dist Model", &distModelMenu, 0.0f},
    {"DistMasterDrive", "Dist Depth", &percentType, 0.5f},
    {"DistMix", "Dist Mix", &percentType, 1.0f},
    {"DistSplitHP", "Dist In HP", &splitType, 0.0f},
    {"DistSplitLP", "Dist In LP", &splitType, 1.0f},
    {"DistSmooth", "Dist Smooth", &smoothType, 1.0f},
    {"Mod1On", "Mod 1 On", &onOffType, 0.0f},
    {"Mod1Mode", "Mod 1 Mode", &firstModulationMenu, 0.0f},
    {"Mod1Rate", "Mod 1 Rate", &flutterRateType, 0.5f},
    {"Mod1Drift", "Mod 1 Drift", &unusedType, 0.5f},
    {"Mod1Stereo", "Mod 1 Stereo", &percentType, 0.0f},
    {"Mod1Depth", "Mod 1 Depth", &percentType, 0.5f},
    {"Mod2On", "Mod 2 On", &onOffType, 0.0f},
    {"Mod2Mode", "Mod 2 Mode", &secondModulationMenu, 0.0f},
    {"Mod2Rate", "Mod 2 Rate", &modulationRateType, 0.5f},
    {"Mod2Mix", "Mod 2 Mix", &percentType, 0.5f},
    {"Mod2Stereo", "Mod 2 Stereo", &percentType, 0.0f},
    {"Mod2Fdbk", "Mod 2 Fdbk", &percentType, 0.0f},
    {"Mod2Depth", "Mod 2 Depth", &percentType, 0.5f},
    {"PitchOn", "Pitch On", &onOffType, 1.0f},
    {"PitchInterval", "Pitch Interval", &intervalMenu, 0.0f},
    {"PitchMode", "Pitch Mode", &pitchModeMenu, 0.0f},
    {"PitchDepth", "Pitch Depth", &percentType, 0.15f},
    {"PitchPosition", "Pitch Target", &pitchTargetMenu, 0.0f},
    {"DelOn", "Delay On", &onOffType, 1.0f},
    {"TapMode", "Del Tap Mode", &tapModeMenu, 0.0f},
    {"Sync", "Del Sync", &onOffType, 0.0f},
    {"Time", "Del Time", &delayTimeType, 0.44f},
    {"Time2", "Del Time 2", &delayTimeType, 0.0f},
    {"TapWidth", "Del Tap Width", &percentType, 1.0f},
    {"Feedback", "Del Feedback", &feedbackType, 0.4f},
    {"FdbkSetup", "Fdbk Setup", &feedbackSetupMenu, 0.0f},
    {"FdbkResetOn", "Fdbk Auto-Clear", &onOffType, 0.0f},
    {"FdbkResetThresh", "Fdbk Clear-Thresh", &percentType, 0.5f},
    {"RevOn", "Reverb On", &onOffType, 1.0f},
    {"SpaceMode", "Reverb Mode", &reverbModeMenu, 0.0f},
    {"SpaceTime", "Reverb Time", &percentType, 0.6f},
    {"SpaceDamp", "Reverb Damp", &biPercentType, 0.5f},
    {"SpacePreDel", "Reverb Pre-Del", &preDelayType, 0.0f},
    {"EnvFdbkOn", "Env Fdbk On", &onOffType, 1.0f},
    {"EnvFdbk", "Env Fdbk Depth", &biPercentType, 0.5f},
    {"EnvMixOn", "Env Mix On", &onOffType, 1.0f},
    {"EnvMix", "Env Mix Depth", &biPercentType, 0.5f},
    {"WetEQOn", "Del/Rev EQ On", &onOffType, 1.0f},
    {"Low", "Del/Rev EQ Low", &shelfType, 0.5f},
    {"High", "Del/Rev EQ High", &shelfType, 0.5f},
    {"HP", "Del/Rev High Pass", &highpassType, 0.0f},
    {"LP", "Del/Rev Low Pass", &lowpassType, 1.0f},
    {"Balance", "Del/Rev Balance", &balanceType, 0.5f},
    {"Width", "Del/Rev Width", &percentType, 1.0f},
    {"CompOn", "Comp On", &onOffType, 1.0f},
    {"CompAttack", "Comp Attack", &attackType, 0.3f},
    {"CompRelease", "Comp Release", &releaseType, 0.5f},
    {"CompDepth", "Comp Depth", &percentType, 0.6f},
    {"CompMakeUp", "Comp Make-Up", &cutBoostType, 0.5f},
    {"CompRouting", "Comp Routing", &routingMenu, 0.0f},
    {"DelOutMix", "Delay", &percentType, 0.3f},
    {"RevOutMix", "Reverb", &percentType, 0.2f},
    {"CombinedMix", "Mix", &percentType, 0.5f},
    {"EQOn", "EQ On", &onOffType, 0.0f},
    {"EQMode", "EQ Mode", &eqModeMenu, 0.0f},
    {"EQDepth", "EQ Depth", &percentType, 1.0f},
    {"EQLowGain", "Low Gain", &cutBoostType, 0.5f},
    {"EQLowFreq", "Low Freq", &lowFreqType, 0.5f},
    {"EQMidGain", "Mid Gain", &cutBoostType, 0.5f},
    {"EQMidFreq", "Mid Freq", &midFreqType, 0.5f},
    {"EQMidQ", "Mid Q", &qType, 0.5f},
    {"EQHiMidGain", "High Mid Gain", &cutBoostType, 0.5f},
    {"EQHiMidFreq", "High Mid Freq", &midFreqType, 0.5f},
    {"EQHiMidQ", "High Mid Q", &qType, 0.5f},
    {"EQHighGain", "High Gain", &cutBoostType, 0.5f},
    {"EQHighFreq", "High Freq", &highFreqType, 0.5f},
    {"EQLowCut", "Low Cut", &lowCutType, 0.0f},
    {"EQHighCut", "High Cut", &lowpassType, 1.0f},
    {"OutWidth", "Out Width", &percentType, 1.0f},
    {"OutGain", "Out Gain", &outputGainType, 0.707f},
    {"OutLimit", "Out Limiter", &limiterType, 1.0f},
    {"OTT01", "-", &unusedType, 0.0f},
    {"FdbkHP", "Fdbk HP", &highpassType, 0.0f},
    {"FdbkLP", "Fdbk LP", &lowpassType, 1.0f},
    {"FdbkFilterReso", "Fdbk Reso", &percentType, 0.0f},
    {"FdbkResoFreq", "Fdbk Reso Freq", &resonanceFreqType, 0.5f},
    {"FdbkLFO", "Fdbk LFO", &percentType, 0.0f},
    {"FdbkLFORate", "Fdbk LFO Rate", &feedbackLfoRateType, 0.5f},
    {"FdbkDist", "Fdbk Distort", &percentType, 0.0f},
    {"FdbkComp", "Fdbk Limit", &percentType, 0.0f},
};

// The values are, in order, those for FdbkHP, FdbkLP, FdbkFilterReso, FdbkResoFreq, FdbkLFO,
// FdbkLFORate, FdbkDist and FdbkComp. The scale sits behind them, at index 8 of each row.
constexpr std::int32_t numFeedbackValues = 8;

/** Per feedback setup: the values written to the eight feedback parameters, then the feedback scale. */
constexpr float feedbackSetups[24][numFeedbackValues + 1] = {
    {0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f, 1.0f},     // Flat
    {0.15f, 0.65f, 0.05f, 0.3f, 0.0f, 0.5f, 0.15f, 0.88f, 1.0f}, // Tape Low
    {0.2f, 0.7f, 0.05f, 0.4f, 0.0f, 0.5f, 0.15f, 0.88f, 1.0f},   // Tape Low Mid
    {0.25f, 0.75f, 0.05f, 0.5f, 0.0f, 0.5f, 0.15f, 0.88f, 1.0f}, // Tape Mid
    {0.3f, 0.8f, 0.05f, 0.6f, 0.0f, 0.5f, 0.15f, 0.88f, 1.0f},   // Tape High Mid
    {0.35f, 0.85f, 0.05f, 0.7f, 0.0f, 0.5f, 0.15f, 0.88f, 1.0f}, // Tape High
    {0.25f, 0.8f, 0.3f, 0.3f, 0.25f, 0.5f, 0.15f, 0.88f, 0.9f},  // EQ Low
    {0.25f, 0.8f, 0.3f, 0.4f, 0.25f, 0.5f, 0.15f, 0.88f, 0.9f},  // EQ Low Mid
    {0.25f, 0.8f, 0.3f, 0.5f, 0.25f, 0.5f, 0.15f, 0.88f, 0.9f},  // EQ Mid
    {0.25f, 0.8f, 0.3f, 0.6f, 0.25f, 0.5f, 0.15f, 0.88f, 0.9f},  // EQ High Mid
    {0.25f, 0.8f, 0.3f, 0.7f, 0.25f, 0.5f, 0.15f, 0.88f, 0.9f},  // EQ High
    {0.25f, 0.9f, 0.6f, 0.3f, 0.45f, 0.5f, 0.15f, 0.88f, 0.8f},  // Reso Low
    {0.25f, 0.9f, 0.6f, 0.4f, 0.45f, 0.5f, 0.15f, 0.88f, 0.8f},  // Reso Low Mid
    {0.25f, 0.9f, 0.6f, 0.5f, 0.45f, 0.5f, 0.15f, 0.88f, 0.8f},  // Reso Mid
    {0.25f, 0.9f, 0.6f, 0.6f, 0.45f, 0.5f, 0.15f, 0.88f, 0.8f},  // Reso High Mid
    {0.25f, 0.9f, 0.6f, 0.7f, 0.45f, 0.5f, 0.15f, 0.88f, 0.8f},  // Reso High
    {0.35f, 0.9f, 0.8f, 0.3f, 0.8f, 0.5f, 0.6f, 0.88f, 0.7f},    // Dist Low
    {0.35f, 0.9f, 0.8f, 0.4f, 0.8f, 0.5f, 0.6f, 0.88f, 0.7f},    // Dist Low Mid
    {0.35f, 0.9f, 0.8f, 0.5f, 0.8f, 0.5f, 0.6f, 0.88f, 0.7f},    // Dist Mid
    {0.35f, 0.9f, 0.8f, 0.6f, 0.8f, 0.5f, 0.6f, 0.88f, 0.7f},    // Dist High Mid
    {0.35f, 0.9f, 0.8f, 0.7f, 0.8f, 0.5f, 0.6f, 0.88f, 0.7f},    // Dist High
    {0.4f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f, 1.0f},     // Highpass Low
    {0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f, 1.0f},     // Highpass Mid
    {0.6f, 1.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.88f, 1.0f},     // Highpass High
};

/** Per reverb mode: density, size, ambience, low decay, decay scale. */
struct ReverbMode
{
    // The first four go to the reverb as they are; decayScale says how far applyDecayTime lifts
    // the decay.
    float density, size, ambience, lowDecay, decayScale;
};

constexpr ReverbMode reverbModes[8] = {
    {1.0f, 0.9f, 1.0f, 0.5f, 0.2f},    // Dense
    {0.6f, 0.8f, 1.0f, 0.5f, 0.2f},    // Gritty
    {0.3f, 0.7f, 1.0f, 0.5f, 0.2f},    // Loose
    {0.7f, 0.42f, 0.45f, 0.5f, 0.4f},  // Roomy
    {0.5f, 0.25f, 0.5f, 0.47f, 0.7f},  // Boxy
    {0.65f, 0.2f, 0.35f, 0.5f, 0.7f},  // Cramped
    {1.0f, 0.08f, 0.0f, 0.54f, 0.85f}, // Tiny
    {0.1f, 0.05f, 0.0f, 0.54f, 0.85f}, // Nano
};

/** Semitones of each pitch interval. */
constexpr float intervalSemitones[8] = {12.0f, -12.0f, 3.0f, -9.0f, 4.0f, -8.0f, 7.0f, -5.0f};

/** The menu item of a normalised value; a value below 0 picks the first item (the
    tables indexed by the item must not be read before their start). */
std::int32_t itemOf(const kxParameterTypeString& menu, float x) noexcept
{
    return std::max(0, menu.normalisedToIndex(x));
}

/** The envelope amounts: 0 at the centre, ±2 at the ends, squared on the way. */
float envelopeAmount(float x, float gate) noexcept
{
    // With the gate at 1, x = 0.75 gives u = 0.5 and an amount of 0.5, and x = 0.25 gives -0.5.
    // Squaring loses the sign, so the two halves are handled apart. A gate of 0 makes the amount
    // 0.
    const float u = (2.0f * x - 1.0f) * gate;
    return u > 0.0f ? 2.0f * u * u : -2.0f * u * u;
}

/** A send pair from one level: (1, (2v)²) up to the middle, ((2 - 2v)², 1) above. */
void sendPair(float v, BlockSmoothedValue& first, BlockSmoothedValue& second) noexcept
{
    // One of the two sends is at 1 at any level. For v = 0.25 the pair is (1, 0.25), for 0.75 it
    // is (0.25, 1), and at 0.5 both formulas meet at (1, 1), so the level moves without a jump.
    if (v <= 0.5f)
    {
        first.target = 1.0f;
        second.target = 4.0f * v * v;
    }
    else
    {
        const float u = 2.0f - 2.0f * v;
        first.target = u * u;
        second.target = 1.0f;
    }
}

bool isManualEQ(Role role) noexcept
{
    // A range test, so these roles must stay together in the enum. A role put between them would
    // be treated as a band of the manual EQ.
    return role >= Role::EQLowGain && role <= Role::EQHighCut;
}

bool isManualEQGain(Role role) noexcept
{
    return role == Role::EQLowGain || role == Role::EQMidGain || role == Role::EQHiMidGain || role == Role::EQHighGain;
}

/** The manual EQ's own parameter of a role, by EQ kind; -1 where that EQ has none. */
std::int32_t manualEQIndex(Role role, bool fourBand) noexcept
{
    // fourBand must match the kind of EQ built in the constructor, since the two classes have
    // their own parameter numbers.
    if (fourBand)
    {
        switch (role)
        {
        case Role::EQLowGain: return FourBandEQ::LowGain;
        case Role::EQLowFreq: return FourBandEQ::LowFreq;
        case Role::EQMidGain: return FourBandEQ::MidGain;
        case Role::EQMidFreq: return FourBandEQ::MidFreq;
        case Role::EQMidQ: return FourBandEQ::MidQ;
        case Role::EQHiMidGain: return FourBandEQ::HiMidGain;
        case Role::EQHiMidFreq: return FourBandEQ::HiMidFreq;
        case Role::EQHiMidQ: return FourBandEQ::HiMidQ;
        case Role::EQHighGain: return FourBandEQ::HighGain;
        case Role::EQHighFreq: return FourBandEQ::HighFreq;
        case Role::EQLowCut: return FourBandEQ::LowCut;
        case Role::EQHighCut: return FourBandEQ::HighCut;
        default: return -1;
        }
    }
    switch (role)
    {
    case Role::EQLowGain: return ThreeBandEQ::LowGain;
    case Role::EQLowFreq: return ThreeBandEQ::LowFreq;
    case Role::EQMidGain: return ThreeBandEQ::MidGain;
    case Role::EQMidFreq: return ThreeBandEQ::MidFreq;
    case Role::EQMidQ: return ThreeBandEQ::MidQ;
    case Role::EQHighGain: return ThreeBandEQ::HighGain;
    case Role::EQHighFreq: return ThreeBandEQ::HighFreq;
    // The high-mid band and the two cuts have no counterpart here, and applyRole drops a value
    // whose index is -1.
    default: return -1;
    }
}

} // namespace

kxParameterInfo SynthMultiChain::rowOf(Role role) noexcept
{
    const Row& row = rows[static_cast<std::size_t>(role)];
    return {row.name, row.label, row.type, nullptr, 0, 0, row.defaultValue, 0};
}

// Builds all parts up front, whether switched on or not, so a mode change only flips slots. The
// role map and the descriptor copy are filled before initParameters, which is handed the copy.
SynthMultiChain::SynthMultiChain(kxDSP_Parent* parent_, kxStreamInfo* info, const Layout& layout_)
    : DispatchedEffect(parent_, info), layout(layout_),
      descriptors(std::make_unique<kxParameterInfo[]>(static_cast<std::size_t>(layout_.numParameters))),
      feedbackLimiter(std::make_unique<Compressor>(this, info)),
      mainCompressor(std::make_unique<Compressor>(this, info)), shifter(std::make_unique<PitchShifter>(parent_, info)),
      distortion(std::make_unique<ProfiledDistortion>(parent_, info)),
      vibrato(std::make_unique<DoubleVibrato>(parent_, info)), tremolo(std::make_unique<VintageTremolo>(parent_, info)),
      chorus(std::make_unique<Chorus>(parent_, info)), multiChorus(std::make_unique<MultiChorus>(parent_, info)),
      phaser(std::make_unique<Phaser>(parent_, info)), flanger(std::make_unique<Flanger>(parent_, info)),
      profileEQ(std::make_unique<ProfiledEQ>(parent_, info))
{
    // The kind is chosen once and stays for the life of the object; later code asks
    // layout.fourBandEQ again to address it.
    if (layout.fourBandEQ)
        manualEQ = std::make_unique<FourBandEQ>(parent_, info);
    else
        manualEQ = std::make_unique<ThreeBandEQ>(parent_, info);

    // The slots borrow plain pointers, while the unique_ptr members own the parts.
    slots[DistortionSlot].part = distortion.get();
    slots[VibratoSlot].part = vibrato.get();
    slots[TremoloSlot].part = tremolo.get();
    slots[ChorusSlot].part = chorus.get();
    slots[MultiChorusSlot].part = multiChorus.get();
    slots[PhaserSlot].part = phaser.get();
    slots[FlangerSlot].part = flanger.get();
    slots[ProfileEQSlot].part = profileEQ.get();
    slots[ManualEQSlot].part = manualEQ.get();

    // The reverse of layout.roles. Roles the layout lacks stay at -1, which stored and reapply
    // check for. Counting down makes the lowest index win where a role occurs more than once, as
    // the placeholder may.
    roleIndex.fill(-1);
    for (std::int32_t i = layout.numParameters - 1; i >= 0; --i)
        roleIndex[static_cast<std::size_t>(layout.roles[i])] = i;
    // Each instance changes the types in its own copy, so the layout's table stays as it is for
    // other instances.
    std::copy_n(layout.table, layout.numParameters, descriptors.get());
    initParameters(descriptors.get(), layout.numMain, layout.numParameters);
    refreshDynamicDescriptors();
}

// The parts are released while the chain itself is still whole, which matters to the two
// compressors, as they were given it as their parent.
SynthMultiChain::~SynthMultiChain()
{
    feedbackLimiter.reset();
    mainCompressor.reset();
    shifter.reset();
    distortion.reset();
    vibrato.reset();
    tremolo.reset();
    chorus.reset();
    multiChorus.reset();
    phaser.reset();
    flanger.reset();
    profileEQ.reset();
    manualEQ.reset();
}

// Does not check the index, so callers must pass one that is inside the layout.
SynthMultiChain::Role SynthMultiChain::roleOf(std::int64_t index) const noexcept
{
    return layout.roles[index];
}

// The normalised value as last set, or 0 for a role this layout lacks.
float SynthMultiChain::stored(Role role) const noexcept
{
    const std::int32_t i = indexOf(role);
    return i >= 0 ? values[i] : 0.0f;
}

// Runs a parameter's handling again with its unchanged value, after something it depends on has
// changed. Does nothing for a role the layout lacks, so callers need not know which version they
// serve.
void SynthMultiChain::reapply(Role role)
{
    const std::int32_t i = indexOf(role);
    if (i >= 0)
        setParameter(i, values[i]);
}

void SynthMultiChain::applyParameter(std::int64_t index, float value)
{
    applyRole(roleOf(index), value);
}

// Handles one normalised value. Switches reach the amounts they gate through reapply, so the
// stored knob value survives being switched off and comes back on. Such calls run one way, from
// switch or mode to the dependent value; a dependent case that reapplied its own switch would
// recurse without end.
void SynthMultiChain::applyRole(Role role, float x)
{
    const float fs = sampleRate;
    switch (role)
    {
    case Role::DriveOn: slots[DistortionSlot].on = x > 0.5f; break;
    case Role::DistModel: distortion->setParameter(ProfiledDistortion::DistModel, x); break;
    case Role::DistMasterDrive: distortion->setParameter(ProfiledDistortion::DistMasterDrive, x); break;
    case Role::DistMix: distortion->setParameter(ProfiledDistortion::DistMix, x); break;
    case Role::DistSplitHP: distortion->setParameter(ProfiledDistortion::DistSplitHP, x); break;
    case Role::DistSplitLP: distortion->setParameter(ProfiledDistortion::DistSplitLP, x); break;
    case Role::DistSmooth: distortion->setParameter(ProfiledDistortion::DistSmooth, x); break;

    // The two share a handler that reads both stored values, so they may arrive in either order.
    case Role::Mod1On:
    case Role::Mod1Mode: applyFirstModulation(); break;
    case Role::Mod1Rate:
        // Every part that could use the rate gets it, heard or not, so a change of mode finds it
        // already set.
        vibrato->setParameter(DoubleVibrato::VibFlutterRate, x);
        vibrato->setParameter(DoubleVibrato::VibWowRate, x);
        tremolo->setParameter(VintageTremolo::Rate, x);
        break;
    case Role::Mod1Drift: vibrato->setParameter(DoubleVibrato::VibDrift, x); break;
    case Role::Mod1Stereo: vibrato->setParameter(DoubleVibrato::VibStereo, x); break;
    case Role::Mod1Depth:
        vibrato->setParameter(DoubleVibrato::VibDepth, x);
        tremolo->setParameter(VintageTremolo::Depth, x);
        break;

    case Role::Mod2On:
    case Role::Mod2Mode: applySecondModulation(); break;
    case Role::Mod2Rate:
        chorus->setParameter(Chorus::Rate, x);
        multiChorus->setParameter(MultiChorus::Rate, x);
        phaser->setParameter(Phaser::Rate, x);
        flanger->setParameter(Flanger::Rate, x);
        break;
    case Role::Mod2Mix:
        chorus->setParameter(Chorus::Mix, x);
        multiChorus->setParameter(MultiChorus::Mix, x);
        phaser->setParameter(Phaser::Mix, x);
        flanger->setParameter(Flanger::Mix, x);
        break;
    case Role::Mod2Stereo:
        // Maps the knob to the upper half of these ranges: 0 becomes 0.5, and 0.4 becomes 0.7. The
        // multi-chorus takes the plain value as a width.
        chorus->setParameter(Chorus::LfoPhase, 0.5f + 0.5f * x);
        multiChorus->setParameter(MultiChorus::Width, x);
        phaser->setParameter(Phaser::Offset, 0.5f + 0.5f * x);
        flanger->setParameter(Flanger::LfoPhase, 0.5f + 0.5f * x);
        break;
    case Role::Mod2Fdbk:
        // The multi-chorus has no feedback.
        chorus->setParameter(Chorus::Feedback, x);
        phaser->setParameter(Phaser::Feedback, x);
        // Here too the knob covers the upper half, so 0.6 becomes 0.8, while the chorus and the
        // phaser take it unchanged.
        flanger->setParameter(Flanger::Feedback, 0.5f + 0.5f * x);
        break;
    case Role::Mod2Depth:
        chorus->setParameter(Chorus::Depth, x);
        multiChorus->setParameter(MultiChorus::Depth, x);
        phaser->setParameter(Phaser::Depth, x);
        flanger->setParameter(Flanger::Depth, x);
        break;

    case Role::PitchOn:
        // sendPitchShift multiplies the stored depth by this gate, so it has to run again.
        pitchGate = x > 0.5f ? 1.0f : 0.0f;
        reapply(Role::PitchDepth);
        break;
    case Role::PitchInterval:
        pitchInterval = itemOf(intervalMenu, x);
        sendPitchShift();
        break;
    case Role::PitchMode:
        // The five modes spread over 0..1 in steps of a quarter.
        shifter->setParameter(PitchShifter::Mode, static_cast<float>(itemOf(pitchModeMenu, x)) * 0.25f);
        break;
    case Role::PitchDepth: sendPitchShift(); break;
    case Role::PitchPosition: pitchIntoDelay = x > 0.5f; break;

    case Role::DelOn:
        delayGate = x > 0.5f ? 1.0f : 0.0f;
        reapply(Role::DelOutMix);
        break;
    case Role::TapMode:
        // The mode changes what both times mean, so they are worked out again, and a request to
        // clear is raised because the taps move.
        tapMode = itemOf(tapModeMenu, x);
        reapply(Role::Time);
        reapply(Role::Time2);
        clearRequest.raise();
        break;
    case Role::Sync:
        // Turns on at exactly 0.5, unlike the other switches here, which need more than 0.5.
        sync = x >= 0.5f;
        reapply(Role::Time);
        reapply(Role::Time2);
        break;
    case Role::Time:
    case Role::Time2:
    // Only raises a flag. computeDelayTimes reads the stored values later, so several changes cost
    // one calculation.
    case Role::TapWidth: timesDirty = true; break;
    // The last column of the setup scales the knob: 0.4 with a scale of 0.8 gives 0.8 x 1.5 x 0.4
    // = 0.48.
    case Role::Feedback: feedbackAmount.target = feedbackSetups[feedbackRow][numFeedbackValues] * 1.5f * x; break;
    case Role::FdbkSetup:
        // The row must be set first, as both the eight values and the feedback scale are read from
        // it.
        feedbackRow = itemOf(feedbackSetupMenu, x);
        applyFeedbackSetup();
        break;
    case Role::FdbkResetOn: autoClear = x > 0.5f; break;
    // Runs from 1 to 5, and the middle of the knob gives 2.
    case Role::FdbkResetThresh: triggerRatio = 1.0f + 4.0f * x * x; break;

    case Role::RevOn:
        reverbGate = x > 0.5f ? 1.0f : 0.0f;
        reapply(Role::RevOutMix);
        break;
    case Role::SpaceMode:
        // Set before the call, which reads the row of this mode.
        reverbMode = itemOf(reverbModeMenu, x);
        applyReverbMode();
        break;
    case Role::SpaceTime:
        reverbTime = x;
        applyDecayTime();
        break;
    // Inverted: more damping means a shorter treble decay.
    case Role::SpaceDamp: reverb.setHighDecay(1.0f - x); break;
    case Role::SpacePreDel:
    {
        // Milliseconds to samples: 250 ms at 48 kHz are 12000. The result is kept inside the
        // pre-delay buffer, and the inner maximum keeps the upper limit from falling below the
        // lower one while the buffer length is 0.
        const float samples = preDelayType.normalisedToValue(x) * fs * 0.001f;
        preDelayTarget = std::clamp(static_cast<std::int32_t>(samples), 0, std::max(preDelayLength - 1, 0));
        break;
    }

    case Role::EnvFdbkOn:
        feedbackEnvelopeGate = x > 0.5f ? 1.0f : 0.0f;
        reapply(Role::EnvFdbk);
        break;
    case Role::EnvFdbk: feedbackEnvelopeAmount = envelopeAmount(x, feedbackEnvelopeGate); break;
    case Role::EnvMixOn:
        mixEnvelopeGate = x > 0.5f ? 1.0f : 0.0f;
        reapply(Role::EnvMix);
        break;
    case Role::EnvMix: mixEnvelopeAmount = envelopeAmount(x, mixEnvelopeGate); break;

    case Role::WetEQOn: wetEQMix.target = x > 0.5f ? 1.0f : 0.0f; break;
    // From dB to a linear factor: the centre is 0 dB, a gain of 1, and the top is 12 dB, about
    // 3.98.
    case Role::Low: lowShelfGain.target = std::pow(10.0f, shelfType.normalisedToValue(x) / 20.0f); break;
    case Role::High: highShelfGain.target = std::pow(10.0f, shelfType.normalisedToValue(x) / 20.0f); break;
    case Role::HP: wetHighpassCutoff = highpassType.normalisedToValue(x); break;
    case Role::LP: wetLowpassCutoff.target = lowpassType.normalisedToValue(x); break;
    case Role::Balance:
    {
        // The curve keeps the summed power equal at the centre and the ends. At x = 0 the gains
        // are 0.5 and 0. At x = 0.5, p is 0.207 and both gains are 0.354, and 2 x 0.354 squared is
        // again 0.25.
        const float p = 0.82843f * (x - x * x);
        balanceLeft.target = ((1.0f - x) + p) * 0.5f;
        balanceRight.target = (x + p) * 0.5f;
        break;
    }
    case Role::Width: wetWidth.target = x; break;

    case Role::CompOn:
        // With the gate at 0, depth 0 makes cut and boost 1 and the make-up also falls to 1, so
        // both values have to be applied again.
        compressorGate = x > 0.5f ? 1.0f : 0.0f;
        reapply(Role::CompDepth);
        reapply(Role::CompMakeUp);
        break;
    // The knob covers only a part of the compressor's own range, 0.1 to 0.8 here and 0.4 to 0.8
    // for the release.
    case Role::CompAttack: mainCompressor->setParameter(Compressor::Attack, 0.1f + 0.7f * x); break;
    case Role::CompRelease: mainCompressor->setParameter(Compressor::Release, 0.4f + 0.4f * x); break;
    case Role::CompDepth:
        compressorDepth = x * compressorGate;
        applyCompressorGains();
        break;
    case Role::CompMakeUp:
        userMakeUp = compressorGate == 1.0f ? std::pow(10.0f, cutBoostType.normalisedToValue(x) / 20.0f) : 1.0f;
        applyCompressorGains();
        break;
    case Role::CompRouting:
        compressorRouting = itemOf(routingMenu, x);
        applyCompressorGains();
        break;

    // A gate of 0 sends level 0, which leaves the first send at 1 and the second at 0. The signal
    // then passes by the delay, and in the next case by the reverb.
    case Role::DelOutMix: sendPair(x * delayGate, directSend, delaySend); break;
    case Role::RevOutMix: sendPair(x * reverbGate, delayWetSend, reverbSend); break;
    case Role::CombinedMix: mixBase = x; break;

    case Role::EQOn: applyOutputEQ(false); break;
    case Role::EQMode: applyOutputEQ(true); break;
    case Role::EQDepth:
        // The profile EQ scales itself by the depth. The manual EQ has its gains scaled one by
        // one, so those are applied again; a gain the layout lacks is skipped by reapply.
        eqDepth = x;
        profileEQ->setParameter(ProfiledEQ::EQDepth, x);
        for (Role gain : {Role::EQLowGain, Role::EQMidGain, Role::EQHiMidGain, Role::EQHighGain})
            reapply(gain);
        break;
    case Role::EQLowGain:
    case Role::EQLowFreq:
    case Role::EQMidGain:
    case Role::EQMidFreq:
    case Role::EQMidQ:
    case Role::EQHiMidGain:
    case Role::EQHiMidFreq:
    case Role::EQHiMidQ:
    case Role::EQHighGain:
    case Role::EQHighFreq:
    case Role::EQLowCut:
    case Role::EQHighCut:
    {
        // Gains are scaled about their centre: x = 0.9 at a depth of 0.5 becomes 0.4 x 0.5 + 0.5 =
        // 0.7, and depth 0 leaves the band flat. Frequencies, Q and cuts pass unchanged.
        const std::int32_t part = manualEQIndex(role, layout.fourBandEQ);
        if (part >= 0)
            manualEQ->setParameter(part, isManualEQGain(role) ? (x - 0.5f) * eqDepth + 0.5f : x);
        break;
    }

    case Role::OutWidth: outputWidth.target = x; break;
    // A squared taper: the default 0.707 is a gain of 0.5.
    case Role::OutGain: outputGain.target = x * x; break;
    case Role::OutLimit:
        // The level lies 0.05 dB under the threshold shown. At the very top of the knob the
        // limiter does not run.
        limiterLevel = std::pow(10.0f, (limiterType.normalisedToValue(x) - 0.05f) / 20.0f);
        limiterRuns = x < 1.0f;
        break;
    case Role::Placeholder: break;

    case Role::FdbkHP:
        // The filter design needs a sample rate. Without one it is skipped, so the parameter must
        // be applied again once the rate is known.
        if (fs > 0.0f)
            feedbackHighpass.setHighpass(false, heldBelowNyquist(highpassType.normalisedToValue(x), fs), fs);
        break;
    case Role::FdbkLP:
    {
        // The three pieces of the fade join: 9 kHz gives 0.75, 12 kHz gives 0.5 from either side,
        // and 16 kHz gives 0.25.
        const float v = lowpassType.normalisedToValue(x);
        if (fs > 0.0f)
            lowpassCoefficient = onePoleCoefficient(heldBelowNyquist(v, fs) / fs);
        // The low-pass fades out of the loop above 6 kHz, gone at 20 kHz.
        if (v <= 6000.0f)
            lowpassBlend = 1.0f;
        else if (v <= 12000.0f)
            lowpassBlend = 1.0f - 0.5f * (v - 6000.0f) / 6000.0f;
        else
            lowpassBlend = std::max(0.0f, 0.5f - 0.5f * (v - 12000.0f) / 8000.0f);
        break;
    }
    // From 1, no peak, up to 4; designPeak turns it into the filter's setting.
    case Role::FdbkFilterReso: peakGain = 1.0f + 3.0f * x * x; break;
    case Role::FdbkResoFreq: peakCentreBase = x; break;
    // In units of the normalised frequency knob, at most half its travel.
    case Role::FdbkLFO: lfoDepth = 0.5f * x * x; break;
    case Role::FdbkLFORate:
        // The step divides by the sample rate, hence the check.
        if (fs > 0.0f)
            lfoStepSize = static_cast<double>(feedbackLfoRateType.normalisedToValue(x)) * 2.0 * controlInterval *
                          0.001 / static_cast<double>(fs);
        break;
    // Falls from 4 to 0.05, so the scale stays above 0 at full distortion. A knob at 0.6 gives
    // 0.05 + 3.95 x 0.16 = 0.68.
    case Role::FdbkDist: saturatorScale = 0.05f + 3.95f * (1.0f - x) * (1.0f - x); break;
    // The same range, but linear: the 0.88 found in each setup gives 0.52.
    case Role::FdbkComp: limiterScale = 0.05f + 3.95f * (1.0f - x); break;
    case Role::NumRoles: break;
    }

    // Comes last, because currentType reads the modes that the cases above have just set.
    if (isDescriptorSwitch(role))
        refreshDynamicDescriptors();
}

// Must name each role whose value currentType looks at; one left out would keep its dependents on
// an old type until they are next queried.
bool SynthMultiChain::isDescriptorSwitch(Role role) noexcept
{
    return role == Role::Mod1Mode || role == Role::Mod2Mode || role == Role::Sync || role == Role::TapMode ||
           role == Role::EQMode;
}

// Runs at most one of vibrato and tremolo. The mode is worked out even while the stage is off,
// because the descriptors depend on it too.
void SynthMultiChain::applyFirstModulation()
{
    firstModulationMode = itemOf(firstModulationMenu, stored(Role::Mod1Mode));
    const bool on = stored(Role::Mod1On) > 0.5f;
    slots[VibratoSlot].on = on && firstModulationMode < 2;
    slots[TremoloSlot].on = on && firstModulationMode >= 2;
    // Moves the vibrato fully to flutter for item 0 or fully to wow for item 1.
    vibrato->setParameter(DoubleVibrato::VibWowFluttBal, firstModulationMode == 1 ? 1.0f : 0.0f);
    // Item 3, Auto-Pan, is the tremolo in its second mode.
    tremolo->setParameter(VintageTremolo::Mode, firstModulationMode == 3 ? 1.0f : 0.0f);
    reapply(Role::Mod1Drift);
    reapply(Role::Mod1Rate);
    reapply(Role::Mod1Stereo);
}

// Each item has its own slot, so at most one of the four effects runs, and none when the stage is
// off. The mode is kept in either case, as the type of the feedback parameter depends on it.
void SynthMultiChain::applySecondModulation()
{
    secondModulationMode = itemOf(secondModulationMenu, stored(Role::Mod2Mode));
    const bool on = stored(Role::Mod2On) > 0.5f;
    slots[ChorusSlot].on = on && secondModulationMode == 0;
    slots[MultiChorusSlot].on = on && secondModulationMode == 1;
    slots[PhaserSlot].on = on && secondModulationMode == 2;
    slots[FlangerSlot].on = on && secondModulationMode == 3;
    reapply(Role::Mod2Fdbk);
}

// Sets both depth and interval, so the switch, the depth and the interval can share it. A major
// third is 4 semitones and gives 0.5 + 4 / 48 = 0.583; an octave down gives 0.25.
void SynthMultiChain::sendPitchShift()
{
    pitchDepth = stored(Role::PitchDepth) * pitchGate;
    // The shifter's normalised range spans ±24 semitones.
    shifter->setParameter(PitchShifter::Shift, 0.5f + intervalSemitones[pitchInterval] / 48.0f);
}

// Overwrites the eight feedback parameters with the row of the chosen setup. They are addressed as
// first + j, so the layout must list them side by side in the order of the table's columns.
void SynthMultiChain::applyFeedbackSetup()
{
    const std::int32_t first = indexOf(Role::FdbkHP);
    for (std::int32_t j = 0; j < numFeedbackValues; ++j)
        setParameter(first + j, feedbackSetups[feedbackRow][j]);
    // The new row may carry another feedback scale, so the unchanged knob value is multiplied
    // again.
    reapply(Role::Feedback);
    // Hosts showing the hidden values learn of them again once the feedback is rescaled.
    if (listener)
        for (std::int32_t j = 0; j < numFeedbackValues; ++j)
            listener->dspEvent(this, kxEventParameterChanged, first + j, nullptr, 0, values[first + j]);
}

void SynthMultiChain::applyReverbMode()
{
    const ReverbMode& mode = reverbModes[reverbMode];
    reverb.setDensity(mode.density);
    reverb.setSize(mode.size);
    reverb.setAmbience(mode.ambience);
    reverb.setLowDecay(mode.lowDecay);
    reverb.setHighCrossover(0.4f);
    reverb.setLowCrossover(0.75f);
    // The decay depends on the mode through decayScale, so the time knob is taken into account
    // again.
    applyDecayTime();
}

void SynthMultiChain::applyDecayTime() noexcept
{
    const float t = reverbTime;
    reverb.setDecayTime(t + (1.0f - t) * std::min(1.0f, 4.0f * t) * reverbModes[reverbMode].decayScale);
}

// Derives the gains around the compressor from depth, routing and user make-up, so a change to one
// of the three calls it. The depth spans 60 dB: at 0.6, g is -36 dB, cut is 0.016 and boost is 63.
// cut does not reach 0, so the division is defined.
void SynthMultiChain::applyCompressorGains() noexcept
{
    const float g = -60.0f * compressorDepth;
    cut = std::pow(10.0f, g / 20.0f);
    boost = 1.0f / cut;
    // The automatic make-up gives back part of what the depth takes, capped in the
    // sidechain routing, where the dry signal keys the wet one.
    float automatic = 1.0f;
    // This much depth is free of make-up: with 8 dB, it starts at a depth of about 0.13.
    const float headroom = compressorRouting == 1 ? 12.0f : 8.0f;
    if (g + headroom < 0.0f)
    {
        // At a depth of 0.6 with 8 dB of headroom, m is 0.04 and the make-up 12.8. In the
        // sidechain routing the same depth gives m = 0.063 and 8.2, below the limit of 12; full
        // depth would give about 126 and is held at 12.
        const float m = std::pow(10.0f, (g + headroom) / 20.0f);
        automatic = 1.0f / (1.0f - (1.0f - m) * (1.0f - m));
        if (compressorRouting == 1)
            automatic = std::min(12.0f, automatic);
    }
    makeUp.target = automatic * userMakeUp;
}

// Chooses between the profile EQ and the manual one; at most one of them runs. modeChanged also
// sends the manual bands again, which switching on or off does not need.
void SynthMultiChain::applyOutputEQ(bool modeChanged)
{
    eqMode = itemOf(eqModeMenu, stored(Role::EQMode));
    const bool on = stored(Role::EQOn) > 0.5f;
    slots[ProfileEQSlot].on = on && eqMode > 0;
    slots[ManualEQSlot].on = on && eqMode == 0;
    // The factor is about 1/31, which spreads items 0 to 31 over the normalised range.
    profileEQ->setParameter(ProfiledEQ::EQProfile, static_cast<float>(eqMode) * 0.032258f);
    if (!modeChanged)
        return;
    // Goes through the layout and not the enum, so only bands that this version has are sent.
    for (std::int32_t i = 0; i < layout.numParameters; ++i)
        if (isManualEQ(roleOf(i)))
            setParameter(i, values[i]);
}

// Lists the roles whose type can change while running. It must agree with currentType: a role
// missing here would change its type without refreshDynamicDescriptors noticing.
bool SynthMultiChain::isDynamic(Role role) const noexcept
{
    return role == Role::Mod1Rate || role == Role::Mod1Drift || role == Role::Mod1Stereo || role == Role::Mod2Fdbk ||
           role == Role::Time || role == Role::Time2 || isManualEQ(role);
}

bool SynthMultiChain::hasDynamicDescriptor(std::int64_t index)
{
    // The range test must come first, because roleOf does not check its index.
    return isValidParameterIndex(index) && isDynamic(roleOf(index));
}

// Works out the type a parameter should show from the modes alone and changes nothing. A parameter
// without meaning in the present mode gets unusedType.
const kxParameterType* SynthMultiChain::currentType(std::int64_t index) const noexcept
{
    const Role role = roleOf(index);
    // The casts here and below give both arms of the conditional one common pointer type.
    const kxParameterType* timeType = sync ? static_cast<const kxParameterType*>(&fineDivisionMenu) : &delayTimeType;
    switch (role)
    {
    case Role::Mod1Rate:
        if (firstModulationMode == 0)
            return &flutterRateType;
        // Tremolo and auto-pan share the general LFO range, while flutter and wow each have their
        // own.
        return firstModulationMode == 1 ? static_cast<const kxParameterType*>(&wowRateType) : &modulationRateType;
    case Role::Mod1Drift:
    case Role::Mod1Stereo:
        return firstModulationMode <= 1 ? static_cast<const kxParameterType*>(&percentType) : &unusedType;
    case Role::Mod2Fdbk:
        return secondModulationMode == 1 ? static_cast<const kxParameterType*>(&unusedType) : &percentType;
    case Role::Time: return timeType;
    case Role::Time2:
        // The second time is a spread in the single mode, a full delay time in the dual mode, and
        // has no use in the cross mode.
        if (tapMode == 0)
            return &spreadType;
        return tapMode == 1 ? timeType : &unusedType;
    default:
        // While a profile is chosen the manual bands have no effect and show as unused.
        if (isManualEQ(role))
            return eqMode == 0 ? layout.table[index].type : &unusedType;
        return layout.table[index].type;
    }
}

// Compares types by address and reports only those that changed, so the listener gets no needless
// events. The new type is stored before the event goes out, so a listener that queries it in reply
// sees the new one.
void SynthMultiChain::refreshDynamicDescriptors()
{
    for (std::int32_t i = 0; i < layout.numParameters; ++i)
    {
        if (!isDynamic(roleOf(i)))
            continue;
        const kxParameterType* type = currentType(i);
        if (descriptors[i].type == type)
            continue;
        descriptors[i].type = type;
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, i, nullptr, 0, 0.0f);
    }
}

// Brings the type up to date on each query, so the answer does not depend on an earlier refresh.
// The pointer leads into this instance's own array, and a later mode change alters the entry
// behind it.
const kxParameterInfo* SynthMultiChain::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= layout.numParameters)
        return nullptr;
    descriptors[index].type = currentType(index);
    return &descriptors[index];
}

// The arguments are ignored, and the tempo is read from the stream info. Times in milliseconds do
// not depend on it, so only synced ones are marked for recalculation.
void SynthMultiChain::tempoChanged(std::uint64_t, double)
{
    if (streamInfo)
        samplesPerBeat = streamInfo->samplesPerBeat;
    if (sync)
        timesDirty = true;
}

// Accepts one key, taken from the layout, and ignores the data that comes with it. The clearing is
// just requested here.
bool SynthMultiChain::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != layout.clearKey)
        return false;
    clearRequest.raise();
    return true;
}

// Reports each event as handled, though only an all-sound-off has an effect.
bool SynthMultiChain::midiEvent(const void* event)
{
    if (ClearRequest::isAllSoundOff(event))
        clearRequest.raise();
    return true;
}

// Passes idle time on to the pitch shifter and the distortion before the base class gets its turn.
void SynthMultiChain::idle()
{
    shifter->idle();
    distortion->idle();
    kxDSP::idle();
}

// Converts a normalised time to samples, either from milliseconds or, when synced, from a note
// division. margin is extra room the line must have beyond the tap, and it is used only for synced
// times. On a line of 192000 samples, a division of 240000 plays as 120000. A line length of 0
// turns the test off.
float SynthMultiChain::timeInSamples(float x, float margin) const noexcept
{
    if (!sync)
        return delayTimeType.normalisedToValue(x) * 0.001f * sampleRate;
    const auto beats = static_cast<float>(fineDivisionBeatsAt(fineDivisionMenu.normalisedToIndex(x)));
    const auto line = static_cast<float>(lineLength);
    // A division longer than the line plays an octave (or more) shorter.
    return halvedToFit(
        beats * static_cast<float>(samplesPerBeat),
        [line, margin](float t) { return line != 0.0f && std::floor(t + margin) > line; }, 0.0f);
}

// Works out the three tap positions and their gains from the stored values and the tap mode. Needs
// the sample rate and the line length, and the tempo when synced. The flag is cleared before the
// values are read, so a change made meanwhile raises it again.
void SynthMultiChain::computeDelayTimes() noexcept
{
    timesDirty = false;
    const float fs = sampleRate;
    const float first = stored(Role::Time);
    const float second = stored(Role::Time2);
    float feedbackTime = 0.0f;
    float timeB = 0.0f;
    float timeC = 0.0f;
    switch (tapMode)
    {
    case 0:
    {
        // The output taps sit the spread before and after the feedback tap; the line must
        // hold the later one too.
        const float t = timeInSamples(first, 0.05f * fs + 0.5f);
        // Half the spread in samples: 50 ms at 48 kHz puts the outer taps 1200 samples either
        // side. The margin above, 50 ms, covers the 25 ms this can reach.
        const float spread = spreadType.normalisedToValue(second) * 0.5f * 0.001f * fs;
        feedbackTime = t;
        timeB = t - spread;
        timeC = t + spread;
        break;
    }
    case 1:
        // The first time also sets the repeats, while the second moves just the other output tap.
        feedbackTime = timeB = timeInSamples(first, 0.0f);
        timeC = timeInSamples(second, 0.0f);
        break;
    default:
        // The third tap is parked at 0, and its gains below are 0 as well.
        feedbackTime = timeB = timeInSamples(first, 0.0f);
        timeC = 0.0f;
        break;
    }
    // A tap outside the line (an early tap before a very short time) would read what the
    // line wrote four seconds ago: it is held at the line's ends.
    const float longest = static_cast<float>(std::max(lineLength - 1, 0));
    const auto samples = [longest](float t) {
        return static_cast<std::int32_t>(std::clamp(std::trunc(t), 0.0f, longest));
    };
    taps[FeedbackTap].target = samples(feedbackTime);
    taps[TapB].target = samples(timeB);
    taps[TapC].target = samples(timeC);
    // Follows the feedback tap, so it matches the length of one repeat.
    autoClearLength = taps[FeedbackTap].target;

    const float width = stored(Role::TapWidth);
    const bool cross = tapMode == 2;
    // The order is tap B left and right, then tap C left and right. Full width puts B on the left
    // and C on the right; width 0 puts both on both sides. The cross mode ignores the width, sends
    // B to both and silences C.
    tapGains[0].target = 1.0f;
    tapGains[1].target = cross ? 1.0f : 1.0f - width;
    tapGains[2].target = cross ? 0.0f : 1.0f - width;
    tapGains[3].target = cross ? 0.0f : 1.0f;
}

// Places the loop's resonance peak where knob and LFO put it. The sum is in normalised units and
// clamped, so a sweep stops at the ends of the range: a base of 0.3 and a depth of 0.1 give 0.4 at
// an LFO phase of 1.
void SynthMultiChain::designPeak(bool reset) noexcept
{
    const float position = std::clamp(peakCentreBase + lfoDepth * static_cast<float>(lfoPhase), 0.0f, 1.0f);
    const float centre = resonanceFreqType.normalisedToValue(position);
    // Skips the filter design if nothing has moved. The sample rate is not compared, so a new rate
    // needs reset to be true.
    if (!reset && centre == designedCentre && peakGain == designedGain)
        return;
    designedCentre = centre;
    designedGain = peakGain;
    peakFilter.setPeak(reset, heldBelowNyquist(centre, sampleRate), std::sqrt(peakGain), 0.8f, 1.0f, sampleRate);
}

// Works out at about 0.83 s.
float SynthMultiChain::envelopeReleaseSeconds() noexcept
{
    // The exponential 0.1 .. 20 s at 0.4.
    return 0.1f * std::exp(0.4f * std::log(200.0f));
}

// Returns the target and not the smoothed gain. The feedback tap has no gain of its own and counts
// as 1.
float SynthMultiChain::tapGainLeft(TapIndex t) const noexcept
{
    if (t == TapB)
        return tapGains[0].target;
    return t == TapC ? tapGains[2].target : 1.0f;
}

float SynthMultiChain::tapGainRight(TapIndex t) const noexcept
{
    if (t == TapB)
        return tapGains[1].target;
    return t == TapC ? tapGains[3].target : 1.0f;
}

// Takes one from the pending reads and returns 1 while there were some left. A failed exchange
// loads the present count into reads and the loop tests it again, so two readers cannot take the
// same count or push it below 0. Relaxed order is enough, because the counter guards no other
// data.
float SynthMultiChain::readTrigger() noexcept
{
    std::int32_t reads = triggerReads.load(std::memory_order_relaxed);
    while (reads > 0 && !triggerReads.compare_exchange_weak(reads, reads - 1, std::memory_order_relaxed))
    {
    }
    return reads > 0 ? 1.0f : 0.0f;
}

void* SynthMultiChain::answer(float value, std::size_t* size) noexcept
{
    // Kept in a member because the caller gets a pointer to it. The next answer overwrites it, so
    // the value must be read before asking again.
    dataAnswer = value;
    return meterAnswer(&dataAnswer, size);
}

} // namespace Fenn::Q7M
