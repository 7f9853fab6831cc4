/*
 * Compresses both channels by one gain, worked out in log2 units from a level table and a
 * quadratic per region around the knee. Parameter changes write targets and detector coefficients;
 * process glides the curve values towards their targets, one step every eight frames. Once a step
 * would change nothing, process hands the block to processSettled, which repeats the frame loop's
 * arithmetic four frames at a time, so a change to one must be made in the other. Both carry the
 * envelope, mix, glide countdown and meters over to the next block. setStreamInfo comes first, as
 * it derives the glide rate and window lengths.
 */
#include "dsplib/effects/dynamics/Dyn3Compressor.h"

#include <algorithm>
#include <cassert>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/GainHoldLanes.h"
#include "dsplib/effects/kit/MeterQuery.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

// The threshold and output ranges are written out again in applyParameter and updateMakeUp, so a
// new range has to be entered in both places. Attack and release are converted through their type
// objects and follow a change made here.
const kxParameterTypeFloat dyn3CompressorThresholdType("%.1f", "dB", -60.0f, 0.0f);
const Dyn3Compressor::kxParameterTypeRatioDyn3 dyn3CompressorRatioType;
const kxParameterTypeExp dyn3CompressorAttackType("s", nullptr, 0.0001f, 0.3f);
const kxParameterTypeExp dyn3CompressorReleaseType("s", nullptr, 0.01f, 4.0f);
const kxParameterTypeFloat dyn3CompressorOutputType("%.1f", "dB", 0.0f, 30.0f);

// Rows stand in the order of the Parameter enum, because applyParameter and getParameter address
// parameters by those values.
const kxParameterInfo dyn3Parameters[Dyn3Compressor::NumParameters] = {
    {"Threshold", "Threshold", &dyn3CompressorThresholdType, "", 0, 0, 0.8f, 0},
    {"Ratio", "Ratio", &dyn3CompressorRatioType, "", 1, 0, 0.75f, 0},
    {"Knee", "Knee", &kxParameterTypePercent::shared(), "", 2, 0, 0.5f, 0},
    {"Attack", "Attack", &dyn3CompressorAttackType, "", 3, 0, 0.5f, 0},
    {"Release", "Release", &dyn3CompressorReleaseType, "", 4, 0, 0.5f, 0},
    {"Output", "Output", &dyn3CompressorOutputType, "", 5, 0, 0.5f, 0},
    {"Mix", "Mix", &kxParameterTypePercent::shared(), "", 6, 0, 1.0f, 0},
};

// One log2 unit is a doubling of amplitude, 20 log10(2) dB; -60 dB is therefore about -9.97 units.
constexpr double decibelsPerOctave = 6.0206;
constexpr float ln2 = 0.6931472f;
constexpr float ln10 = 2.3025851f;
// Keeps the detector off zero, where the level table has no meaning.
constexpr float detectorOffset = 1e-10f;
// Added to every curve value so that none of them sinks into subnormal numbers.
constexpr double curveOffset = 1e-14;

// Entry 0 stands for silence; entry k is log2(k / 4096).
const std::array<float, Dyn3Compressor::tableSteps + 1> levelTable = [] {
    // The extra entry lets an interpolation that starts at index 4095 read its upper neighbour,
    // entry 4096, which is log2(1) = 0.
    std::array<float, Dyn3Compressor::tableSteps + 1> table{};
    table[0] = -10.0f;
    for (std::int32_t k = 1; k <= Dyn3Compressor::tableSteps; ++k)
        table[static_cast<std::size_t>(k)] =
            static_cast<float>(std::log2(static_cast<double>(k) / Dyn3Compressor::tableSteps));
    return table;
}();

// A one-pole coefficient that covers a step to 90 % (or falls 20 dB) in the given seconds.
float tenfoldCoefficient(float seconds, float rate)
{
    // An approximation of 1 - 10^(-1 / (seconds x rate)) without an exponential. For 10 ms at 44.1
    // kHz it gives 2.3026 / 443.3 = 0.0052, and after 441 frames about a tenth of the step
    // remains. Zero seconds gives 1, an immediate jump.
    return ln10 / (ln10 + seconds * rate);
}

} // namespace

