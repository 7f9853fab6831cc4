/*
 * Chops the input into short overlapping grains and mixes them with the dry signal. The memory is
 * a ring of interleaved stereo frames written downwards, so a higher index is older sound. For
 * each sample, process puts the scaled, filtered cloud (or a zero) into the ring ahead of the
 * write position, adds the input at the write position, and lets a clock start grains through
 * startGrain. renderGrain then sums the sounding grains, and two one-pole filters shape that sum
 * for the output and the next sample's feedback. setStreamInfo has to size the ring first, and the
 * parameters are then reapplied because rates, delays and cutoffs derive from the sample rate.
 */
#include "dsplib/effects/modulation/GrainCloud.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <xmmintrin.h>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeExp grainCloudRateType("Hz", nullptr, 1.0f, 100.0f);
const kxParameterTypeSquared lengthType("%.1f", "%", 0.0f, 800.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeString directionType("Forwards|Reverse|Alternating|Random", -1);
const kxParameterTypeFloat pitchType("%+.2f", "semi", -12.0f, 12.0f);
const kxParameterTypeSquared randomPitchType("%.1f", "%", 0.0f, 100.0f);
const kxParameterTypeString quantizeType("Off|1 semi|2 semi|Major|Minor|Fifths|Octaves", -1);
const kxParameterTypeSquared longTimeType("%.0f", "ms", 0.0f, 4000.0f);
const kxParameterTypeSquared shortTimeType("%.0f", "ms", 0.0f, 2000.0f);
const kxParameterTypeExp grainCloudLowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp highCutType("Hz", nullptr, 1000.0f, 20000.0f);

// The rows stand in index order, 0 to 18, and must agree with the Parameter enum, because
// applyParameter and getParameter pick a parameter by that index.
const kxParameterInfo grainParameters[GrainCloud::NumParameters] = {
    {"RateSync", "Sync", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"Rate", "Rate", &grainCloudRateType, nullptr, 1, 0, 0.5f, 0},
    {"Length", "Length", &lengthType, nullptr, 2, 0, 0.5f, 0},
    {"Attack", "Attack", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Direction", "Direction", &directionType, nullptr, 4, 0, 0.0f, 0},
    {"Probability", "Probability", &percentType, nullptr, 5, 0, 1.0f, 0},
    {"RandomPan", "Random Pan", &percentType, nullptr, 6, 0, 0.0f, 0},
    {"Pitch", "Pitch", &pitchType, nullptr, 7, 0, 0.5f, 0},
    {"RandomPitch", "Random Pitch", &randomPitchType, nullptr, 8, 0, 0.0f, 0},
    {"PitchQuantize", "Pitch Quantize", &quantizeType, nullptr, 9, 0, 0.0f, 0},
    {"DelaySync", "Sync", &onOffType, nullptr, 10, 0, 0.0f, 0},
    {"Delay", "Delay", &longTimeType, nullptr, 11, 0, 0.0f, 0},
    {"RandomDelay", "Random Delay", &shortTimeType, nullptr, 12, 0, 0.0f, 0},
    {"AltDelay", "Alternating Delay", &shortTimeType, nullptr, 13, 0, 0.0f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 14, 0, 0.0f, 0},
    {"FeedbackDelay", "Feedback Delay", &longTimeType, nullptr, 15, 0, 0.0f, 0},
    {"LowCut", "Low Cut", &grainCloudLowCutType, nullptr, 16, 0, 0.0f, 0},
    {"HighCut", "High Cut", &highCutType, nullptr, 17, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 18, 0, 1.0f, 0},
};

// The values follow the order of the entries in directionType, since the menu index is stored
// directly in direction and compared with these names.
enum DirectionIndex : std::int32_t
{
    Forwards = 0,
    Reverse,
    Alternating,
    RandomDirection
};

// Whole semitones per quantize mode, indexed by the integer part of semitones + 12.5.
constexpr signed char quantizeTable[6][25] = {
    {-12, -11, -10, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {-12, -10, -10, -8, -8, -6, -6, -4, -4, -2, -2, 0, 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12},
    {-12, -12, -10, -10, -8, -7, -7, -5, -5, -3, -3, -1, 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11, 12},
    {-12, -10, -10, -9, -9, -7, -5, -5, -4, -4, -2, -2, 0, 0, 2, 3, 3, 5, 7, 7, 8, 8, 10, 10, 12},
    {-12, -12, -12, -12, -5, -5, -5, -5, -5, 0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 12, 12, 12, 12},
    {-12, -12, -12, -12, -12, -12, -12, -12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 12, 12, 12, 12, 12, 12, 12},
};

// ln(2) / 12: semitones to a frequency ratio through exp.
constexpr float semitoneLog = 0.057762265f;

// Cutoffs above this fraction of the rate are held here: the one-pole's coefficient
// curve leaves the stable range past the Nyquist frequency.
constexpr float maxCutoffFraction = 0.49f;

// Both channels side by side in the two low lanes of one register.
__m128 loadFrame(const float* frame) noexcept
{
    // Loading the frame as one double takes 8 bytes without needing 16-byte alignment and zeroes
    // the two upper lanes.
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(frame)));
}

void storeFrame(float* frame, __m128 v) noexcept
{
    _mm_store_sd(reinterpret_cast<double*>(frame), _mm_castps_pd(v));
}

// finiteOrZero lane by lane: x - x is 0 only for a finite x.
__m128 finiteOrZeroLanes(__m128 x) noexcept
{
    return _mm_and_ps(x, _mm_cmpeq_ps(_mm_sub_ps(x, x), _mm_setzero_ps()));
}

// The longest memory taken, in frames: 16 s at 768 kHz.
constexpr float maxMemoryFrames = 16.0f * 768000.0f;

} // namespace

