/*
 * Measures the level of both channels together, turns it into a gain change in decibels and
 * applies that with make-up gain to each channel. The module holds the settings and maps
 * normalized values to milliseconds, decibels and ratios; a voice caches the mapped values in
 * setParameter and keeps the detector's state. Rendering takes one of two paths that must agree:
 * nextGain, frame by frame while the ratio or make-up glides, and renderSettled, in vectors once
 * both are at rest. A change to the gain computer therefore belongs in computeGainDb,
 * renderSettled and getCurvePoint alike. finishBlock then settles the glides and publishes the
 * meter values.
 */
#include "modules/effects/dynamics/CompressorEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "framework/display/ValueTexts.h"
#include "modules/effects/shared/Decibels.h"
#include "modules/effects/shared/DetectorCoefficient.h"
#include "dspblocks/simd/LaneMoves.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// ln(10) / 20, so that exp(dB x this) is the linear gain: -20 dB gives 0.1.
constexpr float decibelToExponent = 0.115129255f;

// (v - low) / (high - low); 0 for an empty span, which a state may set.
float positionIn(float v, float low, float high) noexcept
{
    const float span = high - low;
    return span != 0.0f ? (v - low) / span : 0.0f;
}

float dividedBy(float v, float divisor) noexcept
{
    // The divisors are settings that may be 0, such as a lowest threshold of 0 dB or a widest knee
    // of 0.
    return divisor != 0.0f ? v / divisor : 0.0f;
}

// The logarithm and exponential of four lanes, each through the library function the
// frame-by-frame path calls, so that both paths give the same numbers.
VSimd<float, 4> logOfFour(VSimd<float, 4> x) noexcept
{
    // storeAligned and loadAligned need the 16-byte alignment.
    alignas(16) float lanes[4];
    x.storeAligned(lanes);
    for (float& v : lanes)
        v = std::log(v);
    return VSimd<float, 4>::loadAligned(lanes);
}

