#include "dsplib/effects/reverb/EconomyReverb.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/reverb/InStretches.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp economyTimeType("s", nullptr, 0.2f, 10.0f);
using EffectParameterTypes::percentType;

const kxParameterInfo economyParameters[EconomyReverb::NumParameters] = {
    {"PreDelay", "Pre-Delay", &TankReverbEffect::preDelayType(), nullptr, 0, 0, 0.2f, 0},
    {"Time", "Time", &economyTimeType, nullptr, 1, 0, 0.5f, 0},
    {"LowCut", "Low Cut", &TankReverbEffect::lowCutType(), nullptr, 2, 0, 0.35f, 0},
    {"HighCut", "High Cut", &TankReverbEffect::highCutType(), nullptr, 3, 0, 0.75f, 0},
    {"Damping", "Damping", &percentType, nullptr, 4, 0, 0.4f, 0},
    {"Size", "Size", &percentType, nullptr, 5, 0, 0.6f, 0},
    {"Width", "Width", &percentType, nullptr, 6, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 7, 0, 0.25f, 0},
};

// The four lengths of the largest room in milliseconds: no two share a ratio near a
// small fraction, so their echoes never line up into a flutter.
constexpr float economyLineMilliseconds[EconomyReverb::numLines] = {41.3f, 50.9f, 61.7f, 73.1f};
constexpr float economySmallestSize = 0.25f;
constexpr float economyMaxLengthSlope = 0.1f;

// The two input allpasses: a click becomes a short cluster before the lines hear it.
constexpr DiffuserStage economyDiffusion[] = {DiffuserStage::milliseconds(4.77f, 5.33f),
                                              DiffuserStage::milliseconds(1.61f, 1.93f)};
constexpr float economyDiffusionGain = 0.62f;

// The swung allpass every loop runs through, at the largest room in milliseconds (it
// scales and glides with the room as the lines do), and its gain. Its length swings over
// a span below that, a little over five cents of pitch at its fastest.
constexpr float economySwungMilliseconds = 14.3f;
constexpr float economySwungGain = 0.4f;
constexpr float economySwingSpanMilliseconds = 0.8f;
constexpr float economySwingHz = 1.3f;
// Each loop's own short allpass, at every size: no two of a simple ratio.
constexpr float economyFixedMilliseconds[EconomyReverb::numLines] = {2.53f, 3.67f, 5.63f, 4.79f};
constexpr float economyFixedGain = 0.6f;

// The frequency at which Damping's treble decay is set: high enough to leave the mids
// alone, low enough to lie below Nyquist at every rate the reverb is built for.
constexpr float economyDampingHz = 5000.0f;

constexpr float economyInputGain = 0.5f;
constexpr float economyOutputGain = 0.5f;

/**
    The pole b of a one-pole low-pass (1 - b) / (1 - b z^-1) whose gain at cos w is r
    (0 < r <= 1): the root in [0, 1) of (1 - r²) b² - 2 (1 - r² cos w) b + (1 - r²) = 0.
*/
float poleForGain(float r, float cosW) noexcept
{
    const double r2 = static_cast<double>(r) * static_cast<double>(r);
    const double a = 1.0 - r2;
    if (a < 1e-9)
        return 0.0f;
    const double b = 2.0 * (1.0 - r2 * static_cast<double>(cosW));
    const double pole = (b - std::sqrt(std::max(b * b - 4.0 * a * a, 0.0))) / (2.0 * a);
    return static_cast<float>(std::clamp(pole, 0.0, 0.995));
}

} // namespace

EconomyReverb::EconomyReverb(kxDSP_Parent* parent_, kxStreamInfo* info)
    : TankReverbEffect(parent_, info, {PreDelay, LowCut, HighCut, Width, Mix})
{
    initParameters(economyParameters, NumParameters, NumParameters);
    if (info != nullptr)
        setStreamInfo(info);
}

EconomyReverb::~EconomyReverb() = default;

