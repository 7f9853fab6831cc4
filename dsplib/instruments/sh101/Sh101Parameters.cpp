// The Sh101's parameter table, its types and what each parameter does: the controls,
// the arpeggiator's buttons, and the step sequence that lives in rows 51..434.
#include <algorithm>
#include <cmath>
#include <functional>

#include "dsplib/core/kxParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"
#include "dsplib/instruments/shared/ParameterTypeStringStepSeqNote.h"
#include "dsplib/instruments/shared/NamedValueDisplay.h"
#include "dsplib/instruments/shared/SynthDivisions.h"
#include "dsplib/instruments/shared/kxParameterTypeCustomFunc.h"

namespace Fenn::Q7M::SH101 {

using P = Sh101;

namespace {

// Strictly above one half, so a stored value of exactly 0.5 reads as off, and so does a NaN.
bool sh101ParametersIsOn(float x) noexcept
{
    return x > 0.5f;
}

/** The LFO's speed in hertz over its knob (about 0.0889 .. 40 Hz). */
float lfoSpeedCurve(float x)
{
    // A fourth-degree polynomial fitted in the log domain. The exponential around it keeps the
    // result above zero, which updateLfoRate needs before it accepts a rate. At x = 0 only the
    // constant is left, exp(-2.42037) = 0.0889 Hz; at x = 1 the terms sum to 3.68887, which gives
    // 40 Hz.
    const float x2 = x * x;
    const float x3 = x2 * x;
    const float x4 = x3 * x;
    return std::exp(23.28379f * x4 - 45.96363f * x3 + 23.6244f * x2 + 5.16468f * x - 2.42037f);
}

using LofiType = SpecialParameterDisplay<kxParameterTypePercent, 1>;
using LfoSpeedType = kxParameterInterpolated<kxParameterTypeCustomFunc<std::function<float(float)>>>;

/** The types of the table, one set for the process, built at first use. */
struct Types
{
    kxParameterTypeInt semitones{"%+d", "Semitones", -24, 48, 12};
    kxParameterTypeSquared glideTime{"%.2f", "s", 0.01f, 5.0f};
    // Steps are shown from 1 while the sequencer counts from 0; parameterChanged subtracts the 1
    // and showCurrentStep callers add it back.
    kxParameterTypeInt stepNumber{"%d", "", 1, 127, 16};
    kxParameterTypeInt stepCount{"%d", "", 2, 126, 16};
    kxParameterTypeInt octaves{"%d", "Oct", 1, 2, 1};
    LofiType lofiAmount{{0.0f}, {"OFF"}, "%.0f", "%", 0.0f, 100.0f};
    kxParameterTypeString portamento{"All|Legato|Off", -1};
    kxParameterTypeString subMode{"2 narrow|2|1", -1};
    kxParameterTypeString range{"16'|8'|4'|2'", -1};
    kxParameterTypeString pwmSource{"Env|Manual|Lfo", -1};
    kxParameterTypeString vcaMode{"Gate|Env", -1};
    kxParameterTypeString trigger{"Lfo|Gate|Gate+Trig", -1};
    kxParameterTypeString colour{"Grey|Red|Blue|White|Yellow", -1};
    kxParameterTypeString lfoShapes{"Ramp Up|Ramp Down|Triangle|Sine|Square|Positive Square|RND1|RND2|Noise", -1};
    kxParameterTypeString divisions{synthDivisionItems, -1};
    kxParameterTypeString clock{"LFO|DAW", -1};
    kxParameterInterpolated<kxParameterTypeVariableExpPower> attack{"s", "%.2f", 0.001f, 3.587f, 0.66f, 2.1f};
    kxParameterInterpolated<kxParameterTypeVariableExp> decay{"s", "%.2f", 0.002f, 20.0f, 4.3f};
    kxParameterInterpolated<kxParameterTypeVariableExp> release{"s", "%.2f", 0.002f, 18.0f, 4.3f};
    LfoSpeedType lfoSpeed{"Hz", "%.2f", std::function<float(float)>(&lfoSpeedCurve)};
    // The top of the range has a name of its own because a gate of exactly 1.0 means legato; an
    // ordinary full-length step stores fullGate instead.
    LofiType stepGate{{1.0f}, {"Legato"}, "%.0f", "%", 0.0f, 100.0f};
    ParameterTypeStringStepSeqNote stepNote;
    // Curves of the controls, used through their mapping only.
    kxParameterInterpolated<kxParameterTypeExp> cutoff{"Hz", "%.2f", 10.0f, 20000.0f};
    kxParameterInterpolated<kxParameterTypeVariableExp> subCurve{"Hz", nullptr, 0.0f, 1.0f, 4.0f};
    // The point tables stand further down in the struct. A default member initialiser may use them
    // all the same, because the class counts as complete there.
    kxParameterTypeCustomMeasurements sawCurve{"", "%.2f", sawPoints, 5};
    kxParameterTypeCustomMeasurements pulseCurve{"", "%.2f", pulsePoints, 5};
    kxParameterTypeCustomMeasurements noiseCurve{"", "%.2f", noisePoints, 5};
    kxParameterTypeCustomMeasurements subLevelCurve{"", "%.2f", subPoints, 5};

