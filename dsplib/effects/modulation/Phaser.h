#pragma once

#include <cstdint>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    The library's stereo phaser: per channel a chain of first-order allpass stages
    whose common coefficient an LFO sweeps between about 100 Hz and 10 kHz, with
    feedback through a low cut and a phase offset between the channels' sweeps. The
    LFO runs free or locked to tempo and song position.

    The sweep is computed every N samples (16 at 44.1 kHz) and the coefficients ramp
    linearly in between, so the sweep costs little and never steps audibly.
*/
class Phaser : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Sync = 0, ///< LFO locked to tempo and song position
        Rate,     ///< 0.01..10 Hz, or a tempo division when synced
        Depth,    ///< how much of the 100 Hz..10 kHz range the sweep covers
        Feedback, ///< resonance of the notches; 100 % is a loop gain of 0.92
        LowCut,   ///< 20..1000 Hz: keeps the feedback from boosting the bass
        Centre,   ///< 100..10000 Hz: where a narrow sweep sits
        Poles,    ///< 2, 4, 6 or 8 stages; each pair makes one notch
        LfoWave,  ///< triangle to sine
        Offset,   ///< -180..+180 deg between the left and right sweeps
        Mix,      ///< dry/wet
        NumParameters
    };

    Phaser(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Phaser() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The allpass coefficient channel 0 or 1 uses at present. */
    float allpassCoefficient(int channel) const noexcept { return channels[channel & 1].coefficient; }
    /** The LFO phase, -1..1 for one cycle. */
    float lfoPhase() const noexcept { return phase; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Channel
    {
        float coefficient = 0.0f;
        float coefficientStep = 0.0f;
        float stages[10] = {}; ///< inputs and outputs one sample back; two chains in modes 2 and 4
        float feedbackSignal = 0.0f;
        float lowCutState = 0.0f;
    };

    float sweepShape(float p) const noexcept;
    float coefficientAt(float p) const noexcept;
    void updateLfo(float increment) noexcept;
    float syncedPhase() const noexcept;
    template <int Mode>
    void runChannel(Channel& channel, const float* in, float* out, std::int64_t numSamples) noexcept;

    std::int32_t updateInterval = 16;
    float invUpdateInterval = 1.0f / 16.0f;
    std::int32_t countdown = 1;

    float phase = 0.0f;      ///< -1..1, two units per cycle
    float increment = 0.0f;  ///< phase per update
    float syncFactor = 0.0f; ///< 2 x cycles per beat
    float syncOrigin = 0.0f;

    float baseExponent = 0.0f;  ///< c: ln(2 pi / sr) + 4.605 + the Centre share
    float depthExponent = 0.0f; ///< d: 4.605 x Depth
    float waveShape = 0.0f;     ///< e: 0 triangle .. 2 squared sine
    float offsetTarget = 2.0f;
    float offsetCurrent = 2.0f;

    BlockGlide wet;
    BlockGlide dry;
    BlockGlide mix;
    BlockGlide feedback;

    std::int32_t poleMode = 2;
    float lowCutCoefficient = 0.0f;
    Channel channels[2];
};

} // namespace Fenn::Q7M
