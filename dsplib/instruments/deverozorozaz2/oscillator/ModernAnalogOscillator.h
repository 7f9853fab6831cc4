#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "dsplib/instruments/deverozorozaz2/oscillator/BandLimitedStepBuffer.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ClassicShapes.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorModelBank.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorOutputStage.h"

namespace Fenn::Q7M {

/**
    One of the two oscillators of a DeveroZorozaZ2 voice: a classic shape (entries 0..8)
    bent by six smoothed parameters (shape amount, phase warp, a windowed sync partial,
    clip and crush) or one of the eleven models of its bank (entries 9..19), run at 1, 2
    or 4 times the stream rate with linear or exponential FM, hard and soft sync, then
    decimated into a main output and its side outputs. Oscillator 1 is the sync master,
    the FM source and the ring modulator's second factor; the voice hands the exchange
    values from oscillator 1's render to oscillator 2's.

    Threads: the voice's audio thread; start at note start, the setters whenever the voice's
    modulated values move, render once per output sample. Nothing allocates.
*/
class ModernAnalogOscillator
{
public:
    /** FM modes. */
    enum FmMode : std::int32_t
    {
        FmOff = 0,
        FmLinear,
        FmExponential
    };

    /** One output sample. */
    struct Outputs
    {
        float main = 0.0f;
        float left = 0.0f;  ///< the stereo models' own pair, else main
        float right = 0.0f; ///< the stereo models' own pair, else -main
        float ring = 0.0f;  ///< 0 for the oscillator given no ring source
        float sub = 0.0f;
        float noise = 0.0f;
        float postSine = 0.0f;
    };

    /** Entries of the exponential FM table, 2^(20k/32768 - 10) for k = 0..32768. */
    static constexpr std::int32_t fmTableSize = 32769;

    /**
        Prepares a note and answers the factor the oscillator runs at: "3 OP FM" and
        "Formant" halve a factor above 1, the other models run at 1, the classic shapes
        keep the requested factor (1, 2 or 4). modelPitch is the note's start frequency.
    */
    std::int32_t start(std::int32_t oversampling, std::int32_t shape, std::int32_t subShape, std::int32_t fmMode,
                       bool noiseOn, float sampleRate, float initialPhase, float modelPitch, std::int32_t noiseColour,
                       bool postSineOn) noexcept;

    void setShapeAmount(float p1) noexcept;  ///< P1
    void setPhaseWarp(float p2) noexcept;    ///< P2, 0.5: none
    void setPartialRatio(float p3) noexcept; ///< P3
    void setPartialLevel(float p4) noexcept; ///< P4
    void setClip(float p5) noexcept;         ///< P5, 0: none
    void setCrush(float p6) noexcept;        ///< P6, 0: none
    /** FM amount (0..1) and offset added to the modulator; oscillator 1 gets (0, 0). */
    void setFm(float amount, float offset) noexcept;
    /** Soft-sync amount x: the slave resets only from phase (1 - (1 - x)^3) x 0.995 on (0: hard sync). */
    void setSoftSync(float x) noexcept;
    void setSubLowpass(float hz) noexcept { stage.setSubLowpass(hz); }
    void setRingLowpass(float hz) noexcept { stage.setRingLowpass(hz); }

    /**
        One output sample at frequency (Hz). syncIndex: -1 for a sync master, which writes
        the sub-sample of its wrap and the phase after it into syncIndex and syncRemainder;
        a slave follows the index it is given. fmSource and ringSource: the other
        oscillator's n-sample blocks, or null, in which case they are set to this
        oscillator's own exported blocks (for the oscillator rendered next).
    */
    void render(float frequency, std::int32_t& syncIndex, float& syncRemainder, const float*& fmSource,
                const float*& ringSource, Outputs& out) noexcept;

    std::int32_t factor() const noexcept { return n; }
    std::int32_t shape() const noexcept { return shapeIndex; }
    float phase() const noexcept { return phi; }
    bool warpActive() const noexcept { return warpOn; }
    bool clipActive() const noexcept { return clipOn; }
    bool crushActive() const noexcept { return crushOn; }
    float partialLevel() const noexcept { return partialGain; }
    float partialRatio() const noexcept { return ratio; }
    float softSyncThreshold() const noexcept { return syncThreshold; }
    /** The exponential FM table's entry k. */
    static float fmTable(std::int32_t k) noexcept;

private:
    struct Smoothed
    {
        float target = 0.0f;
        float value = 0.0f;
        /** One smoothing step; true when the value moved. */
        bool step(float c) noexcept
        {
            if (value == target)
                return false;
            value += (target - value) * c;
            if (std::fabs(value - target) < 0.0001f)
                value = target;
            return true;
        }
    };

    enum SmoothedIndex : std::int32_t
    {
        ShapeAmount = 0,
        Warp,
        PartialRatio,
        PartialLevel,
        Clip,
        Knee,
        Crush,
        FmAmount,
        NumSmoothed
    };

    void setSmoothed(std::int32_t which, float target) noexcept;
    void setShapeParameter(std::int32_t which, std::int32_t smoothedIndex, float value) noexcept;
    void updateSmoothedParameters() noexcept;
    void updateClip() noexcept;
    void updateWarp() noexcept;
    void selectShape() noexcept;
    float frequencyAt(float f0, const float* fmSource, std::int32_t i) const noexcept;
    float warp(float x) const noexcept;
    float clip(float x) const noexcept;

    float fs = 0.0f;
    std::int32_t n = 1;
    std::int32_t shapeIndex = 0;
    std::int32_t fm = FmOff;
    bool noise = false, postSine = false;
    bool stereoModel = false, modelShape = false;
    float modelPitch = 0.0f;
    float smoothing = 1.0f;

    std::array<Smoothed, NumSmoothed> smoothed{};
    std::array<float, 6> modelParameters{};
    bool modelParametersChanged = true;
    bool firstRender = true;
    float fmOffset = 0.0f;
    float syncThreshold = 0.0f;

    // Derived values.
    float expDepth = 0.0f, linDepth = 0.0f;
    float ratio = 1.0f, partialGain = 0.0f, partialIncrement = 0.01f;
    bool crushOn = false;
    float crushA = 25.0f, crushR = 25.0f;
    bool warpOn = false, warpUp = false;
    std::array<float, 4> warpSettings{};
    bool clipOn = false;
    float clipG = 1.0f, clipO = 0.0f, clipB = 0.0f, clipQ0 = 0.0f, clipQ1 = 0.0f, clipQ2 = 0.0f;
    ClassicShapes::Selection selection;

    // Running state.
    float phi = 0.0f, previousWarped = 0.0f, partialPhase = 0.0f, modelPhase = 0.0f;
    bool resetFlag = true, subAbove = false;
    BandLimitedStepBuffer mainBuffer, partialBuffer;
    std::array<float, OscillatorDecimator::maximumFactor> samples{};
    OscillatorOutputStage stage;
    OscillatorModelBank bank;
};

} // namespace Fenn::Q7M
