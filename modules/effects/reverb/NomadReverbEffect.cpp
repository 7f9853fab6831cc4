/*
 * Produces a stereo reverb from the mono sum of the input. The sum passes the low cut, high cut
 * and pre-delay, then eight parallel taps, a matrix-mixed diffuser and an eight-line feedback
 * tank; weighted outputs of all three stages form the wet signal. The core runs this either per
 * sample or in SSE blocks, and both paths share the same delay lines, filter states and held tank
 * outputs, so calls can alternate between them. The sample rate has to be set before the
 * parameters, because delays are limited to the allocated lines and the filters are designed for
 * the rate.
 */
#include "modules/effects/reverb/NomadReverbEffect.h"

#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace Znt {

namespace {

using Biquad = Tamber::Dsp::BiquadFilter<float, float>;

// This is ln(10) / 20, so exp(dB x this) equals 10^(dB / 20): -6 dB gives about 0.501.
constexpr float decibelToExponent = 0.115129255f;
// The matrix below stretches a vector by the square root of 8; scaling by the inverse keeps the
// energy unchanged, which the tank's feedback loop relies on.
constexpr float inverseSqrt8 = 0.35355338f;
constexpr float cutQ = 0.70710677f;

// The tap bank's fixed delays (ms) and the spread of the diffuser and tank lengths.
constexpr std::array<float, NomadReverbEffect::numLines> tapDelays{20.0f,       40.0f,       36.7612686f, 27.7128143f,
                                                                   34.1016846f, 24.8862267f, 31.1496773f, 23.0955257f};
constexpr std::array<float, NomadReverbEffect::numLines> spread{0.0f,        1.0f,        0.8380633f, 0.38564074f,
                                                                0.70508415f, 0.24431135f, 0.5574839f, 0.15477626f};

// The rows of the 8 x 8 Hadamard matrix that mixes the diffuser's and the tank's lines.
constexpr float P = 1.0f;
constexpr float M = -1.0f;
constexpr std::array<std::array<float, NomadReverbEffect::numLines>, NomadReverbEffect::numLines> hadamardRows{{
    {P, M, M, P, M, P, P, M},
    {P, P, P, P, M, M, M, M},
    {P, P, M, M, P, P, M, M},
    {P, P, M, M, M, M, P, P},
    {P, M, P, M, M, P, M, P},
    {P, M, P, M, P, M, P, M},
    {P, P, P, P, P, P, P, P},
    {P, M, M, P, P, M, M, P},
}};

// out = H in (unnormalised).
void hadamard(const float* in, float* out) noexcept
{
    for (std::size_t row = 0; row < hadamardRows.size(); ++row)
    {
        float sum = 0.0f;
        for (std::size_t j = 0; j < hadamardRows[row].size(); ++j)
            sum += hadamardRows[row][j] * in[j];
        out[row] = sum;
    }
}

// The matrix by columns, for eight rows side by side: column j of rows 0..3, then of rows 4..7.
constexpr auto hadamardByColumns = [] {
    // Transposed at compile time, so that the factors one input contributes to rows 0..3 and 4..7
    // can be loaded as two vectors.
    std::array<std::array<float, NomadReverbEffect::numLines>, NomadReverbEffect::numLines> columns{};
    for (std::size_t row = 0; row < hadamardRows.size(); ++row)
        for (std::size_t j = 0; j < hadamardRows.size(); ++j)
            columns[j][row] = hadamardRows[row][j];
    return columns;
}();

// hadamard on eight values side by side: each row summed in the same order, from 0.
void hadamardSideBySide(const float* in, float* out) noexcept
{
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    // Float addition is not associative; adding the inputs in the order of j, as the scalar
    // version does, keeps the two paths from drifting apart by rounding.
    for (std::size_t j = 0; j < hadamardByColumns.size(); ++j)
    {
        const __m128 x = _mm_set1_ps(in[j]);
        low = _mm_add_ps(low, _mm_mul_ps(_mm_loadu_ps(hadamardByColumns[j].data()), x));
        high = _mm_add_ps(high, _mm_mul_ps(_mm_loadu_ps(hadamardByColumns[j].data() + 4), x));
    }
    _mm_storeu_ps(out, low);
    _mm_storeu_ps(out + 4, high);
}

// A parameter value inside the 0..1 its mappings are made for (NaN counts as 0).
float unit(float value) noexcept
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

float noteFrequency(float note) noexcept
{
    return Tamber::TuningScale::defaultScale().noteToFrequency(note);
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<NomadReverbEffect::NomadReverbEffectSettings>&
NomadReverbEffect::NomadReverbEffectSettings::fields()
{
    using S = NomadReverbEffectSettings;
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
    };
    return table;
}

// Delay line -------------------------------------------------------------------------------------------

void NomadReverbEffect::DelayLine::prepare(float rate, float maximum)
{
    // The delay time survives a new rate or size; its length in samples is worked out again once
    // the ring has been resized and emptied.
    sampleRate = rate;
    maximumMs = maximum;
    // One sample more than the longest delay: a delay equal to the maximum reads the
    // sample written that long ago, not the one written now.
    length = static_cast<std::int32_t>(std::ceil(maximum * rate * 0.001f)) + 1;
    ring.samples.assign(static_cast<std::size_t>(length), 0.0f);
    ring.writeIndex = 0;
    updateReadPosition();
}

void NomadReverbEffect::DelayLine::setDelay(float milliseconds) noexcept
{
    delayMs = milliseconds;
    updateReadPosition();
}

void NomadReverbEffect::DelayLine::clear() noexcept
{
    ring.clear();
    ring.writeIndex = 0;
    // The read position is stored relative to the write index, so it has to follow the jump of
    // that index to 0.
    updateReadPosition();
}

void NomadReverbEffect::DelayLine::updateReadPosition() noexcept
{
    const float samples = delayMs * sampleRate * 0.001f;
    // Within the line whatever the value asks (values outside 0..1, NaN).
    std::int32_t delay = 0;
    // Fractions are dropped: 20 ms at 44100 Hz reads 882 samples back. NaN fails the comparison
    // and leaves a delay of 0.
    if (samples >= 1.0f)
        delay = samples < static_cast<float>(length - 1) ? static_cast<std::int32_t>(samples) : length - 1;
    // Adding the length first keeps the dividend from going negative: write index 3, delay 10 and
    // length 100 give 93.
    read = (length + ring.writeIndex - delay) % length;
}

// Decay filter -----------------------------------------------------------------------------------------

void NomadReverbEffect::DecayFilter::setSampleRate(float rate) noexcept
{
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    // The tangent used for the design grows without bound at half the sample rate, so the
    // crossovers stay just below it.
    const float nyquist = 0.499f * rate;
    lowCrossover = std::clamp(lowCrossover, 0.0f, nyquist);
    highCrossover = std::clamp(highCrossover, 0.0f, nyquist);
    // The stored state belongs to the previous rate, so it is dropped before the redesign.
    clear();
    design(std::tan(3.1415927f * lowCrossover / rate), std::tan(3.1415927f * highCrossover / rate));
}

void NomadReverbEffect::DecayFilter::setAttenuations(float low, float mid, float high, float lowHz,
                                                     float highHz) noexcept
{
    lowDb = low;
    midDb = mid;
    highDb = high;
    const float nyquist = 0.499f * sampleRate;
    lowCrossover = std::clamp(lowHz, 0.0f, nyquist);
    highCrossover = std::clamp(highHz, 0.0f, nyquist);
    design(Tamber::Dsp::fastPrewarp(lowHz * inverseSampleRate), Tamber::Dsp::fastPrewarp(highHz * inverseSampleRate));
}

void NomadReverbEffect::DecayFilter::design(float lowK, float highK) noexcept
{
    // Low shelf from the low band to the mid band, high shelf from the mid band to the
    // high band: the section is 10^(low/20) at DC, 10^(mid/20) between the crossovers
    // and 10^(high/20) at Nyquist.
    const float t = std::exp((lowDb - midDb) * decibelToExponent);
    // Dividing by the root of t centres the shelf: at the crossover it reaches the root of t, half
    // of its step in decibels. With equal low and mid attenuation t is 1, p1 equals q1 and the
    // shelf cancels out.
    const float k1 = lowK / std::sqrt(t);
    const float p1 = (k1 - 1.0f) / (k1 + 1.0f);
    const float q1 = (t * k1 - 1.0f) / (t * k1 + 1.0f);
    const float h1 = (t * k1 + 1.0f) / (k1 + 1.0f);
    // The second shelf works like the first, with u at DC and 1 at Nyquist.
    const float u = std::exp((midDb - highDb) * decibelToExponent);
    const float k2 = highK / std::sqrt(u);
    const float p2 = (k2 - 1.0f) / (k2 + 1.0f);
    const float q2 = (u * k2 - 1.0f) / (u * k2 + 1.0f);
    const float h2 = (u * k2 + 1.0f) / (k2 + 1.0f);
    // The shelves are 1 at Nyquist, so the high band's gain is the base. For low, mid and high of
    // -2, -3 and -6 dB, t is 1 dB and u is 3 dB: DC gets -6 + 3 + 1 = -2 and the middle -6 + 3 =
    // -3.
    const float s = std::exp(highDb * decibelToExponent) * h1 * h2;
    // Multiplies out both first-order sections into one biquad, numerator first, with the overall
    // gain folded into the numerator.
    filter.setCoefficients(s, (q1 + q2) * s, q1 * q2 * s, p1 + p2, p1 * p2);
}

// Tank -------------------------------------------------------------------------------------------------

void NomadReverbEffect::Tank::prepare(float rate)
{
    // 240 ms is the longest length setDensity asks for, reached at a value of 1.
    for (DelayLine& line : lines)
        line.prepare(rate, 240.0f);
    for (DecayFilter& filter : filters)
        filter.setSampleRate(rate);
    outputs.fill(0.0f);
}

void NomadReverbEffect::Tank::setLengths(const std::array<float, numLines>& milliseconds) noexcept
{
    lengths = milliseconds;
    for (int i = 0; i < numLines; ++i)
        lines[static_cast<std::size_t>(i)].setDelay(lengths[static_cast<std::size_t>(i)]);
    // The loss per pass depends on the line's length, so the filters must be redesigned for the
    // decay time to stay the same.
    updateDecay();
}

void NomadReverbEffect::Tank::setDecayTime(float seconds) noexcept
{
    decayTime = seconds;
    updateDecay();
}

void NomadReverbEffect::Tank::setHighRatio(float ratio) noexcept
{
    highRatio = ratio;
    updateDecay();
}

void NomadReverbEffect::Tank::setHighCrossover(float hz) noexcept
{
    highCrossover = hz;
    updateDecay();
}

void NomadReverbEffect::Tank::updateDecay() noexcept
{
    // A line of L ms loses 60 dB in T seconds: -60 L / (1000 T) dB per pass.
    const float perPass = std::pow(10.0f, -0.006f / decayTime);
    float energy = 0.0f;
    for (int i = 0; i < numLines; ++i)
    {
        const float length = lengths[static_cast<std::size_t>(i)];
        // A 100 ms line at a decay time of 1 s loses 6 dB per pass; at 2 s it loses 3 dB.
        const float attenuation = -0.06f * length / decayTime;
        // Dividing by a ratio stretches that band's decay time by it: a ratio of 0.5 turns -6 dB
        // into -12 dB per pass, so the band dies away twice as fast.
        filters[static_cast<std::size_t>(i)].setAttenuations(attenuation / lowRatio, attenuation / midRatio,
                                                             attenuation / highRatio, lowCrossover, highCrossover);
        // Adds the squared gain per pass, not the gain: 100 ms at 1 s gives 10^-0.6, about 0.251.
        energy += std::pow(perPass, length);
    }
    // Offsets the build-up of energy in the loop, so that longer decays do not also become louder.
    // Eight lines of 100 ms at 1 s sum to about 2.01, which gives a gain of about 1.73.
    inputGain = std::sqrt(8.0f / energy - 1.0f);
}

void NomadReverbEffect::Tank::process(const float* in, float* tankOut) noexcept
{
    float mixed[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        // The filters take the line answers held from the previous sample, which closes the
        // feedback loop with one extra sample of delay.
        const auto line = static_cast<std::size_t>(i);
        tankOut[i] = filters[line].process(outputs[line]);
        mixed[i] = (inputGain * in[i] + tankOut[i]) * inverseSqrt8;
    }
    float fed[numLines];
    hadamard(mixed, fed);
    for (int i = 0; i < numLines; ++i)
        outputs[static_cast<std::size_t>(i)] = lines[static_cast<std::size_t>(i)].process(fed[i]);
}

// Limits the block size: a longer block would have to read samples that the same block has yet to
// write.
std::int32_t NomadReverbEffect::Tank::shortestDelay() const noexcept
{
    std::int32_t shortest = lines[0].getDelaySamples();
    for (const DelayLine& line : lines)
        shortest = std::min(shortest, line.getDelaySamples());
    return shortest;
}

void NomadReverbEffect::Tank::processBlock(const float* in, float* tankOut, int n) noexcept
{
    // What the lines answer over the block: each sample's filters take the answers of
    // the sample before, the first those of the last block.
    alignas(16) float answers[blockLength][numLines];
    alignas(16) float fed[blockLength][numLines];
    // All answers can be read before anything is written because n does not exceed the shortest
    // delay. Rows are samples and columns are lines, hence the stride of numLines.
    for (int i = 0; i < numLines; ++i)
        lines[static_cast<std::size_t>(i)].readBlock(&answers[0][i], numLines, n);

    // Coefficients and states are regrouped by kind, so that one vector holds the same quantity
    // for four lines.
    alignas(16) float b0[numLines], b1[numLines], b2[numLines], a1[numLines], a2[numLines];
    alignas(16) float s1[numLines], s2[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        const auto& design = filters[static_cast<std::size_t>(i)].getFilter();
        b0[i] = design.getB0();
        b1[i] = design.getB1();
        b2[i] = design.getB2();
        a1[i] = design.getA1();
        a2[i] = design.getA2();
        s1[i] = filters[static_cast<std::size_t>(i)].getState1();
        s2[i] = filters[static_cast<std::size_t>(i)].getState2();
    }
    const __m128 gain = _mm_set1_ps(inputGain);
    const __m128 norm = _mm_set1_ps(inverseSqrt8);
    __m128 previous[2] = {_mm_loadu_ps(outputs.data()), _mm_loadu_ps(outputs.data() + 4)};
    __m128 state1[2] = {_mm_load_ps(s1), _mm_load_ps(s1 + 4)};
    __m128 state2[2] = {_mm_load_ps(s2), _mm_load_ps(s2 + 4)};
    for (int t = 0; t < n; ++t)
    {
        alignas(16) float mixed[numLines];
        for (int h = 0; h < 2; ++h)
        {
            const __m128 x = previous[h];
            const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_load_ps(b0 + 4 * h), x), state1[h]);
            // The first state takes the old second state, so it has to be updated before the
            // second is overwritten below.
            state1[h] = _mm_add_ps(
                _mm_sub_ps(_mm_mul_ps(_mm_load_ps(b1 + 4 * h), x), _mm_mul_ps(_mm_load_ps(a1 + 4 * h), y)), state2[h]);
            state2[h] = _mm_sub_ps(_mm_mul_ps(_mm_load_ps(b2 + 4 * h), x), _mm_mul_ps(_mm_load_ps(a2 + 4 * h), y));
            _mm_storeu_ps(tankOut + numLines * t + 4 * h, y);
            const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(gain, _mm_loadu_ps(in + numLines * t + 4 * h)), y), norm);
            _mm_store_ps(mixed + 4 * h, v);
            // The answers of sample t become the filter input of sample t + 1, the same one-sample
            // hold that the scalar version keeps in outputs.
            previous[h] = _mm_load_ps(&answers[t][4 * h]);
        }
        hadamardSideBySide(mixed, fed[t]);
    }
    // Hands the last answers and the filter states back to the members, where the next block or
    // the per-sample path picks them up.
    _mm_storeu_ps(outputs.data(), previous[0]);
    _mm_storeu_ps(outputs.data() + 4, previous[1]);
    _mm_store_ps(s1, state1[0]);
    _mm_store_ps(s1 + 4, state1[1]);
    _mm_store_ps(s2, state2[0]);
    _mm_store_ps(s2 + 4, state2[1]);
    for (int i = 0; i < numLines; ++i)
    {
        filters[static_cast<std::size_t>(i)].setStates(s1[i], s2[i]);
        lines[static_cast<std::size_t>(i)].writeBlock(&fed[0][i], numLines, n);
    }
}

