#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "dsplib/effects/reverb/FeedbackDelayNetwork8.h"
#include "dsplib/effects/reverb/InStretches.h"
#include "dsplib/effects/reverb/ReverbBandLimit.h"
#include "dsplib/effects/reverb/ReverbMixLaw.h"
#include "dsplib/effects/reverb/StereoDiffuser.h"
#include "dspblocks/delay/LaneRing.h"
#include "dspblocks/simd/DispatchFlags.h"
#include "dspblocks/smoothing/OnePoleGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    What the room and the modulated reverb share around their own stages: the input
    ring their pre-delays read, the stereo diffuser, the eight-line network, the wet's
    band limit, the output mix (dry, wet and width) and the glides' times (30 ms for a
    gain, 80 ms for a delay or a stretch); the preparation for a stream and the block
    loop with its silence tail.

    setStreamInfo sizes the ring, the network and the diffuser for a new rate (then the
    reverb's own stages in prepareStages), applies every parameter again, jumps every
    glide to its target and clears the reverb; an absent info does the same for the
    stream held, allocating nothing. process hands a block to runStretches, its glides
    all moving or all still, and settles them after a moving one; without a rate the
    block passes dry. While the input is flagged silent the reverb rings on as long as
    its output is heard and its reads reach back, then rests with its state cleared once.
*/
class NetworkReverbEffect : public DispatchedEffect
{
public:
    /** The sizes a reverb is built for, at every rate. */
    struct Design
    {
        float ringSeconds;         ///< the farthest a read of the ring reaches back
        float restSeconds;         ///< what passes in silence before the reverb may rest, 0.2 s aside
        float longestLineSeconds;  ///< the network's longest line
        float deepestSwingSeconds; ///< the farthest the network's lines swing
        const DiffuserStage* diffusion;
        int diffusionStages;
    };

    bool setStreamInfo(kxStreamInfo* info) final;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept final;

protected:
    using Glide = Tamber::Dsp::OnePoleGlide;
    using Frame = LaneRing<2>::Frame;

    /** The frames of a stretch (see inStretches): the reverbs run each stage over one. */
    static constexpr int stretch = 64;

    NetworkReverbEffect(kxDSP_Parent* parent, kxStreamInfo* info, const Design& design);
    ~NetworkReverbEffect() override;

    /** Every glide of the reverb (dry and wet among the gains), named once from its constructor. */
    void holdGlides(std::initializer_list<Glide*> gains, std::initializer_list<Glide*> times) noexcept;
    /** One step of every glide. */
    void advanceGlides() noexcept
    {
        for (int k = 0; k < numGlides; ++k)
            glides[static_cast<std::size_t>(k)]->next();
    }

    /** What runStretches does with its block: step.template operator()<Gliding>(inL, inR, outL, outR, n)
        for each stretch, Gliding as the block's glides are moving or not. */
    template <class Step>
    [[gnu::always_inline]] inline void inGlidingStretches(bool gliding, const float* inL, const float* inR, float* outL,
                                                          float* outR, std::int64_t numSamples, Step&& step) noexcept
    {
        dispatchFlags(
            [&]<bool Gliding>() {
                inStretches<stretch>(inL, inR, outL, outR, numSamples,
                                     [&](auto... stretchOf) { step.template operator()<Gliding>(stretchOf...); });
            },
            gliding);
    }

    /** The output mix's values over a stretch: every frame's while the glides move, the first's while still. */
    template <bool Gliding>
    struct StretchMix
    {
        static constexpr int kept = Gliding ? stretch : 1;
        float dry[kept];
        float wet[kept];
        float width[kept];

        /** A frame's output: its input and its wet at the values kept at g, the wet set in width. */
        void out(int g, float inL, float inR, float wetL, float wetR, float& outL, float& outR) const noexcept
        {
            ReverbMixLaw::widened(inL, inR, wetL, wetR, dry[g], wet[g], width[g], outL, outR);
        }
    };

    /** Frame i of a stretch: every glide a step on while they move, and the mix's values
        kept for it (only the first frame's while still); answers where they are kept. */
    template <bool Gliding>
    int stepGlides(int i, StretchMix<Gliding>& mix) noexcept
    {
        if constexpr (Gliding)
            advanceGlides();
        const int g = Gliding ? i : 0;
        if (Gliding || i == 0)
        {
            mix.dry[g] = dryGain.current;
            mix.wet[g] = wetGain.current;
            mix.width[g] = outputWidth.current;
        }
        return g;
    }

    /** A stretch's feed of n frames smeared by the diffuser, then split into left and right
        for the network (which the caller has zeroed, so that frames past n stay silent). */
    void diffuseFeed(Frame* feed, int n, float* left, float* right) noexcept
    {
        diffuser.processRun(feed, n);
        for (int i = 0; i < n; ++i)
            feed[i].store(left[i], right[i]);
    }

    /** Sizes the reverb's own stages for a new rate, after the ring, network and diffuser; may allocate. */
    virtual void prepareStages(float rate) = 0;
    /** Silences the reverb's own stages beside the ring, network, diffuser and band. */
    virtual void clearStages() noexcept {}
    /** The glides have come to rest or jumped: what the reverb takes from them once. */
    virtual void glidesMoved() noexcept {}
    /** numSamples frames from the inputs to the outputs, in stretches, the glides all moving or all still. */
    virtual void runStretches(bool gliding, const float* inL, const float* inR, float* outL, float* outR,
                              std::int64_t numSamples) noexcept = 0;

    FeedbackDelayNetwork8 network;
    StereoDiffuser<AllpassForm::GiveFirst> diffuser;
    ReverbBandLimit band;

    /** The input, from which the pre-delay and what follows it are read. */
    LaneRing<2> ring;
    float ringReach = 0.0f; ///< the farthest a read reaches back, the stretch's frames aside
    bool prepared = false;

    Glide dryGain;
    Glide wetGain;
    Glide outputWidth; ///< the wet's width

private:
    static constexpr int maxGlides = 12;

    bool anyGliding() const noexcept;
    void clearReverb() noexcept;

    const Design design;
    bool reverbClear = true;
    std::array<Glide*, maxGlides> glides{};
    int numGlides = 0;
    int numGains = 0; ///< the first glides are gains, the rest times
};

} // namespace Fenn::Q7M
