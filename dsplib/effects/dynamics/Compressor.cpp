#include "dsplib/effects/dynamics/Compressor.h"

#include <cassert>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("Peak|RMS|Opto", -1);
const kxParameterTypeFloat thresholdType("%.1f", "dB", -40.0f, 0.0f);
const Compressor::kxParameterTypeCompressorRatio ratioType;
const kxParameterTypeExp attackType("s", nullptr, 0.00001f, 0.1f);
const kxParameterTypeExp releaseType("s", nullptr, 0.01f, 10.0f);
const kxParameterTypeCutBoost sensitivityType(12.0f);
const kxParameterTypeCutBoost outputType(20.0f);
const kxParameterTypeBiPercent kneeType;
using EffectParameterTypes::percentType;

const kxParameterInfo compressorParameters[Compressor::NumParameters] = {
    {"Mode", "Mode", &modeType, "", 0, 0, 0.0f, 2},
    {"Knee", "Knee", &kneeType, "", 1, 0, 0.5f, 0},
    {"Threshold", "Threshold", &thresholdType, "", 2, 0, 0.5f, 0},
    {"Ratio", "Ratio", &ratioType, "", 3, 0, 0.505f, 0},
    {"Attack", "Attack", &attackType, "", 4, 0, 0.5f, 0},
    {"Release", "Release", &releaseType, "", 5, 0, 0.5f, 0},
    {"LowSens", "Low Sens", &sensitivityType, "", 6, 0, 0.5f, 0},
    {"HighSens", "High Sens", &sensitivityType, "", 7, 0, 0.5f, 0},
    {"Output", "Output", &outputType, "", 8, 0, 0.5f, 0},
    {"Punch", "Punch", &percentType, "", 9, 0, 0.5f, 0},
    {"Adapt", "Adapt", &percentType, "", 10, 0, 0.0f, 0},
    {"AdaptRate", "Adapt Rate", &percentType, "", 11, 0, 0.33f, 0},
};

// Output level in dB relative to the threshold for the inputs -18, -15, ... +30 dB.
// Row 0 is the softest knee, row 2 the hard knee, rows 3 and 4 overshoot and fall back.
constexpr float kneeRows[5][Compressor::kneePoints] = {
    {-18, -15.5f, -13.1f, -11.1f, -9, -7.3f, -5.6f, -4.2f, -3, -2, -1.3f, -0.7f, -0.4f, -0.2f, 0, 0, 0},
    {-18, -15, -12, -9, -6.3f, -4.2f, -2.7f, -1.4f, -0.6f, -0.2f, 0, 0, 0, 0, 0, 0, 0},
    {-18, -15, -12, -9, -6, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-18, -15, -12, -9, -6, -3, 0, 2.2f, 3.2f, 3, 2.1f, 1.2f, 0.7f, 0.3f, 0.2f, 0, 0},
    {-18, -15, -12, -9, -6, -3, 0, 1.8f, 2.5f, 2.5f, 2.2f, 2.8f, 4.1f, 6.3f, 9, 12, 15},
};

} // namespace

Compressor::kxParameterTypeCompressorRatio::kxParameterTypeCompressorRatio() : kxParameterTypeCompressorRatio("%.1f:1")
{
}

Compressor::kxParameterTypeCompressorRatio::kxParameterTypeCompressorRatio(const char* format)
    : kxParameterTypeFloat(format, nullptr, 1.0f, 100.0f)
{
}

void Compressor::kxParameterTypeCompressorRatio::valueToText(float value, char* text, std::size_t size) const
{
    const float ratio = 1.0f / (1.0f - 0.99f * value);
    kxFormat(text, size, value > 0.906f ? "%.0f:1" : "%.1f:1", ratio);
}

float Compressor::kxParameterTypeCompressorRatio::textToNormalised(const char* text, float current) const
{
    float ratio = 0.0f;
    if (!kxScanFloat(text, &ratio))
        return current;
    if (ratio < 1.0f)
        return 0.0f;
    if (ratio > 100.0f)
        return 1.0f;
    return (1.0f - 1.0f / ratio) * 1.0101009607f;
}

Compressor::Compressor(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(compressorParameters, numMainParameters, NumParameters);
    setParameter(Knee, getParameter(Knee));
}

