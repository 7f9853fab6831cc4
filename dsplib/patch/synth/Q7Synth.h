#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/synth/EnvelopeParams.h"
#include "dsplib/patch/synth/KeyZone.h"
#include "dsplib/patch/synth/ModMatrix.h"
#include "dsplib/patch/synth/ModulatorParams.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7PatchSharedState.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/synth/Q7SynthVoice.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

class Q7Patch;

/**
    Base of the library's classic polyphonic instruments. It gives each the same
    playing behaviour and the same 192 common parameters, placed after the
    instrument's own main parameters: key and velocity zones with fades, note priority,
    mono and legato, glide, voices per key, sustain, sostenuto and soft pedals,
    controllers, pressure and bend; smoothed instrument-wide controls; two envelopes
    (amp and filter), two instrument LFOs (LFO 3 and 4; LFO 1 and 2 are the patch's), a
    16-slot modulation matrix, and the per-voice modulation of Q7SynthVoice.

    The instrument decides how a note sounds: it takes a voice in startNote (allocateVoice),
    starts it with startVoice and renders it, calling tickVoiceModulation whenever the
    voice's tickCountdown runs out and updateVoice when changeCounter moved. This base
    decides when notes start, move to another key and release. It must live in a patch:
    it takes its voices from the patch's pool and reads the patch's shared state.

        MySynth(kxDSP_Parent* parent, kxStreamInfo* info) : Q7Synth(parent, info)
        {
            initParameters(myTable, numMain, numOwn + Q7Synth::numCommonParameters);
        }

    MIDI comes as the patch's records (0x10 note on, 0x20 note off, 0x30 bend, 0x40
    controller, 0x50 channel pressure, 0x60 key pressure) or as raw status bytes 0x80,
    0x90, 0xA0, 0xB0 and 0xD0 with the data bytes in bytes 1 and 2.

    Threads: the thread that drives the patch; no locks, nothing allocates in
    process or midiEvent.
*/
class Q7Synth : public kxDSP, public Q7VoiceUser
{
public:
    using NoteStack = Fenn::Q7M::NoteStack;

    /** The common block, by its position c (the instrument index is ownMainCount + c). */
    enum Common : std::int32_t
    {
        MidiMute = 0,
        KeyLow,
        KeyLowFade,
        KeyHigh,
        KeyHighFade,
        VelLow,
        VelLowFade,
        VelHigh,
        VelHighFade,
        Mono,
        MonoMode,
        Legato,
        KeyPoly,
        MaxPoly,
        Priority,
        UnisonVoices,
        UnisonDetune,
        UnisonPan,
        DelaySync,
        Delay,
        Octave,
        Semitones,
        Cents,
        PitchKeytrack,
        PitchBend,
        GlideMode,
        GlideTime,
        FilterMode,
        Cutoff,
        Resonance,
        FilterKeytrack,
        FilterRootKey,
        FilterVelSens,
        FilterEnvDepth,
        FilterEnvInvert,
        FiltEnvOn,
        // The filter envelope, 22 entries in EnvelopeParams order.
        FiltInitLevel = 36,
        FiltAttack,
        FiltAttackVel,
        FiltAttackCurve,
        FiltAttackLevel,
        FiltHold,
        FiltHoldVel,
        FiltHoldCurve,
        FiltHoldLevel,
        FiltDecay,
        FiltDecayVel,
        FiltDecayCurve,
        FiltSustain,
        FiltSustainVel,
        FiltRelease,
        FiltReleaseVel,
        FiltReleaseCurve,
        FiltReleaseKey,
        FiltEnvKeytrack,
        FiltVelSens,
        FiltVelCurve,
        FiltSync,
        Level = 58,
        Pan,
        // The amp envelope, the same 22 entries.
        AmpInitLevel = 60,
        AmpAttack,
        AmpAttackVel,
        AmpAttackCurve,
        AmpAttackLevel,
        AmpHold,
        AmpHoldVel,
        AmpHoldCurve,
        AmpHoldLevel,
        AmpDecay,
        AmpDecayVel,
        AmpDecayCurve,
        AmpSustain,
        AmpSustainVel,
        AmpRelease,
        AmpReleaseVel,
        AmpReleaseCurve,
        AmpReleaseKey,
        AmpEnvKeytrack,
        AmpVelSens,
        AmpVelCurve,
        AmpSync,
        Redamper = 82,
        Overlap,
        OneShot,
        OneShotAbove,
        // LFO 3 and LFO 4, ten entries each in ModulatorParams order.
        Mod3On = 86,
        Mod3Mode,
        Mod3Sync,
        Mod3Rate,
        Mod3Trig,
        Mod3Delay,
        Mod3Fade,
        Mod3RandomRate,
        Mod3RandomDepth,
        Mod3RandomStart,
        Mod4On = 96,
        Mod4Mode,
        Mod4Sync,
        Mod4Rate,
        Mod4Trig,
        Mod4Delay,
        Mod4Fade,
        Mod4RandomRate,
        Mod4RandomDepth,
        Mod4RandomStart,
        // The matrix: slot n (1..16) at 106 + 5 (n - 1) + column; see matrixEntry.
        ModSource1 = 106,
        ModModifier1,
        ModAmount1,
        ModDest1,
        ModDepth1,
        // Data entries, exchanged through setData / getData.
        Mod3Name = 186,
        Mod3Data,
        Mod4Name,
        Mod4Data,
        FiltEnvName,
        AmpEnvName,
        NumCommon = 192
    };

