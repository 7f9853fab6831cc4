// The OBSynth's parameter table, its types and what each parameter does: the voices'
// derived values, the modulation routing, the arpeggiator and the step sequence that lives
// in rows 288..713.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <thread>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"
#include "dsplib/instruments/shared/NamedValueDisplay.h"
#include "dsplib/instruments/shared/ParameterTypeStringStepSeqNote.h"
#include "dsplib/instruments/shared/SynthDivisions.h"

namespace Fenn::Q7M {

using P = OBSynth;
using S = OBSynthSettings;

namespace {

// The list of the envelopes' sync rows: the divisions with "OFF" put in front, which moves them up
// by one item. syncSeconds() takes that 1 off again before it reads the division table. The string
// is static so that the pointer from c_str() handed to Types::sync stays valid as long as the type
// does.
const std::string& syncItems()
{
    static const std::string items = std::string("OFF|") + synthDivisionItems;
    return items;
}

/** The types of the table, one set for the process, built at first use. */
struct Types
{
    // The string lists and ranges below are half of a contract: the code further down works with
    // item numbers, so adding or moving an item changes what a stored value does, not just how it
    // reads.
    kxParameterTypePercent percent1{"%.1f", "%", 0.0f, 100.0f};
    kxParameterTypeFloat semis24{"%.2f", "semi", -24.0f, 24.0f};
    kxParameterTypeFloat semis48{"%.2f", "semi", -48.0f, 48.0f};
    kxParameterTypeFloat cents{"%.2f", "cents", -50.0f, 50.0f};
    kxParameterTypeSquared seconds5{"%.2f", "s", 0.0f, 5.0f};
    // The minimum of glideRate and of glideTime is a hundredth of its maximum (0.026 against 2.6).
    // That is the 0.01 to 1 span which the GlideTime case stores, so one stored factor serves both
    // displays and GlideTimeMode only has to swap the type.
    kxParameterTypeSquared glideRate{"%.2f", "s/oct", 0.0072558f, 0.7255813f};
    kxParameterTypeSquared glideTime{"%.2f", "s", 0.026f, 2.6f};
    // In milliseconds; the GlideThreshold case brings it to samples with the 0.001.
    kxParameterTypeSquared glideThreshold{"%.2f", "ms", 0.0f, 500.0f};
    kxParameterTypeInt int12{"%d", "", 0, 12, 1};
    // Counts steps from 1 as the user sees them; changeSequencer() takes 1 off for the sequencer's
    // own index.
    kxParameterTypeInt stepNumber{"%d", "", 1, 31, 10};
    kxParameterTypeInt stepCount{"%d", "", 2, 30, 10};
    kxParameterTypeInt octaves{"%d", "Oct", 1, 2, 1};
    kxParameterTypeInt lfoSteps{"%d", "", 2, 14, 1};
    // setUpVoiceLfo() reads these rows as item 0 to 48 less 24, so the steps span -24 to +24
    // semitones and the normalised middle, 0.5, is no transposition.
    kxParameterTypeInt stepSemis{"%+d", "semi", -24, 48, 12};
    kxParameterTypeOff123 unison{"Off", 1, 7};
    kxParameterInterpolated<kxParameterTypeVariableExp> attack{"s", "%.2f", 0.001f, 18.0f, 7.3f};
    kxParameterInterpolated<kxParameterTypeVariableExpPower> decay{"s", "%.2f", 0.001f, 18.0f, 5.0f, 2.0f};
    kxParameterInterpolated<kxParameterTypeVariableExpPower> release{"s", "%.2f", 0.001f, 18.0f, 4.86f, 1.5f};
    kxParameterInterpolated<kxParameterTypeExp> cutoff{"Hz", "%.2f", 40.0f, 20000.0f};
    kxParameterInterpolated<kxParameterTypeVariableExp> hz{"Hz", "%.2f", 0.022f, 500.0f, 10.0f};
    SpecialParameterDisplay<kxParameterTypePercent, 2> poles{{0.0f, 1.0f}, {"2 Poles", "4 Poles"}, "%.0f", "%", 0.0f,
                                                             100.0f};
    SpecialParameterDisplay<kxParameterTypePercent, 3> shape{
        {0.0f, 0.5f, 1.0f}, {"Triangle", "Saw", "Square"}, "%.0f", "%", 0.0f, 100.0f};
    SpecialParameterDisplay<kxParameterTypePercent, 1> gate{{1.0f}, {"Legato"}, "%.0f", "%", 0.0f, 100.0f};
    ParameterTypeStringStepSeqNote stepNote;
    kxParameterTypeInt velocity{"%d", "", 1, 126, 10};
    kxParameterTypeInt transpose{"%+d", "Semis", -24, 48, 12};
    // Items 0 and 1 both mean one voice and differ in legatoMode, items 2 to 7 are the voice count
    // itself, and item 8 stands for 32 voices. The Polyphony case decodes them by these numbers.
    kxParameterTypeString polyphony{"Legato|Retrigger|2|3|4|5|6|7|Poly", -1};
    kxParameterTypeString glideMode{"Off|Legato|All|Poly", -1};
    kxParameterTypeString glideTimeMode{"Fixed Rate|Fixed Time", -1};
    kxParameterTypeString panSpreadMode{"L-R|L-C-R|L-C-R-C|Random", -1};
    kxParameterTypeString model{"OB8|OBX", -1};
    kxParameterTypeString ampEnvMode{"ADSR|LOOP|ONE-SHOT", -1};
    kxParameterTypeString envMode{"DADSR|LOOP|ONE-SHOT", -1};
    // Item 0 is "OFF", unlike the divisions list below, whose item 0 is already the first
    // division.
    kxParameterTypeString sync{syncItems().c_str(), -1};
    kxParameterTypeString divisions{synthDivisionItems, -1};
    kxParameterTypeString priority{"Last|First|Low|High", -1};
    // The item is used as a power of two: changeRenderingSide() computes 1 << item, which gives 1,
    // 2 or 4.
    kxParameterTypeString oversampling{"x1|x2|x4", -1};
    kxParameterTypeString bendMode{"Both|Osc1|Osc2", -1};
    // The order is that of the cases in OBSynthLfo::shapeValue(). Items 5 and 6 are the two shapes
    // for which setShape() and step() draw random values, and item 7 reads the step array.
    kxParameterTypeString lfoShape{"Sine|Triangle|Ramp Up|Ramp Down|Square|RND1|RND2|Pitch Stepper", -1};
    // Up gives scale 1 and offset 0, Down scale -1 and offset 0, Both scale 2 and offset -1; the
    // numbers are repeated in setUpVoiceLfo() and changeRenderingSide() and have to agree.
    kxParameterTypeString lfoDirection{"Up|Down|Both", -1};
    kxParameterTypeString arpMode{"AsPlayed|Up|Down|UpDown|UpDownRepeat|DownUp|DownUpRepeat|Random", -1};
    kxParameterTypeString arpPattern{"Default|112|0101|211|1101|201|1110|0011|102|1100", -1};
    // The item is one less than the number shown, so changeSequencer() adds 1 before it stores the
    // repeat.
    kxParameterTypeString stride{"1|2|3", -1};
    kxParameterTypeString strideReset{"None|On Cycle", -1};
};

// The descriptors keep pointers to these members, so the set has to stay at one address; a
// function-local static gives that, and its first construction is thread-safe by the language.
const Types& types()
{
    static const Types t;
    return t;
}

/** How a routing's amount value becomes its depth. */
enum Curve : std::int32_t
{
    // The value as it is. As a comparison, an amount of 0.75 gives 0.75 here, 0.25 with Centred,
    // 0.5 with Bipolar and 1 with DoubleBipolar.
    Identity,
    // Spans -0.5 to 0.5, with no modulation at 0.5.
    Centred,
    // Spans -1 to 1, again with 0 in the middle.
    Bipolar,
    // Spans -2 to 2. updateRouting() reaches it through the default of its switch, so a new curve
    // needs a case of its own there or it is treated as this one.
    DoubleBipolar
};

/** A switched (or, without a switch, always active) routing of a source to a destination. */
struct Route
{
    std::int32_t toggle; ///< -1: always on
    // The row of the strength; its normalised value goes through the curve.
    std::int32_t amount;
    // First index into derived.routing, with the destination as the second. The depth is assigned
    // there and not added up, so a pair of source and destination may appear once in the table.
    std::int32_t source;
    std::int32_t destination;
    // One of the Curve values.
    std::int32_t curve;
    bool crossModulation; ///< scaled by XModGlobalAmount
};

// Adding a routing takes a line here and its descriptor rows; updateRouting() finds it by
// searching this table. A pair without a line keeps the depth that derived was set up with, since
// nothing here writes it.
constexpr Route routes[] = {
    {P::Env3GlobalLfoOnOff, P::Env3GlobalLfoAmount, S::Env3, S::LfoDepth, Identity, false},
    {P::Env3Osc1PitchOnOff, P::Env3Osc1PitchAmount, S::Env3, S::Osc1Pitch, Centred, false},
    {P::Env3Osc2PitchOnOff, P::Env3Osc2PitchAmount, S::Env3, S::Osc2Pitch, Centred, false},
    {P::Env3CutoffOnOff, P::Env3CutoffAmount, S::Env3, S::Cutoff, Bipolar, false},
    {P::Env3ResonanceOnOff, P::Env3ResonanceAmount, S::Env3, S::Resonance, Bipolar, false},
    {P::Env3Osc1PWOnOff, P::Env3Osc1PWAmount, S::Env3, S::Osc1Width, Bipolar, false},
    {P::Env3Osc2PWOnOff, P::Env3Osc2PWAmount, S::Env3, S::Osc2Width, Bipolar, false},
    {P::Env3Osc1ShapeOnOff, P::Env3Osc1ShapeAmount, S::Env3, S::Osc1Shape, Bipolar, false},
    {P::Env3Osc2ShapeOnOff, P::Env3Osc2ShapeAmount, S::Env3, S::Osc2Shape, Bipolar, false},
    {P::Env3Osc1LevelOnOff, P::Env3Osc1LevelAmount, S::Env3, S::Osc1Level, DoubleBipolar, false},
    {P::Env3Osc2LevelOnOff, P::Env3Osc2LevelAmount, S::Env3, S::Osc2Level, DoubleBipolar, false},
    {P::Env3SubLevelOnOff, P::Env3SubLevelAmount, S::Env3, S::SubLevel, DoubleBipolar, false},
    {P::Env3NoiseLevelOnOff, P::Env3NoiseLevelAmount, S::Env3, S::NoiseLevel, DoubleBipolar, false},
    {P::Env3FltModeOnOff, P::Env3FltModeAmount, S::Env3, S::FilterMode, Identity, false},
    {P::Osc2XModTargetOsc1LevelOnOff, P::Osc2XModTargetOsc1Level, S::Osc2Cross, S::Osc1Level, Identity, true},
    {P::Osc2XModTargetOsc1ShapeOnOff, P::Osc2XModTargetOsc1Shape, S::Osc2Cross, S::Osc1Shape, Identity, true},
    {P::Osc2XModTargetOsc1PWOnOff, P::Osc2XModTargetOsc1PW, S::Osc2Cross, S::Osc1Width, Identity, true},
    {P::Osc2XModTargetOsc1PhaseOnOff, P::Osc2XModTargetOsc1Phase, S::Osc2Cross, S::Osc1Phase, Centred, true},
    {P::Osc2XModTargetOsc1PitchOnOff, P::Osc2XModTargetOsc1Pitch, S::Osc2Cross, S::Osc1Pitch, Bipolar, true},
    {P::Osc1XModTargetOsc2PhaseOnOff, P::Osc1XModTargetOsc2Phase, S::Osc1Cross, S::Osc2Phase, Centred, true},
    {P::Osc2XModTargetFltCutoffOnOff, P::Osc2XModTargetFltCutoff, S::Osc2Cross, S::Cutoff, Identity, true},
    {P::Osc2XModTargetFltModeOnOff, P::Osc2XModTargetFltMode, S::Osc2Cross, S::FilterMode, Identity, true},
    {P::Osc2XModTargetFltBPmixOnOff, P::Osc2XModTargetFltBPmix, S::Osc2Cross, S::BandPass, Identity, true},
    {P::GlobalLfoOsc1PitchOnOff, P::GlobalLfoOsc1PitchAmount, S::GlobalLfo, S::Osc1Pitch, Centred, false},
    {P::GlobalLfoOsc2PitchOnOff, P::GlobalLfoOsc2PitchAmount, S::GlobalLfo, S::Osc2Pitch, Centred, false},
    {P::GlobalLfoOsc1PWOnOff, P::GlobalLfoOsc1PWAmount, S::GlobalLfo, S::Osc1Width, Bipolar, false},
    {P::GlobalLfoOsc2PWOnOff, P::GlobalLfoOsc2PWAmount, S::GlobalLfo, S::Osc2Width, Bipolar, false},
    {P::GlobalLfoOsc1ShapeOnOff, P::GlobalLfoOsc1ShapeAmount, S::GlobalLfo, S::Osc1Shape, Bipolar, false},
    {P::GlobalLfoOsc2ShapeOnOff, P::GlobalLfoOsc2ShapeAmount, S::GlobalLfo, S::Osc2Shape, Bipolar, false},
    {P::GlobalLfoOsc1LevelOnOff, P::GlobalLfoOsc1LevelAmount, S::GlobalLfo, S::Osc1Level, DoubleBipolar, false},
    {P::GlobalLfoOsc2LevelOnOff, P::GlobalLfoOsc2LevelAmount, S::GlobalLfo, S::Osc2Level, DoubleBipolar, false},
    {P::GlobalLfoSubLevelOnOff, P::GlobalLfoSubLevelAmount, S::GlobalLfo, S::SubLevel, DoubleBipolar, false},
    {P::GlobalLfoNoiseLevelOnOff, P::GlobalLfoNoiseLevelAmount, S::GlobalLfo, S::NoiseLevel, DoubleBipolar, false},
    {P::GlobalLfoCutoffOnOff, P::GlobalLfoCutoffAmount, S::GlobalLfo, S::Cutoff, Bipolar, false},
    {P::GlobalLfoFilterModeOnOff, P::GlobalLfoFilterModeAmount, S::GlobalLfo, S::FilterMode, Bipolar, false},
    {P::GlobalLfoFilterModeBPMixOnOff, P::GlobalLfoFilterModeBPMixAmount, S::GlobalLfo, S::BandPass, Bipolar, false},
    {P::GlobalLfoVoicePanOnOff, P::GlobalLfoVoicePanAmount, S::GlobalLfo, S::Pan, Bipolar, false},
    {P::VoiceLfoOsc1PitchOnOff, P::VoiceLfoOsc1PitchAmount, S::VoiceLfo, S::Osc1Pitch, Centred, false},
    {P::VoiceLfoOsc2PitchOnOff, P::VoiceLfoOsc2PitchAmount, S::VoiceLfo, S::Osc2Pitch, Centred, false},
    {P::VoiceLfoOsc1PWOnOff, P::VoiceLfoOsc1PWAmount, S::VoiceLfo, S::Osc1Width, Bipolar, false},
    {P::VoiceLfoOsc2PWOnOff, P::VoiceLfoOsc2PWAmount, S::VoiceLfo, S::Osc2Width, Bipolar, false},
    {P::VoiceLfoOsc1ShapeOnOff, P::VoiceLfoOsc1ShapeAmount, S::VoiceLfo, S::Osc1Shape, Bipolar, false},
    {P::VoiceLfoOsc2ShapeOnOff, P::VoiceLfoOsc2ShapeAmount, S::VoiceLfo, S::Osc2Shape, Bipolar, false},
    {P::VoiceLfoOsc1LevelOnOff, P::VoiceLfoOsc1LevelAmount, S::VoiceLfo, S::Osc1Level, DoubleBipolar, false},
    {P::VoiceLfoOsc2LevelOnOff, P::VoiceLfoOsc2LevelAmount, S::VoiceLfo, S::Osc2Level, DoubleBipolar, false},
    {P::VoiceLfoSubLevelOnOff, P::VoiceLfoSubLevelAmount, S::VoiceLfo, S::SubLevel, DoubleBipolar, false},
    {P::VoiceLfoNoiseLevelOnOff, P::VoiceLfoNoiseLevelAmount, S::VoiceLfo, S::NoiseLevel, DoubleBipolar, false},
    {P::VoiceLfoCutoffOnOff, P::VoiceLfoCutoffAmount, S::VoiceLfo, S::Cutoff, Bipolar, false},
    {P::VoiceLfoResonanceOnOff, P::VoiceLfoResonanceAmount, S::VoiceLfo, S::Resonance, Bipolar, false},
    {P::VoiceLfoFilterModeOnOff, P::VoiceLfoFilterModeAmount, S::VoiceLfo, S::FilterMode, Bipolar, false},
    {P::VoiceLfoFilterModeBPMixOnOff, P::VoiceLfoFilterModeBPMixAmount, S::VoiceLfo, S::BandPass, Bipolar, false},
    {P::VoiceLfoVoicePanOnOff, P::VoiceLfoVoicePanAmount, S::VoiceLfo, S::Pan, Bipolar, false},
    {-1, P::ModWheelCutoffAmount, S::ModWheel, S::Cutoff, Bipolar, false},
    {-1, P::ModWheelResonanceAmount, S::ModWheel, S::Resonance, Bipolar, false},
    {-1, P::ModWheelFilterModeAmount, S::ModWheel, S::FilterMode, Bipolar, false},
    {-1, P::ModWheelFilterModeBPMixAmount, S::ModWheel, S::BandPass, Bipolar, false},
    {-1, P::ModWheelOsc1PWAmount, S::ModWheel, S::Osc1Width, Bipolar, false},
    {-1, P::ModWheelOsc2PWAmount, S::ModWheel, S::Osc2Width, Bipolar, false},
    {-1, P::AftertouchCutoffAmount, S::Aftertouch, S::Cutoff, Bipolar, false},
    {-1, P::AftertouchResonanceAmount, S::Aftertouch, S::Resonance, Bipolar, false},
    {-1, P::AftertouchFilterModeAmount, S::Aftertouch, S::FilterMode, Bipolar, false},
    {-1, P::AftertouchFilterModeBPMixAmount, S::Aftertouch, S::BandPass, Bipolar, false},
};

/** The rows of each envelope's panel: amplitude (no delay row), filter and Env3. */
struct EnvelopeRows
{
    // -1 marks a row the panel does not have. envelopeOf() compares against it like any other,
    // which works because parameterChanged() turns negative indices away before a search.
    std::int32_t model, mode, sync, delay, attack, decay, sustain, release;
};

constexpr EnvelopeRows envelopeRows[3] = {
    {P::Env1Model, P::Env1Mode, P::Env1TempoSync, -1, P::Env1Attack, P::Env1Decay, P::Env1Sustain, P::Env1Release},
    {P::FltEnvModel, P::FltEnvMode, P::FltEnvTempoSync, P::FltDelay, P::FltAttack, P::FltDecay, P::FltSustain,
     P::FltRelease},
    {P::Env3Model, P::Env3Mode, P::Env3TempoSync, P::Env3Delay, P::Env3Attack, P::Env3Decay, P::Env3Sustain,
     P::Env3Release},
};

/** The envelope (0..2) whose panel holds row i, or -1. */
std::int32_t envelopeOf(std::int32_t i) noexcept
{
    // The search decides who handles a row: applyParameterSide() stops at a panel row,
    // reachesRenderingSide() sends it on, and applyEnvelopeParameter() stores it.
    for (std::int32_t e = 0; e < 3; ++e)
    {
        const EnvelopeRows& r = envelopeRows[e];
        if (i == r.model || i == r.mode || i == r.sync || i == r.delay || i == r.attack || i == r.decay ||
            i == r.sustain || i == r.release)
            return e;
    }
    return -1;
}

} // namespace

// --- The table

void OBSynth::buildDescriptors()
{
    // Fills the table by enum index: row number, name, label, type, normalised default and group.
    // The types come from types() or from shared instances, so the table holds pointers and owns
    // none of them. Single rows are written out, while the step sequence is generated from lane
    // and step by the same arithmetic that changeSequencer() later undoes.
    const Types& t = types();
    const kxParameterType* percent = &kxParameterTypePercent::shared();
    const kxParameterType* bipercent = &kxParameterTypeBiPercent::shared();
    const kxParameterType* on = &CloneParameterTypes::onOff();
    row(Polyphony, "Polyphony", "Polyphony", &t.polyphony, 0.0f, 0);
    row(VoicesPitchCalibration, "VoicesPitchCalibration", "Voices Pitch Calibration", percent, 0.5f, 1);
    row(VoicesPanCalibration, "VoicesPanCalibration", "Voices Pan Calibration", percent, 0.5f, 1);
    row(VoicesPhaseCalibration, "VoicesPhaseCalibration", "Voices Phase Calibration", percent, 0.5f, 1);
    row(VoicesPulseWidthCalibration, "VoicesPulseWidthCalibration", "Voices PW Calibration", percent, 0.5f, 1);
    row(VoicesCutoffCalibration, "VoicesCutoffCalibration", "Voices Cutoff Calibration", percent, 0.5f, 1);
    row(VoicesPortamentoCalibration, "VoicesPortamentoCalibration", "Voices Glide Calibration", percent, 0.5f, 1);
    row(VoicesEnvCalibration, "VoicesEnvCalibration", "Voices Env Calibration", percent, 0.5f, 1);
    row(VoicesLfoCalibration, "VoicesLfoCalibration", "Voices Lfo Calibration", percent, 0.5f, 1);
    row(PitchStability, "PitchStability", "Pitch Stability", percent, 0.5f, 1);
    row(GlideMode, "GlideMode", "Glide Mode", &t.glideMode, 0.0f, 2);
    // Starts with the rate type, matching GlideTimeMode's default of 0; the GlideTimeMode case
    // swaps it for the time type.
    row(GlideTime, "GlideTime", "Glide Time", &t.glideRate, 0.0f, 2);
    row(GlideThreshold, "GlideThreshold", "Glide Threshold", &t.glideThreshold, 0.0f, 2);
    row(OutputVolume, "OutputVolume", "Output Volume", percent, 0.5f, 0);
    row(PanSpread, "PanSpread", "Pan Spread", percent, 0.0f, 0);
    row(PanSpreadMode, "PanSpreadMode", "Pan Spread Mode", &t.panSpreadMode, 0.0f, 0);
    row(PanSpreadTime, "PanSpreadTime", "Pan Spread Time", &t.seconds5, 0.0f, 0);
    row(Osc1Frequency, "Osc1Frequency", "Osc 1 Frequency", &t.semis48, 0.5f, 3);
    row(Osc1Shape, "Osc1Shape", "Osc 1 Shape", &t.shape, 0.5f, 3);
    row(OscSync, "OscSync", "Osc Sync", on, 0.0f, 3);
    row(Osc1PW, "Osc1PW", "Osc1 Pulse Width", percent, 0.5f, 3);
    row(Osc2Frequency, "Osc2Frequency", "Osc 2 Frequency", &t.semis48, 0.5f, 4);
    row(Osc2Detune, "Osc2Detune", "Osc 2 Detune", &t.cents, 0.5f, 4);
    row(Osc2Shape, "Osc2Shape", "Osc 2 Shape", &t.shape, 0.5f, 4);
    row(Osc2LFO, "Osc2LFO", "Osc 2 LFO", on, 0.0f, 4);
    row(Osc2PW, "Osc2PW", "Osc2 Pulse Width", percent, 0.5f, 4);
    row(Osc1Mix, "Osc1Mix", "Osc 1 Mix", &t.percent1, 1.0f, 5);
    row(Osc2Mix, "Osc2Mix", "Osc 2 Mix", &t.percent1, 0.0f, 5);
    row(SubShape, "SubShape", "Sub Shape", &t.percent1, 0.0f, 5);
    row(SubMix, "SubMix", "Sub Mix", &t.percent1, 0.0f, 5);
    row(NoiseMix, "NoiseMix", "Noise Mix", &t.percent1, 0.0f, 5);
    row(FltCutoff, "FltCutoff", "Cutoff", &t.cutoff, 0.5f, 6);
    row(FltRez, "FltRez", "Resonance", percent, 0.0f, 6);
    row(FltMode, "FltMode", "Mode", percent, 0.0f, 6);
    row(FltBandPassXfade, "FltBandPassXfade", "BP xfade", percent, 0.0f, 6);
    row(FltPoleXfade, "FltPoleXfade", "Model", &t.poles, 0.0f, 6);
    row(Env1Model, "Env1Model", "Amp Env Model", &t.model, 0.0f, 9);
    row(Env1Mode, "Env1Mode", "Amp Mode", &t.ampEnvMode, 0.0f, 9);
    row(Env1TempoSync, "Env1TempoSync", "Amp Tempo Sync", &t.sync, 0.0f, 9);
    row(Env1Attack, "Env1Attack", "Amp Attack", &t.attack, 0.1f, 9);
    row(Env1Decay, "Env1Decay", "Amp Decay", &t.decay, 0.5f, 9);
    row(Env1Sustain, "Env1Sustain", "Amp Sustain", percent, 1.0f, 9);
    row(Env1Release, "Env1Release", "Amp Release", &t.release, 0.25f, 9);
    row(FltEnvModel, "FltEnvModel", "Flt Env Model", &t.model, 0.0f, 10);
    row(FltEnvMode, "FltEnvMode", "Flt Env Mode", &t.envMode, 0.0f, 10);
    row(FltEnvTempoSync, "FltEnvTempoSync", "Flt Env Tempo Sync", &t.sync, 0.0f, 10);
    row(FltDelay, "FltDelay", "Flt Delay", &t.seconds5, 0.0f, 10);
    row(FltAttack, "FltAttack", "Flt Attack", &t.attack, 0.1f, 10);
    row(FltDecay, "FltDecay", "Flt Decay", &t.decay, 0.5f, 10);
    row(FltSustain, "FltSustain", "Flt Sustain", percent, 0.5f, 10);
    row(FltRelease, "FltRelease", "Flt Release", &t.release, 0.25f, 10);
    row(FltEnvAmount, "FltEnvAmount", "Flt Env Amount", bipercent, 0.5f, 10);
    row(Env3Model, "Env3Model", "Env3 Model", &t.model, 0.0f, 11);
    row(Env3Mode, "Env3Mode", "Env3 Mode", &t.envMode, 0.0f, 11);
    row(Env3TempoSync, "Env3TempoSync", "Env3 Tempo Sync", &t.sync, 0.0f, 11);
    row(Env3Delay, "Env3Delay", "Env3 Delay", &t.seconds5, 0.0f, 11);
    row(Env3Attack, "Env3Attack", "Env3 Attack", &t.attack, 0.1f, 11);
    row(Env3Decay, "Env3Decay", "Env3 Decay", &t.decay, 0.5f, 11);
    row(Env3Sustain, "Env3Sustain", "Env3 Sustain", percent, 0.5f, 11);
    row(Env3Release, "Env3Release", "Env3 Release", &t.release, 0.25f, 11);
    row(Env3Amount, "Env3Amount", "Env3 Amount", bipercent, 0.5f, 11);
    row(Env3GlobalLfoOnOff, "Env3GlobalLfoOnOff", "Env3->Lfo Amount Enable", on, 0.0f, 11);
    row(Env3Osc1PitchOnOff, "Env3Osc1PitchOnOff", "Env3->Osc1 Pitch Enable", on, 0.0f, 11);
    row(Env3Osc2PitchOnOff, "Env3Osc2PitchOnOff", "Env3->Osc2 Pitch Enable", on, 0.0f, 11);
    row(Env3CutoffOnOff, "Env3CutoffOnOff", "Env3->Cutoff Enable", on, 0.0f, 11);
    row(Env3ResonanceOnOff, "Env3ResonanceOnOff", "Env3->Resonance Enable", on, 0.0f, 11);
    row(Env3Osc1PWOnOff, "Env3Osc1PWOnOff", "Env3->Osc1 PW Enable", on, 0.0f, 11);
    row(Env3Osc2PWOnOff, "Env3Osc2PWOnOff", "Env3->Osc2 PW Enable", on, 0.0f, 11);
    row(Env3Osc1ShapeOnOff, "Env3Osc1ShapeOnOff", "Env3->Osc1 Shape Enable", on, 0.0f, 11);
    row(Env3Osc2ShapeOnOff, "Env3Osc2ShapeOnOff", "Env3->Osc2 Shape Enable", on, 0.0f, 11);
    row(Env3Osc1LevelOnOff, "Env3Osc1LevelOnOff", "Env3->Osc1 Level Enable", on, 0.0f, 11);
    row(Env3Osc2LevelOnOff, "Env3Osc2LevelOnOff", "Env3->Osc2 Level Enable", on, 0.0f, 11);
    row(Env3SubLevelOnOff, "Env3SubLevelOnOff", "Env3->Sub Level Enable", on, 0.0f, 11);
    row(Env3NoiseLevelOnOff, "Env3NoiseLevelOnOff", "Env3->Noise Level Enable", on, 0.0f, 11);
    row(Env3GlobalLfoAmount, "Env3GlobalLfoAmount", "Env3->Lfo Amount", percent, 0.0f, 12);
    row(Env3Osc1PitchAmount, "Env3Osc1PitchAmount", "Env3->Osc1 Pitch", &t.semis24, 0.5f, 12);
    row(Env3Osc2PitchAmount, "Env3Osc2PitchAmount", "Env3->Osc2 Pitch", &t.semis24, 0.5f, 12);
    row(Env3CutoffAmount, "Env3CutoffAmount", "Env3->Cutoff", bipercent, 0.5f, 12);
    row(Env3ResonanceAmount, "Env3ResonanceAmount", "Env3->Resonance", bipercent, 0.5f, 12);
    row(Env3Osc1PWAmount, "Env3Osc1PWAmount", "Env3->Osc1 PW", bipercent, 0.5f, 12);
    row(Env3Osc2PWAmount, "Env3Osc2PWAmount", "Env3->Osc2 PW", bipercent, 0.5f, 12);
    row(Env3Osc1ShapeAmount, "Env3Osc1ShapeAmount", "Env3->Osc1 Shape", bipercent, 0.5f, 12);
    row(Env3Osc2ShapeAmount, "Env3Osc2ShapeAmount", "Env3->Osc2 Shape", bipercent, 0.5f, 12);
    row(Env3Osc1LevelAmount, "Env3Osc1LevelAmount", "Env3->Osc1 Level", bipercent, 0.5f, 12);
    row(Env3Osc2LevelAmount, "Env3Osc2LevelAmount", "Env3->Osc2 Level", bipercent, 0.5f, 12);
    row(Env3SubLevelAmount, "Env3SubLevelAmount", "Env3->Sub Level", bipercent, 0.5f, 12);
    row(Env3NoiseLevelAmount, "Env3NoiseLevelAmount", "Env3->Noise Level", bipercent, 0.5f, 12);
    row(NotePriority, "NotePriority", "Note Priority", &t.priority, 0.0f, 0);
    // 1/12 of a 12 item range is item 1, so the bend defaults to one semitone up and, in the next
    // row, down.
    row(PitchBendUpRange, "PitchBendUpRange", "Pitch Bend Up", &t.int12, 1.0f / 12.0f, 0);
    row(PitchBendDownRange, "PitchBendDownRange", "Pitch Bend Down", &t.int12, 1.0f / 12.0f, 0);
    row(PitchBendOscMode, "PitchBendOscMode", "Pitch Bend Mode", &t.bendMode, 0.0f, 0);
    row(ModWheelParameter, "ModWheelParameter", "Mod Wheel", percent, 1.0f / 12.0f, 0);
    row(Oversampling, "Oversampling", "Oversampling (*)", &t.oversampling, 0.0f, 0);
    row(Osc2KeyboardFollow, "Osc2KeyboardFollow", "Keyboard Follow", percent, 1.0f, 4);
    row(XModGlobalAmount, "XModGlobalAmount", "XMod amount", percent, 1.0f, 7);
    row(Osc2XModTargetOsc1LevelOnOff, "Osc2XModTargetOsc1LevelOnOff", "Osc2->Osc1 Level Enable", on, 0.0f, 7);
    row(Osc2XModTargetOsc1PhaseOnOff, "Osc2XModTargetOsc1PhaseOnOff", "Osc2->Osc1 Phase Enable", on, 0.0f, 7);
    row(Osc2XModTargetOsc1PitchOnOff, "Osc2XModTargetOsc1PitchOnOff", "Osc2->Osc1 Pitch Enable", on, 0.0f, 7);
    row(Osc2XModTargetOsc1ShapeOnOff, "Osc2XModTargetOsc1ShapeOnOff", "Osc2->Osc1 Shape Enable", on, 0.0f, 7);
    row(Osc2XModTargetOsc1PWOnOff, "Osc2XModTargetOsc1PWOnOff", "Osc2->Osc1 PW Enable", on, 0.0f, 7);
    row(Osc1XModTargetOsc2PhaseOnOff, "Osc1XModTargetOsc2PhaseOnOff", "Osc1->Osc2 Phase Enable", on, 0.0f, 7);
    row(Osc2XModTargetFltCutoffOnOff, "Osc2XModTargetFltCutoffOnOff", "Osc2->Cutoff Enable", on, 0.0f, 7);
    row(Osc2XModTargetFltModeOnOff, "Osc2XModTargetFltModeOnOff", "Osc2->Filter Mode Enable", on, 0.0f, 7);
    row(Osc2XModTargetFltBPmixOnOff, "Osc2XModTargetFltBPmixOnOff", "Osc2->BP xfade Enable", on, 0.0f, 7);
    row(Osc2XModTargetOsc1Level, "Osc2XModTargetOsc1Level", "Osc2->Osc1 Level", percent, 0.0f, 8);
    row(Osc2XModTargetOsc1Phase, "Osc2XModTargetOsc1Phase", "Osc2->Osc1 Phase", bipercent, 0.5f, 8);
    row(Osc2XModTargetOsc1Pitch, "Osc2XModTargetOsc1Pitch", "Osc2->Osc1 Pitch", &t.semis24, 0.0f, 8);
    row(Osc2XModTargetOsc1Shape, "Osc2XModTargetOsc1Shape", "Osc2->Osc1 Shape", percent, 0.0f, 8);
    row(Osc2XModTargetOsc1PW, "Osc2XModTargetOsc1PW", "Osc2->Osc1 PW", percent, 0.0f, 8);
    row(Osc1XModTargetOsc2Phase, "Osc1XModTargetOsc2Phase", "Osc1->Osc2 Phase", bipercent, 0.5f, 8);
    row(Osc2XModTargetFltCutoff, "Osc2XModTargetFltCutoff", "Osc2->Cutoff", percent, 0.0f, 8);
    row(Osc2XModTargetFltMode, "Osc2XModTargetFltMode", "Osc2->Filter Mode", percent, 0.0f, 8);
    row(Osc2XModTargetFltBPmix, "Osc2XModTargetFltBPmix", "Osc2->BP xfade", percent, 0.0f, 8);
    row(GlobalLfoShape, "GlobalLfoShape", "Lfo Shape", &t.lfoShape, 0.0f, 13);
    // In Hz to match the sync row's default of off. When GlobalLfoSync changes, the type is
    // replaced by the division list while the normalised value stays as it is; VoiceLfoSpeed works
    // the same way.
    row(GlobalLfoSpeed, "GlobalLfoSpeed", "Lfo Speed", &t.hz, 0.0f, 13);
    row(GlobalLfoSync, "GlobalLfoSync", "Lfo Sync", on, 0.0f, 13);
    row(GlobalLfoRetrigger, "GlobalLfoRetrigger", "Lfo Retrigger", on, 0.0f, 13);
    row(GlobalLfoDirection, "GlobalLfoDirection", "Lfo Direction", &t.lfoDirection, 1.0f, 13);
    row(GlobalLfoGlobalDepth, "GlobalLfoGlobalDepth", "Lfo Depth", percent, 1.0f, 13);
    row(GlobalLfoOsc1PitchOnOff, "GlobalLfoOsc1PitchOnOff", "Lfo->Osc1 Pitch Enable", on, 0.0f, 13);
    row(GlobalLfoOsc2PitchOnOff, "GlobalLfoOsc2PitchOnOff", "Lfo->Osc2 Pitch Enable", on, 0.0f, 13);
    row(GlobalLfoOsc1PWOnOff, "GlobalLfoOsc1PWOnOff", "Lfo->Osc1 PW Enable", on, 0.0f, 13);
    row(GlobalLfoOsc2PWOnOff, "GlobalLfoOsc2PWOnOff", "Lfo->Osc2 PW Enable", on, 0.0f, 13);
    row(GlobalLfoOsc1ShapeOnOff, "GlobalLfoOsc1ShapeOnOff", "Lfo->Osc1 Shape Enable", on, 0.0f, 13);
    row(GlobalLfoOsc2ShapeOnOff, "GlobalLfoOsc2ShapeOnOff", "Lfo->Osc2 Shape Enable", on, 0.0f, 13);
    row(GlobalLfoOsc1LevelOnOff, "GlobalLfoOsc1LevelOnOff", "Lfo->Osc1 Level Enable", on, 0.0f, 13);
    row(GlobalLfoOsc2LevelOnOff, "GlobalLfoOsc2LevelOnOff", "Lfo->Osc2 Level Enable", on, 0.0f, 13);
    row(GlobalLfoSubLevelOnOff, "GlobalLfoSubLevelOnOff", "Lfo->Sub Level Enable", on, 0.0f, 13);
    row(GlobalLfoNoiseLevelOnOff, "GlobalLfoNoiseLevelOnOff", "Lfo->Noise Level Enable", on, 0.0f, 13);
    row(GlobalLfoCutoffOnOff, "GlobalLfoCutoffOnOff", "Lfo->Cutoff Enable", on, 0.0f, 13);
    row(GlobalLfoFilterModeOnOff, "GlobalLfoFilterModeOnOff", "Lfo->Filter Mode Enable", on, 0.0f, 13);
    row(GlobalLfoFilterModeBPMixOnOff, "GlobalLfoFilterModeBPMixOnOff", "Lfo->BP xfade Enable", on, 0.0f, 13);
    row(GlobalLfoVoicePanOnOff, "GlobalLfoVoicePanOnOff", "Lfo->Voice Pan Enable", on, 0.0f, 13);
    row(GlobalLfoOsc1PitchAmount, "GlobalLfoOsc1PitchAmount", "Lfo->Osc1 Pitch", &t.semis24, 0.5f, 14);
    row(GlobalLfoOsc2PitchAmount, "GlobalLfoOsc2PitchAmount", "Lfo->Osc2 Pitch", &t.semis24, 0.5f, 14);
    row(GlobalLfoOsc1PWAmount, "GlobalLfoOsc1PWAmount", "Lfo->Osc1 PW", bipercent, 0.5f, 14);
    row(GlobalLfoOsc2PWAmount, "GlobalLfoOsc2PWAmount", "Lfo->Osc2 PW", bipercent, 0.5f, 14);
    row(GlobalLfoOsc1ShapeAmount, "GlobalLfoOsc1ShapeAmount", "Lfo->Osc1 Shape", bipercent, 0.5f, 14);
    row(GlobalLfoOsc2ShapeAmount, "GlobalLfoOsc2ShapeAmount", "Lfo->Osc2 Shape", bipercent, 0.5f, 14);
    row(GlobalLfoOsc1LevelAmount, "GlobalLfoOsc1LevelAmount", "Lfo->Osc1 Level", bipercent, 0.5f, 14);
    row(GlobalLfoOsc2LevelAmount, "GlobalLfoOsc2LevelAmount", "Lfo->Osc2 Level", bipercent, 0.5f, 14);
    row(GlobalLfoSubLevelAmount, "GlobalLfoSubLevelAmount", "Lfo->Sub Level", bipercent, 0.5f, 14);
    row(GlobalLfoNoiseLevelAmount, "GlobalLfoNoiseLevelAmount", "Lfo->Noise Level", bipercent, 0.5f, 14);
    row(GlobalLfoCutoffAmount, "GlobalLfoCutoffAmount", "Lfo->Cutoff", bipercent, 0.5f, 14);
    row(GlobalLfoFilterModeAmount, "GlobalLfoFilterModeAmount", "Lfo->Filter Mode", bipercent, 0.5f, 14);
    row(GlobalLfoFilterModeBPMixAmount, "GlobalLfoFilterModeBPMixAmount", "Lfo->BP xfade", bipercent, 0.5f, 14);
    row(GlobalLfoVoicePanAmount, "GlobalLfoVoicePanAmount", "Lfo->Voice Pan", bipercent, 0.5f, 14);
    row(VelocityOsc1LevelAmount, "VelocityOsc1LevelAmount", "Vel->Osc1 Level", bipercent, 0.5f, 15);
    row(VelocityOsc2LevelAmount, "VelocityOsc2LevelAmount", "Vel->Osc2 Level", bipercent, 0.5f, 15);
    row(VelocitySubLevelAmount, "VelocitySubLevelAmount", "Vel->Sub Level", bipercent, 0.5f, 15);
    row(VelocityNoiseLevelAmount, "VelocityNoiseLevelAmount", "Vel->Noise Level", bipercent, 0.5f, 15);
    row(VelocityCutoffAmount, "VelocityCutoffAmount", "Vel->Cutoff", bipercent, 0.5f, 15);
    row(VelocityResonanceAmount, "VelocityResonanceAmount", "Vel->Resonance", bipercent, 0.5f, 15);
    row(VelocityEnv1Attack, "VelocityEnv1Attack", "Vel->Env1 Attack", bipercent, 0.5f, 15);
    row(VelocityEnv2Attack, "VelocityEnv2Attack", "Vel->Env2 Attack", bipercent, 0.5f, 15);
    row(VelocityEnv3Attack, "VelocityEnv3Attack", "Vel->Env3 Attack", bipercent, 0.5f, 15);
    row(VelocityEnv1Decay, "VelocityEnv1Decay", "Vel->Env1 Decay", bipercent, 0.5f, 15);
    row(VelocityEnv2Decay, "VelocityEnv2Decay", "Vel->Env2 Decay", bipercent, 0.5f, 15);
    row(VelocityEnv3Decay, "VelocityEnv3Decay", "Vel->Env3 Decay", bipercent, 0.5f, 15);
    row(KeyTrackOsc1LevelAmount, "KeyTrackOsc1LevelAmount", "KeyTrack->Osc1 Level", bipercent, 0.5f, 16);
    row(KeyTrackOsc2LevelAmount, "KeyTrackOsc2LevelAmount", "KeyTrack->Osc2 Level", bipercent, 0.5f, 16);
    row(KeyTrackSubLevelAmount, "KeyTrackSubLevelAmount", "KeyTrack->Sub Level", bipercent, 0.5f, 16);
    row(KeyTrackNoiseLevelAmount, "KeyTrackNoiseLevelAmount", "KeyTrack->Noise Level", bipercent, 0.5f, 16);
    row(KeyTrackCutoffAmount, "KeyTrackCutoffAmount", "KeyTrack->Cutoff", bipercent, 0.5f, 16);
    row(KeyTrackResonanceAmount, "KeyTrackResonanceAmount", "KeyTrack->Resonance", bipercent, 0.5f, 16);
    row(KeyTrackEnv1Attack, "KeyTrackEnv1Attack", "KeyTrack->Env1 Attack", bipercent, 0.5f, 16);
    row(KeyTrackEnv2Attack, "KeyTrackEnv2Attack", "KeyTrack->Env2 Attack", bipercent, 0.5f, 16);
    row(KeyTrackEnv3Attack, "KeyTrackEnv3Attack", "KeyTrack->Env3 Attack", bipercent, 0.5f, 16);
    row(KeyTrackEnv1Decay, "KeyTrackEnv1Decay", "KeyTrack->Env1 Decay", bipercent, 0.5f, 16);
    row(KeyTrackEnv2Decay, "KeyTrackEnv2Decay", "KeyTrack->Env2 Decay", bipercent, 0.5f, 16);
    row(KeyTrackEnv3Decay, "KeyTrackEnv3Decay", "KeyTrack->Env3 Decay", bipercent, 0.5f, 16);
    row(KeyTrackVoicePanAmount, "KeyTrackVoicePanAmount", "KeyTrack->Voice Pan", bipercent, 0.5f, 16);
    row(ModWheelGlobalLfoAmount, "ModWheelGlobalLfoAmount", "MW->Lfo Depth", bipercent, 0.5f, 17);
    row(ModWheelGlobalLfoSpeedAmount, "ModWheelGlobalLfoSpeedAmount", "MW->Lfo Speed", bipercent, 0.5f, 17);
    row(ModWheelVoiceLfoAmount, "ModWheelVoiceLfoAmount", "MW->Voice Lfo Depth", bipercent, 0.5f, 17);
    row(ModWheelVoiceLfoSpeedAmount, "ModWheelVoiceLfoSpeedAmount", "MW->Voice Lfo Speed", bipercent, 0.5f, 17);
    row(ModWheelCutoffAmount, "ModWheelCutoffAmount", "MW->Cutoff", bipercent, 0.5f, 17);
    row(ModWheelResonanceAmount, "ModWheelResonanceAmount", "MW->Resonance", bipercent, 0.5f, 17);
    row(ModWheelFilterModeAmount, "ModWheelFilterModeAmount", "MW->Filter Mode", bipercent, 0.5f, 17);
    row(ModWheelFilterModeBPMixAmount, "ModWheelFilterModeBPMixAmount", "MW->BP xfade", bipercent, 0.5f, 17);
    row(ModWheelUnisonDetuneAmount, "ModWheelUnisonDetuneAmount", "MW->Unison Detune", bipercent, 0.5f, 17);
    row(AftertouchGlobalLfoAmount, "AftertouchGlobalLfoAmount", "Aftertouch->Lfo Depth", percent, 0.0f, 18);
    row(AftertouchVoiceLfoAmount, "AftertouchVoiceLfoAmount", "Aftertouch->Voice Lfo Depth", percent, 0.0f, 18);
    row(AftertouchCutoffAmount, "AftertouchCutoffAmount", "Aftertouch->Cutoff", bipercent, 0.5f, 18);
    row(AftertouchResonanceAmount, "AftertouchResonanceAmount", "Aftertouch->Resonance", bipercent, 0.5f, 18);
    row(AftertouchFilterModeAmount, "AftertouchFilterModeAmount", "Aftertouch->Filter Mode", bipercent, 0.5f, 18);
    row(AftertouchFilterModeBPMixAmount, "AftertouchFilterModeBPMixAmount", "Aftertouch->BP xfade", bipercent, 0.5f,
        18);
    row(ModWheelOsc1PWAmount, "ModWheelOsc1PWAmount", "MW->Osc1 PW", bipercent, 0.5f, 17);
    row(ModWheelOsc2PWAmount, "ModWheelOsc2PWAmount", "MW->Osc2 PW", bipercent, 0.5f, 17);
    row(UnisonVoices, "UnisonVoices", "Unison Voices", &t.unison, 0.0f, 0);
    row(UnisonDetuneAmount, "UnisonDetuneAmount", "Unison Detune", percent, 0.5f, 0);
    row(GlideTimeMode, "GlideTimeMode", "Glide Time Mode", &t.glideTimeMode, 0.0f, 2);
    row(VoiceLfoShape, "VoiceLfoShape", "Voice Lfo Shape", &t.lfoShape, 0.0f, 19);
    row(VoiceLfoSpeed, "VoiceLfoSpeed", "Voice Lfo Speed", &t.hz, 0.0f, 19);
    row(VoiceLfoSync, "VoiceLfoSync", "Voice Lfo Sync", on, 0.0f, 19);
    row(VoiceLfoOneShot, "VoiceLfoOneShot", "Voice Lfo One-Shot", on, 0.0f, 19);
    row(VoiceLfoDirection, "VoiceLfoDirection", "Voice Lfo Direction", &t.lfoDirection, 1.0f, 19);
    row(VoiceLfoGlobalDepth, "VoiceLfoGlobalDepth", "Voice Lfo Depth", percent, 1.0f, 19);
    row(VoiceLfoDelay, "VoiceLfoDelay", "Voice Lfo Delay", &t.seconds5, 0.0f, 19);
    row(VoiceLfoRamp, "VoiceLfoRamp", "Voice Lfo Ramp", &t.attack, 0.0f, 19);
    row(VoiceLfoOsc1PitchOnOff, "VoiceLfoOsc1PitchOnOff", "Voice Lfo->Osc1 Pitch Enable", on, 0.0f, 19);
    row(VoiceLfoOsc2PitchOnOff, "VoiceLfoOsc2PitchOnOff", "Voice Lfo->Osc2 Pitch Enable", on, 0.0f, 19);
    row(VoiceLfoOsc1PWOnOff, "VoiceLfoOsc1PWOnOff", "Voice Lfo->Osc1 PW Enable", on, 0.0f, 19);
    row(VoiceLfoOsc2PWOnOff, "VoiceLfoOsc2PWOnOff", "Voice Lfo->Osc2 PW Enable", on, 0.0f, 19);
    row(VoiceLfoOsc1ShapeOnOff, "VoiceLfoOsc1ShapeOnOff", "Voice Lfo->Osc1 Shape Enable", on, 0.0f, 19);
    row(VoiceLfoOsc2ShapeOnOff, "VoiceLfoOsc2ShapeOnOff", "Voice Lfo->Osc2 Shape Enable", on, 0.0f, 19);
    row(VoiceLfoOsc1LevelOnOff, "VoiceLfoOsc1LevelOnOff", "Voice Lfo->Osc1 Level Enable", on, 0.0f, 19);
    row(VoiceLfoOsc2LevelOnOff, "VoiceLfoOsc2LevelOnOff", "Voice Lfo->Osc2 Level Enable", on, 0.0f, 19);
    row(VoiceLfoSubLevelOnOff, "VoiceLfoSubLevelOnOff", "Voice Lfo->Sub Level Enable", on, 0.0f, 19);
    row(VoiceLfoNoiseLevelOnOff, "VoiceLfoNoiseLevelOnOff", "Voice Lfo->Noise Level Enable", on, 0.0f, 19);
    row(VoiceLfoCutoffOnOff, "VoiceLfoCutoffOnOff", "Voice Lfo->Cutoff Enable", on, 0.0f, 19);
    row(VoiceLfoResonanceOnOff, "VoiceLfoResonanceOnOff", "Voice Lfo->Resonance Enable", on, 0.0f, 19);
    row(VoiceLfoFilterModeOnOff, "VoiceLfoFilterModeOnOff", "Voice Lfo->Filter Mode Enable", on, 0.0f, 19);
    row(VoiceLfoFilterModeBPMixOnOff, "VoiceLfoFilterModeBPMixOnOff", "Voice Lfo->BP xfade Enable", on, 0.0f, 19);
    row(VoiceLfoVoicePanOnOff, "VoiceLfoVoicePanOnOff", "Voice Lfo->Voice Pan Enable", on, 0.0f, 19);
    row(VoiceLfoOsc1PitchAmount, "VoiceLfoOsc1PitchAmount", "Voice Lfo->Osc1 Pitch", &t.semis24, 0.5f, 20);
    row(VoiceLfoOsc2PitchAmount, "VoiceLfoOsc2PitchAmount", "Voice Lfo->Osc2 Pitch", &t.semis24, 0.5f, 20);
    row(VoiceLfoOsc1PWAmount, "VoiceLfoOsc1PWAmount", "Voice Lfo->Osc1 PW", bipercent, 0.5f, 20);
    row(VoiceLfoOsc2PWAmount, "VoiceLfoOsc2PWAmount", "Voice Lfo->Osc2 PW", bipercent, 0.5f, 20);
    row(VoiceLfoOsc1ShapeAmount, "VoiceLfoOsc1ShapeAmount", "Voice Lfo->Osc1 Shape", bipercent, 0.5f, 20);
    row(VoiceLfoOsc2ShapeAmount, "VoiceLfoOsc2ShapeAmount", "Voice Lfo->Osc2 Shape", bipercent, 0.5f, 20);
    row(VoiceLfoOsc1LevelAmount, "VoiceLfoOsc1LevelAmount", "Voice Lfo->Osc1 Level", bipercent, 0.5f, 20);
    row(VoiceLfoOsc2LevelAmount, "VoiceLfoOsc2LevelAmount", "Voice Lfo->Osc2 Level", bipercent, 0.5f, 20);
    row(VoiceLfoSubLevelAmount, "VoiceLfoSubLevelAmount", "Voice Lfo->Sub Level", bipercent, 0.5f, 20);
    row(VoiceLfoNoiseLevelAmount, "VoiceLfoNoiseLevelAmount", "Voice Lfo->Noise Level", bipercent, 0.5f, 20);
    row(VoiceLfoCutoffAmount, "VoiceLfoCutoffAmount", "Voice Lfo->Cutoff", bipercent, 0.5f, 20);
    row(VoiceLfoResonanceAmount, "VoiceLfoResonanceAmount", "Voice Lfo->Resonance", bipercent, 0.5f, 20);
    row(VoiceLfoFilterModeAmount, "VoiceLfoFilterModeAmount", "Voice Lfo->Filter Mode", bipercent, 0.5f, 20);
    row(VoiceLfoFilterModeBPMixAmount, "VoiceLfoFilterModeBPMixAmount", "Voice Lfo->BP xfade", bipercent, 0.5f, 20);
    row(VoiceLfoVoicePanAmount, "VoiceLfoVoicePanAmount", "Voice Lfo->Voice Pan", bipercent, 0.5f, 20);
    row(ModWheelMin, "ModWheelMin", "MW Min", percent, 0.0f, 17);
    row(ModWheelMax, "ModWheelMax", "MW Max", percent, 1.0f, 17);
    row(VelocityFilterModeAmount, "VelocityFilterModeAmount", "Velocity->Filter Mode", bipercent, 0.5f, 15);
    row(VelocityFilterModeBPMixAmount, "VelocityFilterModeBPMixAmount", "Velocity->BP xfade", bipercent, 0.5f, 15);
    row(SubPhase, "SubPhase", "Sub Phase", bipercent, 0.5f, 3);
    row(GlobalLfoSteps, "GlobalLfoSteps", "Global LFO Steps", &t.lfoSteps, 0.0f, 13);
    row(GlobalLfoStep1, "GlobalLfoStep1", "Global LFO Step 1", &t.stepSemis, 0.5f, 13);
    // 0.75 of the 48 semitone span is item 36, and 36 - 24 = +12. The first eight steps thus
    // alternate between the root and the octave above; the later ones rest at 0. The voice LFO's
    // steps use the same pattern.
    row(GlobalLfoStep2, "GlobalLfoStep2", "Global LFO Step 2", &t.stepSemis, 0.75f, 13);
    row(GlobalLfoStep3, "GlobalLfoStep3", "Global LFO Step 3", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep4, "GlobalLfoStep4", "Global LFO Step 4", &t.stepSemis, 0.75f, 13);
    row(GlobalLfoStep5, "GlobalLfoStep5", "Global LFO Step 5", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep6, "GlobalLfoStep6", "Global LFO Step 6", &t.stepSemis, 0.75f, 13);
    row(GlobalLfoStep7, "GlobalLfoStep7", "Global LFO Step 7", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep8, "GlobalLfoStep8", "Global LFO Step 8", &t.stepSemis, 0.75f, 13);
    row(GlobalLfoStep9, "GlobalLfoStep9", "Global LFO Step 9", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep10, "GlobalLfoStep10", "Global LFO Step 10", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep11, "GlobalLfoStep11", "Global LFO Step 11", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep12, "GlobalLfoStep12", "Global LFO Step 12", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep13, "GlobalLfoStep13", "Global LFO Step 13", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep14, "GlobalLfoStep14", "Global LFO Step 14", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep15, "GlobalLfoStep15", "Global LFO Step 15", &t.stepSemis, 0.5f, 13);
    row(GlobalLfoStep16, "GlobalLfoStep16", "Global LFO Step 16", &t.stepSemis, 0.5f, 13);
    row(VoiceLfoSteps, "VoiceLfoSteps", "Voice LFO Steps", &t.lfoSteps, 0.0f, 19);
    row(VoiceLfoStep1, "VoiceLfoStep1", "Voice LFO Step 1", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep2, "VoiceLfoStep2", "Voice LFO Step 2", &t.stepSemis, 0.75f, 19);
    row(VoiceLfoStep3, "VoiceLfoStep3", "Voice LFO Step 3", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep4, "VoiceLfoStep4", "Voice LFO Step 4", &t.stepSemis, 0.75f, 19);
    row(VoiceLfoStep5, "VoiceLfoStep5", "Voice LFO Step 5", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep6, "VoiceLfoStep6", "Voice LFO Step 6", &t.stepSemis, 0.75f, 19);
    row(VoiceLfoStep7, "VoiceLfoStep7", "Voice LFO Step 7", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep8, "VoiceLfoStep8", "Voice LFO Step 8", &t.stepSemis, 0.75f, 19);
    row(VoiceLfoStep9, "VoiceLfoStep9", "Voice LFO Step 9", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep10, "VoiceLfoStep10", "Voice LFO Step 10", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep11, "VoiceLfoStep11", "Voice LFO Step 11", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep12, "VoiceLfoStep12", "Voice LFO Step 12", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep13, "VoiceLfoStep13", "Voice LFO Step 13", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep14, "VoiceLfoStep14", "Voice LFO Step 14", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep15, "VoiceLfoStep15", "Voice LFO Step 15", &t.stepSemis, 0.5f, 19);
    row(VoiceLfoStep16, "VoiceLfoStep16", "Voice LFO Step 16", &t.stepSemis, 0.5f, 19);
    row(ArpeggiatorStepSeqSyncToDaw, "ArpeggiatorStepSeqSyncToDaw", "Sync To DAW", on, 1.0f, 0);
    row(ArpeggiatorOn, "ArpeggiatorOn", "Arpeggiator On", on, 0.0f, 21);
    row(ArpeggiatorSync, "ArpeggiatorSync", "Arp  / Step Seq Sync", on, 1.0f, 0);
    // The Hz type is the starting point; applySequencerParameter() picks the Hz or the division
    // type whenever ArpeggiatorSync is applied.
    row(ArpeggiatorSpeed, "ArpeggiatorSpeed", "Arp  / Step Seq Speed", &t.hz, 13.0f / 17.0f, 0);
    row(ArpeggiatorRange, "ArpeggiatorRange", "Arpeggiator Range", &t.octaves, 0.0f, 21);
    row(ArpeggiatorHold, "ArpeggiatorHold", "Arpeggiator Hold", on, 0.0f, 21);
    row(ArpeggiatorGate, "ArpeggiatorGate", "Arp / Seq Gate", percent, 0.5f, 0);
    row(ArpeggiatorPlayMode, "ArpeggiatorPlayMode", "Arpeggiator Play Mode", &t.arpMode, 0.5f, 21);
    row(ArpeggiatorPattern, "ArpeggiatorPattern", "Arpeggiator Pattern", &t.arpPattern, 0.0f, 21);
    row(ArpeggiatorStride, "ArpeggiatorStride", "Arpeggiator Stride", &t.stride, 0.0f, 21);
    row(ArpeggiatorStrideReset, "ArpeggiatorStrideReset", "Arpeggiator Stride Reset", &t.strideReset, 0.0f, 21);
    row(ArpeggiatorSwing, "ArpeggiatorSwing", "Arp/Seq Swing", percent, 0.0f, 21);
    row(StepSequencerOn, "StepSequencerOn", "StepSeq On", on, 0.0f, 22);
    row(StepSequencerPlayback, "StepSequencerPlayback", "StepSeq Playback", on, 0.0f, 22);
    row(StepSequencerRecord, "StepSequencerRecord", "StepSeq Record", on, 0.0f, 22);
    row(StepSequencerTimeShiftLeft, "StepSequencerTimeShiftLeft", "StepSeq Shift Left", on, 0.0f, 22);
    row(StepSequencerTimeShiftRight, "StepSequencerTimeShiftRight", "StepSeq Shift Right", on, 0.0f, 22);
    row(StepSequencerCurrentStep, "StepSequencerCurrentStep", "StepSeq Step", &t.stepNumber, 0.0f, 22);
    // 1.0 is the top of the range, so a fresh sequence plays at full length.
    row(StepSequencerNumPlaybackSteps, "StepSequencerNumPlaybackSteps", "StepSeq Playback Steps", &t.stepCount, 1.0f,
        22);
    // One stored string shared as the help text of the generated rows and of the rows in the two
    // loops at the end.
    const char* empty = strings.add("");
    // A generated row takes its own number as its name, so the name is tied to the enum: moving a
    // block of rows renames its parameters. The help text is assigned after row() so that it is
    // what remains in the descriptor.
    auto generated = [&](std::int32_t i, const char* label, const kxParameterType* type, float value,
                         std::int32_t group) {
        row(i, strings.addNumbered("", static_cast<std::uint64_t>(i)), label, type, value, group);
        descriptors[static_cast<std::size_t>(i)].help = empty;
    };
    // Joins lane, kind and step into one label: lane 2, "Note " and step 5 give "[2] Note 5".
    auto laneLabel = [&](std::int32_t lane, const char* what, std::int32_t step) {
        const std::string text = "[" + std::to_string(lane) + "] " + what;
        return strings.addNumbered(text.c_str(), static_cast<std::uint64_t>(step));
    };
    // Rows are laid out lane by lane with a fixed stride of 32. Lane 2, step 5 is StepNote + 32 +
    // 4 = StepNote + 36, and changeSequencer() gets lane 1 and step 4, counted from 0, back as 36
    // / 32 and 36 % 32. The stride holds as long as numSteps does not exceed 32. The group is 22 +
    // lane, so a lane's notes and velocities share one group.
    for (std::int32_t lane = 1; lane <= numLanes; ++lane)
        for (std::int32_t s = 1; s <= numSteps; ++s)
            generated(StepNote + 32 * (lane - 1) + s - 1, laneLabel(lane, "Note ", s), &t.stepNote, 1.0f, 22 + lane);
    for (std::int32_t lane = 1; lane <= numLanes; ++lane)
        for (std::int32_t s = 1; s <= numSteps; ++s)
            generated(StepVelocity + 32 * (lane - 1) + s - 1, laneLabel(lane, "Velocity ", s), &t.velocity, 1.0f,
                      22 + lane);
    // One gate per step, shared by the lanes. That is why shiftSequence() rotates the gates once
    // and not per lane.
    for (std::int32_t s = 1; s <= numSteps; ++s)
        generated(StepGate + s - 1, strings.addNumbered("Step Gate", static_cast<std::uint64_t>(s)), &t.gate, fullGate,
                  22);
    // One transpose per lane; 0.5 is the middle of the range, no transposition.
    for (std::int32_t lane = 1; lane <= numLanes; ++lane)
    {
        const std::string text = "Lane " + std::to_string(lane) + " Transpose";
        generated(LaneTranspose + lane - 1, strings.addNumbered(text.c_str(), static_cast<std::uint64_t>(lane)),
                  &t.transpose, 0.5f, 22);
    }
    row(VelocityOsc1PitchAmount, "VelocityOsc1PitchAmount", "Vel->Osc1 Pitch", &t.semis24, 0.5f, 15);
    row(VelocityOsc2PitchAmount, "VelocityOsc2PitchAmount", "Vel->Osc2 Pitch", &t.semis24, 0.5f, 15);
    row(VelocityFltEnvAmount, "VelocityFltEnvAmount", "Vel->Env2 Amount", bipercent, 0.5f, 15);
    row(VelocityEnv3Amount, "VelocityEnv3Amount", "Vel->Env3 Amount", bipercent, 0.5f, 15);
    row(Env3FltModeOnOff, "Env3FltModeOnOff", "Env3->Flt Mode", on, 0.0f, 11);
    row(Env3FltModeAmount, "Env3FltModeAmount", "Env3->Flt Mode Amount", bipercent, 0.5f, 12);
    // Same stride of 32 as the notes and velocities, but all the rows stay in group 22.
    for (std::int32_t lane = 1; lane <= numLanes; ++lane)
        for (std::int32_t s = 1; s <= numSteps; ++s)
        {
            const std::string text = "Lane " + std::to_string(lane) + " Enable";
            generated(LaneEnable + 32 * (lane - 1) + s - 1,
                      strings.addNumbered(text.c_str(), static_cast<std::uint64_t>(s)), on, 1.0f, 22);
        }
    row(StepSequencerTie, "StepSequencerTie", "StepSeq Tie", on, 0.0f, 22);
    row(StepSequencerLegato, "StepSequencerLegato", "StepSeq Legato", on, 0.0f, 22);
    row(StepSequencerRest, "StepSequencerRest", "StepSeq Rest", on, 0.0f, 22);
    row(StepSequencerClear, "StepSequencerClear", "StepSeq Reset", on, 0.0f, 22);
    row(StepSequencerLocked, "StepSequencerLocked", "StepSeq Locked", on, 0.0f, 22);
    // Runs over a span of the enum, so the six rows from VelocityOsc1PitchAmount to
    // Env3FltModeAmount have to stay adjacent; a row put between them would lose its help text
    // too.
    for (std::int32_t i = VelocityOsc1PitchAmount; i <= Env3FltModeAmount; ++i)
        descriptors[static_cast<std::size_t>(i)].help = empty;
    // Covers everything from StepSequencerTie to the end of the enum, including rows added there
    // later.
    for (std::int32_t i = StepSequencerTie; i < NumParameters; ++i)
        descriptors[static_cast<std::size_t>(i)].help = empty;
}

// Tells by number which rows the instrument may change on its own. Examples from the code below:
// UnisonVoices applies Polyphony again, the arpeggiator and the sequencer switch each other off,
// and recording a key writes notes, velocities, gates and enables.
bool OBSynth::isSelfWrittenParameter(std::int64_t index)
{
    switch (index)
    {
    case Polyphony:
    case UnisonVoices:
    case ArpeggiatorOn:
    case ArpeggiatorHold:
    case StepSequencerOn:
    case StepSequencerPlayback:
    case StepSequencerRecord:
    case StepSequencerCurrentStep:
    case StepSequencerClear: return true;
    default: break;
    }
    // The first range takes in notes, velocities and gates, which lie one after the other up to
    // LaneTranspose; the transposes themselves are left out. The second is the lane enables.
    return (index >= StepNote && index < LaneTranspose) || (index >= LaneEnable && index < StepSequencerTie);
}

void OBSynth::applyParameterBlock(const float* /*block*/)
{
    // A locked sequence (its steps, transposes, enables, current step and length) outlives a new patch.
    if (values[StepSequencerLocked] <= 0.5f)
        return;
    // The pairs are half-open, first row and one past the last. The third pair spans four adjacent
    // blocks (notes, velocities, gates and transposes), so it depends on their order in the enum.
    keepLockedRows({{StepSequencerCurrentStep, StepSequencerCurrentStep + 1},
                    {StepSequencerNumPlaybackSteps, StepSequencerNumPlaybackSteps + 1},
                    {StepNote, LaneTranspose + numLanes},
                    {LaneEnable, StepSequencerTie}});
}

void OBSynth::resetToDefaults()
{
    // The base class puts the defaults into values first; the mirror is copied from there, so the
    // reverse order would leave the rendering side with the old numbers.
    Q7VyxSynth<64, 8>::resetToDefaults();
    mirrorValues();
}

// --- Reading values

void OBSynth::mirrorValues() noexcept
{
    // Copies the whole parameter table into atomics that the rendering thread can read while
    // another thread writes. Relaxed order is enough for single numbers; where a change must be
    // seen together with its request, the release in leaveRequest() and the acquire in
    // carryOutParameterRequests() provide the order.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        renderingValues[static_cast<std::size_t>(i)].store(values[i], std::memory_order_relaxed);
}

float OBSynth::cutoffHz(float x) noexcept
{
    // The clamp holds the result within the type's own range when modulation has pushed x outside
    // 0 to 1.
    return std::clamp(types().cutoff.normalisedToValue(x), 40.0f, 20000.0f);
}

// --- The rendering side's hand-over

OBSynth::RenderingAccess::RenderingAccess(OBSynth& owner_) noexcept : owner(owner_)
{
    // Decides how the calling thread may touch the rendering side's state, in three cases: it is
    // the rendering thread and writes directly; another thread renders, direct stays false and the
    // caller leaves a request; or no thread has claimed rendering, in which case blocks are held
    // off for as long as this object lives.
    const std::thread::id me = std::this_thread::get_id();
    // Pairs with the release store in claimRendering(). A default-constructed id means that no
    // thread has claimed rendering yet.
    const std::thread::id renderer = owner.renderingThread.load(std::memory_order_acquire);
    if (renderer == me || renderer != std::thread::id())
    {
        // No muting in either case: the rendering thread cannot run a block at the same time as
        // this call, and for another thread the change waits as a request.
        direct = renderer == me;
        return;
    }
    // No block has rendered yet: blocks stay out while the hook writes, as they do while
    // a parameter block is open (a block that starts meanwhile only fades).
    unmute = !owner.muted.exchange(true, std::memory_order_seq_cst);
    // muted is set before inProcess is read, both sequentially consistent, so a block that
    // announces itself in inProcess and then looks at muted cannot miss this writer while the
    // writer misses it. The wait is for a block that was already under way.
    while (owner.inProcess.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    // Set after the wait, since from here on the caller writes state that a block would use.
    direct = true;
}

OBSynth::RenderingAccess::~RenderingAccess()
{
    // Only the access that changed muted from false to true clears it. One opened inside another,
    // or while muting was already on, found true in the exchange and leaves the flag to whoever
    // set it.
    if (unmute)
        owner.muted.store(false, std::memory_order_seq_cst);
}

// The rendering thread takes no lock to say who it is.
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

void OBSynth::claimRendering() noexcept
{
    // Stores the id only when it differs, so a thread that keeps rendering reads a shared value
    // instead of writing it again. Once an id is stored, RenderingAccess on other threads goes
    // over to requests.
    const std::thread::id me = std::this_thread::get_id();
    if (renderingThread.load(std::memory_order_relaxed) != me)
        renderingThread.store(me, std::memory_order_release);
}

void OBSynth::leaveRequest(std::int32_t index) noexcept
{
    // One bit per row: row 200 is bit 8 of word 3. Several changes of a row before the next pickup
    // merge into one request, and since the request carries no value, the latest one in
    // renderingValues is applied. parameterChanged() stores that value before it comes here, and
    // the release makes it visible to whoever takes the bit.
    const auto i = static_cast<std::size_t>(index);
    renderingRequests[i / 64].fetch_or(std::uint64_t{1} << (i % 64), std::memory_order_release);
}

void OBSynth::carryOutParameterRequests() noexcept
{
    // The receiving end of leaveRequest(). The bits are moved to a local copy first and worked off
    // from there, so the order of work follows row numbers and not the order in which the changes
    // arrived.
    std::array<std::uint64_t, requestWords> taken{};
    bool any = false;
    for (std::size_t w = 0; w < requestWords; ++w)
    {
        // The exchange empties a word in one step: a bit set just afterwards stays for the next
        // call and is not lost. The acquire pairs with leaveRequest()'s release.
        taken[w] = renderingRequests[w].exchange(0, std::memory_order_acquire);
        any = any || taken[w] != 0;
    }
    if (!any)
        return;
    // Leaving record mode measures the recording; Playback's turn would end it unmeasured.
    constexpr auto record = static_cast<std::size_t>(StepSequencerRecord);
    if ((taken[record / 64] & (std::uint64_t{1} << (record % 64))) != 0)
    {
        // Cleared so that the loop below does not carry out the same change a second time.
        taken[record / 64] &= ~(std::uint64_t{1} << (record % 64));
        changeRenderingSide(StepSequencerRecord);
    }
    // bits & (bits - 1) removes the lowest set bit and countr_zero names it, so the loop turns
    // once per request. Word 3 with bit 8 set gives row 64 * 3 + 8 = 200.
    for (std::size_t w = 0; w < requestWords; ++w)
        for (std::uint64_t bits = taken[w]; bits != 0; bits &= bits - 1)
            changeRenderingSide(static_cast<std::int32_t>(64 * w + static_cast<std::size_t>(std::countr_zero(bits))));
}

// --- Rates

float OBSynth::lfoRateHz(std::int32_t rate, std::int32_t amount, std::int32_t sync) const noexcept
{
    // The mod wheel moves the rate in normalised terms, before the curve or the division list is
    // applied. A rate of 0.4 with an amount of 0.75 (+0.5) and the wheel at 0.5 gives 0.4 + 0.25 =
    // 0.65. An amount of 0.5 leaves the rate alone.
    const float e =
        std::clamp(renderingValue(rate) + (2.0f * renderingValue(amount) - 1.0f) * derived.modWheel, 0.0f, 1.0f);
    if (renderingValue(sync) >= 0.5f)
    {
        // Without stream information the tempo counts as 0 and the result is 0 Hz, which the
        // callers take as a sign to keep their previous rate.
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        // The speed rows use the list without "OFF", so the item is the table index as it stands.
        // The wheel moves through the divisions in whole items here.
        const std::int32_t k = CloneParameterTypes::itemOf(e, numSynthDivisions - 1);
        // Beats per sample times the sample rate is beats per second: at 120 beats per minute that
        // is 2, and a division of 2 cycles per beat gives 4 Hz.
        return static_cast<float>(beatsPerSample * static_cast<double>(synthDivisionCyclesPerBeat[k]) *
                                  derived.sampleRate);
    }
    return types().hz.normalisedToValue(e);
}

float OBSynth::syncSeconds(std::int32_t item) const noexcept
{
    // Item 0 is "OFF" and has no duration; 0 seconds is the answer for that and for a missing
    // tempo.
    if (item < 1 || item > numSynthDivisions - 1 || streamInfo == nullptr)
        return 0.0f;
    const double beatsPerSample = streamInfo->beatsPerSample;
    // Written as a negated comparison so that a NaN is caught as well. It also keeps the division
    // below from dividing by 0.
    if (!(beatsPerSample > 0.0) || !std::isfinite(beatsPerSample))
        return 0.0f;
    // The reciprocal of the synced rate, in seconds per cycle: 120 beats per minute and 2 cycles
    // per beat give 4 cycles per second, so 0.25 s. item - 1 skips the "OFF" entry.
    return static_cast<float>(1.0 / (static_cast<double>(synthDivisionCyclesPerBeat[item - 1]) * beatsPerSample *
                                     static_cast<double>(derived.sampleRate)));
}

void OBSynth::updateGlobalLfoRate() noexcept
{
    // Reads derived.modWheel and, when synced, the tempo, so it has to be called again after
    // either changes, as after a change of the oversampling factor.
    const float hz = lfoRateHz(GlobalLfoSpeed, ModWheelGlobalLfoSpeedAmount, GlobalLfoSync);
    // A tempo of 0 (or none) keeps the previous rate.
    if (!(hz > 0.0f) || !std::isfinite(hz))
        return;
    // The LFO advances per oversampled sample and its phase spans 2 (-1 to 1), hence the
    // reciprocal and the final 2. At 6 Hz, 48000 Hz and x2 the increment is 6 * 0.5 / 48000 * 2 =
    // 0.000125. The limit of 0.5 cycles keeps the increment at 1 or less, so the single
    // subtraction of 2 in step() is enough to wrap the phase.
    globalLfo.increment = std::min(hz * derived.oversamplingReciprocal / derived.sampleRate, 0.5f) * 2.0f;
}

void OBSynth::setUpVoiceLfo(OBSynthLfo& lfo, float deviation) const noexcept
{
    // Prepares one voice's LFO from the current parameter values and puts it at the start of its
    // cycle. It writes into the LFO it is given and leaves the instrument unchanged. The same
    // settings are pushed to the voices one by one in changeRenderingSide(), so a change to a
    // formula has to be made in both places.
    const std::int32_t direction = CloneParameterTypes::itemOf(renderingValue(VoiceLfoDirection), 2);
    // The shape's 0 to 1 becomes 0 to 1 for Up, 0 to -1 for Down and, as 2v - 1, -1 to 1 for Both.
    lfo.scale = direction == 0 ? 1.0f : direction == 1 ? -1.0f : 2.0f;
    lfo.offset = direction == 2 ? -1.0f : 0.0f;
    const std::int32_t shape = CloneParameterTypes::itemOf(renderingValue(VoiceLfoShape), 7);
    // setShape() draws a new random value for shapes 5 and 6, so it is called only when the shape
    // differs.
    if (shape != lfo.shape)
        lfo.setShape(shape);
    lfo.oneShot = renderingValue(VoiceLfoOneShot) >= 0.5f;
    // A one-shot LFO that finished would otherwise keep returning its last output after the
    // restart.
    lfo.stopped = false;
    // The depth row plus the wheel's bipolar share, held within 0 to 1: a depth of 0.5 with an
    // amount of 0 (-1) and the wheel at 0.3 leaves 0.2.
    lfo.depth = std::clamp(
        renderingValue(VoiceLfoGlobalDepth) + (2.0f * renderingValue(ModWheelVoiceLfoAmount) - 1.0f) * derived.modWheel,
        0.0f, 1.0f);
    const float hz = lfoRateHz(VoiceLfoSpeed, ModWheelVoiceLfoSpeedAmount, VoiceLfoSync);
    // With no usable rate, for instance synced at tempo 0, the LFO keeps the increment it had.
    // Otherwise the voice's deviation, scaled by the calibration, shifts the rate by a small
    // factor: a deviation of 1 at a calibration of 0.03 is 3 percent faster.
    if (hz > 0.0f && std::isfinite(hz))
        lfo.increment = std::min(hz * (1.0f + deviation * derived.lfoCalibration) * derived.oversamplingReciprocal /
                                     derived.sampleRate,
                                 0.5f) *
                        2.0f;
    // Items 0 to 14 are 2 to 16 steps, which fits the 16 entries of the step array.
    lfo.stepCount = static_cast<float>(CloneParameterTypes::itemOf(renderingValue(VoiceLfoSteps), 14) + 2);
    // Brings semitones to the 0 to 1 range of the other shapes: -24 becomes 0, 0 becomes 0.5 and
    // +12 becomes 0.75. Both directions of the LFO can then be applied to a step as to any other
    // shape.
    for (std::size_t k = 0; k < lfo.steps.size(); ++k)
        lfo.steps[k] =
            static_cast<float>(
                CloneParameterTypes::itemOf(renderingValue(VoiceLfoStep1 + static_cast<std::int32_t>(k)), 48) - 24) /
                48.0f +
            0.5f;
    // -1 is the beginning of the cycle.
    lfo.phase = -1.0f;
}

void OBSynth::updateVoiceLfoRates() noexcept
{
    // The rate is worked out once for the instrument and then spread over the voices with their
    // own deviations. Only the increments change; the phases go on from where they are, so a new
    // speed causes no jump in the LFO's position.
    const float hz = lfoRateHz(VoiceLfoSpeed, ModWheelVoiceLfoSpeedAmount, VoiceLfoSync);
    if (!(hz > 0.0f) || !std::isfinite(hz))
        return;
    // deviation(6) is the voice's share of the LFO calibration. The factors and the 0.5 limit are
    // those of setUpVoiceLfo().
    for (Voice& v : voices)
        v.getLfo().increment = std::min(hz * (1.0f + v.deviation(6) * derived.lfoCalibration) *
                                            derived.oversamplingReciprocal / derived.sampleRate,
                                        0.5f) *
                               2.0f;
}

void OBSynth::updateStepLength() noexcept
{
    // The rate is in steps per second, and the length is counted in samples of the plain sample
    // rate, without the oversampling factor that the LFO increments need.
    float rate = 0.0f;
    if (renderingValue(ArpeggiatorSync) >= 0.5f)
    {
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        // ArpeggiatorSpeed is read directly: unlike the LFO speeds it has no mod wheel share.
        const std::int32_t k = CloneParameterTypes::itemOf(renderingValue(ArpeggiatorSpeed), numSynthDivisions - 1);
        rate = static_cast<float>(beatsPerSample * static_cast<double>(synthDivisionCyclesPerBeat[k]) *
                                  derived.sampleRate);
    }
    else
    {
        rate = types().hz.normalisedToValue(renderingValue(ArpeggiatorSpeed));
    }
    // A synced tempo of 0 (or none) would give no step at all: the clocks keep their last step.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    // 48000 Hz at 8 steps per second is 6000 samples.
    const double length = static_cast<double>(derived.sampleRate) / static_cast<double>(rate);
    // Limited before the conversion, since a double beyond the range of int32 has no defined
    // result; 1.0e9 still fits. The lower limit means a step takes at least one sample.
    const auto samples = static_cast<std::int32_t>(std::clamp(length, 1.0, 1.0e9));
    // The arpeggiator and the sequencer share one step length, so both follow ArpeggiatorSpeed and
    // ArpeggiatorSync.
    arp.stepLength = samples;
    sequencer.stepLength = samples;
}

void OBSynth::applyModWheel(float x) noexcept
{
    // The position before Min and Max are applied. It is kept because a change of ModWheelMin or
    // ModWheelMax runs this method again with the same wheel position.
    rawModWheel = x;
    // Maps 0 to 1 onto Min to Max: with 0.2 and 0.8 a wheel at 0.25 gives 0.35. A Min above Max
    // turns the direction round.
    derived.modWheel = (renderingValue(ModWheelMax) - renderingValue(ModWheelMin)) * x + renderingValue(ModWheelMin);
    globalLfo.depth = std::clamp(renderingValue(GlobalLfoGlobalDepth) +
                                     (2.0f * renderingValue(ModWheelGlobalLfoAmount) - 1.0f) * derived.modWheel,
                                 0.0f, 1.0f);
    // Comes after the assignment of derived.modWheel, which lfoRateHz() reads; the same goes for
    // the depths and for updateVoiceLfoRates().
    updateGlobalLfoRate();
    const float depth = std::clamp(
        renderingValue(VoiceLfoGlobalDepth) + (2.0f * renderingValue(ModWheelVoiceLfoAmount) - 1.0f) * derived.modWheel,
        0.0f, 1.0f);
    // The voices have one common depth, so it is computed once outside the loop.
    for (Voice& v : voices)
        v.getLfo().depth = depth;
    updateVoiceLfoRates();
}

void OBSynth::updateRouting(std::int32_t index) noexcept
{
    // Works on values, the parameter side's own copy, and leaves its result in derived.routing. It
    // is called for a changed row whether or not that row belongs to a routing; if none matches,
    // nothing is written.
    const float crossAmount = values[XModGlobalAmount];
    for (const Route& r : routes)
    {
        // A change of a switch or an amount concerns one line of the table, a change of
        // XModGlobalAmount every line with crossModulation set. The -1 of a line without a switch
        // matches no row, since indices are 0 or more here.
        if (r.toggle != index && r.amount != index && !(index == XModGlobalAmount && r.crossModulation))
            continue;
        // A routing that is switched off is written as 0 and not skipped; otherwise its last depth
        // would go on working.
        float depth = 0.0f;
        if (r.toggle < 0 || values[r.toggle] >= 0.5f)
        {
            const float v = values[r.amount];
            switch (r.curve)
            {
            case Identity: depth = v; break;
            case Centred: depth = v - 0.5f; break;
            case Bipolar: depth = 2.0f * v - 1.0f; break;
            default: depth = 2.0f * (2.0f * v - 1.0f); break;
            }
            // A Bipolar amount of 0.75 gives 0.5, and with XModGlobalAmount at 0.5 the cross
            // modulation ends up at 0.25.
            if (r.crossModulation)
                depth *= crossAmount;
        }
        derived.routing[r.source][r.destination] = depth;
    }
}

// The outcome depends on polyphony and on priorityMode, so the Polyphony and NotePriority cases
// both call it after they have stored their part.
void OBSynth::applyPriority() noexcept
{
    // The held-note list decides which key a mono voice plays and falls back to; it would
    // drop the keys that lose under a priority, so several voices take every key.
    noteStack.setMode(polyphony == 1 ? priorityMode : NoteStack::Last);
}

void OBSynth::setOversampling(std::int32_t factor) noexcept
{
    // Takes the old factor out before derived.oversampling is overwritten, then divides by the new
    // one. Going from x2 to x4, timeStep is multiplied by 2 and by 0.25. The factors are powers of
    // two, so repeated switching adds no rounding error in the normal range.
    timeStep *= static_cast<float>(derived.oversampling);
    derived.oversampling = factor;
    derived.oversamplingReciprocal = 1.0f / static_cast<float>(factor);
    timeStep *= derived.oversamplingReciprocal;
    // The LFO increments contain the reciprocal just changed, so they are recomputed after it; the
    // envelopes are refreshed for the new factor as well.
    updateGlobalLfoRate();
    updateVoiceLfoRates();
    for (std::int32_t e = 0; e < 3; ++e)
        refreshEnvelopes(e);
    // The buffers hold x4 already; the audio thread clears its filters at its next block.
    outputFiltersStale.store(true, std::memory_order_release);
}

void OBSynth::refreshEnvelopes(std::int32_t e) noexcept
{
    for (Voice& v : voices)
        v.refreshEnvelope(e);
}

bool OBSynth::applyEnvelopeParameter(std::int32_t i, float x)
{
    // Stores one panel row in the envelope's block of derived and lets the voices take it over.
    // The result says whether the row was a panel row, which changeRenderingSide() uses to decide
    // if its own switch still has to look at it.
    const std::int32_t e = envelopeOf(i);
    if (e < 0)
        return false;
    const EnvelopeRows& r = envelopeRows[e];
    S::EnvelopeBlock& b = derived.envelopes[static_cast<std::size_t>(e)];
    // Computed for every panel row but used for the four times alone; the list rows take their
    // item from indexOf() and the sustain is the normalised value itself.
    const float seconds = descriptors[static_cast<std::size_t>(i)].type->normalisedToValue(x);
    if (i == r.model)
        b.model = indexOf(i, x);
    else if (i == r.mode)
        b.mode = indexOf(i, x);
    else if (i == r.sync)
        b.sync = indexOf(i, x);
    else if (i == r.delay)
        b.delay = seconds;
    else if (i == r.attack)
        b.attack = seconds;
    else if (i == r.decay)
        b.decay = seconds;
    else if (i == r.sustain)
        b.sustain = x;
    else
        b.release = seconds;
    // A new model is stored without refreshing the voices, while the other rows reach them at
    // once.
    if (i != r.model)
        refreshEnvelopes(e);
    return true;
}

// --- What the parameters do

void OBSynth::parameterChanged(std::int64_t index, float x)
{
    // The entry for a changed parameter. A row first does its work on the parameter side and then,
    // if it concerns state owned by the rendering thread, either changes that state here or leaves
    // a request for carryOutParameterRequests().
    if (index < 0 || index >= NumParameters)
        return;
    const auto i = static_cast<std::int32_t>(index);
    // Has to come before the rest: changeRenderingSide() gets the row number alone and reads its
    // value from this mirror, now or at a later block.
    renderingValues[static_cast<std::size_t>(i)].store(x, std::memory_order_relaxed);
    applyParameterSide(i, x);
    if (!reachesRenderingSide(i, x))
        return;
    // Lives to the end of the method, so if it is holding blocks off, they stay out until
    // changeRenderingSide() has finished.
    const RenderingAccess access(*this);
    if (access.direct)
        changeRenderingSide(i);
    else
        leaveRequest(i);
}

void OBSynth::applyParameterSide(std::int32_t i, float x)
{
    // Sequencer and arpeggiator rows are dealt with in the call, and envelope rows have no work on
    // this side: applyEnvelopeParameter() stores them. Neither kind takes part in the routing.
    if (applySequencerParameter(i, x) || envelopeOf(i) >= 0)
        return;
    const Types& t = types();
    S& d = derived;
    // Done for each row that gets this far, because the routing's switches and amounts have no
    // case of their own below.
    updateRouting(i);
    // More calibration means less spread between the voices: the result is k at x = 0, 0.7525 k at
    // the default of 0.5 and 0.01 k at x = 1. A trace of variation is therefore left at the top of
    // the range.
    auto calibration = [x](float k) { return ((1.0f - x * x) * 0.99f + 0.01f) * k; };
    switch (i)
    {
    case Polyphony:
    {
        const std::int32_t item = indexOf(i, x);
        const std::int32_t n = item == 8 ? 32 : item <= 1 ? 1 : item;
        // Unison voices are taken out of the total: Poly with a unison of 4 gives 32 / 4 = 8
        // notes. The inner max avoids a division by 0, and the outer one keeps a note playable
        // when the quotient is 0, as with 3 voices and a unison of 7.
        const std::int32_t limit = std::max<std::int32_t>(1, n / std::max(getUnisonCount(), 1));
        polyphony = limit;
        legatoMode = item == 0;
        // Follows the computed limit and not the list item, so a large unison that leaves one note
        // behaves like a mono mode here.
        returnToHeldNote = limit == 1;
        // After polyphony is assigned, because it reads the new value.
        applyPriority();
        // The voices are the audio thread's: it steals the surplus at its next block.
        stealLimit.store(limit, std::memory_order_release);
        return;
    }
    case VoicesPitchCalibration: d.pitchCalibration = calibration(1.0f / 192.0f); return;
    case VoicesPanCalibration:
        d.panCalibration = calibration(0.33f);
        // The generation counters here and below mark that an input of derived factors has
        // changed, so a copy made under an earlier number can be recognised as outdated.
        ++d.factorGeneration;
        return;
    case VoicesPhaseCalibration: d.phaseCalibration = calibration(0.33f * 0.19f); return;
    case VoicesPulseWidthCalibration: d.widthCalibration = calibration(0.0125f); return;
    case VoicesCutoffCalibration: d.cutoffCalibration = calibration(0.03f); return;
    case VoicesPortamentoCalibration: d.glideCalibration = calibration(0.03f); return;
    case VoicesEnvCalibration: d.envelopeCalibration = calibration(0.03f); return;
    case VoicesLfoCalibration: d.lfoCalibration = calibration(0.03f); return;
    // From 0.02 at x = 0 down to 0.001 at x = 1: a higher stability leaves less drift, but not 0.
    case PitchStability: d.pitchStability = (1.0f - x * x) * 0.019f + 0.001f; return;
    case GlideMode: d.glideMode = indexOf(i, x); return;
    // A factor from 0.01 to 1, not seconds; glideTimeMode decides what it is applied to.
    case GlideTime: d.glideTime = x * x * 0.99f + 0.01f; return;
    case GlideThreshold:
        // Milliseconds to samples: 500 ms at 48000 Hz are 24000. The sample rate is baked in, as
        // it is in panRampLength below, so both rows have to be applied again when the rate
        // changes.
        d.glideThreshold = static_cast<std::int64_t>(t.glideThreshold.normalisedToValue(x) * d.sampleRate * 0.001f);
        return;
    // Square law with a top gain of 48; the default of 0.5 gives 12.
    case OutputVolume: d.volume = 48.0f * x * x; return;
    case PanSpread:
        d.panSpread = x;
        ++d.spreadGeneration;
        return;
    case PanSpreadTime:
        d.panRampLength = static_cast<std::int64_t>(t.seconds5.normalisedToValue(x) * d.sampleRate);
        return;
    // Semitones to a frequency ratio: 0.75 on the -48 to 48 range is +24, so 2 to the power of 24
    // / 12 = 4. The middle gives a ratio of 1.
    case Osc1Frequency: d.osc1Ratio = std::exp2(t.semis48.normalisedToValue(x) / 12.0f); return;
    case Osc2Frequency: d.osc2Ratio = std::exp2(t.semis48.normalisedToValue(x) / 12.0f); return;
    // Cents, hence 1200 to the octave; the 50 cents at either end are a quarter tone.
    case Osc2Detune: d.osc2Detune = std::exp2(t.cents.normalisedToValue(x) / 1200.0f); return;
    case Osc1Shape: d.osc1Shape = x; return;
    case Osc2Shape: d.osc2Shape = x; return;
    case Osc1PW: d.osc1Width = x; return;
    case Osc2PW: d.osc2Width = x; return;
    // Ten octaves down when switched on, which brings a 440 Hz note to about 0.43 Hz.
    case Osc2LFO: d.osc2Slow = x < 0.5f ? 1.0f : 1.0f / 1024.0f; return;
    // The four sources of the mixer by position: oscillator 1, oscillator 2, sub and noise.
    case Osc1Mix: d.mix[0] = x; return;
    case Osc2Mix: d.mix[1] = x; return;
    case SubMix: d.mix[2] = x; return;
    case NoiseMix: d.mix[3] = x; return;
    // Positions 0 to 3 hold cutoff, resonance, band-pass crossfade and pole crossfade, in
    // normalised form; cutoffHz() is what turns a normalised cutoff into a frequency.
    case FltCutoff: d.filter[0] = x; return;
    case FltRez: d.filter[1] = x; return;
    case FltBandPassXfade: d.filter[2] = x; return;
    case FltPoleXfade: d.filter[3] = x; return;
    case NotePriority:
        // Rounds to the nearest of four items: 0.34 * 3 + 0.5 = 1.52 becomes 1. The min covers an
        // x slightly above 1.
        priorityMode = std::min(3, static_cast<std::int32_t>(x * 3.0f + 0.5f));
        applyPriority();
        return;
    case PitchBendUpRange:
    case PitchBendDownRange:
        // The bend range is handed to the patch, if there is one, as a fraction of 24 semitones:
        // 12 becomes 0.5.
        if (patch)
            patch->setParameter(i == PitchBendUpRange ? Q7Patch::BendRangeUp : Q7Patch::BendRangeDown,
                                static_cast<float>(indexOf(i, x)) / 24.0f);
        return;
    case PitchBendOscMode: d.bendMode = indexOf(i, x); return;
    case GlobalLfoSync:
        // The speed row keeps its value but shows divisions or Hz depending on the sync. The cast
        // brings the two branches to a common base, which the conditional operator needs. The
        // listener is told after the type is in place, so that reading the descriptor in response
        // gives the new one. The rate itself is changed later, in changeRenderingSide().
        descriptors[GlobalLfoSpeed].type = x >= 0.5f ? static_cast<const kxParameterType*>(&t.divisions) : &t.hz;
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, GlobalLfoSpeed, nullptr, 0, 0.0f);
        return;
    case KeyTrackCutoffAmount: d.keyCutoff = 2.0f * x - 1.0f; return;
    // The scale depends on both rows, so a change of either recomputes the two results.
    case ModWheelUnisonDetuneAmount:
    case UnisonDetuneAmount:
        // A square law with a floor of 0.001: the default of 0.5 gives 0.25075.
        d.unisonSpread = 0.999f * values[UnisonDetuneAmount] * values[UnisonDetuneAmount] + 0.001f;
        // With a negative wheel amount the scale is the spread above its floor, so taking off the
        // full scale leaves exactly 0.001 and not a negative spread. With 0 or a positive amount
        // the scale is 1.
        d.unisonModWheelScale = values[ModWheelUnisonDetuneAmount] < 0.5f ? d.unisonSpread - 0.001f : 1.0f;
        return;
    case UnisonVoices:
    {
        const std::int32_t count = indexOf(i, x);
        // Set first, because the Polyphony case divides by the unison count when it is applied
        // again two steps down.
        unisonManager.setUnisonCount(count);
        // Depends on the normalised row and not the count: 1 with unison off, 0.5 at the top of
        // the range.
        d.unisonGain = 1.0f / (1.0f + x);
        // The same value once more, for the sake of the voice limit that follows from it.
        setAndApply(Polyphony, values[Polyphony]);
        return;
    }
    case GlideTimeMode:
        d.glideTimeMode = x >= 0.5f ? 1 : 0;
        // As with the LFO speeds, the value stays and its display type changes.
        descriptors[GlideTime].type = x >= 0.5f ? static_cast<const kxParameterType*>(&t.glideTime) : &t.glideRate;
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, GlideTime, nullptr, 0, 0.0f);
        return;
    case VoiceLfoSync:
        descriptors[VoiceLfoSpeed].type = x >= 0.5f ? static_cast<const kxParameterType*>(&t.divisions) : &t.hz;
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, VoiceLfoSpeed, nullptr, 0, 0.0f);
        return;
    case SubPhase: d.subPhase = 2.0f * x - 1.0f; return;
    case VelocityEnv1Attack:
    case VelocityEnv2Attack:
    case VelocityEnv3Attack:
    case VelocityEnv1Decay:
    case VelocityEnv2Decay:
    case VelocityEnv3Decay:
    {
        const float a = 2.0f * x - 1.0f;
        // A signed square, fine near the middle: x = 0.25 gives a = -0.5 and -0.5 * 0.5 * 5 =
        // -1.25, and the ends give -5 and 5. The subtraction needs the six rows in a run, attacks
        // of envelopes 1 to 3 and then their decays.
        d.velocityTimes[static_cast<std::size_t>(i - VelocityEnv1Attack)] = a * std::fabs(a) * 5.0f;
        return;
    }
    case KeyTrackEnv1Attack:
    case KeyTrackEnv2Attack:
    case KeyTrackEnv3Attack:
    case KeyTrackEnv1Decay:
    case KeyTrackEnv2Decay:
    case KeyTrackEnv3Decay:
    {
        const float a = 2.0f * x - 1.0f;
        // Same law and same layout as the velocity times, for the key tracking.
        d.keyTimes[static_cast<std::size_t>(i - KeyTrackEnv1Attack)] = a * std::fabs(a) * 5.0f;
        return;
    }
    default: break;
    }
    // Level, cutoff and resonance amounts for velocity and key tracking are recognised by their
    // range in the enum, so its order matters. KeyTrackCutoffAmount lies in the second range but
    // has returned from its own case above.
    const bool factorRow = (i >= VelocityOsc1LevelAmount && i <= VelocityResonanceAmount) ||
                           (i >= KeyTrackOsc1LevelAmount && i <= KeyTrackResonanceAmount) ||
                           i == KeyTrackVoicePanAmount;
    if (factorRow)
        ++d.factorGeneration;
}