VSimd<float, 4> expOfFour(VSimd<float, 4> x) noexcept
{
    alignas(16) float lanes[4];
    x.storeAligned(lanes);
    for (float& v : lanes)
        v = std::exp(v);
    return VSimd<float, 4>::loadAligned(lanes);
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<CompressorEffect::ZntCompressorSettings>& CompressorEffect::ZntCompressorSettings::fields()
{
    using S = ZntCompressorSettings;
    static const SettingsFields<S> table{
        field("minAttack", &S::minAttack, 0.0f),
        field("maxAttack", &S::maxAttack, 150.0f),
        field("minRelease", &S::minRelease, 10.0f),
        field("maxRelease", &S::maxRelease, 300.0f),
        field("minWindow", &S::minWindow, 1.0f),
        field("maxWindow", &S::maxWindow, 10.0f),
        field("minRatio", &S::minRatio, 1.0f),
        field("maxRatio", &S::maxRatio, 4.0f),
        // Make-up factors below 0 and thresholds far below the signal add make-up without bound:
        // at most 60 dB of threshold is made up, with the gain scale's 24 dB beside it.
        field("minMakeupGain", &S::minMakeupGain, 0.5f, within(0.0, 1.0)),
        field("maxMakeupGain", &S::maxMakeupGain, 1.0f, within(0.0, 1.0)),
        field("minThreshold", &S::minThreshold, -36.0f, within(-60.0, 0.0)),
        field("gainScale", &S::gainScale, 0.0f, gainDecibels),
        field("autogainDezipper", &S::autogainDezipper, 0.0f),
        field("ratioDezipper", &S::ratioDezipper, 0.0f),
        field("legacyRatio", &S::legacyRatio, false),
        // A floor above 0 dB is a boost of every frame; a knee wider than the whole scale is none.
        field("minRange", &S::minRange, -100.0f, within(-1000.0, 0.0)),
        field("maxRange", &S::maxRange, -30.0f, within(-1000.0, 0.0)),
        field("maxKneeDb", &S::maxKneeDb, 30.0f, within(0.0, 60.0)),
        field("rmsQmodScale", &S::rmsQmodScale, 1.0f),
        field("uiLowRange", &S::uiLowRange, -90.0f),
        field("uiHighRange", &S::uiHighRange, 1.0f),
    };
    return table;
}

bool CompressorEffect::ZntCompressorSettings::setState(picojson::value& in)
{
    TableSettings<ZntCompressorSettings>::setState(in);
    // Replaces what the table read: a state without this key gets true, although the table's own
    // default is false. It must stay after the table's setState, which would overwrite it.
    legacyRatio = Tamber::Json::boolOr(in, "legacyRatio", true);
    // Below 1:1 the gain computer expands without bound (at 0 it divides by zero): such a ratio keeps its default.
    if (!(minRatio >= 1.0f))
        minRatio = 1.0f;
    // Written as a negated comparison so that a NaN, which compares false, also falls back to the
    // default.
    if (!(maxRatio >= 1.0f))
        maxRatio = 4.0f;
    // Comes after the ratio checks, so the divisors are at least 1 and the inverses lie within
    // 0..1.
    updateInverseRatios();
    return true;
}

void CompressorEffect::ZntCompressorSettings::reset()
{
    TableSettings<ZntCompressorSettings>::reset();
    updateInverseRatios();
}

void CompressorEffect::ZntCompressorSettings::updateInverseRatios() noexcept
{
    // The gain computer multiplies by the inverse ratio: the default 1:1 and 4:1 become 1 and
    // 0.25.
    invMinRatio = 1.0f / minRatio;
    invMaxRatio = 1.0f / maxRatio;
}

// Module -----------------------------------------------------------------------------------------------

CompressorEffect::CompressorEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name), ZntQmodSource(instrument != nullptr ? &instrument->getLinkPool() : nullptr)
{
    setSettings(std::make_unique<ZntCompressorSettings>());
    // Both outputs are written by finishBlock, so they carry one value per block and not one per
    // frame.
    addOutput("RMS", 0.0f);
    addOutput("Gain Reduction", 0.0f);
}

CompressorEffect::~CompressorEffect() = default;

std::string CompressorEffect::getParameterName(int index)
{
    switch (index)
    {
    case Attack: return "Attack";
    case Release: return "Release";
    case Window: return "Window";
    case Threshold: return "Threshold";
    case Ratio: return "Ratio";
    case Autogain: return "Autogain";
    case Range: return "Range";
    case Upwards: return "Upwards";
    case KneeWidth: return "Knee Width";
    default: return ZntEffect::getParameterName(index);
    }
}

