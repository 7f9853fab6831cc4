/*
 * Builds the parameter table, derives Settings and modulator values from normalised parameters,
 * and loads LFO step presets from disk. A change enters through setParameter, which stores it in
 * kxDSP and calls apply; rows that depend on it run again through reapply. bulkUpdate marks loads
 * of many values, during which shape and step rows skip their live side effects. Presets are
 * requested in apply, read in idle and taken over in applyPendingPresets, with atomics passing the
 * work across. getParameterInfo picks a row's shown type from the current derived state.
 */
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/deverozorozaz2/kxParameterTypePhase.h"

namespace Fenn::Q7M {

using P = DeveroZorozaZ2Parameters;

// The enum values are also table positions, and apply decodes whole blocks by arithmetic on them.
// These checks pin the enum at the start of the main blocks; the order of the add calls in
// buildTable has to be kept equal to it by hand, since a row's index there is simply the number of
// rows before it.
static_assert(P::Level1 == 39 && P::FiltFdbkHP == 65 && P::FilterOut1 == 79 && P::FilterOut2 == 91);
static_assert(P::PostLevel == 100 && P::MixerDrivePost == 104 && P::Env1Del == 105 && P::SpikeEnvTime == 140);
static_assert(P::Mod1Preset == 141 && P::Mod1NumSteps == 149 && P::Mod2Preset == 185 && P::Mod2NumSteps == 193);
static_assert(P::Rand1Mode == 229 && P::LFO1Sync == 245 && P::MMOn1to5 == 255 && P::MM2On1to5 == 378);
static_assert(P::MWOn == 501 && P::VibRate == 507 && P::MPEOn == 510 && P::PolyMode == 520);
static_assert(P::Polyphonie == 526 && P::AutoRandPhase == 537 && P::FirstSpare == 546 && P::MacroName1 == 561);
static_assert(P::NumParameters == 578);

namespace {

// The parameter types, built once at load and shared by every instance.
const kxParameterTypeBiPercent biPercentType;
// The table and the per-instance descriptors hold the addresses of these objects, not copies, so
// they must exist for as long as any descriptor is in use.
const kxParameterTypePercent percentType;
const kxParameterTypeOnOff onOffType;
const kxParameterTypeInt tuneType("%+d", "", -48, 96, 12);
const kxParameterTypeFloat fineType("%.1f", "cents", -50.0f, 50.0f);
const kxParameterTypeFloat trackType("%.0f", "%", 0.0f, 200.0f);
const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypedB sustainType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypePan panType;
const kxParameterTypeInt stepsType("%d", "", 1, 15, 1);
const kxParameterTypeInt bendRangeType("%d", "", 0, 24, 1);
const kxParameterTypeInt mpeBendType("%d", "", 0, 48, 1);
const kxParameterTypeInt voicesType("%d", "", 2, 8, 1);
const kxParameterTypeInt mpeChannelsType("%d", "", 1, 14, 1);
const kxParameterTypeSquared slopeAttackType("%.0f", "ms", 0.1f, 5000.0f);
const kxParameterTypeFloat feedbackHighpassType("%.0f", "Hz", 20.0f, 1000.0f);
const Q7EnvelopeTime envelopeTimeType(100.0f);
const Q7EnvelopeTime envelopeDelayType(5.0f);
const kxParameterTypeExp subLowpassType("Hz", "%.0f", 50.0f, 20000.0f);
const kxParameterTypeExp ringLowpassType("Hz", "%.0f", 100.0f, 20000.0f);
const kxParameterTypeExp cutoffType("Hz", nullptr, 20.0f, 40000.0f);
const kxParameterTypeExp spikePeriodsType("Periods", "%.2f", 0.25f, 8.0f);
const kxParameterTypeFloat spikeMsType("%.0f", "ms", 1.0f, 100.0f);
const kxParameterTypeExp glideRateType("oct/s", "%.2f", 99.0f, 0.01f);
const kxParameterTypePhase phaseType;
// Shown in place of a row's own type when the row has no meaning in the current state, and used
// for the spare rows.
const kxParameterTypeString noneType("-", -1);

// The position in this list is the shape number, from 0 for Saw to 19 for Tuned Noise. The default
// rows, labelRow and the tests on shapes 12 to 15 in apply rely on that order, so a new shape
// cannot be inserted without changing them too.
const kxParameterTypeString shapeType(
    "Saw|Square|Pulse|Saw+Pulse 1|Saw*Pulse 2|Saw*Pulse 3|Saw*Pulse 4|Triangle|Sine|"
    "Waveshaper|3 OP FM|Formant|Poly-Saw|Poly-Square|Physical|Electric|Feedback|"
    "Additive|Organ|Tuned Noise",
    -1);
const kxParameterTypeString subShapeType("Squr -1|Pulse -1|Squr -2|Pulse -2|Sine -1|Sine -2", -1);
const kxParameterTypeString noiseColourType("Pink|White|Blue|Violet", -1);
const kxParameterTypeString feedbackFilterType("Filter 1|Filter 2|Post Mix", -1);
const kxParameterTypeString filter1InputType(
    "None|Mixer|Mixer L|Mixer R|Filt 2 Out|Osc 1|Sub 1|Ring Mod|Noise|Osc 2|Sub 2", -1);
const kxParameterTypeString filter2InputType(
    "None|Mixer|Mixer L|Mixer R|Filt 1 Out|Osc 1|Sub 1|Ring Mod|Noise|Osc 2|Sub 2", -1);
// Items 13 to 17 are the four bells and the inverted bell, which apply recognises by n > 12 and
// uses to index its table of Q and gain.
const kxParameterTypeString filter1ModeType(
    "Ladder LP24 |Ladder LP18|Ladder LP12|Ladder LP6|Ladder HP24|Ladder HP12|"
    "Ladder BP24|Ladder BP12|Sallen LP12|Sallen HP6|SVF|Comb|Phaser|Bell "
    "Q1|Bell Q2|Bell Q4|Bell Q8|Inv Bell",
    -1);
// The two Sallen modes must stay at items 10 and 11: apply sets the sallen flag for n > 9, and
// that flag chooses which distortion mode names are shown.
const kxParameterTypeString filter2ModeType(
    "Hybrid LP24|Hybrid LP18|Hybrid LP12|Hybrid LP6|Hybrid BP12|Hybrid "
    "BP24|Hybrid HP24|Hybrid HP18|Hybrid HP12|Hybrid HP6|Sallen LP12|Sallen HP6",
    -1);
const kxParameterTypeString envelopeSelectType("Env1|Env2|Env3", -1);
const kxParameterTypeString distortionModeType("Overdrive|Distort 1|Distort 2", -1);
const kxParameterTypeString sallenDistortionModeType("Soft|Medium|Hard", -1);
const kxParameterTypeString postSelectType("Sine 1|Sine 2|RIng", -1);
const kxParameterTypeString spikeModeType("Time|Osc 1|Osc 2", -1);
const kxParameterTypeString loopModeType("Off|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|Held|Inf", -1);
const kxParameterTypeString stepShapeType(
    "ZERO|CNST Hi|CNST Lo|UP Hi|UP Lo|UP Full|DOWN Hi|DOWN Lo|DOWN Full|S1 Hi|"
    "S1 Lo|S1 Full|S2 Hi|S2 Lo|S2 Full|S3 Hi|S3 Lo|S3 Full|S4 Hi|S4 Lo|S4 Full|"
    "PULS Hi|PLS Hi Fl|PULS Lo|PLS Lo Fl|PLS2 Hi|PLS2 Hi Fl|PLS2 Lo|PLS2 Lo Fl",
    -1);
const kxParameterTypeString mpeModeType("Lower Zone|Upper Zone", -1);
const kxParameterTypeString polyModeType("Mono|Mono (Retr)|Poly", -1);
const kxParameterTypeString glideModeType("Off|Legato|Seq-Legato|On", -1);
const kxParameterTypeString glideShapeType("Log|Log+|Lin|Exp|'S'|'S'+", -1);
const kxParameterTypeString glideTimeModeType("Time|Rate", -1);
const kxParameterTypeString glideMaxType("1|2|3|4|5|6|7|8|9|10|11|12|24|Max", -1);
const kxParameterTypeString oversamplingType("Auto|1x|2x|4x", -1);
const kxParameterTypeString unisonVoicesType("2|3|4|5|6|7|8|9|10|Smart", -1);
const kxParameterTypeString macroNameType(
    "--|Cutoff|Cutoff1|Cutoff2|Reso|Reso1|Reso2|Filt-Env|Hard|Soft|Punch|Hit|More|Less|Higher|Lower|Clean|Dirt|Width|"
    "Balance|Complex|Simplify|Harmony|Bright|Dark|Shape|Tune|Osc-Adj|Osc 1|Osc 2|Noise|Ring|Sub|Osc Mix|Osc Bal|Flam|"
    "Attack|Decay|Release|Dec/Rel|Length|Times|Env1|Env2|Env3|Spike|Slope|Pitch-Drop|Octaves|Voices|LFO|LFO1|LFO2|Mod|"
    "Mod 1|Mod 2|LFO-Rate|Rand|Detune|Thinner|PWM|Build-Up|Pump|Highpass|FM Depth|Filt Fdbk|Pan-Mod|Pan|Rate|Speed|"
    "Charact|Tone|HarmFreq|FM-Freq|Click|Adjust 1|Adjust 2|Adjust 3|Adjust 4|Custom 1|Custom 2|Custom 3|Custom "
    "4|Destruct|Pitch-Mod|Jitter|Life|Mod-Len|F|G|H|I|J|K|L|M|N|P|Q|R|S|T|U|V|W|X|Y|Z|1|2|3|4",
    -1);
// The order must match the Source enum of DeveroZorozaZ2Matrix, because setRow stores the item
// number as the source. For example, Slope Env is item 8 here and SlopeEnv is 8 there.
const kxParameterTypeString matrixSourceType(
    "None|Macro1|Macro2|Macro3|Macro4|Env1|Env2|Env3|Slope Env|Spike Env|LFO1|LFO2|Mod LFO1|Mod LFO2|Random1|Random2|"
    "Velo|Key|Gate|Note-Alt|Wheel|AT|Expr|PolyPres|SoftPed|PitchBend|PitchBendAbs|CC 65|Seq Ctrl1|Seq Ctrl2|Seq "
    "Note|Seq Vel|Seq Gate",
    -1);
const kxParameterTypeString matrixControlSourceType(
    "None|Macro1|Macro2|Macro3|Macro4|Velo|Key|Wheel|AT|Expr|Env 1|Env "
    "2|Env 3|Slope|LFO 1|LFO 2|Mod LFO 1|Mod LFO 2",
    -1);
// The order must match the Destination enum of DeveroZorozaZ2Matrix, which names only some of the
// entries. The oscillator rows between the named ones still count: Osc1 P1 is item 24 and Osc2
// Pitch item 30.
const kxParameterTypeString matrixDestinationType(
    "None|Amp|Pan|Pitch|Unison Detune|Unison Spread|Unison Delay|Cutoff|Cutoff 1|Cutoff 2|Filt1 Env|Filt2 Env|Reso "
    "1|Reso 2|SVF Mode|SVF BPX|Filt1 Click|LFO1 Rate|LFO2 Rate|Mod LFO1 Rate|Mod LFO2 Rate|Rand 1 Rate|Rand 2 "
    "Rate|Osc1 "
    "Pitch|Osc1 P1|Osc1 P2|Osc1 P3|Osc1 P4|Osc1 P5|Osc1 P6|Osc2 Pitch|Osc2 P1|Osc2 P2|Osc2 P3|Osc2 P4|Osc2 P5|Osc2 "
    "P6|O2 FM|Osc1 Mix|Sub1 Mix|Ring Mix|Noise Mix|Osc2 Mix|Sub2 Mix|Filt Fdbk Mix|Osc1 Pan|Sub1 Pan|Ring Pan|Noise "
    "Pan|Osc2 Pan|Sub2 Pan|Filt Fdbk Pan|Filt Fdbk HP|Filt1 Mix|Filt2 Mix|Filt1 Pan|Filt2 Pan|Post Mix|Env 1 Att|Env 1 "
    "Dec|Env 1 Rel|Env 2 Att|Env 2 Dec|Env 2 Rel|Env 3 Att|Env 3 Dec|Env 3 Rel|Env 1 Del|Env 3 Del",
    -1);
const kxParameterTypeString routeTargetType(
    "Off / Matrix|Vibrato|Tremolo|Cutoff 1|Cutoff 2|Cutoff 1 LFO|Cutoff 2 "
    "LFO|Macro 1|Macro 2|Macro 3|Macro 4|Macro 1 LFO|Macro 2 LFO|Macro 3 "
    "LFO|Macro 4 LFO",
    -1);
// This list starts with Volume and Pan and has no off entry, so its item numbers differ from those
// of routeTargetType: Vibrato is item 2 here, 1 there and 3 in the matrix's Route enum. An item
// number therefore cannot be taken as a route index without regard to its list.
const kxParameterTypeString mpeDestinationType(
    "Volume|Pan|Vibrato|Tremolo|Cutoff 1|Cutoff 2|Cutoff 1 LFO|Cutoff 2 "
    "LFO|Macro 1|Macro 2|Macro 3|Macro 4|Macro 1 LFO|Macro 2 LFO|Macro 3 "
    "LFO|Macro 4 LFO",
    -1);

/** The shape-default rows: P1..P6 and the wide switch. */
const std::array<std::array<float, 7>, P::numShapes> shapeDefaultRows = {{
    {1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Saw
    {1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Square
    {0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Pulse
    {0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Saw+Pulse 1
    {0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Saw*Pulse 2
    {0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Saw*Pulse 3
    {0.5f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Saw*Pulse 4
    {1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Triangle
    {1.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},    // Sine
    {0.0f, 0.0f, 0.25f, 1.0f, 0.25f, 1.0f, 0.0f},  // Waveshaper
    {0.23f, 0.6f, 0.48f, 0.28f, 1.0f, 1.0f, 0.0f}, // 3 OP FM
    {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},    // Formant
    {1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},    // Poly-Saw
    {1.0f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},    // Poly-Square
    {0.1f, 0.5f, 0.9f, 0.4f, 0.75f, 0.0f, 0.0f},   // Physical
    {1.0f, 1.0f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f},   // Electric
    {0.5f, 0.5f, 0.5f, 0.75f, 1.0f, 1.0f, 0.0f},   // Feedback
    {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f},    // Additive
    {1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f},    // Organ
    {1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f},    // Tuned Noise
}};

/** Oscillator parameter labels by shape group (classic shapes share the first row). */
const char* const labelRows[12][6] = {
    {"Width", "Stretch", "Harm", "Harm Vol", "Clip", "Quant"},
    {"Shape", "Stretch", "Fold 1", "Fold 1 LP", "Fold 2", "Mix"},
    {"Freq 1", "Depth 1", "Freq 2", "Depth 2", "Fdbk", "KeyT"},
    {"Freq", "Slope", "KeyT", "Carr Shape", "AM Mode", "Contour"},
    {"Voices", "Detune", "Octaves", "Mod Rate", "Freq Mod", "Vol Mod"},
    {"Inharm", "Re-Fill", "Decay", "Char", "Bright", "Tone"},
    {"Ampl", "PU Mix", "PU Dist", "PU Height", "Harm", "Harm Vol"},
    {"Shape", "PW", "Freq", "Amount", "LP", "KeyT"},
    {"Start Bin", "Spread", "Harmonic", "Damp", "Detune", "Smooth"},
    {"Fund", "Octs", "Fifths", "Third", "Bright", "Perc"},
    {"Tune", "Noise", "Crackle", "Clicks", "Cr-Dens", "Cl-Dens"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

/** Builds the shared table once: names and labels live in a deque that never moves them. */
class TableBuilder
{
public:
    // Reserving the full size up front spares the vector from moving its rows while they are
    // added.
    TableBuilder() { rows.reserve(P::NumParameters); }

    // An empty label makes the row show its name as the label too. The new row's index is the row
    // count before the push, so the order of the calls alone decides the parameter numbers.
    void add(const std::string& name, const kxParameterType* type, float defaultValue, const std::string& label = {})
    {
        // The text must be stored before its pointer is taken, and the pointer goes into the row.
        // name may be a temporary of the caller, so pointing at it directly would leave the row
        // dangling.
        texts.push_back(name);
        const char* n = texts.back().c_str();
        const char* l = n;
        if (!label.empty())
        {
            texts.push_back(label);
            l = texts.back().c_str();
        }
        rows.push_back({n, l, type, nullptr, static_cast<std::int32_t>(rows.size()), 0, defaultValue, 0});
    }

    std::vector<kxParameterInfo> rows;

private:
    // A short string can keep its characters inside the string object itself, so a container that
    // relocates its elements would invalidate the pointers held in rows. Appending to a deque
    // leaves references to existing elements valid.
    std::deque<std::string> texts;
};

std::string number(std::int32_t k)
{
    return std::to_string(k);
}

std::vector<kxParameterInfo> buildTable()
{
    // Static because the returned rows are a copy that still points into this builder's texts. A
    // second call would append all rows again to the same builder, so staticTable calls it just
    // once, from the initialiser of its own static table.
    static TableBuilder b;
    for (std::int32_t k = 1; k <= 4; ++k)
        b.add("Macro" + number(k), &biPercentType, 0.5f, "Macro " + number(k));
    for (std::int32_t o = 1; o <= 2; ++o)
    {
        const std::string s = number(o);
        b.add("Tune" + s, &tuneType, 0.5f);
        b.add("Fine" + s, &fineType, 0.5f);
        b.add("PitchTrack" + s, &trackType, 0.5f, "Pitch Track " + s);
        b.add("Shape" + s, &shapeType, 0.0f);
        b.add("InitPhase" + s, &phaseType, 0.0f);
        // These six rows exist for the second oscillator alone and lie between InitPhase2 and
        // O2_P1. The two oscillator blocks therefore differ in length, and code cannot reach
        // oscillator 2 by adding a fixed offset to every oscillator 1 row.
        if (o == 2)
        {
            b.add("Sync2", &onOffType, 0.0f);
            b.add("SoftSync2", &percentType, 0.0f);
            b.add("FMOn2", &onOffType, 0.0f, "FM2On");
            b.add("FM2", &percentType, 0.0f);
            b.add("FMExp2", &onOffType, 0.0f);
            b.add("FM2Offset", &percentType, 0.0f);
        }
        // The defaults 1, 0.5, 0, 0.5, 0, 0 equal the Saw row of the shape defaults, which fits
        // the Shape default of 0.
        for (std::int32_t p = 1; p <= 6; ++p)
            b.add("O" + s + "_P" + number(p), &percentType, p == 1 ? 1.0f : (p == 2 || p == 4 ? 0.5f : 0.0f));
    }
    // Noise comes before Ring in these switches, while the sourceGain array filled in apply has
    // ring at 2 and noise at 3. The switch order can't be used to index the gains.
    for (const char* name : {"Osc1On", "Sub1On", "NoiseOn", "RingOn", "Osc2On", "Sub2On"})
        b.add(name, &onOffType, 1.0f, std::strcmp(name, "Sub1On") == 0 ? "Sub11On" : "");
    b.add("FiltFdbkOn", &onOffType, 0.0f);
    b.add("Level1", &levelType, 0.7f);
    b.add("Pan1", &panType, 0.5f);
    b.add("Wide1", &onOffType, 0.0f);
    b.add("Sub1", &levelType, 0.0f);
    b.add("SubPan1", &panType, 0.5f);
    b.add("SubLP1", &subLowpassType, 1.0f);
    b.add("SubShape1", &subShapeType, 0.0f);
    b.add("RingMod", &levelType, 0.0f);
    b.add("RingPan", &panType, 0.5f);
    b.add("RingModLP", &ringLowpassType, 1.0f);
    b.add("RingWide", &onOffType, 0.0f);
    b.add("Noise", &levelType, 0.0f);
    b.add("NoisePan", &panType, 0.5f);
    b.add("NoiseColour", &noiseColourType, 0.67f);
    b.add("NoiseStereo", &onOffType, 0.0f);
    b.add("Level2", &levelType, 0.0f);
    b.add("Pan2", &panType, 0.5f);
    b.add("Wide2", &onOffType, 0.0f);
    b.add("Sub2", &levelType, 0.0f);
    b.add("SubPan2", &panType, 0.5f);
    b.add("SubLP2", &subLowpassType, 1.0f);
    b.add("SubShape2", &subShapeType, 0.0f);
    b.add("FiltFdbk", &percentType, 0.0f);
    b.add("FiltFdbkPan", &panType, 0.5f);
    b.add("FiltFdbkFilt", &feedbackFilterType, 1.0f);
    b.add("FiltFdbkInv", &onOffType, 1.0f);
    b.add("FiltFdbkHP", &feedbackHighpassType, 0.0f);
    b.add("Filter1Input", &filter1InputType, 0.11f);
    b.add("Filter1Mode", &filter1ModeType, 0.0f);
    b.add("Filter1Cutoff", &cutoffType, 1.0f);
    b.add("Filter1Reso", &percentType, 0.0f);
    b.add("Filter1SVFMode", &percentType, 0.0f);
    b.add("Filter1SVFBPX", &percentType, 0.0f);
    b.add("Filter1Env", &percentType, 0.0f);
    b.add("Filter1EnvInv", &onOffType, 0.0f);
    b.add("Filter1EnvSel", &envelopeSelectType, 0.0f);
    b.add("Filter1KeyT", &trackType, 0.0f);
    b.add("Filter1Vel", &percentType, 0.0f);
    b.add("Filter1InitClick", &percentType, 0.0f);
    b.add("Filter1Analog", &onOffType, 1.0f);
    b.add("FilterOut1", &levelType, 0.7f);
    b.add("Filter2Input", &filter2InputType, 0.44f, "Filter1Input");
    b.add("Filter2Mode", &filter2ModeType, 0.0f);
    b.add("Filter2Cutoff", &cutoffType, 1.0f);
    b.add("Filter2Reso", &percentType, 0.0f);
    b.add("Filter2Env", &percentType, 0.0f);
    b.add("Filter2EnvInv", &onOffType, 0.0f);
    b.add("Filter2EnvSel", &envelopeSelectType, 0.0f);
    b.add("Filter2KeyT", &trackType, 0.0f);
    b.add("Filter2Vel", &percentType, 0.0f);
    b.add("Filter2Dist", &percentType, 0.0f);
    b.add("Filter2DistMode", &distortionModeType, 0.0f);
    b.add("FilterOut2", &levelType, 0.7f);
    b.add("Filt1On", &onOffType, 1.0f);
    b.add("Filt2On", &onOffType, 1.0f);
    b.add("PostOn", &onOffType, 1.0f);
    b.add("Filter1Post", &levelType, 0.0f);
    b.add("Filter1Pan", &panType, 0.5f);
    b.add("Filter2Post", &levelType, 0.7f);
    b.add("Filter2Pan", &panType, 0.5f);
    b.add("PostSelect", &postSelectType, 0.0f);
    b.add("PostLevel", &levelType, 0.0f);
    b.add("VeloToAmp", &percentType, 0.0f);
    b.add("MasterVol", &levelType, 0.7f);
    b.add("MixerDrive", &percentType, 0.0f);
    b.add("MixerDrivePost", &onOffType, 0.0f);
    // Each envelope must take exactly ten rows in this order, since apply finds the envelope by
    // dividing by 10 and the field by the remainder. Only the second envelope starts with full
    // sustain.
    for (std::int32_t e = 1; e <= 3; ++e)
    {
        const std::string s = number(e);
        const std::string env = "Env" + s;
        b.add(env + "Del", &envelopeDelayType, 0.0f, env + " Delay");
        b.add(env + "Att", &envelopeTimeType, 0.0f, env + " Attack");
        b.add(env + "Hold", &envelopeTimeType, 0.0f, env + " Hold");
        b.add(env + "Dec", &envelopeTimeType, 0.5f, env + " Decay");
        b.add(env + "Sus", &sustainType, e == 2 ? 1.0f : 0.0f, env + " Sustain");
        b.add(env + "Fade", &biPercentType, 0.5f, env + " Fade");
        b.add(env + "Rel", &envelopeTimeType, 0.25f, env + " Release");
        b.add(env + "EnvKeytrack", &percentType, 0.0f, env + " Keytrack");
        b.add(env + "AttackVel", &percentType, 0.0f, env + " Vel 2 Att");
        b.add(env + "Curve", &percentType, 0.35f, env + " Curves");
    }
    b.add("SlopeInitLev", &biPercentType, 0.5f);
    b.add("SlopeAtt", &slopeAttackType, 0.0f);
    b.add("Slope1", &biPercentType, 0.5f);
    b.add("Slope2", &biPercentType, 0.5f);
    b.add("SpikeEnvMode", &spikeModeType, 0.0f);
    b.add("SpikeEnvTime", &spikePeriodsType, 0.5f);
    // Twelve rows and sixteen length and shape pairs make 44 rows per modulator, which is why
    // Mod1Preset is 141 and Mod2Preset 185. apply passes the position within the block straight to
    // ModLfoParams, so the order must match its own row numbers.
    for (std::int32_t m = 1; m <= 2; ++m)
    {
        const std::string mod = "Mod" + number(m);
        b.add(mod + "Preset", &ModLfoParams::factoryPresetType, 0.04f, mod + " Preset");
        b.add(mod + "Sync", &onOffType, 1.0f, mod + " Sync");
        b.add(mod + "Speed", &ModLfoParams::continuousSpeedType, 0.5f, mod + " Speed");
        b.add(mod + "SpeedCont", &onOffType, 1.0f, mod + " SpeedCont");
        b.add(mod + "SpeedDrift", &percentType, 0.0f, mod + " SpeedDrift");
        b.add(mod + "TriggerMode", &LfoParams::modeType, 1.0f, mod + " Mode");
        b.add(mod + "Smooth", &percentType, 0.0f, mod + " Smooth");
        b.add(mod + "Fade", &LfoParams::fadeType, 0.5f, mod + " Fade");
        b.add(mod + "NumSteps", &stepsType, 0.2f, mod + " LoopEnd");
        b.add(mod + "LoopMode", &loopModeType, 0.0f, mod + " Repeat");
        b.add(mod + "LoopStart", &stepsType, 0.0f, mod + " LoopStart");
        b.add(mod + "LoopEnd", &stepsType, 0.2f, mod + " LoopEnd");
        for (std::int32_t k = 1; k <= 16; ++k)
        {
            const std::string step = "Step" + number(k);
            b.add(mod + step + "Length", &ModLfoParams::divisionType, 0.41f, mod + " " + step + "Length");
            b.add(mod + step + "Shape", &stepShapeType, 0.0f, mod + " " + step + "Shape");
        }
    }
    // Each random modulator takes eight rows. The first seven are handed to RandomModParams by
    // position; the eighth, Global, is kept in Settings instead.
    for (std::int32_t r = 1; r <= 2; ++r)
    {
        const std::string s = number(r);
        const std::string rand = "Rand" + s;
        b.add(rand + "Mode", &RandomModParams::modeType, 0.0f, rand + " Mode");
        b.add(rand + "Polarity", &RandomModParams::polarityType, 0.0f, rand + " Polarity");
        b.add(rand + "Rate", &LfoParams::divisionType, 0.5f, rand + " Rate");
        b.add(rand + "Drift", &percentType, 0.0f, rand + " Drift");
        b.add(rand + "Decay", &percentType, 1.0f, rand + " Decay");
        b.add(rand + "Fade", &LfoParams::fadeType, 0.5f, rand + " Fade");
        b.add(rand + "Smooth", &percentType, 0.1f, rand + " Smnooth");
        b.add(rand + "Global", &onOffType, 0.0f, "Random " + s + " Global");
    }
    // Five rows per LFO, passed to LfoParams by their position within the block, so their order
    // has to match its row numbers.
    for (std::int32_t l = 1; l <= 2; ++l)
    {
        const std::string lfo = "LFO" + number(l);
        b.add(lfo + "Sync", &onOffType, 0.0f, lfo + " Sync");
        b.add(lfo + "Rate", &LfoParams::freeRateType, 0.5f, lfo + " Rate");
        b.add(lfo + "Shape", &LfoParams::shapeType, 1.0f, lfo + " Shape");
        b.add(lfo + "TriggerMode", &LfoParams::modeType, 1.0f, lfo + " Mode");
        b.add(lfo + "Fade", &LfoParams::fadeType, 0.5f, lfo + " Fade");
    }
    // Each pass adds 3 + 6 * 20 = 123 rows, the rowsPerMatrix that DeveroZorozaZ2Matrix::setRow
    // decodes: group switches, then on, source, depth, destination, control source and control
    // amount in blocks of twenty. Swapping two loops would send values to the wrong slot field.
    for (const std::string mm : {"MM", "MM2"})
    {
        for (const char* group : {"On1to5", "On6to10", "On11to20"})
            b.add(mm + group, &onOffType, 1.0f, "Mod On 1");
        for (std::int32_t k = 1; k <= 20; ++k)
            b.add(mm + "On" + number(k), &onOffType, 1.0f, "Mod On " + number(k));
        for (std::int32_t k = 1; k <= 20; ++k)
            b.add(mm + "Src" + number(k), &matrixSourceType, 0.0f, "Mod Src " + number(k));
        for (std::int32_t k = 1; k <= 20; ++k)
            b.add(mm + "Depth" + number(k), &biPercentType, 0.5f,
                  (mm == "MM" ? "MM Depth " : "MM 2 Depth ") + number(k));
        for (std::int32_t k = 1; k <= 20; ++k)
            b.add(mm + "Dst" + number(k), &matrixDestinationType, 0.0f, "Mod Dst " + number(k));
        for (std::int32_t k = 1; k <= 20; ++k)
            b.add(mm + "CtrlSrc" + number(k), &matrixControlSourceType, 0.0f, "Mod Ctrl Src " + number(k));
        for (std::int32_t k = 1; k <= 20; ++k)
            b.add(mm + "CtrlMod" + number(k), &biPercentType, 0.5f, "Mod Ctrl Mod " + number(k));
    }
    b.add("MWOn", &onOffType, 0.0f, "MW On");
    b.add("ATOn", &onOffType, 0.0f, "AT On");
    b.add("MWTarget", &routeTargetType, 0.0f, "MW Target");
    b.add("ATTarget", &routeTargetType, 0.0f, "AT Target");
    b.add("MWDepth", &biPercentType, 0.5f, "MW Depth");
    b.add("ATDepth", &biPercentType, 0.5f, "AT Depth");
    b.add("VibRate", &LfoParams::freeRateType, 0.7f, "Vib Rate");
    b.add("VibShape", &LfoParams::shapeType, 0.0f, "Vib Fade");
    b.add("VibSync", &onOffType, 0.0f, "Vib Sync");
    b.add("MPEOn", &onOffType, 0.0f, "MPE On");
    b.add("MPEMode", &mpeModeType, 0.0f, "MPE Mode");
    b.add("MPEChannels", &mpeChannelsType, 1.0f, "MPE Channels");
    b.add("MPEBendRange", &mpeBendType, 0.5f, "MPE Bend Range");
    b.add("MPEPressOn", &onOffType, 1.0f, "MPE Press On");
    b.add("MPEPressDest", &mpeDestinationType, 0.133f, "MPE Press Dest");
    b.add("MPEPressDepth", &biPercentType, 0.75f, "MPE Press Depth");
    b.add("MPECCOn", &onOffType, 1.0f, "MPE CC On");
    b.add("MPECCDest", &mpeDestinationType, 0.2f, "MPE CC Dest");
    b.add("MPECCDepth", &biPercentType, 0.75f, "MPE CC Depth");
    b.add("PolyMode", &polyModeType, 1.0f, "Poly Mode");
    b.add("GlideMode", &glideModeType, 0.0f, "Glide Mode");
    b.add("GlideTime", &envelopeTimeType, 0.25f, "Glide Time");
    b.add("GlideShape", &glideShapeType, 0.0f, "Glide Shape");
    b.add("GlideMax", &glideMaxType, 1.0f, "Glide Max");
    b.add("GlideTimeMode", &glideTimeModeType, 0.0f, "Glide Time Mode");
    b.add("Polyphonie", &voicesType, 1.0f);
    b.add("BendRangeDown", &bendRangeType, 0.5f, "PW Range Down");
    b.add("BendRangeUp", &bendRangeType, 0.5f, "PW Range Up");
    b.add("GlobalPitchShift", &tuneType, 0.5f, "Global Pitch");
    b.add("Oversampling", &oversamplingType, 0.0f);
    b.add("Unison", &onOffType, 0.0f);
    b.add("UnisonVoices", &unisonVoicesType, 1.0f, "Unison Voices");
    b.add("UnisonDetune", &percentType, 0.25f, "Unison Detune");
    b.add("UnisonSpread", &percentType, 1.0f, "Unison Spread");
    b.add("UnisonDelay", &percentType, 0.0f, "Unison Delay");
    b.add("UniRandDelay", &percentType, 0.0f, "Unison Rand Delay");
    b.add("AutoRandPhase", &onOffType, 1.0f, "Auto Rand Phase");
    // The eight lock rows and everything after them cause no work when they change: apply returns
    // early from LockOsc onwards. A row that needs handling has to be placed before this point or
    // be excluded from that test.
    for (const char* lock : {"Osc", "Filter", "ModMat", "Env", "Rand", "Mod", "FX", "Seq"})
        b.add(std::string("Lock") + lock, &onOffType, 0.0f, std::string("Lock ") + lock);
    // Spare rows: their stored defaults are kept as they were saved.
    const auto spare = [&](std::int32_t k) {
        float d = 0.0f;
        if ((k >= 11 && k <= 15) || (k >= 17 && k <= 19) || k == 27 || k == 28 || k == 37 || k == 38 ||
            (k >= 47 && k <= 49))
            d = 1.0f;
        else if (k == 16 || k == 25 || k == 26 || k == 35 || k == 36 || k == 45 || k == 46)
            d = 0.5f;
        b.add((k < 10 ? "Rsrvd0" : "Rsrvd") + number(k), &noneType, d, "-");
    };
    // These rows keep later numbers in place: two unused rows, nine spares and four more put
    // MacroName1 at 546 + 15 = 561. Removing one would shift the macro names and break the
    // asserted total of 578.
    b.add("Unused00", &noneType, 0.0f, "-");
    b.add("Unused01", &noneType, 0.0f, "-");
    for (std::int32_t k = 11; k <= 19; ++k)
        spare(k);
    for (std::int32_t k = 25; k <= 28; ++k)
        spare(k);
    for (std::int32_t k = 1; k <= 4; ++k)
        b.add("MacroName" + number(k), &macroNameType, 0.0f);
    for (std::int32_t k = 34; k <= 38; ++k)
        spare(k);
    for (std::int32_t k = 42; k <= 49; ++k)
        spare(k);
    return b.rows;
}

// Maps a shape to its row of oscillator labels. Shapes 0 to 8 share row 0 and the two poly shapes
// share row 4, so the offset changes from 8 to 9 after them: Formant, shape 11, gives row 3 and
// Physical, shape 14, gives row 5. An unknown shape gets row 11, whose labels are all null.
std::int32_t labelRow(std::int32_t shape) noexcept
{
    if (shape < 0 || shape >= P::numShapes)
        return 11;
    if (shape <= 8)
        return 0;
    if (shape <= 11)
        return shape - 8; // Waveshaper 1, 3 OP FM 2, Formant 3
    if (shape <= 13)
        return 4;     // Poly-Saw, Poly-Square
    return shape - 9; // Physical 5 .. Tuned Noise 10
}

// Returns true for a name that contains a slash, a backslash or two adjacent dots anywhere, or
// whose second character is a colon. The test is stricter than path rules need: a plain folder
// name such as \"A..B\" is refused as well. An empty name passes.
bool holdsPathEscape(const std::string& name) noexcept
{
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return true;
    if (name.find("..") != std::string::npos)
        return true;
    // A drive prefix ("C:") makes the rest absolute on some systems.
    return name.size() >= 2 && name[1] == ':';
}

// Accepts text both with and without a stated size. A size of 0 means the data is read up to its
// terminator, with a cap of 4096 characters; otherwise reading stops at the first zero byte or at
// size. Three bytes holding \"ab\" and a terminator give a string of length 2. data must not be
// null.
std::string textOf(const void* data, std::size_t size)
{
    const auto* chars = static_cast<const char*>(data);
    const std::size_t length = size == 0 ? strnlen(chars, 4096) : strnlen(chars, size);
    return std::string(chars, length);
}

} // namespace

// The table is built on the first call, and the language guarantees that concurrent first calls
// build it once. It is shared by all instances and stays unchanged afterwards, so the fixed types
// can be read from it at any time.
const kxParameterInfo* DeveroZorozaZ2Parameters::staticTable() noexcept
{
    static const std::vector<kxParameterInfo> table = buildTable();
    return table.data();
}

// Clamping lets any menu number in: a negative shape gets the Saw row and one past the end gets
// the Tuned Noise row.
const std::array<float, 7>& DeveroZorozaZ2Parameters::shapeDefaults(std::int32_t shape) noexcept
{
    return shapeDefaultRows[static_cast<std::size_t>(std::clamp(shape, 0, numShapes - 1))];
}

DeveroZorozaZ2Parameters::DeveroZorozaZ2Parameters(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    // Each instance needs its own copy because getParameterInfo overwrites the type of a row to
    // suit that instance's state.
    std::copy(staticTable(), staticTable() + NumParameters, descriptors.begin());
    for (ModLfoParams& m : modParams)
        m.clear();
    // Cleared before applyAllParameters, which may post a request for a stored preset; clearing
    // afterwards would lose it.
    for (auto& r : presetRequests)
        r.store(0);
    initParameters(descriptors.data(), NumParameters, NumParameters);
    // The patch has to be known before the values are applied, since the bend ranges and the MPE
    // zone are forwarded to it and are skipped while the pointer is null.
    ownerPatch = Q7Patch::getPatch(parent_);
    // Inside a constructor a virtual call stops at this class. Matrix and route rows sent out here
    // thus reach the empty matrixParameterChanged below, even if a derived class overrides it;
    // such a class has to apply those rows again itself.
    applyAllParameters();
}

DeveroZorozaZ2Parameters::~DeveroZorozaZ2Parameters() = default;

// Runs each stored value through setParameter so that the derived state matches the store. Bulk
// mode matters here: without it, the Shape rows would replace the stored oscillator parameters
// with the shape's defaults, and the step rows would reset the chosen preset to 0.
void DeveroZorozaZ2Parameters::applyAllParameters()
{
    // The former flag is restored rather than cleared, so a call made from within another bulk
    // load does not end that load's protection early.
    const bool wasBulk = bulkUpdate;
    bulkUpdate = true;
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    bulkUpdate = wasBulk;
}

// The store in kxDSP comes first because apply reads other rows, and this one through reapply,
// with getParameter. The item number is always taken from the fixed table type, not from the type
// currently shown, so it does not depend on whether getParameterInfo has been called. An index
// outside the table is ignored.
void DeveroZorozaZ2Parameters::setParameter(std::int64_t index, float value)
{
    if (index < 0 || index >= NumParameters)
        return;
    kxDSP::setParameter(index, value);
    const auto i = static_cast<std::int32_t>(index);
    const kxParameterType* type = staticTable()[i].type;
    apply(i, value, type != nullptr ? type->normalisedToIndex(value) : 0);
}

// Runs a row again with its stored value, through the complete setParameter path. apply uses it
// when a change to one row alters what another row's value means.
void DeveroZorozaZ2Parameters::reapply(std::int32_t index)
{
    setParameter(index, getParameter(index));
}

void DeveroZorozaZ2Parameters::matrixParameterChanged(std::int32_t, float, std::int32_t) {}

// Computes both readings of the same knob, so switching between time and rate needs no other
// source. The coefficient assumes one step per 32 samples: at 48000 Hz and 0.1 s there are 150
// steps, giving 1 - exp(-3.5 / 150), about 0.023. A zero time gives 1, which also avoids the
// division by zero. The result depends on internalRate, so a new rate requires another call.
void DeveroZorozaZ2Parameters::applyGlideTime()
{
    const float v = getParameter(GlideTime);
    Settings& s = derived;
    s.glideTime = envelopeTimeType.normalisedToValue(v);
    s.glideRate = glideRateType.normalisedToValue(v);
    s.glideCoefficient = s.glideTime > 0.0f ? 1.0f - std::exp(-3.5f / (internalRate * s.glideTime / 32.0f)) : 1.0f;
}

// Turns one stored value into derived state; v is the normalised value and n its item or integer
// under the fixed type. Regular blocks are decoded first by index arithmetic and return, and the
// switch handles the single rows. It may call setParameter again for dependent rows, so a new case
// must not create a cycle of rows that reapply each other.
void DeveroZorozaZ2Parameters::apply(std::int32_t index, float v, std::int32_t n)
{
    Settings& s = derived;
    // Level rows use the square of the knob as linear gain: the common default of 0.7 becomes
    // 0.49.
    const float squared = v * v;
    // Rows whose gain follows an On switch: the switch, then the gain it gates.
    const auto gated = [this](std::int32_t onSwitch, float gain) {
        // Reads the switch from the store, not from Settings. This works when the switch itself
        // changes, because setParameter has stored the new value before apply runs.
        return getParameter(onSwitch) > 0.0f ? gain : 0.0f;
    };

    if (index >= Macro1 && index < Tune1)
    {
        s.macros[static_cast<std::size_t>(index - Macro1)] = 2.0f * v - 1.0f;
        return;
    }
    if (index >= Env1Del && index < SlopeInitLev)
    {
        // Ten rows per envelope: index 117 gives (117 - 105) / 10 = 1 and remainder 2, the hold of
        // the second envelope.
        const std::int32_t e = (index - Env1Del) / 10;
        const auto ue = static_cast<std::size_t>(e);
        EnvelopeParams& env = envelopeParams[ue];
        // Attack, decay and release of all three envelopes and the delays of the first and third
        // are kept as raw values in Settings. These are the envelope rows the matrix has
        // destinations for; the other rows go directly into EnvelopeParams.
        switch ((index - Env1Del) % 10)
        {
        case 0:
            if (e == 1)
                env.setParameter(EnvelopeParams::Delay, v);
            else if (e == 0)
                s.env1Delay = v;
            else
                s.env3Delay = v;
            break;
        case 1: s.envAttack[ue] = v; break;
        case 2: env.setParameter(EnvelopeParams::Hold, v); break;
        case 3: s.envDecay[ue] = v; break;
        case 4: env.setParameter(EnvelopeParams::SustainLevel, v); break;
        case 5: env.setParameter(EnvelopeParams::SustainSlope, v); break;
        case 6: s.envRelease[ue] = v; break;
        // The remaining rows use just part of the target parameter's range. Keytrack covers 0.5 to
        // 1, attack velocity 0.5 to 0.75, and the curve runs backwards from 0.5 to 0, so its
        // default of 0.35 becomes 0.325.
        case 7: env.setParameter(EnvelopeParams::EnvKeytrack, 0.5f * v + 0.5f); break;
        case 8: env.setParameter(EnvelopeParams::AttackVel, 0.25f * v + 0.5f); break;
        default: env.setParameter(EnvelopeParams::HoldCurve, 0.5f - 0.5f * v); break;
        }
        return;
    }
    if (index >= Mod1Preset && index < Rand1Mode)
    {
        const std::int32_t m = (index - Mod1Preset) / ModLfoParams::NumParameters;
        const std::int32_t row = (index - Mod1Preset) % ModLfoParams::NumParameters;
        ModLfoParams& mod = modParams[static_cast<std::size_t>(m)];
        // A real preset choice only posts its item number, and a second choice made before idle
        // runs replaces the first. Choosing item 0 loads nothing and is passed on at once.
        if (row == ModLfoParams::Preset)
        {
            // The file is read by idle and applied by the next process, never here.
            if (v > 0.0f && n > 0)
                presetRequests[static_cast<std::size_t>(m)].store(n, std::memory_order_release);
            else
                mod.setParameter(ModLfoParams::Preset, v);
            return;
        }
        // A hand edit of the step data means the pattern no longer matches the named preset, so
        // the preset row goes back to 0. Rows before NumSteps, such as speed and smoothing, leave
        // the choice alone. In bulk mode this is skipped, or the lines of a loaded preset would
        // deselect that same preset.
        if (row >= ModLfoParams::NumSteps && !bulkUpdate)
            setParameter(modRow(m, ModLfoParams::Preset), 0.0f);
        mod.setParameter(row, v);
        return;
    }
    if (index >= Rand1Mode && index < LFO1Sync)
    {
        const std::int32_t r = (index - Rand1Mode) / 8;
        const std::int32_t row = (index - Rand1Mode) % 8;
        if (row == 7)
        {
            s.randomGlobal[static_cast<std::size_t>(r)] = v > 0.5f;
            return;
        }
        // The new mode must be in place before the rate is announced below, since the rate's type
        // is looked up from it. The announcement uses kxDSP::setParameter because the rate value
        // is unchanged and apply need not run for it.
        randomParams[static_cast<std::size_t>(r)].setParameter(row, v);
        // The rate's type follows the mode: hosts learn of it through the rate's own event.
        if (row == RandomModParams::Mode && getListener() != nullptr)
            kxDSP::setParameter(randRow(r, RandomModParams::Rate), getParameter(randRow(r, RandomModParams::Rate)));
        return;
    }
    if (index >= LFO1Sync && index < MMOn1to5)
    {
        lfoParams[static_cast<std::size_t>((index - LFO1Sync) / 5)].setParameter((index - LFO1Sync) % 5, v);
        return;
    }
    // Covers both matrices, the wheel and aftertouch routes and the MPE pressure and CC routes.
    // The vibrato rows and the MPE zone rows lie between the two ranges and are left to the switch
    // below.
    if ((index >= MMOn1to5 && index <= ATDepth) || (index >= MPEPressOn && index <= MPECCDepth))
    {
        matrixParameterChanged(index, v, n);
        return;
    }
    if (index >= LockOsc)
        return; // locks, spares and macro names are stored only

    switch (index)
    {
    case Tune1:
    case Tune2:
    {
        // The comparison yields 0 or 1 and serves as the oscillator index, a pattern repeated in
        // the cases below.
        const auto o = static_cast<std::size_t>(index == Tune2);
        s.tuneSemitones[o] = n;
        // 1.0594631 is the ratio of one semitone, so n = 12 gives about 2 and n = -12 about 0.5.
        s.tuneRatio[o] = std::pow(1.0594631f, static_cast<float>(n));
        break;
    }
    case Fine1:
    case Fine2:
        // The type returns cents, and 0.01 turns them into semitones: 50 cents become half a
        // semitone, a ratio of about 1.029.
        s.fineRatio[static_cast<std::size_t>(index == Fine2)] =
            std::pow(1.0594631f, fineType.normalisedToValue(v) * 0.01f);
        break;
    case PitchTrack1:
    case PitchTrack2: s.pitchTrack[static_cast<std::size_t>(index == PitchTrack2)] = 2.0f * v; break;
    case Shape1:
    case Shape2:
    {
        const std::int32_t o = index == Shape2 ? 1 : 0;
        const auto uo = static_cast<std::size_t>(o);
        const std::int32_t first = o == 0 ? O1_P1 : O2_P1;
        const std::int32_t old = s.shape[uo];
        s.shape[uo] = n;
        // Poly-Saw, Poly-Square, Physical and Electric, shapes 12 to 15, have no start phase to
        // show; getParameterInfo then gives the InitPhase row the empty type.
        s.phaseShown[uo] = n < 12 || n > 15;
        // A shape picked live loads its six default parameters and its wide switch through
        // setParameter, so they are stored like user edits. In a bulk load the stored parameters
        // belong to the saved sound and are only applied again.
        if (!bulkUpdate)
        {
            const std::array<float, 7>& d = shapeDefaults(n);
            for (std::int32_t p = 0; p < 6; ++p)
                setParameter(first + p, d[static_cast<std::size_t>(p)]);
            setParameter(o == 0 ? Wide1 : Wide2, d[6]);
        }
        else
        {
            for (std::int32_t p = 0; p < 6; ++p)
                reapply(first + p);
        }
        // The matrix curve for an oscillator's first parameter depends on whether the shape is
        // Electric. The flag is therefore raised only on entering or leaving that shape, not on a
        // change between two other shapes.
        if ((old == electricShape) != (n == electricShape))
            destinationRefresh.store(true, std::memory_order_release);
        reapply(o == 0 ? InitPhase1 : InitPhase2);
        break;
    }
    case InitPhase1:
    case InitPhase2:
        // The knob range up to 0.99 is stretched to a phase of 0 to 1, so 0.495 gives 0.5. The
        // last hundredth gives -1, which lies outside the phase range and can be told apart from a
        // real phase.
        s.startPhase[static_cast<std::size_t>(index == InitPhase2)] = v <= 0.99f ? v / 0.99f : -1.0f;
        break;
    case Sync2: s.sync2 = v > 0.5f; break;
    case FMOn2: s.fmOn2 = v > 0.5f; break;
    case FMExp2: s.fmExp2 = v > 0.5f; break;
    case SoftSync2: s.softSync2 = v; break;
    case FM2: s.fm2 = v; break;
    case FM2Offset: s.fm2Offset = v; break;
    // The switches keep no derived state of their own. Applying the level again recomputes the
    // gain through gated, which gives 0 for an off switch and the stored level again when it is
    // turned on.
    case Osc1On: reapply(Level1); break;
    case Sub1On: reapply(Sub1); break;
    case NoiseOn: reapply(Noise); break;
    case RingOn: reapply(RingMod); break;
    case Osc2On: reapply(Level2); break;
    case Sub2On: reapply(Sub2); break;
    case FiltFdbkOn: reapply(FiltFdbk); break;
    // The gains are indexed Osc1, Sub1, Ring, Noise, Osc2, Sub2, the same order as the matrix
    // destinations from Osc1Mix to Sub2Mix.
    case Level1: s.sourceGain[0] = gated(Osc1On, squared); break;
    case Sub1: s.sourceGain[1] = gated(Sub1On, squared); break;
    case RingMod: s.sourceGain[2] = gated(RingOn, squared); break;
    case Noise: s.sourceGain[3] = gated(NoiseOn, squared); break;
    case Level2: s.sourceGain[4] = gated(Osc2On, squared); break;
    case Sub2: s.sourceGain[5] = gated(Sub2On, squared); break;
    // Unlike the source levels, feedback is linear in the knob and reaches a gain of 16.
    case FiltFdbk: s.feedbackGain = gated(FiltFdbkOn, 16.0f * v); break;
    case Pan1: s.pan1 = v; break;
    case SubPan1: s.subPan1 = v; break;
    case RingPan: s.ringPan = v; break;
    case NoisePan: s.noisePan = v; break;
    case Pan2: s.pan2 = v; break;
    case SubPan2: s.subPan2 = v; break;
    case FiltFdbkPan: s.feedbackPan = v; break;
    case Filter1Pan: s.filter1Pan = v; break;
    case Filter2Pan: s.filter2Pan = v; break;
    case Wide1: s.wide1 = v > 0.5f; break;
    case RingWide: s.ringWide = v > 0.5f; break;
    case NoiseStereo: s.noiseStereo = v > 0.5f; break;
    case Wide2: s.wide2 = v > 0.5f; break;
    case SubLP1: s.subLowpassHz[0] = subLowpassType.normalisedToValue(v); break;
    case SubLP2: s.subLowpassHz[1] = subLowpassType.normalisedToValue(v); break;
    case RingModLP: s.ringLowpassHz = ringLowpassType.normalisedToValue(v); break;
    case SubShape1: s.subShape[0] = n; break;
    case SubShape2: s.subShape[1] = n; break;
    case NoiseColour: s.noiseColour = n; break;
    case FiltFdbkFilt: s.feedbackFilter = n; break;
    case Filter1Input: s.filter1Input = n; break;
    case Filter2Input: s.filter2Input = n; break;
    case Filter1EnvSel: s.filterEnvSelect[0] = n; break;
    case Filter2EnvSel: s.filterEnvSelect[1] = n; break;
    case PostSelect: s.postSelect = n; break;
    case FiltFdbkInv: s.feedbackInvert = v > 0.5f; break;
    case Filter1EnvInv: s.filterEnvInvert[0] = v > 0.5f; break;
    case Filter2EnvInv: s.filterEnvInvert[1] = v > 0.5f; break;
    case FiltFdbkHP: s.feedbackHighpass = v; break;
    case Filter1Mode:
    {
        s.filter1Mode = n;
        if (n > 12)
        {
            // Bell Q1, Q2, Q4, Q8 and "Inv Bell": (Q, gain constant).
            static constexpr float bells[5][2] = {{1.0f, 2.0f}, {2.0f, 3.0f}, {4.0f, 4.0f}, {8.0f, 6.0f}, {2.0f, 8.0f}};
            // Maps items 13 to 17 to rows 0 to 4, with the min keeping a larger n inside the
            // table. Bell Q8 is item 16 and takes row 3, a Q of 8 and a gain constant of 6. Other
            // modes leave the bell values as they were, so these are meaningful only while
            // filter1Mode is above 12.
            const auto b = static_cast<std::size_t>(std::min(n, 17) - 13);
            s.bellInverted = n == 17;
            s.bellQ = bells[b][0];
            s.bellGain = bells[b][1];
        }
        break;
    }
    // The cutoffs stay normalised here, in contrast to the sub and ring lowpass rows, which are
    // converted to Hz at once.
    case Filter1Cutoff: s.cutoff[0] = v; break;
    case Filter2Cutoff: s.cutoff[1] = v; break;
    case Filter1Reso: s.resonance[0] = v; break;
    case Filter2Reso: s.resonance[1] = v; break;
    case Filter1SVFMode: s.svfMode = v; break;
    case Filter1SVFBPX: s.svfBandpassMix = v; break;
    case Filter1Env: s.filterEnv[0] = v; break;
    case Filter2Env: s.filterEnv[1] = v; break;
    case Filter1InitClick: s.initClick = v; break;
    case Filter1KeyT:
        s.keyTrack[0] = 2.0f * v;
        reapply(Filter1Cutoff);
        break;
    case Filter2KeyT:
        s.keyTrack[1] = 2.0f * v;
        reapply(Filter2Cutoff);
        break;
    // Full velocity amount gives 7.6009, the same reach as matrix curve 5 at full depth, where (1
    // + 1) * 3.80045 is the factor. Half the knob gives a quarter of it, about 1.9.
    case Filter1Vel: s.velocityAmount[0] = squared * 7.6009f; break;
    case Filter2Vel: s.velocityAmount[1] = squared * 7.6009f; break;
    case Filter1Analog:
        // The two factors are reciprocal in both settings: 1 and 1, or 0.25 and 4.
        s.analogA = v > 0.0f ? 1.0f : 0.25f;
        s.analogB = v > 0.0f ? 1.0f : 4.0f;
        break;
    case FilterOut1: s.filterOut[0] = squared; break;
    case FilterOut2: s.filterOut[1] = squared; break;
    case PostLevel: s.postLevel = gated(PostOn, squared); break;
    case Filter2Mode:
        s.filter2Mode = n;
        // Set before the distortion row is applied again, because getParameterInfo uses this flag
        // to choose between the Overdrive names and the Soft, Medium and Hard names.
        s.sallen = n > 9;
        reapply(Filter2DistMode);
        break;
    case Filter2Dist:
        s.filter2Drive = v;
        // The offset keeps the scaled drive above zero: it runs from 0.05 to 2.05.
        s.filter2DriveScaled = 2.0f * v + 0.05f;
        break;
    case Filter2DistMode:
    {
        static constexpr float constants[3] = {0.8f, 0.4f, 0.01f};
        // The clamp guards the array index. Modes 0, 1 and 2 give the words 5, 4 and 3, so the
        // word falls as the mode rises.
        const std::int32_t m = std::clamp(n, 0, 2);
        s.filter2DistortionWord = 5 - m;
        s.filter2DistortionConstant = constants[m];
        break;
    }
    case Filt1On: reapply(Filter1Post); break;
    case Filt2On: reapply(Filter2Post); break;
    case PostOn: reapply(PostLevel); break;
    // The factor 2 makes the default knob of 0.7 give 0.98, close to unity. As with the sources,
    // an off filter switch forces 0.
    case Filter1Post: s.filterPost[0] = gated(Filt1On, 2.0f * squared); break;
    case Filter2Post: s.filterPost[1] = gated(Filt2On, 2.0f * squared); break;
    case VeloToAmp: s.veloToAmp = v; break;
    case MasterVol: s.masterGain = 1.5f * squared; break;
    case MixerDrive:
        // One knob drives three values. Gain rises with the square up to 4; asymmetry stays 0 up
        // to the middle and then climbs to 0.4; the dry blend fades in over the first twentieth,
        // so v = 0.02 gives 0.4 and anything from 0.05 upwards gives 1.
        s.driveGain = 4.0f * squared;
        s.driveAsymmetry = v > 0.5f ? 0.8f * (v - 0.5f) : 0.0f;
        s.driveDryBlend = v < 0.05f ? 20.0f * v : 1.0f;
        break;
    // Stored the other way round from the row: a post switch that is off means the drive comes
    // before the filters.
    case MixerDrivePost: s.preFilterDrive = v <= 0.5f; break;
    case SlopeInitLev: s.slopeInitLevel = 2.0f * v - 1.0f; break;
    case SlopeAtt: s.slopeAttackMs = 5000.0f * squared + 0.1f; break;
    case Slope1:
    case Slope2:
    {
        // u is 1 in the middle of the knob and 0 at both ends, so the slope is slowest at the
        // centre and fastest at the extremes, with the side giving the direction. At v = 0.75, u
        // is 0.5: slope 1 takes 100 + 7500 = 7600 ms and slope 2 takes 20 + 2500 = 2520 ms.
        const float u = 1.0f - std::fabs(2.0f * v - 1.0f);
        if (index == Slope1)
        {
            s.slope1Ms = 100.0f + 30000.0f * u * u;
            s.slope1Falling = v < 0.5f;
        }
        else
        {
            s.slope2Ms = 20.0f + 10000.0f * u * u;
            s.slope2Falling = v < 0.5f;
        }
        break;
    }
    case SpikeEnvMode:
        // The mode must be stored before the time is applied again, because the same knob means
        // milliseconds in mode 0 and oscillator periods in the others.
        s.spikeMode = n;
        reapply(SpikeEnvTime);
        break;
    case SpikeEnvTime:
        s.spikeTime = s.spikeMode == 0 ? spikeMsType.normalisedToValue(v) : spikePeriodsType.normalisedToValue(v);
        break;
    case VibSync: vibratoParams.setParameter(LfoParams::Sync, v); break;
    case VibRate: vibratoParams.setParameter(LfoParams::Rate, v); break;
    case VibShape: vibratoParams.setParameter(LfoParams::Shape, v); break;
    case MPEOn:
    case MPEMode:
    case MPEChannels:
        // The three rows share one case since the patch takes the zone as a whole. With MPE off it
        // receives zero channels, whatever the channel row says; the stored channel count survives
        // and is sent again once MPE is turned on. Each of these changes also requests a release
        // of all voices.
        if (index == MPEOn)
            s.mpeOn = v > 0.5f;
        else if (index == MPEMode)
            s.mpeUpperZone = v > 0.5f;
        else
            s.mpeChannels = n;
        if (ownerPatch != nullptr)
            ownerPatch->setMpeZone(s.mpeOn && s.mpeUpperZone, s.mpeOn ? s.mpeChannels : 0);
        releaseAllRequested = true;
        break;
    case MPEBendRange:
        if (ownerPatch != nullptr)
            ownerPatch->setMpePitchBendRange(n);
        break;
    case PolyMode:
        // Items 0 and 1 are the mono modes and only item 1 retriggers; item 2 is poly.
        s.mono = n < 2;
        s.retrigger = n == 1;
        releaseAllRequested = true;
        break;
    case GlideMode:
        // Set first because the four glide rows change their shown type with this mode: in
        // Seq-Legato the time is a percentage and the other three show no value.
        s.glideMode = n;
        reapply(GlideTime);
        reapply(GlideShape);
        reapply(GlideMax);
        reapply(GlideTimeMode);
        break;
    case GlideTime: applyGlideTime(); break;
    case GlideShape: s.glideShape = n; break;
    // Items 0 to 11 mean 1 to 12 semitones, item 12 means 24, and the last entry, Max, uses 1089.
    case GlideMax: s.glideMaxSemitones = n < 12 ? n + 1 : (n == 12 ? 24 : 1089); break;
    case GlideTimeMode:
        s.glideRateMode = v > 0.5f;
        reapply(GlideTime);
        break;
    case Polyphonie:
        s.voiceLimit = n;
        // The limit is passed on even in unison, where the changed voice count also calls for a
        // release of all voices.
        setVoiceLimit(n);
        if (s.unison)
            releaseAllRequested = true;
        break;
    case BendRangeDown:
    case BendRangeUp:
        // The patch owns the bend range, so nothing is kept in Settings. The normalised value is
        // forwarded as it is.
        if (ownerPatch != nullptr)
            ownerPatch->setParameter(index == BendRangeUp ? Q7Patch::BendRangeUp : Q7Patch::BendRangeDown, v);
        break;
    case GlobalPitchShift: s.transpose = n; break;
    case Oversampling:
    {
        // Auto, item 0, uses the same factor as the 4x entry.
        static constexpr std::int32_t factors[4] = {4, 1, 2, 4};
        s.oversampling = factors[std::clamp(n, 0, 3)];
        break;
    }
    case Unison:
        s.unison = v > 0.5f;
        releaseAllRequested = true;
        break;
    // Items 0 to 8 give 2 to 10 voices. Smart, item 9, comes out as 11, a value no numbered entry
    // produces.
    case UnisonVoices: s.unisonVoices = n + 2; break;
    case UnisonDetune: s.unisonDetune = v; break;
    case UnisonSpread: s.unisonSpread = v; break;
    case UnisonDelay: s.unisonDelay = v; break;
    case UniRandDelay: s.unisonRandomDelay = v; break;
    case AutoRandPhase: s.autoRandomPhase = v > 0.5f; break;
    default:
        // The oscillator parameters are stored unscaled, as their meaning depends on the shape.
        if (index >= O1_P1 && index <= O1_P6)
            s.oscillatorParameters[0][static_cast<std::size_t>(index - O1_P1)] = v;
        else if (index >= O2_P1 && index <= O2_P6)
            s.oscillatorParameters[1][static_cast<std::size_t>(index - O2_P1)] = v;
        break;
    }
}

// Names rows whose description can change while the instrument runs. For oscillator 1 a single
// range covers the start phase and the six parameters; oscillator 2 needs two tests because its
// sync and FM rows lie between them. The P rows keep their type but change their label with the
// shape, through oscillatorParameterLabel.
bool DeveroZorozaZ2Parameters::hasDynamicDescriptor(std::int64_t index)
{
    return (index >= InitPhase1 && index <= O1_P6) || index == InitPhase2 || (index >= O2_P1 && index <= O2_P6) ||
           index == Filter2DistMode || index == SpikeEnvTime || (index >= Mod1Preset && index < Rand1Mode) ||
           index == randRow(0, RandomModParams::Rate) || index == randRow(1, RandomModParams::Rate) ||
           index == LFO1Rate || index == LFO2Rate || index == VibRate || index == GlideTime;
}

// Works out the type a row should show now and writes it into this instance's descriptor before
// returning its address. The pointer stays valid for the life of the instance, but a later call
// for the same row can change what it points to, so the type should be fetched anew after a state
// change.
const kxParameterInfo* DeveroZorozaZ2Parameters::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= NumParameters)
        return kxDSP::getParameterInfo(index);
    const auto i = static_cast<std::int32_t>(index);
    const kxParameterType* fixed = staticTable()[i].type;
    const kxParameterType* type = fixed;
    const Settings& s = derived;
    const bool seqLegato = s.glideMode == glideSeqLegato;
    if (i == InitPhase1 || i == InitPhase2)
    {
        type = s.phaseShown[static_cast<std::size_t>(i == InitPhase2)] ? static_cast<const kxParameterType*>(&phaseType)
                                                                       : &noneType;
    }
    else if (i == Filter2DistMode)
    {
        type = s.sallen ? &sallenDistortionModeType : &distortionModeType;
    }
    else if (i == SpikeEnvTime)
    {
        type = s.spikeMode != 0 ? static_cast<const kxParameterType*>(&spikePeriodsType) : &spikeMsType;
    }
    else if (i >= Mod1Preset && i < Rand1Mode)
    {
        const std::int32_t m = (i - Mod1Preset) / ModLfoParams::NumParameters;
        const std::int32_t row = (i - Mod1Preset) % ModLfoParams::NumParameters;
        // The factory preset names apply only to a usable bank called \"Bank A\". readPresetFile
        // makes the same choice, so the name shown in the menu is also the name of the file that
        // is opened.
        const bool factoryNames =
            bankUsable[static_cast<std::size_t>(m)] && bankNames[static_cast<std::size_t>(m)] == "Bank A";
        const kxParameterType* own = modParams[static_cast<std::size_t>(m)].getParameterType(row, factoryNames);
        type = own != nullptr ? own : fixed;
    }
    else if (i >= Rand1Mode && i < LFO1Sync && (i - Rand1Mode) % 8 < 7)
    {
        // Only the first seven rows of the block reach this call, as Global is not a
        // RandomModParams row. A null answer falls back to the fixed table type.
        const kxParameterType* own =
            randomParams[static_cast<std::size_t>((i - Rand1Mode) / 8)].getParameterType((i - Rand1Mode) % 8);
        type = own != nullptr ? own : fixed;
    }
    else if (i == LFO1Rate || i == LFO2Rate)
    {
        type = lfoParams[static_cast<std::size_t>(i == LFO2Rate)].getParameterType(LfoParams::Rate);
    }
    else if (i == VibRate)
    {
        type = vibratoParams.getParameterType(LfoParams::Rate);
    }
    else if (i == GlideTime)
    {
        if (seqLegato)
            type = &percentType;
        else
            type = s.glideRateMode ? static_cast<const kxParameterType*>(&glideRateType) : &envelopeTimeType;
    }
    else if (i == GlideShape || i == GlideMax || i == GlideTimeMode)
    {
        type = seqLegato ? &noneType : fixed;
    }
    // The fixed type is the last resort, so a row never ends up with a null type unless the table
    // itself has one.
    descriptors[static_cast<std::size_t>(i)].type = type != nullptr ? type : fixed;
    return &descriptors[static_cast<std::size_t>(i)];
}

const char* DeveroZorozaZ2Parameters::oscillatorParameterLabel(std::int32_t oscillator,
                                                               std::int32_t parameter) const noexcept
{
    if (oscillator < 0 || oscillator > 1 || parameter < 0 || parameter > 5)
        return nullptr;
    // The array index is checked above and the shape is checked in labelRow, so an unknown shape
    // yields a null label instead of a read past the table. With Electric, shape 15, parameter 0
    // reads row 6 and gives \"Ampl\".
    return labelRows[labelRow(derived.shape[static_cast<std::size_t>(oscillator)])][parameter];
}

// --- LFO preset files

std::string DeveroZorozaZ2Parameters::presetPath(std::int32_t modulator, const char* presetName) const
{
    // Relies on contentFolder ending in a separator, which setData ensures. Folder \"Content/\",
    // bank \"Bank A\" and preset \"User B\" give \"Content/LFO/Bank A/User B.lfo\".
    return contentFolder + "LFO/" + bankNames[static_cast<std::size_t>(modulator)] + "/" + presetName + ".lfo";
}

// modulator must be 0 or 1, as it indexes the arrays directly; setData derives it from the key.
// The name is cut to 127 characters before it is checked, so the test sees exactly what would be
// stored.
void DeveroZorozaZ2Parameters::setBankName(std::int32_t modulator, const char* data, std::size_t size)
{
    const auto m = static_cast<std::size_t>(modulator);
    std::string name = textOf(data, size);
    if (name.size() > 127)
        name.resize(127);
    // The name comes from saved state: it may only name a folder inside the content folder's "LFO/".
    if (holdsPathEscape(name))
    {
        // A refused name also drops the previous one. The cleared flag then keeps both
        // createUserLfoFile and readPresetFile from forming a path until a usable name arrives.
        bankNames[m].clear();
        bankUsable[m] = false;
        return;
    }
    bankNames[m] = name;
    bankUsable[m] = true;
}

// Handles five keys and passes the rest to kxDSP. For its own keys it returns true even when the
// data is null or too short, in which case nothing changes.
bool DeveroZorozaZ2Parameters::setData(std::uint32_t key, const void* data, std::size_t size)
{
    switch (key)
    {
    case 579:
        if (data != nullptr)
        {
            // An empty text keeps the folder set before, and it must be tested before back() is
            // called, which is undefined on an empty string.
            std::string folder = textOf(data, size);
            if (folder.empty())
                return true;
            // Paths are formed by plain concatenation: without a closing separator "LFO/"
            // would land beside the folder instead of inside it.
            if (folder.back() != '/' && folder.back() != '\\')
                folder += '/';
            contentFolder = folder;
        }
        return true;
    case 580:
    case 581:
        if (data != nullptr && size >= sizeof(std::int32_t))
        {
            // Copied byte by byte because data carries no promise of alignment for an int.
            std::int32_t slot = 0;
            std::memcpy(&slot, data, sizeof slot);
            // The key selects the modulator: 580 is the first and 581 the second. Keys 582 and 583
            // do the same for the bank names.
            createUserLfoFile(static_cast<std::int32_t>(key - 580), slot);
        }
        return true;
    case 582:
    case 583:
        if (data != nullptr)
            setBankName(static_cast<std::int32_t>(key - 582), static_cast<const char*>(data), size);
        return true;
    default: return kxDSP::setData(key, data, size);
    }
}

void DeveroZorozaZ2Parameters::createUserLfoFile(std::int32_t modulator, std::int32_t slot)
{
    if (slot < 0 || slot > 7 || contentFolder.empty() || !bankUsable[static_cast<std::size_t>(modulator)])
        return;
    // Slots 0 to 7 become \"User A\" to \"User H\", so slot 2 opens \"User C\".
    const std::string name = std::string("User ") + static_cast<char>('A' + slot);
    // Creates the file or empties it; the bank folder must exist already.
    if (std::FILE* f = std::fopen(presetPath(modulator, name.c_str()).c_str(), "w"))
        std::fclose(f);
}

// Reads a preset file into the modulator's pending list without touching any parameter. It may run
// only while the list's state is 0, which idle checks first. Every early return leaves the count
// at 0, and idle then does not publish the list.
void DeveroZorozaZ2Parameters::readPresetFile(std::int32_t modulator, std::int32_t item)
{
    const auto m = static_cast<std::size_t>(modulator);
    PendingPreset& pending = pendingPresets[m];
    pending.count = 0;
    if (contentFolder.empty() || !bankUsable[m])
        return;
    const kxParameterType* menu = modParams[m].getParameterType(ModLfoParams::Preset, bankNames[m] == "Bank A");
    std::int32_t items = 0;
    const char* const* names = menu->getStringList(&items);
    // Item 0 stands for no preset and has no file. The upper test guards the name lookup, since
    // the list in use can differ from the fixed type that produced the item number.
    if (item <= 0 || item >= items)
        return;
    std::FILE* f = std::fopen(presetPath(modulator, names[item]).c_str(), "r");
    if (f == nullptr)
        return;
    // Offsets in the file count from NumSteps, not from the start of the block. For the first
    // modulator the base is 149, so the line \"Param 3: 0.5\" sets row 152, LoopEnd; for the
    // second it sets 196.
    const std::int32_t base = modRow(modulator, ModLfoParams::NumSteps);
    char line[256];
    // The count is tested before reading, so the fixed arrays cannot overflow and lines beyond the
    // maximum are left unread.
    while (pending.count < maximumPresetLines && std::fgets(line, sizeof line, f) != nullptr)
    {
        std::int32_t offset = -1;
        float value = -1.0f;
        // Offset and value start at -1 and are set again for each line, so nothing carries over
        // from the line before. The range test below is written in negated form so that a NaN,
        // which fails every comparison, is skipped too.
        const int converted = std::sscanf(line, "Param %d: %f", &offset, &value);
        // Normalised values only: a negative value or one above 1 is skipped, like a line
        // without a value; offsets may reach past the block, never past the table.
        if (converted < 2 || offset < 0 || offset >= NumParameters - base || !(value >= 0.0f && value <= 1.0f))
            continue;
        pending.indices[static_cast<std::size_t>(pending.count)] = base + offset;
        pending.values[static_cast<std::size_t>(pending.count)] = value;
        ++pending.count;
    }
    std::fclose(f);
}

// Does the file work outside audio processing. A pending list belongs to idle while its state is 0
// and to applyPendingPresets while it is 1, so the two never use the list at the same time and
// need no lock.
void DeveroZorozaZ2Parameters::idle()
{
    for (std::int32_t m = 0; m < 2; ++m)
    {
        const auto um = static_cast<std::size_t>(m);
        // A list the audio thread has not taken yet keeps the new request for a later idle.
        if (pendingPresets[um].state.load(std::memory_order_acquire) != 0)
            continue;
        // Takes the request and clears it in one step, so a choice made during the read is kept
        // for a later idle. If the file turns out to be missing or holds no valid line, the
        // request is spent and the current steps remain.
        const std::int32_t item = presetRequests[um].exchange(0, std::memory_order_acq_rel);
        if (item <= 0)
            continue;
        readPresetFile(m, item);
        // Written last, with release order, so that a reader that sees 1 also sees the complete
        // list.
        if (pendingPresets[um].count > 0)
            pendingPresets[um].state.store(1, std::memory_order_release);
    }
    kxDSP::idle();
}

// Moves finished lists into the parameters. Values pass through setParameter and so are stored and
// applied like any others.
void DeveroZorozaZ2Parameters::applyPendingPresets() noexcept
{
    for (PendingPreset& pending : pendingPresets)
    {
        if (pending.state.load(std::memory_order_acquire) != 1)
            continue;
        const bool wasBulk = bulkUpdate;
        // Bulk mode keeps the step rows from setting the preset row back to 0 while that very
        // preset is being loaded.
        bulkUpdate = true;
        for (std::int32_t k = 0; k < pending.count; ++k)
            setParameter(pending.indices[static_cast<std::size_t>(k)], pending.values[static_cast<std::size_t>(k)]);
        bulkUpdate = wasBulk;
        pending.count = 0;
        // Must come after the last use of the list: from here on idle may overwrite it with the
        // next preset.
        pending.state.store(0, std::memory_order_release);
    }
}

} // namespace Fenn::Q7M
