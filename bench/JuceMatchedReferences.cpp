/*
 * Times a set of stereo effects and one synthesiser voice put together from JUCE parts and plain
 * loops. Each benchmark prepares its filters, delay lines, LFOs and glides before the timed run,
 * then passes a lambda to runFrames, or to runBlocks where a part works on whole blocks; captured
 * locals hold the state between calls. The pitch benchmarks share two helpers: PitchTrackInput is
 * fed one sample per frame first, then one or more TrackedPitchShifter objects read it. Where
 * several reads share a delay line channel, one of them per frame moves the read position, to keep
 * step with the one push.
 */
#include "JuceMatchedReferences.h"

#include "JuceStereoBlocks.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using IirSection = juce::dsp::IIR::Filter<float>;
using IirCoefficients = juce::dsp::IIR::Coefficients<float>;
using PlainLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;
using LinearLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

/** A table oscillator of the given shape at hz, prepared for one channel. */
void prepareOscillator(juce::dsp::Oscillator<float>& oscillator, const benchmark::State& state, float hz)
{
    oscillator.prepare(referenceSpec(state));
    // The forced frequency takes effect at once instead of gliding there from the oscillator's old
    // value.
    oscillator.setFrequency(hz, true);
}

/**
 * The input a pitch tracker reads: the mono sum low-passed and kept every fourth sample in a
 * quarter-rate ring, a full-rate ring for the fine search, and the line the shifters read
 * their taps from.
 */
struct PitchTrackInput
{
    // Both sizes are powers of two, so the index masks can wrap. The searches look back at most
    // 198 kept samples and 815 full-rate ones, well within the two rings.
    static constexpr int quarterSize = 1024;
    static constexpr int fullSize = 4096;

    explicit PitchTrackInput(const benchmark::State& state) : line(8192)
    {
        antiAlias.coefficients = IirCoefficients::makeLowPass(static_cast<double>(state.range(0)), 2500.0);
        // reset sizes the filter's state to the order of its coefficients, so it follows their
        // assignment.
        antiAlias.reset();
        line.prepare(referenceSpec(state));
    }

    // Call it once per frame before the shifters run; their last read moves the line's read
    // position to match this push.
    void push(float x) noexcept
    {
        line.pushSample(0, x);
        fullWrite = (fullWrite + 1) & (fullSize - 1);
        full[static_cast<std::size_t>(fullWrite)] = x;
        // The filter has to see every sample, since it feeds back its own past; just its output is
        // thinned to one in four. Without it, content above an eighth of the rate would fold down
        // into the search.
        const float filtered = antiAlias.processSample(x);
        if (++phase == 4)
        {
            phase = 0;
            quarterWrite = (quarterWrite + 1) & (quarterSize - 1);
            quarter[static_cast<std::size_t>(quarterWrite)] = filtered;
        }
    }

    float quarterAt(int age) const noexcept
    {
        // Age 0 is the newest kept sample. The mask also wraps below zero: write position 3 and
        // age 5 give -2, which becomes 1022.
        return quarter[static_cast<std::size_t>((quarterWrite - age) & (quarterSize - 1))];
    }

    float fullAt(int age) const noexcept { return full[static_cast<std::size_t>((fullWrite - age) & (fullSize - 1))]; }

    IirSection antiAlias;
    std::array<float, quarterSize> quarter{};
    int quarterWrite = 0;
    std::array<float, fullSize> full{};
    int fullWrite = 0;
    int phase = 0;
    LinearLine line;
};

/**
 * A pitch shifter that follows the period of its input: every 256 samples a difference search
 * over the lags of 108..600 Hz on the quarter-rate ring (every second lag, then the lags around
 * each local minimum), with the fine search the nine full-rate lags around the best, and per
 * sample two crossfaded taps of the full-rate line one period wide.
 */
struct TrackedPitchShifter
{
    // Twelve semitones give a ratio of 2, seven about 1.498 and minus five about 0.749.
    TrackedPitchShifter(float semitones, bool fine) : ratio(std::exp2(semitones / 12.0f)), fineSearch(fine) {}

    /** The mean difference of the quarter-rate input with itself lag samples later. */
    static float difference(const PitchTrackInput& input, int lag) noexcept
    {
        // Spreads the terms over one lag at a nearly constant cost: lag 18 gives stride 1 and 18
        // terms, lag 102 stride 6 and 17 terms. Dividing by the number of terms afterwards keeps
        // different lags comparable.
        const int stride = std::max(1, lag / 16);
        const int terms = std::max(1, lag / stride);
        float sum = 0.0f;
        for (int t = 0; t < terms; ++t)
            sum += std::abs(input.quarterAt(t * stride) - input.quarterAt(t * stride + lag));
        return sum / static_cast<float>(terms);
    }

    /** The mean difference of the full-rate input with itself lag samples later, over one lag. */
    static float fullDifference(const PitchTrackInput& input, int lag) noexcept
    {
        float sum = 0.0f;
        for (int t = 0; t < lag; ++t)
            sum += std::abs(input.fullAt(t) - input.fullAt(t + lag));
        return sum / static_cast<float>(lag);
    }

    // Sets period to the lag at which the input best matches itself. The coarse pass compares
    // quarter-rate samples, the optional fine pass full-rate ones. If no local minimum turns up,
    // best keeps lowestLag and the coarse result is 4 * 18 = 72 full-rate samples.
    void track(const PitchTrackInput& input) noexcept
    {
        // Every second lag; around each local minimum, its neighbours.
        int best = lowestLag;
        float bestDifference = 1e30f;
        // Equal start values keep the first lag from passing as a minimum before it has been
        // measured.
        float before = 1e30f, previous = 1e30f;
        for (int lag = lowestLag; lag <= highestLag; lag += 2)
        {
            const float d = difference(input, lag);
            // A minimum shows one step late: at lag 40 the dip is at 38, so 37, 38 and 39 are
            // tried, and the value for 38 is already in previous. The strict comparison below
            // leaves the shorter lag in place on a tie.
            if (previous < before && previous < d)
                for (const int near : {lag - 3, lag - 2, lag - 1})
                {
                    const float n = near == lag - 2 ? previous : difference(input, near);
                    if (n < bestDifference)
                    {
                        bestDifference = n;
                        best = near;
                    }
                }
            before = previous;
            previous = d;
        }
        int lag = 4 * best;
        if (fineSearch)
        {
            // The full-rate lags within four of the coarse one.
            float smallest = 1e30f;
            // The coarse lag is known to one kept sample, that is four full-rate ones, so best =
            // 50 has 196 to 204 measured again.
            for (int near = 4 * best - 4; near <= 4 * best + 4; ++near)
            {
                const float d = fullDifference(input, near);
                if (d < smallest)
                {
                    smallest = d;
                    lag = near;
                }
            }
        }
        period = static_cast<float>(lag);
    }

