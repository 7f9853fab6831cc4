#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A stereo time-domain pitch shifter for up to two octaves up or down. The input is
    written into a short circular buffer per channel and read back at 2^(semitones/12)
    times the normal speed; when the read position runs into the write position
    (shifting up) or too far behind it (shifting down) it splices to a read position
    one or more detected signal periods away, with a smooth crossfade. Five modes tune
    buffer length, splice length and period detector to the material; a sixth, the
    reverb setting, is chosen only through setData("revb").

    Threads: process runs on the audio thread, idle off it. A mode change fades the
    output to silence in process (10 ms), lets idle reconfigure after three calls, and
    fades back in: the stage hands the buffers over, process leaves them alone while
    idle owns them. setStreamInfo may come on the audio thread too (a host clearing
    the effect at a transport change) while idle reconfigures: it then leaves the
    buffers to idle, which prepares them for the new stream before it hands them
    back. The buffers hold the longest mode's length, so only a new rate reallocates.
*/
class PitchShifter : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Shift = 0, ///< -24..+24 semitones
        Mode,      ///< material: "Vocal", "Bass", "Beats", "Chords", "Textures"
        Mix,       ///< dry/wet
        NumParameters
    };

    /** The modes, the five of the menu and the reverb setting. */
    enum ModeIndex : std::int32_t
    {
        Vocal = 0,
        Bass,
        Beats,
        Chords,
        Textures,
        ReverbSetting,
        NumModes
    };

    /** Where a mode change stands. */
    enum Stage : std::int32_t
    {
        Running = 0, ///< nothing pending
        FadingOut,   ///< process fades the output to silence
        Silent,      ///< the buffers wait for idle's reconfiguration
        Configuring, ///< idle owns the buffers and reconfigures
        Renewing,    ///< as Configuring, and a new stream waits for idle to take it up
        Configured,  ///< idle is done; process fades in next
        FadingIn,    ///< process fades the output back
        Preparing,   ///< setStreamInfo owns the buffers
    };

    /** Idle calls in the silent stage before idle reconfigures. */
    static constexpr std::int32_t idleCallsBeforeConfigure = 3;

    static constexpr std::uint32_t reverbKey = 0x72657662;   ///< "revb": reverb setting, Mode ignored
    static constexpr std::uint32_t noReverbKey = 0x6E727662; ///< "nrvb": Mode counts again

    PitchShifter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~PitchShifter() override;

    /** "revb" and "nrvb" (any data); other keys are refused. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Configures for the requested mode (allocating when the rate changes the buffers'
        size) and re-applies every parameter; no glide, no fade follows. While idle
        reconfigures, only the parameters are applied here and idle takes up the stream. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Counts the silent stage's idle calls and reconfigures on the last, taking up a
        stream that setStreamInfo left to it meanwhile. */
    void idle() override;

    /** Sets the target ratio directly (ratio 1: no shift). */
    void setPitchRatio(float ratio) noexcept;
    /** process without the silence flags and from offset 0. */
    void processBlock(float** inputs, float** outputs, std::int64_t numSamples) noexcept;
    /** One step of the buffers' incremental clearing, for a block of numSamples (nothing is
        left to clear once a configuration has cleared them whole). */
    void clearAhead(std::int64_t numSamples) noexcept;

    Stage stage() const noexcept { return static_cast<Stage>(stage_.load(std::memory_order_acquire)); }
    ModeIndex appliedMode() const noexcept { return static_cast<ModeIndex>(appliedMode_); }
    ModeIndex requestedMode() const noexcept { return static_cast<ModeIndex>(requestedMode_.load()); }
    bool reverbSetting() const noexcept { return reverb_.load(); }
    float fadeGain() const noexcept { return fadeGain_; }
    /** Buffer length D in samples and splice length G for the configured mode. */
    std::int32_t bufferLength() const noexcept { return bufferLength_; }
    float grainLength() const noexcept { return grain_; }
    /** The detected period in samples. */
    float period() const noexcept { return period_; }
    /** ratio - 1 in use, and its target. */
    float ratioMinusOne() const noexcept { return ratio_; }
    float targetRatioMinusOne() const noexcept { return targetRatio_; }
    /** Whether the crossfade through the dry signal between the up and down algorithms
        runs, and where it stands (1: all dry). */
    bool directionFading() const noexcept { return directionFading_; }
    float directionFadePosition() const noexcept { return directionPosition_; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** Whether idle holds the buffers in this stage (process then only writes silence). */
    static bool idleOwnsBuffers(std::int32_t stage) noexcept
    {
        return stage == Silent || stage == Configuring || stage == Renewing;
    }
    /** The rate-dependent part of setStreamInfo, by whichever thread owns the buffers. */
    void prepareStream(kxStreamInfo* info);
    void configure();
    void runBlock(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                  std::int64_t offset) noexcept;

    std::unique_ptr<float[]> left_;
    std::unique_ptr<float[]> right_;
    std::int32_t bufferSize_ = 0; // in use: D + 1 plus guard 2
    std::int32_t capacity_ = 0;   // allocated: the longest mode's D + 1 plus guard 2
    std::int32_t clearedCount_ = 0;
    std::int32_t writeIndex_ = 0;

    float targetRatio_ = 0.0f;
    float ratio_ = 0.0f;
    BlockGlide wet_;
    BlockGlide dry_;

    float grain_ = 0.0f;
    std::int32_t bufferLength_ = 0;
    float detector_ = 0.0f;
    bool wideSplice_ = false;

    float s1_ = 0.0f;
    float s2_ = 0.0f;
    float s3_ = 0.0f;
    float period_ = 500.0f;
    float sinceCrossing_ = 500.0f;
    float minimumPeriod_ = 0.0f;

    float readDelay_ = 0.0f;
    float nextReadDelay_ = 0.0f;
    float spliceStep_ = 0.0f;
    float splicePosition_ = 1.0f;

    bool up_ = true;
    bool directionFading_ = false;
    bool fadeUp_ = true;
    float directionPosition_ = 0.0f;
    float directionStep_ = 0.0f;
    float heldRatio_ = 0.0f;

    std::atomic<std::int32_t> requestedMode_{Vocal};
    std::int32_t appliedMode_ = Vocal;
    std::int32_t configuredMode_ = Vocal;
    std::atomic<bool> reverb_{false};

    std::atomic<std::int32_t> stage_{Running};
    std::atomic<std::int32_t> countdown_{0};
    std::atomic<kxStreamInfo*> pendingStream_{nullptr}; // left to idle by setStreamInfo
    float fadeGain_ = 1.0f;
    float fadeStep_ = 0.0f;
    float fadeRate_ = 0.0f;
};

} // namespace Fenn::Q7M