void NomadReverbEffect::Tank::clear() noexcept
{
    for (DelayLine& line : lines)
        line.clear();
    for (DecayFilter& filter : filters)
        filter.clear();
    outputs.fill(0.0f);
}

// Core -------------------------------------------------------------------------------------------------

NomadReverbEffect::ReverbCore::ReverbCore(float rate) : sampleRate(rate)
{
    // The line sizes match the largest requests: 40 ms is the longest fixed tap, and setSize
    // reaches 80 ms at a value of 1.
    for (int i = 0; i < numLines; ++i)
    {
        taps[static_cast<std::size_t>(i)].prepare(rate, 40.0f);
        taps[static_cast<std::size_t>(i)].setDelay(tapDelays[static_cast<std::size_t>(i)]);
        diffuser[static_cast<std::size_t>(i)].prepare(rate, 80.0f);
    }
    tank.prepare(rate);
    preDelay.prepare(rate, 250.0f);
    highCut.setSampleRate(rate);
    lowCut.setSampleRate(rate);

    // These follow the preparation above, since delays are clipped to the allocated length and the
    // cuts are limited by the rate.
    setSize(0.5f);
    setDensity(0.5f);
    tank.setDecayTime(1.0f);
    tank.setHighRatio(1.0f);
    tank.setHighCrossover(5000.0f);
    setCut(lowCut, Biquad::HighPass, 20.0f);
    setCut(highCut, Biquad::LowPass, 20000.0f);
}