void EconomyReverb::prepareFor(float rate)
{
    diffuser.prepare(economyDiffusion, static_cast<int>(std::size(economyDiffusion)), rate);
    diffuser.setGain(economyDiffusionGain);
    const float longestMs = *std::max_element(std::begin(economyLineMilliseconds), std::end(economyLineMilliseconds));
    longestLine = static_cast<std::int32_t>(std::ceil(longestMs * 0.001f * rate)) + 1;
    lines.prepare(longestLine);
    // The interpolator reads a frame beyond the swung length.
    const auto longestSwung = static_cast<std::int32_t>(std::ceil(economySwungMilliseconds * 0.001f * rate)) + 1;
    swungAllpasses.prepare(longestSwung + 1);
    std::int32_t longestFixed = 2;
    for (std::size_t k = 0; k < numLines; ++k)
    {
        fixedDelays[k] =
            std::max(2, static_cast<std::int32_t>(std::round(economyFixedMilliseconds[k] * 0.001f * rate)));
        longestFixed = std::max(longestFixed, fixedDelays[k]);
    }
    fixedAllpasses.prepare(longestFixed);
    longestAllpasses = longestSwung + longestFixed;
    // The swing's phase turns once in 2^32.
    swingStep = static_cast<std::uint32_t>(std::lround(4294967296.0 * economySwingHz / rate));
    swingDepth = 0.5f * economySwingSpanMilliseconds * 0.001f * rate;
    lengthGlideCoefficient = Tamber::Dsp::OnePoleGlide::coefficientFor(150.0f, rate);
}

void EconomyReverb::clearTail() noexcept
{
    diffuser.clear();
    lines.clear();
    swungAllpasses.clear();
    fixedAllpasses.clear();
    dampState = Lines(0.0f);
    interpolated = Lines(0.0f);
    swingPhase = 0;
    delays = targetDelays;
    for (std::size_t k = 0; k < numLines; ++k)
        wholeDelays[k] = static_cast<std::int32_t>(delays[k]) - 1;
    lengthsGliding = false;
    updateLoop();
}

void EconomyReverb::applyTankParameter(std::int64_t index, float v)
{
    (void)v;
    if (index == Size)
        updateLengths();
    else if (index == Time || index == Damping)
        updateLoop();
}

void EconomyReverb::updateLengths() noexcept
{
    const float scale = economySmallestSize + (1.0f - economySmallestSize) * unitValue(getParameter(Size));
    for (std::size_t k = 0; k < numLines; ++k)
        targetDelays[k] = std::clamp(std::round(economyLineMilliseconds[k] * scale * 0.001f * sampleRate), 2.0f,
                                     static_cast<float>(longestLine));
    lengthsGliding = delays != targetDelays;
    updateLoop();
}

void EconomyReverb::updateLoop() noexcept
{
    const float seconds = economyTimeType.normalisedToValue(unitValue(getParameter(Time)));
    // The treble's decay time as a share of the mids': 1 at no damping, a seventh at full.
    const float trebleShare = 1.0f - (6.0f / 7.0f) * unitValue(getParameter(Damping));
    const float cosW = std::cos(6.2831853f * std::min(economyDampingHz, 0.35f * sampleRate) / sampleRate);
    const float meanSwing = swingDepth;
    alignas(16) float g[numLines];
    alignas(16) float b[numLines];
    for (std::size_t k = 0; k < numLines; ++k)
    {
        // A loop's length: its line, the swung allpass in the middle of its swing and its
        // own allpass (an allpass delays by its length on average over the frequencies).
        const float loop = std::max(delays[k], 1.0f) + swungLength() - meanSwing + static_cast<float>(fixedDelays[k]);
        // A fall of 60 dB in `seconds` over the loop: 10^(-3 length / (seconds x rate)) a pass.
        g[k] = std::pow(10.0f, -3.0f * loop / (seconds * sampleRate));
        gains[k] = g[k];
        // Over the treble's shorter time each pass must lose g^(1 / share); the
        // low-pass supplies what the gain does not.
        b[k] = poleForGain(std::pow(g[k], 1.0f / trebleShare - 1.0f), cosW);
    }
    lineGains = Lines::load(g);
    damping = Lines::load(b);
    dampingFeed = Lines(1.0f) - damping;
}

std::array<float, EconomyReverb::numLines> EconomyReverb::lineDelays() const noexcept
{
    return delays;
}

std::int64_t EconomyReverb::samplesOnTheirWay() const noexcept
{
    return static_cast<std::int64_t>(std::ceil(preDelay.longest())) + longestLine + longestAllpasses;
}

