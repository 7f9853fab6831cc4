#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/reverb/DattorroPlate.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    What the two Dattorro reverbs share: the plate, its parameters as the first ones of
    the effect, the preparation for a stream and the sample loop with its silence tail.
    A reverb adds what it feeds back into the tank through the feed of runPlate.

    It works in place on output channels 0 and 1; a caller that passes separate input
    buffers has them copied there first (a single input feeds both sides).
*/
class DattorroPlateEffect : public DispatchedEffect
{
public:
    /** The plate's parameters come first in both reverbs: DattorroReverb::Decay and
        DattorroReverbSimplified::Decay are DattorroPlate::Decay. */
    using enum DattorroPlate::Parameter;

    /** Sets the plate's delay lengths for the rate, re-applies every parameter value
        and clears the tank; an absent info prepares again for the stream held. */
    bool setStreamInfo(kxStreamInfo* info) override;

    const DattorroPlate& getPlate() const noexcept { return plate; }

protected:
    DattorroPlateEffect(kxDSP_Parent* parent, kxStreamInfo* info, std::int64_t numParameters);
    ~DattorroPlateEffect() override;

    /** Prepares what the reverb adds to the plate for the rate; may allocate. */
    virtual void prepareExtras(float rate) { (void)rate; }
    /** Silences what the reverb adds to the plate. */
    virtual void clearExtras() noexcept {}
    /** Applies a parameter beyond the plate's. */
    virtual void setExtraParameter(std::int64_t index, float value) noexcept
    {
        (void)index;
        (void)value;
    }

    /**
        The sample loop: feed(wetMono) gives, from the reverb's previous sample, what
        enters the tank beside the input; feedSilent says it gives 0 throughout the
        block, which lets the plate take the block in pieces. Answers without writing when the input is
        flagged silent and the tail is over (the tank is cleared once then).
    */
    template <class Feed>
    void runPlate(const kxStereoBlock& io, bool feedSilent, Feed&& feed) noexcept
    {
        const std::int64_t numSamples = io.size();
        if (!updateSilenceTail(&io.flags(), numSamples))
        {
            if (!tankClear)
            {
                plate.clear();
                clearExtras();
                tankClear = true;
            }
            return;
        }
        if (!streamInfo || streamInfo->numOutputs < 2 || streamInfo->numInputs < 1)
            return;
        const bool stereoIn = streamInfo->numInputs >= 2;
        float* outL = io.out(0);
        float* outR = io.out(1);
        const float* inL = io.in(0);
        const float* inR = stereoIn ? io.in(1) : io.in(0);
        if (inL != outL)
            std::copy_n(inL, numSamples, outL);
        if (inR != outR)
            std::copy_n(inR, numSamples, outR);
        if (!plate.isPrepared())
            return;

        tankClear = false;
        if (feedSilent)
        {
            // Nothing enters the tank from the feed: the plate takes blocks, and the feed
            // still hears every sample's wet mid, in order, after each block.
            for (std::int64_t i = 0; i < numSamples;)
            {
                const auto n = static_cast<int>(std::min<std::int64_t>(numSamples - i, DattorroPlate::maxBlock));
                float wets[DattorroPlate::maxBlock];
                plate.processBlock(outL + i, outR + i, n, wets);
                for (int k = 0; k < n; ++k)
                {
                    feed(lastWet);
                    lastWet = wets[k];
                }
                i += n;
            }
        }
        else
        {
            // The input stages take blocks; the tank, which hears the feed, frame by frame.
            for (std::int64_t i = 0; i < numSamples;)
            {
                const auto n = static_cast<int>(std::min<std::int64_t>(numSamples - i, DattorroPlate::maxBlock));
                float diffused[DattorroPlate::maxBlock];
                plate.diffuseBlock(outL + i, outR + i, n, diffused);
                for (int k = 0; k < n; ++k)
                    plate.finishFrame(outL[i + k], outR[i + k], diffused[k], feed(lastWet), lastWet);
                i += n;
            }
        }

        // The plate rings on after the input: rest only once it is inaudible.
        if (io.inputSilent() && !io.outputSilent())
            tailRemaining = tailLength;
    }

    DattorroPlate plate;

private:
    /** A plate parameter goes to the plate, any other to setExtraParameter. */
    void applyParameter(std::int64_t index, float value) override;
    /** A listener hears of a value once the plate has taken it up. */
    Announce announcement(std::int64_t, float) override { return Announce::AfterApplying; }

    float lastWet = 0.0f;
    bool tankClear = true;
};

} // namespace Fenn::Q7M