void NomadReverbEffect::ReverbCore::setSampleRate(float rate)
{
    sampleRate = rate;
    // Resizing empties the lines, so a tail does not survive a change of rate, while the delay
    // times do.
    for (DelayLine& line : taps)
        line.prepare(rate, 40.0f);
    for (DelayLine& line : diffuser)
        line.prepare(rate, 80.0f);
    tank.prepare(rate);
    preDelay.prepare(rate, 250.0f);
    lowCut.setSampleRate(rate);
    highCut.setSampleRate(rate);
}

void NomadReverbEffect::ReverbCore::clear() noexcept
{
    for (DelayLine& line : taps)
        line.clear();
    for (DelayLine& line : diffuser)
        line.clear();
    tank.clear();
    preDelay.clear();
    lowCut.clear();
    highCut.clear();
}

void NomadReverbEffect::ReverbCore::process(float& left, float& right) noexcept
{
    // The wet path sees the sum alone, so channels that cancel each other feed nothing into the
    // reverb.
    float m = left + right;
    m = lowCut.process(m, 0);
    m = highCut.process(m, 0);
    const float delayed = preDelay.process(m);

    float a[numLines];
    for (int i = 0; i < numLines; ++i)
        a[i] = taps[static_cast<std::size_t>(i)].process(delayed);

    float scaled[numLines];
    for (int i = 0; i < numLines; ++i)
        scaled[i] = a[i] * inverseSqrt8;
    float spreadOut[numLines];
    hadamard(scaled, spreadOut);
    float b[numLines];
    for (int i = 0; i < numLines; ++i)
        b[i] = diffuser[static_cast<std::size_t>(i)].process(spreadOut[i]);

    float t[numLines];
    tank.process(b, t);

    const float wetLeft = 0.17782794f * (a[0] + a[3] + a[5] + a[6]) + 0.25118864f * (b[0] + b[3] + b[5] + b[6]) +
                          0.25118864f * (t[0] + t[3] + t[5] + t[6]);
    const float wetRight = 0.17782794f * (a[1] + a[2] + a[4] + a[7]) + 0.25118864f * (b[1] + b[2] + b[4] + b[7]) +
                           0.25118864f * (t[1] + t[2] + t[4] + t[7]);
    // The arguments still hold the dry input here, and each side is mixed with its own.
    left = wetGain * wetLeft + dryGain * left;
    right = wetGain * wetRight + dryGain * right;
}

