/*
 * Runs a mono-fed plate reverb a frame or a block at a time. Input goes through runInput and four
 * diffusers into two tank halves that feed each other; taps on the tank's lines are then summed
 * and mixed with the dry frame. prepare comes first, since it sizes the lines and turns the stored
 * parameter values into coefficients for the rate. processFrame and processBlock advance the same
 * lines, filter states and modulation phase, so they can alternate on one stream. The block
 * versions reorder the work by stage, which holds only while no stage needs a sample the same
 * block has yet to write.
 */
#include "dsplib/effects/reverb/DattorroPlate.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dsplib/effects/reverb/ReverbMixLaw.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypePercent platePercentType;
const kxParameterTypeFloat plateMillisecondsType("%.1f", "ms", 0.0f, 200.0f);
const kxParameterTypeExp plateModRateType("Hz", nullptr, 0.05f, 5.0f);
const kxParameterTypeExp plateLowCutType("Hz", nullptr, 20.0f, 2000.0f);
const kxParameterTypeExp plateOctaveToneType("Hz", nullptr, 1000.0f, 16000.0f);

// Rows stand at the index of their DattorroPlate::Parameter, the octave rows last. setParameter
// scales the normalised values: 0.8333 becomes input diffusions of about 0.75 and 0.625, 0.7778 a
// decay diffusion of 0.70.
const kxParameterInfo plateParameters[DattorroPlate::NumParametersWithOctaves] = {
    {"Mix", "Mix", &platePercentType, nullptr, 0, 0, 0.3f, 0},
    {"PreDelay", "Pre-Delay", &plateMillisecondsType, nullptr, 1, 0, 0.05f, 0},
    {"Bandwidth", "Bandwidth", &platePercentType, nullptr, 2, 0, 1.0f, 0},
    {"InDiffusion", "Input Diffusion", &platePercentType, nullptr, 3, 0, 0.8333f, 0},
    {"Decay", "Decay", &platePercentType, nullptr, 4, 0, 0.5f, 0},
    {"TankDiffusion", "Decay Diffusion", &platePercentType, nullptr, 5, 0, 0.7778f, 0},
    {"Damping", "Damping", &platePercentType, nullptr, 6, 0, 0.2f, 0},
    {"ModRate", "Mod Rate", &plateModRateType, nullptr, 7, 0, 0.65f, 0},
    {"ModDepth", "Mod Depth", &platePercentType, nullptr, 8, 0, 0.5f, 0},
    {"Width", "Width", &platePercentType, nullptr, 9, 0, 1.0f, 0},
    {"LowCut", "Low Cut", &plateLowCutType, nullptr, 10, 0, 0.0f, 0},
    {"OctUp", "Octave Up", &platePercentType, nullptr, 11, 0, 0.0f, 0},
    {"OctDown", "Octave Down", &platePercentType, nullptr, 12, 0, 0.0f, 0},
    {"OctTone", "Octave Tone", &plateOctaveToneType, nullptr, 13, 0, 0.5f, 0},
};

// The figure's lengths at 29761 Hz, in the order of DattorroPlate::Line (the pre-delay
// is sized apart).
constexpr std::array<float, DattorroPlate::NumLines> referenceLengths{
    0.0f, 142.0f, 107.0f, 379.0f, 277.0f, 672.0f, 4453.0f, 1800.0f, 3720.0f, 908.0f, 4217.0f, 2656.0f, 3163.0f};

// The figure's scaling of the summed taps.
constexpr float outputGain = 0.6f;

constexpr float plateTwoPi = 6.283185307f;

/** A pole given at the reference rate, moved to rate with the same time constant. */
float poleAtRate(float referencePole, float rate) noexcept
{
    // A pole of 0 means no filtering and stays 0 at every rate. Otherwise the exponent shrinks as
    // the rate grows: 0.95 at twice the reference rate becomes 0.95^0.5, about 0.975.
    if (referencePole <= 0.0f)
        return 0.0f;
    return std::pow(referencePole, DattorroPlate::referenceRate / rate);
}

} // namespace