bool OBSynth::reachesRenderingSide(std::int32_t i, float x) const noexcept
{
    // The list of rows that parameterChanged() passes on. It has to keep step with
    // changeRenderingSide(): a row handled there but not accepted here would be stored and
    // mirrored without ever taking effect on the rendering side.
    switch (i)
    {
    // The buttons act when pressed; letting go does nothing.
    case StepSequencerTie:
    case StepSequencerRest:
    case StepSequencerClear:
    // Clear and the two shifts also lie in the arpeggiator and sequencer range tested at the end.
    // They are settled here first, so the range does not let their release through.
    case StepSequencerTimeShiftLeft:
    case StepSequencerTimeShiftRight: return x > 0.5f;
    // Acts on press and release alike, since switching legato off restores the step's normal gate.
    case StepSequencerLegato:
    case VoicesLfoCalibration:
    case ModWheelParameter:
    case ModWheelMin:
    case ModWheelMax:
    case Oversampling:
    case GlobalLfoShape:
    case GlobalLfoSpeed:
    case GlobalLfoSync:
    case GlobalLfoDirection:
    case GlobalLfoGlobalDepth:
    case GlobalLfoSteps:
    case ModWheelGlobalLfoSpeedAmount:
    case ModWheelGlobalLfoAmount:
    case VoiceLfoShape:
    case VoiceLfoSpeed:
    case VoiceLfoSync:
    case VoiceLfoOneShot:
    case VoiceLfoDirection:
    case VoiceLfoGlobalDepth:
    case VoiceLfoSteps:
    case ModWheelVoiceLfoSpeedAmount:
    case ModWheelVoiceLfoAmount: return true;
    default: break;
    }
    // The arpeggiator's and the sequencer's rows (their buttons above), the envelope
    // panels and the LFO steps.
    return (i >= ArpeggiatorStepSeqSyncToDaw && i <= StepSequencerNumPlaybackSteps) ||
           (i >= StepNote && i < LaneTranspose + numLanes) || (i >= LaneEnable && i < StepSequencerTie) ||
           envelopeOf(i) >= 0 || (i >= GlobalLfoStep1 && i <= GlobalLfoStep16) ||
           (i >= VoiceLfoStep1 && i <= VoiceLfoStep16);
}

