#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dspblocks/filters/DJFilter.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/SmoothedOnePole.h"

namespace Fenn::Q7M {

/**
    The performance delay of a DJ set: seventeen modes that echo the input, sweep or
    bend the echo time, or capture a loop out of the four-second memory at the moment
    of engagement and replay it under a scheduler (a fill pattern, falling or riding
    pitches, a loop that plays faster and faster, a loop roll). On requests the effect;
    most modes wait for the next boundary of a beat grid taken from the song position,
    so that repeats fall on the beat. The echo passes a one-knob DJ filter. Fader plays
    the mixer's channel fader: it scales the input, and in the five TR modes pulling it
    down starts the effect and raising it stops it.

    A Mode change takes effect only while the effect is disengaged, and clears the
    memory. Every read position wraps with a floor modulo and every delay and loop is
    limited to what the memory holds, so no tempo or time setting reads outside it.

    The echo modes live in DJDelay.cpp, the loop-repeat modes and their four schedulers
    in DJDelayLoopModes.cpp. Memory is taken in setStreamInfo only; a process call
    longer than the stream's block size is run in pieces of that size.
*/
class DJDelay : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0,        ///< one of the seventeen modes below
        On,              ///< requests the effect (in the TR modes: arms it for the fader)
        Depth,           ///< balance of dry and effect, and in some modes its strength ("--" in TR modes)
        Param1,          ///< the mode's time menu (or fill pattern)
        Param2,          ///< the mode's second value (speed, decay, scale, filter set, Helix time)
        LPHP,            ///< one-knob filter on the echo: low-pass left of centre, high-pass right
        FilterResonance, ///< of that filter
        Fader,           ///< the channel fader: input level, or the trigger of the TR modes
        NumParameters
    };

    /** The modes, in menu order. */
    enum ModeIndex : std::int32_t
    {
        Echo = 0,
        TimeSweep,
        DuckingEcho,
        EchoOut,
        FillOut,
        Spiral,
        DuckDown,
        ScaleDown,
        ScaleRide,
        Helix,
        HelixOut,
        Roll,
        TREcho,
        TRHPEcho,
        TRDuckDown,
        TRTimeSweep,
        TRHelix,
        NumModes
    };

    /** Length of the delay memory. */
    static constexpr float memorySeconds = 4.0f;

    DJDelay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DJDelay() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Depth, Param1, Param2 and LP/HP: their types follow the requested mode. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    // --- State, for hosts' displays and tests.
    std::int32_t activeMode() const noexcept { return active; }
    std::int32_t requestedMode() const noexcept { return requested; }
    bool isEngaged() const noexcept { return engaged; }
    bool isArmed() const noexcept { return armed; }
    /** N: samples per channel of the memory. */
    std::int32_t memoryLength() const noexcept { return length; }
    /** The delay the echo modes read at once the running crossfade ends (samples). */
    std::int32_t targetDelaySamples() const noexcept { return targetDelay; }
    /** The Helix glide delay (samples). */
    float helixDelaySamples() const noexcept { return helixDelay; }
    /** Gain targets: send, dry, wet, feedback, fader. */
    float sendTarget() const noexcept { return send.target; }
    float dryTarget() const noexcept { return dry.target; }
    float wetTarget() const noexcept { return wet.target; }
    float feedbackTarget() const noexcept { return feedback.target; }
    float faderTarget() const noexcept { return faderGain.target; }
    /** The loop's ratio: the pitch of the pitch modes; in Helix Out the share of the loop
        a pass lasts (it plays at 1 / ratio). */
    float loopRatio() const noexcept { return loop.ratio; }
    /** Helix Out's roll gain and its per-sample factor. */
    float helixOutRollGain() const noexcept { return loop.rollGain; }
    float helixOutRollFactor() const noexcept { return loop.rollFactor; }
    /** Fill Out's pass gain target and the scheduler's next event (-1 looping, -2 done). */
    float fillPassTarget() const noexcept { return loop.passTarget; }
    std::int32_t loopNextEvent() const noexcept { return loop.nextEvent; }
    /** Chunks and pitch of the pitch modes. */
    std::int32_t loopRepeatCount() const noexcept { return loop.repeatCount; }
    float loopReaderGain() const noexcept { return loop.gainA; }
    /** Whether Roll has captured its loop. */
    bool rollCaptured() const noexcept { return loop.captured; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The Param1 and Param2 menu indices, read through every menu whatever the mode. */
    struct Readings
    {
        std::int32_t t12 = 0; ///< P1-12: index in T12
        std::int32_t t11 = 1; ///< P1-11: index in T11 plus 1 (an index into T12)
        std::int32_t t8a = 0; ///< P1-8a: loop, step and repeats of the pitch modes
        std::int32_t t5 = 0;
        std::int32_t t7 = 0;
        std::int32_t t9 = 0;
        std::int32_t t8b = 0;
        std::int32_t pattern = 0; ///< 0..12
        std::int32_t nine = 0;    ///< P2-9: 0..8
        std::int32_t reso = 0;
        std::int32_t bars = 1; ///< 1, 2 or 3
        std::int32_t scale = 0;
        std::int32_t ride = 0;
        float decayTime = 0.0f; ///< P2-float: 0..9
        float helixMs = 2.0f;   ///< P2-ms: 2..4000
    };

    /** What the loop-repeat modes keep between samples. */
    struct LoopState
    {
        std::int32_t trigger = 0; ///< w at engagement
        std::int32_t loopStart = 0;
        std::int32_t restartPoint = 0; ///< Fill Out: where a finished pattern's pass ends
        std::int32_t repeatCount = -1;
        std::int32_t nextEvent = -2; ///< -1 pattern finished and looping, -2 done
        std::int32_t readA = 0;
        std::int32_t readB = 0;    ///< pitch modes and Helix Out: the reader fading out
        std::int32_t oldIndex = 0; ///< Fill Out and Roll: the reader fading out
        double accA = 0.0;         ///< fractional position of reader A (samples)
        double accB = 0.0;
        float incA = 0.0f; ///< per-sample change of accA: speed - 1
        float incB = 0.0f;
        float crossfade = 1.0f; ///< 0 old reader .. 1 reader A
        float crossfadeStep = 0.0f;
        float gainA = 1.0f;
        float gainB = 1.0f;
        float gate = 1.0f;
        float gateStep = 0.0f;
        std::int32_t gateClose = -2; ///< -2: never
        float gateFraction = 1.0f;   ///< share of an event's length the gate stays open
        float fade = 1.0f;           ///< Fill Out's 10 ms fades around quieter entries
        float fadeStep = 0.0f;
        std::int32_t fadeOutPosition = -1;
        float passTarget = 1.0f;
        float passGain = 1.0f;
        float entryTarget = 1.0f;
        float entryGain = 1.0f;
        float ratio = 1.0f;        ///< pitch modes: pitch ratio; Helix Out: loop time factor
        float targetRatio = 0.25f; ///< Helix Out
        double stepLength = 0.0;   ///< beats
        std::int32_t repeatsPerStep = 1;
        std::int32_t scaleIndex = 0;
        double loopTime = 0.0; ///< beats
        float rollGain = 0.0f;
        float rollFactor = 0.0f;
        bool dryFollow = false; ///< Helix Out: the dry comes back as the roll fades
        bool captured = false;  ///< Roll
        std::int32_t captureCounter = -1;
    };

    // Parameter handling, engagement and the updates of gains, times and filters.
    void applyMode(std::int32_t index);
    void applyOn(float value);
    void applyFaderInTrMode(float value) noexcept;
    void readParam1(float value) noexcept;
    void readParam2(float value) noexcept;
    void engage() noexcept;
    void gainUpdate() noexcept;
    void loopGainUpdate(float d) noexcept;
    /** Dry and wet ramps started again after an engagement inside a block. */
    void restartDryWetRamps() noexcept;
    void timeUpdate() noexcept;
    void filterUpdate(bool snap) noexcept;
    void setDelayTarget(double beats) noexcept;
    float trDecayFeedback() const noexcept;
    static bool isTrMode(std::int32_t mode) noexcept { return mode >= TREcho; }
    static bool waitsForGrid(std::int32_t mode) noexcept;

    // Audio.
    void processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t numSamples,
                      double firstPosition) noexcept;
    /** The sample loop of a piece, into the wet and dry buffers. */
    void runPiece(const float* inL, const float* inR, std::int32_t n, double firstPosition) noexcept;
    /** runPiece for Echo while unarmed, on the memory and buffers given. */
    void runEchoPiece(const float* __restrict inL, const float* __restrict inR, float* __restrict memoryL,
                      float* __restrict memoryR, float* __restrict wetL, float* __restrict wetR, float* __restrict dryL,
                      float* __restrict dryR, std::int32_t n) noexcept;
    void startRamps() noexcept;
    void checkBoundary(double position) noexcept;
    void stepTimeSweep(double position) noexcept;
    void stepHelixOffRamp() noexcept;
    void echoPath(float xL, float xR, float& rL, float& rR) noexcept;
    void helixPath(float xL, float xR, float& rL, float& rR) noexcept;
    void write(float left, float right) noexcept;

    // Loop-repeat modes (DJDelayLoopModes.cpp).
    void loopSetUp() noexcept;
    void openGate() noexcept;
    void gateSetUp(double lengthBeats) noexcept;
    void stepGate() noexcept;
    void startOldReaderCrossfade(bool firstEvent) noexcept;
    void fillOutPath(float xL, float xR, float& rL, float& rR) noexcept;
    void patternScheduler() noexcept;
    void pitchPath(float xL, float xR, float& rL, float& rR) noexcept;
    void pitchScheduler() noexcept;
    void helixOutPath(float xL, float xR, float& rL, float& rR) noexcept;
    void accelerationScheduler() noexcept;
    void rollPath(float& xL, float& xR, float& rL, float& rR, double blockPosition) noexcept;
    void rollCapture() noexcept;
    void rollScheduler() noexcept;
    float readAt(int channel, std::int32_t index) const noexcept { return memory[channel][index]; }
    /** i wrapped into 0 .. N - 1 with a floor modulo. */
    std::int32_t wrap(std::int64_t i) const noexcept;
    /** trunc(beats x spb) samples, limited to 0 .. N. */
    std::int32_t beatsToSamples(double beats, double samplesPerBeatValue) const noexcept;

    // Memory and block buffers.
    std::unique_ptr<float[]> memory[2];
    std::int32_t length = 0;     ///< N
    std::int32_t writeIndex = 0; ///< w
    std::unique_ptr<float[]> blockStorage;
    std::int32_t blockCapacity = 0;
    float* wetBuffer[2] = {};
    float* dryBuffer[2] = {};

    // Modes and engagement.
    std::int32_t active = -1;
    std::int32_t requested = -1;
    bool trFlag = false;
    bool engaged = false;
    bool armed = false;
    bool waitFullCycle = false;
    bool firstCheck = false;
    bool inSetStreamInfo = false;
    double elapsedBeats = 0.0;
    double previousGridPhase = -1.0;
    double previousSweepPhase = -1.0;
    bool trArmed = false;
    bool trReleased = false;

    // Gains.
    float depth = 0.0f; ///< d
    float faderValue = 1.0f;
    BlockGlide send;            ///< S: input into the memory
    BlockGlide dry;             ///< D
    BlockGlide wet;             ///< W
    BlockGlide feedback;        ///< F
    BlockGlide faderGain;       ///< G: input scale
    float depthFeedback = 0.7f; ///< F0

    // Times.
    double samplesPerBeat = 0.0;
    double beatsPerSample = 0.0;
    double tempo = 120.0;
    double blockStart = 0.0; ///< song position at the start of the process call
    double time = 0.5;       ///< beats of the active mode
    double engageTime = 0.0;
    double gridLength = 1.0;
    double latchedSpb = 0.0;
    std::int32_t targetDelay = 0;
    std::int32_t currentDelay = 0;
    std::int32_t previousDelay = 0;
    float crossfadePhase = 0.0f;
    float crossfadePhaseStep = 0.0f;
    float helixDelay = 0.0f;
    float helixSlew = 0.0f;
    bool helixFollow = false;
    double sweepTarget = 0.0;
    float sweepCounter = 0.0f;
    float sweepStep = 4.0f;
    bool sweepEnded = false;
    float hpPosition = 0.0f; ///< TR-HPEcho filter position 0..8
    float hpApplied = -1.0f;
    float hpStep = 0.0f;

    // Spiral.
    float spiralExtra = 0.0f; ///< X
    float spiralExtraTarget = 0.0f;
    float spiralCoefficient = 0.0f;
    std::int32_t quietCount = 99999999;
    std::int32_t quietHold = 0;

    // Helix off-ramp.
    float helixDryIncrement = 0.0f;
    float helixWetIncrement = 0.0f;
    float helixRampStep = 0.0f;
    bool helixOffRamp = false;

    // Per-mode readings and tables of the loop modes.
    Readings readings;
    float decayPerRepeat = 0.5f;
    float approachRate = 0.7f;
    LoopState loop;
    float fadeStepConstant = 0.0f;   ///< 5 ms
    float pitchCrossfadeStep = 0.0f; ///< 10 ms
    std::int32_t fillFadeLength = 0; ///< 10 ms of samples
    float fillFadeOutStep = 0.0f;
    float gateCloseStep = 0.0f;
    float rollDecay = 0.0f;

    // Parts.
    Compressor compressor;
    DJFilter filter;
    SmoothedBiquad biquad;
    SmoothedOnePole highOnePole;
    SmoothedOnePole lowOnePole;

    kxParameterInfo descriptors[4]; ///< entries 2..5 with the types of the requested mode
};

} // namespace Fenn::Q7M