    /** Columns of a matrix slot. */
    enum MatrixColumn : std::int32_t
    {
        ModSourceColumn = 0,
        ModModifierColumn = 1,
        ModAmountColumn = 2,
        ModDestColumn = 3,
        ModDepthColumn = 4,
    };

    /** Common entries; the ordinary ones (all but the six data entries) come first. */
    static constexpr std::int32_t numCommonParameters = NumCommon;
    static constexpr std::int32_t numOrdinaryCommon = 186;
    /** Samples of one control tick. */
    static constexpr std::int32_t controlBlockSize = 32;
    /** A semitone in the natural-log units pitches are held in (ln 2 / 12). */
    static constexpr float semitone = 0.057762265f;

    /** The common position of matrix slot n (1..16), column k. */
    static constexpr std::int32_t matrixEntry(std::int32_t slot, std::int32_t column)
    {
        return ModSource1 + 5 * (slot - 1) + column;
    }

    /** The common block's static descriptor of position c (0..191); null outside. */
    static const kxParameterInfo* getCommonDescriptor(std::int32_t c) noexcept;

    Q7Synth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Q7Synth() override;

    /**
        Installs the instrument's own table, whose first ownMain entries are main: the
        DSP then has ownMain + 186 main parameters and total in all (the instrument's
        own count plus 192). Values start at the defaults.
    */
    void initParameters(const kxParameterInfo* table, std::int64_t ownMain, std::int64_t total);

    // --- kxDSP
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Releases every voice, forgets held notes and pedals, and sets up the rate-dependent blocks. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    /** The instrument calls this before it renders: smooths the instrument-wide controls
        and advances both LFO sets. Writes no audio. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool midiEvent(const void* event) override;
    /** Stores the value; for the common block also applies it. */
    void setParameter(std::int64_t index, float value) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    void resetToDefaults() override;

    // --- What instruments supply.
    /** The type of matrix entry i (0..79) for its row's current modifier and destination. */
    virtual const kxParameterType* getModMatrixParameterType(std::int32_t i);
    /** A destination of the instrument beyond the common ones (codes from 19); none here. */
    virtual float* getModulationDestination(Q7SynthVoice* voice, std::int32_t code);
    /** Takes a voice, starts it with startVoice and starts its sound; glide: from the previous note. */
    virtual void startNote(const Q7MidiRecord& record, bool glide) = 0;
    /** State 0; the filter envelope releases, the amp envelope fast-releases, the LFOs release. */
    virtual void fastReleaseVoice(Q7SynthVoice* voice) noexcept;

