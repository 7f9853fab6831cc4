/*
 * Splits modulator and carrier into low and high bands at every sample and, once every decimation
 * samples, hands the lows to one of two engines. Its output is held between ticks, smoothed by the
 * output crossover and summed with the dry inputs and high bands for both outputs. Parameter
 * changes store ready-made scalars; those that shape the analog bank also set dirty, and process
 * rebuilds the bank before running the block. setStreamInfo has to come first, since it sets up
 * the lattice, window and positions. A change of engine leaves a clearing count that later blocks
 * work off.
 */
#include "dsplib/effects/vocal/Vocoder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/filters/LinearPrediction.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modulatorType("Left|Right", -1);
const kxParameterTypeString vocoderModeType("Digital|Analog", -1);
const kxParameterTypeInt bandsType("%d", "", 4, 20, 1);
const kxParameterTypeExp lowBandType("Hz", "%.0f", 50.0f, 800.0f);
const kxParameterTypeExp highBandType("kHz", "%.1f", 2.0f, 8.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeFloat vocoderFormantType("%+.2f", "", -12.0f, 12.0f);
const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");

const kxParameterInfo vocoderParameters[Vocoder::NumParameters] = {
    {"Modulator", "Modulator", &modulatorType, nullptr, 0, 0, 0.0f, 0},
    {"Mode", "Mode", &vocoderModeType, nullptr, 1, 0, 1.0f, 0},
    {"Bands", "Bands", &bandsType, nullptr, 2, 0, 0.5f, 0},
    {"LowBand", "Low Band", &lowBandType, nullptr, 3, 0, 0.25f, 0},
    {"HighBand", "High Band", &highBandType, nullptr, 4, 0, 0.793f, 0},
    {"LogLin", "Log / Lin", &percentType, nullptr, 5, 0, 0.0f, 0},
    {"Resonance", "Resonance", &percentType, nullptr, 6, 0, 0.5f, 0},
    {"Attack", "Attack", &percentType, nullptr, 7, 0, 0.2f, 0},
    {"Release", "Release", &percentType, nullptr, 8, 0, 0.2f, 0},
    {"Formant", "Formant Shift", &vocoderFormantType, nullptr, 9, 0, 0.5f, 0},
    {"ModMix", "Modulator Mix", &levelType, nullptr, 10, 0, 0.0f, 0},
    {"ModHigh", "Modulator Hi", &levelType, nullptr, 11, 0, 0.0f, 0},
    {"VocMix", "Vocoder Mix", &levelType, nullptr, 12, 0, 0.5f, 0},
    {"VocHigh", "Vocoder Hi", &levelType, nullptr, 13, 0, 0.5f, 0},
    {"CarMix", "Carrier Mix", &levelType, nullptr, 14, 0, 0.0f, 0},
};

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;

} // namespace

Vocoder::Vocoder(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(vocoderParameters, NumParameters, NumParameters);
}

Vocoder::~Vocoder() = default;

bool Vocoder::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // One tick per F samples keeps the engines near 22 kHz; below 44 kHz they run at
    // the full rate rather than never.
    decimation = std::max(1, static_cast<std::int32_t>(sampleRate / 22000.0f));
    tickCountdown = decimation;
    heldOutput = dcTracker = previousModulatorLow = previousCarrierLow = highEnvelope = 0.0f;
    modulatorCrossover.reset();
    modulatorCrossover.setCutoff(11500.0 * invSampleRate);
    carrierCrossover.reset();
    outputCrossover.reset();
    inputCrossovers = {};
    loadInputCrossovers();
    carrierA.fill(0.0f);
    carrierB.fill(0.0f);
    modulatorA.fill(0.0f);
    modulatorB.fill(0.0f);
    lattice.setup(latticeCoefficients, lpcOrder, &latticeGain, 1);
    lattice.clear();
    positionA = 0;
    positionB = frameLength / 2;
    for (int k = 0; k < frameLength; ++k)
        window[static_cast<std::size_t>(k)] =
            0.5f - 0.5f * std::cos(twoPi * static_cast<float>(k + 1) / static_cast<float>(frameLength + 1));
    // dcCoefficient, the band omegas, attack and release all contain invSampleRate, so they are
    // computed again for the new rate.
    reapplyParameters(NumParameters);
    // Zero active bands makes the next layoutBands clear every band it brings in. The clearing
    // counts are reset after the parameters, because applying Mode sets one of them though the
    // frames are already zero.
    activeBands_ = 0;
    bandClearCount = frameClearCount = 0;
    return true;
}

