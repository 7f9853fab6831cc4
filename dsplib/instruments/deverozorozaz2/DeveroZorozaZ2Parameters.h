#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/synth/EnvelopeParams.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"
#include "dsplib/instruments/deverozorozaz2/ModLfoParams.h"
#include "dsplib/instruments/shared/LfoParams.h"
#include "dsplib/instruments/shared/RandomModParams.h"

namespace Fenn::Q7M {

class Q7Patch;

/**
    The parameter side of the DeveroZorozaZ2 polysynth: its 578 parameters (one shared
    static descriptor table, answered through a per-instance copy whose dynamic rows follow
    this instance's state), setParameter with the values the voices read, the modulator
    parameter blocks, and the step modulators' ".lfo" preset files. The instrument itself
    (voices, matrix, process) builds on it.

    Preset files: choosing a preset in Mod1Preset or Mod2Preset only records the request;
    idle reads the file "LFO/" + bank + "/" + preset + ".lfo" under the content folder
    (data key 579) into a pending list that applyPendingPresets (called by the instrument
    at the start of process) applies inside the bulk-update flag. Bank names (keys 582,
    583) holding a path separator, "..", or an absolute prefix are refused: nothing is then
    read, created or emptied until a valid name is given.

    Threads: setParameter, applyPendingPresets and the derived values on the audio thread;
    construction, idle, getParameterInfo and the content keys of setData (579..583) on the
    owner's editing thread. The only exchange between the two is the preset request and
    its pending list, handed over through atomics.
*/
class DeveroZorozaZ2Parameters : public kxDSP, public Q7VoiceUser
{
public:
    /** The parameters, in the order hosts see them. Repeated blocks are reached through
        the block helpers below the enum. */
    enum Parameter : std::int32_t
    {
        Macro1 = 0,  ///< macro value, -1..+1 (also Macro2..Macro4)
        Tune1 = 4,   ///< oscillator 1 coarse tune, -48..+48 semitones
        Fine1,       ///< fine tune, -50..+50 cents
        PitchTrack1, ///< key tracking 0..200 %
        Shape1,      ///< "Saw|Square|..|Tuned Noise"
        InitPhase1,  ///< start phase, or "Random"
        O1_P1,       ///< the six shape parameters, whose meaning depends on the shape
        O1_P2,
        O1_P3,
        O1_P4,
        O1_P5,
        O1_P6,
        Tune2,
        Fine2,
        PitchTrack2,
        Shape2,
        InitPhase2,
        Sync2,     ///< oscillator 2 follows oscillator 1's wrap
        SoftSync2, ///< 0: hard sync; up to 1: only near its own wrap
        FMOn2,     ///< oscillator 1 frequency-modulates oscillator 2
        FM2,       ///< FM depth
        FMExp2,    ///< exponential (not linear) FM
        FM2Offset,
        O2_P1,
        O2_P2,
        O2_P3,
        O2_P4,
        O2_P5,
        O2_P6,
        Osc1On, ///< the source switches of the mixer
        Sub1On,
        NoiseOn,
        RingOn,
        Osc2On,
        Sub2On,
        FiltFdbkOn,
        Level1, ///< mixer: oscillator 1 level
        Pan1,
        Wide1,
        Sub1,
        SubPan1,
        SubLP1,
        SubShape1,
        RingMod,
        RingPan,
        RingModLP,
        RingWide,
        Noise,
        NoisePan,
        NoiseColour,
        NoiseStereo,
        Level2,
        Pan2,
        Wide2,
        Sub2,
        SubPan2,
        SubLP2,
        SubShape2,
        FiltFdbk, ///< filter feedback amount
        FiltFdbkPan,
        FiltFdbkFilt,
        FiltFdbkInv,
        FiltFdbkHP,
        Filter1Input, ///< filter 1
        Filter1Mode,
        Filter1Cutoff,
        Filter1Reso,
        Filter1SVFMode,
        Filter1SVFBPX,
        Filter1Env,
        Filter1EnvInv,
        Filter1EnvSel,
        Filter1KeyT,
        Filter1Vel,
        Filter1InitClick,
        Filter1Analog,
        FilterOut1,
        Filter2Input, ///< filter 2
        Filter2Mode,
        Filter2Cutoff,
        Filter2Reso,
        Filter2Env,
        Filter2EnvInv,
        Filter2EnvSel,
        Filter2KeyT,
        Filter2Vel,
        Filter2Dist,
        Filter2DistMode,
        FilterOut2,
        Filt1On, ///< post mixer
        Filt2On,
        PostOn,
        Filter1Post,
        Filter1Pan,
        Filter2Post,
        Filter2Pan,
        PostSelect,
        PostLevel,
        VeloToAmp, ///< amplifier
        MasterVol,
        MixerDrive,
        MixerDrivePost,
        Env1Del,                     ///< envelopes 1..3, ten rows each (envelopeRow)
        SlopeInitLev = Env1Del + 30, ///< slope and spike envelopes
        SlopeAtt,
        Slope1,
        Slope2,
        SpikeEnvMode,
        SpikeEnvTime,
        Mod1Preset, ///< step modulator 1, 44 rows in ModLfoParams order (modRow)
        Mod1NumSteps = Mod1Preset + ModLfoParams::NumSteps,
        Mod2Preset = Mod1Preset + ModLfoParams::NumParameters,
        Mod2NumSteps = Mod2Preset + ModLfoParams::NumSteps,
        Rand1Mode = Mod2Preset + ModLfoParams::NumParameters, ///< random modulators, eight rows each
        LFO1Sync = Rand1Mode + 16,                            ///< LFOs, five rows each
        LFO1Rate,
        LFO2Sync = LFO1Sync + 5,
        LFO2Rate,
        MMOn1to5 = LFO1Sync + 10, ///< matrix 1 (matrix rows: see the instrument)
        MM2On1to5 = MMOn1to5 + 123,
        MWOn = MM2On1to5 + 123, ///< wheel and aftertouch routes
        ATOn,
        MWTarget,
        ATTarget,
        MWDepth,
        ATDepth,
        VibRate, ///< vibrato LFO
        VibShape,
        VibSync,
        MPEOn, ///< MPE
        MPEMode,
        MPEChannels,
        MPEBendRange,
        MPEPressOn,
        MPEPressDest,
        MPEPressDepth,
        MPECCOn,
        MPECCDest,
        MPECCDepth,
        PolyMode, ///< voicing
        GlideMode,
        GlideTime,
        GlideShape,
        GlideMax,
        GlideTimeMode,
        Polyphonie,
        BendRangeDown,
        BendRangeUp,
        GlobalPitchShift,
        Oversampling,
        Unison,
        UnisonVoices,
        UnisonDetune,
        UnisonSpread,
        UnisonDelay,
        UniRandDelay,
        AutoRandPhase,
        LockOsc, ///< locks, stored only
        FirstSpare = LockOsc + 8,
        MacroName1 = FirstSpare + 15,
        NumParameters = MacroName1 + 4 + 13
    };