void NomadReverbEffect::ReverbCore::process(float* left, float* right, int frames) noexcept
{
    // Whole blocks need every line longer than two blocks (at any usual rate) and no
    // block longer than the tank's shortest delay (10 ms at least); else sample by sample.
    const std::int32_t block = std::min<std::int32_t>(blockLength, tank.shortestDelay());
    bool linesLongEnough = preDelay.getLength() > 2 * blockLength;
    for (int i = 0; i < numLines; ++i)
        linesLongEnough = linesLongEnough && taps[static_cast<std::size_t>(i)].getLength() > 2 * blockLength &&
                          diffuser[static_cast<std::size_t>(i)].getLength() > 2 * blockLength &&
                          tank.getLine(i).getLength() > 2 * blockLength;
    // A block of 0 samples would never advance the loop below, so a tank delay shorter than one
    // sample also takes the per-sample path.
    if (block < 1 || !linesLongEnough)
    {
        for (int i = 0; i < frames; ++i)
            process(left[i], right[i]);
        return;
    }
    for (int done = 0; done < frames;)
    {
        const int n = std::min(frames - done, block);
        processBlock(left + done, right + done, n);
        done += n;
    }
}

void NomadReverbEffect::ReverbCore::processBlock(float* left, float* right, int n) noexcept
{
    alignas(16) float sum[blockLength];
    alignas(16) float delayed[blockLength];
    // The cut filters are recursive and have a single channel here, so this part stays scalar.
    for (int i = 0; i < n; ++i)
    {
        float m = left[i] + right[i];
        m = lowCut.process(m, 0);
        sum[i] = highCut.process(m, 0);
    }
    preDelay.processBlock(sum, 1, delayed, 1, n);

    alignas(16) float a[blockLength][numLines];
    alignas(16) float spreadOut[blockLength][numLines];
    alignas(16) float b[blockLength][numLines];
    alignas(16) float t[blockLength][numLines];
    // Each tap fills its own column, which leaves every row holding the eight values of one
    // sample, ready for the matrix.
    for (int i = 0; i < numLines; ++i)
        taps[static_cast<std::size_t>(i)].processBlock(delayed, 1, &a[0][i], numLines, n);
    const __m128 norm = _mm_set1_ps(inverseSqrt8);
    for (int s = 0; s < n; ++s)
    {
        alignas(16) float scaled[numLines];
        _mm_store_ps(scaled, _mm_mul_ps(_mm_load_ps(&a[s][0]), norm));
        _mm_store_ps(scaled + 4, _mm_mul_ps(_mm_load_ps(&a[s][4]), norm));
        hadamardSideBySide(scaled, spreadOut[s]);
    }
    // The diffuser can finish the whole block before the tank starts, because no later stage feeds
    // back into an earlier one.
    for (int i = 0; i < numLines; ++i)
        diffuser[static_cast<std::size_t>(i)].processBlock(&spreadOut[0][i], numLines, &b[0][i], numLines, n);
    tank.processBlock(&b[0][0], &t[0][0], n);

    // left and right have kept the dry input up to this point, so overwriting them has to be the
    // last step.
    for (int s = 0; s < n; ++s)
    {
        const float* as = a[s];
        const float* bs = b[s];
        const float* ts = t[s];
        const float wetLeft = 0.17782794f * (as[0] + as[3] + as[5] + as[6]) +
                              0.25118864f * (bs[0] + bs[3] + bs[5] + bs[6]) +
                              0.25118864f * (ts[0] + ts[3] + ts[5] + ts[6]);
        const float wetRight = 0.17782794f * (as[1] + as[2] + as[4] + as[7]) +
                               0.25118864f * (bs[1] + bs[2] + bs[4] + bs[7]) +
                               0.25118864f * (ts[1] + ts[2] + ts[4] + ts[7]);
        left[s] = wetGain * wetLeft + dryGain * left[s];
        right[s] = wetGain * wetRight + dryGain * right[s];
    }
}

