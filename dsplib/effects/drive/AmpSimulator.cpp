/*
 * Models a guitar amplifier and its cabinet: two soft-clipping stages with feedback, a third cubic
 * stage, a tone stack and a cabinet made of filters and two short comb taps. Parameter changes are
 * turned into coefficients and targets, and process carries both channels through the chain sample
 * by sample as two lanes of one register. A cabinet choice works by setting twelve further
 * parameters from a table. The stream rate must be known before coefficients are computed, so
 * preparing a stream applies the parameters again. Filter states live in the two lanes between
 * blocks, while the comb line interleaves both channels.
 */
#include "dsplib/effects/drive/AmpSimulator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

// The range up to 11 serves the display; updateDrive works with the normalised 0 to 1 value.
const kxParameterTypeFloat driveType("%.1f", "", 0.0f, 11.0f);
const kxParameterTypeFloat decibelType("%.1f", "dB", -12.0f, 12.0f);
const kxParameterTypeExp midFrequencyType("Hz", nullptr, 250.0f, 4000.0f);
const kxParameterTypeString cabinetMenu(
    "D.I.|Brit|1x8\"|1x12\"|2x10\"|2x12\"|4x10\"|4x12\"|1x15\" Bass|4x10\" Bass|Radio", -1);
const kxParameterTypeString modeMenu("Mono|Stereo", -1);
const kxParameterTypePercent& percent = kxParameterTypePercent::shared();

const kxParameterInfo ampParameters[AmpSimulator::NumParameters] = {
    {"Drive", "Drive", &driveType, "", 0, 0, 0.0f, 0},
    {"SoftClip", "Soft Clip", &percent, "", 1, 0, 0.0f, 0},
    {"TopBoost", "Top Boost", &percent, "", 2, 0, 0.0f, 0},
    {"Bias", "Bias", &percent, "Adjust dc bias for asymmetric clipping", 3, 0, 0.0f, 0},
    {"Bass", "Bass", &decibelType, "", 4, 0, 0.5f, 0},
    {"Mid", "Mid", &decibelType, "", 5, 0, 0.5f, 0},
    {"MidFreq", "Mid Freq", &midFrequencyType, "", 6, 0, 0.5f, 0},
    {"Treble", "Treble", &decibelType, "", 7, 0, 0.5f, 0},
    {"Output", "Output", &decibelType, "", 8, 0, 0.5f, 0},
    {"CabModel", "Cab Model", &cabinetMenu, "", 9, 0, 0.1f, 0},
    {"Stereo", "Mode", &modeMenu, "", 10, 0, 1.0f, 0},
    {"LowF", "Low Freq", &percent, "", 11, 0, 0.25f, 0},
    {"LowQ", "Low Q", &percent, "", 12, 0, 0.5f, 0},
    {"MidF", "Mid Freq", &percent, "", 13, 0, 0.5f, 0},
    {"MidQ", "Mid Q", &percent, "", 14, 0, 0.5f, 0},
    {"MidG", "Mid Gain", &decibelType, "", 15, 0, 0.5f, 0},
    {"MidShelf", "Mid Shelf", &decibelType, "", 16, 0, 0.5f, 0},
    {"Comb1", "Comb 1", &percent, "", 17, 0, 1.0f, 0},
    {"Comb2", "Comb 2", &percent, "", 18, 0, 1.0f, 0},
    {"CombMix", "Comb Mix", &decibelType, "", 19, 0, 0.5f, 0},
    {"HighF", "High Freq", &percent, "", 20, 0, 0.5f, 0},
    {"HighQ", "High Q", &percent, "", 21, 0, 0.5f, 0},
    {"Trim", "Trim", &decibelType, "", 22, 0, 0.5f, 0},
};

