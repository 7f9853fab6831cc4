#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsplib/effects/delay/ClearRequest.h"
#include "dsplib/effects/reverb/StereoReverbEngine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/EffectSlot.h"
#include "dsplib/effects/kit/MeterHolds.h"
#include "dspblocks/filters/SmoothedBiquad.h"
#include "dspblocks/filters/SmoothedOnePole.h"

namespace Fenn::Q7M {

class Chorus;
class Compressor;
class DoubleVibrato;
class Flanger;
class MultiChorus;
class Phaser;
class PitchShifter;
class ProfiledDistortion;
class ProfiledEQ;
class VintageTremolo;

/**
    The synth multi-effect chain that SynthMulti and SynthMultiV2 are: drive and two
    modulation stages in crossfading effect slots, a pitch-shifted layer, a stereo delay
    whose feedback runs through a low-pass, a moving resonance, a high-pass, a saturator
    and a limiter (cleared by transients on request), a reverb after it, a wet compressor
    in one of three places, a wet EQ, an envelope-driven dry/wet mix, and at the output
    width, gain, a profile or manual EQ and a limiter.

    Block signal flow: input -> slots 1..7 (x) -> pitch shifter (p); the delay hears x (or
    x blended with p) and its own processed feedback; the reverb hears the direct part and
    the delay's taps; wet = reverb after its pre-delay + delay, compressed ("Sidechain",
    "Del+Rev"), equalised, widened; out = x·dry + wet·wet gain, compressed ("Mix"), width and
    gain, slots 8 and 9, limiter.

    The two versions differ in their parameter lists, defaults and keyed data; this class
    works on roles (what a parameter does) and each version maps its indices onto them.

    Threads: process runs on the audio thread; setParameter, setStreamInfo and tempoChanged
    are serialised with it by the host; idle comes from the non-real-time side; setData's
    clear request and midiEvent may come from any thread. Each instance answers
    getParameterInfo from its own copy of the descriptors, so instances in different
    states never see each other's parameter types.
*/
class SynthMultiChain : public DispatchedEffect
{
public:
    /** What a parameter does; the versions' indices map onto these. */
    enum class Role : std::int32_t
    {
        DriveOn,
        DistModel,
        DistMasterDrive,
        DistMix,
        DistSplitHP,
        DistSplitLP,
        DistSmooth,
        Mod1On,
        Mod1Mode,
        Mod1Rate,
        Mod1Drift,
        Mod1Stereo,
        Mod1Depth,
        Mod2On,
        Mod2Mode,
        Mod2Rate,
        Mod2Mix,
        Mod2Stereo,
        Mod2Fdbk,
        Mod2Depth,
        PitchOn,
        PitchInterval,
        PitchMode,
        PitchDepth,
        PitchPosition,
        DelOn,
        TapMode,
        Sync,
        Time,
        Time2,
        TapWidth,
        Feedback,
        FdbkSetup,
        FdbkResetOn,
        FdbkResetThresh,
        RevOn,
        SpaceMode,
        SpaceTime,
        SpaceDamp,
        SpacePreDel,
        EnvFdbkOn,
        EnvFdbk,
        EnvMixOn,
        EnvMix,
        WetEQOn,
        Low,
        High,
        HP,
        LP,
        Balance,
        Width,
        CompOn,
        CompAttack,
        CompRelease,
        CompDepth,
        CompMakeUp,
        CompRouting,
        DelOutMix,
        RevOutMix,
        CombinedMix,
        EQOn,
        EQMode,
        EQDepth,
        EQLowGain,
        EQLowFreq,
        EQMidGain,
        EQMidFreq,
        EQMidQ,
        EQHiMidGain,
        EQHiMidFreq,
        EQHiMidQ,
        EQHighGain,
        EQHighFreq,
        EQLowCut,
        EQHighCut,
        OutWidth,
        OutGain,
        OutLimit,
        Placeholder, ///< stored and reported, nothing else
        FdbkHP,
        FdbkLP,
        FdbkFilterReso,
        FdbkResoFreq,
        FdbkLFO,
        FdbkLFORate,
        FdbkDist,
        FdbkComp,
        NumRoles
    };

    /** The slots, in processing order (slots 1 to 7 before the delay, 8 and 9 at the output). */
    enum Slot : std::int32_t
    {
        DistortionSlot = 0,
        VibratoSlot,
        TremoloSlot,
        ChorusSlot,
        MultiChorusSlot,
        PhaserSlot,
        FlangerSlot,
        ProfileEQSlot,
        ManualEQSlot,
        NumSlots
    };