void NomadReverbEffect::ReverbCore::setPreDelay(float value) noexcept
{
    preDelay.setDelay(250.0f * value);
}

void NomadReverbEffect::ReverbCore::setDensity(float value) noexcept
{
    // The longest line runs from 65 ms at 0 through 152.5 ms at 0.5 to 240 ms at 1, while the
    // shortest stays at 10 ms.
    const float longest = (0.7f * value + 0.3f) * 250.0f - 10.0f;
    const float span = longest - 10.0f;
    std::array<float, numLines> lengths{};
    for (int i = 0; i < numLines; ++i)
    {
        // At a value of 0.5 the span is 142.5 ms, so a spread of 0.838 gives about 129.4 ms. The
        // limits on the next line catch rounding past either end.
        const float length = 10.0f + span * spread[static_cast<std::size_t>(i)];
        lengths[static_cast<std::size_t>(i)] = length > 10.0f ? std::min(length, longest) : 10.0f;
    }
    tank.setLengths(lengths);
}

void NomadReverbEffect::ReverbCore::setSize(float value) noexcept
{
    const float longest = 70.0f * value + 10.0f;
    for (int i = 0; i < numLines; ++i)
    {
        const float length = longest * spread[static_cast<std::size_t>(i)];
        diffuser[static_cast<std::size_t>(i)].setDelay(length > 0.0f ? std::min(length, longest) : 0.0f);
    }
}