    // Pairs of knob position and level, with positions rising from 0 to 1. The middle of the knob
    // gives only 0.188125, so most of the level arrives in the upper half.
    static constexpr kxMeasurement sawPoints[5] = {{0, 0},
                                                   {0.25f, 0.095934f},
                                                   {0.5f, 0.188125f},
                                                   {0.75f, 0.510272f},
                                                   {1, 1}};
    static constexpr kxMeasurement pulsePoints[5] = {{0, 0},
                                                     {0.25f, 0.102438f},
                                                     {0.5f, 0.193375f},
                                                     {0.75f, 0.513086f},
                                                     {1, 1}};
    static constexpr kxMeasurement noisePoints[5] = {{0, 0}, {0.25f, 0.13f}, {0.5f, 0.2245f}, {0.75f, 0.65f}, {1, 1}};
    // This curve falls from 5 to 1, unlike the others. It multiplies subCurve, which rises from 0
    // to 1, and so lifts the low settings while full level stays at 1.
    static constexpr kxMeasurement subPoints[5] = {{0, 5.0f}, {0.25f, 3.6f}, {0.5f, 2.16f}, {0.75f, 1.625f}, {1, 1}};
};

// The descriptors keep pointers into this set, so it has to outlive the instruments that use it. A
// function-local static gives that, and the language guarantees that two threads arriving together
// build it only once.
const Types& types()
{
    static const Types t;
    return t;
}

} // namespace

// --- The table

void Sh101::buildDescriptors()
{
    // The float in each row is the default as a normalised 0..1 value, not in the units of the
    // type: 0.5 on the three-item PWM source selects the middle item, Manual. The LfoSpeed row
    // starts with the hertz type, and parameterChanged swaps it when LfoSync changes.
    const Types& t = types();
    const kxParameterType* percent = &kxParameterTypePercent::shared();
    const kxParameterType* on = &CloneParameterTypes::onOff();
    row(OutputVolume, "OutputVolume", "Volume", percent, 0.25f, 10);
    row(GlobalTranspose, "GlobalTranspose", "Transpose", &t.semitones, 0.5f, 10);
    row(ModWheelLfoAmount, "ModWheelLfoAmount", "ModWheel Lfo Amount", percent, 0.0f, 10);
    row(PortamentoMode, "PortamentoMode", "Portamento Mode", &t.portamento, 1.0f, 10);
    row(PortamentoTime, "PortamentoTime", "Portamento Time", &t.glideTime, 0.0f, 10);
    row(LfoShape, "LfoShape", "Lfo Shape", &t.lfoShapes, 0.0f, 1);
    row(LfoSync, "LfoSync", "Lfo Sync", on, 0.0f, 1);
    row(LfoSpeed, "LfoSpeed", "Lfo Speed", &t.lfoSpeed, 0.0f, 1);
    row(LfoPitchModulationAmount, "LfoPitchModulationAmount", "LFO Pitch Modulation", percent, 0.0f, 2);
    row(VcoRange, "VcoRange", "VCO Range", &t.range, 1.0f, 2);
    row(PulseWidth, "PulseWidth", "Pulse Width", percent, 0.0f, 2);
    row(PulseWidthModulationSource, "PulseWidthModulationSource", "PWM Source", &t.pwmSource, 0.5f, 2);
    row(OscSaw, "OscSaw", "Saw Level", percent, 1.0f, 3);
    row(OscPulse, "OscPulse", "Pulse Level", percent, 0.0f, 3);
    row(SubType, "SubType", "Sub Mode", &t.subMode, 1.0f, 3);
    row(SubLevel, "SubLevel", "Sub Level", percent, 0.0f, 3);
    row(NoiseLevel, "NoiseLevel", "Noise Level", percent, 0.0f, 3);
    row(VcfCutoff, "VcfCutoff", "Cutoff", percent, 1.0f, 4);
    row(VcfReso, "VcfReso", "Resonance", percent, 0.0f, 4);
    row(VcfEnvAmount, "VcfEnvAmount", "Vcf Env Amount", percent, 0.0f, 4);
    row(VcfModAmount, "VcfModAmount", "Vcf Mod Amount", percent, 0.0f, 4);
    row(VcfKeyboardAmount, "VcfKeyboardAmount", "Vcf Kbd Amount", percent, 0.0f, 4);
    row(VcaMode, "VcaMode", "VCA Mode", &t.vcaMode, 1.0f, 5);
    row(VcaEnvTrig, "VcaEnvTrig", "VCA Env Trig", &t.trigger, 0.5f, 6);
    row(EnvAttack, "EnvAttack", "Env1 Attack", &t.attack, 0.1f, 6);
    row(EnvDecay, "EnvDecay", "Env1 Decay", &t.decay, 0.5f, 6);
    row(EnvSustain, "EnvSustain", "Env1 Sustain", percent, 1.0f, 6);
    row(EnvRelease, "EnvRelease", "Env1 Release", &t.release, 0.25f, 6);
    row(Reserved1, "Reserved1", "Reserved", on, 0.0f, 10);
    row(Reserved2, "Reserved2", "Reserved", on, 0.0f, 10);
    row(Reserved3, "Reserved3", "Reserved", on, 0.0f, 10);
    row(ArpeggiatorUp, "ArpeggiatorUp", "Arp Up", on, 0.0f, 8);
    row(ArpeggiatorDown, "ArpeggiatorDown", "Arp Down", on, 0.0f, 8);
    row(ArpeggiatorUpDown, "ArpeggiatorUpDown", "Arp Up/Down", on, 0.0f, 8);
    row(ArpeggiatorGate, "ArpeggiatorGate", "Arpeggiator Gate", percent, 0.5f, 8);
    row(ArpeggiatorHold, "ArpeggiatorHold", "Arpeggiator Hold", on, 0.0f, 8);
    row(ArpeggiatorOctaves, "ArpeggiatorOctaves", "Arpeggiator Octaves", &t.octaves, 0.0f, 8);
    row(StepSequencerRecord, "StepSequencerRecord", "StepSeq Record", on, 0.0f, 9);
    row(StepSequencerPlayback, "StepSequencerPlayback", "StepSeq Playback", on, 0.0f, 9);
    row(StepSequencerClear, "StepSequencerClear", "StepSeq Reset", on, 0.0f, 9);
    row(StepSequencerTimeShiftLeft, "StepSequencerTimeShiftLeft", "StepSeq Shift Left", on, 0.0f, 9);
    row(StepSequencerTimeShiftRight, "StepSequencerTimeShiftRight", "StepSeq Shift Right", on, 0.0f, 9);
    row(StepSequencerCurrentStep, "StepSequencerCurrentStep", "StepSeq Step", &t.stepNumber, 0.0f, 9);
    row(StepSequencerNumPlaybackSteps, "StepSequencerNumPlaybackSteps", "StepSeq Playback Steps", &t.stepCount, 1.0f,
        9);
    row(StepSequencerTie, "StepSequencerTie", "StepSeq Tie", on, 0.0f, 9);
    row(StepSequencerLegato, "StepSequencerLegato", "StepSeq Legato", on, 0.0f, 9);
    row(StepSequencerRest, "StepSequencerRest", "StepSeq Rest", on, 0.0f, 9);
    row(StepSequencerTranspose, "StepSequencerTranspose", "StepSeq Transpose", &t.semitones, 0.5f, 9);
    row(StepSequencerClockSource, "StepSequencerClockSource", "Arp/Seq Clock Source", &t.clock, 0.0f, 8);
    row(StepSequencerStepSpeed, "StepSequencerStepSpeed", "Arp/Seq Speed", &t.divisions, 0.0f, 8);
    row(StepSequencerSwing, "StepSequencerSwing", "Arp/Seq Swing", percent, 0.0f, 8);
    // Each step owns one row in each of three consecutive lanes: note, gate and on. The lanes are
    // contiguous and equally long, and parameterChanged relies on that when it turns an index back
    // into a step by subtracting the start of the lane. Names carry the row index, labels count
    // steps from 1: k = 1 fills StepNote, StepGate and StepOn themselves.
    for (std::int32_t k = 1; k <= numSteps; ++k)
    {
        const std::int32_t note = StepNote + k - 1;
        const std::int32_t gate = StepGate + k - 1;
        const std::int32_t step = StepOn + k - 1;
        row(note, strings.addNumbered("", static_cast<std::uint64_t>(note)),
            strings.addNumbered("Note ", static_cast<std::uint64_t>(k)), &t.stepNote, 1.0f, 9);
        row(gate, strings.addNumbered("", static_cast<std::uint64_t>(gate)),
            strings.addNumbered("Gate ", static_cast<std::uint64_t>(k)), &t.stepGate, fullGate, 9);
        row(step, strings.addNumbered("", static_cast<std::uint64_t>(step)),
            strings.addNumbered("Step ", static_cast<std::uint64_t>(k)), on, 1.0f, 9);
    }
    row(StepSequencerLocked, "StepSequencerLocked", "StepSeq Locked", on, 0.0f, 9);
    row(FrontPanelColor, "FrontPanelColor", "Front Panel Color", &t.colour, 0.0f, 10);
    row(LofiOnOff, "LofiOnOff", "Lo-Fi", on, 0.0f, 7);
    row(DecimatorAmount, "DecimatorAmount", "Decimator", &t.lofiAmount, 0.0f, 7);
    row(BitCrushAmount, "BitCrushAmount", "Bitcrush", &t.lofiAmount, 0.0f, 7);
    row(LofiDryWet, "LofiDryWet", "Lo-Fi Dry/Wet", percent, 0.5f, 7);
    // Fills the tail of the table, so that the indices from Spare up to NumParameters have a
    // descriptor too.
    for (std::int32_t i = Spare; i < NumParameters; ++i)
        row(i, strings.addNumbered("", static_cast<std::uint64_t>(i)), strings.add("Reserved"), on, 0.0f, 10);
    // Generated rows carry an empty help text.
    const char* empty = strings.add("");
    for (std::int32_t i = StepNote; i < StepSequencerLocked; ++i)
        descriptors[static_cast<std::size_t>(i)].help = empty;
    for (std::int32_t i = Spare; i < NumParameters; ++i)
        descriptors[static_cast<std::size_t>(i)].help = empty;
}

// True for parameters the instrument writes itself besides receiving them: arpeggiator and
// sequencer buttons switch each other off, and recording fills step rows, step number and length.
// The indices passed to setAndApply and displayWrite in the methods below are covered here, so a
// new one needs an entry too.
bool Sh101::isSelfWrittenParameter(std::int64_t index)
{
    switch (index)
    {
    case ArpeggiatorUp:
    case ArpeggiatorDown:
    case ArpeggiatorUpDown:
    case ArpeggiatorHold:
    case StepSequencerRecord:
    case StepSequencerPlayback:
    case StepSequencerLegato:
    case StepSequencerCurrentStep:
    case StepSequencerNumPlaybackSteps: return true;
    default: break;
    }
    if (isMomentary(index))
        return true;
    // Half-open range over the three step lanes; the lock row right after them is excluded.
    return index >= StepNote && index < StepSequencerLocked;
}

void Sh101::applyParameterBlock(const float* /*block*/)
{
    // A locked sequence (step, length, transpose, clock and the steps) outlives a new patch.
    if (!sh101ParametersIsOn(values[StepSequencerLocked]))
        return;
    // The ranges are half-open, so the first two hold one row each. The third runs from the
    // transpose row through clock source, speed, swing and the three step lanes, and stops before
    // the lock row itself. It depends on the order of the parameter indices.
    keepLockedRows({{StepSequencerCurrentStep, StepSequencerCurrentStep + 1},
                    {StepSequencerNumPlaybackSteps, StepSequencerNumPlaybackSteps + 1},
                    {StepSequencerTranspose, StepSequencerLocked}});
}

// --- Reading values

float Sh101::glideSeconds() const noexcept
{
    // Decoded from the stored value at each call, which is why PortamentoTime has no case in
    // parameterChanged. A voice asks for it when it sets up a glide, so a change of the knob
    // applies from the next glide on.
    return types().glideTime.normalisedToValue(values[PortamentoTime]);
}

float Sh101::cutoffHz(float c) noexcept
{
    // Maps 0..1 exponentially onto 10 Hz..20 kHz. The voice calls this while rendering, whenever
    // its filter control moves, hence the interpolated curve.
    return types().cutoff.normalisedToValue(c);
}

float Sh101::stepsPerBeat(std::int32_t index) const noexcept
{
    // The index names the row that holds the division, either LfoSpeed or StepSequencerStepSpeed.
    // The item is limited to the last entry of the division table.
    return synthDivisionCyclesPerBeat[CloneParameterTypes::itemOf(values[index], numSynthDivisions - 1)];
}

// --- Rates

void Sh101::updateStepLength() noexcept
{
    // The length of a step in samples, from the host's tempo or from one LFO cycle. It stays 0 if
    // the LFO has no rate yet, and the check below then rejects it.
    double length = 0.0;
    if (sh101ParametersIsOn(values[StepSequencerClockSource]))
    {
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        // With 120 beats per minute at 44100 Hz, beatsPerSample is 2 / 44100; four cycles per beat
        // then give 44100 / 8 = 5512.5, stored as 5512 samples. A stopped tempo divides by zero
        // and yields infinity, which the check below catches.
        length = 1.0 / (beatsPerSample * static_cast<double>(stepsPerBeat(StepSequencerStepSpeed)));
    }
    else if (lfoIncrement > 0.0f)
    {
        length = static_cast<double>(lfoCycle);
    }
    // A tempo of 0 (or none) would give no step at all: the clock keeps its last step.
    if (!(length >= 1.0) || !std::isfinite(length))
        return;
    // The cap comes before the cast: 1.0e9 fits a 32-bit integer, whereas converting a larger
    // double that does not fit would be undefined.
    const auto samples = static_cast<std::int32_t>(std::min(length, 1.0e9));
    // Sequencer and arpeggiator share one clock, so both lengths have to change together.
    sequencer.stepLength = samples;
    arp.stepLength = samples;
}

void Sh101::updateLfoRate() noexcept
{
    const float rate = controls.sampleRate;
    float f = 0.0f;
    if (sh101ParametersIsOn(values[LfoSync]))
    {
        // Beats per sample times cycles per beat times samples per second leaves hertz, the same
        // unit as the free-running branch. Without stream info the product is 0 and the rate stays
        // as it was.
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        f = static_cast<float>(beatsPerSample * static_cast<double>(stepsPerBeat(LfoSpeed)) * rate);
    }
    else
    {
        f = types().lfoSpeed.normalisedToValue(values[LfoSpeed]);
    }
    // A tempo of 0 (or none) leaves the LFO at its last rate.
    if (!(f > 0.0f) || !std::isfinite(f))
        return;
    // The increment is twice the cycles per sample, so a full LFO cycle spans 2 units. The limit
    // of half the sample rate keeps it at 1 or below. For 2 Hz at 44100 Hz it is about 0.0000907,
    // and lfoCycle comes to about 22050 samples.
    lfoIncrement = 2.0f * std::min(f / rate, 0.5f);
    lfoPeriod = 1.0f / lfoIncrement;
    lfoCycle = std::max<std::int64_t>(1, static_cast<std::int64_t>(1.0f / (0.5f * lfoIncrement)));
    // Steps clocked by the LFO last one lfoCycle, so they have to be measured again once it is
    // updated. Steps clocked by the host do not depend on it.
    if (!sh101ParametersIsOn(values[StepSequencerClockSource]))
        updateStepLength();
}

void Sh101::tempoChangedHook()
{
    // Only what follows the tempo is recomputed. If the LFO is synced and also clocks the steps,
    // updateLfoRate passes the new cycle on; the second test covers steps clocked by the host.
    if (sh101ParametersIsOn(values[LfoSync]))
        updateLfoRate();
    if (sh101ParametersIsOn(values[StepSequencerClockSource]))
        updateStepLength();
}

// --- What the parameters do

void Sh101::parameterChanged(std::int64_t index, float x)
{
    // Turns a normalised value into the ready-made numbers that the voice, sequencer and
    // arpeggiator read. Several cases, and the helpers they call, look up values[] instead of x,
    // so the new value has to be stored there before this runs. Indices outside the table are
    // ignored.
    if (index < 0 || index >= NumParameters)
        return;
    const Types& t = types();
    Sh101Controls& c = controls;
    const auto i = static_cast<std::int32_t>(index);
    // The step lanes are handled as ranges before the switch. The three tests go in ascending
    // order, and each subtracts the start of its lane to get a step counted from 0.
    if (i >= StepNote && i < StepGate)
    {
        sequencer.lanes[0].steps[static_cast<std::size_t>(i - StepNote)].note = indexOf(i, x);
        return;
    }
    if (i >= StepGate && i < StepOn)
    {
        sequencer.stepGates[static_cast<std::size_t>(i - StepGate)] = stepGate(x);
        return;
    }
    if (i >= StepOn && i < StepSequencerLocked)
    {
        sequencer.lanes[0].steps[static_cast<std::size_t>(i - StepOn)].enabled = sh101ParametersIsOn(x);
        return;
    }
    switch (i)
    {
    case GlobalTranspose:
        // Kept in two forms: the ratio scales the oscillator frequency (12 semitones give 2.0),
        // while the semitones feed the filter's keyboard tracking.
        c.transposeSemitones = static_cast<float>(indexOf(i, x));
        c.transposeRatio = std::exp2(c.transposeSemitones / 12.0f);
        return;
    // Adding 0.5 before truncating rounds to the nearest item: 0, 0.5 and 1 give 0, 1 and 2.
    case PortamentoMode: c.portamentoMode = static_cast<std::int32_t>(2.0f * x + 0.5f); return;
    case LfoShape:
    {
        const std::int32_t shape = indexOf(i, x);
        // Acts only on a real change of shape, since values can be stored again unchanged.
        // Entering either of the two random shapes (items 6 and 7) moves the current random value
        // to the previous one and draws a new one.
        if (shape != lfoShape)
        {
            lfoShape = shape;
            if (shape == 6 || shape == 7)
            {
                lfoPreviousRandom = lfoRandom;
                lfoRandom = randomUnipolar();
            }
        }
        return;
    }
    case LfoSync:
        // The same stored LfoSpeed value means hertz or a note division depending on this switch.
        // The row's type is swapped first, so that a listener told of the changed descriptor reads
        // the new one.
        descriptors[LfoSpeed].type =
            sh101ParametersIsOn(x) ? static_cast<const kxParameterType*>(&t.divisions) : &t.lfoSpeed;
        updateLfoRate();
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, LfoSpeed, nullptr, 0, 0.0f);
        return;
    case LfoSpeed: updateLfoRate(); return;
    // Cubic, for fine control at the low end: half the knob gives 0.095, the full knob 0.76.
    case LfoPitchModulationAmount: c.lfoPitchDepth = 0.76f * x * x * x; return;
    case VcoRange:
    {
        // Each item down the footage menu doubles the frequency: 16' is 0.25 and 2' is 2. The
        // clamp keeps the index inside the table.
        static constexpr float ratios[4] = {0.25f, 0.5f, 1.0f, 2.0f};
        c.rangeRatio = ratios[std::clamp(indexOf(i, x), 0, 3)];
        return;
    }
    case PulseWidthModulationSource:
    case PulseWidth:
    {
        // Either parameter rebuilds all three weights from the current source and the stored
        // width. At most one of them is nonzero, so the voice can add the three contributions
        // without asking which source is chosen.
        if (i == PulseWidthModulationSource)
            c.pwmSource = indexOf(i, x);
        const float p = values[PulseWidth];
        c.pwEnv = c.pwmSource == 0 ? p : 0.0f;
        c.pwManual = c.pwmSource == 1 ? p : 0.0f;
        c.pwLfo = c.pwmSource == 2 ? p : 0.0f;
        return;
    }
    // The linear factor bends the measured curve a little further down: at x = 0.5 the level is
    // 0.875 * 0.188125 = 0.165, and at full it is 1.
    case OscSaw: c.sawLevel = (0.25f * x + 0.75f) * t.sawCurve.normalisedToValue(x); return;
    case OscPulse: c.pulseLevel = 0.75f * t.pulseCurve.normalisedToValue(x); return;
    case SubType:
    {
        // The menu reads "2 narrow", "2", "1" upwards; j counts from "1".
        const std::int32_t j = std::clamp(indexOf(i, 1.0f - x), 0, 2);
        // j = 0 puts the sub one octave down; 1 and 2 put it two octaves down, and 2 also takes
        // the uneven pulse width of 0.75. subPhaseScale is the reciprocal of subRatio, so the two
        // have to change together.
        c.subRatio = j == 0 ? 0.5f : 0.25f;
        c.subPhaseScale = j == 0 ? 2.0f : 4.0f;
        c.subPulseWidth = j < 2 ? 0.5f : 0.75f;
        return;
    }
    // At full level both curves are 1 and the result is 0.47.
    case SubLevel: c.subLevel = t.subCurve.normalisedToValue(x) * t.subLevelCurve.normalisedToValue(x) * 0.47f; return;
    case VcfReso:
    case NoiseLevel:
        // Resonance also adds a trace of noise, 0.001 at full, so moving either knob recomputes
        // the noise level from both stored values. The ceiling of 0.828 keeps the voice's filter
        // damping, 2 - 2 * resonance, at 0.344 or more.
        if (i == VcfReso)
            c.resonanceTarget = 0.828f * x;
        c.noiseLevel = 3.8f * t.noiseCurve.normalisedToValue(values[NoiseLevel]) + 0.001f * values[VcfReso];
        return;
    // The full knob stops short of the top of the scale, at about 13 kHz instead of 20 kHz.
    // Envelope, LFO and keyboard can still push the sum beyond it in the voice.
    case VcfCutoff: c.cutoffTarget = 0.94332474f * x; return;
    case VcfEnvAmount: c.vcfEnvAmount = 0.663f * x * x; return;
    case VcaMode:
    {
        // The two weights are complementary, one is 1 and the other 0, so the voice can mix
        // envelope and gate ramp without a branch.
        const bool envelope = indexOf(i, x) == 1;
        c.envelopeWeight = envelope ? 1.0f : 0.0f;
        c.gateWeight = envelope ? 0.0f : 1.0f;
        return;
    }
    case VcaEnvTrig: c.vcaEnvTrigger = indexOf(i, x); return;
    case EnvAttack:
    case EnvDecay:
    case EnvRelease:
    {
        // The time is stored for notes to come, which read it through setTimes, and is also pushed
        // into the voices already sounding, so that a turned knob is heard on held notes.
        const float seconds = descriptors[static_cast<std::size_t>(i)].type->normalisedToValue(x);
        Envelope::Stage stage = Envelope::Attack;
        if (i == EnvAttack)
        {
            c.attackSeconds = seconds;
        }
        else if (i == EnvDecay)
        {
            c.decaySeconds = seconds;
            stage = Envelope::Decay;
        }
        else
        {
            c.releaseSeconds = seconds;
            stage = Envelope::Release;
        }
        // The envelope counts in samples: 0.1 s at 44100 Hz is 4410.
        const auto length = static_cast<std::int64_t>(seconds * c.sampleRate);
        for (std::int32_t v = 0; v < getActiveVoiceCount(); ++v)
            static_cast<Voice*>(getActiveVoice(v))->getEnvelope().setStageLength(stage, length);
        return;
    }
    case EnvSustain:
        c.sustainLevel = x;
        for (std::int32_t v = 0; v < getActiveVoiceCount(); ++v)
            static_cast<Voice*>(getActiveVoice(v))->getEnvelope().setSustainLevel(x);
        return;
    case ArpeggiatorUp:
    case ArpeggiatorDown:
    case ArpeggiatorUpDown: arpeggiatorButton(i, x); return;
    // Maps the knob to 0.01..0.99, so a gate is neither empty nor as long as the whole step.
    case ArpeggiatorGate: arp.gate = 0.98f * x + 0.01f; return;
    case ArpeggiatorHold:
        c.holdPressed = sh101ParametersIsOn(x);
        applyHold(sh101ParametersIsOn(x));
        return;
    case ArpeggiatorOctaves: arp.octaves = indexOf(i, x); return;
    case StepSequencerRecord:
    case StepSequencerPlayback: sequencerButton(i, x); return;
    case StepSequencerClear:
        // Clear, shift, tie and rest act on the press alone. The button's return to 0 also arrives
        // here and must do nothing, or one press would count twice.
        if (sh101ParametersIsOn(x))
            resetSequence();
        return;
    case StepSequencerTimeShiftLeft:
    case StepSequencerTimeShiftRight:
        if (sh101ParametersIsOn(x))
            shiftSequence(i == StepSequencerTimeShiftLeft);
        return;
    case StepSequencerCurrentStep:
    {
        jumpToStep(indexOf(i, x) - 1);
        if (sequencer.recording)
        {
            // While recording, the Legato button shows the gate of the step jumped to. Only a gate
            // of exactly 1.0 counts as legato.
            const bool legatoStep =
                !sequencer.singleGate && sequencer.stepGates[static_cast<std::size_t>(sequencer.currentStep)] == 1.0f;
            displayWrite(StepSequencerLegato, legatoStep ? 1.0f : 0.0f);
        }
        return;
    }
    case StepSequencerNumPlaybackSteps: sequencer.numSteps = indexOf(i, x); return;
    case StepSequencerTie:
        if (sh101ParametersIsOn(x))
            tieOrRest(Sequencer::tie);
        return;
    case StepSequencerRest:
        if (sh101ParametersIsOn(x))
            tieOrRest(Sequencer::none);
        return;
    case StepSequencerLegato:
        // Legato has two meanings. While recording it sets the gate of the current step, 1.0 for
        // legato or fullGate otherwise; at other times it is a switch for the sequence as a whole.
        if (sequencer.recording)
            setAndApply(StepGate + sequencer.currentStep, sh101ParametersIsOn(x) ? 1.0f : fullGate);
        else
            sequencer.legato = sh101ParametersIsOn(x);
        return;
    case StepSequencerTranspose: sequencer.lanes[0].transpose = indexOf(i, x); return;
    case StepSequencerClockSource:
    case StepSequencerStepSpeed: updateStepLength(); return;
    case StepSequencerSwing:
        // Sequencer and arpeggiator get the same swing, at most 0.5.
        sequencer.swing = 0.5f * x;
        arp.swing = 0.5f * x;
        return;
    // The factor runs from 1 to 32; half the knob gives 16.5.
    case DecimatorAmount: c.decimatorFactor = 31.0f * x + 1.0f; return;
    case BitCrushAmount:
    {
        // The exponent falls with the cube of the remaining travel: 24 bits (16777216 levels) at x
        // = 0, 4.75 bits or about 27 levels at 0.5, and 2 bits or 4 levels at 1. The step is
        // stored as well, as the reciprocal of the levels.
        const float u = 1.0f - x;
        c.crushLevels = std::exp2(22.0f * u * u * u + 2.0f);
        c.crushStep = 1.0f / c.crushLevels;
        return;
    }
    default: return; // read where they are used, or only stored
    }
}