GrainCloud::GrainCloud(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(grainParameters, NumParameters, NumParameters);
}

GrainCloud::~GrainCloud() = default;

// An envelope above zero is what marks a grain as sounding; there is no separate flag.
int GrainCloud::activeGrains() const noexcept
{
    return static_cast<int>(
        std::count_if(std::begin(grains), std::end(grains), [](const Grain& g) { return g.envelope > 0.0f; }));
}

bool GrainCloud::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const float frames = std::clamp(16.0f * sampleRate, 0.0f, maxMemoryFrames);
    // Counted in floats, two per frame, so it is even; at 48 kHz that is 2 x 768000 = 1536000.
    const std::int64_t length = 2 * static_cast<std::int64_t>(frames);
    // An unchanged length keeps the allocation. The null test makes the first call allocate even
    // when the length is 0, so the fill below has its two guard floats to write to.
    if (length != memoryLength || !memory)
    {
        // Releasing the old block first means two large memories never exist at once.
        memory.reset();
        memory = std::make_unique<float[]>(static_cast<std::size_t>(length + 2));
        memoryLength = length;
    }
    std::fill_n(memory.get(), memoryLength + 2, 0.0f);
    writeIndex = 0;
    // Grains may replay anything in the memory: the tail lasts as long.
    tailLength = static_cast<std::int64_t>(frames);
    for (Grain& g : grains)
        g = Grain();
    high[0] = high[1] = low[0] = low[1] = band[0] = band[1] = 0.0f;
    grainClock = 0.0f;
    nextSlot = 0;
    alternate = false;
    // Comes after the base class has taken over the new stream, as applyParameter computes with
    // the sample rate.
    reapplyParameters(NumParameters);
    return true;
}

// Also serves applyParameter as the one place where both delays are computed. delay is in frames,
// feedbackDelay in floats.
void GrainCloud::tempoChanged(std::uint64_t flags, double)
{
    if ((flags & kxTempoChanged) == 0)
        return;
    // The extra frame keeps grains on written sound. At 0 ms and normal speed a grain starts one
    // frame behind the write position, and its second read half a frame later blends that frame
    // with the newest one; without the extra frame it would reach one not yet written.
    delay = longTimeType.normalisedToValue(getParameter(Delay)) * 0.001f * sampleRate + 1.0f;
    // Doubling after the cast keeps the distance even, so feedback lands on a left sample. 100 ms
    // at 48 kHz gives 4801 frames, or 9602 floats; 0 ms still gives one frame.
    feedbackDelay = 2 * static_cast<std::int64_t>(
                            longTimeType.normalisedToValue(getParameter(FeedbackDelay)) * 0.001f * sampleRate + 1.0f);
}

// Rate becomes clock cycles per sample and Length a multiple of the clock period. At 10 Hz, 48 kHz
// and 200 %, grainRate is 1/4800 and grainLength 2 x 4800 = 9600 samples. With no usable rate both
// are 0, which avoids the division.
void GrainCloud::applyTiming() noexcept
{
    const float m = lengthType.normalisedToValue(getParameter(Length)) * 0.01f;
    grainRate = sampleRate > 0.0f ? grainCloudRateType.normalisedToValue(getParameter(Rate)) / sampleRate : 0.0f;
    grainLength = grainRate > 0.0f ? m / grainRate : 0.0f;
    // Long grains overlap more: their feedback is scaled down to keep the loop stable.
    feedbackGain = -0.99f * getParameter(Feedback) * (m < 2.0f ? 1.0f : 2.0f / m);
}

