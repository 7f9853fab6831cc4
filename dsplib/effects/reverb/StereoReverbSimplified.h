#pragma once

#include <cstdint>

#include "dsplib/effects/reverb/StereoReverb.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A reduced front end of the stereo reverb: four of its controls as they are (its Low
    Cut, Time, High Cut and Mix, with their descriptors), and a Mode and a Setup that
    set all of its other controls to a voicing. A mode is a kind of space; a setup
    tunes it for what plays into it:

    - "Synth": sustained sounds, more tail and diffusion, a little more pre-delay;
    - "Drums": percussive sounds, more early reflections, a denser, leaner onset;
    - "3" vocal: a longer pre-delay that keeps words clear, brighter, leaner lows;
    - "4" guitar: a sparser, darker onset that leaves the attack alone;
    - "5" piano: a larger room with warm lows, a narrower input and wet;
    - "6" dark: the highs die fast above a lower crossover;
    - "7" bright: the highs ring on, the lows are lean;
    - "8" tight: short reflections and delays, a small dense room;
    - "9" wide: a larger, later space with stretched reflections and more ambience;
    - "10" sparse: little diffusion, the echoes heard one by one.

    The inner reverb is built before this one's table is installed and is destroyed
    with it; it does the processing, so its preparation is this effect's.
*/
class StereoReverbSimplified : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; Setup lies beyond the five main ones. */
    enum Parameter : std::int32_t
    {
        LowCut = 0, ///< the stereo reverb's Low Cut
        Time,       ///< the stereo reverb's Time
        HighCut,    ///< the stereo reverb's High Cut
        Mix,        ///< the stereo reverb's Mix
        Mode,       ///< Hall, Stadium, Room or Abstract: the space's voicing
        Setup,      ///< Synth, Drums or a numbered variant of the voicing (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 5;

    /** The inner reverb's parameter behind each of this one's first four. */
    static constexpr std::int32_t forwarded[4] = {StereoReverb::LowCut, StereoReverb::Time, StereoReverb::HighCut,
                                                  StereoReverb::Mix};

    StereoReverbSimplified(kxDSP_Parent* parent, kxStreamInfo* info);
    ~StereoReverbSimplified() override;

    /** Prepares the inner reverb (which re-applies its parameters and clears). */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 0 to 3: the inner reverb's descriptors 0, 4, 7 and 8; then Mode and Setup. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The reverb that does the work (for tests). */
    StereoReverb& getReverb() noexcept { return reverb; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void applyVoicing() noexcept;

    StereoReverb reverb;
};

} // namespace Fenn::Q7M