const kxParameterInfo* DattorroPlate::parameterTable() noexcept
{
    return plateParameters;
}

std::int32_t DattorroPlate::scaledLength(float referenceSamples, float rate) noexcept
{
    const float samples = std::round(referenceSamples * rate / referenceRate);
    // Written as a negation so that NaN also ends up at 1. Example: 142 reference samples at 48000
    // Hz give 229.02, so 229. Values too large for the cast give 1 as well.
    if (!(samples >= 1.0f))
        return 1;
    return samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 1;
}

// With extra 0 the size equals the delay, so tap(delay) lands on the very slot the next push
// overwrites. Users of such a line must therefore read before they push.
void DattorroPlate::CircularLine::prepare(std::int32_t nominal, std::int32_t extra)
{
    delay = nominal;
    size = nominal + extra;
    buffer.prepare(size, 0);
    write = 0;
}

void DattorroPlate::CircularLine::clear() noexcept
{
    if (buffer.data() != nullptr)
        std::fill_n(buffer.data(), size, 0.0f);
    write = 0;
}

void DattorroPlate::prepare(float rate)
{
    // Rates below 1000 Hz, from 1e7 Hz up, or NaN are refused. Zero sizes then make isPrepared
    // false, and a sampleRate of 0 lets setParameter fall back to the reference rate.
    const bool usable = rate >= 1000.0f && rate < 1.0e7f;
    sampleRate = usable ? rate : 0.0f;
    if (!usable)
    {
        for (CircularLine& l : lines)
        {
            l.size = 0;
            l.delay = 0;
            l.write = 0;
        }
        return;
    }
    const float scale = rate / referenceRate;
    // Room for the longest modulated read plus the neighbour that tapFractional interpolates with.
    // At 48000 Hz the excursion reaches 51.6 samples, so the room is 52 + 2 = 54.
    const auto excursionRoom = static_cast<std::int32_t>(std::ceil(maxExcursion * scale)) + 2;
    for (std::size_t i = 1; i < lines.size(); ++i)
    {
        const auto which = static_cast<Line>(i);
        const bool modulated = which == LeftModulatedAllpass || which == RightModulatedAllpass;
        lines[i].prepare(scaledLength(referenceLengths[i], rate), modulated ? excursionRoom : 0);
    }
    // The pre-delay reads 0 .. 200 ms behind the sample just written.
    const auto longest = static_cast<std::int32_t>(std::ceil(maxPreDelaySeconds * rate));
    // runInput pushes before it reads and adds 1 to the delay, so the furthest read is tap(longest
    // + 2); the 3 extra samples cover it.
    line(PreDelayLine).prepare(longest, 3);

    // The output taps of the figure, left and right, each within its line.
    leftTaps = {{{RightDelay1, 266.0f, 1.0f},
                 {RightDelay1, 2974.0f, 1.0f},
                 {RightAllpass, 1913.0f, -1.0f},
                 {RightDelay2, 1996.0f, 1.0f},
                 {LeftDelay1, 1990.0f, -1.0f},
                 {LeftAllpass, 187.0f, -1.0f},
                 {LeftDelay2, 1066.0f, -1.0f}}};
    // The mirror of leftTaps: each side takes four taps from the opposite half and subtracts three
    // from its own.
    rightTaps = {{{LeftDelay1, 353.0f, 1.0f},
                  {LeftDelay1, 3627.0f, 1.0f},
                  {LeftAllpass, 1228.0f, -1.0f},
                  {LeftDelay2, 2673.0f, 1.0f},
                  {RightDelay1, 2111.0f, -1.0f},
                  {RightAllpass, 335.0f, -1.0f},
                  {RightDelay2, 121.0f, -1.0f}}};
    // Runs after the lines are sized, because the clamp needs their delays. Rounding at low rates
    // could otherwise put an offset past the end of its line.
    for (auto* taps : {&leftTaps, &rightTaps})
        for (OutputTap& t : *taps)
            t.offset = std::clamp(scaledLength(t.referenceOffset, rate), 1, line(t.line).delay);

    // Before clear, which copies the pre-delay target into the current delay: the target must
    // already be in samples of the new rate, or the first frames would glide from a stale length.
    updateRateDependent();
    clear();
}