    /** The three output taps of the delay. */
    enum TapIndex : std::int32_t
    {
        FeedbackTap = 0,
        TapB,
        TapC,
        NumTaps
    };

    /** What a version is made of. */
    struct Layout
    {
        const kxParameterInfo* table; ///< the version's static descriptors
        std::int32_t numMain;         ///< main parameters (the rest are hidden)
        std::int32_t numParameters;
        const Role* roles;                  ///< role of each index
        bool fourBandEQ;                    ///< slot 9 holds a FourBandEQ (else a ThreeBandEQ)
        bool levelMeters;                   ///< input and output peaks for getData
        bool silenceTestBeforeOutputStages; ///< the tail hears the output before slots 8, 9 and the limiter
        std::uint32_t clearKey;             ///< setData key that empties the delay
    };

    /** The descriptor row of a role as the first version lists it (index left 0). */
    static kxParameterInfo rowOf(Role role) noexcept;

    /** A version's descriptors: the rows of its roles in order, each with its index. */
    template <std::size_t N>
    static std::array<kxParameterInfo, N> descriptorsOf(const std::array<Role, N>& roles) noexcept
    {
        std::array<kxParameterInfo, N> rows{};
        for (std::size_t i = 0; i < N; ++i)
        {
            rows[i] = rowOf(roles[i]);
            rows[i].index = static_cast<std::int32_t>(i);
        }
        return rows;
    }

    ~SynthMultiChain() override;

    /** The version's clear key (any data): the delay empties at the next block; other keys
        are refused. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** All sound off on the first channel (controller 120) empties the delay; answers true. */
    bool midiEvent(const void* event) override;
    void idle() override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    // --- State for hosts' displays and tests.
    const EffectSlot& slot(Slot s) const noexcept { return slots[static_cast<std::size_t>(s)]; }
    /** A tap's target length in samples (the delay of an echo is one sample more). */
    std::int32_t tapLength(TapIndex t) const noexcept { return taps[static_cast<std::size_t>(t)].target; }
    /** A tap's left and right gain targets. */
    float tapGainLeft(TapIndex t) const noexcept;
    float tapGainRight(TapIndex t) const noexcept;
    std::int32_t delayLineLength() const noexcept { return lineLength; }
    float feedbackTarget() const noexcept { return feedbackAmount.target; }
    float makeUpTarget() const noexcept { return makeUp.target; }
    float compressorCut() const noexcept { return cut; }
    float compressorBoost() const noexcept { return boost; }
    float dryTarget() const noexcept { return dryGainTarget; }
    float wetTarget() const noexcept { return wetGainTarget; }
    float pitchBlend() const noexcept { return pitchDepth; }
    bool limiterOn() const noexcept { return limiterRuns; }
    float limiterThreshold() const noexcept { return limiterLevel; }
    /** The delay envelope follower at the end of the last block, as "envF" hands it out (any thread). */
    float envelope() const noexcept { return shownEnvelope.load(std::memory_order_relaxed); }
    /** The index of a role in this version, -1 when it has none. */
    std::int32_t indexOf(Role role) const noexcept { return roleIndex[static_cast<std::size_t>(role)]; }

    // --- The parts, for tests and owners that read them.
    Compressor& mainCompressorPart() noexcept { return *mainCompressor; }
    PitchShifter& pitchShifterPart() noexcept { return *shifter; }
    VintageTremolo& tremoloPart() noexcept { return *tremolo; }
    DoubleVibrato& vibratoPart() noexcept { return *vibrato; }
    kxDSP& manualEQPart() noexcept { return *manualEQ; }
    ProfiledEQ& profileEQPart() noexcept { return *profileEQ; }

protected:
    SynthMultiChain(kxDSP_Parent* parent, kxStreamInfo* info, const Layout& layout);

    /** The trigger indicator as a display reads it: 1 for five reads after an auto-clear
        trigger, then 0 (any thread). */
    float readTrigger() noexcept;

    /** A float handed out by getData: the value copied into the chain, size 4. */
    void* answer(float value, std::size_t* size) noexcept;

    SharedStereoPeaks peaks; ///< input and output peaks of the versions with level meters

private:
    /** Applies the parameter's role in the chain. */
    void applyParameter(std::int64_t index, float value) override;