    /** One sample; last: the last read of the line in this frame moves its read point. */
    float process(PitchTrackInput& input, bool last) noexcept
    {
        // The countdown starts at 0, so the first call tracks at once and replaces the initial
        // period before it is used.
        if (--countdown <= 0)
        {
            countdown = 256;
            track(input);
        }
        // The delay shrinks by ratio - 1 samples a frame, so the tap reads ratio times as fast as
        // the line is written. With ratio 2 and period 200 the phase gains 0.005 a frame and wraps
        // after 200. A ratio below 1 runs it backwards, and floor brings -0.01 back to 0.99.
        phase += (ratio - 1.0f) / period;
        phase -= std::floor(phase);
        const float other = phase < 0.5f ? phase + 0.5f : phase - 0.5f;
        // A wrap moves the tap by one whole period, where a periodic input repeats. The 2 samples
        // keep the tap behind the newest input.
        const float a = input.line.popSample(0, 2.0f + (1.0f - phase) * period, false);
        const float b = input.line.popSample(0, 2.0f + (1.0f - other) * period, last);
        // Zero where the tap behind a jumps, at phase 0, and one halfway round, so the jump is
        // silent while the other tap carries the sound. The two weights add up to 1.
        const float weight = 1.0f - std::abs(2.0f * phase - 1.0f);
        return a * weight + b * (1.0f - weight);
    }

    static constexpr int lowestLag = 18;   // 600 Hz at a quarter of 44.1 kHz
    static constexpr int highestLag = 102; // 108 Hz
    float ratio;
    bool fineSearch;
    float period = 400.0f;
    float phase = 0.0f;
    int countdown = 0;
};

} // namespace

// A reverb of 16 recirculating lines. A frame reads the pre-delayed input and the lines, damps and
// mixes the line outputs, and then writes them back with new input, in that order because the
// mixing needs the outputs of all lines. The result is the reverb alone, without the dry input.
void benchmarkJuceFeedbackDelayNetwork16(benchmark::State& state)
{
    constexpr int lines = 16;
    // Distinct primes, so the lines' echoes rarely fall together; the longest stays under the
    // capacity of 4096.
    constexpr std::array<int, lines> lengths{1031, 1123, 1217, 1327, 1433, 1531, 1627, 1733,
                                             1831, 1931, 2029, 2131, 2237, 2339, 2437, 2539};
    const double rate = static_cast<double>(state.range(0));
    PlainLine network(4096);
    network.prepare(referenceSpec(state, lines));
    PlainLine preDelay(4096);
    preDelay.prepare(referenceSpec(state, 2));
    juce::dsp::FirstOrderTPTFilter<float> damping;
    damping.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    damping.setCutoffFrequency(6000.0f);
    damping.prepare(referenceSpec(state, lines));
    std::array<IirSection, 4> shelves;
    for (int c = 0; c < 2; ++c)
    {
        shelves[static_cast<std::size_t>(2 * c)].coefficients = IirCoefficients::makeLowShelf(rate, 200.0, 0.7f, 1.2f);
        shelves[static_cast<std::size_t>(2 * c + 1)].coefficients =
            IirCoefficients::makeHighShelf(rate, 5000.0, 0.7f, 0.8f);
    }
    for (auto& shelf : shelves)
        shelf.reset();
    std::array<float, lines> feedback{};
    std::array<float, lines> mixed{};
    // t is tan(22.5°), about 0.414. One butterfly then rotates its pair and scales it by
    // 1/cos(22.5°), about 1.082. Four passes give 1.373, and the 0.35 on the way back brings the
    // loop to about 0.48, so the tail dies away.
    const float t = std::tan(0.25f * juce::MathConstants<float>::pi * 0.5f);
    runFrames(state, [&](float& left, float& right) {
        preDelay.pushSample(0, left);
        preDelay.pushSample(1, right);
        const float inLeft = preDelay.popSample(0, 441.0f);
        const float inRight = preDelay.popSample(1, 441.0f);
        float accLeft = 0.0f, accRight = 0.0f;
        for (int k = 0; k < lines; ++k)
        {
            // The main output and two taps out of every line, as a tapped line has.
            const auto length = static_cast<float>(lengths[static_cast<std::size_t>(k)]);
            // The two taps leave the read position where it is; the full-length read below moves
            // it once, to match this frame's push.
            accLeft += network.popSample(k, 0.37f * length, false);
            accRight += network.popSample(k, 0.61f * length, false);
            const float out = damping.processSample(k, network.popSample(k, length));
            mixed[static_cast<std::size_t>(k)] = out;
            // Odd lines go left and even ones right, the same split by which the input is fed in
            // below.
            accLeft += (k & 1) != 0 ? out : 0.0f;
            accRight += (k & 1) != 0 ? 0.0f : out;
        }
        // Four butterfly passes mix the lines, each rotated by the diffusion angle.
        for (int stride = 8; stride >= 1; stride /= 2)
            for (int k = 0; k < lines; ++k)
                if ((k & stride) == 0)
                {
                    // Lines whose index differs by stride form a pair. After strides 8, 4, 2 and 1
                    // every line holds a share of all 16.
                    const float a = mixed[static_cast<std::size_t>(k)];
                    const float b = mixed[static_cast<std::size_t>(k + stride)];
                    mixed[static_cast<std::size_t>(k)] = a - t * b;
                    mixed[static_cast<std::size_t>(k + stride)] = t * a + b;
                }
        for (int k = 0; k < lines; ++k)
        {
            feedback[static_cast<std::size_t>(k)] = 0.35f * mixed[static_cast<std::size_t>(k)];
            network.pushSample(k, feedback[static_cast<std::size_t>(k)] + ((k & 1) != 0 ? inLeft : inRight));
        }
        left = shelves[1].processSample(shelves[0].processSample(accLeft));
        right = shelves[3].processSample(shelves[2].processSample(accRight));
    });
}