void OBSynth::changeRenderingSide(std::int32_t i) noexcept
{
    // The value comes from the mirror because a request carries only its row. Runs on the
    // rendering thread or while blocks are kept out, so voices, LFOs, arpeggiator and sequencer
    // can be written without a lock.
    const float x = renderingValue(i);
    // changeSequencer() and applyEnvelopeParameter() say whether the row was theirs; the second is
    // not asked once the first has taken it.
    if (changeSequencer(i, x) || applyEnvelopeParameter(i, x))
        return;
    switch (i)
    {
    // The parameter side has already put the new calibration into derived, so recomputing the
    // increments is all that is left.
    case VoicesLfoCalibration: updateVoiceLfoRates(); return;
    case ModWheelParameter: applyModWheel(x); return;
    // Item 0, 1 or 2 becomes a factor of 1, 2 or 4. The clamp bounds the shift and with it the
    // factor, which must not exceed the x4 that the buffers hold.
    case Oversampling: setOversampling(1 << std::clamp(indexOf(i, x), 0, 2)); return;
    case GlobalLfoShape:
    {
        const std::int32_t shape = indexOf(i, x);
        // Applying the same shape again would draw another random value and make the output jump.
        if (shape != globalLfo.shape)
            globalLfo.setShape(shape);
        return;
    }
    case GlobalLfoSpeed:
    case ModWheelGlobalLfoSpeedAmount:
    // The parameter side changed only how the speed is shown; here the running rate follows.
    case GlobalLfoSync: updateGlobalLfoRate(); return;
    case GlobalLfoDirection:
    case VoiceLfoDirection:
    {
        // One computation for both LFO kinds; the row decides whether the global LFO or the
        // voices' LFOs receive it.
        const std::int32_t item = indexOf(i, x);
        const float scale = item == 0 ? 1.0f : item == 1 ? -1.0f : 2.0f;
        const float offset = item == 2 ? -1.0f : 0.0f;
        if (i == GlobalLfoDirection)
        {
            globalLfo.scale = scale;
            globalLfo.offset = offset;
        }
        else
        {
            for (Voice& v : voices)
            {
                v.getLfo().scale = scale;
                v.getLfo().offset = offset;
            }
        }
        return;
    }
    case GlobalLfoGlobalDepth:
    case ModWheelGlobalLfoAmount:
        // The same expression as in applyModWheel(), from the wheel position already scaled by Min
        // and Max.
        globalLfo.depth = std::clamp(renderingValue(GlobalLfoGlobalDepth) +
                                         (2.0f * renderingValue(ModWheelGlobalLfoAmount) - 1.0f) * derived.modWheel,
                                     0.0f, 1.0f);
        return;
    case VoiceLfoShape:
    {
        const std::int32_t shape = indexOf(i, x);
        // Compared voice by voice, because setUpVoiceLfo() may have given a voice its shape at a
        // different time.
        for (Voice& v : voices)
            if (v.getLfo().shape != shape)
                v.getLfo().setShape(shape);
        return;
    }
    case VoiceLfoSpeed:
    case ModWheelVoiceLfoSpeedAmount:
    case VoiceLfoSync: updateVoiceLfoRates(); return;
    case VoiceLfoOneShot:
        for (Voice& v : voices)
        {
            v.getLfo().oneShot = x >= 0.5f;
            // An LFO that had stopped at the end of its cycle runs again once one-shot is off.
            // Switching it on leaves stopped alone, and the LFO halts at its next wrap.
            if (x < 0.5f)
                v.getLfo().stopped = false;
        }
        return;
    case VoiceLfoGlobalDepth:
    case ModWheelVoiceLfoAmount:
    {
        const float depth = std::clamp(renderingValue(VoiceLfoGlobalDepth) +
                                           (2.0f * renderingValue(ModWheelVoiceLfoAmount) - 1.0f) * derived.modWheel,
                                       0.0f, 1.0f);
        for (Voice& v : voices)
            v.getLfo().depth = depth;
        return;
    }
    case ModWheelMin:
    // The wheel has not moved, but its scaled value has; the raw position is mapped again and the
    // depths and rates follow.
    case ModWheelMax: applyModWheel(rawModWheel); return;
    case GlobalLfoSteps: globalLfo.stepCount = static_cast<float>(indexOf(i, x)); return;
    case VoiceLfoSteps:
        for (Voice& v : voices)
            v.getLfo().stepCount = static_cast<float>(indexOf(i, x));
        return;
    default: break;
    }
    if (i >= GlobalLfoStep1 && i <= GlobalLfoStep16)
    {
        // The same mapping as in setUpVoiceLfo(), here from the semitones that indexOf() returns:
        // +12 gives 12 / 48 + 0.5 = 0.75.
        globalLfo.steps[static_cast<std::size_t>(i - GlobalLfoStep1)] =
            static_cast<float>(indexOf(i, x)) / 48.0f + 0.5f;
    }
    else if (i >= VoiceLfoStep1 && i <= VoiceLfoStep16)
    {
        // Sounding voices take a changed step at once; one that starts later reads it in
        // setUpVoiceLfo().
        for (Voice& v : voices)
            v.getLfo().steps[static_cast<std::size_t>(i - VoiceLfoStep1)] =
                static_cast<float>(indexOf(i, x)) / 48.0f + 0.5f;
    }
}

