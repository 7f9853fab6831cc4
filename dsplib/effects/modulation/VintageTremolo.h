#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    A stereo tremolo and auto-panner: a gain oscillator with a smooth cubic wave or a
    square wave with separate attack and release, free-running from 0.25 to 13 Hz or
    locked to the song position. In "Pan" mode the right channel runs half a cycle
    away from the left, and the square wave's envelope follows the rate.
*/
class VintageTremolo : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Depth = 0, ///< how deep the gain dips
        Sync,      ///< oscillator locked to tempo and song position
        Rate,      ///< 0.25..13 Hz, or a tempo division when synced
        Shape,     ///< "Sine" or "Square"
        SyncPhase, ///< -180..180 deg: where the synced cycle starts
        Mode,      ///< "Trem" or "Pan"
        NumParameters
    };

    VintageTremolo(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VintageTremolo() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The fraction of a cycle during which the square wave's gain rises. */
    float dutyThreshold() const noexcept { return duty; }
    /** The oscillator phase, 0..1 per cycle. */
    float oscillatorPhase() const noexcept { return phase; }

private:
    void applyParameter(std::int64_t index, float value) override;

    bool square = true;
    BlockGlide depthGain; ///< Sine shape: 1.3 x Depth
    float phase = 1.0f;
    float increment = 0.0f;
    double cyclesPerBeat = 1.0;
    float syncPhase = 1.0f;
    float rightOffset = 0.0f;
    float attack = 0.0f;
    float duty = 0.58f;
    float release = 0.0f;
    float gains[2] = {1.0f, 1.0f};
};

} // namespace Fenn::Q7M