bool Compressor::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    lowLeft = lowRight = highLeft = highRight = 0.0f;
    // Knee is left out: Ratio rebuilds the same curve.
    setParameter(Mode, getParameter(Mode));
    for (std::int64_t i = Threshold; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    adaptiveFloor = 0.0f;
    gain = 1.0f;
    envelope = 0.0f;
    detector = 0.0f;
    meter.held = 1.0f;
    outputSmoothed = outputTarget;
    return true;
}

void Compressor::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    const float rate = sampleRate;
    switch (index)
    {
    case Mode:
    {
        const std::int32_t mode = modeType.normalisedToIndex(x);
        opto = mode == 2;
        // Each character brings its own detector settings, stored and reported.
        static constexpr float punch[3] = {0.0f, 0.4f, 0.1f};
        static constexpr float adapt[3] = {0.75f, 0.0f, 0.25f};
        const std::int32_t m = std::clamp(mode, 0, 2);
        setParameter(Punch, punch[m]);
        setParameter(Adapt, adapt[m]);
        detectorCoefficient = m == 1 ? 1000.0f / rate : 1.0f;
        updateThresholdScale();
        break;
    }
    case Threshold: updateThresholdScale(); break;
    case Knee:
    case Ratio: rebuildCurve(); break;
    case Attack: attackCoefficient = x < 0.01f ? 1.0f : exponentialTimeCoefficient(12.0f - 10.0f * x, rate); break;
    case Release: releaseCoefficient = exponentialTimeCoefficient(4.5f - 6.7f * x, rate); break;
    case LowSens:
        lowAmount = 4.0f * x * x - 1.0f;
        lowCoefficient = onePoleCoefficient((x <= 0.5f ? 250.0f : 100.0f) / rate);
        updateSensitivityFlag();
        break;
    case HighSens:
        highAmount = 4.0f * x * x - 1.0f;
        highCoefficient = onePoleCoefficient((x <= 0.5f ? 800.0f : 2500.0f) / rate);
        updateSensitivityFlag();
        break;
    case Output:
        if (!outputGainFixed)
            outputTarget = std::exp((x - 0.5f) * 4.60517f);
        break;
    case Punch: punchCoefficient = exponentialTimeCoefficient(8.0f - 8.0f * x, rate); break;
    case Adapt: adaptAmount = x; break;
    case AdaptRate: adaptCoefficient = exponentialTimeCoefficient(10.0f - 12.0f * x, rate); break;
    default: break;
    }
}

void Compressor::updateThresholdScale() noexcept
{
    // 10^(1.8 - T/10) x k for the threshold T in dB: a detector power at the threshold
    // lands just under level 2^7, the table's 0 dB point.
    const float k = opto ? 4.0f : 2.0f;
    thresholdScale = std::exp((1.45f - getParameter(Threshold)) * 9.2103395f) * k;
}

void Compressor::updateSensitivityFlag() noexcept
{
    sensitivityFilters = std::abs(lowAmount) + std::abs(highAmount) > 0.05f;
}

void Compressor::rebuildCurve() noexcept
{
    const float q = getParameter(Knee) * 3.999f;
    const int row = std::clamp(static_cast<int>(q), 0, 3);
    const float fraction = q - static_cast<float>(row);
    const float ratio = getParameter(Ratio);
    float gainTable[gainTableSize];
    for (int j = 0; j < kneePoints; ++j)
    {
        const float input = -18.0f + 3.0f * static_cast<float>(j);
        const float kneeLevel = kneeRows[row][j] + (kneeRows[row + 1][j] - kneeRows[row][j]) * fraction;
        knee[j] = input + (kneeLevel - input) * ratio;
        gainTable[j] = std::exp((knee[j] - input) * 0.1155245f);
    }
    // Beyond +30 dB the last gain step continues, so the output follows the input dB for dB.
    const float growth = gainTable[kneePoints - 1] / gainTable[kneePoints - 2];
    for (int j = kneePoints; j < gainTableSize; ++j)
        gainTable[j] = gainTable[j - 1] * growth;

    // Level 2^(e - 127) lies in the octave whose entries are j and j + 1, j = e - 128 held
    // inside the table. Below level 2 the gain is 1: an entry of 1 and no step.
    for (int e = 0; e < 256; ++e)
    {
        const int j = std::clamp(e - 128, 0, gainTableSize - 2);
        gainAtExponent[e] = e < 128 ? 1.0f : gainTable[j + 1];
        stepAtExponent[e] = e < 128 ? 0.0f : gainTable[j] - gainTable[j + 1];
        // A + S (v² + v) / 2 with v = 2 - m is (A + 3 S) - 2.5 S m + 0.5 S m².
        const float a = gainAtExponent[e];
        const float step = stepAtExponent[e];
        optoAtExponent[e][0] = a + 3.0f * step;
        optoAtExponent[e][1] = -2.5f * step;
        optoAtExponent[e][2] = 0.5f * step;
        optoAtExponent[e][3] = 0.0f;
    }
}