// The cabinets' voicings, LowF to Trim (parameters 11 to 22), D.I. to Radio.
constexpr float cabinets[AmpSimulator::numCabinets][12] = {
    {0, 0.5f, 1, 0, 0.477f, 0.758f, 1, 1, 0.5f, 0.697f, 0.636f, 0.386f},
    {0.152f, 0.47f, 0.455f, 0.106f, 0.492f, 0.515f, 0.303f, 0.886f, 0.621f, 0.394f, 0.4f, 0.5f},
    {0.235f, 0.886f, 0.318f, 0.409f, 0, 0.477f, 0.735f, 0.705f, 0.697f, 0.477f, 0.697f, 0.55f},
    {0.212f, 0.818f, 0.477f, 0.348f, 0.076f, 0.53f, 0.614f, 0.258f, 0.333f, 0.402f, 0.652f, 0.5f},
    {0.242f, 0.886f, 0.591f, 0.894f, 0.439f, 0.5f, 0.848f, 0.818f, 0.833f, 0.5f, 0.303f, 0.5f},
    {0.205f, 0.689f, 0.455f, 0, 0.379f, 0.561f, 0.697f, 0.598f, 0.697f, 0.5f, 0.303f, 0.5f},
    {0.167f, 0.886f, 0.227f, 0.545f, 0.515f, 0.47f, 0.629f, 0.826f, 0.379f, 0.5f, 0.879f, 0.5f},
    {0.333f, 0.886f, 0.477f, 0.455f, 0.371f, 0.515f, 0.735f, 0.75f, 0.735f, 0.402f, 0.78f, 0.5f},
    {0.212f, 0.6f, 0.045f, 0.523f, 0.53f, 0.386f, 0.659f, 0.326f, 0.53f, 0.417f, 0.182f, 1},
    {0.288f, 0.386f, 0.045f, 0.523f, 0.53f, 0.386f, 0.644f, 0.242f, 0.545f, 0, 0, 1},
    {0.947f, 0.545f, 0.318f, 0.409f, 0.485f, 0.477f, 0.682f, 0.652f, 0.402f, 0.5f, 0.553f, 0.5f},
};

// The stage feedback states at rest with the bias at its start (0.1): silence in gives
// silence out from the first sample, without a thump.
constexpr float stage1Rest = -0.97014f;
// Without input stage 2 sees only its offset of -0.5, and -0.5 + 0.125 / 12 = -0.48958 is the
// feedback at which its output is zero.
constexpr float stage2Rest = -0.48958f;

} // namespace

AmpSimulator::AmpSimulator(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(ampParameters, numMainParameters, NumParameters);
}

AmpSimulator::~AmpSimulator() = default;

void AmpSimulator::restartLanes() noexcept
{
    for (Lane* lane : {&left, &right})
    {
        *lane = Lane();
        // With a bias of 0.1 and no input, u is 0.9 * -0.97014 - 0.2 = -1.07313. Soft clipping
        // brings that back to -0.97014, so the stage is in balance.
        lane->f1 = stage1Rest;
        lane->f2 = stage2Rest;
    }
}

void AmpSimulator::settleGlides() noexcept
{
    for (BlockSmoothedValue* v : {&gain, &driveCoefficient, &level3, &cubic3, &top, &outputGain})
        v->jump();
    // The first two stages each multiply by the gain, so small signals grow with its square. This
    // factor undoes that up to a gain of 4: a gain of 0.25 gives 256, 2 gives 4, and 4 meets the
    // upper branch at 1. It follows the current gain, so it is computed again whenever that moves.
    driveLimit = gain.current > 4.0f ? 1.0f : 16.0f / (gain.current * gain.current);
}

bool AmpSimulator::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    restartLanes();
    k60 = onePoleCutoff(60.0f, sampleRate);
    k5500 = onePoleCutoff(5500.0f, sampleRate);

    // A null info re-prepares from the kept stream: the size is unchanged, nothing is allocated.
    const std::int32_t frames = static_cast<std::int32_t>(0.01f * sampleRate) + 1;
    // At 48 kHz this is 481 frames, or 962 floats for the two lanes. The extra frame lets a full
    // hundredth of a second, 480 samples, be read without meeting the frame just written.
    if (frames != lineFrames || !line)
    {
        line = std::make_unique<float[]>(static_cast<std::size_t>(2 * frames));
        lineFrames = frames;
    }
    std::fill_n(line.get(), 2 * lineFrames, 0.0f);
    // The write position counts down, so older frames lie at higher indices.
    writePosition = lineFrames - 1;

    reapplyParameters(NumParameters);
    settleGlides();
    // The rest states balance only at a bias of 0.1, so the bias starts there and process glides
    // it to its target.
    bias = 0.1f;
    return true;
}

