#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeanSquareWindow.h"

namespace Fenn::Q7M {

/**
    A mixer's volume fader (-100..+24 dB, muted at the bottom) that glides to each new
    setting over about 10 ms, with a peak meter per output channel and an RMS meter of
    the mono sum over the last 0.7 s, which the host reads through data keys.

    Threads: process on the audio thread; the meter keys are read by the host's display
    code without locks (a reading may be one block old). The RMS window is sized in
    setStreamInfo; process allocates nothing.
*/
class Gain : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Vol = 0, ///< the fader: -100..+24 dB, or 4 x² in small mode
        NumParameters
    };

    /** Data keys. */
    enum DataKey : std::uint32_t
    {
        KeySmallMode = kxFourCC("smal"), ///< set: the fader becomes a -100..+12 dB trim for good
        KeyPeakLeft = kxFourCC("omtl"),  ///< get: left peak meter 0..1
        KeyPeakRight = kxFourCC("omtr"), ///< get: right peak meter 0..1
        KeyRms = kxFourCC("RMmt"),       ///< get: RMS meter 0..1
    };

    /** The fader's law shown as decibels, "-inf" at the bottom where it mutes. */
    class kxParameterTypeMixerFader : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeMixerFader();
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    Gain(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Gain() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** A meter key answers one float, 0 dB as 1 and -100 dB or less as 0, and halves the
        value it read, so a meter falls back when no louder block came. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Re-applies the fader, jumps to it and starts the meters from an empty window. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    float targetGain() const noexcept { return target; }
    float currentGain() const noexcept { return current; }
    bool isSmallMode() const noexcept { return smallMode; }

private:
    void applyParameter(std::int64_t index, float value) override;

    float target = 0.0f;
    float current = 0.0f;
    float glideCoefficient = 0.0f; ///< 100 / fs: a one-pole glide of 10 ms
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float rms = 0.0f;
    float meterValue = 0.0f; ///< what a meter key hands out
    MeanSquareWindow window; ///< 0.7 s of mono output
    bool smallMode = false;
};

} // namespace Fenn::Q7M