void EconomyReverb::glideLengths() noexcept
{
    // A one-pole glide whose pace is held to a tenth of a sample per sample: the room
    // grows or shrinks within about half a second, its echoes bent by at most 10 %.
    const Lines target = Lines::load(targetDelays.data());
    const Lines before = Lines::load(delays.data());
    const Lines step = (target - before) * Lines(1.0f - lengthGlideCoefficient);
    const Lines now = before + min(max(step, Lines(-economyMaxLengthSlope)), Lines(economyMaxLengthSlope));
    now.store(delays.data());
    bool arrived = true;
    for (std::size_t k = 0; k < numLines; ++k)
        arrived = arrived && std::fabs(delays[k] - targetDelays[k]) < 0.01f;
    if (arrived)
    {
        delays = targetDelays;
        lengthsGliding = false;
    }
    for (std::size_t k = 0; k < numLines; ++k)
        wholeDelays[k] = static_cast<std::int32_t>(delays[k]) - 1;
}

float EconomyReverb::swungLength() const noexcept
{
    // A share of the first line's length, so it scales and glides with it.
    return delays[0] * (economySwungMilliseconds / economyLineMilliseconds[0]);
}

template <bool Gliding>
void EconomyReverb::runLines(Frame* x, int n) noexcept
{
    // The lines are read for a whole stretch before any of it is written back, so a
    // stretch is never longer than the shortest line (a gliding one may shorten by a
    // tenth of a frame a frame); only the lowest rates and smallest rooms need shorter.
    const float shortest = *std::min_element(delays.begin(), delays.end());
    const int most = std::clamp(static_cast<int>(shortest) - (Gliding ? 8 : 0), 1, maxRun);
    for (int start = 0; start < n; start += most)
        runLineStretch<Gliding>(x + start, std::min(most, n - start));
}

