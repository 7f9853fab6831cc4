#include "dsplib/effects/dynamics/TubeDrive.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat headroomType("%+.1f", "dB", -30.0f, 0.0f);
const kxParameterTypeCutBoost tubeDriveOutputType(20.0f);

const kxParameterInfo tubeDriveParameters[TubeDrive::NumParameters] = {
    {"Drive", "Drive", &kxParameterTypePercent::shared(), "", 0, 0, 0.0f, 0},
    {"Headroom", "Headroom", &headroomType, "", 1, 0, 0.5f, 0},
    {"Saturation", "Saturation", &kxParameterTypePercent::shared(), "", 2, 0, 0.5f, 0},
    {"Output", "Output", &tubeDriveOutputType, "", 3, 0, 0.5f, 0},
};

// The curve's output for the bias alone: the DC blocker starts there, so no step occurs.
constexpr float biasOutput = -0.21891f;
constexpr float bias = -0.22f;

// The curve's input held at +-2 (curve output +-1.2732): any float whose exponent field
// says 2 or more (also infinity and NaN) becomes exactly 2 with its sign.
float hardStop(float a) noexcept
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(a);
    if ((bits & 0x40000000u) != 0)
        return std::bit_cast<float>((bits & 0x80000000u) | 0x40000000u);
    return a;
}

} // namespace

TubeDrive::TubeDrive(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(tubeDriveParameters, NumParameters, NumParameters);
}

void TubeDrive::restartChannels() noexcept
{
    for (Channel* c : {&left, &right})
    {
        c->preEmphasis = c->deEmphasis = 0.0f;
        c->dcBlocker = biasOutput;
    }
}

void TubeDrive::settleGlides() noexcept
{
    preEmphasis.jump();
    deEmphasis.jump();
    inputDrive.jump();
    outputScale.jump();
}

bool TubeDrive::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    restartChannels();
    dcCoefficient = 250.0f / sampleRate;
    reapplyParameters(NumParameters);
    settleGlides();
    return true;
}

void TubeDrive::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Drive:
    case Output: applyDrive(); break;
    case Headroom:
        headroomGain = 24.0f * std::exp(2.0f - 4.0f * x);
        headroomCompensation = 6.66667f / headroomGain;
        applyDrive();
        break;
    case Saturation:
    {
        // Held at Nyquist: above it (rates below about 40 kHz at the bottom of the knob)
        // the one-pole's coefficient would leave the stable range.
        const float p = onePoleCoefficient(std::min(0.5f, std::exp(9.9f - 4.38f * x) / sampleRate));
        preEmphasis.target = p;
        deEmphasis.target = (p * p * p * p - 0.862f * p * p * p + 0.4452f * p * p + 0.1599f * p + 0.25f) * p;
        break;
    }
    default: break;
    }
}

void TubeDrive::applyDrive() noexcept
{
    const float x = getParameter(Drive);
    const float c = (x * x + 0.5f) * x + 0.072f;
    // The louder the curve is driven, the more the output is brought down.
    const float compensation = c < 0.1f ? 0.15f / c : 0.5f - std::log10(c);
    outputScale.target = std::exp((getParameter(Output) - 0.5f) * 4.6f) * headroomCompensation * compensation;
    inputDrive.target = ((c - 0.072f) * 2.0f * getParameter(Headroom) + 0.072f) * headroomGain;
}

float TubeDrive::processSample(float x, Channel& channel) const noexcept
{
    const float w = x + 1e-8f;
    channel.preEmphasis += (w - channel.preEmphasis) * preEmphasis.current;
    // The highs lifted fourfold, then the bias.
    const float a = hardStop(((w - channel.preEmphasis) * 3.0f + w) * inputDrive.current + bias);
    const float y = a + (0.002914f * a * a - 0.1025f) * a * a * a;
    channel.dcBlocker += (y - channel.dcBlocker) * dcCoefficient;
    const float z = (y - channel.dcBlocker) * outputScale.current;
    channel.deEmphasis += (z - channel.deEmphasis) * deEmphasis.current;
    // A quarter of the direct signal and three quarters of its low-passed version.
    return z - 0.75f * (z - channel.deEmphasis);
}

void TubeDrive::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        left.dcBlocker = right.dcBlocker = biasOutput;
        settleGlides();
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    preEmphasis.startBlock(smoothingStep);
    deEmphasis.startBlock(smoothingStep);
    inputDrive.startBlock(smoothingStep);
    outputScale.startBlock(smoothingStep);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        outL[i] = processSample(inL[i], left);
        outR[i] = processSample(inR[i], right);
        preEmphasis.advance();
        deEmphasis.advance();
        inputDrive.advance();
        outputScale.advance();
    }

    // A broken sample (NaN, infinity) would ring in the filters for good.
    if (!std::isfinite(left.preEmphasis + left.deEmphasis + left.dcBlocker + right.preEmphasis + right.deEmphasis +
                       right.dcBlocker))
        restartChannels();
}

} // namespace Fenn::Q7M
