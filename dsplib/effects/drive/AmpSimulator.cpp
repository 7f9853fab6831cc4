#include "dsplib/effects/drive/AmpSimulator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"

namespace Fenn::Q7M {

namespace {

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
constexpr float stage2Rest = -0.48958f;

float softClip(float u) noexcept
{
    return u * u * u * 0.083333f;
}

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
        lane->f1 = stage1Rest;
        lane->f2 = stage2Rest;
    }
}

void AmpSimulator::settleGlides() noexcept
{
    for (BlockSmoothedValue* v : {&gain, &driveCoefficient, &level3, &cubic3, &top, &outputGain})
        v->jump();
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
    if (frames != lineFrames || !line)
    {
        line = std::make_unique<float[]>(static_cast<std::size_t>(2 * frames));
        lineFrames = frames;
    }
    std::fill_n(line.get(), 2 * lineFrames, 0.0f);
    writePosition = lineFrames - 1;

    reapplyParameters(NumParameters);
    settleGlides();
    bias = 0.1f;
    return true;
}

float AmpSimulator::bandCoefficient(float hz, float dampingScale) const noexcept
{
    // Held below Nyquist, where the two-pole sections stay stable.
    const float w = 6.2831855f * std::min(hz, 0.45f * sampleRate) * invSampleRate;
    const float c = 1.0f - std::cos(w);
    const float d = 0.5f * c * dampingScale;
    return std::sqrt(d * d + 2.0f * c) - d;
}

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
    limit3 = m > 0.01f ? 2.0f : 10000.0f;
}

void AmpSimulator::updateCombs() noexcept
{
    // Both delays stay within the line: at most a hundredth of the rate.
    const std::int32_t longest = lineFrames - 1;
    const float one = 1.0f - getParameter(Comb1);
    const float lengthA = 0.01f * sampleRate * one * one;
    const float lengthB = lengthA - getParameter(Comb2) * lengthA;
    delayA = lengthA > 1.5f ? std::min(longest, static_cast<std::int32_t>(lengthA + 0.5f)) : 1;
    delayB = lengthB > 1.5f ? std::min(longest, static_cast<std::int32_t>(lengthB + 0.5f)) : 1;
}

void AmpSimulator::updateHigh() noexcept
{
    const float x = getParameter(HighF);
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
    case SoftClip:
        updateDrive();
        break;
    case TopBoost:
        top.target = 8.0f * x * x;
        break;
    case Bias:
        biasTarget = 0.9f * x + 0.1f;
        break;
    case Bass:
        bassGain = x > 0.5f ? 4.0f * x * x - 1.0f : -1.0f;
        bassCoefficient = onePoleCutoff(x > 0.5f ? 150.0f : 1000.0f * (0.5f - x) * (0.5f - x) + 20.0f, r);
        break;
    case Mid:
        midGain = 4.0f * x * x - 1.0f;
        break;
    case MidFreq:
        midCoefficient = bandCoefficient(midFrequencyType.normalisedToValue(x), 1.0f);
        break;
    case Treble:
        trebleCoefficient = bandCoefficient(5000.0f * x * x + 2000.0f, 1.0f);
        break;
    case Output:
    case Trim:
        updateOutput();
        break;
    case CabModel:
    {
        const float* voicing = cabinets[cabinetMenu.normalisedToIndex(x)];
        for (std::int32_t i = 0; i < 12; ++i)
            setParameter(LowF + i, voicing[i]);
        // A new cabinet is heard at its own level at once.
        outputGain.jump();
        break;
    }
    case Stereo:
        stereo = modeMenu.normalisedToIndex(x) == 1;
        break;
    case LowF:
        lowCoefficient = onePoleCutoff(1000.0f * x * x + 20.0f, r);
        break;
    case LowQ:
        lowDamping = 2.0f - 1.8f * x;
        break;
    case MidF:
        midFCoefficient = onePoleCutoff(6000.0f * x * x + 100.0f, r);
        break;
    case MidQ:
        midDamping = 2.0f - 1.8f * x;
        break;
    case MidG:
        midBandGain = 8.0f * x * x - 2.0f;
        break;
    case MidShelf:
        shelfGain = 8.0f * x * x - 2.0f;
        break;
    case Comb1:
    case Comb2:
        updateCombs();
        break;
    case CombMix:
        combMix = x - 0.5f;
        break;
    case HighF:
    case HighQ:
        updateHigh();
        break;
    default:
        break;
    }
}