// Sums two oscillators with glided levels, their product and noise, and filters the sum sample by
// sample in double precision. A ladder then runs over the whole block, because its public process
// takes a block. The mono voice is added on top of what the block already holds.
void benchmarkJuceTwoOscillatorVoice(benchmark::State& state)
{
    const auto pi = juce::MathConstants<float>::pi;
    // Per oscillator a sine, a square and a saw from 128-point tables.
    std::array<juce::dsp::Oscillator<float>, 6> oscillators{
        juce::dsp::Oscillator<float>{[](float x) { return std::sin(x); }, 128},
        juce::dsp::Oscillator<float>{[](float x) { return x < 0.0f ? -1.0f : 1.0f; }, 128},
        juce::dsp::Oscillator<float>{[pi](float x) { return x / pi; }, 128},
        juce::dsp::Oscillator<float>{[](float x) { return std::sin(x); }, 128},
        juce::dsp::Oscillator<float>{[](float x) { return x < 0.0f ? -1.0f : 1.0f; }, 128},
        juce::dsp::Oscillator<float>{[pi](float x) { return x / pi; }, 128}};
    for (auto& oscillator : oscillators)
        prepareOscillator(oscillator, state, 261.63f);
    // The two frequencies and the four levels of each oscillator glide, as the voice's do.
    std::array<juce::SmoothedValue<float>, 10> glides;
    for (auto& glide : glides)
    {
        glide.reset(static_cast<double>(state.range(0)), 0.02);
        glide.setCurrentAndTargetValue(0.5f);
    }
    // Slots 0 and 1 are the frequencies in Hz; slots 2 to 9 are the eight levels and keep the 0.5
    // given above.
    glides[0].setCurrentAndTargetValue(261.63f);
    glides[1].setCurrentAndTargetValue(392.0f);
    juce::Random random(1);
    juce::dsp::StateVariableTPTFilter<double> stateVariable;
    stateVariable.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    stateVariable.setCutoffFrequency(2000.0);
    stateVariable.setResonance(1.0);
    stateVariable.prepare(referenceSpec(state));
    juce::dsp::LadderFilter<float> ladder;
    ladder.prepare(referenceSpec(state));
    ladder.setMode(juce::dsp::LadderFilterMode::LPF24);
    ladder.setCutoffFrequencyHz(1500.0f);
    ladder.setResonance(0.3f);
    juce::AudioBuffer<float> voice(1, juceBenchBlockSize);
    float triangle1 = 0.0f, triangle2 = 0.0f;
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        float* mono = voice.getWritePointer(0);
        for (int i = 0; i < juceBenchBlockSize; ++i)
        {
            const float f1 = glides[0].getNextValue();
            const float f2 = glides[1].getNextValue();
            for (int k = 0; k < 3; ++k)
            {
                // The flag makes the oscillator take the glide's value at once; without it the
                // oscillator's own smoothing would lag behind.
                oscillators[static_cast<std::size_t>(k)].setFrequency(f1, true);
                oscillators[static_cast<std::size_t>(k + 3)].setFrequency(f2, true);
            }
            std::array<float, 8> levels;
            for (std::size_t k = 0; k < levels.size(); ++k)
                levels[k] = glides[k + 2].getNextValue();
            const float sine1 = oscillators[0].processSample(0.0f);
            const float square1 = oscillators[1].processSample(0.0f);
            const float saw1 = oscillators[2].processSample(0.0f);
            const float sine2 = oscillators[3].processSample(0.0f);
            const float square2 = oscillators[4].processSample(0.0f);
            const float saw2 = oscillators[5].processSample(0.0f);
            // The triangle integrates the square.
            triangle1 = 0.999f * triangle1 + 0.02f * square1;
            // The leak of 0.001 stops an offset from building up. At 48000 half a cycle of 392 Hz
            // is about 61 samples, so the ramp covers about 61 * 0.02 = 1.2 from end to end.
            triangle2 = 0.999f * triangle2 + 0.02f * square2;
            const float o1 = levels[0] * square1 + levels[1] * saw1 + levels[2] * triangle1 + levels[3] * sine1;
            const float o2 = levels[4] * square2 + levels[5] * saw2 + levels[6] * triangle2 + levels[7] * sine2;
            const float premix = 0.5f * o1 + 0.5f * o2 + 0.2f * o1 * o2 + 0.1f * (2.0f * random.nextFloat() - 1.0f);
            const auto filtered = stateVariable.processSample(0, 0.5 * static_cast<double>(premix));
            // The sines skip the state-variable filter and join the rest in front of the ladder.
            mono[i] = static_cast<float>(filtered) + 0.1f * sine1 + 0.1f * sine2;
        }
        juce::dsp::AudioBlock<float> audio(voice);
        ladder.process(juce::dsp::ProcessContextReplacing<float>(audio));
        for (int c = 0; c < 2; ++c)
            block.addFrom(c, 0, voice, 0, 0, juceBenchBlockSize, 0.5f);
    });
}

// One voice shifted up a semitone, with the fine search on. Both channels get the same shifted
// mono signal, and no dry part remains.
void benchmarkJucePitchVoice(benchmark::State& state)
{
    PitchTrackInput input(state);
    TrackedPitchShifter shifter(1.0f, true);
    IirSection shelf;
    shelf.coefficients = IirCoefficients::makeHighShelf(static_cast<double>(state.range(0)), 3000.0, 0.7f, 1.2f);
    shelf.reset();
    runFrames(state, [&](float& left, float& right) {
        input.push(shelf.processSample(0.5f * (left + right)));
        // As the sole reader of the line, this shifter moves the read position itself.
        const float sung = shifter.process(input, true);
        left = sung;
        right = sung;
    });
}

// Four shifted voices share one input, so a frame has one push and four process calls. Their
// countdowns start together, which puts the four period searches in the same frame, once in 256.
void benchmarkJuceFourPitchVoices(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    PitchTrackInput input(state);
    std::array<TrackedPitchShifter, 4> shifters{TrackedPitchShifter(4.0f, false), TrackedPitchShifter(7.0f, false),
                                                TrackedPitchShifter(-5.0f, false), TrackedPitchShifter(12.0f, false)};
    // Delays in samples. The loop pushes before it reads, so a delay of 0 returns the sample just
    // written.
    constexpr std::array<float, 4> delays{0.0f, 441.0f, 882.0f, 1323.0f};
    constexpr std::array<float, 4> pans{0.2f, 0.8f, 0.35f, 0.65f};
    PlainLine voiceDelays(static_cast<int>(rate));
    voiceDelays.prepare(referenceSpec(state, 4));
    std::array<IirSection, 6> bands;
    for (int c = 0; c < 2; ++c)
    {
        bands[static_cast<std::size_t>(3 * c)].coefficients = IirCoefficients::makePeakFilter(rate, 8000.0, 0.7f, 1.2f);
        bands[static_cast<std::size_t>(3 * c + 1)].coefficients =
            IirCoefficients::makePeakFilter(rate, 1000.0, 0.7f, 0.9f);
        bands[static_cast<std::size_t>(3 * c + 2)].coefficients =
            IirCoefficients::makePeakFilter(rate, 200.0, 0.7f, 1.1f);
    }
    for (auto& band : bands)
        band.reset();
    runFrames(state, [&](float& left, float& right) {
        input.push(0.5f * (left + right));
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int v = 0; v < 4; ++v)
        {
            const auto n = static_cast<std::size_t>(v);
            // The fourth voice alone moves the shared read position; moving it earlier would make
            // the voices after it read one sample off.
            voiceDelays.pushSample(v, shifters[n].process(input, v == 3));
            const float sung = voiceDelays.popSample(v, delays[n]);
            sumLeft += (1.0f - pans[n]) * sung;
            sumRight += pans[n] * sung;
        }
        for (int b = 0; b < 3; ++b)
        {
            // Sections 0 to 2 are the left channel's chain and 3 to 5 the right's, so the same b
            // picks the same curve on both sides.
            sumLeft = bands[static_cast<std::size_t>(b)].processSample(sumLeft);
            sumRight = bands[static_cast<std::size_t>(b + 3)].processSample(sumRight);
        }
        left = 0.7f * left + 0.7f * sumLeft;
        right = 0.7f * right + 0.7f * sumRight;
    });
}