// Gives the coefficient k for two integrators updated one after the other. With no damping, k * k
// = 2 * (1 - cos w) tunes them exactly; the d term corrects for damping. At 48 kHz, 1000 Hz with a
// scale of 1 gives about 0.127. The cap matters at low rates: at 44.1 kHz a request for 20000 Hz
// becomes 19845 Hz.
float AmpSimulator::bandCoefficient(float hz, float dampingScale) const noexcept
{
    // Held below Nyquist, where the two-pole sections stay stable.
    const float w = 6.2831855f * std::min(hz, 0.45f * sampleRate) * invSampleRate;
    const float c = 1.0f - std::cos(w);
    const float d = 0.5f * c * dampingScale;
    return std::sqrt(d * d + 2.0f * c) - d;
}

// Splits the drive between the soft stages (l) and the third stage (m). Full drive with SoftClip
// at 0.5 gives l = 0.75, so a gain of 9.25 and a low-pass at 5125 Hz, and m = 0.75, so a
// third-stage level of 5.
void AmpSimulator::updateDrive() noexcept
{
    const float d = getParameter(Drive);
    const float s = getParameter(SoftClip);
    const float l = (2.0f * s - s * s) * d;
    gain.target = 16.0f * l * l + 0.25f;
    driveCoefficient.target = onePoleCutoff(18000.0f * (1.0f - l) * (1.0f - l) + 4000.0f, sampleRate);
    // The share of the drive the clean third stage takes.
    const float m = (1.0f - 0.5f * s) * d;
    level3.target = 8.0f * m * m + 0.5f;
    cubic3.target = 0.083333f * m;
    // The curve p - cubic3 * p^3 peaks at 2 / sqrt(m), which is never below 2, so clamping there
    // keeps it from folding back. Nearly undriven, the wide limit leaves ordinary levels
    // unclipped.
    limit3 = m > 0.01f ? 2.0f : 10000.0f;
}

void AmpSimulator::updateCombs() noexcept
{
    // Both delays stay within the line: at most a hundredth of the rate.
    const std::int32_t longest = lineFrames - 1;
    const float one = 1.0f - getParameter(Comb1);
    const float lengthA = 0.01f * sampleRate * one * one;
    const float lengthB = lengthA - getParameter(Comb2) * lengthA;
    // A delay is at least one sample, as distance zero would read the frame just written. For the
    // Brit cabinet at 48 kHz, Comb1 0.303 gives 233.2, so 233 samples, and Comb2 0.886 leaves
    // 26.6, so 27.
    delayA = lengthA > 1.5f ? std::min(longest, static_cast<std::int32_t>(lengthA + 0.5f)) : 1;
    delayB = lengthB > 1.5f ? std::min(longest, static_cast<std::int32_t>(lengthB + 0.5f)) : 1;
}

void AmpSimulator::updateHigh() noexcept
{
    const float x = getParameter(HighF);
    // HighQ shrinks only the damping correction in the tuning, from 1 to 0.2, which raises the
    // coefficient; the damping of the filter itself is fixed at a tenth in process.
    highCoefficient = bandCoefficient(18000.0f * x * x + 2000.0f, 1.0f - 0.8f * getParameter(HighQ));
}

void AmpSimulator::updateOutput() noexcept
{
    // Trim multiplies linearly: its dB scale is only what the host shows.
    outputGain.target = std::exp((getParameter(Output) - 0.5f) * 2.7726f) * getParameter(Trim) * 0.087f;
}