void DattorroPlate::clear() noexcept
{
    for (CircularLine& l : lines)
        l.clear();
    lowCutState = 0.0f;
    bandwidthState = 0.0f;
    dampLeft = 0.0f;
    dampRight = 0.0f;
    leftEnd = 0.0f;
    rightEnd = 0.0f;
    modPhase = 0.0f;
    preDelayNow = preDelayTarget;
}

void DattorroPlate::updateRateDependent() noexcept
{
    // Feeds the stored normalised values back through setParameter, which recomputes each
    // coefficient for the current rate. The values are already clamped, so this leaves them
    // unchanged.
    for (std::int32_t i = 0; i < NumPlateParameters; ++i)
        setParameter(i, values[static_cast<std::size_t>(i)]);
    // One-pole glide that covers about 63 % of a move in 30 ms; at 48000 Hz the coefficient is
    // about 0.0007.
    preDelayGlide = sampleRate > 0.0f ? 1.0f - std::exp(-1.0f / (0.03f * sampleRate)) : 1.0f;
}

void DattorroPlate::setParameter(std::int32_t index, float value) noexcept
{
    if (index < 0 || index >= NumPlateParameters)
        return;
    // Non-finite input becomes 0, since a NaN would pass through std::clamp and stay in the
    // coefficients and filter states.
    const float v = std::clamp(std::isfinite(value) ? value : 0.0f, 0.0f, 1.0f);
    values[static_cast<std::size_t>(index)] = v;
    // Before prepare only the values are kept; prepare applies them for its rate.
    const float rate = sampleRate > 0.0f ? sampleRate : referenceRate;
    switch (index)
    {
    case Mix:
        dry = ReverbMixLaw::quadraticDry(v);
        wet = ReverbMixLaw::quadraticWet(v);
        break;
    case PreDelay: preDelayTarget = v * maxPreDelaySeconds * rate; break;
    // runInput wants one minus the pole, so the figure's coefficient is turned into a pole, moved
    // to the rate and turned back. At full value the reference pole is 0.0005, at zero 0.95.
    case Bandwidth:
        // The figure's coefficient 0.05 .. 0.9995 at the reference rate.
        bandwidthCoefficient = 1.0f - poleAtRate(1.0f - (0.05f + 0.9495f * v), rate);
        break;
    case InputDiffusion:
        inputDiffusion1 = 0.9f * v;
        inputDiffusion2 = 0.75f * v;
        break;
    // The gain stays below 1, and each half applies it twice: after the damping and on the feed
    // from the other half. A value of 0.5 gives 0.495, and 0.495 + 0.15 is held at 0.5 for the
    // second allpass.
    case Decay:
        decay = 0.99f * v;
        // The figure ties the second tank allpass to the decay.
        decayDiffusion2 = std::clamp(decay + 0.15f, 0.25f, 0.5f);
        break;
    case DecayDiffusion: decayDiffusion1 = 0.9f * v; break;
    case Damping: damping = poleAtRate(0.95f * v, rate); break;
    case ModRate: modIncrement = plateModRateType.normalisedToValue(v) / rate; break;
    case ModDepth: excursion = maxExcursion * v * rate / referenceRate; break;
    case Width: width = v; break;
    // The cutoff is passed in cycles per sample and capped at 0.25, which takes effect when the
    // rate is below four times the cutoff, such as 2000 Hz at a rate under 8000 Hz.
    case LowCut:
        lowCutCoefficient = Q7Effect::onePoleCoefficient(std::min(plateLowCutType.normalisedToValue(v) / rate, 0.25f));
        break;
    default: break;
    }
}