// Four read heads on one mono line, drifting at slightly different speeds, make detuned copies.
// The rising zero crossings of a band-passed input give the period, which sets how far a head
// jumps back when it comes too close to the write position.
void benchmarkJuceFourDoubles(benchmark::State& state)
{
    constexpr int doubles = 4;
    const double rate = static_cast<double>(state.range(0));
    LinearLine ring(static_cast<int>(0.2 * rate));
    ring.prepare(referenceSpec(state));
    juce::dsp::StateVariableTPTFilter<float> tracker;
    tracker.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    tracker.setCutoffFrequency(250.0f);
    tracker.prepare(referenceSpec(state));
    // Each double's delay and pitch wander with an LFO of its own, moved every 32 frames.
    std::vector<juce::dsp::Oscillator<float>> wander;
    for (int d = 0; d < 2 * doubles; ++d)
    {
        wander.emplace_back([](float x) { return std::sin(x); }, 128);
        prepareOscillator(wander.back(), state, 0.3f + 0.1f * static_cast<float>(d));
    }
    std::array<float, doubles> heads{400.0f, 700.0f, 1000.0f, 1300.0f};
    std::array<float, doubles> deviations{};
    std::array<float, doubles> fades{};
    float previous = 0.0f, sinceCrossing = 0.0f, period = 200.0f;
    int tick = 0;
    runFrames(state, [&](float& left, float& right) {
        // tick starts at 0, so the first frame updates; setting it to 31 then gives an update
        // every 32 frames.
        if (--tick < 0)
        {
            tick = 31;
            for (int d = 0; d < doubles; ++d)
            {
                const auto n = static_cast<std::size_t>(d);
                // Even oscillators give a speed offset in samples per frame, odd ones nudge the
                // head by up to 4 samples. An offset of 0.002 raises the pitch by about 3.5 cents.
                deviations[n] = 0.002f * wander[2 * n].processSample(0.0f);
                heads[n] += 4.0f * wander[2 * n + 1].processSample(0.0f);
            }
        }
        const float mono = 0.5f * (left + right);
        const float band = tracker.processSample(0, mono);
        // A crossing 40 frames or less after the last accepted one does not end the count. The
        // count restarts before the increment below, so a crossing 200 frames later reads exactly
        // 200.
        if (previous < 0.0f && band >= 0.0f && sinceCrossing > 40.0f)
        {
            period = sinceCrossing;
            sinceCrossing = 0.0f;
        }
        previous = band;
        sinceCrossing += 1.0f;
        ring.pushSample(0, mono);
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int d = 0; d < doubles; ++d)
        {
            const auto n = static_cast<std::size_t>(d);
            // The head is a delay, so a positive offset shortens it and it runs towards the write
            // position. Below 200 samples it goes back by one period, to a matching point of a
            // periodic waveform.
            heads[n] -= deviations[n];
            if (heads[n] < 200.0f)
                heads[n] += period;
            // Climbs to 1 in 256 steps and starts again from 0 on the frame after.
            fades[n] = fades[n] < 1.0f ? fades[n] + 1.0f / 256.0f : 0.0f;
            // The head and the one a period away, crossfaded as a head jumps.
            const float a = ring.popSample(0, heads[n], false);
            // Eight reads share the line in a frame, and the last one moves the read position.
            const float b = ring.popSample(0, heads[n] + period, d == doubles - 1);
            const float sung = b + fades[n] * (a - b);
            sumLeft += ((d & 1) != 0 ? 0.15f : 0.85f) * sung;
            sumRight += ((d & 1) != 0 ? 0.85f : 0.15f) * sung;
        }
        left = 0.7f * left + 0.7f * sumLeft;
        right = 0.7f * right + 0.7f * sumRight;
    });
}

// Crushes the band between 200 and 8000 Hz as read back from a short random delay, and lets the
// envelope of the louder channel set how much of the band is replaced.
void benchmarkJuceBandBitCrusher(benchmark::State& state)
{
    using OnePole = juce::dsp::FirstOrderTPTFilter<float>;
    OnePole lowpass, highpass, dc, wet;
    lowpass.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowpass.setCutoffFrequency(8000.0f);
    highpass.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    highpass.setCutoffFrequency(200.0f);
    dc.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    dc.setCutoffFrequency(10.0f);
    wet.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    wet.setCutoffFrequency(12000.0f);
    // One filter object serves both channels and keeps its state by channel index, so the index
    // passed must go with the signal.
    for (OnePole* filter : {&lowpass, &highpass, &dc, &wet})
        filter->prepare(referenceSpec(state, 2));
    juce::dsp::BallisticsFilter<float> follower;
    follower.setAttackTime(1.0f);
    follower.setReleaseTime(100.0f);
    follower.prepare(referenceSpec(state));
    // Glitches: the band heard again from a short line.
    PlainLine glitch(4096);
    glitch.prepare(referenceSpec(state, 2));
    juce::Random random(1);
    std::array<float, 2> held{};
    std::array<float, 2> phases{};
    float period = 4.0f, glitchDelay = 1000.0f;
    const float scale = 255.0f;
    int countdown = 0;
    runFrames(state, [&](float& left, float& right) {
        if (--countdown <= 0)
        {
            countdown = 32;
            // The hold period stays between 3 and 4 frames and the delay between 800 and 1200
            // samples, inside the line's 4096.
            period = 3.0f + random.nextFloat();
            glitchDelay = 800.0f + 400.0f * random.nextFloat();
        }
        const float amount = std::min(1.0f, follower.processSample(0, std::max(std::abs(left), std::abs(right))));
        for (int c = 0; c < 2; ++c)
        {
            float& data = c == 0 ? left : right;
            const auto n = static_cast<std::size_t>(c);
            const float band = highpass.processSample(c, lowpass.processSample(c, data));
            glitch.pushSample(c, band);
            const float repeated = glitch.popSample(c, glitchDelay);
            // A fractional period is kept on average: with 3.5 the phase goes 2.5, 1.5, 0.5, then
            // -0.5 becomes 3, so holds of 3 and 4 frames take turns.
            phases[n] -= 1.0f;
            if (phases[n] < 0.0f)
            {
                phases[n] += period;
                // Truncation works towards zero on both sides: 0.1 gives 25.98 and so 25 steps,
                // -0.1 gives -25.02 and so -25.
                held[n] = std::trunc(repeated * scale + 0.48f) / scale;
            }
            const float crushed = wet.processSample(c, dc.processSample(c, held[n]));
            // Adding the difference swaps the band for its crushed form and leaves the rest of the
            // signal as it was. An amount of 0 makes half of the swap, an amount of 1 the whole.
            data += (0.5f + 0.5f * amount) * (crushed - band);
        }
    });
}