    /** A delay read position that moves to a new length through a crossfade window. */
    struct Tap
    {
        std::int32_t previous = 0;
        std::int32_t current = 0;
        std::int32_t target = 0;

        void settle() noexcept { previous = current = target; }
        void advanceWindow() noexcept
        {
            previous = current;
            current = target;
        }
    };

    Role roleOf(std::int64_t index) const noexcept;
    float stored(Role role) const noexcept;
    void reapply(Role role);
    void applyRole(Role role, float x);
    void applyFirstModulation();
    void applySecondModulation();
    void applyOutputEQ(bool modeChanged);
    void applyReverbMode();
    void applyDecayTime() noexcept;
    void applyCompressorGains() noexcept;
    void applyFeedbackSetup();
    void sendPitchShift();
    const kxParameterType* currentType(std::int64_t index) const noexcept;
    void refreshDynamicDescriptors();
    bool isDynamic(Role role) const noexcept;
    /** Whether a role decides the type of others (modes, sync, tap mode). */
    static bool isDescriptorSwitch(Role role) noexcept;

    float timeInSamples(float x, float margin) const noexcept;
    void computeDelayTimes() noexcept;
    void updateDryWetTarget(float envelopeTerm) noexcept;
    void resetStates(kxStreamInfo* info);
    void clearLines() noexcept;
    void rest() noexcept;
    void startRamps() noexcept;
    void stepFeedbackLfo() noexcept;
    void designPeak(bool reset) noexcept;
    /** The envelope follower's release time T. */
    static float envelopeReleaseSeconds() noexcept;
    /** One piece of at most the prepared block size; answers whether the output that the
        silence tail listens to has sound in it (asked only when listen is set). */
    bool runPiece(float** in, float** out, std::int32_t n, std::uint64_t hostFlags, bool listen) noexcept;
    void runDelayLoop(std::int32_t n) noexcept;
    void runWetLoop(float** out, std::int32_t n) noexcept;
    void runOutputStages(float** out, std::int32_t n, std::uint64_t hostFlags) noexcept;

    const Layout& layout;
    std::unique_ptr<kxParameterInfo[]> descriptors; ///< this instance's copy of the table
    std::array<std::int32_t, static_cast<std::size_t>(Role::NumRoles)> roleIndex{};

    // Parts, created in this order and deleted in it too.
    std::unique_ptr<Compressor> feedbackLimiter;
    std::unique_ptr<Compressor> mainCompressor;
    std::unique_ptr<PitchShifter> shifter;
    std::unique_ptr<ProfiledDistortion> distortion;
    std::unique_ptr<DoubleVibrato> vibrato;
    std::unique_ptr<VintageTremolo> tremolo;
    std::unique_ptr<Chorus> chorus;
    std::unique_ptr<MultiChorus> multiChorus;
    std::unique_ptr<Phaser> phaser;
    std::unique_ptr<Flanger> flanger;
    std::unique_ptr<ProfiledEQ> profileEQ;
    std::unique_ptr<Q7Effect> manualEQ;
    std::array<EffectSlot, NumSlots> slots;
    StereoReverbEngine reverb;

    // Lines and block buffers, sized in setStreamInfo.
    DelayLineBuffer delayLeft, delayRight, preDelayLeft, preDelayRight;
    std::int32_t lineLength = 0;     ///< L: 4.05 s and one sample
    std::int32_t preDelayLength = 0; ///< M: 0.25 s and one sample
    std::unique_ptr<float[]> blockMemory;
    std::int32_t blockCapacity = 0;
    std::int32_t rememberedBlockSize = -1;
    float* chainPair[2] = {nullptr, nullptr};
    float* scratchPair[2] = {nullptr, nullptr};
    float* pitchPair[2] = {nullptr, nullptr};
    float* reverbInputPair[2] = {nullptr, nullptr};
    float* reverbWorkPair[2] = {nullptr, nullptr};
    float* directPair[2] = {nullptr, nullptr};
    float* envelopeBuffer = nullptr;

