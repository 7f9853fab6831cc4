#pragma once

#include <array>
#include <cstdint>

#include "dsplib/effects/reverb/StereoDiffuser.h"
#include "dsplib/effects/reverb/TankReverbEffect.h"
#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The library's light stereo reverb, built to cost little: the input's tone, a
    pre-delay and two short allpasses feed a feedback delay network of four lines (one
    four-lane register), whose outputs return through a Householder reflection
    (each line hears minus half the sum of all, an orthogonal mix that spreads every echo
    over every line without adding energy). Each line's gain is set for the decay time
    over its loop's length, and a one-pole low-pass in each loop (Jot's absorbent filter)
    lets the treble die sooner by the same ratio on every line, so no line rings out
    alone. The left output taps loops 1 and 3, the right 2 and 4.

    Four lines alone ring like four combs: few echoes early, and in the tail a spectrum
    of sparse, separate peaks that ring as pitches. So every loop also runs through two
    allpasses, which multiply its echoes with every pass: a short one of each line's
    own, and one that all four share (one length for the whole register, so it reads
    whole frames), scaled with the room, whose length swings slowly by under a
    millisecond, so that the loops' resonances never stand still long enough to ring.
    The swung allpass is read between samples through a first-order allpass
    interpolator, which loses no treble however often the sound passes it. The outputs
    are taken after the allpasses.

    Size scales the four lengths (from a small room to a hall; a new size glides there,
    reading between samples), Width the side of the reverb. Every time is in seconds or
    Hz, so the reverb sounds alike at every rate. Its loop gains stay below 1 at every
    setting (at most 0.993 a pass), so it always dies away.
*/
class EconomyReverb : public TankReverbEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        PreDelay = 0, ///< 0..250 ms between the sound and its reverb
        Time,         ///< 0.2..10 s for the reverb to fall by 60 dB (in the mids)
        LowCut,       ///< 20..1000 Hz: the bass kept out of the reverb
        HighCut,      ///< 1..20 kHz: the treble kept out of the reverb
        Damping,      ///< how much sooner the treble dies than the mids (0 % alike, 100 % seven times sooner)
        Size,         ///< the room, from a booth (a quarter of the lengths) to a hall
        Width,        ///< 0 % a mono reverb .. 100 % as wide as the lines give it
        Mix,          ///< dry/wet
        NumParameters
    };

    static constexpr int numLines = 4;
    /** The most frames a stage of the reverb takes at once. */
    static constexpr int maxRun = 64;

    /** The eight parameters at their defaults; a present info prepares the reverb at once. */
    EconomyReverb(kxDSP_Parent* parent, kxStreamInfo* info);
    ~EconomyReverb() override;

    /** The lines' delays in samples now heard (for tests). */
    std::array<float, numLines> lineDelays() const noexcept;
    /** Line k's gain per pass (for tests). */
    float lineGain(int k) const noexcept { return gains[static_cast<std::size_t>(k)]; }

protected:
    void applyTankParameter(std::int64_t index, float v) override;
    void prepareFor(float rate) override;
    void clearTail() noexcept override;
    void render(const float* inL, const float* inR, float* outL, float* outR,
                std::int64_t numSamples) noexcept override;
    std::int64_t samplesOnTheirWay() const noexcept override;

private:
    using Lines = VSimd<float, 4>;

    /** Gains and damping of the lines for the decay and the lengths heard now. */
    void updateLoop() noexcept;
    /** The lines' lengths for the size, to glide to. */
    void updateLengths() noexcept;
    void glideLengths() noexcept;
    /** The swung allpass's longest length in frames (the top of its swing), for the lengths heard now. */
    float swungLength() const noexcept;
    /** The network over n frames entering it, in place: each becomes the frame of its two taps. */
    template <bool Gliding>
    void runLines(Frame* x, int n) noexcept;
    /** runLines over a stretch no longer than the shortest line. */
    template <bool Gliding>
    void runLineStretch(Frame* x, int n) noexcept;
    /** n frames, at most maxRun; the recursions' tiny values go to 0 after it. */
    void renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    StereoDiffuser<AllpassForm::StoreFirst> diffuser;
    LaneRing<4> lines;
    /** The loops' allpasses: the swung one they share, read between samples, and their own. */
    LaneRing<4> swungAllpasses;
    LaneRing<4> fixedAllpasses;

    alignas(16) std::array<float, numLines> targetDelays{};
    alignas(16) std::array<float, numLines> delays{};
    std::array<std::int32_t, numLines> wholeDelays{};
    std::array<std::int32_t, numLines> fixedDelays{};
    std::array<float, numLines> gains{};
    Lines lineGains = Lines(0.0f);
    Lines damping = Lines(0.0f);
    Lines dampingFeed = Lines(1.0f);
    Lines dampState = Lines(0.0f);
    Lines lengthGlide = Lines(0.0f);
    /** The swing: its phase (a turn in 2^32) and step a frame, and half its span in frames. */
    std::uint32_t swingPhase = 0;
    std::uint32_t swingStep = 0;
    float swingDepth = 0.0f;
    /** The interpolator's last output. */
    Lines interpolated = Lines(0.0f);
    bool lengthsGliding = false;
    float lengthGlideCoefficient = 0.0f;
    std::int32_t longestLine = 0;
    std::int32_t longestAllpasses = 0;
};

} // namespace Fenn::Q7M