void* Compressor::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("KNEE") || key == 13)
    {
        if (size)
            *size = sizeof(knee);
        return knee;
    }
    if (key == kxFourCC("rmet"))
    {
        meterValue = meter.readReduction();
        if (size)
            *size = sizeof(meterValue);
        return &meterValue;
    }
    if (size)
        *size = 0;
    return nullptr;
}

void Compressor::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        adaptiveFloor = 0.0f;
        envelope = 0.0f;
        detector = 0.0f;
        meter.held = 1.0f;
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    if (sensitivityFilters)
    {
        if (opto)
            runBlock<true, true>(inL, inR, outL, outR, numSamples);
        else
            runBlock<true, false>(inL, inR, outL, outR, numSamples);
        // A non-finite input sample would stay in the key filters for good.
        if (!std::isfinite(lowLeft + lowRight + highLeft + highRight))
            lowLeft = lowRight = highLeft = highRight = 1e-8f;
    }
    else
    {
        if (opto)
            runBlock<false, true>(inL, inR, outL, outR, numSamples);
        else
            runBlock<false, false>(inL, inR, outL, outR, numSamples);
        // Filters that were off restart from a tiny state, not a stale one.
        lowLeft = lowRight = highLeft = highRight = 1e-8f;
    }
}

void Compressor::hearGains(const float* gains, std::int64_t count) noexcept
{
    using Quad = VSimd<float, 4>;
    // The meter keeps the first gain furthest from 1. The stretch's furthest distance is
    // found four gains at a time; only a distance beyond the held one is looked up.
    Quad furthest(0.0f);
    std::int64_t j = 0;
    for (; j + 4 <= count; j += 4)
        furthest = max(abs(Quad(1.0f) - Quad::load(gains + j)), furthest);
    float distance = std::max(std::max(furthest[0], furthest[1]), std::max(furthest[2], furthest[3]));
    for (; j < count; ++j)
        distance = std::abs(1.0f - gains[j]) > distance ? std::abs(1.0f - gains[j]) : distance;
    if (!(distance > std::abs(1.0f - meter.held)))
        return;
    for (j = 0; j < count; ++j)
        if (std::abs(1.0f - gains[j]) == distance)
        {
            meter.held = gains[j];
            return;
        }
}

void Compressor::applyGains(const float* gains, const float* inL, const float* inR, float* outL, float* outR,
                            std::int64_t count) noexcept
{
    using Quad = VSimd<float, 4>;
    const float output = outputSmoothed;
    if (output == outputTarget && output > 0.0f && std::isfinite(output))
    {
        // The output glide has arrived: each step adds exactly nothing.
        std::int64_t j = 0;
        for (; j + 4 <= count; j += 4)
        {
            const Quad g = Quad::load(gains + j) * Quad(output);
            (Quad::load(inL + j) * g).store(outL + j);
            (Quad::load(inR + j) * g).store(outR + j);
        }
        for (; j < count; ++j)
        {
            const float g = gains[j] * output;
            outL[j] = inL[j] * g;
            outR[j] = inR[j] * g;
        }
        return;
    }
    for (std::int64_t j = 0; j < count; ++j)
    {
        outputSmoothed += (outputTarget - outputSmoothed) * smoothingStep;
        const float g = gains[j] * outputSmoothed;
        outL[j] = inL[j] * g;
        outR[j] = inR[j] * g;
    }
}