// Holds and quantises both channels on one shared clock, so their samples are taken in the same
// frame. The hold period follows an LFO and a slowly falling peak of the input.
void benchmarkJuceBitCrusher(benchmark::State& state)
{
    juce::dsp::FirstOrderTPTFilter<float> dc;
    dc.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    dc.setCutoffFrequency(10.0f);
    dc.prepare(referenceSpec(state, 2));
    juce::dsp::Oscillator<float> lfo([](float x) { return std::sin(x); }, 128);
    prepareOscillator(lfo, state, 0.5f);
    std::array<float, 2> held{};
    float phase = 0.0f, period = 4.0f, peak = 0.0f;
    const float scale = 127.0f;
    int countdown = 0;
    runFrames(state, [&](float& left, float& right) {
        peak = std::max(0.999f * peak, std::abs(left + right));
        if (--countdown <= 0)
        {
            countdown = 32;
            // The LFO alone gives 2 to 6 frames and the peak can just add to that, so the period
            // stays well above zero.
            period = 4.0f + 2.0f * lfo.processSample(0.0f) + peak;
        }
        phase -= 1.0f;
        if (phase < 0.0f)
        {
            phase += period;
            // The cast cuts towards zero after 0.5 is added: 0.1 becomes 13 steps, -0.1 becomes
            // -12. The 10 Hz high-pass below takes out a steady offset left by this.
            held[0] = static_cast<float>(static_cast<int>(left * scale + 0.5f)) / scale;
            held[1] = static_cast<float>(static_cast<int>(right * scale + 0.5f)) / scale;
        }
        left += 0.5f * (dc.processSample(0, held[0]) - left);
        right += 0.5f * (dc.processSample(1, held[1]) - right);
    });
}

// Adds rumble, crackle, clicks, hiss and a 50 Hz hum to the input. The input's envelope scales
// them all, so the bed fades out when the input does.
void benchmarkJuceNoiseBed(benchmark::State& state)
{
    using OnePole = juce::dsp::FirstOrderTPTFilter<float>;
    const double rate = static_cast<double>(state.range(0));
    // Rumble and crackle low-passes, then per channel a resonance, a presence and two shelves.
    std::array<IirSection, 10> sections;
    // Slots 0 and 1 serve the mono parts; channel c then owns 2 + 4c to 5 + 4c, which makes 2 to 5
    // left and 6 to 9 right.
    sections[0].coefficients = IirCoefficients::makeLowPass(rate, 80.0);
    sections[1].coefficients = IirCoefficients::makeLowPass(rate, 4000.0);
    for (std::size_t c = 0; c < 2; ++c)
    {
        sections[2 + 4 * c].coefficients = IirCoefficients::makePeakFilter(rate, 1500.0, 2.0f, 2.0f);
        sections[3 + 4 * c].coefficients = IirCoefficients::makePeakFilter(rate, 3000.0, 0.7f, 1.4f);
        sections[4 + 4 * c].coefficients = IirCoefficients::makeHighShelf(rate, 5000.0, 0.7f, 0.8f);
        sections[5 + 4 * c].coefficients = IirCoefficients::makeLowShelf(rate, 200.0, 0.7f, 1.2f);
    }
    for (auto& section : sections)
        section.reset();
    // The envelope's and the rumble's high-passes, the hiss and crackle low-passes, the hum's high-pass.
    OnePole highpasses, lowpasses;
    // The channels are used as separate mono filters with one cutoff: 0 for the envelope, 1 for
    // the rumble, 2 for the hum.
    highpasses.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    highpasses.setCutoffFrequency(30.0f);
    highpasses.prepare(referenceSpec(state, 3));
    // Channels 0 and 1 take the hiss with its clicks, 2 and 3 the same two signals again after
    // their peak sections.
    lowpasses.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    lowpasses.setCutoffFrequency(6000.0f);
    lowpasses.prepare(referenceSpec(state, 4));
    juce::dsp::BallisticsFilter<float> follower;
    follower.setAttackTime(1.0f);
    follower.setReleaseTime(200.0f);
    follower.prepare(referenceSpec(state));
    PlainLine crackleDelay(64);
    crackleDelay.prepare(referenceSpec(state));
    juce::Random random(1);
    float hum = 0.0f;
    const auto humStep = static_cast<float>(50.0 / rate);
    runFrames(state, [&](float& left, float& right) {
        const float level = std::abs(left) + 3.0f * std::abs(right);
        const float envelope = std::min(1.0f, follower.processSample(0, highpasses.processSample(0, level)));
        std::array<float, 6> draws;
        // Six numbers are drawn whether or not a click falls, so a frame uses the same share of
        // the random sequence either way.
        for (float& draw : draws)
            draw = random.nextFloat();
        const float noise = 0.01f * envelope;
        const float rumble = highpasses.processSample(1, sections[0].processSample((2.0f * draws[0] - 1.0f) * noise));
        const float crackle = sections[1].processSample((2.0f * draws[1] - 1.0f) * noise);
        crackleDelay.pushSample(0, crackle);
        const float echoed = crackleDelay.popSample(0, 23.0f);
        // True in one frame out of a hundred on average. The crackle enters the two sides with
        // opposite signs, so a click differs between left and right.
        const bool click = draws[2] < 0.01f;
        const float clickLeft = click ? draws[3] * (echoed + crackle) : 0.0f;
        const float clickRight = click ? draws[3] * (echoed - crackle) : 0.0f;
        const float hissLeft = lowpasses.processSample(0, (2.0f * draws[4] - 1.0f) * noise + clickLeft);
        const float hissRight = lowpasses.processSample(1, (2.0f * draws[5] - 1.0f) * noise + clickRight);
        hum += humStep;
        if (hum > 1.0f)
            hum -= 1.0f;
        // hum runs from 0 to 1: 0 gives -1, 0.25 gives 0, 0.5 gives 1, and 1 is back at -1.
        const float triangle = highpasses.processSample(2, hum <= 0.5f ? 4.0f * hum - 1.0f : 3.0f - 4.0f * hum);
        const float both = rumble + 0.001f * triangle * envelope;
        const float pinkLeft =
            lowpasses.processSample(2, sections[3].processSample(sections[2].processSample(hissLeft)));
        const float pinkRight =
            lowpasses.processSample(3, sections[7].processSample(sections[6].processSample(hissRight)));
        // The shelves work on the bed alone, low shelf first; the input itself passes unfiltered.
        left += sections[4].processSample(sections[5].processSample(pinkLeft + both));
        right += sections[8].processSample(sections[9].processSample(pinkRight + both));
    });
}