// Relies on the order of DattorroPlate::Line: the half's other lines are found at first + 1 to
// first + 3. Both plain delays are tapped before they are pushed, because their size equals their
// delay. The modulated allpass takes its coefficient with the opposite sign to the other
// allpasses.
float DattorroPlate::runHalf(float x, Line first, float& dampState, float modulation) noexcept
{
    // The half's lines follow each other: modulated allpass, delay, allpass, delay.
    const auto at = static_cast<std::size_t>(first);
    CircularLine& modulated = lines[at];
    CircularLine& delay1 = lines[at + 1];
    CircularLine& decayAllpass = lines[at + 2];
    CircularLine& delay2 = lines[at + 3];

    x = allpassAt(modulated, x, -decayDiffusion1, static_cast<float>(modulated.delay) + excursion * modulation);
    const float delayed = delay1.tap(delay1.delay);
    delay1.push(x);
    dampState = delayed + damping * (dampState - delayed);
    x = allpass(decayAllpass, decay * dampState, decayDiffusion2);
    const float out = delay2.tap(delay2.delay);
    delay2.push(x);
    return out;
}

// Pushing first makes tap 1 the current sample, hence the + 1: a pre-delay of 0 returns the input
// itself. The low cut subtracts a low-passed copy, then the bandwidth low-pass smooths what is
// left.
float DattorroPlate::runInput(float input) noexcept
{
    // Pre-delay, gliding when it is moved so that it does not click.
    preDelayNow += preDelayGlide * (preDelayTarget - preDelayNow);
    CircularLine& pre = line(PreDelayLine);
    pre.push(input);
    float x = pre.tapFractional(std::clamp(preDelayNow, 0.0f, static_cast<float>(pre.delay)) + 1.0f);

    lowCutState += lowCutCoefficient * (x - lowCutState);
    x -= lowCutState;
    bandwidthState += bandwidthCoefficient * (x - bandwidthState);
    return bandwidthState;
}

// The read of data[r] must stay ahead of the write to data[w], as both are the same slot when size
// equals delay. Going strictly forward also keeps a block longer than the line correct, since
// later samples then read what earlier ones stored.
void DattorroPlate::allpassBlock(CircularLine& line, float* x, int n, float g) noexcept
{
    // allpass on each sample in turn, the line's positions held here: the tap at the
    // delay moves on with the write position.
    float* data = line.buffer.data();
    const std::int32_t size = line.size;
    std::int32_t w = line.write;
    std::int32_t r = w - line.delay;
    if (r < 0)
        r += size;
    for (int i = 0; i < n; ++i)
    {
        const float delayed = data[r];
        const float v = x[i] - g * delayed;
        data[w] = v;
        x[i] = delayed + g * v;
        w = w + 1 == size ? 0 : w + 1;
        r = r + 1 == size ? 0 : r + 1;
    }
    line.write = w;
}

// Returns no output: runHalvesBlock must read the ends of delay2 beforehand, because the last loop
// here overwrites them.
void DattorroPlate::runHalfBlock(const float* in, Line first, float& dampState, const float* modulation, int n) noexcept
{
    // runHalf on each sample in turn, a stage of the half at a time: each line is
    // touched by its own stage only.
    const auto at = static_cast<std::size_t>(first);
    CircularLine& modulated = lines[at];
    CircularLine& delay1 = lines[at + 1];
    CircularLine& decayAllpass = lines[at + 2];
    CircularLine& delay2 = lines[at + 3];
    float x[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        x[i] = allpassAt(modulated, in[i], -decayDiffusion1,
                         static_cast<float>(modulated.delay) + excursion * modulation[i]);
        const float delayed = delay1.tap(delay1.delay);
        delay1.push(x[i]);
        dampState = delayed + damping * (dampState - delayed);
        x[i] = decay * dampState;
    }
    allpassBlock(decayAllpass, x, n, decayDiffusion2);
    for (int i = 0; i < n; ++i)
        delay2.push(x[i]);
}

