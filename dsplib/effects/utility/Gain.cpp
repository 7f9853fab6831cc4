/*
 * Scales a stereo signal by a gliding gain and measures the result. A parameter change sets the
 * target, process moves the current gain towards it and updates two held peaks and a mean-square
 * window, and getData turns those values into meter readings. Reading a meter also lowers its
 * stored value, so display and audio code both write that state. setStreamInfo has to run first,
 * since it sets the glide speed and the window length.
 */
#include "dsplib/effects/utility/Gain.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

constexpr float muteBelow = 0.001f;

const Gain::kxParameterTypeMixerFader faderType;
const kxParameterTypedB smallType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");

// 0.806452 is the value nearest 100 / 124, where the fader shows 0 dB.
const kxParameterInfo faderParameters[Gain::NumParameters] = {
    {"Vol", "Gain", &faderType, nullptr, 0, 0, 0.806452f, 0},
};
const kxParameterInfo smallParameters[Gain::NumParameters] = {
    {"Vol", "Gain", &smallType, nullptr, 0, 0, 0.806452f, 0},
};

/** 0 dB reads 1, -100 dB and below (and nothing at all) read 0. */
float meterOf(float v) noexcept
{
    const float db = v > 0.0f ? 20.0f * std::log10(v) : -100.0f;
    return std::max(db, -100.0f) * 0.01f + 1.0f;
}

} // namespace

Gain::kxParameterTypeMixerFader::kxParameterTypeMixerFader() : kxParameterTypeFloat("%.2f", "dB", -100.0f, 24.0f) {}

void Gain::kxParameterTypeMixerFader::valueToText(float value, char* text, std::size_t size) const
{
    // Uses the same threshold as applyParameter, so the text shows -inf exactly where the fader
    // law mutes.
    if (value < muteBelow)
        kxCopyTextInto(text, size, "-inf");
    else
        kxParameterTypeFloat::valueToText(value, text, size);
}

Gain::Gain(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(faderParameters, NumParameters, NumParameters);
}

Gain::~Gain() = default;

bool Gain::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != KeySmallMode)
        return kxDSP::setData(key, data, size);
    // The data is ignored and no key switches back. The target keeps its value from the earlier
    // law until the volume is next applied.
    smallMode = true;
    return true;
}

void* Gain::getData(std::uint32_t key, std::size_t* size)
{
    float* stored = key == KeyPeakLeft ? &peakLeft : key == KeyPeakRight ? &peakRight : key == KeyRms ? &rms : nullptr;
    if (stored == nullptr)
        return kxDSP::getData(key, size);
    // The reading uses the value before halving, so repeated reads without new audio fall by about
    // 6 dB, or 0.06 on the meter: 0.5 reads 0.94, then 0.88.
    const float v = *stored;
    *stored = v * 0.5f;
    meterValue = meterOf(v);
    if (size)
        *size = sizeof meterValue;
    // All three meter keys share this one float, so a caller has to use the reading before asking
    // for the next.
    return &meterValue;
}

const kxParameterInfo* Gain::getParameterInfo(std::int64_t index)
{
    if (index != Vol)
        return nullptr;
    return smallMode ? &smallParameters[Vol] : &faderParameters[Vol];
}

void Gain::applyParameter(std::int64_t index, float value)
{
    if (index != Vol)
        return;
    // The square law gives 1 at 0.5 and 4, about +12 dB, at 1. The fader law below is linear in
    // decibels: 0.5 gives -38 dB.
    if (smallMode)
        target = 4.0f * value * value;
    else
        target = value < muteBelow ? 0.0f : std::pow(10.0f, (-100.0f + 124.0f * value) / 20.0f);
}

bool Gain::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    setParameter(Vol, getParameter(Vol));
    // The jump must follow the line above, which recomputes the target.
    current = target;
    // At 44100 Hz this is about 0.00227 per sample, a time constant of 441 samples. The limit of 1
    // keeps the glide from overshooting at very low rates.
    glideCoefficient = std::min(100.0f * invSampleRate, 1.0f);
    peakLeft = peakRight = rms = 0.0f;
    window.setLength(static_cast<std::int32_t>(0.7f * sampleRate));
    // The meters need the window to empty before the fader may rest.
    tailLength = window.getLength();
    return true;
}

void Gain::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                   std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        peakLeft = peakRight = rms = 0.0f;
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();
    // The running state lives in locals: the output stores could alias members, which
    // would make the compiler reload them every sample.
    float gain = current;
    const float goal = target;
    const float coefficient = glideCoefficient;
    // Decided once per block. The exact comparison works because the end of process snaps a nearly
    // finished glide onto its target.
    const bool gliding = gain != goal;
    float highLeft = peakLeft;
    float highRight = peakRight;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (gliding)
            gain += (goal - gain) * coefficient;
        const float l = gain * inL[i];
        const float r = gain * inR[i];
        outL[i] = l;
        outR[i] = r;
        // The maximum starts from the stored peak, so a peak holds across blocks until a read
        // halves it.
        highLeft = std::max(highLeft, l);
        highRight = std::max(highRight, r);
        window.push((l + r) * 0.5f);
    }
    current = gain;
    peakLeft = highLeft;
    peakRight = highRight;
    // The meter is read between blocks: the value at the block's end is all it shows.
    if (numSamples > 0)
        rms = static_cast<float>(std::sqrt(window.meanSquare()));
    // The glide covers a fraction of the remaining distance and might never arrive exactly.
    // Without this snap later blocks would go on gliding.
    if (std::abs(target - current) < 1e-6f)
        current = target;
}

} // namespace Fenn::Q7M