void Sh101::arpeggiatorButton(std::int32_t index, float x)
{
    // Arpeggiator and sequencer exclude each other, and so do the three directions. Switching one
    // on switches the rest off through setAndApply, which can lead back into these button methods.
    // The off path here calls no setAndApply, so the chain ends.
    if (sh101ParametersIsOn(x))
    {
        if (sh101ParametersIsOn(values[StepSequencerRecord]))
            setAndApply(StepSequencerRecord, 0.0f);
        if (sh101ParametersIsOn(values[StepSequencerPlayback]))
            setAndApply(StepSequencerPlayback, 0.0f);
        for (std::int32_t other : {ArpeggiatorUp, ArpeggiatorDown, ArpeggiatorUpDown})
            if (other != index)
                setAndApply(other, 0.0f);
    }
    const bool up = sh101ParametersIsOn(values[ArpeggiatorUp]);
    const bool down = sh101ParametersIsOn(values[ArpeggiatorDown]);
    const bool enabled = up || down || sh101ParametersIsOn(values[ArpeggiatorUpDown]);
    // Restarts only when going from off to on; changing direction while it runs keeps its place.
    if (enabled && !arp.enabled)
        arp.restart();
    arp.enabled = enabled;
    keysToArpeggiator.store(enabled, std::memory_order_release);
    // Up takes precedence over down, and down over up/down, in case more than one value is stored
    // as on.
    if (enabled)
        arp.mode = up ? Midi::ArpUp : down ? Midi::ArpDown : Midi::ArpUpDown;
}

