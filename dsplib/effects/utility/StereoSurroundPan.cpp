/*
 * Computes the speaker gains for a stereo pair placed on a ring of surround speakers.
 * applyParameter offers each change to the base class first and stores the remaining five
 * parameters in fields. computeTargets reads those fields, gives each input a front and a rear
 * image on the ring, and turns the images into one row of gains per input. It changes no member,
 * so it can be run again for any rotation.
 */
#include "dsplib/effects/utility/StereoSurroundPan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using SurroundRing::panLaw;
using SurroundRing::ringPan;

// The table below takes addresses through these references, so they have to be bound before it is
// initialised; within one source file that happens from top to bottom.
const kxParameterType& stereoSurroundPanPercentType = SurroundPanner::percentType();
const kxParameterType& stereoSurroundPanBiPercentType = SurroundPanner::biPercentType();
const kxParameterType& rearOrderType = SurroundPanner::rearOrderType();
const kxParameterType& lfeType = SurroundPanner::lfeLevelType();
const kxParameterType& autoType = SurroundPanner::autoType();
const kxParameterType& stereoSurroundPanOnOffType = SurroundPanner::onOffType();
const kxParameterType& stereoSurroundPanRateType = SurroundPanner::freeRateType();

const kxParameterInfo stereoSurroundParameters[StereoSurroundPan::NumParameters] = {
    {"InputWidth", "Input Width", &stereoSurroundPanPercentType, nullptr, 0, 0, 0.5f, 0},
    {"LeftRight", "Left to Right Position", &stereoSurroundPanBiPercentType, nullptr, 1, 0, 0.5f, 0},
    {"FrontRear", "Front to Rear Position", &stereoSurroundPanBiPercentType, nullptr, 2, 0, 0.5f, 0},
    {"Center", "Center Level", &stereoSurroundPanPercentType, nullptr, 3, 0, 1.0f, 0},
    {"Divergence", "Divergence", &stereoSurroundPanPercentType, nullptr, 4, 0, 1.0f, 0},
    {"RearOrder", "Rear Channel Order", &rearOrderType, nullptr, 5, 0, 0.0f, 0},
    {"LFELevel", "LFE Level", &lfeType, nullptr, 6, 0, 0.0f, 0},
    {"Rotate", "Rotate", &stereoSurroundPanBiPercentType, nullptr, 7, 0, 0.5f, 0},
    {"Auto", "Auto", &autoType, nullptr, 8, 0, 0.0f, 0},
    {"Sync", "Sync", &stereoSurroundPanOnOffType, nullptr, 9, 0, 0.0f, 0},
    {"Rate", "Rate", &stereoSurroundPanRateType, nullptr, 10, 0, 0.5f, 0},
};

// Tells the base class at which indices it finds the six parameters it handles. The initialiser is
// positional, so the entries must keep the field order of Layout.
constexpr SurroundPanner::Layout stereoLayout{2,
                                              true,
                                              StereoSurroundPan::RearOrder,
                                              StereoSurroundPan::LFELevel,
                                              StereoSurroundPan::Rotate,
                                              StereoSurroundPan::Auto,
                                              StereoSurroundPan::Sync,
                                              StereoSurroundPan::Rate,
                                              StereoSurroundPan::NumParameters};

/** 0.5 at 0 rising steeply to 1 at 1: how strongly a narrow, central pair holds together. */
float emphasis(float x) noexcept
{
    // 6.2166061 is ln 501, so x = 1 gives 0.5 * (1 + 0.002 * 500) = 1, while x = 0.5 has only
    // reached about 0.52.
    return 0.5f * (1.0f + 0.002f * (std::exp(6.2166061f * x) - 1.0f));
}

void addInto(SurroundRing::Gains& speakers, const SurroundRing::Gains& gains) noexcept
{
    for (std::size_t s = 0; s < gains.size(); ++s)
        speakers[s] += gains[s];
}

} // namespace

StereoSurroundPan::StereoSurroundPan(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SurroundPanner(parent_, info, stereoLayout, stereoSurroundParameters)
{
}

StereoSurroundPan::~StereoSurroundPan() = default;

void StereoSurroundPan::applyParameter(std::int64_t index, float value)
{
    if (applySharedParameter(index, value))
        return;
    switch (index)
    {
    case InputWidth: width = 100.0f * value; break;
    case LeftRight: leftRight = 200.0f * (value - 0.5f); break;
    case FrontRear: frontRear = 200.0f * (value - 0.5f); break;
    case Center: centre = 100.0f * value; break;
    case Divergence: divergence = value; break;
    default: break;
    }
}

void StereoSurroundPan::computeTargets(Matrix& targets, float rotation) const noexcept
{
    // How far each input sits from its hard side: a narrow or off-centre pair moves inward.
    const float d = width + std::abs(leftRight);
    // f is the inward shift common to both inputs: 50 at zero width and no offset, 0 once width
    // plus offset reaches 100. The offset itself moves one input only: width 50 with leftRight 100
    // gives g = 100 and h = 0.
    const float f = 50.0f * (1.0f - std::min(d, 100.0f) / 100.0f);
    const float g = std::min(100.0f, f + std::max(leftRight, 0.0f));
    const float h = std::min(100.0f, f + std::max(-leftRight, 0.0f));

    // o is 1 with both inputs at their hard sides and 0 when g + h reaches 100, where the images
    // of the two inputs coincide.
    const float o = std::max(0.0f, 1.0f - (g + h) / 100.0f);
    const float e1 = emphasis(1.0f - 0.02f * (std::min(100.0f, std::max(50.0f, g + h)) - 50.0f));
    const float z = frontRear / 200.0f + 0.5f;
    // The floor of 0.5 acts on a closed pair: at width 0 the mean is 0.5 * (0.5 + 0.5 * 0.5) =
    // 0.375. Front and rear use panLaw at mirrored arguments, so frontRear 0 gives both
    // panLaw(0.5).
    const float front =
        std::min(1.0f, std::max(0.5f, 0.5f * (emphasis(o) + emphasis(width / 100.0f) * e1))) * panLaw(1.0f - z);
    const float rear = emphasis(o) * panLaw(z);

    SurroundRing::Gains speakers[2] = {};
    // Before rotation the left input's images sit at 0 and 0.8 for g = 0, and at 0.4 and 0.6 for g
    // = 100, which is where the right input has its own at h = 0.
    addInto(speakers[0], ringPan(rotation + 0.004f * g, front));
    addInto(speakers[0], ringPan(rotation + 0.8f - 0.002f * g, rear));
    addInto(speakers[1], ringPan(rotation + 0.4f - 0.004f * h, front));
    addInto(speakers[1], ringPan(rotation + 0.6f + 0.002f * h, rear));

    for (auto& s : speakers)
    {
        // The rear swap comes after the centre level and the divergence, so it exchanges two
        // finished gains and has no influence on how they were worked out.
        SurroundRing::applyCentreLevel(s, centre);
        SurroundRing::diverge(s, divergence, 0.5f);
        if (rearSwapped)
            std::swap(s[SurroundRing::Ls], s[SurroundRing::Rs]);
    }
    for (std::int32_t input = 0; input < 2; ++input)
        for (std::int32_t s = 0; s < SurroundRing::NumSpeakers; ++s)
            targets[input][SurroundRing::channelOf[s]] = speakers[input][static_cast<std::size_t>(s)];
}

} // namespace Fenn::Q7M