void Vocoder::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Modulator: modulatorChannel = x >= 0.5f ? 1 : 0; break;
    case Mode:
        digital = x < 0.5f ? 1 : 0;
        // The engine left behind is cleared bit by bit while the other one runs, so
        // that switching back never replays old sound: every frame entry, every band.
        if (digital)
            bandClearCount = maxBands;
        else
            frameClearCount = frameLength;
        // run subtracts the tracker from the modulator, which makes a one-pole high-pass. The high
        // corner in digital mode tilts the spectrum towards the highs before linear prediction;
        // the low one mainly takes out offset and rumble.
        dcCoefficient = onePoleCoefficient((digital ? 9000.0f : 300.0f) * invSampleRate);
        break;
    case Bands:
        requestedBands = bandsType.normalisedToIndex(x);
        dirty = true;
        break;
    case LowBand:
        lowOmega = twoPi * lowBandType.normalisedToValue(x) * invSampleRate;
        dirty = true;
        break;
    case HighBand:
        highOmega = twoPi * 1000.0f * highBandType.normalisedToValue(x) * invSampleRate;
        dirty = true;
        break;
    case LogLin:
        blend = x * x;
        dirty = true;
        break;
    case Resonance:
        // Runs from 0.45 at x = 0 to 0.05 at x = 1, with 0.15 half way; it never reaches zero, so
        // the band-passes keep decaying.
        damping = 0.4f * (1.0f - x) * (1.0f - x) + 0.05f;
        dirty = true;
        break;
    case Attack:
        // A one-pole step from a rate of exp(9 - 6x) per second: at x = 0.2 and 48 kHz that is
        // about 2441 / 48000 = 0.051, giving a step of 0.0496. A higher x means a slower attack.
        attack = 1.0f - std::exp(-std::exp(9.0f - 6.0f * x) * invSampleRate);
        dirty = true;
        break;
    case Release:
        // From 99 % the envelopes hold what they have.
        release = x < 0.99f ? 1.0f - std::exp(-std::exp(6.0f - 6.0f * x) * invSampleRate) : 0.0f;
        dirty = true;
        break;
    case Formant:
        // A shift of +12 gives 0.5. The analog bank then listens an octave below each carrier
        // band, and the digital engine reads its frame at double speed; both move the formants up.
        formantRatio_ = std::exp(-vocoderFormantType.normalisedToValue(x) * std::numbers::ln2_v<float> / 12.0f);
        dirty = true;
        break;
    case ModMix: modulatorMix = 4.0f * x * x; break;
    case ModHigh: modulatorHigh = 40.0f * x * x; break;
    case VocMix: vocoderMix = 1.2f * x * x; break;
    case VocHigh: vocoderHigh = 500.0f * x * x; break;
    case CarMix: carrierMix = 4.0f * x * x; break;
    default: break;
    }
}

void Vocoder::clearBand(int index) noexcept
{
    const auto i = static_cast<std::size_t>(index);
    bands.bp1[i] = bands.lp1[i] = bands.bp2[i] = bands.lp2[i] = 0.0f;
    bands.mbp1[i] = bands.mlp1[i] = bands.mbp2[i] = bands.mlp2[i] = 0.0f;
    bands.envelope[i] = 0.0f;
}

void Vocoder::clearFrameEntry(int index) noexcept
{
    const auto i = static_cast<std::size_t>(index);
    carrierA[i] = carrierB[i] = modulatorA[i] = modulatorB[i] = 0.0f;
}