Dyn3Compressor::kxParameterTypeRatioDyn3::kxParameterTypeRatioDyn3() : kxParameterTypeCompressorRatio("%.1f:1") {}

void Dyn3Compressor::kxParameterTypeRatioDyn3::valueToText(float value, char* text, std::size_t size) const
{
    // The same formula as the Ratio case of applyParameter, so text and sound agree: 0 shows
    // 1.0:1, 0.75 shows 3.9:1 and 1 shows 100.0:1.
    kxFormat(text, size, "%.1f:1", 1.0f / (1.0f - 0.99f * value));
}

Dyn3Compressor::Dyn3Compressor(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(dyn3Parameters, NumParameters, NumParameters);
}

bool Dyn3Compressor::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // At 1, the very first frame processed takes a glide step and starts the count of eight.
    smoothingCountdown = 1;
    kneeWidth = 0.0f;
    ratio = 1.0f;
    // With a step every eight frames, the glide's time constant is about 8 / 265 s, or 30 ms,
    // whatever the sample rate.
    curveRate = 265.0f / sampleRate;
    envelope = 0.1f;
    reapplyParameters(NumParameters);
    // Has to follow reapplyParameters, which brings the targets up to date; copying them earlier
    // would make the first block glide from old settings.
    smoothed = target;
    mix.jump();
    meter.held = 1.0f;
    peaks.clear();

    const float window = 0.7f * sampleRate;
    // The bounds are tested while the value is still a float, since converting one outside the
    // integer's range is undefined. A rate that fails the test, NaN included, gives a window of
    // one frame; 44.1 kHz gives about 30870.
    const std::int32_t length = window >= 1.0f && window < 2147483647.0f ? static_cast<std::int32_t>(window) : 1;
    inputWindow.setLength(length);
    outputWindow.setLength(length);
    // The RMS meters look back 0.7 s: keep processing that long into silence.
    tailLength = length;
    return true;
}

void Dyn3Compressor::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Threshold:
        // From dB to log2 amplitude, the unit levelOf returns: x = 0.8 is -12 dB, or about -1.99.
        threshold = static_cast<float>((-60.0 + 60.0 * x) / decibelsPerOctave);
        updateMakeUp();
        rebuildCurve();
        break;
    case Ratio:
        // The factor 0.99 keeps the divisor above zero at the top of the knob, where the ratio
        // ends at 100; x = 0.75 gives 3.88.
        ratio = 1.0f / (1.0f - 0.99f * x);
        updateMakeUp();
        rebuildCurve();
        break;
    case Knee:
        // 1.5 / log10(2) is 4.98 log2 units, which is 30 dB, the full width; x = 0.5 gives 2.49
        // units, or 15 dB.
        kneeWidth = x * 1.5f / 0.30103f;
        rebuildCurve();
        break;
    case Attack: detector.attack = tenfoldCoefficient(dyn3CompressorAttackType.normalisedToValue(x), sampleRate); break;
    case Release:
        detector.release = tenfoldCoefficient(dyn3CompressorReleaseType.normalisedToValue(x), sampleRate);
        break;
    case Output: updateMakeUp(); break;
    case Mix: mix.target = x; break;
    default: break;
    }
}

void Dyn3Compressor::updateMakeUp() noexcept
{
    // Reads the stored Output parameter, so that must already hold the new value when
    // applyParameter runs. A setting of 0.5 is 15 dB, a factor of about 5.62.
    target[MakeUp] = std::pow(10.0f, 30.0f * getParameter(Output) / 20.0f);
}

