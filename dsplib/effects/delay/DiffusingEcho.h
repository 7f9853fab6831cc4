#pragma once

#include <cstdint>

#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/DiffusingLine.h"
#include "dsplib/effects/delay/StereoEchoLine.h"

namespace Fenn::Q7M {

/**
    What the diffusing echoes (DiffuserDelay, DiffusorDelayMKII) share around their
    line: the tempo they follow, the mix, feedback and damping of their Mix, Fdbk and
    HiDamp, the stream's set-up and the run of a block, from the silence rule through
    the line's frames to the ringing on after the input. Each echo keeps its parameters,
    its numbers and its frame, what it makes of the two taps (see DiffusingLine::run).

    Base is the kind of effect: DispatchedEffect, or SyncedParameterEffect for an echo
    whose time Sync switches.
*/
template <class Base>
class DiffusingEcho : public Base
{
public:
    /** The tap delays (samples) the next restart takes up. */
    std::int32_t tapA() const noexcept { return line.targetTapA(); }
    std::int32_t tapB() const noexcept { return line.targetTapB(); }
    float feedbackGain() const noexcept { return echo.feedback; }

protected:
    using Base::Base;

    /** The set-up of a stream (an absent info prepares again for the one held): a line of
        seconds (plus spare samples) emptied, the parameters set again for the rate, the
        damping cleared and the taps settled. Allocates. */
    void prepareStream(kxStreamInfo* info, float seconds, std::int32_t spare, std::int64_t numParameters)
    {
        this->Q7Effect::setStreamInfo(info);
        samplesPerBeat = this->streamInfo ? static_cast<float>(this->streamInfo->samplesPerBeat) : 0.0f;
        line.prepareSeconds(seconds, this->sampleRate, spare);
        this->reapplyParameters(numParameters);
        line.clearDamping();
        line.settle();
    }

    /** The samples per beat of a new tempo (the previous ones while it has none). */
    void followTempo() noexcept { samplesPerBeat = DiffusingLine::beatLength(this->streamInfo, samplesPerBeat); }

    /** Whether a block runs: the silence rule lets it, and a line and two outputs exist. */
    bool blockRuns(std::uint64_t* flags, std::int64_t numSamples) noexcept
    {
        return this->updateSilenceTail(flags, numSamples) && line.length() != 0 && this->streamInfo &&
               this->streamInfo->numOutputs >= 2;
    }

    /** The block's frames through the line (frames as DiffusingLine::run takes them), then
        the tail: while the input is silent, it restarts as long as the echo is heard. */
    template <class Frames>
    void runBlock(const kxStereoBlock& io, const float* inL, const float* inR, Frames& frames) noexcept
    {
        line.run(inL, inR, io.out(0), io.out(1), io.size(), frames, echo.damping, this->smoothingStep);
        StereoEchoLine::ringOn(io, this->tailRemaining, this->tailLength);
    }

    /** The dry and the wet gain of Mix. */
    StereoEchoLine::Mix mix() const noexcept { return StereoEchoLine::mixFor(echo.mix); }

    DiffusingLine line;
    float samplesPerBeat = 0.0f;
    DiffusingLine::EchoSettings echo;
};

} // namespace Fenn::Q7M