// Multiplies each channel by a fast gain, a slow gain and a gate. A random drift scales the depth,
// and its slope and the two rates are drawn anew every 22050 frames.
void benchmarkJuceTwoLfoTremolo(benchmark::State& state)
{
    // The fast and the slow LFO, each read for the left channel and, offset, for the right.
    std::vector<juce::dsp::Oscillator<float>> lfos;
    for (const float hz : {6.0f, 6.0f, 0.7f, 0.7f})
    {
        lfos.emplace_back([](float x) { return std::sin(x); }, 128);
        prepareOscillator(lfos.back(), state, hz);
    }
    // Depth, drop-out amount, the two rates, the stereo offset, the balance and a gate.
    std::array<juce::SmoothedValue<float>, 7> glides;
    for (auto& glide : glides)
    {
        glide.reset(static_cast<double>(state.range(0)), 0.05);
        glide.setCurrentAndTargetValue(0.5f);
    }
    juce::Random random(1);
    float drift = 1.0f, driftSlope = 0.0f;
    int driftCountdown = 0, rateCountdown = 0;
    runFrames(state, [&](float& left, float& right) {
        if (--driftCountdown <= 0)
        {
            driftCountdown = 22050;
            // The slope is measured from the present drift, so the target between 0.7 and 1 is
            // reached just at the next draw. From drift 1 a draw of 0.5 aims at 0.85.
            driftSlope = (1.0f - 0.3f * random.nextFloat() - drift) / 22050.0f;
            glides[2].setTargetValue(5.0f + 2.0f * random.nextFloat());
            glides[3].setTargetValue(0.5f + 0.4f * random.nextFloat());
        }
        drift += driftSlope;
        std::array<float, 7> values;
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = glides[k].getNextValue();
        if (--rateCountdown <= 0)
        {
            rateCountdown = 32;
            // Without the force flag the oscillators glide to the new rate themselves, so updating
            // it every 32 frames makes no audible step in speed.
            lfos[0].setFrequency(values[2]);
            lfos[1].setFrequency(values[2]);
            lfos[2].setFrequency(values[3]);
            lfos[3].setFrequency(values[3]);
        }
        // The balance shares one depth between the LFOs: fast and slow add up to depth times
        // drift.
        const float fast = values[0] * values[5] * drift;
        const float slow = values[0] * (1.0f - values[5]) * drift;
        // An lfo of 1 gives a gain of 1 and -1 gives 1 - amp, so amp 0.25 swings between 0.75 and
        // 1.
        const auto gain = [](float amp, float lfo) { return 1.0f - amp + amp * std::max(0.5f * lfo + 0.5f, 0.0f); };
        const float gate = 1.0f - values[1] + values[1] * values[6];
        left *= gain(fast, lfos[0].processSample(0.0f)) * gain(slow, lfos[2].processSample(0.0f)) * gate;
        right *= gain(fast, lfos[1].processSample(values[4])) * gain(slow, lfos[3].processSample(values[4])) * gate;
    });
}

// Reads eight evenly spaced taps from one mono line, band-passes them and pans them from left to
// right. A ninth read at the longest delay feeds the line again.
void benchmarkJuceEightFilteredTaps(benchmark::State& state)
{
    constexpr int taps = 8;
    const double rate = static_cast<double>(state.range(0));
    const auto master = static_cast<float>(0.5 * rate);
    LinearLine line(static_cast<int>(2.0 * rate));
    line.prepare(referenceSpec(state));
    juce::dsp::FirstOrderTPTFilter<float> lowCut, highCut;
    lowCut.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    lowCut.setCutoffFrequency(40.0f);
    lowCut.prepare(referenceSpec(state));
    highCut.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    highCut.setCutoffFrequency(12000.0f);
    highCut.prepare(referenceSpec(state));
    juce::dsp::StateVariableTPTFilter<float> filters;
    filters.setType(juce::dsp::StateVariableTPTFilterType::bandpass);
    filters.setCutoffFrequency(1500.0f);
    filters.setResonance(1.0f);
    filters.prepare(referenceSpec(state, taps));
    float feedback = 0.0f;
    runFrames(state, [&](float& left, float& right) {
        // Uses the feedback from the previous frame, because this frame's value is read from the
        // line after the push.
        line.pushSample(0, 0.5f * (left + right) + feedback);
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int k = 0; k < taps; ++k)
        {
            // At 48000 master is 24000, so the taps sit at 3000, 6000 and so on up to 24000.
            const float delay = master * static_cast<float>(k + 1) / static_cast<float>(taps);
            // k picks a filter channel, so the taps share their coefficients but not their state.
            const float tap = 0.5f * filters.processSample(k, line.popSample(0, delay, false));
            const float pan = static_cast<float>(k) / static_cast<float>(taps - 1);
            sumLeft += (1.0f - pan) * tap;
            sumRight += pan * tap;
        }
        // This read moves the read position that the tap reads left alone. The factor of 0.5 makes
        // the repeats die away.
        feedback = 0.5f * highCut.processSample(0, lowCut.processSample(0, line.popSample(0, master)));
        left += 0.33f * (sumLeft - left);
        right += 0.33f * (sumRight - right);
    });
}

// Reads each channel at a delay swept by a fast and a slow LFO, and adds the product of the input
// and the delayed signal, high-passed and compressed, as a second wet part.
void benchmarkJuceDoubleVibrato(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    LinearLine lines(static_cast<int>(rate));
    lines.prepare(referenceSpec(state, 2));
    // Fast and slow per channel, the right ones read later in phase.
    std::vector<juce::dsp::Oscillator<float>> lfos;
    for (const float hz : {8.0f, 8.0f, 0.8f, 0.8f})
    {
        lfos.emplace_back([](float x) { return std::sin(x); }, 128);
        prepareOscillator(lfos.back(), state, hz);
    }
    // The two rates, their stereo offsets, the depth, the mix and the cross-product gains.
    std::array<juce::SmoothedValue<float>, 8> glides;
    for (auto& glide : glides)
    {
        glide.reset(rate, 0.05);
        glide.setCurrentAndTargetValue(0.5f);
    }
    juce::dsp::FirstOrderTPTFilter<float> crossHighPass;
    crossHighPass.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    crossHighPass.setCutoffFrequency(100.0f);
    crossHighPass.prepare(referenceSpec(state, 2));
    juce::dsp::Compressor<float> compressor;
    compressor.setThreshold(-20.0f);
    compressor.setRatio(4.0f);
    compressor.prepare(referenceSpec(state, 2));
    juce::Random random(1);
    int wanderCountdown = 0;
    runFrames(state, [&](float& left, float& right) {
        if (--wanderCountdown <= 0)
        {
            wanderCountdown = 4410;
            // Slot 0 is the fast rate, 1 the slow rate and 4 the depth. The other five slots get
            // no new target and stay at 0.5.
            glides[0].setTargetValue(7.0f + 2.0f * random.nextFloat());
            glides[1].setTargetValue(0.6f + 0.4f * random.nextFloat());
            glides[4].setTargetValue(0.8f + 0.2f * random.nextFloat());
        }
        std::array<float, 8> values;
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = glides[k].getNextValue();
        // k / 2 gives oscillators 0 and 1 the fast rate and 2 and 3 the slow one.
        for (std::size_t k = 0; k < lfos.size(); ++k)
            lfos[k].setFrequency(values[k / 2], true);
        // At full depth the half sweeps are 20 and 40 samples, together the centre delay of 60, so
        // the left delay cannot go below 0.
        const float fastHalf = 20.0f * values[4], slowHalf = 40.0f * values[4];
        const float delayLeft = 60.0f + fastHalf * lfos[0].processSample(0.0f) + slowHalf * lfos[2].processSample(0.0f);
        const float delayRight =
            60.0f + fastHalf * lfos[1].processSample(values[2]) + slowHalf * lfos[3].processSample(values[3]);
        lines.pushSample(0, left);
        lines.pushSample(1, right);
        const float readLeft = lines.popSample(0, delayLeft);
        const float readRight = lines.popSample(1, delayRight);
        // The product of two signals holds the sums and differences of their frequencies. The 100
        // Hz high-pass takes out the constant part and weakens the slow differences, then the
        // compressor reins in the gain of 12 * 0.5 = 6.
        const float crossLeft =
            compressor.processSample(0, crossHighPass.processSample(0, left * readLeft) * 12.0f * values[7]);
        const float crossRight =
            compressor.processSample(1, crossHighPass.processSample(1, right * readRight) * 12.0f * values[7]);
        left += values[5] * (readLeft * values[6] + crossLeft - left);
        right += values[5] * (readRight * values[6] + crossRight - right);
    });
}