// --- Arpeggiator and step sequencer

bool OBSynth::applySequencerParameter(std::int32_t i, float x)
{
    // The parameter side of the arpeggiator and sequencer: rows that switch other rows, change a
    // display type or rewrite the sequence. True means the row belongs to this group and
    // applyParameterSide() has nothing more to do for it, even where no work was needed.
    const Types& t = types();
    // Step contents and transposes are plain data; changeSequencer() copies them into the
    // sequencer.
    if ((i >= StepNote && i < LaneTranspose + numLanes) || (i >= LaneEnable && i < StepSequencerTie))
        return true;
    switch (i)
    {
    case ArpeggiatorOn:
    {
        const bool on = x >= 0.5f;
        // The arpeggiator and the step sequencer exclude each other. The call comes back here with
        // x = 0 for the other row, which passes neither of the two conditions, so the mutual
        // switching ends after one turn.
        if (on && values[StepSequencerOn] >= 0.5f)
            setAndApply(StepSequencerOn, 0.0f);
        // Set for on and off alike, whereas the request to end the voices is raised only when
        // switching on.
        keysToArpeggiator.store(on, std::memory_order_release);
        // The held keys and the voices are the audio thread's: it ends them at its next block.
        if (on)
            killForArpeggiator.store(true, std::memory_order_release);
        return true;
    }
    case ArpeggiatorSync:
        // The speed row of arpeggiator and sequencer shows divisions while synced; the step length
        // itself follows in updateStepLength().
        descriptors[ArpeggiatorSpeed].type = x > 0.5f ? static_cast<const kxParameterType*>(&t.divisions) : &t.hz;
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, ArpeggiatorSpeed, nullptr, 0, 0.0f);
        return true;
    case StepSequencerOn:
        // The counterpart of the ArpeggiatorOn case: starting the sequencer switches the
        // arpeggiator off.
        if (x >= 0.5f && values[ArpeggiatorOn] >= 0.5f)
            setAndApply(ArpeggiatorOn, 0.0f);
        return true;
    case StepSequencerPlayback:
        // Playback and record exclude each other too. Turning one on sets the other to 0, and a 0
        // sets nothing further. Switching Record off this way is what lets moveTransport() measure
        // the recording.
        if (x > 0.5f && values[StepSequencerRecord] > 0.5f)
            setAndApply(StepSequencerRecord, 0.0f);
        return true;
    case StepSequencerRecord:
        if (x > 0.5f)
            setAndApply(StepSequencerPlayback, 0.0f);
        return true;
    case StepSequencerClear:
        // The rows are rewritten on this side; changeSequencer() then sets stopPending for the
        // same press. The shifts below are split in the same way.
        if (x > 0.5f)
            clearSequence();
        return true;
    case StepSequencerTimeShiftLeft:
    case StepSequencerTimeShiftRight:
        if (x > 0.5f)
            shiftSequence(i == StepSequencerTimeShiftLeft);
        return true;
    default:
        // The rows without a case need no work here but still count as handled, which keeps them
        // away from the routing search.
        return (i >= ArpeggiatorStepSeqSyncToDaw && i <= StepSequencerNumPlaybackSteps) ||
               (i >= StepSequencerTie && i <= StepSequencerLocked);
    }
}