void NomadReverbEffect::ReverbCore::setLowCut(float value) noexcept
{
    setCut(lowCut, Biquad::HighPass, lowCutFrequency(value));
}

void NomadReverbEffect::ReverbCore::setHighCut(float value) noexcept
{
    setCut(highCut, Biquad::LowPass, highCutFrequency(value));
}

void NomadReverbEffect::ReverbCore::setCut(Biquad& filter, int type, float hz) noexcept
{
    // The frequency stays below half the sample rate: a 20000 Hz cut at 32000 Hz is lowered to
    // 15968 Hz.
    filter.setDesignFast(type, std::clamp(hz, 0.0f, 0.499f * sampleRate), cutQ, 0.0f);
}

// Module -----------------------------------------------------------------------------------------------

NomadReverbEffect::NomadReverbEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<NomadReverbEffectSettings>());
}

NomadReverbEffect::~NomadReverbEffect() = default;

std::string NomadReverbEffect::getParameterName(int index)
{
    switch (index)
    {
    case PreDelay: return "PreDelay";
    case Density: return "Density";
    case Size: return "Size";
    case DecayTime: return "DecayTime";
    case Damping: return "Damping";
    case LowCut: return "LowCut";
    case HiCut: return "HiCut";
    default: return ZntEffect::getParameterName(index);
    }
}

