#pragma once

#include <cstdint>

namespace Fenn::Q7M {

class Q7StreamManager;

/**
    The last stage of a patch's block: adds the rendered channels into the four send
    buses and one output stream of the stream manager, with a constant-power pan, a
    channel gain, a global volume and per-send levels, every gain ramped towards its
    target so that no change clicks.

    Threads: controls are set from any thread and reach the signal through the ramps at
    the next block; process runs on the audio thread and allocates nothing.
*/
class Q7SendAndOutput
{
public:
    /** Controls of setParameter; the patch's parameters 2..17 and 73 drive them. */
    enum Control : std::int32_t
    {
        Gain = 0,      ///< channel gain (linear)
        Pan = 1,       ///< 0 left .. 1 right
        OutputBus = 2, ///< menu "Patch|Out 1..Out 32": none, or output stream n - 1
        Send1On = 3,   ///< sends k = 0..3: on 3 + 3k, pre-fader 4 + 3k, level 5 + 3k
        Send1Pre = 4,
        Send1Level = 5,
        Send2On = 6,
        Send2Pre = 7,
        Send2Level = 8,
        Send3On = 9,
        Send3Pre = 10,
        Send3Level = 11,
        Send4On = 12,
        Send4Pre = 13,
        Send4Level = 14,
        SendsEnabled = 15, ///< all sends on
        OutputsEnabled = 16,
        ExtraGain = 17,    ///< further output gain
        MasterVolume = 18, ///< global volume
    };

    static constexpr std::int32_t numSends = 4;
    /** Output bus of an aux master patch: stream 0, for the patch's life. */
    static constexpr std::int32_t auxMasterBus = -1;

    Q7SendAndOutput() noexcept;
    virtual ~Q7SendAndOutput() = default;

    /** Takes the stream manager, the optional output flag and the per-sample ramp step;
        every gain jumps to its target. */
    void setup(Q7StreamManager* streams, std::uint8_t* outputFlag, float smoothingStep) noexcept;

    /** Sets one control from its normalised value; switches are on from 0.5. */
    void setParameter(std::int32_t control, float value) noexcept;

    /** Makes the output bus stream 0 for good (an aux master patch). */
    void reset() noexcept { outputBus = auxMasterBus; }

    /** Send k's target gain, recomputed. */
    float getSendGain(std::int32_t k) noexcept;

    /**
        Adds channelCount channels (samples offset .. offset + n - 1) into the sends and
        the output. outputs, when given, receive bus 0 (the output flag's mode).
        channelCount 0 only lets every gain reach its target.
    */
    void process(float* const* channels, std::int32_t n, std::int32_t offset, std::int32_t channelCount,
                 float* const* outputs) noexcept;

    /** Raises meter to the largest magnitude among the samples at positions 2, 4, 8, 16 ...
        below frames (fewer than 3 frames: nothing). */
    static void peakMeter(const float* samples, std::int32_t frames, float& meter) noexcept;

    // What the patch and tests read.
    std::int32_t getOutputBus() const noexcept { return outputBus; }
    float getTargetLeft() const noexcept { return targetLeft; }
    float getTargetCentre() const noexcept { return targetCentre; }
    float getTargetRight() const noexcept { return targetRight; }
    float getCurrentLeft() const noexcept { return currentLeft; }
    float getCurrentRight() const noexcept { return currentRight; }
    float getTargetSend(std::int32_t k) const noexcept { return targetSend[k]; }
    float getCurrentSend(std::int32_t k) const noexcept { return currentSend[k]; }

private:
    /** Recomputes the output targets (and the post-fader sends) after a change. */
    void update() noexcept;
    void updateSend(std::int32_t k) noexcept;
    /** Every current gain := its target. */
    void snap() noexcept;

    Q7StreamManager* streamManager = nullptr;
    std::uint8_t* outputFlag = nullptr;
    bool sendsEnabled = true;
    bool outputsEnabled = true;
    bool sendOn[numSends] = {};
    bool sendPre[numSends] = {};
    float sendLevel[numSends] = {};
    std::int32_t outputBus = 0;
    float gain = 1.0f;
    float pan = 0.5f;
    float extraGain = 1.0f;
    float masterVolume = 1.0f;
    float smoothingStep = 0.0f;
    float targetLeft = 0.0f;
    float targetCentre = 0.0f;
    float targetRight = 0.0f;
    float targetSend[numSends] = {};
    float currentLeft = 0.0f;
    float currentCentre = 0.0f;
    float currentRight = 0.0f;
    float currentSend[numSends] = {};
};

} // namespace Fenn::Q7M