// Writes targets only; the audio path glides to them. The inside and above polynomials take the
// distance from the knee's upper bound, not from the threshold. At distance 0 both give -(1 - 1/R)
// W / 2, so the curve has no jump where the regions meet.
void Dyn3Compressor::rebuildCurve() noexcept
{
    const double d = 1.0 / ratio;
    const double w = kneeWidth;
    const double t = threshold;
    // A hard knee has no width to divide by; its parabola is set to zero and lo and hi both fall
    // on the threshold.
    const double e = w != 0.0 ? (1.0 - d) / (2.0 * w) : 0.0;
    const double lo = t - w / 2.0;
    const double hi = t + w / 2.0;
    const double set[] = {
        0.0,
        0.0,
        0.0, // below: no change
        -e,
        2.0 * e * (lo - hi),
        e * (2.0 * lo * hi - hi * hi - lo * lo), // inside: -e (level - lo)^2
        0.0,
        d - 1.0,
        (1.0 - d) * t + (d - 1.0) * hi, // above: (1/R - 1)(level - T)
    };
    // Relies on the nine coefficients standing in the enum in the order of set: below, inside,
    // above, each from the square term down to the constant.
    for (std::int32_t k = 0; k < 9; ++k)
        target[static_cast<std::size_t>(BelowC0 + k)] = static_cast<float>(set[k] + curveOffset);
    target[KneeLow] = static_cast<float>(lo + curveOffset);
    target[KneeWidth] = static_cast<float>(hi - lo + curveOffset);
}

float Dyn3Compressor::levelOf(float envelope) noexcept
{
    // The factor just under 4096 puts an envelope of 1 inside the last segment. Above 1 that
    // segment runs on as a straight line, so an envelope of 2 reads about 1.44 rather than 1.
    const float a = envelope * 4095.999f;
    // Compared as a float first: a loud envelope would overflow the integer.
    const std::int32_t i = a < 4095.0f ? static_cast<std::int32_t>(a) : 4095;
    const float below = levelTable[static_cast<std::size_t>(i)];
    return below + (levelTable[static_cast<std::size_t>(i) + 1] - below) * (a - static_cast<float>(i));
}

void* Dyn3Compressor::getData(std::uint32_t key, std::size_t* size)
{
    return MeterQuery(key, meterValue)
        .peaks(peaks)
        .on(kxFourCC("iRMt"), [&] { return inputWindow.read(); })
        .on(kxFourCC("RMmt"), [&] { return outputWindow.read(); })
        .on(kxFourCC("rmet"), [&] { return meter.readReduction(); })
        .answer(size);
}

void Dyn3Compressor::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        envelope = 0.0f;
        inputWindow.clearHeld();
        outputWindow.clearHeld();
        peaks.clear();
        smoothed[MakeUp] = target[MakeUp];
        smoothed[KneeLow] = target[KneeLow];
        smoothed[KneeWidth] = target[KneeWidth];
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    // Has to precede the choice of path, because processSettled adds mix.step directly.
    mix.startBlock(smoothingStep);
    if (curveSettled())
    {
        processSettled(inL, inR, outL, outR, numSamples);
        return;
    }
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // The countdown survives from block to block, so the glide keeps its pace whatever block
        // sizes the host uses.
        if (--smoothingCountdown <= 0)
        {
            for (std::size_t k = 0; k < NumCurveValues; ++k)
                smoothed[k] -= (smoothed[k] - target[k]) * curveRate;
            smoothingCountdown = 8;
        }

        const float l = inL[i];
        const float r = inR[i];
        peaks.hearInput(l, r);
        inputWindow.add((l + r) * 0.5f);

        // The louder channel drives the envelope, and the single gain that results leaves the
        // stereo balance alone. NaN or infinity is read as the offset, so the envelope falls
        // instead of being spoilt.
        detector.followPeak(
            envelope, DynamicsDetector::guarded(std::max(std::abs(l), std::abs(r)) + detectorOffset, detectorOffset));

        float distance = levelOf(envelope) - smoothed[KneeLow];
        std::size_t region = BelowC0;
        if (distance >= 0.0f)
        {
            // Moves the origin from the lower to the upper bound, as the two polynomials expect:
            // negative means inside the knee, zero or more above it.
            distance -= smoothed[KneeWidth];
            region = distance < 0.0f ? InsideC0 : AboveC0;
        }
        // Horner's form; region + 1 and region + 2 depend on the enum order. With threshold -12
        // dB, ratio 3.88 and an envelope at 0 dB, y is about -1.48, a gain of 0.36 or -8.9 dB.
        const float y = (smoothed[region] * distance + smoothed[region + 1]) * distance + smoothed[region + 2];
        const float gain = std::exp(y * ln2);
        meter.hearFurthest(gain);

        mix.advance();
        const float wet = mix.current * smoothed[MakeUp] * gain;
        const float dry = 1.0f - mix.current;
        const float left = l * dry + l * wet;
        const float right = r * dry + r * wet;
        outL[i] = left;
        outR[i] = right;
        peaks.hearOutput(left, right);
        outputWindow.add((left + right) * 0.5f);
    }
}

