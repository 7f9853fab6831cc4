/*
 * Turns the settings of each row into what a voice needs at render time. setParameter writes one
 * column, recomputes the amount coefficient when the destination or amount is set, lets updateRow
 * choose the mode, recounts the active rows and bumps the change counter. getParameterType reads
 * the same rows, so the type of a modifier or amount entry follows what was set before. The time
 * curves rest on the logarithm that setControlRate stores, so the rate must be set before they are
 * used.
 */
#include "dsplib/patch/synth/ModMatrix.h"

#include <cmath>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/core/kxParameterTypeInt.h"

namespace Fenn::Q7M {

namespace {

// The column types, shared by every matrix and built once at start-up.
const kxParameterTypeString sourceList(
    "-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|"
    "Mod Wheel|Breath Ctl|Wheel 3|Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|"
    "Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|Key|Pitch|"
    "Constant|Alternate|Random",
    -1);
// The labels follow the Source codes 0..32, then the Modifier codes from 33 "Switch" to 50 "Peak
// Hold". A new source in between would shift the modifier codes, and with them the routine tables
// of ModRoute.
const kxParameterTypeString viaList(
    "-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|"
    "Mod Wheel|Breath Ctl|Wheel 3|Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|"
    "Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|Key|Pitch|Constant|"
    "Alternate|Random|Switch|Offset|Scale|Clip +|Clip -|Drive|Wrap|X-Fade|Curve|Exp|"
    "Quantize|S&H|Drift|Fade In|Fade Out|Lag|Smooth|Peak Hold",
    -1);
const kxParameterTypeString destinationList(
    "-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|"
    "Filt Release|Amp Attack|Amp Hold|Amp Decay|Amp Release|LFO 3 Rate|"
    "LFO 4 Rate|Bus A|Bus B",
    -1);
// Same order as xFadeTable: label i describes window i.
const kxParameterTypeString xFadeList("1/2|2/2|1/3|2/3|3/3|1/4|2/4|3/4|4/4|1/5|2/5|3/5|4/5|5/5|1/6|2/6|3/6|4/6|5/6|6/6",
                                      -1);
const kxParameterTypeSquared factorType("%.2f", "x", 1.0f, 10.0f);
const kxParameterTypeInt stepsType("%d", "steps", 2, 30, 1);
const ModMatrixRow::kxParameterTypeExpInf timeType;
const kxParameterTypeBiPercent percentType("%+.1f", "%", -100.0f, 100.0f);
const kxParameterTypeBiSquared semitoneType("%+.2f", "semi", -12.0f, 12.0f);

// The value is ln 100, so (x - 0.5) times it runs from -ln 10 to +ln 10.
constexpr float ln10 = 4.60517f;

} // namespace

// Window k/n has its centre at (k - 1) / (n - 1) and span n - 1: "3/6" gives 2 / 5 = 0.4 and 5.
const ModMatrix::XFadeEntry ModMatrix::xFadeTable[numXFadeEntries] = {
    {0.0f, 1.0f},        {1.0f, 1.0f}, {0.0f, 2.0f}, {0.5f, 2.0f},  {1.0f, 2.0f}, {0.0f, 3.0f},  {1.0f / 3.0f, 3.0f},
    {2.0f / 3.0f, 3.0f}, {1.0f, 3.0f}, {0.0f, 4.0f}, {0.25f, 4.0f}, {0.5f, 4.0f}, {0.75f, 4.0f}, {1.0f, 4.0f},
    {0.0f, 5.0f},        {0.2f, 5.0f}, {0.4f, 5.0f}, {0.6f, 5.0f},  {0.8f, 5.0f}, {1.0f, 5.0f},
};

ModMatrix::ModMatrix() noexcept
{
    // Fills logTickTime for the default rate; left at 0 it would stand for 100 ticks per second.
    setControlRate(controlRate);
}

float ModMatrix::curveSShape(float x) noexcept
{
    // Keeping the sign of d makes the square odd around 0.5: x = 0.75 gives 0.1733, three
    // semitones up, and 0.25 the same down.
    const float d = x - 0.5f;
    return std::fabs(d) * d * 2.7725887f;
}

float ModMatrix::curveCubic(float x) noexcept
{
    const float y = 2.0f * x - 1.0f;
    // y^4 loses the sign of y, so it is subtracted below 0 to keep the curve odd. At x = 0.75, y =
    // 0.5 and the result is 0.5625 x 3.80045 = 2.138.
    const float y4 = y * y * y * y;
    return (y > 0.0f ? y + y4 : y - y4) * 3.80045f;
}

float ModMatrix::toBipolar(float x) noexcept
{
    return 2.0f * x - 1.0f;
}

float ModMatrix::amountCoefficient(std::int32_t destination, float x) noexcept
{
    switch (destination)
    {
    case Pitch: return curveSShape(x);
    case Cutoff: return curveCubic(x);
    case Lfo3Rate:
    case Lfo4Rate: return (x - 0.5f) * ln10;
    default: return toBipolar(x);
    }
}

std::int32_t ModMatrix::polarity(std::int32_t source) noexcept
{
    // The values are separate bits, because updateRow ORs those of two sources.
    switch (source)
    {
    case Lfo1:
    case Lfo2:
    case Lfo3:
    case Lfo4:
    case BusASource:
    case BusBSource:
    case Random: return 1;
    case PitchBend:
    case Key:
    case PitchSource: return 2;
    default: return 0;
    }
}

void ModMatrix::setControlRate(float ticksPerSecond) noexcept
{
    // Written as a negation so that NaN is refused too; the previous rate then stays.
    if (!(ticksPerSecond > 0.0f))
        return;
    controlRate = ticksPerSecond;
    logTickTime = std::log(1.0f / (ticksPerSecond * 0.01f));
}

float ModMatrix::curveExponential(float x) const noexcept
{
    if (x > 0.99f)
        return 0.0f;
    // 9.21034 is ln 10000. At 100 ticks per second L is 0, and x = 0.5 gives e^-4.605 = 0.01 per
    // tick, or 1 s.
    return std::exp(-9.21034f * x + logTickTime);
}

float ModMatrix::curveExponentialKnee(float x) const noexcept
{
    // Both pieces give 0.25 at x = 0.25, so the time does not jump there.
    if (x < 0.25f)
        x = 2.0f * x - 0.25f;
    return curveExponential(x);
}

void ModMatrix::setParameter(std::int32_t index, std::int32_t value, float x) noexcept
{
    // Entry 80 and beyond would address a seventeenth row.
    if (index < 0 || index >= numParameters)
        return;
    ModMatrixRow& r = rows[index / numColumns];
    switch (index % numColumns)
    {
    case SourceColumn: r.source = value; break;
    case ViaColumn: r.via = value; break;
    case ModifierColumn: r.modifierParameter = x; break;
    case DestinationColumn:
        r.destination = value;
        // The same amount means another coefficient on another destination: 0.75 is 0.5 for Pan
        // but 0.173 for Pitch.
        r.amountCoefficient = amountCoefficient(r.destination, r.amount);
        break;
    case AmountColumn:
    default:
        r.amount = x;
        r.amountCoefficient = amountCoefficient(r.destination, r.amount);
        break;
    }
    updateRow(r);
    activeRows = 0;
    // Counts from the end, so empty rows in between are included: destinations in rows 0 and 5
    // give 6.
    for (int i = numRows - 1; i >= 0; --i)
        if (rows[i].destination != NoDestination)
        {
            activeRows = i + 1;
            break;
        }
    ++changeCounter;
}

void ModMatrix::updateRow(ModMatrixRow& r) noexcept
{
    const bool viaIsModifier = r.via > Random;
    r.mode = viaIsModifier ? r.via : 0;
    if (r.destination != Amp)
        return;
    // The Amp destination multiplies: a modifier runs its gain form, a second source one
    // of the gain routines, both chosen by whether the sources swing around 0.
    std::int32_t e = polarity(r.source);
    if (!viaIsModifier)
        e |= polarity(r.via);
    // Scale (35) becomes 291 with a unipolar source, else 547. Without a modifier, velocity alone
    // gives 2, an LFO 1, and pitch bend alone 0; an LFO with pitch bend as via has e = 3 and gives
    // 1.
    if (viaIsModifier)
        r.mode = r.via + 512 - (e == 0 ? 256 : 0);
    else
        r.mode = e == 2 ? 0 : (e == 0 ? 2 : 1);
}

const kxParameterType* ModMatrix::getParameterType(std::int32_t index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return nullptr;
    const ModMatrixRow& r = rows[index / numColumns];
    switch (index % numColumns)
    {
    case SourceColumn: return &sourceList;
    case ViaColumn: return &viaList;
    case ModifierColumn:
        // Changing the via leaves the stored x alone; only its reading changes.
        switch (r.via)
        {
        case Scale:
        case Drive:
        case Wrap: return &factorType;
        case XFade: return &xFadeList;
        case Quantize: return &stepsType;
        default:
            // The casts give both branches one pointer type, which the conditional operator needs.
            return r.via >= SampleAndHold && r.via <= PeakHold ? static_cast<const kxParameterType*>(&timeType)
                                                               : &percentType;
        }
    case DestinationColumn: return &destinationList;
    default: return r.destination == Pitch ? static_cast<const kxParameterType*>(&semitoneType) : &percentType;
    }
}

} // namespace Fenn::Q7M
