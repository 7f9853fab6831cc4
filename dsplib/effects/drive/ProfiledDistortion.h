#pragma once

#include <cstdint>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dspblocks/simd/VSimd.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A stereo distortion of up to three shaping stages ("tubes") with pre- and
    post-equalisation, voiced entirely by nine built-in profiles ("Amp Classic", "Amp
    Heavy", "Tubes", "Transformer", "Vinyl", "Speaker", "Diodes", "Synth", "Digital").
    Choosing a model writes 53 hidden parameters (8 to 60) that set the stages, their
    shaping modes, filters and gains; the public controls are only depth, vary, model,
    mix, the input band and a smoothing low-pass. The distortion works on a band of the
    input and puts the processed band back in place of the dry band, so that the rest
    of the signal passes untouched.

    A model change fades to dry over 0.2 s, holds the dry signal for at least two
    blocks while the new profile is written, and fades back in over 0.2 s. Slow values
    (drive, biases, low shelves, stage gains, split corners) are updated every control
    interval of about 0.73 ms; the shaper is the library's wave table.
*/
class ProfiledDistortion : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; all from DistDepthOffset on are hidden. */
    enum Parameter : std::int32_t
    {
        DistMasterDrive = 0,    ///< depth of the distortion
        DistVary,               ///< how far the depth wanders at random
        DistModel,              ///< the profile
        DistMix,                ///< dry/wet of the processed band
        DistSplitHP,            ///< low edge of the processed band (below 5 %: fading out)
        DistSplitLP,            ///< high edge of the processed band
        DistSmooth,             ///< low-pass of the processed band
        DistDepthOffset,        ///< scales the depth (owners trim it)
        DistTube1On,            ///< stage 1: on
        DistTube1Drive,         ///< stage 1: drive
        DistTube1Soft,          ///< stage 1: knee width
        DistTube1Bias,          ///< stage 1: bias
        DistTube1VolComp,       ///< stage 1: how much of the drive's level is given back
        DistTube1OutLPFreq,     ///< stage 1: output low-pass (off at the top)
        DistTube1OutVol,        ///< stage 1: output level
        DistTube1VolCompThresh, ///< stage 1: level above which compensation eases off
        DistTube1Unused,
        DistTube2On, ///< stage 2, as stage 1
        DistTube2Drive,
        DistTube2Soft,
        DistTube2Bias,
        DistTube2VolComp,
        DistTube2OutLPFreq,
        DistTube2OutVol,
        DistTube2VolCompThresh,
        DistTube2Unused,
        DistTube3On, ///< stage 3, as stage 1, with a mode and equalisation
        DistTube3Drive,
        DistTube3Soft,
        DistTube3Bias,
        DistTube3VolComp,
        DistTube3OutLPFreq,
        DistTube3OutVol,
        DistTube3PreLoShelfFreq, ///< also the "Diodes" high-pass
        DistTube3PreLoShelfGain,
        DistTube3PreLoShelfQ,
        DistTube3PreHiShelfFreq,
        DistTube3PreHiShelfGain,
        DistTube3PreHiShelfQ,
        DistTube3PostLoShelfFreq, ///< also the "Diodes" post high-pass
        DistTube3PostLoShelfGain,
        DistTube3PostLoShelfQ,
        DistTube3PostHiShelfFreq,
        DistTube3PostHiShelfGain,
        DistTube3PostHiShelfQ,
        DistTube3VolCompThresh,
        DistTube3Mode,          ///< BiTube, Sine, Vinyl, Integrate, Differentiate, Uni-Tube+, Wrapped, Diodes
        DistTube3SineStereo,    ///< right-channel variants of Sine and Wrapped
        DistLowShelfMasterLink, ///< drive below which the low shelves are scaled down
        DistTube3DiffHPFreq,    ///< split of Integrate and Differentiate
        DistTube3Dummy6,
        DistTube3Dummy7,
        DistTube3Dummy8,
        DistTube3Dummy9,
        DistTube3Dummy10,
        DistOutGain,        ///< output gain of the processed band
        DistDCFreq,         ///< DC blocker corner of the stages
        DistOutLPQ,         ///< Q of the three stage output low-passes
        DistAddLPFreq,      ///< low-pass of the dry bass added back
        DistAddLPGain,      ///< level of that bass
        DistIntegratorLeak, ///< leak of the Integrate and Differentiate integrators
        DistOversample,     ///< two-point oversampling of stage 3
        DistDummy6,
        DistDummy7,
        DistDummy8,
        DistDummy9,
        DistDummy10,
        DistDummy11,
        DistDummy12,
        DistDummy13,
        DistDummy14,
        DistWriteAction, ///< stored only
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 7;
    static constexpr std::int32_t numModels = 9;
    /** Parameters a profile writes: 8 to 60. */
    static constexpr std::int32_t firstProfiled = DistTube1On;
    static constexpr std::int32_t numProfiled = 53;

    /** Where a model change stands. */
    enum class Switch : std::int32_t
    {
        Idle,      ///< the applied model plays
        FadingOut, ///< towards the dry input, 0.2 s
        DryHold,   ///< the dry input, until the profile is applied at the third call
        Applying,  ///< the profile was written in this call
        FadingIn   ///< back to the model, 0.2 s (50 ms after stream setup)
    };

    ProfiledDistortion(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ProfiledDistortion() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The profile value of parameter firstProfiled + j for a model. */
    static float profileValue(std::int32_t model, std::int32_t j) noexcept;

    Switch switchState() const noexcept { return state; }
    /** The weight of the processed band during a switch (1 at rest). */
    float switchLevel() const noexcept { return level; }
    std::int32_t appliedModel() const noexcept { return applied; }
    /** The control-rate drive D. */
    float controlDrive() const noexcept { return drive; }
    /** The low-shelf link factor in force. */
    float linkFactor() const noexcept { return link; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Stage
    {
        bool on = false;
        std::int32_t mode = 0;
        float drive = 0.0f; ///< d
        float soft = 0.0f;  ///< sf
        bool kneeOff = true;
        float knee = 0.0f; ///< k
        float c2 = 0.0f, c1 = 0.0f, c0 = 0.0f;
        float kneeGain = 1.0f;
        float gainA = 1.0f, gainB = 1.0f, gainOut = 1.0f; ///< targets
        float smoothA = 1.0f, smoothB = 1.0f, smoothOut = 1.0f;
        bool smoothing = false;
        float biasTarget = 0.0f;
        float bias = 0.0f;       ///< b'
        float normaliser = 1.0f; ///< n
        float exponent = 1.0f;   ///< E
        float threshold = 1.0f;  ///< Th
        float volume = 1.0f;     ///< v
        bool outputLowpass = false;
        float outputFrequency = 20000.0f;
        SmoothedBiquad lowpass;
        float dc[2] = {0.0f, 0.0f};
        // Per channel: integrator, previous value and two one-pole states.
        float integrator[2] = {0.0f, 0.0f};
        float previous[2] = {0.0f, 0.0f};
        float pole1[2] = {0.0f, 0.0f};
        float pole2[2] = {0.0f, 0.0f};
        float envelope[2] = {1e-8f, 1e-8f};
        float previousInput[2] = {0.0f, 0.0f};
    };

    /** A one-pole corner gliding at the control rate. */
    struct Split
    {
        float target = 20000.0f;
        float current = 20000.0f;
    };

    void applyProfile() noexcept;
    void updateHighShelves(bool reset) noexcept;
    void updateLowShelves(bool reset) noexcept;
    void updateDiodesHighpass(bool reset) noexcept;
    void updateKnees() noexcept;
    void updateStageGains() noexcept;
    void updateLink() noexcept;
    void designStageLowpass(Stage& stage, bool reset) noexcept;
    std::int32_t activeStageCount() const noexcept;
    float shapeSample(Stage& stage, int channel, float x) noexcept;
    // The two channels run in lanes 0 and 1 of four (the other lanes zero); the values
    // they share fill all four lanes.
    using Quad = VSimd<float, 4>;
    /** A stage's BiTube values spread over the lanes, kept while they hold. */
    struct BiTubeLanes
    {
        Quad bias, normaliser, smoothA, kneeGain, c2, c1, c0, kneeLow, kneeHigh, smoothOut;
        bool kneeOff;
    };
    [[gnu::always_inline]] static inline BiTubeLanes biTubeLanes(const Stage& stage) noexcept;
    /** BiTube shaping of the left and right values in the first two elements, w the wet share
        and dry 1 - w, each in every lane. */
    [[gnu::always_inline]] static inline Quad biTubePair(const BiTubeLanes& stage, Quad x, Quad w, Quad dry) noexcept;
    /** A DC blocker whose pair of states is at dc: x less its slowly followed mean. */
    [[gnu::always_inline]] static inline Quad blockDc(float* dc, Quad x, Quad coefficient) noexcept;
    void processStage3(float& left, float& right) noexcept;
    void controlUpdate(float depthGoal) noexcept;
    void restartStates() noexcept;

    Stage stages[3];

    std::int32_t requested = 0;
    std::int32_t applied = 0;
    float depthTarget = 0.0f; ///< T
    float depthOffset = 1.0f;
    float varyDepth = 0.0f;
    float varyFactor = 1.0f;
    float variedTarget = 0.0f; ///< T x vary
    float drive = 0.0f;        ///< D
    float perSample = 0.0f;    ///< S
    float link = 1.0f;
    float linkDrive = 0.0f; ///< L
    float mix = 1.0f;
    bool sineStereo = false;

    /** A section of the signal path run on both channels at once: its states (z1 left, z1
        right, z2 left, z2 right) and its target coefficients spread over the four lanes. */
    struct alignas(16) PairSection
    {
        float z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float b0[4] = {}, b1[4] = {}, b2[4] = {}, a1[4] = {}, a2[4] = {};
    };
    enum PairIndex : std::int32_t
    {
        SplitHighPair = 0,
        SplitLowPair,
        Stage1LowPair,
        Stage2LowPair,
        Stage3LowPair,
        PreLowPair,
        PreHighPair,
        PostHighPair,
        PostLowPair,
        numPairs
    };
    /** Copies the sections' target coefficients into the pairs (after every design). */
    void refreshPairCoefficients() noexcept;
    /** The output smoothing and gains, then the processed band put back in place of the dry one. */
    [[gnu::always_inline]] inline void writeOutput(Quad chain, Quad band, Quad added, float smoothingNow, float wet,
                                                   float inLeft, float inRight, float& outLeft,
                                                   float& outRight) noexcept;
    /** One direct-form-II section on both channels: SmoothedBiquad's section, element by element. */
    [[gnu::always_inline]] static inline Quad runPair(PairSection& pair, Quad x) noexcept;

    /** The glides' steps per sample over a block. */
    struct BlockSteps
    {
        float perSample = 0.0f, bypass = 0.0f, smoothing = 0.0f;
    };
    /** The block's start: the switch's next phase, the designs a parameter left stale, the glides' steps. */
    BlockSteps startBlock() noexcept;
    /** One sample's glides, switch fade, control update and random vary; false while the switch holds the dry signal.
     */
    [[gnu::always_inline]] inline bool advanceFrame(const BlockSteps& steps, BiTubeLanes (&shapes)[3]) noexcept;
    /** What the chain reads of the block's start. */
    struct ChainValues
    {
        Quad dcK;
        float a5 = 0.0f, a7 = 0.0f;
    };
    /** The path after the band split, one sample at a time: the stages, the third's equalisation and DC blocker. */
    [[gnu::always_inline]] inline Quad runChainFrame(Quad bandPair, const BiTubeLanes (&shapes)[3], float share,
                                                     const ChainValues& chain) noexcept;
    /** A stretch of samples between control updates, as the passes keep it: per sample the band, the added bass
        and the chain (pairs in four lanes), and the values of the sample's glides. Plain floats: nothing to clear. */
    struct Stretch
    {
        static constexpr std::int64_t longest = 128;
        alignas(16) float chains[longest][4];
        alignas(16) float bands[longest][4];
        alignas(16) float added[longest][4];
        float shares[longest], wets[longest], smoothings[longest];
        float stageGains[3][longest], stageLevels[3][longest];
    };
    /** The path after the band split over m samples of a stretch with a BiTube third stage (or none), stage by stage.
     */
    [[gnu::always_inline]] inline void runPasses(Stretch& stretch, std::int64_t m, Quad dcK) noexcept;

    PairSection pairs[numPairs];

    SmoothedBiquad splitHighpass, splitLowpass;
    SmoothedBiquad preLowShelf, preHighShelf, postLowShelf, postHighShelf, diodesHighpass;
    float preLowFrequency = 447.0f, preLowDb = 0.0f, preLowQ = 0.5f;
    float preHighFrequency = 10000.0f, preHighGain = 1.0f, preHighQ = 0.27f;
    float postLowFrequency = 2000.0f, postLowDb = 0.0f, postLowQ = 0.27f;
    float postHighFrequency = 10000.0f, postHighGain = 1.0f, postHighQ = 0.27f;
    float diodesPostCoefficient = 0.0f;
    float diodesLowCoefficient = 0.0f;
    float diodesEnvelopeLeft = 0.0f, diodesEnvelopeRight = 0.0f;
    float diodesSmooth = 0.0f; ///< 100 / r
    float diodesLow[2] = {0.0f, 0.0f};
    float diodesPost[2] = {0.0f, 0.0f};

    float addedBass[2] = {0.0f, 0.0f};
    float addedBassCoefficient = 0.0f;
    float addedBassGain = 0.0f;
    float smoothed[2] = {0.0f, 0.0f};
    float outputGain = 1.0f;
    float dcCoefficient = 0.0f;
    float outputLowpassQ = 0.7f;
    float splitCoefficient = 0.0f; ///< cS
    float leak = 1.0f;

    Split splitHigh, splitLow;
    float bypass = 0.0f, bypassTarget = 0.0f;
    float smoothing = 1.0f, smoothingTarget = 1.0f;

    std::int32_t interval = 32;
    std::int32_t countdown = 1;
    std::int32_t randomCountdown = 1;
    float glide = 0.0f;      ///< c1
    float gainGlide = 0.0f;  ///< cG
    float rampFactor = 0.0f; ///< 4 / r

    Switch state = Switch::Idle;
    std::int32_t switchCountdown = 0;
    float step = 0.0f;
    float fadeRate = 0.0f;
    float level = 1.0f;

    bool highShelvesDirty = false;
    bool lowShelvesDirty = false;
    bool gainsDirty = false;
    bool kneesDirty = false;
    bool oversampleRequested = true;
    bool oversampleAllowed = true;
    bool oversample = true;
};

} // namespace Fenn::Q7M