    // --- Q7VoiceUser: a stolen voice fades out and stays held until the instrument frees it.
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    /** Builds Q7SynthVoice records; instruments with a larger voice override both. */
    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Q7SynthVoice); }

    // --- Per-voice modulation (the instrument calls these).
    /** Starts the modulation of a voice the instrument just took for record. */
    void startVoice(Q7SynthVoice* voice, const Q7MidiRecord& record, bool glide) noexcept;
    /** Takes the synth's current values into the voice (when changeCounter moved). */
    void updateVoice(Q7SynthVoice* voice) noexcept;
    /** Builds the voice's routes from the shared state and the matrix. */
    void rebuildRoutes(Q7SynthVoice* voice) noexcept;
    /** One control tick of a voice: envelopes, glide, routes, pitch, cutoff, gains, LFOs. */
    void tickVoiceModulation(Q7SynthVoice* voice) noexcept;
    /** Sets up one route from its source, modifier (absent: none) and destination, the
        kind code, the amount A (0..1) and the scaled depth D. */
    void setupRoute(ModRoute& route, const float* source, const float* modifier, float* destination, std::int32_t code,
                    float amount, float depth) noexcept;

    // What instruments and tests read.
    std::int32_t getChangeCounter() const noexcept { return changeCounter; }
    std::int32_t getRouteVersion() const noexcept { return routeVersion; }
    std::int32_t getOwnMainCount() const noexcept { return ownMainCount; }
    const NoteStack& getNoteStack() const noexcept { return noteStack; }
    float getPitchOffset() const noexcept { return pitchOffset; }
    float getGlideCoefficient() const noexcept { return glideCoefficient; }
    float getPitchKeytrack() const noexcept { return pitchKeytrack; }
    float getLevelTarget() const noexcept { return levelTarget; }
    bool isMono() const noexcept { return mono; }
    bool isSustainPressed() const noexcept { return sustainPressed; }
    bool isSostenutoKey(std::int32_t key) const noexcept;
    /** The gain a note of key and velocity gets from the instrument's two zones. */
    float zoneGain(std::int32_t key, std::int32_t velocity) const noexcept;
    /** The first voice the instrument holds (newest), as its voice type. */
    Q7SynthVoice* firstVoice() const noexcept { return static_cast<Q7SynthVoice*>(head); }
    static Q7SynthVoice* nextVoice(const Q7SynthVoice* voice) noexcept
    {
        return static_cast<Q7SynthVoice*>(voice->nextInUser);
    }