void AmpSimulator::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    const float r = sampleRate;
    switch (index)
    {
    case Drive:
    case SoftClip: updateDrive(); break;
    case TopBoost: top.target = 8.0f * x * x; break;
    case Bias: biasTarget = 0.9f * x + 0.1f; break;
    case Bass:
        // Above the centre the low band is added with a gain of up to 3. From the centre down it
        // is subtracted, which makes a high-pass whose corner rises from 20 Hz at the centre to
        // 270 Hz at zero.
        bassGain = x > 0.5f ? 4.0f * x * x - 1.0f : -1.0f;
        bassCoefficient = onePoleCutoff(x > 0.5f ? 150.0f : 1000.0f * (0.5f - x) * (0.5f - x) + 20.0f, r);
        break;
    // The gain runs from -1 to 3 and is zero at the centre, where the mid band adds nothing.
    case Mid: midGain = 4.0f * x * x - 1.0f; break;
    case MidFreq: midCoefficient = bandCoefficient(midFrequencyType.normalisedToValue(x), 1.0f); break;
    case Treble: trebleCoefficient = bandCoefficient(5000.0f * x * x + 2000.0f, 1.0f); break;
    case Output:
    case Trim: updateOutput(); break;
    case CabModel:
    {
        const float* voicing = cabinets[cabinetMenu.normalisedToIndex(x)];
        // The loop relies on LowF to Trim being consecutive and in the order of the table's
        // columns. It overwrites whatever these twelve parameters held before.
        for (std::int32_t i = 0; i < 12; ++i)
            setParameter(LowF + i, voicing[i]);
        // A new cabinet is heard at its own level at once.
        outputGain.jump();
        break;
    }
    case Stereo: stereo = modeMenu.normalisedToIndex(x) == 1; break;
    case LowF: lowCoefficient = onePoleCutoff(1000.0f * x * x + 20.0f, r); break;
    // The damping falls from 2 to 0.2, so it never reaches zero and the resonance stays bounded.
    case LowQ: lowDamping = 2.0f - 1.8f * x; break;
    case MidF: midFCoefficient = onePoleCutoff(6000.0f * x * x + 100.0f, r); break;
    case MidQ: midDamping = 2.0f - 1.8f * x; break;
    // Zero at the centre, -2 at the bottom and 6 at the top; negative values subtract the band.
    case MidG: midBandGain = 8.0f * x * x - 2.0f; break;
    case MidShelf: shelfGain = 8.0f * x * x - 2.0f; break;
    case Comb1:
    case Comb2: updateCombs(); break;
    case CombMix: combMix = x - 0.5f; break;
    case HighF:
    case HighQ: updateHigh(); break;
    default: break;
    }
}

namespace {

// The two channels run in lanes 0 and 1 of four; the other lanes stay zero, and the
// constants fill all four, so that each is one broadcast per sample.
using Quad = VSimd<float, 4>;

/** Both lanes' values in one register: the left in the first element, the right in the second. */
Quad ampPair(float left, float right) noexcept
{
    return Quad(left, right, 0.0f, 0.0f);
}

/** std::clamp(v, lo, hi) per element, a NaN passed on as it is. */
Quad clampAmpPair(Quad v, Quad lo, Quad hi) noexcept
{
    return min(hi, max(lo, v));
}

// Returns only the cubic part, which the caller subtracts. u - u^3 / 12 has zero slope at the
// clamp limits of -2 and 2, so the curve runs smoothly into its ceiling of 4 / 3.
Quad softClipAmpPair(Quad u) noexcept
{
    return u * u * u * Quad(0.083333f);
}

} // namespace