void GrainCloud::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case RateSync:
        rateSync = v >= 0.5f;
        setParameter(Rate, getParameter(Rate));
        break;
    case DelaySync:
        delaySync = v >= 0.5f;
        setParameter(Delay, getParameter(Delay));
        setParameter(FeedbackDelay, getParameter(FeedbackDelay));
        break;
    case Rate:
    case Length:
    case Feedback: applyTiming(); break;
    // A smoothstep curve giving the share of the grain spent on the attack: 0.25 becomes about
    // 0.16, while 0.5 stays 0.5.
    case Attack: attackFraction = (3.0f - 2.0f * v) * v * v; break;
    case Direction: direction = std::clamp(directionType.normalisedToIndex(v), 0, 3); break;
    case PitchQuantize: quantize = std::clamp(quantizeType.normalisedToIndex(v), 0, 6); break;
    // Slightly above 1 at the top, so the strict comparison with the random draw in process
    // succeeds at 100 % even for a draw of exactly 1.
    case Probability: probability = v * 1.0001f; break;
    case RandomPan: randomPan = v; break;
    // In octaves, -1..1, with 0 in the middle of the range.
    case Pitch: pitch = 2.0f * v - 1.0f; break;
    case RandomPitch: randomPitch = v * v; break;
    case Delay:
    case FeedbackDelay: tempoChanged(kxTempoChanged); break;
    case RandomDelay: randomDelay = shortTimeType.normalisedToValue(v) * 0.001f * sampleRate; break;
    case AltDelay: altDelay = shortTimeType.normalisedToValue(v) * 0.001f * sampleRate; break;
    case LowCut:
        // At the bottom of the range the filter stays in place as a very slow pole, near 1.6 Hz,
        // which still removes DC from the cloud and the feedback.
        lowCut = v > 0.01f && sampleRate > 0.0f
                     ? onePoleCoefficient(
                           std::min(grainCloudLowCutType.normalisedToValue(v) / sampleRate, maxCutoffFraction))
                     : 10.0f * invSampleRate;
        break;
    case HighCut:
    {
        float c = sampleRate > 0.0f
                      ? onePoleCoefficient(std::min(highCutType.normalisedToValue(v) / sampleRate, maxCutoffFraction))
                      : 1.0f;
        // The top fifth of the range lifts the treble slightly instead of cutting it.
        if (v > 0.8f)
            c += (1.33f - c) * (v - 0.8f) * 5.0f;
        // At v = 1 the coefficient reaches 1.33. That puts the pole at 1 - 1.33 = -0.33, still
        // inside the unit circle, so the filter overshoots towards the treble but remains stable.
        highCut = c;
        break;
    }
    case Mix:
        // Both gains are 0.75 at the middle, and the ends are fully dry (0 and 1) and fully wet (1
        // and 0).
        wet = 2.0f * v - v * v;
        dry = 1.0f - v * v;
        break;
    default: break;
    }
}

// Repeats frame 0 behind the end of the ring, so that interpolating from the last frame can read
// index + 2 without wrapping. It has to run again whenever frame 0 changes, or grains crossing the
// seam read an old value.
void GrainCloud::refreshGuard() noexcept
{
    memory[memoryLength] = memory[0];
    memory[memoryLength + 1] = memory[1];
}