// Tests the rounded result of a step instead of equality with the target: a glide can stall a few
// float steps short of it, and an equality test would then hold process on the slower path.
bool Dyn3Compressor::curveSettled() const noexcept
{
    // A glide step that moves no value leaves the curve as it is for good (until a target moves).
    for (std::size_t k = 0; k < NumCurveValues; ++k)
        if (smoothed[k] - (smoothed[k] - target[k]) * curveRate != smoothed[k])
            return false;
    return true;
}

void Dyn3Compressor::processSettled(const float* inL, const float* inR, float* outL, float* outR,
                                    std::int64_t numSamples) noexcept
{
    // The glide steps change nothing: only their count runs on.
    const std::int64_t countdown = smoothingCountdown - numSamples;
    // Leaves the count where the frame loop would: from 3, ten frames give -7 and then 8 - 7 = 1.
    // Landing exactly on 0 gives 8, as a step has just been due.
    smoothingCountdown = countdown > 0 ? countdown : 8 - (-countdown) % 8;

    // What the frame loop computes, in passes over stretches: the windows and peaks
    // (their order within each is kept), the follower's recursion alone, then the
    // levels, curve and gains four frames at a time, choosing by masks where a frame
    // would branch; the libm exponential per frame, as the frame loop calls it.
    using Quad = VSimd<float, 4>;
    using Ints = VSimd<std::int32_t, 4>;
    const Quad one(1.0f), zero;
    // The local kneeWidth hides the member of that name and holds the glided width, not the
    // setting.
    const Quad kneeLow(smoothed[KneeLow]), kneeWidth(smoothed[KneeWidth]);
    const Quad makeUp(smoothed[MakeUp]);
    const Quad below[3] = {Quad(smoothed[BelowC0]), Quad(smoothed[BelowC1]), Quad(smoothed[BelowC2])};
    const Quad inside[3] = {Quad(smoothed[InsideC0]), Quad(smoothed[InsideC1]), Quad(smoothed[InsideC2])};
    const Quad above[3] = {Quad(smoothed[AboveC0]), Quad(smoothed[AboveC1]), Quad(smoothed[AboveC2])};
    GainHoldLanes heard(meter.held);
    Quad inPeakL(peaks.inputLeft.held), inPeakR(peaks.inputRight.held);
    Quad outPeakL(peaks.outputLeft.held), outPeakR(peaks.outputRight.held);
    const float attack = detector.attack, release = detector.release;
    float e = envelope;
    float mixNow = mix.current;

    constexpr std::int64_t stretch = 64;
    alignas(16) float envelopes[stretch + 3];
    alignas(16) float mixes[stretch + 3];
    alignas(16) float ys[stretch + 3];
    alignas(16) float gains[stretch + 3];
    alignas(16) float lefts[stretch + 3] = {};
    alignas(16) float rights[stretch + 3] = {};
    for (std::int64_t start = 0; start < numSamples; start += stretch)
    {
        const std::int64_t count = std::min(stretch, numSamples - start);
        const float* l = inL + start;
        const float* r = inR + start;
        // Working on copies allows outputs to share memory with inputs, and gives the four-lane
        // passes aligned data with room for padding.
        std::copy_n(l, count, lefts);
        std::copy_n(r, count, rights);
        for (std::int64_t j = 0; j < count; ++j)
            inputWindow.add((l[j] + r[j]) * 0.5f);
        for (std::int64_t j = 0; j < count; ++j)
        {
            const float level =
                DynamicsDetector::guarded(std::max(std::abs(l[j]), std::abs(r[j])) + detectorOffset, detectorOffset);
            // followPeak without a branch: both steps, one kept.
            const float rise = e + (level - e) * attack;
            const float fall = e - release * e;
            e = level >= e ? rise : fall;
            envelopes[j] = e;
            mixNow += mix.step;
            mixes[j] = mixNow;
        }
        // A short last group repeats its last frame, silent: it never wins the meter
        // (a later frame of the same distance) and moves no peak.
        for (std::int64_t k = count; k < ((count + 3) & ~std::int64_t{3}); ++k)
        {
            // With count = 6 the bound is 8, so frames 6 and 7 are filled. They may still hold
            // output of the previous stretch, which would otherwise reach the peaks.
            envelopes[k] = envelopes[count - 1];
            mixes[k] = mixes[count - 1];
            lefts[k] = rights[k] = 0.0f;
        }

        for (std::int64_t j = 0; j < count; j += 4)
        {
            // levelOf in four lanes: the table's entries either side, interpolated.
            const Quad a = Quad::loadAligned(envelopes + j) * Quad(4095.999f);
            // The cap comes before the truncation, as in levelOf, so a loud envelope neither
            // overflows the integer nor reads past the table.
            const Ints index = truncateToInt(min(a, Quad(4095.0f)));
            alignas(16) std::int32_t at[4];
            index.storeAligned(at);
            const auto entry = [](std::int32_t k, std::int32_t step) {
                return levelTable[static_cast<std::size_t>(k + step)];
            };
            const Quad lower(entry(at[0], 0), entry(at[1], 0), entry(at[2], 0), entry(at[3], 0));
            const Quad upper(entry(at[0], 1), entry(at[1], 1), entry(at[2], 1), entry(at[3], 1));
            const Quad level = lower + (upper - lower) * (a - toFloat(index));

            const Quad fromLow = level - kneeLow;
            const Quad reached = greaterOrEqual(fromLow, zero);
            const Quad distance = selectBySign(reached, fromLow - kneeWidth, fromLow);
            const Quad past = reached & greaterOrEqual(distance, zero);
            const auto region = [&](int c) {
                return selectBySign(past, above[c], selectBySign(reached, inside[c], below[c]));
            };
            const Quad y = (region(0) * distance + region(1)) * distance + region(2);
            (y * Quad(ln2)).storeAligned(ys + j);
        }
        for (std::int64_t j = 0; j < count; ++j)
            gains[j] = std::exp(ys[j]);
        // The exponential loop stops at count, so these lanes hold no gain of this stretch until
        // they are filled.
        for (std::int64_t k = count; k < ((count + 3) & ~std::int64_t{3}); ++k)
            gains[k] = gains[count - 1];

        for (std::int64_t j = 0; j < count; j += 4)
        {
            const Quad gain = Quad::loadAligned(gains + j);
            heard.hear(gain, start + j);

            const Quad m = Quad::loadAligned(mixes + j);
            const Quad wet = m * makeUp * gain;
            const Quad dry = one - m;
            const Quad x = Quad::loadAligned(lefts + j);
            const Quad z = Quad::loadAligned(rights + j);
            inPeakL = max(abs(x), inPeakL);
            inPeakR = max(abs(z), inPeakR);
            const Quad left = x * dry + x * wet;
            const Quad right = z * dry + z * wet;
            outPeakL = max(abs(left), outPeakL);
            outPeakR = max(abs(right), outPeakR);
            left.storeAligned(lefts + j);
            right.storeAligned(rights + j);
        }
        // Copies count frames only, which keeps the padding out of the host's buffers.
        std::copy_n(lefts, count, outL + start);
        std::copy_n(rights, count, outR + start);
        for (std::int64_t j = 0; j < count; ++j)
            outputWindow.add((lefts[j] + rights[j]) * 0.5f);
    }
    envelope = e;
    mix.current = mixNow;

    meter.held = heard.held();
    // Each lane has followed every fourth frame on its own; the channel's peak is the largest of
    // the four.
    const auto largest = [](Quad v) { return largestLane(v)[0]; };
    peaks.inputLeft.held = largest(inPeakL);
    peaks.inputRight.held = largest(inPeakR);
    peaks.outputLeft.held = largest(outPeakL);
    peaks.outputRight.held = largest(outPeakR);
}

} // namespace Fenn::Q7M