void AmpSimulator::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                           std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // Nothing is heard at rest: the glides are finished at once.
        settleGlides();
        bias = biasTarget;
        return;
    }

    bool gliding = false;
    for (BlockSmoothedValue* v : {&gain, &driveCoefficient, &level3, &cubic3, &top, &outputGain})
        gliding = v->startBlock(smoothingStep) || gliding;
    const float biasStep = 0.1f * smoothingStep;
    driveLimit = gain.current > 4.0f ? 1.0f : 16.0f / (gain.current * gain.current);

    // The two lanes run side by side in one register each, held in locals for the block:
    // the output stores cannot then force every state through memory.
    Quad f1 = ampPair(left.f1, right.f1), a1 = ampPair(left.a1, right.a1);
    Quad t1 = ampPair(left.t1, right.t1), t2 = ampPair(left.t2, right.t2);
    Quad f2 = ampPair(left.f2, right.f2), a2 = ampPair(left.a2, right.a2);
    Quad lowCut = ampPair(left.lowCut, right.lowCut), bassState = ampPair(left.bass, right.bass);
    Quad m1 = ampPair(left.m1, right.m1), m2 = ampPair(left.m2, right.m2);
    Quad r1 = ampPair(left.r1, right.r1), r2 = ampPair(left.r2, right.r2);
    Quad cm1 = ampPair(left.cm1, right.cm1), cm2 = ampPair(left.cm2, right.cm2);
    Quad previous = ampPair(left.previous, right.previous);
    Quad z1 = ampPair(left.z1, right.z1), z2 = ampPair(left.z2, right.z2);
    Quad lc1 = ampPair(left.lc1, right.lc1), lc2 = ampPair(left.lc2, right.lc2);

    const Quad two(2.0f), minusTwo(-2.0f), half(0.5f);
    const Quad tiny(1e-8f), tenth(0.1f);
    const Quad vk60(k60), vk5500(k5500);
    const Quad vLimit3(limit3), vMinusLimit3(-limit3);
    const Quad vBassCoefficient(bassCoefficient), vBassGain(bassGain);
    const Quad vMidCoefficient(midCoefficient), vMidGain(midGain);
    const Quad vTrebleCoefficient(trebleCoefficient);
    const Quad vMidDamping(midDamping), vMidFCoefficient(midFCoefficient);
    const Quad vMidBandGain(midBandGain), vShelfGain(shelfGain);
    const Quad vCombMix(combMix), vHighCoefficient(highCoefficient);
    const Quad vLowDamping(lowDamping), vLowCoefficient(lowCoefficient);

    const auto [inL, inR, outL, outR] = io.stereo();
    float* frame = line.get();
    const std::int32_t frames = lineFrames;
    const std::int32_t combA = delayA, combB = delayB;
    std::int32_t position = writePosition;
    float biasNow = bias;
    const float biasGoal = biasTarget;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (gliding)
        {
            for (BlockSmoothedValue* v : {&gain, &driveCoefficient, &level3, &cubic3, &top, &outputGain})
                v->advance();
            driveLimit = gain.current > 4.0f ? 1.0f : 16.0f / (gain.current * gain.current);
        }
        // The bias approaches its goal exponentially and has no end point, so it runs outside the
        // gliding test.
        biasNow += (biasGoal - biasNow) * biasStep;
        const Quad g(gain.current), kD(driveCoefficient.current);
        const Quad b(biasNow);

        // A broken input sample is heard as silence: it would stay in the stages' feedback.
        const float l = finiteOrZero(inL[i]);
        const float r = stereo ? finiteOrZero(inR[i]) : l;
        const Quad x = ampPair(l, r);

        // Stage 1: soft clip with feedback and bias, its output low-passed by the drive.
        const Quad u = clampAmpPair(two * x * g + f1 - b * (f1 + two), minusTwo, two);
        // Subtracting the slow follower f1 takes the offset out of the clipped signal.
        const Quad y1 = u - (softClipAmpPair(u) + f1);
        // f1 settles where the stage's output averages zero. It also feeds the next clip, so the
        // working point shifts with the signal.
        f1 = f1 + vk60 * y1;
        a1 = a1 + (y1 - a1) * kD;

        // Top boost, then stage 2.
        t1 = (a1 - t1 - t2) * vk5500 + t1;
        t2 = t2 + vk5500 * t1;
        const Quad w = clampAmpPair((a1 + Quad(top.current) * t1) * g - half, minusTwo, two);
        // The fixed offset of -0.5 in w makes this stage clip asymmetrically even at the lowest
        // bias.
        const Quad y2 = w - (softClipAmpPair(w) + f2);
        f2 = f2 + vk60 * y2;
        a2 = a2 + (y2 - a2) * kD;

        // Stage 3: the clean share, cubic only once driven.
        const Quad p = clampAmpPair(a2 * Quad(level3.current) * Quad(driveLimit), vMinusLimit3, vLimit3);
        Quad q = p - Quad(cubic3.current) * p * p * p;
        lowCut = lowCut + (q - lowCut) * vk60;
        // Taking away the 60 Hz follower blocks offset from the cubic. The tiny constant keeps the
        // tone stack's states from decaying into denormal numbers during silence.
        q = q - lowCut + tiny;

        // Tone stack.
        bassState = bassState + (q - bassState) * vBassCoefficient;
        m1 = (q - m1 - m2) * vMidCoefficient + m1;
        m2 = m2 + vMidCoefficient * m1;
        // Bass and mid are added at the input of the treble low-pass, so its corner shapes them
        // too.
        const Quad in = q - r1 - r2 + vBassGain * bassState + vMidGain * m1;
        r1 = in * vTrebleCoefficient + r1;
        r2 = r2 + vTrebleCoefficient * r1;
        const Quad tone = r2;

        // Cabinet: mid band and shelf, the two combs, the high resonance and the low cut.
        const Quad h = tone - cm2 - vMidDamping * cm1;
        // h is the high part, cm1 the band and cm2 the low part of one filter; cm1 must be updated
        // before cm2 uses it.
        cm1 = cm1 + vMidFCoefficient * h;
        cm2 = cm2 + vMidFCoefficient * cm1;
        // Each frame of the line holds the two lanes' values side by side.
        h.storeLowPair(frame + 2 * position);
        // The sum passes the end at most once, because both terms are below frames: with 481
        // frames, position 400 and delay 233 give 633, which wraps to 152.
        std::int32_t readA = position + combA;
        if (readA >= frames)
            readA -= frames;
        std::int32_t readB = position + combB;
        if (readB >= frames)
            readB -= frames;
        const Quad tapA = Quad::loadLowPair(frame + 2 * readA);
        const Quad tapB = Quad::loadLowPair(frame + 2 * readB);
        const Quad out = tone + vMidBandGain * cm1 + vShelfGain * h + vCombMix * (tapA + tapB);

        // Adding the previous output cancels the signal at half the sample rate and doubles it at
        // low frequencies, ahead of the resonant low-pass.
        const Quad e = out + previous;
        z1 = (e - z2 - tenth * z1) * vHighCoefficient + z1;
        z2 = z2 + vHighCoefficient * z1;
        previous = out;

        // The last filter is tapped at its high-pass point, which removes lows and any remaining
        // offset.
        const Quad o = z2 - lc2 - vLowDamping * lc1;
        lc1 = lc1 + vLowCoefficient * o;
        lc2 = lc2 + vLowCoefficient * lc1;
        const Quad y = Quad(outputGain.current) * o;

        const float yL = lane<0>(y);
        // Both inputs of this sample were read at the top of the loop, so the outputs may share
        // their buffers.
        outL[i] = yL;
        outR[i] = stereo ? lane<1>(y) : yL;
        position = position > 0 ? position - 1 : frames - 1;
    }
    writePosition = position;
    bias = biasNow;

    // Only the first two elements are states worth keeping. A state added to the loop must be
    // loaded above and kept here, or it starts every block from its old value.
    const auto keep = [](Quad v, float& l, float& r) noexcept {
        l = lane<0>(v);
        r = lane<1>(v);
    };
    keep(f1, left.f1, right.f1);
    keep(a1, left.a1, right.a1);
    keep(t1, left.t1, right.t1);
    keep(t2, left.t2, right.t2);
    keep(f2, left.f2, right.f2);
    keep(a2, left.a2, right.a2);
    keep(lowCut, left.lowCut, right.lowCut);
    keep(bassState, left.bass, right.bass);
    keep(m1, left.m1, right.m1);
    keep(m2, left.m2, right.m2);
    keep(r1, left.r1, right.r1);
    keep(r2, left.r2, right.r2);
    keep(cm1, left.cm1, right.cm1);
    keep(cm2, left.cm2, right.cm2);
    keep(previous, left.previous, right.previous);
    keep(z1, left.z1, right.z1);
    keep(z2, left.z2, right.z2);
    keep(lc1, left.lc1, right.lc1);
    keep(lc2, left.lc2, right.lc2);
}

} // namespace Fenn::Q7M
