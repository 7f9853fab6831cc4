#pragma once

#include <cstdint>

#include "dsplib/patch/synth/EnvelopeParams.h"

namespace Fenn::Q7M {

/**
    One voice's run through an EnvelopeParams block: delay, attack, hold, decay, sustain
    (with its optional slope), release or fast release, finished. Each stage moves a
    position x from 1 towards 0 by x = x m + i per tick, m and i chosen so that x reaches
    0 after exactly the stage's ticks along the stage's curve; the output is
    target + x span.

    The owner runs tick once per control tick for each voice (or the same step inline),
    calls refresh once per block, and release at note-off. Runs on the thread that
    renders the voice; allocates nothing.
*/
class Envelope
{
public:
    using Stage = EnvelopeParams::Stage;

    /** Starts a note: velocity 0..1, key the owner's key-tracking input (its pitch in
        natural-log units); answers the first output. */
    float start(EnvelopeParams* block, float velocity, float key) noexcept;

    /** Sets up stage s (anything above 5 finishes). */
    void enterStage(std::int32_t s) noexcept;

    /** One-shot: the sustain passes straight to the release, and a normal release is ignored. */
    void markReleased() noexcept { releasedFlag = 1; }

    /** Note-off (fast: the steal or mute release). A normal release after markReleased is ignored. */
    void release(bool fast) noexcept;

    /** Re-applies a changed block to the running stage; force does it even when the
        block's counter has not moved. */
    void refresh(bool force = false) noexcept;

    /** One control tick: counts the delay out (output 0), then steps the stage. */
    float tick() noexcept
    {
        if (delayCounter < delayLength)
        {
            delayCounter += 1.0f;
            return 0.0f;
        }
        x = x * multiplier + increment;
        if (x < 0.0f)
        {
            if (stage == EnvelopeParams::SustainStage)
                x = 0.0f;
            else
                enterStage(stage + 1);
        }
        return output();
    }

    float output() const noexcept { return target + x * span; }
    std::int32_t getStage() const noexcept { return stage; }
    bool isFinished() const noexcept { return stage >= EnvelopeParams::FinishedStage; }
    /** 1 from start until a release stage is entered (a modulation source). */
    float getGate() const noexcept { return gate; }
    /** Where the gate lives, for owners that read it as a modulation source each tick. */
    const float* getGateAddress() const noexcept { return &gate; }
    float getVelocityScale() const noexcept { return velocityScale; }
    float getMultiplier() const noexcept { return multiplier; }
    float getIncrement() const noexcept { return increment; }
    float getTarget() const noexcept { return target; }
    float getSpan() const noexcept { return span; }
    float getPosition() const noexcept { return x; }

    /** Added to each stage's normalised time when the stage is set up (modulation);
        offset 5 is cleared by release. */
    float stageOffsets[EnvelopeParams::numStageRecords] = {};

private:
    /** The stage's ticks from its record, velocity, offset and key scaling. */
    float stageTicks(std::int32_t s, std::int32_t record) noexcept;
    /** The level a stage 1 or 2 heads for. */
    float levelTarget(std::int32_t s) const noexcept;
    void setStep(float ticks, float curve) noexcept;
    float computeVelocityScale(float velocity) const noexcept;

    float gate = 0.0f;
    float x = 1.0f;
    float multiplier = 1.0f;
    float increment = 0.0f;
    float target = 0.0f;
    float span = 0.0f;
    float delayCounter = 0.0f;
    float velocityScale = 1.0f;
    float timeScale = 1.0f;
    float velocityMinusOne = 0.0f;
    float key = 0.0f;
    std::uint8_t releasedFlag = 0;
    float delayLength = 0.0f;
    std::int32_t stage = EnvelopeParams::FinishedStage;
    EnvelopeParams* params = nullptr;
    std::int32_t seenCounter = 0;
};

} // namespace Fenn::Q7M