template <bool Gliding>
void EconomyReverb::runLineStretch(Frame* x, int n) noexcept
{
    // Each stage over the stretch in turn, as the rest of the reverb runs: a frame then
    // waits only on the one before it in the same stage, not on the whole loop. What
    // the stages keep from frame to frame lives in locals, the rings' places among
    // them, which the stores into the rings would otherwise make them read back.
    alignas(16) float loop[maxRun][numLines]; // the loops' values between the stages
    alignas(16) float swungFrames[maxRun + 3];
    auto line = lines.cursor();

    // The lines, and each loop's own allpass.
    {
        auto fixed = fixedAllpasses.cursor();
        alignas(16) std::int32_t fixedBack[numLines];
        for (std::size_t k = 0; k < numLines; ++k)
            fixedBack[k] = fixedDelays[k] - 1;
        auto fixedPlaces = fixed.placesOf(fixedBack);
        auto linePlaces = line.placesOf(wholeDelays.data());
        const Lines g(economyFixedGain);
        for (int i = 0; i < n; ++i)
        {
            // Each line's output: the value stored its length ago (the last store was one frame ago).
            Lines v;
            if constexpr (Gliding)
            {
                glideLengths();
                // Frame i is read i frames after the stretch's start, from where the cursor stands.
                alignas(16) float back[numLines];
                for (std::size_t k = 0; k < numLines; ++k)
                    back[k] = delays[k] - 1.0f - static_cast<float>(i);
                v = line.gatherFractional(back);
                swungFrames[i] = swungLength();
            }
            else
            {
                v = line.gatherAt(linePlaces);
                linePlaces = line.followingPlaces(linePlaces);
            }
            const Lines held = fixed.gatherAt(fixedPlaces);
            fixedPlaces = fixed.followingPlaces(fixedPlaces);
            const Lines in = flushedTiny(v - g * held);
            fixed.write(in);
            (held + g * in).storeAligned(loop[i]);
        }
        fixedAllpasses.keep(fixed);
        if constexpr (!Gliding)
            std::fill(swungFrames, swungFrames + n, swungLength());
        // The lanes beyond the stretch that the next stage works out and leaves unused.
        std::fill(swungFrames + n, swungFrames + n + 3, swungFrames[n - 1]);
    }

    // The swung allpass, one length on every line (whole frames read at once). Where it
    // reads is worked out four frames at a time: its swing, a parabola on each half of
    // its way, rounds off like a sine; its phase counts in whole numbers, which wrap exactly.
    // It is read between samples by a first-order allpass interpolator, which loses no
    // treble however often the sound passes it: whole frames N and a part of 0.5 .. 1.5
    // beyond, so that the interpolator's pole stays within a third of the circle's
    // middle and its ringing short.
    alignas(16) float etas[maxRun + 3];
    alignas(16) std::int32_t wholes[maxRun + 3];
    {
        using Phases = VSimd<std::int32_t, 4>;
        const std::uint32_t step = swingStep;
        const std::uint32_t at = swingPhase;
        // Frame i's phase, as a signed whole number of -2^31 .. 2^31 for -1 .. 1.
        Phases phases(static_cast<std::int32_t>(at + step), static_cast<std::int32_t>(at + 2 * step),
                      static_cast<std::int32_t>(at + 3 * step), static_cast<std::int32_t>(at + 4 * step));
        const Lines one(1.0f);
        const Lines depth(swingDepth);
        for (int i = 0; i < n; i += 4)
        {
            const Lines place = toFloat(phases) * Lines(1.0f / 2147483648.0f);
            phases = phases + Phases(static_cast<std::int32_t>(4 * step));
            const Lines swing = Lines(4.0f) * place * (one - abs(place));
            const Lines length = max(Lines::loadAligned(swungFrames + i) - depth * (one + swing), Lines(1.5f));
            const Lines whole = truncate(length - Lines(0.5f));
            truncateToInt(length - Lines(0.5f), wholes + i);
            const Lines part = length - whole;
            ((one - part) / (one + part)).storeAligned(etas + i);
        }
        swingPhase += swingStep * static_cast<std::uint32_t>(n);
    }
    {
        auto swung = swungAllpasses.cursor();
        const Lines g(economySwungGain);
        Lines previous = interpolated;
        for (int i = 0; i < n; ++i)
        {
            const Lines eta(etas[i]);
            const std::int32_t whole = wholes[i];
            // Natural delays N and N + 1, the ring counting from the frame stored last.
            // The interpolator's tiny values go to 0 after the stretch, as the damping's do.
            previous = (eta * swung.read(whole - 1) + swung.read(whole)) - eta * previous;
            const Lines in = flushedTiny(Lines::loadAligned(loop[i]) - g * previous);
            swung.write(in);
            (previous + g * in).storeAligned(loop[i]);
        }
        swungAllpasses.keep(swung);
        interpolated = flushedTiny(previous);
    }

    // The loops' damping and mix back into the lines, and the two taps.
    const Lines feed = dampingFeed;
    const Lines pole = damping;
    const Lines loopGains = lineGains;
    Lines state = dampState;
    for (int i = 0; i < n; ++i)
    {
        const Lines v = Lines::loadAligned(loop[i]);
        state = v * feed + state * pole;
        const Lines returned = loopGains * state;
        // Householder: every line gets its own return minus half the sum of all four.
        const Lines mixed = returned - summedAcross(returned) * Lines(0.5f);
        line.write(flushedTiny(mixed + repeated(x[i]) * Lines(economyInputGain)));
        x[i] = halvesAdded(v) * Frame(economyOutputGain);
    }
    lines.keep(line);
    dampState = flushedTiny(state);
}

void EconomyReverb::render(const float* inL, const float* inR, float* outL, float* outR,
                           std::int64_t numSamples) noexcept
{
    inStretches<maxRun>(inL, inR, outL, outR, numSamples, [this](auto... run) { renderRun(run...); });
}

void EconomyReverb::renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // Each stage over the whole run in turn: a stage's frames then wait only on each other.
    Frame x[maxRun];
    for (int i = 0; i < n; ++i)
        x[i] = tone.process(Frame::gather(inL + i, inR + i));
    for (int i = 0; i < n; ++i)
        x[i] = preDelay.process(x[i]);
    diffuser.processRun(x, n);
    // Gliding lines take their gains along, a run at a time, so the decay never jumps.
    if (lengthsGliding) [[unlikely]]
    {
        runLines<true>(x, n);
        updateLoop();
    }
    else
    {
        runLines<false>(x, n);
    }
    for (int i = 0; i < n; ++i)
        mixer.process(Frame::gather(inL + i, inR + i), x[i]).store(outL[i], outR[i]);
    tone.flushStates();
}

} // namespace Fenn::Q7M