void Vocoder::layoutBands() noexcept
{
    dirty = false;
    const double cutoff = (11000.0 + 7000.0 * getParameter(HighBand)) * invSampleRate;
    carrierCrossover.setCutoff(cutoff);
    outputCrossover.setCutoff(cutoff);
    loadInputCrossovers();
    if (requestedBands != activeBands_)
    {
        for (int i = activeBands_; i < requestedBands; ++i)
            clearBand(i);
        activeBands_ = requestedBands;
    }
    const int n = activeBands_;
    const float b = getParameter(Bands);
    const float r = getParameter(Resonance);
    // Dividing by the band count keeps the sum at a similar level as bands are added. With b =
    // 0.5, r = 0.5 and 14 bands it is (1 * 0.25 + 0.75) * 28 / 14 = 2.
    bandGain = ((0.5f + b) * (1.0f - r) * (1.0f - r) + 0.75f) * 28.0f / static_cast<float>(n);

    const auto f = static_cast<float>(decimation);
    const float lo = lowOmega * f;
    const float hi = highOmega * f;
    const float steps = static_cast<float>(std::max(n - 1, 1));
    // n bands span n - 1 steps, so the first lands on lo and the last on hi. For 200 to 5000 Hz
    // and 14 bands the ratio is 1.281 and the spacing 369 Hz: band 1 lies at 256 Hz geometric, 569
    // Hz linear, and 334 Hz with a blend of 0.25.
    const float ratio = std::exp(std::log(hi / lo) / steps);
    const float spacing = (hi - lo) / steps;
    const float a = damping * 0.5f;
    // Solves c * c + damping * k * c = 2 * k for c, which centres the discrete band-pass on omega
    // whatever the damping. For omega 0.209 and damping 0.15 it gives 0.207; the two come together
    // as omega falls.
    auto coefficient = [a](float omega) noexcept {
        const float k = 1.0f - std::cos(omega);
        return std::sqrt(a * k * a * k + 2.0f * k) - a * k;
    };
    float geometric = lo;
    for (int i = 0; i < n; ++i)
    {
        const float linear = lo + static_cast<float>(i) * spacing;
        const float omega = (linear - geometric) * blend + geometric;
        const auto j = static_cast<std::size_t>(i);
        bands.c1[j] = coefficient(omega);
        bands.c2[j] = coefficient(std::min(6.0f, omega * formantRatio_));
        bands.c1b[j] = 0.95f * bands.c1[j];
        bands.c2b[j] = 0.95f * bands.c2[j];
        geometric *= ratio;
    }
    // The bank runs four bands at a time: the lanes past the last band hold their
    // filters still (and are cleared before they are used).
    for (int i = n; i < maxBands; ++i)
    {
        const auto j = static_cast<std::size_t>(i);
        bands.c1[j] = bands.c2[j] = bands.c1b[j] = bands.c2b[j] = 0.0f;
    }
    bandDamping = damping;
    bandAttack = attack;
    bandRelease = release;
}

void Vocoder::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(lattice.order() == lpcOrder && "setStreamInfo comes before the first process");
    if (!updateSilenceTail(flags, numSamples))
        return;
    if (dirty)
        layoutBands();

    // Back in an engine before its clearing ended: the rest goes at once.
    if (digital && frameClearCount > 0)
    {
        while (frameClearCount > 0)
            clearFrameEntry(--frameClearCount);
    }
    else if (!digital && bandClearCount > 0)
    {
        while (bandClearCount > 0)
            clearBand(--bandClearCount);
    }

    const float* modulator = io.in(modulatorChannel);
    const float* carrier = io.in(1 - modulatorChannel);
    if (digital)
        run<true>(modulator, carrier, io.out(0), io.out(1), numSamples);
    else
        run<false>(modulator, carrier, io.out(0), io.out(1), numSamples);

    // One band per block that runs, so the bank is empty after 24 digital blocks.
    if (digital && bandClearCount > 0)
        clearBand(--bandClearCount);
}

// Writes the coefficients into the two lanes and leaves the filter histories alone, so a moving
// High Band does not restart the sound. Needed after each setCutoff on either input crossover.
void Vocoder::loadInputCrossovers() noexcept
{
    using Doubles = VSimd<double, 2>;
    const BandSplitter& m = modulatorCrossover;
    const BandSplitter& c = carrierCrossover;
    inputCrossovers.c = Doubles(m.c, c.c);
    inputCrossovers.A1 = Doubles(m.A1, c.A1);
    inputCrossovers.A2 = Doubles(m.A2, c.A2);
    inputCrossovers.B1 = Doubles(m.B1, c.B1);
    inputCrossovers.B2 = Doubles(m.B2, c.B2);
    inputCrossovers.inputOffset = Doubles(m.inputOffset, c.inputOffset);
}