bool OBSynth::changeSequencer(std::int32_t i, float x) noexcept
{
    // The rendering side's counterpart: copies a row into the arpeggiator or the sequencer. False
    // means that the row belongs to neither, and changeRenderingSide() goes on looking. The range
    // tests follow the order of the blocks in the enum, each block ending where the next begins.
    if (i >= StepNote && i < StepVelocity)
    {
        // Undoes the layout of the table: k = 70 is lane 70 / 32 = 2 and step 70 % 32 = 6, both
        // counted from 0.
        const std::int32_t k = i - StepNote;
        sequencer.lanes[static_cast<std::size_t>(k / 32)].steps[static_cast<std::size_t>(k % 32)].note = indexOf(i, x);
        return true;
    }
    if (i >= StepVelocity && i < StepGate)
    {
        const std::int32_t k = i - StepVelocity;
        sequencer.lanes[static_cast<std::size_t>(k / 32)].steps[static_cast<std::size_t>(k % 32)].velocity =
            static_cast<std::uint8_t>(indexOf(i, x));
        return true;
    }
    if (i >= StepGate && i < LaneTranspose)
    {
        // Gates belong to a step and not to a lane, so no division by 32. stepGate() turns the
        // normalised row into what the sequencer stores.
        sequencer.stepGates[static_cast<std::size_t>(i - StepGate)] = stepGate(x);
        return true;
    }
    if (i >= LaneTranspose && i < LaneTranspose + numLanes)
    {
        sequencer.lanes[static_cast<std::size_t>(i - LaneTranspose)].transpose = indexOf(i, x);
        return true;
    }
    if (i >= LaneEnable && i < StepSequencerTie)
    {
        const std::int32_t k = i - LaneEnable;
        sequencer.lanes[static_cast<std::size_t>(k / 32)].steps[static_cast<std::size_t>(k % 32)].enabled = x > 0.5f;
        return true;
    }
    switch (i)
    {
    case ArpeggiatorStepSeqSyncToDaw:
        // One row steers both players.
        arp.beatSyncStart = x >= 0.5f;
        sequencer.syncToHost = x >= 0.5f;
        // Drops a wait that is still pending, which has no purpose once the sequencer does not
        // follow the host.
        if (x < 0.5f)
            sequencer.waitSamples = 0;
        return true;
    case ArpeggiatorOn:
    {
        const bool on = x >= 0.5f;
        // Restarts on the change from off to on only; a repeated "on" leaves a running pattern
        // where it is.
        if (on && !arp.enabled)
            arp.restart();
        arp.enabled = on;
        return true;
    }
    case ArpeggiatorSync:
    case ArpeggiatorSpeed: updateStepLength(); return true;
    case ArpeggiatorRange: arp.octaves = indexOf(i, x); return true;
    case ArpeggiatorHold: applyHold(x > 0.5f); return true;
    // From 0.01 to 0.99 of the range, so a note is neither empty nor as long as the whole step.
    case ArpeggiatorGate: arp.gate = x * 0.98f + 0.01f; return true;
    case ArpeggiatorPlayMode: arp.mode = indexOf(i, x); return true;
    case ArpeggiatorPattern: arp.pattern = indexOf(i, x); return true;
    case ArpeggiatorStride: arp.repeat = indexOf(i, x) + 1; return true;
    case ArpeggiatorStrideReset: arp.resetAtCycleEnd = x > 0.5f; return true;
    case ArpeggiatorSwing:
        // At most 0.5; both players get the same swing.
        arp.swing = 0.5f * x;
        sequencer.swing = 0.5f * x;
        return true;
    case StepSequencerOn:
        sequencer.running = x >= 0.5f;
        // A sequencer that is recording goes on without a restart.
        sequencer.restartPending = !sequencer.recording;
        sequencer.waitSamples = 0;
        // A full step is entered as elapsed, so the first step is due without waiting out a step
        // length.
        sequencer.elapsed = sequencer.stepLength;
        return true;
    case StepSequencerPlayback:
    case StepSequencerRecord: moveTransport(i == StepSequencerRecord); return true;
    case StepSequencerCurrentStep:
    {
        // Steps are counted from 1 in the parameter and from 0 in the sequencer.
        const std::int32_t step = indexOf(i, x) - 1;
        sequencer.oddStep = ((step & 1) != 0) != sequencer.oddStep;
        sequencer.currentStep = std::clamp(step, 0, numSteps - 1);
        return true;
    }
    case StepSequencerNumPlaybackSteps: sequencer.numSteps = indexOf(i, x); return true;
    case StepSequencerTie: tieOrRest(Sequencer::tie); return true;
    case StepSequencerRest: tieOrRest(Sequencer::none); return true;
    case StepSequencerLegato:
        // Switches the gate of the current step between 1.0, the "Legato" end of the gate type,
        // and fullGate. It goes through the parameter, so that the row and the sequencer agree.
        setAndApply(StepGate + std::clamp(sequencer.currentStep, 0, numSteps - 1), x > 0.5f ? 1.0f : fullGate);
        return true;
    case StepSequencerClear:
    case StepSequencerTimeShiftLeft:
    // The sequence has already been rewritten by applySequencerParameter(); what remains is to let
    // the sequencer stop.
    case StepSequencerTimeShiftRight: sequencer.stopPending = true; return true;
    default: return false;
    }
}