// Fixes everything about a grain at its start; later changes of pitch, pan, delay or length affect
// new grains only. Needs memoryLength above 0 for the modulo.
void GrainCloud::startGrain(Grain& g) noexcept
{
    const float a = std::max(2.0f, grainLength);
    // A length of at least 2 leaves one sample or more for both attack and release, so neither
    // slope divides by zero.
    const float b = std::clamp(attackFraction * a, 1.0f, a - 1.0f);
    g.releaseSlope = -1.0f / std::floor(a - b);
    g.envelope = g.envelopeStep = 1.0f / b;

    const float r = randomBipolar();
    // Blends from the set pitch to a random one within an octave either way. With pitch 0.5,
    // randomPitch 0.25 and r = -1 the result is 12 x (0.5 - 0.375) = 1.5 semitones.
    float semitones = 12.0f * (pitch + (r - pitch) * randomPitch);
    // Adding 12.5 before the cast rounds to the nearest table entry: 6.4 semitones give index 18,
    // which is 5 in the Major row. The clamp guards the ends of the row.
    if (quantize > 0)
        semitones = quantizeTable[quantize - 1][std::clamp(static_cast<int>(semitones + 12.5f), 0, 24)];
    // Half the speed ratio, because renderGrain moves the grain twice per output sample. An octave
    // up gives 1 frame per half step.
    const float h = std::exp(semitones * semitoneLog) * 0.5f;
    // The memory is written downwards: a negative step plays forwards in time.
    switch (direction)
    {
    case Forwards: g.halfStep = -h; break;
    case Reverse: g.halfStep = h; break;
    case Alternating: g.halfStep = alternate ? -h : h; break;
    default: g.halfStep = randomUnipolar() >= 0.5f ? -h : h; break;
    }

    std::int64_t back =
        static_cast<std::int64_t>(delay + randomUnipolar() * randomDelay + (alternate ? 0.0f : altDelay));
    // A grain played forwards faster than the input starts far enough back not to
    // overtake the write position.
    if (g.halfStep < -0.5f)
        back += static_cast<std::int64_t>(a * (-1.0f - 2.0f * g.halfStep));
    // Adding moves back in time, two floats per frame. Both terms and the ring length are even, so
    // the grain starts on a left sample.
    g.index = (writeIndex + 2 * back) % memoryLength;
    g.fraction = 0.0f;
    g.gainLeft = g.gainRight = 1.0f;
    if (randomPan > 0.0f)
    {
        // Panning only lowers the channel opposite the grain and never boosts: randomPan 0.5 with
        // a draw of 0.6 gives x = 1.3, hence a right gain of 0.7 and a left gain of 1.
        const float x = randomPan * randomBipolar() + 1.0f;
        if (x > 1.0f)
            g.gainRight = 2.0f - x;
        else
            g.gainLeft = x;
    }
}

// One correction per call is enough because pitch ends at an octave, which limits a half step to
// about one frame. The fraction returns to 0..1 and the index to the ring.
void GrainCloud::moveHalfStep(Grain& g) noexcept
{
    g.fraction += g.halfStep;
    if (g.fraction < 0.0f)
    {
        g.fraction += 1.0f;
        g.index -= 2;
        if (g.index < 0)
            g.index += memoryLength;
    }
    else if (g.fraction > 1.0f)
    {
        g.fraction -= 1.0f;
        g.index += 2;
        if (g.index >= memoryLength)
            g.index -= memoryLength;
    }
}

void GrainCloud::renderGrain(Grain& g, __m128& sum) noexcept
{
    // The envelope climbs to 1, then the step is swapped for the negative release slope. Once it
    // falls to 0 or below, process no longer renders the grain and its slot is free.
    g.envelope += g.envelopeStep;
    if (g.envelope > 1.0f)
    {
        g.envelope = 1.0f;
        g.envelopeStep = g.releaseSlope;
    }
    const float e = std::max(g.envelope, 0.0f);
    // Half a smoothstep, 0.5 at the peak, because the two reads below are summed rather than
    // averaged.
    const float w = e * e * (1.5f - e);

    // Left and right side by side: a + (b - a) x fraction between two frames.
    const float* m = memory.get();
    auto read = [&] {
        const __m128 a = loadFrame(m + g.index);
        const __m128 b = loadFrame(m + g.index + 2);
        return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(g.fraction)));
    };
    // Reading at two points half a step apart averages neighbouring positions, which softens the
    // aliasing of grains played fast.
    __m128 frame = read();
    moveHalfStep(g);
    frame = _mm_add_ps(frame, read());
    using Lanes = VSimd<float, 4>;
    sum = (Lanes(sum) + Lanes(frame) * Lanes(w) * Lanes(g.gainLeft, g.gainRight, 0.0f, 0.0f)).v;
    moveHalfStep(g);
}