// One mono line is read about a second back. What it plays makes both outputs and the feedback;
// the mix and the feedback are then clipped, filtered and recorded. The bandwidth filter's
// channels 0 to 3 are record, feedback, left and right.
void benchmarkJuceTapeEcho(benchmark::State& state)
{
    using Splitter = juce::dsp::LinkwitzRileyFilter<double>;
    const double rate = static_cast<double>(state.range(0));
    LinearLine tape(static_cast<int>(4.0 * rate));
    tape.prepare(referenceSpec(state));
    // Record, feedback and the two outputs, as the bandwidth of a tape path.
    Splitter bandwidth;
    bandwidth.setType(juce::dsp::LinkwitzRileyFilterType::lowpass);
    bandwidth.setCutoffFrequency(9000.0);
    bandwidth.prepare({rate, static_cast<juce::uint32>(juceBenchBlockSize), 4});
    juce::dsp::FirstOrderTPTFilter<float> lowCuts;
    lowCuts.setType(juce::dsp::FirstOrderTPTFilterType::highpass);
    lowCuts.setCutoffFrequency(200.0f);
    lowCuts.prepare(referenceSpec(state, 3));
    juce::Random random(1);
    const auto distance = static_cast<float>(0.25 * 4.0 * rate);
    float flutter = 1.0f, feedback = 0.0f;
    runFrames(state, [&](float& left, float& right) {
        // flutter goes 1% of the way to a new target in each frame and so stays within 0.998 and
        // 1.002: at 48000 the read point strays at most 96 samples to either side.
        flutter += (1.0f + 0.002f * (2.0f * random.nextFloat() - 1.0f) - flutter) * 0.01f;
        const float played = tape.popSample(0, distance * flutter);
        const auto outLeft = static_cast<float>(bandwidth.processSample(2, 0.5 * static_cast<double>(played)));
        const auto outRight = static_cast<float>(bandwidth.processSample(3, 0.5 * static_cast<double>(played)));
        // These writes come before the record stage, which reads left and right again, so the echo
        // just mixed out is recorded too, next to the feedback.
        left = 0.7f * left + lowCuts.processSample(0, outLeft);
        right = 0.7f * right + lowCuts.processSample(1, outRight);
        // The record stage: a soft clip of the input and the filtered feedback.
        const float x = std::clamp(0.5f * (left + right) + feedback - 0.3f, -1.0f, 1.0f);
        const float x2 = x * x;
        // x = 1 gives 0.9004. The shift of -0.3 above makes the curve lopsided and leaves an
        // offset even in silence, which channel 2 of the low cuts takes out before the tape.
        const float clipped = x - 0.1025f * x2 * x + 0.002914f * x2 * x2 * x;
        tape.pushSample(
            0, lowCuts.processSample(2, static_cast<float>(bandwidth.processSample(0, static_cast<double>(clipped)))));
        feedback = 0.5f * static_cast<float>(bandwidth.processSample(1, static_cast<double>(played)));
    });
}

// Feeds high-passed input into one line per channel, reads two swept taps from each, lifts their
// treble and mixes them in.
void benchmarkJuceFourVoiceChorus(benchmark::State& state)
{
    constexpr int voices = 4;
    const double rate = static_cast<double>(state.range(0));
    std::array<IirSection, 4> filters; // per channel the low cut, then the treble lift
    for (std::size_t c = 0; c < 2; ++c)
    {
        filters[c].coefficients = IirCoefficients::makeHighPass(rate, 80.0);
        filters[2 + c].coefficients = IirCoefficients::makeHighShelf(rate, 6000.0, 0.7f, 1.3f);
    }
    for (auto& filter : filters)
        filter.reset();
    LinearLine lines(static_cast<int>(0.1 * rate));
    lines.prepare(referenceSpec(state, 2));
    // One LFO read at four phases: four oscillators a quarter cycle apart.
    std::vector<juce::dsp::Oscillator<float>> lfos;
    for (int v = 0; v < voices; ++v)
    {
        lfos.emplace_back([](float x) { return std::sin(x); }, 128);
        prepareOscillator(lfos.back(), state, 0.5f);
        for (int skip = 0; skip < v * 22050; skip += 32)
            lfos.back().processSample(0.0f);
    }
    std::array<float, voices> delays{}, steps{};
    delays.fill(441.0f);
    int countdown = 0;
    runFrames(state, [&](float& left, float& right) {
        if (--countdown <= 0)
        {
            countdown = 32;
            // The step spreads the way to the new target over the 32 frames up to the next update,
            // so the delay glides between 241 and 641 samples without jumps.
            for (std::size_t v = 0; v < voices; ++v)
                steps[v] = (441.0f + 200.0f * lfos[v].processSample(0.0f) - delays[v]) / 32.0f;
        }
        const float highLeft = filters[0].processSample(left);
        const float highRight = filters[1].processSample(right);
        lines.pushSample(0, highLeft);
        lines.pushSample(1, highRight);
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int v = 0; v < voices; ++v)
        {
            const auto n = static_cast<std::size_t>(v);
            delays[n] += steps[n];
            // Each channel keeps its own read position, so two reads have to move one: v = 2 is
            // the last on the left line and v = 3 the last on the right.
            const bool last = v >= voices - 2;
            if ((v & 1) == 0)
                sumLeft += lines.popSample(0, delays[n], last);
            else
                sumRight += lines.popSample(1, delays[n], last);
        }
        const float wetLeft = filters[2].processSample(sumLeft);
        const float wetRight = filters[3].processSample(sumRight);
        // No width gain is applied in between, so mid + side gives wetLeft back and mid - side
        // gives wetRight.
        const float mid = 0.5f * (wetLeft + wetRight), side = 0.5f * (wetLeft - wetRight);
        // Taking away the high-passed input, not the whole input, leaves what lies below the 80 Hz
        // cut at full level in the output.
        left += 0.5f * (mid + side - highLeft);
        right += 0.5f * (mid - side - highRight);
    });
}

