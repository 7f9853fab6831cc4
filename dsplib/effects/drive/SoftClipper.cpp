/*
 * Shapes the wet signal with a gain taken from a curve, then limits it and mixes it with the dry
 * input. applyParameter() turns settings into targets and coefficients, and process() glides
 * towards the targets. For each sample process() gets a gain per channel from curveGain() or
 * adaaGain(), passes it through releasedGain() and measures the shaped result with peakOf(). The
 * Channel histories tie each sample to the ones before it, so the steps inside the loop depend on
 * their order. setStreamInfo() sets the coefficients that depend on the sample rate and has to
 * come before process().
 */
#include "dsplib/effects/drive/SoftClipper.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp softClipperDriveType("%", "%.1f", 1.0f, 10000.0f);
const kxParameterTypeString curveType("Tanh|Sine|Parabolic", -1);
const kxParameterTypedB postType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypedB outType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
using EffectParameterTypes::onOffType;
const kxParameterTypeSquared releaseType("%.1f", "ms", 0.1f, 100.0f);

// The rows keep the order of Parameter, because applyParameter() switches on the same index.
const kxParameterInfo clipperParameters[SoftClipper::NumParameters] = {
    {"Drive", "Drive", &softClipperDriveType, "", 0, 0, 0.5f, 0},
    {"Curve", "Shape", &curveType, "", 1, 0, 0.0f, 0},
    {"PostGain", "Post Level", &postType, "", 2, 0, 1.0f, 0},
    {"Mix", "Mix", &kxParameterTypePercent::shared(), "", 3, 0, 1.0f, 0},
    {"OutLevel", "Out Level", &outType, "", 4, 0, 0.5f, 0},
    {"ADAA", "Anti-Aliasing", &onOffType, "", 5, 0, 0.0f, 0},
    {"StereoLink", "Stereo Link", &onOffType, "", 6, 0, 0.0f, 0},
    {"ReleaseMode", "Release Mode", &onOffType, "", 7, 0, 0.0f, 0},
    {"ReleaseTime", "Release Time", &releaseType, "", 8, 0, 0.35f, 0},
    {"TruePeakLim", "True Peak Lim", &onOffType, "", 9, 0, 0.0f, 0},
};

constexpr float halfPi = 1.5707964f;
constexpr float twoOverPi = 0.63661975f;
// The reciprocal of each curve's slope at 0.
constexpr float slopeReciprocals[3] = {0.5f, twoOverPi, 1.0f};
// How far past the last sample the estimate looks for the peak between samples.
constexpr float peakEstimate = 0.00104976f;

// The curves' antiderivatives, in double precision: their differences over small
// steps would drown in single-precision rounding.
double logCosh(double v) noexcept
{
    return std::log(std::cosh(v));
}

// This is pi / 2 times the antiderivative of the sine curve; adaaGain() takes the factor out again
// with twoOverPi. Past 1 the curve is flat and its integral a straight line. Both pieces give 1 at
// v = 1, as a jump there would come out as a spike in the gain.
double sineIntegral(double v) noexcept
{
    constexpr double h = 1.5707963267948966;
    if (v > 1.0)
        return (v - 1.0) * h + 1.0;
    if (v < -1.0)
        return (v + 1.0) * -h + 1.0;
    return 1.0 - std::cos(h * v);
}

// The slope inside the range is 2v - v * v for positive v. The pieces meet at 2/3 for v = 1 and v
// = -1.
double parabolaIntegral(double v) noexcept
{
    if (v > 1.0)
        return v - 1.0 / 3.0;
    if (v < -1.0)
        return -v - 1.0 / 3.0;
    return v >= 0.0 ? v * v - v * v * v / 3.0 : v * v + v * v * v / 3.0;
}

} // namespace

SoftClipper::SoftClipper(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(clipperParameters, NumParameters, NumParameters);
}

float SoftClipper::shelfFrequency(float rate) noexcept
{
    // At rates up to 40 kHz an 18 kHz corner would sit at or above Nyquist.
    return std::min(18000.0f, 0.45f * rate);
}

// The gain is even in u, so the magnitude is enough and the sign stays with the sample. Past 1 the
// sine and the parabola stay at 1, which makes the gain 1 / a: u = 4 gives 0.25.
float SoftClipper::curveGain(std::int32_t which, float u) noexcept
{
    if (u == 0.0f)
        return 1.0f / slopeReciprocals[which];
    const float a = std::abs(u);
    switch (which)
    {
    case Tanh: return std::tanh(2.0f * a) / a;
    case Sine: return a <= 1.0f ? std::sin(halfPi * a) / a : 1.0f / a;
    default: return a <= 1.0f ? 2.0f - a : 1.0f / a;
    }
}

bool SoftClipper::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    for (BlockSmoothedValue* v : {&drive, &out, &post, &wet, &dry})
        v->jump();
    adaaResetPending = false;
    clearHistories();
    for (Channel& c : channels)
        c.kept = c.keptStatic = 1.0f;
    gainMeter.held = 1.0f;
    shelf.setHighShelf(true, shelfFrequency(sampleRate), std::pow(10.0f, 0.41f), 0.5f, 1.0f, sampleRate);
    limiterRelease = onePoleCoefficient(1.25f / sampleRate);
    return true;
}