    /** Envelope e's (0..2) row: 0 Del, 1 Att, 2 Hold, 3 Dec, 4 Sus, 5 Fade, 6 Rel, 7 Keytrack, 8 AttackVel, 9 Curve. */
    static constexpr std::int32_t envelopeRow(std::int32_t e, std::int32_t row) noexcept
    {
        return Env1Del + 10 * e + row;
    }
    /** Step modulator m's (0, 1) row in ModLfoParams order. */
    static constexpr std::int32_t modRow(std::int32_t m, std::int32_t row) noexcept
    {
        return Mod1Preset + ModLfoParams::NumParameters * m + row;
    }
    /** Random modulator r's (0, 1) row in RandomModParams order; row 7 is its Global switch. */
    static constexpr std::int32_t randRow(std::int32_t r, std::int32_t row) noexcept { return Rand1Mode + 8 * r + row; }
    /** LFO l's (0, 1) row in LfoParams order. */
    static constexpr std::int32_t lfoRow(std::int32_t l, std::int32_t row) noexcept { return LFO1Sync + 5 * l + row; }

    /** Shapes of Shape1 and Shape2 with their own labels or defaults. */
    static constexpr std::int32_t electricShape = 15;
    static constexpr std::int32_t numShapes = 20;
    /** Glide modes. */
    static constexpr std::int32_t glideSeqLegato = 2;