float Vocoder::digitalTick(float modulatorLow, float carrierLow) noexcept
{
    // Two frames half a frame apart, each read out (filtered) while it fills again.
    const auto k = static_cast<std::size_t>(positionA);
    // A and B are always 360 entries apart, and B is weighted with 1 - w, so the two weights add
    // up to one. When B wraps, A is at entry 359, w is almost 1 and the seam in B is silent; when
    // A wraps, w is almost 0.
    const float w = window[k];
    // The slot holds filtered output from the previous pass; it has to be read before the new
    // carrier value replaces it. The carrier goes in unwindowed, since its window is applied here
    // on the way out.
    const float partA = carrierA[k] * w;
    carrierA[k] = carrierLow;
    modulatorA[k] = w * modulatorLow;
    if (++positionA == frameLength)
    {
        analyseFrame(modulatorA.data(), carrierA.data());
        positionA = 0;
    }
    const auto j = static_cast<std::size_t>(positionB);
    const float output = partA + carrierB[j] * (1.0f - w);
    carrierB[j] = carrierLow;
    modulatorB[j] = (1.0f - w) * modulatorLow;
    if (++positionB == frameLength)
    {
        analyseFrame(modulatorB.data(), carrierB.data());
        positionB = 0;
    }
    return output;
}

// Derives the all-pole filter from the modulator frame and runs it over the carrier frame in
// place, so the tick that fills the last entry pays for the whole frame. Frames A and B share the
// one lattice; it is cleared each time because the other frame's tail is still in it.
void Vocoder::analyseFrame(float* modulatorFrame, float* carrierFrame) noexcept
{
    float gain = vocoderMix * 28.0f;
    const float* analysed = modulatorFrame;
    int length = frameLength;
    const float r = formantRatio_;
    if (r < 0.999f || r > 1.001f)
    {
        // Read the modulator frame at 1/r times its speed: its formants move by r.
        const float step = 1.0f / r;
        const int capacity = static_cast<int>(resampled.size());
        int j = 0;
        float fraction = 0.0f;
        length = 0;
        // Stops while j + 1 is still inside the frame. A ratio of 0.5 steps by 2 and yields 360
        // values; a ratio of 2 steps by 0.5 and yields about 1439, just under the capacity of
        // 1440.
        while (j < frameLength - 1 && length < capacity)
        {
            resampled[static_cast<std::size_t>(length++)] =
                modulatorFrame[j] + (modulatorFrame[j + 1] - modulatorFrame[j]) * fraction;
            fraction += step;
            if (fraction > 1.0f)
            {
                fraction -= 1.0f;
                ++j;
                if (fraction > 1.0f)
                {
                    fraction -= 1.0f;
                    ++j;
                }
            }
        }
        analysed = resampled.data();
        gain *= step;
    }
    analysedLength_ = length;
    latticeGain = computeReflectionCoefficients(latticeCoefficients, lpcOrder, analysed, length) * gain;
    lattice.setup(latticeCoefficients, lpcOrder, &latticeGain, 1);
    lattice.clear();
    lattice.processAllPole(carrierFrame, frameLength, 1);
}