// Turns each channel into a square-like wave that follows its loudness: the sign comes from a
// smoothed copy, the size from an envelope. The work is done on a copy, so the dry block is intact
// when the wet signal is added to it.
void benchmarkJuceDiodeSquare(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    // In: two high-pass sections; out: a high-pass and a low-pass.
    std::array<JuceStereoSection, 4> sections;
    sections[0].state = IirCoefficients::makeHighPass(rate, 200.0);
    sections[1].state = IirCoefficients::makeHighPass(rate, 200.0);
    sections[2].state = IirCoefficients::makeHighPass(rate, 100.0);
    sections[3].state = IirCoefficients::makeLowPass(rate, 6000.0);
    for (auto& section : sections)
        section.prepare(specFor(state));
    // At twice the rate: the smoothed polarity and the envelope of each channel.
    const juce::dsp::ProcessSpec twice{2.0 * rate, static_cast<juce::uint32>(2 * juceBenchBlockSize), 2};
    juce::dsp::FirstOrderTPTFilter<float> polarity;
    polarity.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    polarity.setCutoffFrequency(2000.0f);
    polarity.prepare(twice);
    juce::dsp::BallisticsFilter<float> envelope;
    envelope.setAttackTime(1.0f);
    envelope.setReleaseTime(50.0f);
    envelope.prepare(twice);
    std::array<float, 2> previous{};
    juce::AudioBuffer<float> wet(2, juceBenchBlockSize);
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        // The flag lets the buffer keep its memory, so the copy need not allocate inside the timed
        // loop.
        wet.makeCopyOf(block, true);
        juce::dsp::AudioBlock<float> audio(wet);
        const juce::dsp::ProcessContextReplacing<float> context(audio);
        sections[0].process(context);
        sections[1].process(context);
        for (int c = 0; c < 2; ++c)
        {
            float* data = wet.getWritePointer(c);
            for (int i = 0; i < juceBenchBlockSize; ++i)
            {
                float sum = 0.0f;
                // Doubles the rate with a midpoint: previous 0.2 and current 0.6 give 0.4, then
                // 0.6. The envelope and polarity filters were prepared for twice the rate, so both
                // values have to pass through them.
                for (const float x : {0.5f * (previous[static_cast<std::size_t>(c)] + data[i]), data[i]})
                {
                    const float level = envelope.processSample(c, x);
                    sum += polarity.processSample(c, x) >= 0.0f ? level : -level;
                }
                // Saved before the input sample is overwritten, and kept across blocks so that the
                // first midpoint of a block is right too.
                previous[static_cast<std::size_t>(c)] = data[i];
                // The mean of the two fast results is the one sample kept.
                data[i] = 0.5f * sum;
            }
        }
        sections[2].process(context);
        sections[3].process(context);
        for (int c = 0; c < 2; ++c)
            block.addFrom(c, 0, wet, c, 0, juceBenchBlockSize, 0.5f);
    });
}

// A quarter-second stereo echo. The input is partly crossed between the sides on its way in, and
// the repeats are damped, summed and limited before they go round again.
void benchmarkJuceDampedStereoEcho(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    LinearLine lines(static_cast<int>(0.5 * rate) + 2);
    lines.prepare(referenceSpec(state, 2));
    juce::dsp::FirstOrderTPTFilter<float> damping;
    damping.setType(juce::dsp::FirstOrderTPTFilterType::lowpass);
    damping.setCutoffFrequency(3000.0f);
    damping.prepare(referenceSpec(state, 4));
    juce::SmoothedValue<float> mix;
    mix.reset(rate, 0.05);
    mix.setCurrentAndTargetValue(0.5f);
    // The half sample puts the read between two stored samples, 12000.5 at 48000, so the
    // interpolation blends two neighbours there.
    const auto delay = static_cast<float>(0.25 * rate) + 0.5f;
    float fedLeft = 0.0f, fedRight = 0.0f;
    runFrames(state, [&](float& left, float& right) {
        const float inLeft = 0.75f * left + 0.25f * right;
        const float inRight = 0.25f * left + 0.75f * right;
        lines.pushSample(0, inLeft + fedLeft);
        lines.pushSample(1, inRight + fedRight);
        const float echoLeft = lines.popSample(0, delay);
        const float echoRight = lines.popSample(1, delay);
        // Channels 0 and 1 in series give the left echo two poles of damping; 2 and 3 do the same
        // on the right.
        const float dampedLeft = damping.processSample(1, damping.processSample(0, echoLeft));
        const float dampedRight = damping.processSample(3, damping.processSample(2, echoRight));
        // Equal channels come back at 0.49 of their level, so the echo dies away, and the limit
        // holds a loud one at ±2. Both sides get the same sum, so a difference between the
        // channels does not recirculate.
        fedLeft = juce::jlimit(-2.0f, 2.0f, 0.245f * dampedLeft + 0.245f * dampedRight);
        fedRight = juce::jlimit(-2.0f, 2.0f, 0.245f * dampedRight + 0.245f * dampedLeft);
        const float wet = mix.getNextValue();
        left += wet * (echoLeft - left);
        right += wet * (echoRight - right);
    });
}

// Folds the block in place with a triangle-shaped curve and mixes the result with the input at a
// wet share of one half.
void benchmarkJuceWaveFolder(benchmark::State& state)
{
    juce::dsp::WaveShaper<float, float (*)(float)> folder{[](float x) {
        // u comes to x + 0.25. The distance to the nearest whole number then gives a triangle that
        // repeats every 1: x = 0 gives 0, 0.25 gives 1, 0.5 is back at 0, and -0.25 gives -1.
        const float u = 4.0f * x * 0.25f + 0.25f;
        return (std::abs(u - std::round(u)) - 0.25f) * 4.0f;
    }};
    folder.prepare(specFor(state));
    juce::dsp::DryWetMixer<float> mixer;
    mixer.prepare(specFor(state));
    mixer.setWetMixProportion(0.5f);
    runBlocks(state, [&](juce::AudioBuffer<float>& block) {
        juce::dsp::AudioBlock<float> audio(block);
        // The dry copy has to be taken first, since the folder overwrites the same block.
        mixer.pushDrySamples(audio);
        folder.process(juce::dsp::ProcessContextReplacing<float>(audio));
        mixer.mixWetSamples(audio);
    });
}
