#pragma once

#include <cstdint>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Imposes the frequency response of a device or room ("Phone Handset", "Gramophone 1",
    "Studio Small" and 29 more) on a stereo signal. Each profile is a chain of two
    high-passes, four peaking bands and two low-passes with an output gain; one depth
    control scales the whole response from flat to the full profile, and Vary lets the
    depth wander at random.

    Filter design runs at the control rate (about every 0.73 ms) while the depth glides,
    and on profile changes, which fade to the dry input over 1000 samples, apply the new
    profile with cleared filters and fade back.
*/
class ProfiledEQ : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        EQDepth = 0,   ///< from flat to the full profile
        EQVary,        ///< how far the depth wanders at random
        EQProfile,     ///< the device or room
        EQDepthOffset, ///< scales the depth (hidden; owners trim it)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 3;
    static constexpr std::int32_t numProfiles = 32;

    ProfiledEQ(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ProfiledEQ() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The profile in force (a requested one takes effect through a fade). */
    std::int32_t appliedProfile() const noexcept { return applied; }
    /** The weight of the dry input during a profile switch (0 when none runs). */
    float switchLevel() const noexcept { return level; }
    /** The depth in force, 0..1, before the depth curve. */
    float currentDepth() const noexcept { return depthCurrent; }

private:
    void applyParameter(std::int64_t index, float value) override;

    enum Section : std::int32_t
    {
        Highpass1 = 0,
        Highpass2,
        Band1,
        Band2,
        Band3,
        Band4,
        Lowpass1,
        Lowpass2,
        NumSections
    };

    void updateProfile(bool reset) noexcept;

    std::int32_t requested = 0;
    std::int32_t applied = 0;
    float depthTarget = 0.0f; ///< Dt: depth times offset
    float vary = 0.0f;
    float depthVaried = 0.0f;  ///< Dv
    float depthCurrent = 0.0f; ///< Dc
    float depthDesigned = -1.0f;
    float depthOffset = 1.0f;
    bool on[NumSections] = {};
    float blend1 = 1.0f;
    float blend2 = 1.0f;
    float outputGain = 1.0f;
    float level = 0.0f;
    float step = 0.0f;
    std::int32_t interval = 32;
    std::int32_t randomInterval = 1;
    std::int32_t countdown = 1;
    std::int32_t randomCountdown = 1;
    float depthGlide = 0.0f;
    SmoothedBiquad left[NumSections];
    SmoothedBiquad right[NumSections];
};

} // namespace Fenn::Q7M