float CompressorEffect::getParameterDefaultValue(int index)
{
    // With the default settings these give a threshold of -18 dB, a ratio of 1.6:1 and 4.5 dB of
    // make-up.
    switch (index)
    {
    case Attack:
    case Range:
    case Upwards:
    case KneeWidth: return 0.0f;
    case Release:
    case Window:
    case Threshold:
    case Ratio: return 0.5f;
    case Autogain: return 1.0f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::pair<float, float> CompressorEffect::getParameterRange(int index)
{
    const auto& s = compressorSettings();
    switch (index)
    {
    case Attack: return {s.minAttack, s.maxAttack};
    case Release: return {s.minRelease, s.maxRelease};
    case Window: return {s.minWindow, s.maxWindow};
    // Listed from low to high, but the parameter runs the other way: 0 is 0 dB and 1 is the lowest
    // threshold. That is why toNormalizedValue does not use this range for the threshold.
    case Threshold: return {s.minThreshold, 0.0f};
    case Range: return {s.minRange, s.maxRange};
    case KneeWidth: return {0.0f, s.maxKneeDb};
    default: return {0.0f, 100.0f};
    }
}

float CompressorEffect::toNormalizedValue(int index, float value)
{
    const auto& s = compressorSettings();
    switch (index)
    {
    case Attack:
    case Release:
    case Window:
    case Range:
    {
        // The inverse of the linear mappings attackMs, releaseMs, windowMs and floorDb. The result
        // is not limited to 0..1 here.
        const auto [low, high] = getParameterRange(index);
        return positionIn(value, low, high);
    }
    // thresholdDb is a plain product, so a division undoes it: -18 dB with a lowest threshold of
    // -36 dB gives 0.5.
    case Threshold: return dividedBy(value, s.minThreshold);
    case KneeWidth: return dividedBy(value, s.maxKneeDb);
    case Ratio:
    {
        // Downwards a ratio is typed as x:1; upwards as the inverse ratio itself.
        if (getParameter(Upwards) <= 0.5f)
            value = value == 0.0f ? 1.0f : 1.0f / value;
        // The position is linear in the inverse ratio. A typed 2 downwards becomes 0.5, which lies
        // a third of the way from 0.25 to 1; without legacyRatio the parameter is then about
        // 0.667, and inverseRatio maps that back to 0.5.
        const float h = positionIn(value, s.invMaxRatio, s.invMinRatio);
        return s.legacyRatio ? h : 1.0f - h;
    }
    default: return ZntEffect::toNormalizedValue(index, value);
    }
}

std::string CompressorEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    // The mapping gives milliseconds and formatTime is handed seconds.
    case Attack: return Tamber::formatTime(attackMs(value) * 0.001f);
    case Release: return Tamber::formatTime(releaseMs(value) * 0.001f);
    case Window: return Tamber::formatTime(windowMs(value) * 0.001f);
    case Threshold: return Tamber::formatDecibels(thresholdDb(value));
    case Ratio: return fmt::format("{:.2f}:1", 1.0f / inverseRatio(value));
    case Autogain:
        // nearbyint rounds ties to even in the default rounding mode.
        return value == 0.0f ? std::string("OFF")
                             : fmt::format("{} %", static_cast<int>(std::nearbyint(value * 100.0f)));
    case Range: return Tamber::formatDecibels(floorDb(value));
    case Upwards: return value <= 0.5f ? "Downwards" : "Upwards";
    case KneeWidth: return fmt::format("{:.1f}", kneeDb(value));
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

bool CompressorEffect::shapesCurve(int index)
{
    // The parameters that getCurvePoint reads; one added there must be added here.
    switch (index)
    {
    case Threshold:
    case Ratio:
    case Range:
    case Upwards:
    case KneeWidth: return true;
    default: return false;
    }
}

void CompressorEffect::drawCurve(std::vector<float>& points)
{
    const int n = static_cast<int>(points.size());
    for (int i = 0; i < n; ++i)
        points[static_cast<std::size_t>(i)] = getCurvePoint(i, n);
}

std::string CompressorEffect::getWaveformName(int)
{
    return getPluginName();
}

float CompressorEffect::attackMs(float x) const noexcept
{
    const auto& s = compressorSettings();
    // Linear in x: the default limits of 0 and 150 ms give 75 ms at 0.5.
    return s.minAttack + (s.maxAttack - s.minAttack) * x;
}

float CompressorEffect::releaseMs(float x) const noexcept
{
    const auto& s = compressorSettings();
    return s.minRelease + (s.maxRelease - s.minRelease) * x;
}

float CompressorEffect::windowMs(float x) const noexcept
{
    const auto& s = compressorSettings();
    return s.minWindow + (s.maxWindow - s.minWindow) * x;
}

float CompressorEffect::thresholdDb(float x) const noexcept
{
    return x * compressorSettings().minThreshold;
}

float CompressorEffect::ratioPosition(float x) const noexcept
{
    // Decides which way the Ratio control turns. Without legacyRatio a higher value compresses
    // more, with it less; inverseRatio and makeupFactor share this position, so both turn
    // together.
    return compressorSettings().legacyRatio ? x : 1.0f - x;
}

float CompressorEffect::inverseRatio(float x) const noexcept
{
    const auto& s = compressorSettings();
    // Interpolates between inverse ratios, not ratios: halfway between 4:1 and 1:1 is 0.625, or
    // 1.6:1, and not 2.5:1.
    return s.invMaxRatio + (s.invMinRatio - s.invMaxRatio) * ratioPosition(x);
}

float CompressorEffect::makeupFactor(float x) const noexcept
{
    const auto& s = compressorSettings();
    // The share of the threshold that is not made up. It falls together with the inverse ratio, so
    // with the default settings stronger compression brings more make-up.
    return s.minMakeupGain + (s.maxMakeupGain - s.minMakeupGain) * ratioPosition(x);
}

float CompressorEffect::floorDb(float x) const noexcept
{
    const auto& s = compressorSettings();
    // The lowest gain change allowed; the default limits give -100 dB at 0 and -65 dB at 0.5.
    return s.minRange + (s.maxRange - s.minRange) * x;
}

float CompressorEffect::kneeDb(float x) const noexcept
{
    const float k = x * compressorSettings().maxKneeDb;
    // A knee this narrow counts as a hard corner, which also keeps its inverse at 20 or less.
    return k < 0.05f ? 0.0f : k;
}

float CompressorEffect::getCurvePoint(int i, int n) const
{
    const auto& s = compressorSettings();
    const float span = s.uiHighRange - s.uiLowRange;
    // An empty request or an empty display range has no position to compute, and both are divisors
    // below.
    if (n <= 0 || span == 0.0f)
        return 0.0f;
    // The last point lies one step short of the upper end. With the default range of -90 to 1 dB
    // and 91 points, point i stands for i - 90 dB.
    const float d = s.uiLowRange + span * static_cast<float>(i) / static_cast<float>(n);
    const float t = thresholdDb(valueOf(Threshold));
    const float r = inverseRatio(valueOf(Ratio));
    const float f = floorDb(valueOf(Range));
    const bool down = valueOf(Upwards) <= 0.5f;
    const float k = kneeDb(valueOf(KneeWidth));
    // With a hard knee both edges equal the threshold, so the quadratic is reached only at d = t,
    // where its square is 0; the 1 merely avoids a division by zero.
    const float inverseK = k != 0.0f ? 1.0f / k : 1.0f;
    const float lo = t - k / 2.0f;
    const float hi = t + k / 2.0f;
    float h;
    // Unchanged below the knee, the ratio's line above it, and a parabola between them. At the
    // upper edge the parabola has moved by (r - 1) x k / 2, just as the line has, so the pieces
    // meet.
    if (down)
        h = d < lo ? d : d > hi ? (d - t) * r + t : d + (r - 1.0f) * 0.5f * inverseK * (d - lo) * (d - lo);
    else
        h = d > hi ? d : d < lo ? (d - t) * r + t : d + (r - 1.0f) * -0.5f * inverseK * (d - hi) * (d - hi);
    // The floor limits the change h - d, not the output level. At 0 dB input, with a threshold of
    // -18 dB, an inverse ratio of 0.625 and no knee, the change is -6.75 dB and the default
    // display range places the point at about 0.915.
    const float y = (std::max(f, h - d) + d - s.uiLowRange) / span;
    return std::clamp(y, 0.0f, 1.0f);
}

// Voice ------------------------------------------------------------------------------------------------

float CompressorEffect::Voice::computeGainDb(float left, float right) noexcept
{
    // The channels' powers are added, not averaged: 0.5 on both gives 0.5, an RMS of about 0.707
    // or -3 dB. The tiny addend keeps silence above zero.
    const float s = static_cast<float>(static_cast<double>(left * left + right * right) + 1e-25);
    // A one-pole average: the coefficient is the share of the old distance kept, so 0 follows the
    // input at once and values near 1 follow slowly.
    meanSquare = (meanSquare - s) * windowCoefficient + s;
    rms = std::sqrt(meanSquare);
    const float level = gainToDecibels(rms + 1e-25f);
    // The envelope works in decibels, with the attack coefficient while the level is above it and
    // the release coefficient otherwise.
    const float c = level > envelope ? attackCoefficient : releaseCoefficient;
    envelope = (envelope - level) * c + level;

    const float lo = threshold - knee / 2.0f;
    const float hi = threshold + knee / 2.0f;
    const float e = envelope;
    const float r = inverseRatio;
    float g;
    if (downwards)
    {
        // This return comes after the detector has moved on, so the envelope keeps tracking
        // through quiet passages.
        if (e < lo)
            return 0.0f;
        // The change is output minus input level: an envelope of -10 dB over a threshold of -18 dB
        // with r = 0.625 gives -3 dB.
        g = e > hi ? (e - threshold) * r + threshold - e : (r - 1.0f) * 0.5f * inverseKnee * (e - lo) * (e - lo);
    }
    else
    {
        if (e > hi)
            return 0.0f;
        // The mirror image: levels below the knee are raised. At -30 dB with the same threshold
        // and ratio the change is +4.5 dB, which a floor of 0 dB or less does not touch.
        g = e < lo ? (e - threshold) * r + threshold - e : (r - 1.0f) * -0.5f * inverseKnee * (e - hi) * (e - hi);
    }
    // std::max would turn a NaN into the floor; it is passed on instead, and renderSettled does
    // the same with its mask.
    return std::isnan(g) ? g : std::max(floor, g);
}

float CompressorEffect::Voice::nextGain(float left, float right, float& decibels) noexcept
{
    if (!ratio.settled)
        ratio.next();
    // computeGainDb reads this member, so the glide has to be copied into it before the call.
    inverseRatio = ratio.current;
    decibels = computeGainDb(left, right);
    // The make-up factor multiplies afterwards and is not in the returned decibels, so the meter
    // shows compression alone.
    const float G = std::exp(decibels * decibelToExponent);
    if (!makeup.settled)
        makeup.next();
    return G * makeup.current;
}

bool CompressorEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float mix = getWorkingValue(DryWet);
    // Far above what the gain computer yields, so the first frame's change replaces it.
    float lowest = 100000.0f;
    if (ratio.settled && makeup.settled)
    {
        lowest = renderSettled(inputs, outputs, offset, frames, mix, lowest);
    }
    else
    {
        for (int i = offset; i < offset + frames; ++i)
        {
            const float inLeft = inputs[0][i];
            const float inRight = inputs[1][i];
            float g;
            const float gain = nextGain(inLeft, inRight, g);
            // Written as the input plus the mixed difference, so a mix of 0 returns the input;
            // inLeft and inRight were read first, which lets outputs share the input buffers.
            outputs[0][i] = (inLeft * gain - inLeft) * mix + inLeft;
            outputs[1][i] = (inRight * gain - inRight) * mix + inRight;
            lowest = std::min(g, lowest);
        }
    }
    finishBlock(lowest);
    return true;
}

float CompressorEffect::Voice::renderGains(float** inputs, int offset, int frames, float* gains, int stored,
                                           float lowest) noexcept
{
    // The null outputs and the mix of 0 go unused, because a gain sink makes renderSettled write
    // gains instead of audio.
    if (ratio.settled && makeup.settled)
        return renderSettled(inputs, nullptr, offset, frames, 0.0f, lowest, gains, stored);
    for (int j = 0; j < frames; ++j)
    {
        float g;
        const float gain = nextGain(inputs[0][offset + j], inputs[1][offset + j], g);
        // Only the first stored gains are written, but the detector runs through all the frames
        // and the lowest change covers them all. finishBlock is not called here, so the glides
        // stay unsettled and the outputs unpublished until it is.
        if (j < stored)
            gains[j] = gain;
        lowest = std::min(g, lowest);
    }
    return lowest;
}

float CompressorEffect::Voice::renderSettled(float** inputs, float** outputs, int offset, int frames, float mix,
                                             float lowest, float* gainSink, int stored) noexcept
{
    // With both glides settled every frame computes what nextGain computes, in passes
    // over stretches: the powers, roots, levels, gain computer, gains and outputs four
    // frames at a time in vector registers, choosing by masks where the frame-by-frame
    // code branches, and the detector's two recursions in one loop, the envelope of a
    // stretch beside the mean square of the next, so that neither waits for the other.
    using Quad = VSimd<float, 4>;
    using Lane = VSimd<float, 1>;
    // Without frames the detector's state has to stay as it is.
    if (frames <= 0)
        return lowest;
    // nextGain does this for the other path; here the settled value holds for the whole call.
    inverseRatio = ratio.current;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    // With a gain sink outputs may be null, so it is not indexed.
    float* outL = gainSink == nullptr ? outputs[0] + offset : nullptr;
    float* outR = gainSink == nullptr ? outputs[1] + offset : nullptr;

    // By frame of a stretch; the lanes past its end compute what they like, unused.
    alignas(16) float squares[stretch] = {};
    alignas(16) float levels[stretch] = {};
    // Used twice: envelopeStep leaves the envelope here, then outputsOf overwrites it with the
    // gain change in decibels.
    alignas(16) float changes[stretch] = {};
    alignas(16) float gains[stretch] = {};
    float square = meanSquare;
    const float window = windowCoefficient;
    Lane e = Lane::load(&envelope);
    const Lane attack(attackCoefficient), release(releaseCoefficient);
    const float lo = threshold - knee / 2.0f;
    const float hi = threshold + knee / 2.0f;
    const Quad t(threshold), r(inverseRatio), loQ(lo), hiQ(hi), floorQ(floor), zero(0.0f);
    // The constant factors of the parabola in computeGainDb, multiplied in the same order so that
    // rounding agrees.
    const Quad bend = downwards ? Quad((inverseRatio - 1.0f) * 0.5f * inverseKnee)
                                : Quad((inverseRatio - 1.0f) * -0.5f * inverseKnee);
    const Quad up(makeup.current), w(mix);

    // The powers of a stretch as the detector takes them: rounded to float after a double 1e-25.
    const auto powersOf = [&](int start, int count) {
        // The multiple of four within count: 10 frames give 8 in vectors and 2 singly, so nothing
        // is read past the end of the inputs.
        const int whole = count & ~3;
        for (int j = 0; j < whole; j += 4)
        {
            const Quad l = Quad::load(inL + start + j);
            const Quad rr = Quad::load(inR + start + j);
            const Quad sum = l * l + rr * rr;
            const VSimd<double, 2> tiny(1e-25);
            narrow(widenLow(sum) + tiny, widenHigh(sum) + tiny).storeAligned(squares + j);
        }
        for (int j = whole; j < count; ++j)
        {
            const float l = inL[start + j];
            const float rr = inR[start + j];
            squares[j] = static_cast<float>(static_cast<double>(l * l + rr * rr) + 1e-25);
        }
    };
    const auto squareStep = [&](int j) {
        // The mean square replaces the power in place, so levelsOf finds it in the same array.
        square = (square - squares[j]) * window + squares[j];
        squares[j] = square;
    };
    const auto envelopeStep = [&](int j) {
        const Lane level = Lane::load(levels + j);
        e = (e - level) * select(greaterThan(level, e), attack, release) + level;
        e.store(changes + j);
    };
    // The roots of the mean squares and their levels in dB, as gainToDecibels gives them (-150 below -150 dB).
    const auto levelsOf = [&](int count) {
        for (int j = 0; j < count; j += 4)
        {
            // The step of four may run up to three lanes past count. That stays inside the arrays
            // as long as stretch is a multiple of four.
            const Quad x = sqrt(Quad::load(squares + j)) + Quad(1e-25f);
            // 8.685889 is 20 / ln(10), which turns a natural logarithm into decibels: ln(0.5)
            // gives about -6.02.
            const Quad decibels = logOfFour(x) * Quad(8.685889f);
            select(lessThan(x, Quad(3.1622776e-8f)), Quad(-150.0f), decibels).store(levels + j);
        }
    };
    // The gain computer, the gains and the outputs of a stretch.
    const auto outputsOf = [&](int start, int count) {
        for (int j = 0; j < count; j += 4)
        {
            const Quad env = Quad::load(changes + j);
            const Quad beyond = (env - t) * r + t - env;
            const Quad d = downwards ? env - loQ : env - hiQ;
            const Quad curved = bend * d * d;
            // Both formulas are computed for each lane and the mask keeps the one that applies.
            const Quad g =
                downwards ? select(greaterThan(env, hiQ), beyond, curved) : select(lessThan(env, loQ), beyond, curved);
            // A NaN is unequal to itself, so such a lane keeps its NaN and is not raised to the
            // floor.
            const Quad held = select(equalTo(g, g), max(g, floorQ), g);
            const Quad change =
                downwards ? select(lessThan(env, loQ), zero, held) : select(greaterThan(env, hiQ), zero, held);
            change.store(changes + j);
            // Below the knee there is no change, and exp(0) is exactly 1: the call is left out.
            const Quad exponent = change * Quad(decibelToExponent);
            const bool none = !anyOf(notEqualTo(exponent, zero));
            (none ? up : expOfFour(exponent) * up).store(gains + j);
        }
        // Stops at count, since the padding lanes of the last group hold no real frames.
        for (int j = 0; j < count; ++j)
            lowest = std::min(changes[j], lowest);
        if (gainSink != nullptr)
        {
            // Copies only what the caller has room for: with 100 stored, a stretch of 64 starting
            // at 64 copies 36 gains, and later ones copy none.
            std::copy_n(gains, std::clamp(stored - start, 0, count), gainSink + start);
            return;
        }
        const int whole = count & ~3;
        for (int j = 0; j < whole; j += 4)
        {
            const Quad gain = Quad::load(gains + j);
            const Quad l = Quad::load(inL + start + j);
            const Quad rr = Quad::load(inR + start + j);
            ((l * gain - l) * w + l).store(outL + start + j);
            ((rr * gain - rr) * w + rr).store(outR + start + j);
        }
        for (int j = whole; j < count; ++j)
        {
            const float l = inL[start + j];
            const float rr = inR[start + j];
            outL[start + j] = (l * gains[j] - l) * mix + l;
            outR[start + j] = (rr * gains[j] - rr) * mix + rr;
        }
    };

    // The first stretch gets its mean squares and levels ahead of the loop, because each pass
    // expects the levels of its own stretch to be ready.
    const int first = std::min(stretch, frames);
    powersOf(0, first);
    for (int j = 0; j < first; ++j)
        squareStep(j);
    levelsOf(first);
    for (int start = 0; start < frames; start += stretch)
    {
        const int count = std::min(stretch, frames - start);
        // The length of the following stretch, 0 after the last. With 150 frames and stretches of
        // 64 it is 64, then 22, then 0.
        const int next = std::clamp(frames - start - stretch, 0, stretch);
        // Safe for squares to be overwritten now: the current stretch already has its levels and
        // needs its powers no more.
        powersOf(start + stretch, next);
        int j = 0;
        // next never exceeds count, because only a full stretch has another after it; the envelope
        // steps left over follow in the second loop.
        for (; j < next; ++j)
        {
            squareStep(j);
            envelopeStep(j);
        }
        for (; j < count; ++j)
            envelopeStep(j);
        outputsOf(start, count);
        // Must follow the envelope steps, which still read the current stretch's levels from the
        // array this refills.
        levelsOf(next);
    }
    // The recursions ran on local copies; storing them lets the next block continue on either
    // path.
    meanSquare = square;
    e.store(&envelope);
    rms = std::sqrt(square);
    return lowest;
}

void CompressorEffect::Voice::finishBlock(float lowest) noexcept
{
    if (!ratio.settled)
        ratio.settle();
    if (!makeup.settled)
        makeup.settle();

    const auto& s = engine->compressorSettings();
    // The RMS after the block's last frame, scaled by a setting; it is not an average over the
    // block.
    engine->setControlOutputValue(RmsOutput, rms * s.rmsQmodScale);
    const float span = s.maxRange - s.minRange;
    // The strongest reduction of the block as a position between the range limits: -65 dB between
    // -100 and -30 dB gives 0.5. An empty range gives 1 or 0 by comparison instead of dividing by
    // zero.
    engine->setControlOutputValue(GainReductionOutput,
                                  span != 0.0f ? (lowest - s.minRange) / span : (lowest >= s.minRange ? 1.0f : 0.0f));
}

void CompressorEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    const float rate = engine->getSampleRate();
    switch (index)
    {
    case Attack: attackCoefficient = detectorTimeCoefficient(engine->attackMs(value), rate); break;
    case Release: releaseCoefficient = detectorTimeCoefficient(engine->releaseMs(value), rate); break;
    case Window: windowCoefficient = detectorTimeCoefficient(engine->windowMs(value), rate); break;
    case Threshold:
        // Takes effect at once, whereas the make-up that depends on it moves through its glide.
        threshold = thresholdCopy = engine->thresholdDb(value);
        updateMakeupTarget();
        break;
    case Ratio:
        // Stored before updateMakeupTarget runs, which reads it.
        makeupFactor = engine->makeupFactor(value);
        ratio.setTarget(engine->inverseRatio(value));
        updateMakeupTarget();
        break;
    // The new amount is taken from the working value and not from the argument, so the base call
    // above has to come first.
    case Autogain: updateMakeupTarget(); break;
    case Range: floor = engine->floorDb(value); break;
    case Upwards: downwards = value <= 0.5f; break;
    case KneeWidth:
        knee = engine->kneeDb(value);
        // The 1 for a hard knee is multiplied by a square of 0 at the threshold and has no effect
        // elsewhere.
        inverseKnee = knee != 0.0f ? 1.0f / knee : 1.0f;
        break;
    default: break;
    }
}