// Frame i would tap at the delay after i further pushes, which before those pushes is tap(delay -
// i). With a delay of 3163, frame 5 reads tap(3158). The offset stays at 1 or more because the
// delay is at least n.
void DattorroPlate::runHalvesBlock(const float* x, int n) noexcept
{
    // Each half hears the other's end of the sample before: what the other's last line
    // answers then, written at least a block ago, read here before either half runs.
    float leftOut[maxBlock];
    float rightOut[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        const CircularLine& leftLast = line(LeftDelay2);
        const CircularLine& rightLast = line(RightDelay2);
        leftOut[i] = leftLast.tap(leftLast.delay - i);
        rightOut[i] = rightLast.tap(rightLast.delay - i);
    }
    float modulation[maxBlock];
    float quadrature[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        // Sine and cosine keep the two halves a quarter cycle apart. One subtraction is enough to
        // wrap the phase, as the increment is at most 5 Hz over 1000 Hz.
        modulation[i] = std::sin(plateTwoPi * modPhase);
        quadrature[i] = std::cos(plateTwoPi * modPhase);
        modPhase += modIncrement;
        if (modPhase >= 1.0f)
            modPhase -= 1.0f;
    }
    float leftIn[maxBlock];
    float rightIn[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        // Frame 0 takes the ends left by the previous block or frame, later frames the end one
        // sample earlier, the same one-sample crossing as in runHalves.
        leftIn[i] = x[i] + decay * (i == 0 ? rightEnd : rightOut[i - 1]);
        rightIn[i] = x[i] + decay * (i == 0 ? leftEnd : leftOut[i - 1]);
    }
    runHalfBlock(leftIn, LeftModulatedAllpass, dampLeft, modulation, n);
    runHalfBlock(rightIn, RightModulatedAllpass, dampRight, quadrature, n);
    leftEnd = leftOut[n - 1];
    rightEnd = rightOut[n - 1];
}

// Each diffuser finishes the whole block before the next starts, which gives the same result as
// frame by frame because they share no state. The sum goes through finiteOrZero since a non-finite
// sample would keep circulating in the lines.
void DattorroPlate::diffuseBlock(const float* left, const float* right, int n, float* x) noexcept
{
    // The input's stages a block at a time: each has its own line and state.
    for (int i = 0; i < n; ++i)
        x[i] = runInput(Q7Effect::finiteOrZero(0.5f * (left[i] + right[i])));
    allpassBlock(line(Diffuser1), x, n, inputDiffusion1);
    allpassBlock(line(Diffuser2), x, n, inputDiffusion1);
    allpassBlock(line(Diffuser3), x, n, inputDiffusion2);
    allpassBlock(line(Diffuser4), x, n, inputDiffusion2);
}

void DattorroPlate::runHalves(float x) noexcept
{
    // The two halves, each fed by the other's end of the previous sample.
    const float modulation = std::sin(plateTwoPi * modPhase);
    const float quadrature = std::cos(plateTwoPi * modPhase);
    modPhase += modIncrement;
    if (modPhase >= 1.0f)
        modPhase -= 1.0f;

    // Both ends are stored only after both halves have run; updating leftEnd earlier would let the
    // right half hear the left one sample too soon.
    const float leftOut = runHalf(x + decay * rightEnd, LeftModulatedAllpass, dampLeft, modulation);
    const float rightOut = runHalf(x + decay * leftEnd, RightModulatedAllpass, dampRight, quadrature);
    leftEnd = leftOut;
    rightEnd = rightOut;
}

void DattorroPlate::processFrame(float& left, float& right, float tankFeed, float& wetMono) noexcept
{
    // Without lines the frame is left as it came, not even scaled by the mix.
    if (!isPrepared())
    {
        wetMono = 0.0f;
        return;
    }
    float x = runInput(Q7Effect::finiteOrZero(0.5f * (left + right)));
    x = allpass(line(Diffuser1), x, inputDiffusion1);
    x = allpass(line(Diffuser2), x, inputDiffusion1);
    x = allpass(line(Diffuser3), x, inputDiffusion2);
    x = allpass(line(Diffuser4), x, inputDiffusion2);
    finishFrame(left, right, x, tankFeed, wetMono);
}