    /** What setParameter makes of the values; the voices read it. */
    struct Settings
    {
        std::array<float, 4> macros{};
        std::array<float, 2> tuneRatio{{1.0f, 1.0f}};
        std::array<std::int32_t, 2> tuneSemitones{};
        std::array<float, 2> fineRatio{{1.0f, 1.0f}};
        std::array<float, 2> pitchTrack{{1.0f, 1.0f}};
        std::array<std::int32_t, 2> shape{};
        std::array<bool, 2> phaseShown{{true, true}};
        std::array<float, 2> startPhase{}; ///< -1: random at every note
        std::array<std::array<float, 6>, 2> oscillatorParameters{};
        bool sync2 = false, fmOn2 = false, fmExp2 = false;
        float softSync2 = 0.0f, fm2 = 0.0f, fm2Offset = 0.0f;
        /** Source gains: Level1, Sub1, RingMod, Noise, Level2, Sub2. */
        std::array<float, 6> sourceGain{};
        float feedbackGain = 0.0f;
        float pan1 = 0.5f, subPan1 = 0.5f, ringPan = 0.5f, noisePan = 0.5f, pan2 = 0.5f, subPan2 = 0.5f;
        float feedbackPan = 0.5f, filter1Pan = 0.5f, filter2Pan = 0.5f;
        bool wide1 = false, ringWide = false, noiseStereo = false, wide2 = false;
        std::array<float, 2> subLowpassHz{{20000.0f, 20000.0f}};
        float ringLowpassHz = 20000.0f;
        std::array<std::int32_t, 2> subShape{};
        std::int32_t noiseColour = 0, feedbackFilter = 0, filter1Input = 0, filter2Input = 0;
        std::array<std::int32_t, 2> filterEnvSelect{};
        std::int32_t postSelect = 0;
        bool feedbackInvert = false;
        std::array<bool, 2> filterEnvInvert{};
        float feedbackHighpass = 0.0f;
        std::int32_t filter1Mode = 0;
        bool bellInverted = false;
        float bellQ = 1.0f, bellGain = 2.0f;
        std::array<float, 2> cutoff{{1.0f, 1.0f}}, resonance{}, filterEnv{};
        float svfMode = 0.0f, svfBandpassMix = 0.0f, initClick = 0.0f;
        std::array<float, 2> keyTrack{}, velocityAmount{};
        float analogA = 1.0f, analogB = 1.0f;
        std::array<float, 2> filterOut{};
        float postLevel = 0.0f;
        std::int32_t filter2Mode = 0;
        bool sallen = false;
        float filter2Drive = 0.0f, filter2DriveScaled = 0.05f;
        std::int32_t filter2DistortionWord = 5;
        float filter2DistortionConstant = 0.8f;
        std::array<float, 2> filterPost{};
        float veloToAmp = 0.0f, masterGain = 0.0f;
        float driveGain = 0.0f, driveAsymmetry = 0.0f, driveDryBlend = 0.0f;
        bool preFilterDrive = true;
        /** Attack, decay and release knob values of the three envelopes; delays of 1 and 3. */
        std::array<float, 3> envAttack{}, envDecay{}, envRelease{};
        float env1Delay = 0.0f, env3Delay = 0.0f;
        float slopeInitLevel = 0.0f, slopeAttackMs = 0.1f;
        float slope1Ms = 30100.0f, slope2Ms = 10020.0f;
        bool slope1Falling = false, slope2Falling = false;
        std::int32_t spikeMode = 0;
        float spikeTime = 1.0f; ///< ms in "Time" mode, periods otherwise
        std::array<bool, 2> randomGlobal{};
        bool mpeOn = false, mpeUpperZone = false;
        std::int32_t mpeChannels = 1;
        bool mono = false, retrigger = false;
        std::int32_t glideMode = 0, glideShape = 0;
        float glideTime = 0.0f, glideRate = 0.0f, glideCoefficient = 1.0f;
        std::int32_t glideMaxSemitones = 2;
        bool glideRateMode = false;
        std::int32_t voiceLimit = 2;
        std::int32_t transpose = 0;
        std::int32_t oversampling = 4;
        bool unison = false;
        std::int32_t unisonVoices = 2; ///< 2..10, 11 for "Smart"
        float unisonDetune = 0.0f, unisonSpread = 0.0f, unisonDelay = 0.0f, unisonRandomDelay = 0.0f;
        bool autoRandomPhase = false;
    };