float AmpSimulator::processLane(Lane& s, float x, float* frame) noexcept
{
    // Stage 1: soft clip with feedback and bias, its output low-passed by the drive.
    const float u = std::clamp(2.0f * x * gain.current + s.f1 - bias * (s.f1 + 2.0f), -2.0f, 2.0f);
    const float y1 = u - (softClip(u) + s.f1);
    s.f1 += k60 * y1;
    s.a1 += (y1 - s.a1) * driveCoefficient.current;

    // Top boost, then stage 2.
    s.t1 = (s.a1 - s.t1 - s.t2) * k5500 + s.t1;
    s.t2 += k5500 * s.t1;
    const float w = std::clamp((s.a1 + top.current * s.t1) * gain.current - 0.5f, -2.0f, 2.0f);
    const float y2 = w - (softClip(w) + s.f2);
    s.f2 += k60 * y2;
    s.a2 += (y2 - s.a2) * driveCoefficient.current;

    // Stage 3: the clean share, cubic only once driven.
    const float p = std::clamp(s.a2 * level3.current * driveLimit, -limit3, limit3);
    float q = p - cubic3.current * p * p * p;
    s.lowCut += (q - s.lowCut) * k60;
    q = q - s.lowCut + 1e-8f;

    // Tone stack.
    s.bass += (q - s.bass) * bassCoefficient;
    s.m1 = (q - s.m1 - s.m2) * midCoefficient + s.m1;
    s.m2 += midCoefficient * s.m1;
    const float i = (q - s.r1 - s.r2) + bassGain * s.bass + midGain * s.m1;
    s.r1 = i * trebleCoefficient + s.r1;
    s.r2 += trebleCoefficient * s.r1;
    const float tone = s.r2;

    // Cabinet: mid band and shelf, the two combs, the high resonance and the low cut.
    const float h = tone - s.cm2 - midDamping * s.cm1;
    s.cm1 += midFCoefficient * h;
    s.cm2 += midFCoefficient * s.cm1;
    const std::int32_t lane = &s == &left ? 0 : 1;
    frame[2 * writePosition + lane] = h;
    std::int32_t readA = writePosition + delayA;
    if (readA >= lineFrames)
        readA -= lineFrames;
    std::int32_t readB = writePosition + delayB;
    if (readB >= lineFrames)
        readB -= lineFrames;
    const float out = tone + midBandGain * s.cm1 + shelfGain * h + combMix * (frame[2 * readA + lane] + frame[2 * readB + lane]);

    const float e = out + s.previous;
    s.z1 = (e - s.z2 - 0.1f * s.z1) * highCoefficient + s.z1;
    s.z2 += highCoefficient * s.z1;
    s.previous = out;

    const float o = s.z2 - s.lc2 - lowDamping * s.lc1;
    s.lc1 += lowCoefficient * o;
    s.lc2 += lowCoefficient * s.lc1;
    return outputGain.current * o;
}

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

    for (BlockSmoothedValue* v : {&gain, &driveCoefficient, &level3, &cubic3, &top, &outputGain})
        v->startBlock(smoothingStep);
    const float biasStep = 0.1f * smoothingStep;

    const auto [inL, inR, outL, outR] = io.stereo();
    float* frame = line.get();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        for (BlockSmoothedValue* v : {&gain, &driveCoefficient, &level3, &cubic3, &top, &outputGain})
            v->advance();
        driveLimit = gain.current > 4.0f ? 1.0f : 16.0f / (gain.current * gain.current);
        bias += (biasTarget - bias) * biasStep;

        // A broken input sample is heard as silence: it would stay in the stages' feedback.
        const float l = finiteOrZero(inL[i]);
        const float r = stereo ? finiteOrZero(inR[i]) : l;
        const float yL = processLane(left, l, frame);
        const float yR = processLane(right, r, frame);
        outL[i] = yL;
        outR[i] = stereo ? yR : yL;
        writePosition = writePosition > 0 ? writePosition - 1 : lineFrames - 1;
    }
}

} // namespace Fenn::Q7M