void OBSynth::moveTransport(bool recordRow) noexcept
{
    // Record and Playback are both read from the mirror, so the result does not depend on which of
    // the two rows brought the call; recordRow matters for the measuring alone.
    const bool record = renderingValue(StepSequencerRecord) > 0.5f;
    // Leaving record mode measures the recording (at least 2 steps); a stored "off" (a
    // patch loading its values) keeps the step count it brings.
    if (recordRow && !record && sequencer.recording && lengthFromRecording.exchange(false, std::memory_order_acq_rel))
        setAndApply(StepSequencerNumPlaybackSteps, normalisedOf(StepSequencerNumPlaybackSteps, sequencer.currentStep));
    // Recording counts as running as well.
    sequencer.running = record || renderingValue(StepSequencerPlayback) > 0.5f;
    // Uses recording as it was before this call, so it has to stand above the assignment further
    // down: entering record mode asks for a restart, while a repeated "on" during a recording does
    // not.
    sequencer.restartPending = !sequencer.recording;
    sequencer.waitSamples = 0;
    sequencer.elapsed = sequencer.stepLength;
    sequencer.recording = record;
    if (record)
    {
        // Recording continues at the step where the sequencer stands; the display counts from 1.
        showCurrentStep(sequencer.currentStep + 1);
    }
    else
    {
        // Outside record mode the position returns to the first step, and a restart is asked for
        // only if playback is on.
        sequencer.currentStep = 0;
        sequencer.oddStep = false;
        sequencer.restartPending = sequencer.running;
        showCurrentStep(1);
    }
}