// Needs a prepared plate; processFrame checks that before it calls. The taps are read after both
// halves have pushed, so an offset of 1 means this frame's own sample.
void DattorroPlate::finishFrame(float& left, float& right, float x, float tankFeed, float& wetMono) noexcept
{
    runHalves(x + (tankFeed + silenceOffset));

    float wetLeft = 0.0f;
    float wetRight = 0.0f;
    for (const OutputTap& t : leftTaps)
        wetLeft += t.sign * lines[static_cast<std::size_t>(t.line)].tap(t.offset);
    for (const OutputTap& t : rightTaps)
        wetRight += t.sign * lines[static_cast<std::size_t>(t.line)].tap(t.offset);
    wetLeft *= outputGain;
    wetRight *= outputGain;
    wetMono = ReverbMixLaw::widened(left, right, wetLeft, wetRight, dry, wet, width, left, right);
}

void DattorroPlate::addTap(const OutputTap& t, float* sums, int n) const noexcept
{
    // Frame i read the sample pushed t.offset pushes before its own push: the last
    // frame's at the write position, the first's n - 1 further back.
    const CircularLine& l = lines[static_cast<std::size_t>(t.line)];
    const float* data = l.buffer.data();
    // Example: size 100, write 10, offset 5 and n 8 give 10 - 5 - 7 = -2, so 98. The first run
    // copies 2 samples up to the end, the second 6 from index 0, ending at index 5, the last
    // frame's tap.
    std::int32_t at = l.write - t.offset - (n - 1);
    while (at < 0)
        at += l.size;
    for (int i = 0; i < n;)
    {
        const int run = std::min(n - i, l.size - at);
        for (int k = 0; k < run; ++k)
            sums[i + k] += t.sign * data[at + k];
        i += run;
        at += run;
        if (at == l.size)
            at = 0;
    }
}

void DattorroPlate::processBlock(float* left, float* right, int n, float* wetMono) noexcept
{
    // The local arrays hold maxBlock entries, and the assert is gone in builds with NDEBUG, so the
    // caller has to keep to the limit.
    assert(n >= 0 && n <= maxBlock);
    // A block's taps read back up to n - 1 frames before their own: lines too short
    // for that (at rates far below the usual) take the frames one by one.
    bool roomy = isPrepared();
    // At 1000 Hz the LeftAllpass tap at 1228 scales to 41 in a line of 60; a block of 64 would
    // need 105, so the frames go singly. An unprepared plate takes that path too.
    for (const auto* taps : {&leftTaps, &rightTaps})
        for (const OutputTap& t : *taps)
            roomy = roomy && t.offset + n <= lines[static_cast<std::size_t>(t.line)].size;
    // The halves' ends over the block are read before the halves run.
    roomy = roomy && line(LeftDelay2).delay >= n && line(RightDelay2).delay >= n;
    if (!roomy)
    {
        for (int i = 0; i < n; ++i)
            processFrame(left[i], right[i], 0.0f, wetMono[i]);
        return;
    }

    float x[maxBlock];
    diffuseBlock(left, right, n, x);
    // The same sum as in finishFrame with a tank feed of 0.
    for (int i = 0; i < n; ++i)
        x[i] += 0.0f + silenceOffset;
    // Has to finish before addTap, which counts back from the write positions at the end of the
    // block.
    runHalvesBlock(x, n);

    float wetLeft[maxBlock];
    float wetRight[maxBlock];
    std::fill_n(wetLeft, n, 0.0f);
    std::fill_n(wetRight, n, 0.0f);
    for (const OutputTap& t : leftTaps)
        addTap(t, wetLeft, n);
    for (const OutputTap& t : rightTaps)
        addTap(t, wetRight, n);
    for (int i = 0; i < n; ++i)
    {
        // left and right still hold the dry input up to here, and each frame is overwritten only
        // as it is mixed.
        wetMono[i] = ReverbMixLaw::widened(left[i], right[i], wetLeft[i] * outputGain, wetRight[i] * outputGain, dry,
                                           wet, width, left[i], right[i]);
    }
}

} // namespace Fenn::Q7M