void SoftClipper::clearHistories() noexcept
{
    for (Channel& c : channels)
        c.previousShaped = c.previousEmphasised = c.wet1 = c.wet2 = 0.0f;
    limiterGain = 1.0f;
}

void SoftClipper::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Drive: drive.target = softClipperDriveType.normalisedToValue(x) * 0.01f; break;
    case Curve:
        curve = std::clamp(curveType.normalisedToIndex(x), static_cast<std::int32_t>(Tanh),
                           static_cast<std::int32_t>(Parabolic));
        slopeReciprocal = slopeReciprocals[curve];
        setParameter(Drive, getParameter(Drive));
        break;
    case PostGain: post.target = x * x; break;
    case Mix:
        // x = 0.25 gives wet 0.5 and dry 1, x = 0.75 gives wet 1 and dry 0.5.
        wet.target = std::min(1.0f, 2.0f * x);
        dry.target = std::min(1.0f, 2.0f - 2.0f * x);
        break;
    case OutLevel: out.target = 4.0f * x * x; break;
    case ADAA:
    {
        const bool on = x > 0.5f;
        // The histories of a path that was off are stale: they restart at the next block.
        if (on && !adaa)
            adaaResetPending = true;
        adaa = on;
        break;
    }
    case StereoLink: stereoLink = x > 0.5f; break;
    case ReleaseMode: releaseMode = x > 0.5f; break;
    case ReleaseTime:
    {
        // A one-pole at 1 / (4 t).
        const float ms = releaseType.normalisedToValue(x);
        // 10 ms gives 25 Hz, passed on as a fraction of the sample rate. A new rate therefore
        // needs this case run again, which setStreamInfo() sees to.
        release = onePoleCoefficient(1.0f / (ms * 0.001f) * 0.25f / sampleRate);
        break;
    }
    case TruePeakLim: truePeak = x > 0.5f; break;
    default: break;
    }
}

// The difference of the antiderivative over the step is the curve's mean between the last input
// and this one. Divided by the midpoint it becomes a gain, which process() applies to the average
// of the two samples. Tanh with x = 1 after 0: v = 2, ln cosh 2 = 1.325, the mean is 0.6625 and
// the gain at the midpoint 0.5 is 1.325.
float SoftClipper::adaaGain(Channel& c, float x) const noexcept
{
    const float A = slopeReciprocal;
    if (curve == Tanh)
    {
        const float v = 2.0f * x;
        const float vp = c.previousShaped;
        // Stored ahead of the early returns, so that the next call still pairs with this sample.
        c.previousShaped = v;
        const float mid = (v + vp) * 0.25f;
        if (mid == 0.0f)
            return 1.0f / A;
        // With a tiny step or midpoint the quotient would be mostly rounding error, so the curve
        // is read at the midpoint instead.
        if (std::abs(v - vp) < 1e-4f || std::abs(mid) < 0.01f)
            return std::tanh(2.0f * mid) / mid;
        double fv, fvp;
        if (std::abs(v) > 85.0f || std::abs(vp) > 85.0f)
        {
            // ln cosh v runs out of range: its asymptote |v| - ln 2.
            fv = std::abs(v) - 0.6931472;
            fvp = std::abs(vp) - 0.6931472;
        }
        else
        {
            fv = logCosh(v);
            fvp = logCosh(vp);
        }
        return static_cast<float>((fv - fvp) / (static_cast<double>(v) - vp) / mid);
    }
    const float xp = c.previousShaped;
    c.previousShaped = x;
    const float mid = (x + xp) * 0.5f;
    if (mid == 0.0f)
        return 1.0f / A;
    if (std::abs(x - xp) < 1e-4f)
        return curveGain(curve, mid);
    if (curve == Sine)
        return static_cast<float>((sineIntegral(x) - sineIntegral(xp)) / (static_cast<double>(x) - xp) * twoOverPi /
                                  mid);
    return static_cast<float>((parabolaIntegral(x) - parabolaIntegral(xp)) / (static_cast<double>(x) - xp) / mid);
}

// The gain in use is carried from sample to sample in kept. The ADAA branch reads the last sample
// from previousEmphasised, so the call has to come before process() overwrites it.
float SoftClipper::releasedGain(Channel& c, float g, float emphasised) const noexcept
{
    if (!releaseMode)
    {
        c.kept = g;
    }
    else if (!adaa)
    {
        // A falling gain is taken at once, a rising one recovers over the release time.
        c.kept = g < c.kept ? g : c.kept + (g - c.kept) * release;
    }
    else
    {
        // The averaged ADAA gain wobbles: the decision follows the plain curve's gain.
        const float m = drive.current;
        const float s = curveGain(curve, (m * c.previousEmphasised + m * emphasised) * 0.5f);
        if (s < c.keptStatic)
        {
            c.keptStatic = s;
            c.kept = g;
        }
        else
        {
            c.keptStatic += (s - c.keptStatic) * release;
            c.kept += (g - c.kept) * release;
        }
    }
    return c.kept;
}