void OBSynth::clearSequence()
{
    // setRows() gets a first row and one past the last, so this covers the notes and the next line
    // the gates. Velocities, lane transposes and enables are kept. The values are the table's
    // defaults.
    setRows(StepNote, StepVelocity, 1.0f);
    setRows(StepGate, LaneTranspose, fullGate);
    // Normalised 0 is the lowest item: step 1 here and, in the next line, a length of 2 steps.
    setAndApply(StepSequencerCurrentStep, 0.0f);
    setAndApply(StepSequencerNumPlaybackSteps, 0.0f);
    // Arms the measuring: the next time record mode is left, moveTransport() takes the length from
    // the recording and clears the flag. Without a clear beforehand, leaving record mode keeps the
    // step count.
    lengthFromRecording.store(true, std::memory_order_release);
}

void OBSynth::shiftSequence(bool left)
{
    // The played steps as the parameters hold them (the sequencer's count follows them).
    const std::int32_t n =
        std::clamp(indexOf(StepSequencerNumPlaybackSteps, values[StepSequencerNumPlaybackSteps]), 1, numSteps);
    // Rotates one block of n rows by one place. With A B C D, left gives B C D A and right gives D
    // A B C. Steps beyond the played length stay where they are.
    auto rotate = [&](std::int32_t first) {
        if (left)
        {
            // The first value is overwritten by the first move, so it is kept for the far end.
            // Copying upwards reads each source before it is replaced.
            const float saved = values[first];
            for (std::int32_t s = 0; s + 1 < n; ++s)
                setAndApply(first + s, values[first + s + 1]);
            setAndApply(first + n - 1, saved);
        }
        else
        {
            const float saved = values[first + n - 1];
            // Downwards for the same reason: going up would spread the first value over the whole
            // block.
            for (std::int32_t s = n - 1; s > 0; --s)
                setAndApply(first + s, values[first + s - 1]);
            setAndApply(first, saved);
        }
    };
    // Notes and velocities move together in each lane, so a note keeps its velocity. The enables
    // and transposes stay in place.
    for (std::int32_t lane = 0; lane < numLanes; ++lane)
    {
        rotate(StepNote + 32 * lane);
        rotate(StepVelocity + 32 * lane);
    }
    // The gates are common to the lanes; inside the loop they would be rotated once per lane.
    rotate(StepGate);
}