void CompressorEffect::Voice::settingsChanged()
{
    // The target is set first, so that the snap in the next call jumps to the new make-up and not
    // the old one.
    updateMakeupTarget();
    updateSmoothingCoefficients();
}

void CompressorEffect::Voice::reset()
{
    // The detector starts afresh, as a new voice's: a level it kept would shape the next
    // note (a pooled voice plays again) and would keep a NaN for the voice's life.
    envelope = 0.0f;
    // The power that computeGainDb gives for silence. The envelope above is in decibels, so its 0
    // means full scale and it falls from there with the release.
    meanSquare = 1e-25f;
    rms = 0.0f;
    updateSmoothingCoefficients();
}

void CompressorEffect::Voice::updateMakeupTarget() noexcept
{
    // Scales the decibels, gainScale included, so an Autogain of 0 gives a make-up gain of exactly
    // 1.
    const float amount = getWorkingValue(Autogain);
    const float decibels =
        (makeupFactor * thresholdCopy - thresholdCopy + engine->compressorSettings().gainScale) * amount;
    // A threshold of -18 dB with a factor of 0.75 leaves 4.5 dB to make up, a target of about 1.68
    // at full Autogain.
    makeup.setTarget(std::exp(decibels * decibelToExponent));
}

void CompressorEffect::Voice::updateSmoothingCoefficients() noexcept
{
    const auto& s = engine->compressorSettings();
    const float rate = engine->getSampleRate();
    makeup.coefficient = Dezipper::coefficientFor(s.autogainDezipper, rate);
    ratio.coefficient = Dezipper::coefficientFor(s.ratioDezipper, rate);
    // Both glides jump to their targets, so a reset or a settings change does not start with a
    // sweep from old values.
    makeup.snap();
    ratio.snap();
}

} // namespace Znt