protected:
    /** c of an instrument index, or -1 outside the common block. */
    std::int32_t commonIndex(std::int64_t index) const noexcept;
    /** The stepped value of the stored common entry c. */
    std::int32_t storedStep(std::int32_t c) const noexcept;
    float storedValue(std::int32_t c) const noexcept { return values[ownMainCount + c]; }
    void applyCommon(std::int32_t c, float x) noexcept;
    void recomputePitchOffset() noexcept;
    void applyCutoff() noexcept;
    void applyFilterEnvDepth() noexcept;
    /** The smoothed controls take their targets at once. */
    void jumpSmoothedControls() noexcept;

    // MIDI
    bool noteOn(Q7MidiRecord record) noexcept;
    /** velocity: the release velocity (0..127, 128 asks for a fast release); noReleaseVelocity: none. */
    bool noteOff(std::int32_t key, std::int32_t velocity, bool noReleaseVelocity) noexcept;
    void controller(std::int32_t number, std::int32_t value) noexcept;
    void pitchBendRecord(const Q7MidiRecord& record) noexcept;
    void keyPressureEvent(std::int32_t key, std::int32_t value) noexcept;
    void channelPressureEvent(std::int32_t value) noexcept;
    /** Moves a voice to another key without restarting it (mono legato). */
    void moveVoiceToKey(Q7SynthVoice* voice, std::int32_t key, bool glide) noexcept;
    /** The normal release of a voice: state 1, release velocity unless already negative, envelopes and LFOs. */
    void releaseSynthVoice(Q7SynthVoice* voice, float releaseVelocity) noexcept;
    /** Collects the held voices (newest first) that pass a test; answers their count. */
    template <class Test>
    std::int32_t collectVoices(Q7SynthVoice** out, Test&& test) const noexcept;
    /** Whether voice is still one this instrument holds. */
    bool holds(const Q7Voice* voice) const noexcept;

    std::int32_t changeCounter = 0; ///< bumped by every parameter and most controller changes
    std::int32_t ownMainCount = 0;  ///< N: the instrument's own main parameters
    float sampleTime = 1.0f / 44100.0f;
    std::int32_t controlBlock = controlBlockSize;
    float controlBlockInverse = 1.0f / controlBlockSize;
    float logCutoffBase = 0.0f; ///< ln(20 Hz as angular frequency per sample)
    Q7Patch* patch = nullptr;
    const Q7PatchSharedState* sharedState = nullptr;
    KeyZone keyZone;
    KeyZone velocityZone;
    std::int32_t keyPolyLimit = 0;
    std::int32_t glideMode = 0; ///< 0 Off, 1 Legato, 2 On
    bool mono = false;
    bool legato = false;
    bool midiMute = false;
    bool delaySync = false;
    bool filterEnvOn = true;
    float delay = 0.0f; ///< normalised Delay
    float glideCoefficient = 1.0f;
    float pitchOffset = 0.0f;
    float cutoffTarget = 0.0f;
    float resonance = 0.0f;
    float filterKeytrack = 1.0f;
    float filterRootTerm = 0.0f;
    float filterVelocity = 0.0f;
    float filterEnvDepth = 0.0f;
    float levelGain = 0.25f;
    float levelTarget = 0.25f;
    float panTarget = 0.0f;
    std::int32_t oneShotAboveKey = 999;
    EnvelopeParams ampEnvParams;
    EnvelopeParams filterEnvParams;
    ModulatorParams* patchLfo1Params = nullptr;
    ModulatorParams* patchLfo2Params = nullptr;
    ModulatorParams lfo3Params;
    ModulatorParams lfo4Params;
    std::unique_ptr<char[]> lfo3Name;
    std::unique_ptr<char[]> lfo4Name;
    std::unique_ptr<char[]> filterEnvName;
    std::unique_ptr<char[]> ampEnvName;
    ModMatrix modMatrix;
    std::int32_t routeVersion = 1; ///< moves with every matrix change and every new shared state

    // Pitch
    float pitchKeytrack = 1.0001f;
    float fineTune = 0.0f;
    float tuneOffset = 0.0f;
    float bendSemitones = 0.0f;
    std::int32_t semitoneTotal = 0;
    bool pitchBendOn = true;

    // Smoothed controls
    float smoothCutoff = 0.0f;
    float smoothFilterEnvDepth = 0.0f;
    float smoothLevel = 0.25f;
    float smoothPan = 0.0f;
    float smoothModWheel = 0.0f;
    float smoothChannelPressure = 0.0f;
    bool smoothingActive = false;
    float lastNotePitch = 0.0f;

    // Controllers
    float modWheel = 0.0f;
    float breath = 0.0f;
    float wheel3 = 0.0f;
    float foot = 0.0f;
    float expression = 1.0f;
    float sustainValue = 0.0f;
    float softPedal = 0.0f;
    float channelPressure = 0.0f;
    float bendValue = 0.0f;
    bool sustainPressed = false;
    bool sostenutoPressed = false;
    std::uint64_t sostenutoKeys[2] = {0, 0};
    NoteStack noteStack;

    /** The instrument's copies of the common descriptors, whose types follow the settings. */
    kxParameterInfo commonDescriptors[NumCommon];

private:
    void updateDynamicType(std::int32_t c) noexcept;
    const float* sourceOf(Q7SynthVoice* voice, std::int32_t code) noexcept;
    const float* modifierOf(Q7SynthVoice* voice, std::int32_t code) noexcept;
    float* destinationOf(Q7SynthVoice* voice, std::int32_t code) noexcept;

    /** Patch LFO blocks of an instrument outside a patch (its voices stay silent, never crash). */
    ModulatorParams spareLfoParams[2];
};

} // namespace Fenn::Q7M
