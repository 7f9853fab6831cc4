// The common parameter block of the library's Q7Synth instruments: 192 descriptors,
// their types, and the types that follow the instrument's current settings.
#include <array>
#include <cstdio>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "dsplib/patch/synth/Q7EnvelopeTimeSync.h"
#include "dsplib/patch/synth/Q7Synth.h"

namespace Fenn::Q7M {

namespace {

/** Curve percent of a stage that rises: +100 at 0, -100 at 1, so the shown bend keeps its look. */
class ReversedPercentType : public kxParameterTypeFloat
{
public:
    ReversedPercentType() : kxParameterTypeFloat("%.0f", "%", -100.0f, 100.0f) {}

    // 0 gives 100, 0.25 gives 50 and 1 gives -100. It has to remain the mirror of
    // textToNormalised, or a value typed in as shown would change.
    float normalisedToValue(float value) const override { return 100.0f - 200.0f * value; }
    // The base class works on the rising scale, so both the current value and the result are
    // mirrored. Typing 50 gives 0.75 there and 0.25 here, which normalisedToValue shows as 50
    // again. If the base hands its second argument back, the caller gets current unchanged.
    float textToNormalised(const char* text, float current) const override
    {
        return 1.0f - kxParameterTypeFloat::textToNormalised(text, 1.0f - current);
    }
};

// Types of the common block, shared by every instrument and built on first use.
struct CommonTypes
{
    // Descriptors refer to these members by address, so they have to stay in place for as long as
    // a descriptor is in use; types() sees to that.
    kxParameterTypeOnOff onOff;
    Q7EnvelopeTime envTime{100.0f};
    // updateDynamicType swaps this type with envTime when a sync switch changes. The stored 0 to 1
    // number stays the same, and only its reading changes.
    Q7EnvelopeTimeSync envTimeSync{800.0f};
    kxParameterTypePercent percent;
    kxParameterTypeFloat bipolarPercent{"%+.0f", "%", -100.0f, 100.0f};
    ReversedPercentType reversedPercent;
    kxParameterTypeFloat percent200{"%.0f", "%", 0.0f, 200.0f};
    // The middle of this range is 100, which is where PitchKeytrack starts with its default of
    // 0.5.
    kxParameterTypeFloat keytrackPercent{"%.2f", "%", -100.0f, 300.0f};
    kxParameterTypedB levelDb{"%+.1f", "dB", -100.0f, 0.0f, "-Inf"};
    kxParameterTypedB gainDb{"%+.1f", "dB", -100.0f, 12.0f, "-Inf"};
    kxParameterTypeSquared sensitivityDb{"%.1f", "dB", 0.0f, 96.0f};
    kxParameterTypeNote note{0, 127};
    kxParameterTypeInt fade{"%d", "", 0, 127, 12};
    kxParameterTypeInt velocity{"%d", "", 1, 126, 12};
    kxParameterTypeInt octaves{"%+d", "oct", -4, 8, 1};
    kxParameterTypeInt semitones{"%+d", "semi", -12, 24, 1};
    kxParameterTypeBiSquared fineCents{"%+.1f", "cents", -100.0f, 100.0f};
    kxParameterTypeSquared detuneCents{"%.1f", "cents", 0.0f, 100.0f};
    kxParameterTypePan pan{"LCR", 200.0f};
    kxParameterTypeOff123 anyVoices{"Any", 0, 256};
    kxParameterTypeOff123 unisonVoices{"Off", 0, 8};
    kxParameterTypeExp cutoff{"Hz", "%.0f", 20.0f, 40000.0f};
    kxParameterTypeExp fadeTime{"s", "%.3f", 0.001f, 1.0f};
    kxParameterTypeString offOn{"Off|On", -1};
    kxParameterTypeString priority{"Last|First|Lowest|Highest", -1};
    kxParameterTypeString keyPoly{"Any|1|2|3|4", -1};
    kxParameterTypeString voicePriority{"Low|Normal|High", -1};
    kxParameterTypeString glide{"Off|Legato|On", -1};
    kxParameterTypeString filter{"OFF|LP24|LP18|LP12|LP6|BP24|BP12|HP24|HP12|EQ", -1};
    kxParameterTypeString velocityCurve{"Inverse|Linear|Normal|Squared|Cubed|dB", -1};
};

// Built at the first call and kept until the program ends, so pointers to its members may be
// stored. The language makes the first call of such a static thread-safe.
const CommonTypes& types()
{
    static const CommonTypes shared;
    return shared;
}

/** Names and labels of the matrix entries, written once ("ModSource1", "Source 1"...). */
struct MatrixTexts
{
    // Room for 80 entries, five columns of 16 slots, so ModMatrix::numParameters must not exceed
    // 80. The longest name, ModModifier16, takes 14 bytes with its terminator.
    char names[80][16];
    char labels[80][16];
};

// The position in this list is the stage number used throughout: it is added to FiltInitLevel or
// AmpInitLevel, indexes the labels, types and defaults, and is tested as a bare number in
// isTimeStage, isCurveStage and updateDynamicType. A new or moved stage means changing all of
// them.
constexpr const char* envelopeStageNames[22] = {
    "InitLevel",    "Attack",     "AttackVel",   "AttackCurve", "AttackLevel", "Hold",       "HoldVel", "HoldCurve",
    "HoldLevel",    "Decay",      "DecayVel",    "DecayCurve",  "Sustain",     "SustainVel", "Release", "ReleaseVel",
    "ReleaseCurve", "ReleaseKey", "EnvKeytrack", "VelSens",     "VelCurve",    "Sync"};

constexpr const char* filterEnvelopeLabels[22] = {
    "Filt Env Init Level",    "Filt Env Attack",      "Filt Env Attack Vel", "Filt Env Attack Curve",
    "Filt Env Attack Level",  "Filt Env Hold",        "Filt Env Hold Vel",   "Filt Env Hold Curve",
    "Filt Env Hold Level",    "Filt Env Decay",       "Filt Env Decay Vel",  "Filt Env Decay Curve",
    "Filt Env Sustain Level", "Filt Env Sustain Vel", "Filt Env Release",    "Filt Env Release Vel",
    "Filt Env Release Curve", "Filt Env Release Key", "Filt Env Keytrack",   "Filt Env Vel Sens",
    "Filt Env Vel Curve",     "Filt Env Sync"};

// Follows the same 22 positions as the names above.
constexpr const char* ampEnvelopeLabels[22] = {"Init Level",       "Attack",
                                               "Attack Vel",       "Attack Curve",
                                               "Attack Level",     "Hold",
                                               "Hold Vel",         "Hold Curve",
                                               "Hold Level",       "Decay",
                                               "Decay Vel",        "Decay Curve",
                                               "Sustain Level",    "Sustain Vel",
                                               "Release",          "Release Vel",
                                               "Release Curve",    "Release Key",
                                               "Amp Env Keytrack", "Vel Sens",
                                               "Vel Curve",        "Amp Env Tempo Sync"};

// The order has to match the consecutive codes after Mod3On and Mod4On as well as lfoLabels,
// lfoTypes and lfoDefaults, since one index s serves them all.
constexpr const char* lfoStageNames[10] = {"On",    "Mode", "Sync",       "Rate",        "Trig",
                                           "Delay", "Fade", "RandomRate", "RandomDepth", "RandomStart"};
constexpr const char* lfoLabels[10] = {"On",    "Mode", "Sync",        "Rate",         "Key Trig",
                                       "Delay", "Fade", "Random Rate", "Random Depth", "Random Start"};

struct CommonTable
{
    std::array<kxParameterInfo, Q7Synth::NumCommon> entries{};
    // Composed names and labels (the envelope and LFO names the block spells out).
    char envelopeNames[2][22][24] = {};
    // The longest texts, such as Mod3RandomStart and LFO3 Random Start, fit in 24 bytes with space
    // left; snprintf would cut a longer one short instead of writing past the end.
    char lfoNames[2][10][24] = {};
    char lfoLabelTexts[2][10][24] = {};
    MatrixTexts matrix{};
};

// Filled once by a lambda that runs at the first call, and constant from then on. It holds the
// starting types; types that follow the settings are written to each instrument's
// commonDescriptors instead.
const CommonTable& table()
{
    static const CommonTable built = [] {
        const CommonTypes& t = types();
        CommonTable b;
        // Writes to the slot of the code it is given, so the order of the calls below is free. The
        // code is not checked against the array's size, and a second call for the same code
        // replaces the first.
        auto set = [&b](std::int32_t c, const char* name, const char* label, const kxParameterType* type,
                        float defaultValue, const char* help = nullptr, std::int32_t group = 0) {
            b.entries[static_cast<std::size_t>(c)] = {name, label, type, help, c, group, defaultValue, 0};
        };
        using S = Q7Synth;
        set(S::MidiMute, "MidiMute", "MIDI Mute", &t.onOff, 0.0f, "Part receives MIDI events");
        set(S::KeyLow, "KeyLow", "Key Range Low", &t.note, 0.0f);
        set(S::KeyLowFade, "KeyLowFade", "Key Fade Low", &t.fade, 0.0f);
        set(S::KeyHigh, "KeyHigh", "Key Range High", &t.note, 1.0f);
        set(S::KeyHighFade, "KeyHighFade", "Key Fade High", &t.fade, 0.0f);
        set(S::VelLow, "VelLow", "Vel Range Low", &t.velocity, 0.0f);
        set(S::VelLowFade, "VelLowFade", "Vel Fade Low", &t.fade, 0.0f);
        set(S::VelHigh, "VelHigh", "Vel Range High", &t.velocity, 1.0f);
        set(S::VelHighFade, "VelHighFade", "Vel Fade High", &t.fade, 0.0f);
        set(S::Mono, "Mono", "Mono", &t.offOn, 0.0f);
        set(S::MonoMode, "MonoMode", "Mono Mode", &t.priority, 0.0f);
        set(S::Legato, "Legato", "Legato", &t.offOn, 0.0f, "Don't retrigger voice when playing mono legato");
        set(S::KeyPoly, "KeyPoly", "Key Poly", &t.keyPoly, 0.0f, "Limit simultaneous voices per key");
        set(S::MaxPoly, "MaxPoly", "Max Poly", &t.anyVoices, 0.0f, "Limit total voices used by part");
        set(S::Priority, "Priority", "Priority", &t.voicePriority, 0.5f, "Low priority voices are stolen first");
        set(S::UnisonVoices, "UnisonVoices", "Unison Voices", &t.unisonVoices, 0.0f);
        set(S::UnisonDetune, "UnisonDetune", "Unison Detune", &t.detuneCents, 0.5f);
        set(S::UnisonPan, "UnisonPan", "Unison Pan", &t.percent, 0.5f);
        set(S::DelaySync, "DelaySync", "Delay Sync", &t.onOff, 0.0f, "Sync note-on delay time to tempo");
        set(S::Delay, "Delay", "Delay", &t.envTime, 0.0f, "Delay before voice starts playing");
        set(S::Octave, "Octave", "Octave", &t.octaves, 0.5f);
        set(S::Semitones, "Semitones", "Semitones", &t.semitones, 0.5f);
        set(S::Cents, "Cents", "Fine Tune", &t.fineCents, 0.5f);
        set(S::PitchKeytrack, "PitchKeytrack", "Keytrack", &t.keytrackPercent, 0.5f);
        set(S::PitchBend, "PitchBend", "Pitch Bend", &t.onOff, 1.0f, "Receive pitch bend (range specified in patch)");
        set(S::GlideMode, "GlideMode", "Glide Mode", &t.glide, 0.0f);
        set(S::GlideTime, "GlideTime", "Glide Time", &t.envTime, 0.25f);
        set(S::FilterMode, "FilterMode", "Filter Mode", &t.filter, 0.0f);
        set(S::Cutoff, "Cutoff", "Cutoff", &t.cutoff, 1.0f);
        set(S::Resonance, "Resonance", "Resonance", &t.percent, 0.0f);
        set(S::FilterKeytrack, "FilterKeytrack", "Filter Keytrack", &t.percent200, 0.5f);
        set(S::FilterRootKey, "FilterRootKey", "Filter Keytrack Root", &t.note, 0.475f,
            "Pivot point for filter keytracking");
        set(S::FilterVelSens, "FilterVelSens", "Filter Vel Sens", &t.bipolarPercent, 0.5f);
        set(S::FilterEnvDepth, "FilterEnvDepth", "Filt Env Depth", &t.percent, 0.0f);
        set(S::FilterEnvInvert, "FilterEnvInvert", "Filt Env Invert", &t.onOff, 0.0f);
        set(S::FiltEnvOn, "FiltEnvOn", "Filt Env", &t.onOff, 1.0f);

        // Both envelopes share the 22-stage layout; only names, two defaults and the
        // sync help differ.
        const kxParameterType* stageTypes[22] = {
            &t.levelDb,        &t.envTime,        &t.bipolarPercent, &t.bipolarPercent, &t.levelDb,
            &t.envTime,        &t.bipolarPercent, &t.bipolarPercent, &t.levelDb,        &t.envTime,
            &t.bipolarPercent, &t.bipolarPercent, &t.levelDb,        &t.bipolarPercent, &t.envTime,
            &t.bipolarPercent, &t.bipolarPercent, &t.bipolarPercent, &t.bipolarPercent, &t.sensitivityDb,
            &t.velocityCurve,  &t.onOff};
        // These are stored 0 to 1 numbers, read through the stage's type: 0.5 on a bipolar
        // percentage is 0 %. The attack curve's 0.25 reads as +50 %, because the default attack
        // rises from level 0 to 1 and so gets the reversed type.
        const float stageDefaults[22] = {0.0f, 0.0f, 0.5f, 0.25f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.5f, 0.5f,
                                         0.0f, 0.0f, 0.5f, 0.25f, 0.5f, 0.0f, 0.5f, 0.5f, 1.0f, 0.4f, 0.0f};
        // One pass fills stage s of both envelopes, which needs the 22 codes after FiltInitLevel
        // and after AmpInitLevel to be consecutive and in the same order.
        for (std::int32_t s = 0; s < 22; ++s)
        {
            std::snprintf(b.envelopeNames[0][s], sizeof b.envelopeNames[0][s], "Filt%s", envelopeStageNames[s]);
            std::snprintf(b.envelopeNames[1][s], sizeof b.envelopeNames[1][s], "Amp%s", envelopeStageNames[s]);
            // The amp envelope departs from the shared defaults at 12, 14 and 19: sustain 1.0
            // instead of 0, release 0.158 instead of 0.25 and velocity sensitivity 0.5 instead of
            // 1.0. With sustain at 0, a held note would fade away after its decay.
            float ampDefault = stageDefaults[s];
            if (s == 12)
                ampDefault = 1.0f;
            else if (s == 14)
                ampDefault = 0.158f;
            else if (s == 19)
                ampDefault = 0.5f;
            set(S::FiltInitLevel + s, b.envelopeNames[0][s], filterEnvelopeLabels[s], stageTypes[s], stageDefaults[s],
                s == 21 ? "Sync filter envelope times to tempo" : nullptr);
            set(S::AmpInitLevel + s, b.envelopeNames[1][s], ampEnvelopeLabels[s], stageTypes[s], ampDefault,
                s == 21 ? "Sync amp envelope times to tempo" : nullptr);
        }
        set(S::Level, "Level", "Level", &t.gainDb, 0.5f);
        set(S::Pan, "Pan", "Pan", &t.pan, 0.5f);
        set(S::Redamper, "Redamper", "Re-damper", &t.onOff, 0.0f, "Sustain pedal makes release use decay time");
        set(S::Overlap, "Overlap", "Voice Mute Fadeout", &t.fadeTime, 0.0f,
            "Fade-out time when a voice is stolen or muted");
        set(S::OneShot, "OneShot", "One-Shot", &t.onOff, 0.0f, "Bypass Amp Env Sustain and Release phases");
        set(S::OneShotAbove, "OneShotAbove", "One-Shot Above", &t.note, 0.0f,
            "One-shot mode works above specified key");

        // The rate entry starts with the free type; updateDynamicType replaces it in the
        // instrument's own descriptors with whatever getRateType returns.
        const kxParameterType* lfoTypes[10] = {&t.onOff,
                                               &ModulatorParams::modeType(),
                                               &t.onOff,
                                               &ModulatorParams::freeRateType(),
                                               &ModulatorParams::retriggerType(),
                                               &ModulatorParams::timeType(),
                                               &ModulatorParams::timeType(),
                                               &t.percent,
                                               &t.percent200,
                                               &t.percent};
        const float lfoDefaults[10] = {1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (std::int32_t l = 0; l < 2; ++l)
            for (std::int32_t s = 0; s < 10; ++s)
            {
                // The loop counts from 0 but the names from 3, so l 0 gives Mod3On and l 1 gives
                // Mod4On. The name says Mod where the label says LFO.
                std::snprintf(b.lfoNames[l][s], sizeof b.lfoNames[l][s], "Mod%d%s", l + 3, lfoStageNames[s]);
                std::snprintf(b.lfoLabelTexts[l][s], sizeof b.lfoLabelTexts[l][s], "LFO%d %s", l + 3, lfoLabels[s]);
                set((l == 0 ? S::Mod3On : S::Mod4On) + s, b.lfoNames[l][s], b.lfoLabelTexts[l][s], lfoTypes[s],
                    lfoDefaults[s]);
            }

        // The column order has to agree with the matrix's parameter order and with ModAmountColumn
        // and ModDepthColumn, because i % 5 selects both text and type.
        constexpr const char* columnNames[5] = {"ModSource", "ModModifier", "ModAmount", "ModDest", "ModDepth"};
        constexpr const char* columnLabels[5] = {"Source", "Modifier", "Amount", "Dest", "Depth"};
        ModMatrix defaults;
        for (std::int32_t i = 0; i < ModMatrix::numParameters; ++i)
        {
            // Parameters run row by row: i 7 gives slot 2 and column 2, so the name is ModAmount2
            // and the label Amount 2.
            const std::int32_t slot = i / 5 + 1;
            const std::int32_t k = i % 5;
            std::snprintf(b.matrix.names[i], sizeof b.matrix.names[i], "%s%d", columnNames[k], slot);
            std::snprintf(b.matrix.labels[i], sizeof b.matrix.labels[i], "%s %d", columnLabels[k], slot);
            // Amount and depth start at 0.5, which is 0 % on the bipolar scale, so a fresh row has
            // no depth. The other three columns start at 0, the low end of their type.
            const bool percentColumn = k == S::ModAmountColumn || k == S::ModDepthColumn;
            set(S::ModSource1 + i, b.matrix.names[i], b.matrix.labels[i],
                percentColumn ? &t.bipolarPercent : defaults.getParameterType(i), percentColumn ? 0.5f : 0.0f);
        }

        set(S::Mod3Name, "Mod3Name", nullptr, nullptr, 0.0f, nullptr, kxGroupText);
        set(S::Mod3Data, "Mod3Data", nullptr, nullptr, 0.0f);
        set(S::Mod4Name, "Mod4Name", nullptr, nullptr, 0.0f, nullptr, kxGroupText);
        set(S::Mod4Data, "Mod4Data", nullptr, nullptr, 0.0f);
        set(S::FiltEnvName, "FiltEnvName", nullptr, nullptr, 0.0f, nullptr, kxGroupText);
        set(S::AmpEnvName, "AmpEnvName", nullptr, nullptr, 0.0f, nullptr, kxGroupText);
        return b;
    }();
    return built;
}

/** Whether the envelope stage s (0..21) is a time entry, and the curve entries. */
constexpr bool isTimeStage(std::int32_t s)
{
    // Attack, hold, decay and release: the entries whose type depends on the envelope's sync
    // switch.
    return s == 1 || s == 5 || s == 9 || s == 14;
}
constexpr bool isCurveStage(std::int32_t s)
{
    // Attack, hold and decay curves. The release curve, stage 16, is left out and keeps the plain
    // bipolar type whatever the levels are.
    return s == 3 || s == 7 || s == 11;
}

} // namespace

// Gives the shared starting descriptor, whose type does not follow this instrument's settings;
// getParameterInfo gives the one that does. An index out of range returns null.
const kxParameterInfo* Q7Synth::getCommonDescriptor(std::int32_t c) noexcept
{
    if (c < 0 || c >= NumCommon)
        return nullptr;
    return &table().entries[static_cast<std::size_t>(c)];
}

// The common block sits in the middle of an instrument's parameters: its main ones come first,
// then the block, then the rest of its own. With an ownMainCount of 10, index 12 gives 2, while
// index 5 and index 10 + NumCommon both give -1.
std::int32_t Q7Synth::commonIndex(std::int64_t index) const noexcept
{
    const std::int64_t c = index - ownMainCount;
    return c >= 0 && c < NumCommon ? static_cast<std::int32_t>(c) : -1;
}

// Tells which parameters can change their type while the instrument runs. It has to cover each
// case that updateDynamicType handles, because getParameterInfo asks here first and otherwise
// leaves the type alone.
bool Q7Synth::hasDynamicDescriptor(std::int64_t index)
{
    const std::int32_t c = commonIndex(index);
    if (c < 0)
        return false;
    // The matrix range ends just before Mod3Name, so this relies on the matrix codes being the
    // last ones ahead of the text entries.
    if (c == Delay || c == Mod3Rate || c == Mod4Rate || (c >= ModSource1 && c < Mod3Name))
        return true;
    // For a code outside both envelopes s means nothing and may be negative; the envelope test
    // below keeps it from counting.
    const std::int32_t s = c >= AmpInitLevel && c < Redamper ? c - AmpInitLevel : c - FiltInitLevel;
    const bool envelope = (c >= FiltInitLevel && c < Level) || (c >= AmpInitLevel && c < Redamper);
    return envelope && (isTimeStage(s) || isCurveStage(s));
}

// Changes the type in this instrument's own descriptor and leaves the shared table alone. It reads
// stored values for the envelope stages, so values must exist; getParameterInfo checks that before
// calling.
void Q7Synth::updateDynamicType(std::int32_t c) noexcept
{
    const CommonTypes& t = types();
    kxParameterInfo& info = commonDescriptors[c];
    if (c == Delay)
    {
        // The cast gives both branches of the conditional a common pointer type; the two classes
        // would not convert to each other by themselves.
        info.type = delaySync ? static_cast<const kxParameterType*>(&t.envTimeSync) : &t.envTime;
        return;
    }
    if (c == Mod3Rate || c == Mod4Rate)
    {
        info.type = (c == Mod3Rate ? lfo3Params : lfo4Params).getRateType();
        return;
    }
    if (c >= ModSource1 && c < Mod3Name)
    {
        // A null answer keeps the type the descriptor already has, so the entry does not lose its
        // type.
        if (const kxParameterType* type = getModMatrixParameterType(c - ModSource1))
            info.type = type;
        return;
    }
    const bool amp = c >= AmpInitLevel && c < Redamper;
    const std::int32_t first = amp ? AmpInitLevel : FiltInitLevel;
    const std::int32_t s = c - first;
    // Codes outside the two envelopes end here unchanged. The upper limit matters for codes beyond
    // the filter envelope, for which first is still FiltInitLevel.
    if (s < 0 || s >= 22)
        return;
    if (isTimeStage(s))
    {
        // Stage 21 is the sync switch of the same envelope, so the filter and amp envelopes change
        // between free and synced times independently.
        const bool synced = storedValue(first + 21) >= 0.5f;
        info.type = synced ? static_cast<const kxParameterType*>(&t.envTimeSync) : &t.envTime;
    }
    else if (isCurveStage(s))
    {
        // A rising stage shows its bend the other way round: the curve entry's sign then
        // reads as it looks. Attack rises from the initial level, hold from the attack
        // level, decay from the hold level to the sustain level.
        const std::int32_t from = s == 3 ? 0 : (s == 7 ? 4 : 8);
        // The level a stage moves to sits right after its curve entry: 4, 8 and 12 for curves 3, 7
        // and 11, against starting levels 0, 4 and 8. Equal levels do not count as rising. When
        // the direction flips, a stored 0.25 changes its reading between +50 and -50 while the
        // number stays put.
        const bool rising = storedValue(first + s + 1) > storedValue(first + from);
        info.type = rising ? static_cast<const kxParameterType*>(&t.reversedPercent) : &t.bipolarPercent;
    }
}

// Finds the descriptor for an index over the instrument's whole parameter list, and brings its
// type up to date on the way. A pointer into the common block stays the same between calls, but
// its type may change at a later call, so ask again after a setting has changed.
const kxParameterInfo* Q7Synth::getParameterInfo(std::int64_t index)
{
    if (parameterTable == nullptr || index < 0 || index >= numParameters)
        return nullptr;
    if (index < ownMainCount)
        return &parameterTable[index];
    const std::int32_t c = commonIndex(index);
    // parameterTable holds the instrument's own entries without a gap, so an index past the common
    // block is moved down by the block's size. With 10 main entries, index 10 + NumCommon reads
    // entry 10.
    if (c < 0)
        return &parameterTable[index - NumCommon];
    // Without a values array there are no settings to follow, so the descriptor is returned with
    // the type it has.
    if (values && hasDynamicDescriptor(index))
        updateDynamicType(c);
    return &commonDescriptors[c];
}

// Writes the values array directly and does nothing else here: changeCounter is not touched, so it
// does not by itself bring a sounding voice up to date.
void Q7Synth::resetToDefaults()
{
    if (!values)
        return;
    // getParameterInfo may choose types from half-reset values during this loop. That does no
    // harm, as the loop uses the default alone and the type is chosen again at the next query.
    for (std::int64_t i = 0; i < numParameters; ++i)
        if (const kxParameterInfo* info = getParameterInfo(i))
            values[i] = info->defaultValue;
}

// Turns a stored 0 to 1 value into the step number of a switch or list. It uses the shared
// descriptor, so the answer does not depend on whether this instrument's types have been
// refreshed.
std::int32_t Q7Synth::storedStep(std::int32_t c) const noexcept
{
    const kxParameterInfo* info = getCommonDescriptor(c);
    // The text and data entries at the end of the block have no type; they give 0, as does a code
    // out of range.
    return info && info->type ? info->type->normalisedToIndex(storedValue(c)) : 0;
}

// Takes an index counted from ModSource1, so 0 is the source of the first row and 5 the source of
// the second. updateDynamicType gets its matrix types through here.
const kxParameterType* Q7Synth::getModMatrixParameterType(std::int32_t i)
{
    return modMatrix.getParameterType(i);
}

} // namespace Fenn::Q7M
