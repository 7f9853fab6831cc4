/*
 * Fills an instrument's descriptor table and holds the parameter types its rows point to. The
 * constructor first gives each row a numbered placeholder, then overwrites the rows block by block
 * through two small lambdas, with indices computed by the row helpers of the header. As its last
 * step it hands the finished rows to buildShared, which on the first run in the process samples
 * the cutoff curve and joins the labels into the target menu. The type objects are shared by all
 * instances, except the sample menu, which is a member.
 */
#include "dsplib/instruments/fm6/FM6Parameters.h"

#include <mutex>
#include <string>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/instruments/shared/NamedValueDisplay.h"

namespace Fenn::Q7M::FM6 {

namespace {

using P = FM6Parameters;

const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");
const kxParameterTypeInt semitoneType("%+d", "Semitones", -48, 96, 12);
const kxParameterTypeInt centType("%+d", "Cents", -50, 100, 10);
const kxParameterTypeInt noteCountType("%d", "Notes", 2, 14, 1);
const kxParameterTypePan panType("LCR");
const kxParameterTypePercent percentType;
// Separate objects of the same percent type for the rows a host may tell apart.
const kxParameterTypePercent scalingType;
const kxParameterTypePercent pulseWidthType;
const kxParameterTypePercent amountType;
const kxParameterTypePercent rangeType;
const kxParameterTypeBiPercent biPercentType;
const kxParameterTypeOnOff onOffType;
const kxParameterTypeFloat ratioType("%02.4f", "", 0.0f, 64.0f);
const kxParameterTypeFloat offsetType("%3.2f", "", -9999.0f, 9999.0f);
const kxParameterTypeFloat formantType("%.2f", "", 0.0f, 10.0f);
const kxParameterTypeFloat timeScaleType("%3.2f", "%", 10.0f, 100.0f);
const kxParameterTypeFloat stretchType("%3.2f", "%", 100.0f, 400.0f);
const kxParameterTypeSquared delayTimeType("%.2f", "ms", 0.0f, 15000.0f);
const kxParameterTypeSquared attackTimeType("%.2f", "ms", 0.5f, 10000.0f);
const kxParameterTypeSquared decayTimeType("%.2f", "ms", 1.0f, 10000.0f);
const kxParameterTypeSquared releaseTimeType("%.2f", "ms", 10.0f, 5000.0f);
const kxParameterTypeSquared rampTimeType("%.2f", "ms", 10.0f, 10000.0f);
const kxParameterTypeSquared glideTimeType("%.2f", "ms", 0.0f, 2000.0f);
const kxParameterInterpolated<kxParameterTypeExp> cutoffType("Hz", nullptr, 55.0f, 20000.0f);
const kxParameterInterpolated<kxParameterTypeExp> resonanceType("", "%.1f", 0.707f, 20.0f);
const kxParameterInterpolated<kxParameterTypeExp> lfoRate("Hz", "%.2f", 0.1f, 50.0f);
const SpecialParameterDisplay<kxParameterTypeSquared, 1> decayOffType({1.0f}, {"OFF"}, "%.2f", "ms", 10.0f, 5000.0f);

// The 36 items stand in the order of the source numbers of FM6Matrix, for example Env1 at 11, Lfo1
// at 27 and Note at 29. Inserting or moving an item would break that match.
const kxParameterTypeString sourceMenu(
    "None|Mod Wheel|Expression|Breath Control|CC4|CC68|CC65 (FS2)|CC66|Channel Pressure|Poly Aftertouch|Pitch "
    "Bend|Env1|Env2|Env3|Env4|Env5|Env6|Ramp1|Ramp2|Macro1|Macro2|Macro3|Macro4|Macro5|Macro6|Macro7|Macro8|Lfo1|"
    "Lfo2|Note|Velocity1|Velocity2|Random1|Random2|NoteCount1|NoteCount2",
    -1);
// Same order as FM6Matrix::Polarity, from Bipolar at 0 to Unipolar (reverse) at 3.
const kxParameterTypeString polarityMenu("Bipolar|Unipolar|Bipolar (scaled)|Unipolar (reverse)", -1);
// Item numbers are the case numbers of FM6Matrix::shape, with OFF at 0 falling to its default
// branch, which returns x unchanged. The Sine item is case 7, a polynomial S-curve, and DoubleSine
// applies that curve twice.
const kxParameterTypeString shaperMenu(
    "OFF|Square|Cubic|InvSquare|InvCubic|SquareRoot|CubeRoot|Sine|DoubleSine|"
    "Quantize0025|Quantize0050|Quantize0075|Quantize2550|Quantize5075|Quantize75100",
    -1);
const kxParameterTypeString envModeMenu("DADSR|LOOP|ONE-SHOT", -1);
// The 18 items run parallel to the divisions array in the header: item 11, "4", belongs to 1.0 and
// item 17, "16", to 4.0.
const kxParameterTypeString tempoSyncMenu("OFF|8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
// The same list without OFF, so item i belongs to divisions[i + 1]: "4" is item 10 here and its
// entry is number 11. An index taken from one menu must not be used with the other.
const kxParameterTypeString lfoDivisionMenu("8/4|7/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
// Follows the wave constants of FM6Lfo, RampUp at 0 to Random2 at 6.
const kxParameterTypeString lfoTypeMenu("RAMP UP|RAMP DOWN|TRIANGLE|SINE|SQUARE|RND1|RND2", -1);
const kxParameterTypeString filterMenu(
    "OFF|LP4|LP3|LP2|LP1|BP2|BP4|HP2+LP1|HP3+LP1|HP4|HP3|HP2|HP1|BR2|BR4|BR2+LP1|"
    "BR2+LP2|HP1+BR2|BP2+BR2|HP1+LP2|HP1+LP3|AP3|AP3+LP1|HP1+AP3",
    -1);
// Follows the mode constants of FM6NoteCounter: Wrap 0, Random 1, PingPong 2.
const kxParameterTypeString counterModeMenu("Wrap|Random|Ping Pong", -1);
// Items "2" to "7" sit at the index equal to their number; Legato is 0, Retrigger 1 and Poly 8.
const kxParameterTypeString polyphonyMenu("Legato|Retrigger|2|3|4|5|6|7|Poly", -1);
// The empty items hold the places of effects this menu does not offer, so an effect has the same
// number in all three effect menus: Tube Drive is 18 and Compressor 21 in each. Removing an empty
// item would renumber everything after it.
const kxParameterTypeString busEffectMenu(
    "Off|Chorus||Ensemble|Tremolo|Delay||Multitap Delay|Highpass||EQ (3 bands)|"
    "Phaser|Phase (vintage)||Flanger (vintage)||||Tube Drive|||Compressor||"
    "Expander||||",
    -1);
const kxParameterTypeString fullEffectMenu(
    "Off|Chorus|MultiChorus|Ensemble|Tremolo|Delay|Tape Delay|Multitap Delay|Highpass|EQ (Parametric)|EQ (3 "
    "bands)|Phaser|Phase (vintage)|Flanger|Flanger (vintage)|Amp Sim|TalkBox|FuzzWah|Tube Drive|Overdrive|"
    "Decimator|Compressor|Maximizer|Expander|Enhancer|Reverb|Spring Reverb|Gated Reverb",
    -1);
// Leaves places 15, 20 and 25 empty, where the full menu has Amp Sim, Decimator and Reverb.
const kxParameterTypeString secondGlobalEffectMenu(
    "Off|Chorus|MultiChorus|Ensemble|Tremolo|Delay|Tape Delay|Multitap Delay|Highpass|EQ (Parametric)|EQ (3 "
    "bands)|Phaser|Phase (vintage)|Flanger|Flanger (vintage)||TalkBox|FuzzWah|Tube Drive|Overdrive||Compressor|"
    "Maximizer|Expander|Enhancer||Spring Reverb|Gated Reverb",
    -1);

// The menu is created empty on first use and keeps its address from then on. The constructor
// relies on this: it stores the address in the slot rows before buildShared has put any items in.
kxParameterTypeString& mutableTargetMenu()
{
    static kxParameterTypeString menu("", 0);
    return menu;
}

std::once_flag sharedOnce;
float cutoffPoints[102];

/** The once-per-process parts: the cutoff curve's points and the target menu's items. */
void buildShared(const kxParameterInfo* rows)
{
    // Instances built at the same time on several threads wait here until the first one has
    // finished. Later instances skip the body, so the items come from the labels of the first
    // table, and rows is read during this call alone.
    std::call_once(sharedOnce, [rows] {
        // The qualified call runs the exponential type's own conversion even if the interpolating
        // wrapper overrides it, so the points lie on the real curve.
        for (int j = 0; j <= 100; ++j)
            cutoffPoints[j] = cutoffType.kxParameterTypeExp::normalisedToValue(static_cast<float>(j) * 0.01f);
        // Gives point 100 a right-hand neighbour: a lookup that blends entries i and i + 1 at 100
        // % reads index 101 and still gets the end value.
        cutoffPoints[101] = cutoffPoints[100];
        std::string items;
        // Menu item i is the label of row i, which is also the matrix target number. A label
        // containing "|" would split into two items and shift all later ones.
        for (std::int32_t i = 0; i < P::ModulatedCount; ++i)
        {
            if (i > 0)
                items += '|';
            items += rows[i].label;
        }
        mutableTargetMenu().setItems(items.c_str(), -1);
    });
}

} // namespace

const kxParameterType& FM6Parameters::lfoRateType()
{
    return lfoRate;
}
const kxParameterType& FM6Parameters::lfoDivisionType()
{
    return lfoDivisionMenu;
}
// The very object the envelope Release rows use; it has the same limits of 10 and 5000 ms as the
// type with the OFF display.
const kxParameterType& FM6Parameters::sampleDecayType()
{
    return releaseTimeType;
}
const kxParameterType& FM6Parameters::sampleDecayOffType()
{
    return decayOffType;
}
// Empty until the first FM6Parameters has been constructed.
const kxParameterTypeString& FM6Parameters::targetMenu()
{
    return mutableTargetMenu();
}
// Holds zeros until the first FM6Parameters has been constructed, so an instance must exist before
// the table is read.
const float* FM6Parameters::cutoffTable()
{
    return cutoffPoints;
}

// Returns a complete row, so the caller has to pass the row's own index and group; assigning the
// result replaces both.
kxParameterInfo FM6Parameters::emptyEffectRow(std::int32_t index, std::int32_t group)
{
    return {"--", "--", &percentType, "", index, group, 0.0f, 0};
}

// The sample menu starts without items and is filled later through sampleMenu(). The rows keep
// pointers to strings in pool and to samples, so the table is tied to the lifetime and address of
// this object.
FM6Parameters::FM6Parameters() : samples(nullptr, 0)
{
    // Every row starts as its number with the percent type; the blocks below fill it in.
    for (std::int32_t i = 0; i < NumParameters; ++i)
    {
        // The number serves as name and label at first. Rows filled through generated keep it as
        // their name, so the first operator's ratio row is named "22" while its label reads Ratio
        // with the number 1.
        const char* number = pool.addNumbered("", static_cast<std::uint64_t>(i));
        rows[i] = {number, number, &percentType, "", i, 53, 0.0f, 0};
    }
    // Sets the name as well as the label, from literals that need no pool. The index stays as the
    // loop above wrote it.
    auto fixed = [this](std::int32_t i, const char* name, const char* label, const kxParameterType* type, float def,
                        std::int32_t group) {
        rows[i].name = name;
        rows[i].label = label;
        rows[i].type = type;
        rows[i].defaultValue = def;
        rows[i].group = group;
    };
    // Leaves the name alone, which is the difference from fixed; changing that would rename most
    // of the table.
    auto generated = [this](std::int32_t i, const char* label, const kxParameterType* type, float def,
                            std::int32_t group) {
        rows[i].label = label;
        rows[i].type = type;
        rows[i].defaultValue = def;
        rows[i].group = group;
    };

    fixed(MasterLevel, "MasterLevel", "Global Level", &levelType, 0.25f, 53);
    fixed(MasterTranspose, "MasterTranspose", "Transpose", &semitoneType, 0.5f, 53);
    fixed(MasterTune, "MasterTune", "Tune", &centType, 0.5f, 53);
    fixed(MasterPan, "MasterPan", "Global Pan", &panType, 0.5f, 53);
    fixed(Bus1Pan, "Bus1Pan", "Bus1 Pan", &panType, 0.5f, 53);
    fixed(Bus2Pan, "Bus2Pan", "Bus2 Pan", &panType, 0.5f, 53);
    fixed(Bus3Pan, "Bus3Pan", "Bus3 Pan", &panType, 0.5f, 53);
    fixed(FmScaling, "FmScaling", "FM Scaling", &scalingType, 0.5f, 53);
    for (std::int32_t n = 0; n < 8; ++n)
        generated(Macro1 + n, pool.addNumbered("Macro ", static_cast<std::uint64_t>(n + 1)), &percentType, 0.0f, 53);
    // Defaults are normalised values: 1.0 puts the cutoff at the top of its range, 20000 Hz, and
    // 0.0 puts the resonance at 0.707.
    fixed(Filter1Cutoff, "Filter1Cutoff", "Cutoff1", &cutoffType, 1.0f, 10);
    fixed(Filter1Resonance, "Filter1Resonance", "Res1", &resonanceType, 0.0f, 10);
    fixed(Filter1Drive, "Filter1Drive", "Drive1", &percentType, 0.0f, 10);
    fixed(Filter2Cutoff, "Filter2Cutoff", "Cutoff2", &cutoffType, 1.0f, 11);
    fixed(Filter2Resonance, "Filter2Resonance", "Res2", &resonanceType, 0.0f, 11);
    fixed(Filter2Drive, "Filter2Drive", "Drive2", &percentType, 0.0f, 11);

    // Operator k fills 14 consecutive rows from 22 + 14 * k and uses k as its group. The second
    // operator's Level is row 22 + 14 + 4 = 40.
    for (std::int32_t k = 0; k < numOperators; ++k)
    {
        const auto n = static_cast<std::uint64_t>(k + 1);
        auto op = [&](std::int32_t row, const char* label, const kxParameterType* type, float def) {
            generated(operatorRow(k, row), label, type, def, k);
        };
        // 0.015625 is 1/64, the share that a ratio of 1 takes of the 0 to 64 range.
        op(OpRatio, pool.addNumbered("Ratio", n), &ratioType, 0.015625f);
        // 0.5 is the middle of -9999 to 9999, an offset of 0.
        op(OpOffset, pool.addNumbered("Offset", n), &offsetType, 0.5f);
        op(OpPW, pool.addNumbered("PW", n), &pulseWidthType, 0.0f);
        op(OpFormant, pool.addNumbered("Formant", n), &formantType, 0.0f);
        op(OpLevel, pool.addNumbered("Level", n), &percentType, 1.0f);
        op(OpMix1, pool.addNumbered("Mix1-", n), &percentType, 1.0f);
        op(OpMix2, pool.addNumbered("Mix2-", n), &percentType, 0.0f);
        op(OpMix3, pool.addNumbered("Mix3-", n), &percentType, 0.0f);
        // j counts from 1 for the label, hence the - 1 in the row: operator 2 with j = 3 lands on
        // row 22 + 14 + 8 + 2 = 46.
        for (std::uint64_t j = 1; j <= 4; ++j)
            op(OpFM1 + static_cast<std::int32_t>(j) - 1, pool.addNumberedPair("FM", n, j), &biPercentType, 0.5f);
        op(OpFMShaping, pool.addNumbered("FM Shaping-", n), &percentType, 0.0f);
        op(OpFMFiltering, pool.addNumbered("FM Filtering-", n), &percentType, 0.5f);
    }
    // Each LFO has its rows in two places: five modulatable ones from 78 + 5 * l and three
    // switches from 428 + 3 * l, beyond the modulation targets. For the second LFO that makes
    // Speed row 83 and Type row 431.
    for (std::int32_t l = 0; l < 2; ++l)
    {
        const auto n = static_cast<std::uint64_t>(l + 1);
        generated(lfoRow(l, LfoSpeed), pool.addNumberedWithSuffix("LFO", n, " Speed"), &lfoRate, 0.5f, 12);
        generated(lfoRow(l, LfoPhase), pool.addNumberedWithSuffix("LFO", n, " Phase"), &percentType, 0.0f, 12);
        generated(lfoRow(l, LfoLevel), pool.addNumberedWithSuffix("LFO", n, " Level"), &percentType, 1.0f, 12);
        generated(lfoRow(l, LfoDelay), pool.addNumberedWithSuffix("LFO", n, " Delay"), &delayTimeType, 0.0f, 12);
        generated(lfoRow(l, LfoFadein), pool.addNumberedWithSuffix("LFO", n, " Fadein"), &delayTimeType, 0.0f, 12);
        const std::int32_t t = Lfo1Type + 3 * l;
        generated(t, pool.addNumberedWithSuffix("LFO", n, " Type"), &lfoTypeMenu, 0.0f, 12);
        generated(t + 1, pool.addNumberedWithSuffix("LFO", n, " Sync"), &onOffType, 0.0f, 12);
        generated(t + 2, pool.addNumberedWithSuffix("LFO", n, " Global"), &onOffType, 0.0f, 12);
        // Ramp rows start at 208, the matrix's partialLimit, so a partial evaluation leaves them
        // alone.
        const std::int32_t r = Ramp1 + 3 * l;
        generated(r, pool.addNumberedWithSuffix("Ramp", n, " Time"), &rampTimeType, 0.0f, 13);
        generated(r + 1, pool.addNumberedWithSuffix("Ramp", n, " Curve"), &biPercentType, 0.5f, 13);
        generated(r + 2, pool.addNumberedWithSuffix("Ramp", n, " Global"), &onOffType, 0.0f, 13);
    }
    fixed(SampleLevel, "SampleLevel", "Sample Level", &percentType, 1.0f, 47);
    fixed(SampleMix1, "SampleMix1", "Sample Mix1", &percentType, 0.5f, 47);
    fixed(SampleMix1 + 1, "SampleMix2", "Sample Mix2", &percentType, 0.0f, 47);
    fixed(SampleMix1 + 2, "SampleMix3", "Sample Mix3", &percentType, 0.0f, 47);
    fixed(GlobalEnvDelay, "GlobalEnvDelay", "Env Delay Scale", &percentType, 1.0f, 53);
    fixed(GlobalEnvAttack, "GlobalEnvAttack", "Env Attack Scale", &percentType, 1.0f, 53);
    fixed(GlobalEnvDecay1, "GlobalEnvDecay1", "Env Decay1 Scale", &percentType, 1.0f, 53);
    fixed(GlobalEnvDecay1Level, "GlobalEnvDecay1Level", "Env Decay1 Level Scale", &percentType, 1.0f, 53);
    fixed(GlobalEnvDecay2, "GlobalEnvDecay2", "Env Decay2 Scale", &percentType, 1.0f, 53);
    fixed(GlobalEnvSustain, "GlobalEnvSustain", "Env Sustain Scale", &percentType, 1.0f, 53);
    fixed(GlobalEnvRelease, "GlobalEnvRelease", "Env Release Scale", &percentType, 1.0f, 53);

    struct EnvelopeRowText
    {
        const char* prefix;
        const kxParameterType* type;
        float def;
    };
    // The entries must stay in the order of EnvelopeRow, because j selects both the text and the
    // row. A dropped entry would still compile and leave null pointers in the last one.
    const EnvelopeRowText envelopeTexts[EnvelopeRows] = {
        {"Delay", &delayTimeType, 0.0f},       {"Attack", &attackTimeType, 0.0f},
        {"Decay1", &decayTimeType, 0.0f},      {"Decay1 Level", &percentType, 0.5f},
        {"Decay2", &decayTimeType, 0.5f},      {"Sustain", &percentType, 0.5f},
        {"Release", &releaseTimeType, 0.5f},   {"Attack Curve", &percentType, 0.0f},
        {"Decay1 Curve", &percentType, 0.0f},  {"Decay2 Curve", &percentType, 0.0f},
        {"Release Curve", &percentType, 0.0f}, {"Time Scale", &timeScaleType, 1.0f},
    };
    // Envelope e takes 12 rows from 99 + 12 * e and group 4 + e, while its mode and sync rows lie
    // apart at 414 + 2 * e. The third envelope's Delay is row 123, its EnvMode row 418.
    for (std::int32_t e = 0; e < numEnvelopes; ++e)
    {
        const auto n = static_cast<std::uint64_t>(e + 1);
        for (std::int32_t j = 0; j < EnvelopeRows; ++j)
            generated(envelopeRow(e, j), pool.addNumbered(envelopeTexts[j].prefix, n), envelopeTexts[j].type,
                      envelopeTexts[j].def, 4 + e);
        generated(EnvMode1 + 2 * e, pool.addNumbered("EnvMode", n), &envModeMenu, 0.0f, 4 + e);
        generated(EnvMode1 + 2 * e + 1, pool.addNumbered("TempoSync", n), &tempoSyncMenu, 0.0f, 4 + e);
    }
    const char* const modLabels[numEffectSlots] = {"Effect1 Mod", "Effect2 Mod", "Effect3 Mod", "Global Effect1 Mod",
                                                   "Global Effect2 Mod"};
    const char* const typeLabels[numEffectSlots] = {"Effect1", "Effect2", "Effect3", "Global Effect1",
                                                    "Global Effect2"};
    // Slots 0 to 2 offer the reduced bus list; the two global slots have longer lists that differ
    // from each other.
    const kxParameterType* const typeMenus[numEffectSlots] = {&busEffectMenu, &busEffectMenu, &busEffectMenu,
                                                              &fullEffectMenu, &secondGlobalEffectMenu};
    for (std::int32_t s = 0; s < numEffectSlots; ++s)
    {
        generated(EffectMod1 + s, modLabels[s], &percentType, 0.0f, 48 + s);
        generated(EffectType1 + s, typeLabels[s], typeMenus[s], 0.0f, 48 + s);
        // Gives all 36 places of the slot the "--" row. The last one, slot 4 with i = 35, is 443 +
        // 144 + 35 = 622, directly before NoteCounterRange1.
        for (std::int32_t i = 0; i < rowsPerEffect; ++i)
            rows[effectRow(s, i)] = emptyEffectRow(effectRow(s, i), 48 + s);
        generated(FxEnable1 + s, pool.addNumberedWithSuffix("FX", static_cast<std::uint64_t>(s + 1), " Enable"),
                  &onOffType, 1.0f, 48 + s);
    }
    // A slot's settings are spread over four blocks: the amount at 176 + s, six rows from 222 + 6
    // * s, the shaper at 632 + s and its amount at 664 + s. The defaults make a new slot idle,
    // since it is disabled and its source is None, which FM6Matrix::evaluate skips.
    for (std::int32_t s = 0; s < numSlots; ++s)
    {
        const auto n = static_cast<std::uint64_t>(s + 1);
        const std::int32_t group = 14 + s;
        generated(ModulationAmount1 + s, pool.addNumbered("Modulation Amount", n), &amountType, 1.0f, group);
        generated(slotRow(s, SlotSource), pool.addNumbered("Source", n), &sourceMenu, 0.0f, group);
        // 7 / 222 stands for item 7 of the 222 targets, the label of row 7, "FM Scaling". Adding a
        // modulation target changes the divisor and with it the meaning of this value.
        generated(slotRow(s, SlotTarget), pool.addNumbered("Target", n), &mutableTargetMenu(), 7.0f / 222.0f, group);
        generated(slotRow(s, SlotEnabled), pool.addNumbered("Enabled", n), &onOffType, 0.0f, group);
        generated(slotRow(s, SlotMin), pool.addNumbered("Min", n), &rangeType, 0.0f, group);
        generated(slotRow(s, SlotMax), pool.addNumbered("Max", n), &rangeType, 1.0f, group);
        generated(slotRow(s, SlotType), pool.addNumbered("Type", n), &polarityMenu, 0.0f, group);
        generated(Shaper1 + s, pool.addNumbered("Shaper", n), &shaperMenu, 0.0f, group);
        generated(ShapingAmount1 + s, pool.addNumbered("Shaping Amount", n), &percentType, 1.0f, group);
    }
    fixed(GlideTime, "GlideTime", "GlideTime", &glideTimeType, 0.0f, 46);
    fixed(GlideLegatoMode, "GlideLegatoMode", "GlideLegato", &onOffType, 1.0f, 46);
    fixed(GlideEnabled, "GlideEnabled", "GlideEnable", &onOffType, 0.0f, 46);
    fixed(SampleTranspose, "SampleTranspose", "Sample Transpose", &semitoneType, 0.5f, 47);
    fixed(SampleFineTune, "SampleFineTune", "Sample FineTune", &centType, 0.5f, 47);
    fixed(SamplePitchKeyTrack, "SamplePitchKeyTrack", "Sample KeyTrack", &percentType, 1.0f, 47);
    // The default 1.0 is the special value that decayOffType displays as "OFF".
    fixed(SampleDecay, "SampleDecay", "Sample Decay/Release", &decayOffType, 1.0f, 47);
    fixed(SampleVelSense, "SampleVelSense", "Sample Vel", &percentType, 0.0f, 47);
    fixed(Filter1Type, "Filter1Type", "Filter1", &filterMenu, 0.0f, 10);
    fixed(Filter2Type, "Filter2Type", "Filter2", &filterMenu, 0.0f, 11);
    fixed(VelocityScaling1, "VelocityScaling1", "VelCurve1", &biPercentType, 0.5f, 53);
    fixed(VelocityScaling2, "VelocityScaling2", "VelCurve2", &biPercentType, 0.75f, 53);
    // Points to this instance's own menu, so filling it leaves other instruments' lists untouched.
    fixed(SampleLayerSample, "SampleLayerSample", "Sample", &samples, 0.0f, 47);
    fixed(SampleLayerLooped, "SampleLayerLooped", "Sample Looped", &onOffType, 0.0f, 47);
    fixed(NoteCounterRange1, "NoteCounterRange1", "NoteCounter1 Range", &noteCountType, 0.0f, 53);
    fixed(NoteCounterRange2, "NoteCounterRange2", "NoteCounter2 Range", &noteCountType, 0.2f, 53);
    fixed(NoteCounterMode1, "NoteCounterMode1", "NoteCounter1 Mode", &counterModeMenu, 0.0f, 53);
    fixed(NoteCounterMode2, "NoteCounterMode2", "NoteCounter2 Mode", &counterModeMenu, 1.0f, 53);
    fixed(Polyphony, "Polyphony", "Polyphony", &polyphonyMenu, 0.75f, 53);
    // Just the first operator starts enabled.
    for (std::int32_t k = 0; k < numOperators; ++k)
        generated(OpEnabled1 + k, pool.addNumbered("OpEnabled", static_cast<std::uint64_t>(k + 1)), &onOffType,
                  k == 0 ? 1.0f : 0.0f, k);
    fixed(GlobalEnvelopeTimeStretch, "GlobalEnvelopeTimeStretch", "Env Time Stretch", &stretchType, 0.0f, 53);
    rows[GlobalEnvelopeTimeStretch].help = "%";
    // Has to come after the blocks above: the target menu is made from the labels of rows 0 to
    // 221, and a row not yet filled would appear there as its bare number.
    buildShared(rows);
}

} // namespace Fenn::Q7M::FM6
