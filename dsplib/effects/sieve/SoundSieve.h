#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"
#include "dsplib/effects/sieve/SoundSieveOverlapFft.h"
#include "dsplib/effects/sieve/SieveStereoFrames.h"

namespace Fenn::Q7M {

/**
    The spectral gate: each channel runs through 2048-point frames in which every bin
    is gated when quiet, limited when loud and smoothed with attack and release; bins
    can be dropped at random ("Dissolve", free or tempo-synced), kept only near the
    harmonics of a note played by MIDI ("Harmonize") and the whole confined to a band.
    "Stereo Delink" turns the phases of the bins above a frequency, differently per
    channel. The output is late by one frame (2048 samples), and so is the dry path.

    The engines and buffers are taken in setStreamInfo; process allocates nothing.
*/
class Spectral : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        MinFreq = 0, ///< lower edge of the processed band, 20 Hz..20 kHz
        MaxFreq,     ///< upper edge; below MinFreq the two outer bands are processed
        MinLev,      ///< bins quieter than this are gated, -100..0 dB
        MaxLev,      ///< bins louder than this are limited to it
        Attack,      ///< how fast a bin's gain rises, 0.01..10 s
        Release,     ///< how fast it falls
        Dissolve,    ///< chance of dropping each bin at every re-roll
        Sync,        ///< re-rolls locked to tempo divisions
        Rate,        ///< how often bins are re-rolled: a time, or a division when synced
        Stereo,      ///< amount of random phase between the channels
        StereoLP,    ///< frequency above which the phases are turned
        Mix,         ///< dry/wet
        Gain,        ///< output gain of the wet path, -24..24 dB
        Harm,        ///< how strictly bins must sit on a harmonic of the played note
        HarmOn,      ///< harmonize on or off
        NumParameters
    };

    /** The output's delay against the input, in samples: one frame. */
    static constexpr std::int32_t latencySamples = SpectralOverlapFFT::frameLength;

    Spectral(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Spectral() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** A note-on (status 0x9n) with a velocity above 0 sets the harmonics' fundamental;
        the message is raw MIDI bytes. */
    bool midiEvent(const void* event) override;

    /** 'ltcy': the latency in samples as a 4-byte integer. */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** Rate follows Sync: a time or a tempo division. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The frame engine of channel 0 or 1. */
    const SpectralOverlapFFT& engine(int channel) const noexcept { return engines[channel & 1]; }

private:
    void applyParameter(std::int64_t index, float value) override;

    static constexpr int dryLength = latencySamples;

    template <class F>
    void forBothEngines(F&& f)
    {
        f(engines[0]);
        f(engines[1]);
    }

    SwitchedDescriptor rateInfo; ///< descriptor 8 with the type Sync calls for
    SpectralOverlapFFT engines[2];
    SieveStereoFrames frames;              ///< both channels' frames, through engines[0] and [1]
    std::unique_ptr<float[]> blockBuffers; ///< two inputs and two engine outputs
    std::int32_t blockCapacity = 0;
    float dry[2][dryLength] = {};
    std::int32_t dryIndex = 0;
    float phaseTables[2][SpectralOverlapFFT::frameLength] = {};

    BlockGlide mix;
    BlockGlide gain;
    bool synced = false;
    double divisionBeats = 1.0;
    std::int32_t latency = latencySamples;
};

} // namespace Fenn::Q7M
