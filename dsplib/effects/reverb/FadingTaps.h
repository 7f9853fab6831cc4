#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    Taps of a stereo line, each at a whole delay with a gain per side, summed; a new set
    of taps is reached by a crossfade of about 30 ms from the set heard, so that moving
    a tap never clicks and never bends the pitch (the non-linear reverb's burst of taps
    and its dry delay). A plain value type run on the audio thread: request stores the
    set to move to, startBlock begins its crossfade between blocks, read gives each
    frame's sum.
*/
class FadingTaps
{
public:
    using Frame = VSimd<float, 2>;
    static constexpr int maxTaps = 24;

    struct Tap
    {
        std::int32_t delay = 0; ///< frames back from the one written last
        Frame gain;             ///< left and right
    };

    struct Set
    {
        std::array<Tap, maxTaps> taps{};
        int count = 0;

        std::int32_t longestDelay() const noexcept;
    };

    /** The crossfade's length for the rate. */
    void setRate(float sampleRate) noexcept;

    /** The set to move to, heard after the next crossfade. */
    void request(const Set& set) noexcept;

    /** The requested set heard at once (a cleared reverb, where nothing is heard). */
    void jump() noexcept;

    /** Between blocks: a requested set begins its crossfade, unless one is running. */
    void startBlock() noexcept;

    /** The longest delay that is or will be heard. */
    std::int32_t longestDelay() const noexcept;

    /** The most frames sumRun takes at once. */
    static constexpr int maxRun = 64;

    /** The sums of the taps for the n frames written last (n at most maxRun), as n
        pairs of floats into out: each frame's sum is what a tap-by-tap sum of that frame
        gives, taken a tap at a time over the whole run. */
    void sumRun(const LaneRing<2>& line, int n, float* out) noexcept;

    /** The set now heard (the one a crossfade moves from while it runs). */
    const Set& heardSet() const noexcept { return sets[heard]; }

private:
    static void sumSet(const Set& set, const LaneRing<2>& line, int n, float* out) noexcept;

    std::array<Set, 2> sets{};
    Set pending{};
    std::size_t heard = 0;
    bool pendingWaits = false;
    bool fading = false;
    float fadeStep = 1.0f;
    float fadePosition = 0.0f;
};

} // namespace Fenn::Q7M