inline float Vocoder::analogTick(float modulatorLow, float carrierLow) noexcept
{
    // Each input is the sum of two successive lows: a half-band smoothing at the tick rate.
    const float u = modulatorLow + previousModulatorLow + alternatingOffset;
    const float v = carrierLow + previousCarrierLow;
    // The 1e-8 offset keeps the modulator's filters out of denormal numbers in silence; flipping
    // its sign each tick keeps it from adding up to a constant.
    alternatingOffset = -alternatingOffset;
    previousModulatorLow = modulatorLow;
    previousCarrierLow = carrierLow;

    using Quad = VSimd<float, 4>;
    const Quad k(bandDamping);
    const Quad attack4(bandAttack);
    const Quad release4(bandRelease);
    const Quad u4(u);
    const Quad v4(v);
    alignas(16) float products[maxBands];
    for (int i = 0; i < activeBands_; i += 4)
    {
        const Quad c1 = Quad::loadAligned(bands.c1 + i);
        const Quad c2 = Quad::loadAligned(bands.c2 + i);
        const Quad c1b = Quad::loadAligned(bands.c1b + i);
        const Quad c2b = Quad::loadAligned(bands.c2b + i);
        Quad bp1 = Quad::loadAligned(bands.bp1 + i);
        Quad lp1 = Quad::loadAligned(bands.lp1 + i);
        Quad bp2 = Quad::loadAligned(bands.bp2 + i);
        Quad lp2 = Quad::loadAligned(bands.lp2 + i);
        Quad mbp1 = Quad::loadAligned(bands.mbp1 + i);
        Quad mlp1 = Quad::loadAligned(bands.mlp1 + i);
        Quad mbp2 = Quad::loadAligned(bands.mbp2 + i);
        Quad mlp2 = Quad::loadAligned(bands.mlp2 + i);
        Quad envelope = Quad::loadAligned(bands.envelope + i);

        // Each stage is a state-variable filter in which lp is updated from the bp just computed;
        // that order is what the coefficient formula in layoutBands assumes.
        bp1 = bp1 + c1 * ((v4 - k * bp1) - lp1);
        lp1 = lp1 + c1 * bp1;
        mbp1 = mbp1 + c2 * ((u4 - k * mbp1) - mlp1);
        mlp1 = mlp1 + c2 * mbp1;
        const Quad level = abs(mbp2);
        const Quad rate = selectBySign(lessThan(envelope, level), attack4, release4);
        envelope = envelope + (level - envelope) * rate;
        bp2 = bp2 + c1b * ((k * bp1 - k * bp2) - lp2);
        lp2 = lp2 + c1b * bp2;
        mbp2 = mbp2 + c2b * ((k * mbp1 - k * mbp2) - mlp2);
        mlp2 = mlp2 + c2b * mbp2;

        bp1.storeAligned(bands.bp1 + i);
        lp1.storeAligned(bands.lp1 + i);
        bp2.storeAligned(bands.bp2 + i);
        lp2.storeAligned(bands.lp2 + i);
        mbp1.storeAligned(bands.mbp1 + i);
        mlp1.storeAligned(bands.mlp1 + i);
        mbp2.storeAligned(bands.mbp2 + i);
        mlp2.storeAligned(bands.mlp2 + i);
        envelope.storeAligned(bands.envelope + i);
        (bp2 * envelope).storeAligned(products + i);
    }
    // Neighbouring band-passes are out of phase at their crossings: alternate signs.
    float y = 1e-8f;
    // Four bands come out as p3 - p2 + p1 - p0. Only active bands are summed, though the loop
    // above fills whole groups of four: 14 bands compute 16 products.
    for (int i = 0; i < activeBands_; ++i)
        y = products[i] - y;
    return y * vocoderMix * bandGain;
}

// The engine chosen for the block is fixed: the loop is made once for each.
template <bool Digital>
void Vocoder::run(const float* modulator, const float* carrier, float* outL, float* outR,
                  std::int64_t numSamples) noexcept
{
    // The high band's envelope runs per sample with the band envelopes' per-tick
    // coefficients spread over the F samples of a tick: the same times as the bands.
    const float perSample = 1.0f / static_cast<float>(decimation);
    const float highAttack = attack * perSample;
    const float highRelease = release * perSample;
    // Works on a copy and writes it back after the loop; without that the histories would be lost
    // at every block.
    auto crossovers = inputCrossovers;
    for (std::int64_t n = 0; n < numSamples; ++n)
    {
        if (!Digital && frameClearCount > 0)
            clearFrameEntry(--frameClearCount);
        // A NaN would stay in the recursive filters for good, so it is stopped here. Both inputs
        // are read before the outputs are written, which lets them share buffers.
        const float m = finiteOrZero(modulator[n]);
        const float c = finiteOrZero(carrier[n]);
        dcTracker += ((m - 1e-6f) - dcTracker) * dcCoefficient;
        const auto bands2 = crossovers.process(VSimd<double, 2>(m - 1e-6f - dcTracker, c + 1e-6f));
        const VSimd<float, 2> low = narrow(bands2.low);
        const VSimd<float, 2> highs = narrow(bands2.high);
        const float modulatorLow = low[0];
        const float carrierLow = low[1];
        // The countdown carries over between blocks, so ticks stay evenly spaced for any block
        // size. At a decimation of 2 each engine value is held for two samples.
        if (--tickCountdown <= 0)
        {
            tickCountdown = decimation;
            heldOutput = Digital ? digitalTick(modulatorLow, carrierLow) : analogTick(modulatorLow, carrierLow);
        }

        const float high = highs[0] + 1e-8f;
        const float level = std::abs(high);
        highEnvelope += (level - highEnvelope) * (highEnvelope < level ? highAttack : highRelease);
        const auto vocoded = static_cast<float>(outputCrossover.process(heldOutput).low);
        const float y =
            vocoded + modulatorHigh * high + modulatorMix * m + vocoderHigh * highEnvelope * highs[1] + carrierMix * c;
        outL[n] = y;
        outR[n] = y;
    }
    inputCrossovers = crossovers;
}

} // namespace Fenn::Q7M