// The estimate steps a little past the sample, along the larger of the two latest changes: a jump
// from 0 to 1 gives 1.00105. The history moves on with truePeak off too, so that switching it on
// starts from recent samples.
float SoftClipper::peakOf(Channel& c, float w) const noexcept
{
    float p = std::abs(w);
    if (truePeak)
    {
        const float d1 = w - c.wet1;
        const float d2 = w - c.wet2;
        const float d = std::abs(d1) > std::abs(d2) ? d1 : d2;
        p = std::max(p, std::abs(w + peakEstimate * d));
    }
    c.wet2 = c.wet1;
    c.wet1 = w;
    return p;
}

void SoftClipper::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                          std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (adaaResetPending)
    {
        adaaResetPending = false;
        clearHistories();
        shelf.setSampleRateAndReset(sampleRate);
    }
    if (!updateSilenceTail(flags, numSamples))
    {
        // No samples are worked on in this block, so the glides finish at once and the next sound
        // starts at settled values.
        for (BlockSmoothedValue* v : {&drive, &out, &post, &wet, &dry})
            v->jump();
        return;
    }
    for (BlockSmoothedValue* v : {&drive, &out, &post, &wet, &dry})
        v->startBlock(smoothingStep);

    const float A = slopeReciprocal;
    const auto [inL, inR, outL, outR] = io.stereo();
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        for (BlockSmoothedValue* v : {&drive, &out, &post, &wet, &dry})
            v->advance();
        const float m = drive.current;
        // Above A the factor m / A cancels the A in the wet gain, and the output is the curve
        // itself. At or below A it stays at 1, so a low drive does not quieten the signal. With
        // tanh (A = 0.5) small samples pass at 2 * 0.5 = 1 for m = 0.25, and at 2 * 0.5 * 2 = 2
        // for m = 1.
        const float norm = m > A ? m / A : 1.0f;
        const float dryL = inL[i];
        const float dryR = inR[i];
        // A broken sample must not reach the histories and the shelf.
        const float xL = finiteOrZero(dryL);
        const float xR = finiteOrZero(dryR);
        peaks.hearInput(xL, xR);

        float eL = xL, eR = xR;
        if (adaa)
            shelf.processStereoSmoothed(xL, xR, eL, eR);
        float gL = adaa ? adaaGain(channels[0], m * eL) : curveGain(curve, m * eL);
        float gR = adaa ? adaaGain(channels[1], m * eR) : curveGain(curve, m * eR);
        gL = releasedGain(channels[0], gL, eL);
        gR = releasedGain(channels[1], gR, eR);
        if (stereoLink)
            gL = gR = channels[0].kept = channels[1].kept = std::min(gL, gR);
        gainMeter.hearLowest(std::min(gL, gR) * A);

        float wL, wR;
        if (adaa)
        {
            // The shaper's gain belongs between this sample and the last.
            wL = (eL + channels[0].previousEmphasised) * 0.5f * gL * A * norm;
            wR = (eR + channels[1].previousEmphasised) * 0.5f * gR * A * norm;
            // The history may move on only now: releasedGain() and the averages above need the
            // last sample's value.
            channels[0].previousEmphasised = eL;
            channels[1].previousEmphasised = eR;
        }
        else
        {
            wL = xL * gL * A * norm;
            wR = xR * gR * A * norm;
        }

        // One limiter gain serves both channels, so limiting does not shift the stereo balance. A
        // peak of 1.25 pulls it to 0.8 within the same sample, and later it creeps back towards 1.
        // Only the wet signal is measured, ahead of the mix and the out level.
        const float p = std::max(peakOf(channels[0], wL), peakOf(channels[1], wR));
        if (p > 1.0f && 1.0f / p < limiterGain)
            limiterGain = 1.0f / p;
        else
            limiterGain += (1.0f - limiterGain) * limiterRelease;

        const float wetGain = limiterGain * post.current * wet.current;
        const float l = (dryL * dry.current + wL * wetGain) * out.current;
        outR[i] = (dryR * dry.current + wR * wetGain) * out.current;
        outL[i] = l;
        peaks.hearOutput(l, outR[i]);
    }
}

// The value is kept in meterValue, one member for every meter, so the next successful call
// overwrites it. An unknown key leaves answer null.
void* SoftClipper::getData(std::uint32_t key, std::size_t* size)
{
    float* answer = nullptr;
    if (PeakHold* peak = peaks.find(key))
    {
        meterValue = peak->read();
        answer = &meterValue;
    }
    else if (key == kxFourCC("rmet"))
    {
        meterValue = gainMeter.readReduction();
        answer = &meterValue;
    }
    return meterAnswer(answer, size);
}

} // namespace Fenn::Q7M