void OBSynth::tieOrRest(std::int32_t note)
{
    // Taken before recordNote(), so that the row written below belongs to the step that was
    // current when the button was pressed, even if the recording moves on.
    const std::int32_t s = std::clamp(sequencer.currentStep, 0, numSteps - 1);
    if (sequencer.recording)
    {
        // The chord rule with no offset: within the window the next lane of the same step.
        sequencer.recordNote(note, 127, 0);
    }
    // Read after recordNote(), which settles the lane the entry went to.
    const std::int32_t lane = std::clamp(sequencer.recordLane, 0, numLanes - 1);
    const std::int32_t row = StepNote + 32 * lane + s;
    // Shows what the sequencer now holds at that place, converted back to the row's normalised
    // value. Outside a recording this is the note already stored there.
    displayWrite(
        row,
        normalisedOf(row, sequencer.lanes[static_cast<std::size_t>(lane)].steps[static_cast<std::size_t>(s)].note));
    // Reads the position afresh, so the display follows a recording that has moved on.
    showCurrentStep(sequencer.currentStep + 1);
}

void OBSynth::recordKey(std::int32_t note, std::int32_t velocity, std::int64_t offset)
{
    // The step of this key, kept before recordNote() can move the position; the gate, note,
    // velocity and enable rows below all refer to it.
    const std::int32_t s = std::clamp(sequencer.currentStep, 0, numSteps - 1);
    // The sequencer picks the lane, and the rows to show follow from it: lane 1 and step 4,
    // counted from 0, give k = 36.
    const std::int32_t lane = sequencer.recordNote(note, velocity, offset);
    const std::int32_t k = 32 * lane + s;
    const bool legato = renderingValue(StepSequencerLegato) > 0.5f;
    // The legato row decides the gate of a recorded step: 1.0 for legato, fullGate otherwise. The
    // row and the sequencer's own copy are written one after the other with the same choice, since
    // recordNote() is not given a gate.
    displayWrite(StepGate + s, legato ? 1.0f : fullGate);
    sequencer.stepGates[static_cast<std::size_t>(s)] = stepGate(legato ? 1.0f : fullGate);
    displayWrite(StepNote + k, normalisedOf(StepNote + k, note));
    displayWrite(StepVelocity + k, normalisedOf(StepVelocity + k, velocity));
    // Shows the recorded step as enabled, whatever its row held before.
    displayWrite(LaneEnable + k, 1.0f);
    showCurrentStep(sequencer.currentStep + 1);
}

} // namespace Fenn::Q7M