void GrainCloud::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // Taken before updateSilenceTail is handed the flags; the end of the block needs to know
    // whether the input was silent.
    const bool inputSilent = flags != nullptr && (*flags & kxProcessInputSilent) != 0;
    if (!updateSilenceTail(flags, numSamples))
    {
        // Ends grains that were still sounding. With the clock at 0, the first sample processed
        // afterwards ticks it at once.
        for (Grain& g : grains)
            g.envelope = 0.0f;
        grainClock = 0.0f;
        return;
    }

    const float* in[2] = {io.in(0), io.in(1)};
    float* out[2] = {io.out(0), io.out(1)};
    if (memoryLength <= 0)
    {
        // No memory (a stream without a usable rate): the input passes dry.
        for (int c = 0; c < 2; ++c)
            if (out[c] != in[c])
                std::copy_n(in[c], numSamples, out[c]);
        return;
    }

    float* m = memory.get();
    // The remainder keeps the sign of a negative difference, hence the correction: in a ring of
    // 100 floats, write index 4 and delay 10 give -6, then 94.
    std::int64_t feedbackPosition = (writeIndex - feedbackDelay) % memoryLength;
    if (feedbackPosition < 0)
        feedbackPosition += memoryLength;
    // The filters' states, both channels side by side.
    __m128 highs = _mm_setr_ps(high[0], high[1], 0.0f, 0.0f);
    __m128 lows = _mm_setr_ps(low[0], low[1], 0.0f, 0.0f);
    __m128 bands = _mm_setr_ps(band[0], band[1], 0.0f, 0.0f);
    const __m128 feedback = _mm_set1_ps(feedbackGain);
    const __m128 highCoefficient = _mm_set1_ps(highCut);
    const __m128 lowCoefficient = _mm_set1_ps(lowCut);
    const __m128 wetGain = _mm_set1_ps(wet);
    const __m128 dryGain = _mm_set1_ps(dry);
    const __m128 offsetFloor = _mm_set1_ps(1e-8f);
    const auto run = [&](auto withFeedback) noexcept {
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            // The position points just past the frame to be stored, so 0 means that the last frame
            // of the ring is next. Frame 0 may have just been overwritten, so its copy is renewed.
            if (feedbackPosition <= 1)
            {
                refreshGuard();
                feedbackPosition = memoryLength;
            }
            // The cloud replaces what the memory held there, ahead of the input. Without
            // feedback that is a zero: the memory then waits on nothing the filters make.
            if constexpr (decltype(withFeedback)::value)
                storeFrame(m + feedbackPosition - 2, finiteOrZeroLanes(_mm_mul_ps(bands, feedback)));
            else
                storeFrame(m + feedbackPosition - 2, _mm_setzero_ps());

            writeIndex -= 2;
            if (writeIndex < 0)
            {
                writeIndex = memoryLength - 2;
                refreshGuard();
            }
            const __m128 input = _mm_setr_ps(in[0][i], in[1][i], 0.0f, 0.0f);
            // Adds to the cloud signal stored here earlier. A NaN or infinity goes in as zero,
            // since grains would replay it and the recursive filters would never lose it.
            storeFrame(m + writeIndex, _mm_add_ps(loadFrame(m + writeIndex), finiteOrZeroLanes(input)));
            if (writeIndex == 0)
                refreshGuard();

            // Ticks once per clock period, every 4800 samples at 10 Hz and 48 kHz.
            grainClock -= grainRate;
            if (grainClock < 0.0f)
            {
                grainClock += 1.0f;
                // Flips on every tick, even when no grain starts, so a skipped grain does not
                // shift the alternation of direction and delay.
                alternate = !alternate;
                // A slot still in use drops the new grain instead of cutting off the old one, and
                // stays next in line.
                if (probability > randomUnipolar() && grains[nextSlot].envelope <= 0.0f)
                {
                    startGrain(grains[nextSlot]);
                    // The mask steps through all slots only while maxGrains is a power of two.
                    nextSlot = (nextSlot + 1) & (maxGrains - 1);
                }
            }

            __m128 sum = offsetFloor;
            for (Grain& g : grains)
                if (g.envelope > 0.0f)
                    renderGrain(g, sum);

            // The tiny constant keeps the filter states out of denormal numbers when no grain
            // sounds.
            highs = _mm_add_ps(highs, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(sum, offsetFloor), highs), highCoefficient));
            lows = _mm_add_ps(lows, _mm_mul_ps(_mm_sub_ps(highs, lows), lowCoefficient));
            // What the slow filter follows is subtracted, which makes it a low cut. The result is
            // heard now and fed back on the next sample.
            bands = _mm_sub_ps(highs, lows);
            alignas(16) float result[4];
            _mm_store_ps(result, _mm_add_ps(_mm_mul_ps(bands, wetGain), _mm_mul_ps(input, dryGain)));
            // Both inputs were read before this point, so processing in place works.
            out[0][i] = result[0];
            out[1][i] = result[1];
            feedbackPosition -= 2;
        }
    };
    if (feedbackGain != 0.0f)
        run(std::true_type{});
    else
        run(std::false_type{});
    alignas(16) float states[3][4];
    _mm_store_ps(states[0], highs);
    _mm_store_ps(states[1], lows);
    _mm_store_ps(states[2], bands);
    for (int c = 0; c < 2; ++c)
    {
        high[c] = states[0][c];
        low[c] = states[1][c];
        // Kept because the next block's first sample feeds this value back.
        band[c] = states[2][c];
    }

    // While silent input still yields sound, for instance through feedback, the tail countdown
    // restarts, so the cloud is not cut off after one memory length.
    if (inputSilent && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