    DeveroZorozaZ2Parameters(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DeveroZorozaZ2Parameters() override;

    /** Stores the value (rows 578 and above are ignored entirely) and maps it. */
    void setParameter(std::int64_t index, float value) override;
    /** The descriptor as this instance stands (dynamic types, the bank's preset menu). */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    /** Keys 579 (content folder), 580/581 (create or empty a user file of Mod1's/Mod2's
        bank, a 4-byte slot 0..7) and 582/583 (Mod1's/Mod2's bank name). */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Reads requested preset files into the pending lists, then the base's idle. */
    void idle() override;

    /** Applies a pending preset list of each modulator inside the bulk-update flag.
        Audio thread: the instrument calls it at the start of process. */
    void applyPendingPresets() noexcept;
    /** Re-applies every row in index order inside the bulk-update flag. */
    void applyAllParameters();

    /** The label of oscillator (0, 1) parameter (0..5) for its current shape; null otherwise. */
    const char* oscillatorParameterLabel(std::int32_t oscillator, std::int32_t parameter) const noexcept;
    /** The six shape parameters and the wide switch that choosing a shape sets. */
    static const std::array<float, 7>& shapeDefaults(std::int32_t shape) noexcept;
    /** The shared static table (never written after it is built). */
    static const kxParameterInfo* staticTable() noexcept;

    const Settings& settings() const noexcept { return derived; }
    bool isBulkUpdate() const noexcept { return bulkUpdate; }
    void setBulkUpdate(bool on) noexcept { bulkUpdate = on; }
    /** A request to release every voice (polyphony, mode and MPE changes); the instrument clears it. */
    bool releaseAllRequested = false;
    /** Set when the matrix curves must be rebuilt (a shape changed to or from "Electric"); the next
        process does it, since the voices read the curves. */
    std::atomic<bool> destinationRefresh{false};

    /** The rate of the voices' control work (internal rate), for the glide coefficient. */
    void setInternalRate(float rate) noexcept { internalRate = rate; }

    std::array<EnvelopeParams, 3> envelopeParams{};
    std::array<ModLfoParams, 2> modParams{};
    std::array<LfoParams, 2> lfoParams{};
    LfoParams vibratoParams{};
    std::array<RandomModParams, 2> randomParams{};

protected:
    /** The matrix and controller-route rows (255..506 and 514..519), which the instrument maps. */
    virtual void matrixParameterChanged(std::int32_t index, float value, std::int32_t item);

private:
    static constexpr std::int32_t maximumPresetLines = 1024;

    /** A preset file read by idle, waiting for the audio thread. */
    struct PendingPreset
    {
        std::array<std::int32_t, maximumPresetLines> indices{};
        std::array<float, maximumPresetLines> values{};
        std::int32_t count = 0;
        /** 0: free for idle; 1: filled, for the audio thread. */
        std::atomic<std::int32_t> state{0};
    };

    void apply(std::int32_t index, float v, std::int32_t n);
    void reapply(std::int32_t index);
    void applyGlideTime();
    std::string presetPath(std::int32_t modulator, const char* presetName) const;
    void readPresetFile(std::int32_t modulator, std::int32_t item);
    void createUserLfoFile(std::int32_t modulator, std::int32_t slot);
    void setBankName(std::int32_t modulator, const char* data, std::size_t size);

    std::array<kxParameterInfo, NumParameters> descriptors{};
    Settings derived;
    bool bulkUpdate = false;
    float internalRate = 44100.0f;
    Q7Patch* ownerPatch = nullptr;

    std::string contentFolder;
    std::array<std::string, 2> bankNames;
    std::array<bool, 2> bankUsable{{true, true}};
    std::array<std::atomic<std::int32_t>, 2> presetRequests{};
    std::array<PendingPreset, 2> pendingPresets;
};

} // namespace Fenn::Q7M