float NomadReverbEffect::getParameterDefaultValue(int index)
{
    return index >= PreDelay ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

std::string NomadReverbEffect::getParameterDisplay(int index, float value)
{
    // These mappings repeat the core's in seconds and must change along with them: a PreDelay of
    // 0.5 shows 0.125 s, the 125 ms that setPreDelay sets.
    switch (index)
    {
    case PreDelay: return Tamber::formatTime(0.25f * value);
    case DecayTime: return Tamber::formatTime(9.9f * value + 0.1f);
    case LowCut: return Tamber::formatFrequency(lowCutFrequency(value));
    case HiCut: return Tamber::formatFrequency(highCutFrequency(value));
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

float NomadReverbEffect::lowCutFrequency(float value) noexcept
{
    return noteFrequency(64.0f * value);
}

float NomadReverbEffect::highCutFrequency(float value) noexcept
{
    // Starts at note 64, where the low cut's range ends, so the two cuts can meet but not cross
    // for values within 0..1.
    return noteFrequency(63.0f * value + 64.0f);
}

// Voice ------------------------------------------------------------------------------------------------

bool NomadReverbEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    if (frames <= 0)
        return true;
    // The core works in place, so the input is first copied into the outputs unless both are the
    // same buffer.
    for (int channel = 0; channel < 2; ++channel)
        if (outputs[channel] != inputs[channel])
            std::memcpy(outputs[channel] + offset, inputs[channel] + offset,
                        sizeof(float) * static_cast<std::size_t>(frames));
    // Read once per call, so the mix is constant within it: w = 0.25 gives 0.75 dry and 0.25 wet.
    const float w = getWorkingValue(DryWet);
    core.setMix(1.0f - w, w);
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    core.process(left, right, frames);
    return true;
}

void NomadReverbEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    // The base has already received the raw value; the limited one goes to the core alone, whose
    // mappings expect 0..1.
    value = unit(value);
    switch (index)
    {
    case PreDelay: core.setPreDelay(value); break;
    case Density: core.setDensity(value); break;
    case Size: core.setSize(value); break;
    case DecayTime: core.setDecayTime(value); break;
    case Damping: core.setDamping(value); break;
    case LowCut: core.setLowCut(value); break;
    case HiCut: core.setHighCut(value); break;
    default: break;
    }
}

void NomadReverbEffect::Voice::applyAllParameters()
{
    // Has to precede the parameters: it reallocates the lines and sets the rate that the delay and
    // filter setters calculate with.
    core.setSampleRate(module->getSampleRate());
    ZntPlugin::ZntVoice::applyAllParameters();
}

void NomadReverbEffect::Voice::reset()
{
    core.clear();
    // After the tail is cleared, the parameters from PreDelay to Damping are applied again from
    // their working values; the loop relies on these being consecutive in the enum.
    for (int index = PreDelay; index <= Damping; ++index)
        setParameter(index, getWorkingValue(index), -1.0f);
}

} // namespace Znt
