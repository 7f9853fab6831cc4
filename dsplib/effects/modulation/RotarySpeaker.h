#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/LatticeFilter.h"

namespace Fenn::Q7M {

/**
    A two-rotor speaker cabinet of the Leslie kind: the input is summed to mono,
    overdriven and split by a crossover into a drum band and a horn band. The horn band
    runs through a cabinet filter and a delay line whose two read taps the horn's
    rotation sweeps (Doppler pitch and stereo amplitude movement); the drum band is
    amplitude-modulated by the drum's rotation. The rotors ramp between "Slow", "Stop"
    and "Fast" with separate acceleration for horn and drum. Model "B" models the horn
    cabinet with a lattice filter.

    The rotors are updated every 16 samples; the delay line is taken in setStreamInfo.
*/
class RotarySpeaker : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last three are hidden. */
    enum Parameter : std::int32_t
    {
        Speed = 0, ///< "Slow", "Stop" or "Fast"
        Slow,      ///< slow speed, 0.5..1.5 Hz
        Fast,      ///< fast speed, 3..9 Hz
        Xover,     ///< crossover between drum and horn, 400..1600 Hz
        Balance,   ///< drum against horn
        Drive,     ///< overdrive of the amplifier
        Width,     ///< stereo width of the microphones
        Mix,       ///< dry/wet
        Model,     ///< horn cabinet "A" or "B"
        Chorus,    ///< Doppler depth (hidden)
        FlaDepth,  ///< level of the crossed horn taps; model "A" horn damping (hidden)
        ChoDepth,  ///< level of the direct horn signal (hidden)
        NumParameters
    };

    /** Drum against horn, 0..100, shown as the two shares "70:30". */
    class kxParameterTypeLoHiBal : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeLoHiBal();
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    /** Parameters hosts list. */
    static constexpr std::int32_t numMainParameters = 9;

    RotarySpeaker(kxDSP_Parent* parent, kxStreamInfo* info);
    ~RotarySpeaker() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The horn's angle, 0..16 per revolution. */
    float hornPosition() const noexcept { return hornPos; }
    /** The drum's angle, 0..1 per revolution. */
    float drumPosition() const noexcept { return drumPos; }
    /** The horn's speed in angle units per update. */
    float hornSpeed() const noexcept { return hornVelocity; }
    /** The read step of tap 0 or 1 per sample: never above 0, so a tap never passes the writer. */
    float tapStep(int tap) const noexcept { return taps[tap & 1].step; }
    /** State sets the cabinet lattice cycles through: its unit delay in samples. */
    std::int64_t latticeLanes() const noexcept { return lattice.channels(); }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Tap
    {
        std::int32_t index = 0;
        float fraction = 0.0f;
        float step = 0.0f;
    };

    void applySpeeds() noexcept;
    void updateRotors() noexcept;
    void aimTap(Tap& tap, float delaySamples) noexcept;

    LatticeFilter lattice;
    const float* latticeCoefficients = nullptr;
    float latticeGain = 0.0f;

    std::unique_ptr<float[]> line;
    std::int32_t lineLength = 0; ///< L; the buffer holds L + 2
    std::int32_t writeIndex = 0;
    Tap taps[2];
    float baseDelay = 0.0f;
    float dopplerDepth = 0.0f;

    float hornPos = 0.0f;
    float hornVelocity = 0.0f;
    float hornTarget = 0.0f;
    float hornStep = 0.0f;
    float drumPos = 0.0f;
    float drumVelocity = 0.0f;
    float drumTarget = 0.0f;
    float drumStep = 0.0f;
    std::int32_t countdown = 1;
    std::int32_t startupBlocks = 2;

    float hornAmp[2] = {};
    float hornAmpStep[2] = {};
    float drumGainTarget[2] = {};
    float drumGain[2] = {};
    float crossLevel = 0.0f;
    float directLevel = 0.0f;

    float driveState = 0.0f;
    float driveCoefficient = 0.0f;
    float preState[3] = {};
    float preCoefficient = 0.0f;    ///< model "A" pre-filter: 20000 / sr
    float preLowCoefficient = 0.0f; ///< 1200 / sr
    float crossoverBand = 0.0f;
    float crossoverLow = 0.0f;
    float crossover = 0.0f;   ///< c: 15 x the crossover frequency / sr
    float hornFilter[2] = {}; ///< model "A" state-variable pair
    float hornPole = 0.0f;    ///< model "B" one-pole
    float hornDamping = 0.0f;

    float mixTarget = 1.0f;
    float mix = 1.0f;
    float driveGainTarget = 0.0f;
    float driveGain = 0.0f;
    float driveAmountTarget = 0.0f;
    float driveAmount = 0.0f;
    float balanceTarget = 0.5f;
    float balance = 0.5f;
    bool modelB = false;
    float widthFactor = 0.0f;
};

} // namespace Fenn::Q7M
