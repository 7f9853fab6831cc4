#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The settings of one envelope (amplitude or filter) shared by every voice of an
    instrument: six stage records, levels, velocity and key tracking, delay. Each voice
    runs an Envelope over it; every change bumps the change counter, and a voice that
    sees the counter move re-applies the block to its running stage.

    Set from the instrument's parameter and stream set-up, on the thread that renders
    its voices; read by those voices. No allocation, no locks.
*/
class EnvelopeParams
{
public:
    /** Parameter indices of setParameter, in the owner's order. */
    enum Parameter : std::int32_t
    {
        InitLevel = 0,   ///< level at note start
        Attack = 1,      ///< attack time
        AttackVel = 2,   ///< velocity shortens (or lengthens) the attack
        AttackCurve = 3, ///< 0.5 linear; below bows out, above bows in
        AttackLevel = 4, ///< peak level
        Hold = 5,        ///< hold time; 0 skips the stage
        HoldVel = 6,
        HoldCurve = 7,
        HoldLevel = 8, ///< level the hold moves to
        Decay = 9,
        DecayVel = 10,
        DecayCurve = 11,
        SustainLevel = 12,
        SustainVel = 13, ///< velocity moves the sustain level
        Release = 14,
        ReleaseVel = 15,
        ReleaseCurve = 16,
        ReleaseKey = 17,   ///< key tracking of the release time
        EnvKeytrack = 18,  ///< key tracking of the other times
        VelSens = 19,      ///< how far soft notes fall below loud ones
        VelCurve = 20,     ///< "Inverse|Linear|Normal|Squared|Cubed|dB"
        Sync = 21,         ///< times follow the tempo
        FastRelease = 24,  ///< time of the fast release (voice stealing, mute)
        SustainSlope = 26, ///< centre: none; below the sustain falls to 0, above rises to 1
        SustainSlopeCurve = 27,
        Delay = 28, ///< silence before the attack
    };

    /** The velocity curves of VelCurve. */
    enum VelocityCurve : std::int32_t
    {
        Inverse = 0,
        Linear = 1,
        Normal = 2,
        Squared = 3,
        Cubed = 4,
        Decibels = 5,
    };

    /** The stages, in the order the envelope runs them. */
    enum Stage : std::int32_t
    {
        AttackStage = 0,
        HoldStage = 1,
        DecayStage = 2,
        SustainStage = 3, ///< the sustain slope's record
        ReleaseStage = 4,
        FastReleaseStage = 5,
        FinishedStage = 6,
    };

    /** One stage: time and curve normalised 0..1 (curve 0.5 linear), velocity amount
        -1..1, level 0..1 (for the sustain slope its target, -1 for none). */
    struct StageRecord
    {
        float time = 0.0f;
        float velocityAmount = 0.0f;
        float curve = 0.0f;
        float level = 0.0f;
    };

    static constexpr int numStageRecords = 6;
    /** Longest stage time, seconds at x = 1 of the time curve. */
    static constexpr float maxStageSeconds = 100.0f;
    /** Longest delay, seconds at x = 1 of the time curve. */
    static constexpr float maxDelaySeconds = 5.0f;

    EnvelopeParams() noexcept;
    virtual ~EnvelopeParams() = default;

    /** Stores one setting from its normalised value and bumps the change counter (for
        every index, known or not); answers the value stored, or x. */
    float setParameter(std::int32_t index, float x) noexcept;

    /** Ticks per second of the voices' envelope clock. */
    void setControlRate(float ticksPerSecond) noexcept { controlRate = ticksPerSecond; }
    /** The time base of synced times (the owner passes 2 x samples per beat / rate). */
    void setTempoFactor(float factor) noexcept { tempoFactor = factor; }

    /** A lower bound (normalised) for the next stage time computed, then forgotten. */
    void setMinimumTime(float x) noexcept { minimumTime = x; }

    /** Ticks of a normalised stage time: raised to a pending minimum time (which is then
        cleared), at most 1; a negative time counts by its magnitude. */
    float timeToTicks(float x) noexcept;

    std::int32_t changeCounter = 1;
    float controlRate = 44100.0f;
    bool sync = false;
    float tempoFactor = 1.0f;
    StageRecord stages[numStageRecords];
    float initLevel = 0.0f;
    float sustainLevel = 0.0f;
    float sustainVelocityAmount = 0.0f;
    float keyTracking = 0.0f;
    float releaseKeyTracking = 0.0f;
    float delayTicks = 0.0f;
    float velocityExponent = -2.7631f;
    float velocityFloor = 0.063128f;
    std::int32_t velocityCurve = Normal;
    float minimumTime = 0.0f;
};

} // namespace Fenn::Q7M