    // Control state from the parameters.
    std::int32_t firstModulationMode = 0;
    std::int32_t secondModulationMode = 0;
    std::int32_t tapMode = 0;
    std::int32_t feedbackRow = 0;
    std::int32_t reverbMode = 0;
    std::int32_t pitchInterval = 0;
    std::int32_t compressorRouting = 0;
    std::int32_t eqMode = 0;
    bool sync = false;
    bool pitchIntoDelay = false;
    bool autoClear = false;
    bool limiterRuns = false;
    bool timesDirty = true;
    ClearRequest clearRequest;
    float pitchGate = 0.0f;
    float delayGate = 0.0f;
    float reverbGate = 0.0f;
    float feedbackEnvelopeGate = 0.0f;
    float mixEnvelopeGate = 0.0f;
    float compressorGate = 0.0f;
    float reverbTime = 0.5f;
    std::int32_t preDelayTarget = 0;
    float triggerRatio = 1.0f;
    float feedbackEnvelopeAmount = 0.0f;
    float mixEnvelopeAmount = 0.0f;
    float mixBase = 0.5f;
    float compressorDepth = 0.0f;
    float userMakeUp = 1.0f;
    float boost = 1.0f;
    float cut = 1.0f;
    float wetHighpassCutoff = 20.0f;
    float pitchDepth = 0.0f; ///< d: the share of the shifted copy
    float lowpassCoefficient = 1.0f;
    float lowpassBlend = 0.0f;
    float peakGain = 1.0f; ///< r
    float peakCentreBase = 0.5f;
    float lfoDepth = 0.0f;
    double lfoStepSize = 0.0;
    float saturatorScale = 4.0f; ///< k
    float limiterScale = 4.0f;   ///< c
    float limiterLevel = 1.0f;
    float eqDepth = 1.0f;
    double samplesPerBeat = 0.0;

    // Ramped values.
    BlockSmoothedValue wetWidth, balanceLeft, balanceRight;
    std::array<BlockSmoothedValue, 4> tapGains;  ///< B left, B right, C left, C right
    BlockSmoothedValue directSend, delaySend;    ///< a, b: the reverb's input
    BlockSmoothedValue delayWetSend, reverbSend; ///< c, r: the wet signal
    BlockSmoothedValue makeUp, outputGain, outputWidth;
    BlockSmoothedValue lowShelfGain, highShelfGain, wetLowpassCutoff, wetEQMix;
    BlockSmoothedValue feedbackAmount;
    float fadeIn = 0.0f;
    float fadeInStep = 0.0f;

    // Per-sample state.
    std::int32_t writeIndex = 0;
    std::int32_t preDelayWriteIndex = 0;
    float tapWindow = 0.0f;      ///< φ
    float preDelayWindow = 0.0f; ///< ψ
    float windowStep = 0.0f;     ///< 1 / 80 ms
    std::array<Tap, NumTaps> taps;
    Tap preDelay;
    std::int32_t autoClearLength = 0;
    std::int32_t controlInterval = 1;
    std::int32_t controlCountdown = 1;
    double lfoPhase = 0.0;
    double lfoStep = 0.0;
    SmoothedBiquad peakFilter;
    float designedCentre = -1.0f;
    float designedGain = -1.0f;
    SmoothedOnePole feedbackHighpass;
    float lowpassLeft = 0.0f, lowpassRight = 0.0f;
    float envelopeHold = 0.0f;
    float envelopeValue = 0.0f;
    std::atomic<float> shownEnvelope{0.0f}; ///< envelopeValue for displays, once per block
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 1.0f;
    SmoothedOnePole transientHighpass;
    float transientPeak = 1.0f;
    float transientFast = 0.0f;
    float transientSlow = 0.0f;
    float fastCoefficient = 1.0f;
    float slowCoefficient = 1.0f;
    float peakReleaseCoefficient = 1.0f;
    std::atomic<std::int32_t> triggerReads{0};
    float gate = 1.0f;
    float gateTarget = 1.0f;
    float gateCoefficient = 1.0f;
    std::int32_t reopenCountdown = 0;
    SmoothedBiquad lowShelf, highShelf, highpassOld, highpassNew;
    float highpassFade = 0.0f; ///< h
    float highpassFadeStep = 0.0f;
    SmoothedOnePole wetLowpass;
    float sidechainEnvelope = 0.0f; ///< e2
    float sidechainRise = 1.0f;
    float sidechainFall = 1.0f;
    float dryGain = 1.0f, wetGain = 0.0f;
    float dryGainTarget = 1.0f, wetGainTarget = 0.0f;
    float dryWetCoefficient = 1.0f;
    float limiterEnvelope = 0.0f; ///< e3
    float limiterRelease = 0.0f;
    float dataAnswer = 0.0f;
};

} // namespace Fenn::Q7M
