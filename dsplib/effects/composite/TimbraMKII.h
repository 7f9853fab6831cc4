#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/effects/kit/EffectSlot.h"
#include "dsplib/effects/kit/MeterHolds.h"
#include "dspblocks/filters/SmoothedBiquad.h"

namespace Fenn::Q7M {

class DigitalDistortion;
class DoubleVibrato;
class ProfiledDistortion;
class ProfiledEQ;
class VinylNoise;
class VolumeMods;

/**
    The library's character multi-effect: a fixed chain of six switchable parts (pitch
    wobble, distortion, digital degradation, vinyl noise, volume wobble and a device
    profile EQ), each in an effect slot that crossfades it in and out over 20 ms, then a
    global gain, high-pass, low-pass and stereo width. One intensity control scales all
    the parts at once, through their hidden depth offsets.

    Its parameter list is flat: its 11 own parameters (0 to 10), then the public
    parameters of the parts (11 to 63), set and read through the parts themselves.

    Threads: as every library effect; getData (the four level meters) may come from the
    user-interface thread while process runs.
*/
class TimbraMKII : public Q7Effect
{
public:
    /** Its own parameters, in the order hosts see them; the parts' follow from 11. */
    enum Parameter : std::int32_t
    {
        VibOn = 0,   ///< pitch wobble (double vibrato)
        DistOn,      ///< profiled distortion
        DigitalOn,   ///< digital degradation
        NoiseOn,     ///< vinyl noise
        VolOn,       ///< volume wobble
        EQOn,        ///< device profile EQ
        GlobalDepth, ///< intensity: scales every part's depth
        GlobalGain,  ///< output gain, 0 dB at the default
        GlobalHP,    ///< high-pass, off at the bottom
        GloablLP,    ///< low-pass, off at the top (the name is stored as spelled)
        GlobalWidth, ///< stereo width, 0..200 %
        NumOwnParameters
    };

    /** The slots in processing order. */
    enum Slot : std::int32_t
    {
        VibratoSlot = 0,
        DistortionSlot,
        DigitalSlot,
        NoiseSlot,
        VolumeSlot,
        EQSlot,
        NumSlots
    };

    static constexpr std::int32_t numParameters = 64;

    /** The high-pass corner, 20 Hz .. 6 kHz; "Off" below 0.01. */
    class kxParameterTypeHP : public kxParameterTypeExp
    {
    public:
        kxParameterTypeHP();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    /** The low-pass corner, 200 Hz .. 20 kHz; "Off" above 0.99. */
    class kxParameterTypeLP : public kxParameterTypeExp
    {
    public:
        kxParameterTypeLP();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    TimbraMKII(kxDSP_Parent* parent, kxStreamInfo* info);
    ~TimbraMKII() override;

    /** 'imtl', 'imtr', 'omtl', 'omtr': the input and output peaks, halved on each read. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void idle() override;
    std::int64_t getNumParameters(std::int32_t which) override;
    void setParameter(std::int64_t index, float value) override;
    float getParameter(std::int64_t index) override;
    /** The parts go back to their defaults; the composite's own values stay. */
    void resetToDefaults() override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    // The parts, for owners that read them.
    ProfiledEQ& profiledEQ() noexcept { return *eq; }
    DoubleVibrato& doubleVibrato() noexcept { return *vibrato; }
    VinylNoise& vinylNoise() noexcept { return *noise; }
    DigitalDistortion& digitalDistortion() noexcept { return *digital; }
    ProfiledDistortion& profiledDistortion() noexcept { return *distortion; }
    VolumeMods& volumeMods() noexcept { return *volume; }
    const EffectSlot& slot(Slot s) const noexcept { return slots[static_cast<std::size_t>(s)]; }

private:
    /** A composite index's part and the part's own index; no part for 0 to 10 and past 63. */
    struct Mapped
    {
        kxDSP* part;
        std::int64_t index;
    };

    Mapped map(std::int64_t index) const noexcept;
    void runGlobalStage(float* left, float* right, std::int64_t numSamples) noexcept;

    // Created in this order, deleted in it too.
    std::unique_ptr<ProfiledEQ> eq;
    std::unique_ptr<DoubleVibrato> vibrato;
    std::unique_ptr<VinylNoise> noise;
    std::unique_ptr<DigitalDistortion> digital;
    std::unique_ptr<ProfiledDistortion> distortion;
    std::unique_ptr<VolumeMods> volume;
    std::array<EffectSlot, NumSlots> slots;

    std::unique_ptr<float[]> scratchLeft;
    std::unique_ptr<float[]> scratchRight;
    float* scratch[2] = {nullptr, nullptr};
    std::int32_t scratchLength = 0;

    float gain = 1.0f, gainTarget = 1.0f;
    float width = 1.0f, widthTarget = 1.0f;
    float highpassAmount = 0.0f, highpassTarget = 0.0f;
    float lowpassAmount = 0.0f, lowpassTarget = 0.0f;
    float highpassFrequency = 20.0f;
    float lowpassFrequency = 20000.0f, lowpassFrequencyTarget = 20000.0f;
    std::int32_t lowpassCountdown = 1;
    std::int32_t lowpassInterval = 1;
    float lowpassGlide = 0.0f;
    SmoothedBiquad highpassA, highpassB, lowpass;
    float crossfade = 0.0f;
    float crossfadeRate = 0.0f;

    StereoPeaks peaks;
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
