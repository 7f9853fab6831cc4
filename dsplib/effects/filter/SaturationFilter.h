#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dspblocks/filters/AnalogLadderFilter.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/SaturationLadderFilter.h"

namespace Fenn::Q7M {

/**
    A multimode resonant filter with a saturation stage. Each channel keeps two filter
    models in step, "DCF" (the saturation ladder) and "VCF" (the analog ladder), and
    runs the one Filter Mode picks, with the 23 pole-mixing responses and six
    saturation characters both share, a drive, an exponential cutoff, a resonance and
    an output gain.

    A change of one of the three menus is applied behind a 30 ms fade-out and a 30 ms
    fade-in, and only after the host's next idle call: between them the effect is
    silent (for good, if idle never comes).

    Threads: idle is the only operation that may run beside process. It only
    acknowledges a switch that waits for it (fadeState from WaitingForIdle to Switched,
    acquire/release); the switch itself is applied by the next process call. So every
    filter is written by the owner's thread alone, and setStreamInfo can rebuild the
    filter arrays whatever idle is doing.
*/
class SaturationFilter : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        FilterType = 0,  ///< "Filter Mode": DCF (saturation ladder) or VCF (analog ladder)
        FilterAlgorithm, ///< "Filter Type": one of the 23 ladder responses, LP4 .. HP1_AP3
        DistortionMode,  ///< "Saturation Type": Resample, Bit Crush, Rectify, Hard Clip, Distort, Overdrive
        DistortionGain,  ///< "Saturation Drive": 0..12 dB
        CutoffFrequency, ///< 55..20000 Hz
        ResonanceFactor, ///< 0.707..20
        OutputGain,      ///< -inf..0 dB; the normalised value is the linear gain
        NumParameters
    };

    /** The filter models of FilterType. */
    enum Model : std::int32_t
    {
        DCF = 0,
        VCF = 1
    };

    /** The menu-switch hand-over. */
    enum FadeState : std::int32_t
    {
        Running = 0,        ///< no switch
        FadingOut = 1,      ///< a menu changed: 30 ms towards silence
        FadedOut = 2,       ///< silent; waits for the block's end
        WaitingForIdle = 3, ///< silent blocks until idle acknowledges
        Switched = 4,       ///< idle has acknowledged (or the stream was set up): the next block applies the menus
        FadingIn = 5        ///< 30 ms back to full level
    };

    SaturationFilter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SaturationFilter() override;

    /** Grows the filter arrays to the stream's input count, snaps the glides, applies the
        menus and every setting to every filter, and fades in at the next block. An
        absent info keeps the stream (and allocates nothing). */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** One frame per channel through the VCF model's light form, whatever Filter Mode
        says, without output gain and fade. */
    void processFrame(float** inputs, float** outputs) noexcept override;
    /** Off the audio thread: lets a menu switch that waits for it go ahead. */
    void idle() override;

    /** Sets the cutoff (CutoffFrequency) or resonance (ResonanceFactor) again on every
        channel's filters. */
    void reapplyParameter(std::int64_t index) noexcept;

    FadeState fadeStateNow() const noexcept
    {
        return static_cast<FadeState>(fadeState.load(std::memory_order_acquire));
    }
    std::int32_t appliedModel() const noexcept { return modelApplied; }
    std::int32_t appliedResponse() const noexcept { return responseApplied; }
    std::int32_t appliedSaturation() const noexcept { return saturationApplied; }
    /** (cutoff / sample rate) cubed, what both models take. */
    float cutoffSetting() const noexcept { return cutoffValue; }
    float currentOutputGain() const noexcept { return gainCurrent; }
    const AnalogLadderFilter& vcfFilter(std::int32_t channel) const noexcept { return vcf[channel]; }

private:
    void applyParameter(std::int64_t index, float value) override;

    bool menuChanged() const noexcept;
    void applyMenus() noexcept;
    void writeSettings(std::int32_t channel) noexcept;
    void prepareChannel(std::int32_t channel) noexcept;
    void restartChannel(std::int32_t channel) noexcept;
    void startGlides() noexcept;
    void setModelDrive(std::int32_t channel) noexcept;

    bool gainDirty = false;       ///< a gain or drive glide is pending
    bool smoothingActive = false; ///< the current block glides
    float gainTarget = 1.0f;
    float gainCurrent = 1.0f;
    float gainStep = 0.0f;
    std::int32_t modelRequested = DCF;
    std::int32_t modelApplied = DCF;
    std::int32_t responseRequested = 0;
    std::int32_t responseApplied = 0;
    std::int32_t saturationRequested = AnalogLadderFilter::Overdrive;
    std::int32_t saturationApplied = AnalogLadderFilter::Overdrive;
    float driveTarget = 0.0f;
    float driveCurrent = 0.0f;
    float driveStep = 0.0f;
    float cutoffValue = 1.0f;
    float resonance = 0.1f;
    std::int32_t channelCount = 2;
    std::atomic<std::int32_t> fadeState{Running};
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    std::unique_ptr<SaturationLadderFilter[]> dcf;
    std::unique_ptr<AnalogLadderFilter[]> vcf;
};

} // namespace Fenn::Q7M