void Sh101::sequencerButton(std::int32_t index, float x)
{
    const bool on = sh101ParametersIsOn(x);
    if (index == StepSequencerRecord)
    {
        // Recording needs the keys for itself, so playback and the arpeggiator are switched off
        // first.
        if (on)
        {
            setAndApply(StepSequencerPlayback, 0.0f);
            for (std::int32_t b : {ArpeggiatorUp, ArpeggiatorDown, ArpeggiatorUpDown})
                setAndApply(b, 0.0f);
        }
        else if (lengthFromRecording && sequencer.recording)
        {
            // Only leaving record mode measures the recording: a stored "off" (a patch
            // loading its values) keeps the step count it brings.
            lengthFromRecording = false;
            // currentStep is the index of the next free step, counted from 0, and therefore equals
            // the number of steps recorded: after five of them it is 5. The flag is cleared
            // beforehand, so the length is measured once for each clearing of the sequence.
            setAndApply(StepSequencerNumPlaybackSteps,
                        normalisedOf(StepSequencerNumPlaybackSteps, sequencer.currentStep));
        }
    }
    else if (on)
    {
        if (sh101ParametersIsOn(values[StepSequencerRecord]))
            setAndApply(StepSequencerRecord, 0.0f);
        for (std::int32_t b : {ArpeggiatorUp, ArpeggiatorDown, ArpeggiatorUpDown})
            setAndApply(b, 0.0f);
    }
    else
    {
        // Stopping playback also drops the legato switch for the whole sequence.
        sequencer.legato = false;
    }
    // From here on the state is derived from the stored values, not from x, because the calls
    // above may already have changed the other buttons.
    const bool record = sh101ParametersIsOn(values[StepSequencerRecord]);
    const bool wasRunning = sequencer.running;
    const bool wasRecording = sequencer.recording;
    sequencer.running = record || sh101ParametersIsOn(values[StepSequencerPlayback]);
    sequencer.restartPending = !sequencer.recording;
    sequencer.waitSamples = 0;
    // Counts a full step as already elapsed, so that the first one does not have to wait for a
    // step length.
    sequencer.elapsed = sequencer.stepLength;
    sequencer.recording = record;
    // The sequencer's switches are synced to the host's transport for good: keys go to it while it runs.
    keysToSequencer.store(!sequencer.running || !sequencer.syncToHost ? KeysPlay
                          : record                                    ? KeysRecord
                                                                      : KeysTranspose,
                          std::memory_order_release);
    // Leaving record mode, starting playback or stopping all rewind to the first step, which is an
    // even one. Recording keeps its place.
    if (!record)
    {
        sequencer.currentStep = 0;
        sequencer.oddStep = false;
        sequencer.restartPending = sequencer.running;
    }
    // A value stored again (a stream change re-applies them all) leaves the shown step alone.
    if (sequencer.running != wasRunning || record != wasRecording)
        showCurrentStep(record ? sequencer.currentStep + 1 : 1);
}

