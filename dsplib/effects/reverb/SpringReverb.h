#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsplib/effects/reverb/TankReverbEffect.h"
#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The library's spring reverb: a tank of four springs, two a side, each of slightly
    another length, in the four lanes of one register. A spring is a loop (after the
    parametric spring model of Välimäki, Parker and Abel, 2010): its transit delay,
    then a chain of stretched first-order allpasses, A(z^K) with K about rate / 8800,
    whose group delay rises towards the top of the spring's band (about 4.4 kHz): the
    low notes of an echo come out first, the high ones after, and every pass spreads
    them further, the chirp of a struck spring. Diffusion sets how many allpasses a
    spring has (4 to 24; between two counts the one more is blended in). Each pass
    loses a little treble in a gentle one-pole, and the loop's gain is set for the
    decay time over the transit and the chain's mean delay (K samples a stage). What
    the springs hear is limited to their band, and so is what they give back.

    The allpass chain runs stage by stage over runs of up to 64 frames (a run is
    shorter than any transit, so its inputs are known when it starts): the stages then
    never wait for each other within a frame.
*/
class SpringReverb : public TankReverbEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        PreDelay = 0, ///< 0..250 ms between the sound and the springs
        Time,         ///< 0.2..6 s for the springs to fall by 60 dB
        LowCut,       ///< 20..1000 Hz: the bass kept off the springs (a real tank's is thin)
        Diffusion,    ///< how many allpasses disperse each pass: 0 % four (a faint chirp), 100 % 24 (a long "boing")
        Width,        ///< 0 % both sides alike .. 100 % the two sides' springs apart
        Mix,          ///< dry/wet
        NumParameters
    };

    static constexpr int numSprings = 4;
    /** The allpasses of each spring at no diffusion and at full diffusion. */
    static constexpr int minStages = 4;
    static constexpr int maxStages = 24;
    /** The most frames the allpass chain takes at once. */
    static constexpr int maxRun = 64;

    SpringReverb(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SpringReverb() override;

    /** The stretch K of the allpasses at the prepared rate (for tests). */
    std::int32_t stretch() const noexcept { return stretchFactor; }
    /** The allpasses now heard in each spring, a fraction where one is blended in (for tests). */
    float stagesHeard() const noexcept { return stagesNow; }
    /** Spring k's gain per pass (for tests). */
    float springGain(int k) const noexcept { return gains[static_cast<std::size_t>(k)]; }

protected:
    void applyTankParameter(std::int64_t index, float v) override;
    void prepareFor(float rate) override;
    void clearTail() noexcept override;
    void render(const float* inL, const float* inR, float* outL, float* outR,
                std::int64_t numSamples) noexcept override;
    std::int64_t samplesOnTheirWay() const noexcept override;

private:
    using Springs = VSimd<float, 4>;

    void updateLoop() noexcept;
    /** One run of n frames (at most maxRun, shorter than every transit). */
    void renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    /** The allpass chain over a run's n loop inputs, in place. */
    void disperse(Springs* x, int n) noexcept;
    /** Allpass stage s over a run's n values, in place. */
    void runStage(int s, Springs* x, int n) noexcept;

    LaneRing<4> springs;

    // Each stage keeps its last K values in front of the run it works on.
    std::vector<Springs> stageMemory;
    std::int32_t stretchFactor = 1;
    std::int32_t stageLength = 0;
    int runLength = maxRun;

    std::array<std::int32_t, numSprings> transit{};
    std::array<float, numSprings> gains{};
    Springs springGains = Springs(0.0f);
    Springs treblePole = Springs(1.0f);
    Springs trebleFeed = Springs(0.0f);
    Springs trebleState = Springs(0.0f);
    Frame bandCoefficient = Frame(1.0f);
    Frame bandPole = Frame(0.0f);
    Frame bandState = Frame(0.0f);
    Frame bandState2 = Frame(0.0f);
    float stagesTarget = static_cast<float>(minStages);
    float stagesNow = static_cast<float>(minStages);
    float stageGlide = 0.0f;
    int primedStages = 0;
};

} // namespace Fenn::Q7M