template <bool Keyed, bool Opto>
void Compressor::runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept
{
    using Pair = VSimd<float, 2>;
    using Quad = VSimd<float, 4>;
    if (n <= 0)
        return;
    DetectorState s = loadState();
    const DetectorSettings c = settings();
    // Both channels' key filters side by side, lane 0 left, lane 1 right.
    Pair low(lowLeft, lowRight);
    Pair high(highLeft, highRight);
    const Pair lowK(lowCoefficient), highK(highCoefficient), lowA(lowAmount), highA(highAmount);
    const Pair offset(1e-8f);
    // The key power of frame f: the louder channel's, through the key filters when keyed.
    auto keyPower = [&](std::int64_t f) {
        if constexpr (Keyed)
        {
            const Pair x1 = Pair::gather(inL + f, inR + f) + offset;
            low += lowK * (x1 - low);
            high += highK * (x1 - high);
            const Pair key = x1 + lowA * low + highA * (x1 - high);
            return heard(largerLane(key * key));
        }
        else
        {
            const Lane l = Lane::load(inL + f);
            const Lane r = Lane::load(inR + f);
            return heard(max(r * r, l * l));
        }
    };

    // The detector runs some frames ahead of the knee and the gain: the recursions of
    // both then overlap, and the long path from a sample to its gain never holds either
    // up. Every value is the one the one-frame-at-a-time order gives. Four frames are
    // enough for the overlap; each one more is a frame at either end of every block
    // whose recursion has no partner, which short blocks feel.
    constexpr std::int64_t ahead = 4;
    constexpr std::int64_t stretch = 64;
    alignas(16) float envelopes[stretch]; // by frame, modulo the stretch
    // The key powers of the detector frames of a stretch; keyed, also those of the next one.
    alignas(16) float powers[2][stretch];
    float* power = powers[0];
    float* nextPower = powers[1];
    alignas(16) float gains[stretch];
    // Opto keeps the envelopes scaled by the threshold, ready for its gain's recursion.
    auto detect = [&](std::int64_t frame, std::int64_t j) {
        const Lane e = detectStep(s, c, Lane::load(power + j));
        (Opto ? e * c.thresholdScale : e).store(envelopes + (frame & (stretch - 1)));
    };
    // Opto guesses its table entries from the gain of the frame before last.
    Lane earlierGain = s.gain;
    auto gainAt = [&](std::int64_t frame, std::int64_t j) {
        const Lane e = Lane::load(envelopes + (frame & (stretch - 1)));
        if constexpr (Opto)
        {
            const Lane before = s.gain;
            optoGainStepGuessed(s, c, e, earlierGain).store(gains + j);
            earlierGain = before;
        }
        else
        {
            gainTowards(s, c, targetGain(c, e)).store(gains + j);
        }
    };

    const std::int64_t lead = std::min(ahead, n);
    for (std::int64_t f = 0; f < lead; ++f)
    {
        keyPower(f).store(power + f);
        detect(f, f);
    }
    // The detector frames beside the gains of the stretch from `start`.
    auto detectorFrames = [&](std::int64_t start) {
        return std::clamp<std::int64_t>(n - (start + ahead), 0, std::min(stretch, n - start));
    };
    if constexpr (Keyed)
        for (std::int64_t j = 0; j < detectorFrames(0); ++j)
            keyPower(ahead + j).store(power + j);
    for (std::int64_t start = 0; start < n; start += stretch)
    {
        const std::int64_t count = std::min(stretch, n - start);
        // The detector frames beside this stretch's gains; in place, all of them are read
        // before any output of the stretch is written.
        const std::int64_t first = start + ahead;
        const std::int64_t both = detectorFrames(start);
        std::int64_t j = 0;
        if constexpr (Keyed)
        {
            // The key filters' own recursion runs a stretch ahead of the detector, beside
            // it in one loop: neither then waits for the other. Those frames lie beyond
            // this stretch's outputs, and never outnumber its detector frames.
            const std::int64_t next = start + stretch < n ? detectorFrames(start + stretch) : 0;
            for (; j < next; ++j)
            {
                keyPower(first + stretch + j).store(nextPower + j);
                gainAt(start + j, j);
                detect(first + j, j);
            }
        }
        else
        {
            std::int64_t f = 0;
            for (; f + 4 <= both; f += 4)
            {
                const Quad l = Quad::load(inL + first + f);
                const Quad r = Quad::load(inR + first + f);
                heard(max(r * r, l * l)).store(power + f);
            }
            for (; f < both; ++f)
                keyPower(first + f).store(power + f);
        }
        for (; j < both; ++j)
        {
            gainAt(start + j, j);
            detect(first + j, j);
        }
        for (; j < count; ++j)
            gainAt(start + j, j);

        hearGains(gains, count);
        applyGains(gains, inL + start, inR + start, outL + start, outR + start, count);
        std::swap(power, nextPower);
    }

    storeState(s);
    if constexpr (Keyed)
    {
        lowLeft = low[0];
        lowRight = low[1];
        highLeft = high[0];
        highRight = high[1];
    }
}

} // namespace Fenn::Q7M