void Sh101::resetSequence()
{
    // Notes and on switches go to 1.0 and gates to fullGate, the same defaults buildDescriptors
    // gives them. The ranges are half-open, each lane ending where the next begins.
    sequencer.stopPending = true;
    setRows(StepNote, StepGate, 1.0f);
    setRows(StepGate, StepOn, fullGate);
    setRows(StepOn, StepSequencerLocked, 1.0f);
    // A normalised 0 is the lowest item: step 1, and a length of 2.
    setAndApply(StepSequencerCurrentStep, 0.0f);
    setAndApply(StepSequencerNumPlaybackSteps, 0.0f);
    // Arms the measurement in sequencerButton, so the next recording decides the length.
    lengthFromRecording = true;
}

void Sh101::shiftSequence(bool left)
{
    sequencer.stopPending = true;
    // Only the steps being played rotate; those beyond the playback length stay put. With four
    // steps A B C D, a left shift gives B C D A and a right shift D A B C. With a single step the
    // loops do not run and it is written back unchanged.
    const std::int32_t n = std::clamp(sequencer.numSteps, 1, numSteps);
    // Works on the normalised values of a step's note, gate and on rows, so nothing is rounded on
    // the way. Writing goes through setAndApply, which updates the sequencer along with the table.
    auto take = [this](std::int32_t step, float(&row)[3]) {
        row[0] = values[StepNote + step];
        row[1] = values[StepGate + step];
        row[2] = values[StepOn + step];
    };
    auto put = [this](std::int32_t step, const float(&row)[3]) {
        setAndApply(StepNote + step, row[0]);
        setAndApply(StepGate + step, row[1]);
        setAndApply(StepOn + step, row[2]);
    };
    float saved[3];
    float moved[3];
    if (left)
    {
        // The first step is saved because the loop overwrites it at once. Going upwards, each step
        // is read before its own turn to be replaced; the right shift runs downwards for the same
        // reason.
        take(0, saved);
        for (std::int32_t s = 0; s + 1 < n; ++s)
        {
            take(s + 1, moved);
            put(s, moved);
        }
        put(n - 1, saved);
    }
    else
    {
        take(n - 1, saved);
        for (std::int32_t s = n - 1; s > 0; --s)
        {
            take(s - 1, moved);
            put(s, moved);
        }
        put(0, saved);
    }
}

void Sh101::tieOrRest(std::int32_t note)
{
    // s is fixed before the sequencer advances, so the display calls below still refer to the step
    // just written.
    const std::int32_t s = std::clamp(sequencer.currentStep, 0, numSteps - 1);
    // Only recording stores the tie or rest marker and moves on. Otherwise nothing in the sequence
    // changes, and the current step is merely shown again.
    if (sequencer.recording)
    {
        Sequencer::Step& step = sequencer.lanes[0].steps[static_cast<std::size_t>(s)];
        step.note = note;
        step.velocity = 127;
        step.enabled = true;
        sequencer.currentStep = sequencer.nextStep();
        sequencer.oddStep = !sequencer.oddStep;
    }
    displayWrite(StepNote + s, normalisedOf(StepNote + s, sequencer.lanes[0].steps[static_cast<std::size_t>(s)].note));
    showCurrentStep(sequencer.currentStep + 1);
}

void Sh101::recordKey(std::int32_t note, std::int32_t velocity)
{
    // Stores the key in the current step and advances. As in tieOrRest, the index is kept first,
    // because currentStep already points to the next step when the rows are written.
    const std::int32_t s = std::clamp(sequencer.currentStep, 0, numSteps - 1);
    Sequencer::Step& step = sequencer.lanes[0].steps[static_cast<std::size_t>(s)];
    step.note = note;
    // Limited to the MIDI range before narrowing to 8 bits, so an out-of-range velocity cannot
    // wrap.
    step.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
    step.enabled = true;
    sequencer.currentStep = sequencer.nextStep();
    sequencer.oddStep = !sequencer.oddStep;
    // The gate goes through setAndApply because it lives in stepGates and has not been written
    // yet. Note and on switch are already in the step, so their rows only have to show them.
    setAndApply(StepGate + s, sh101ParametersIsOn(values[StepSequencerLegato]) ? 1.0f : fullGate);
    displayWrite(StepNote + s, normalisedOf(StepNote + s, note));
    displayWrite(StepOn + s, 1.0f);
    showCurrentStep(sequencer.currentStep + 1);
    // The length follows each key, using the advanced index as the count: the fifth key leaves
    // currentStep at 5.
    setAndApply(StepSequencerNumPlaybackSteps, normalisedOf(StepSequencerNumPlaybackSteps, sequencer.currentStep));
}

void Sh101::jumpToStep(std::int32_t step) noexcept
{
    // Limits the step to the lanes and takes odd or even from its index, so that the alternation
    // used while stepping stays in line after a jump.
    sequencer.currentStep = std::clamp(step, 0, numSteps - 1);
    sequencer.oddStep = (sequencer.currentStep & 1) != 0;
}

} // namespace Fenn::Q7M::SH101
