#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyBlitOscillator.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyQuadOscillator.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolySettings.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolySyncOscillator.h"
#include "dsplib/instruments/analoguepoly/AnaloguePolyVoice.h"
#include "dsplib/instruments/shared/kxParameterTypeWarpedExp.h"

namespace Fenn::Q7M {

class Q7Patch;

/**
    A polyphonic virtual-analog synthesizer: per voice an impulse-ring oscillator 1
    (single or five detuned), a sub oscillator, a syncable oscillator 2 with noise, a
    ring modulator, a peaking EQ with drive on oscillator 2, a low-pass with a
    continuously variable slope and saturating resonance, three envelopes, two LFOs,
    modulation routes, "Doubling" (a pitch-shifted copy) and stereo width. Polyphony is
    "Legato", "Retrigger" or 2 to 4 voices (10 after 'MrVc'). MIDI acts at the sample it
    is stamped with; voices come from the patch's pool.

    Threads: every call on the patch's audio thread, one at a time; nothing allocates
    after construction. The variable descriptors (Polyphony, the fine tunings, the LFO
    rates and the velocity depths) are this instance's own copies, so another
    instance's 'MrVc' or settings never change what this one shows.
*/
class AnaloguePoly : public VyxVoiceManagedDSP
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Polyphony = 0,  ///< "Legato|Retrigger|2 Voices|3 Voices|4 Voices"
        GlideAll,       ///< glide between every note, not only legato ones
        PitchBendRange, ///< 0..12 semitones, forwarded to the patch
        Doubling,       ///< a detuned copy of each voice on the other side
        DoublingDetune, ///< 0 .. -50 cents for the copy
        GlideTime,
        Osc1Range,    ///< "Wide|32'|16'|8'|4'|2'"
        Osc1Fine,     ///< ±12 semitones in 1-cent steps, ±70 linear in "Wide"
        Osc1Shape,    ///< triangle, saw, square, thin pulse
        Osc1EnvShape, ///< filter envelope to the shape
        Osc1Quad,     ///< five detuned oscillators
        Osc1QuadDetune,
        SubOscShape,
        Osc2Range, ///< "LFO|32'|16'|8'|4'|2'"
        Osc2Fine,  ///< ±12 semitones, or 0.01..20 Hz in "LFO"
        Osc2MicroDetune,
        Osc2Shape, ///< noise, saw, square, thin pulse
        Osc2EnvShape,
        Osc2Sync,    ///< hard sync to oscillator 1
        Osc2Phase,   ///< start phase, degrees
        VoiceEQGain, ///< ±48 dB peak on oscillator 2
        VoiceEQFreq, ///< 25..10000 Hz
        VoiceEQKeytrack,
        VoiceEQDrive,
        MixOsc1,
        MixOsc2,
        MixSubOsc,
        MixRing,
        MixDrive,
        LpfCutoff, ///< 10 Hz .. 20 kHz
        LpfReso,
        LpfSlope, ///< 0..24 dB/oct, continuous
        LpfDrive, ///< "LPF Saturation"
        LpfEnv,
        LpfKey,
        Env1Att, ///< filter envelope
        Env1Dec,
        Env1Sus,
        Env1Rel,
        Env2Att, ///< amp envelope
        Env2Dec,
        Env2Sus,
        Env2Rel,
        Env3StartLevel, ///< envelope 3: a start bump, then a hold slope and a release slope
        Env3AttackTime,
        Env3Slope1,
        Env3Slope2,
        Env3Dest,
        LFO1Dest, ///< "Off|Pitch|Filter|Level|Pan"
        LFO1Depth,
        LFO1DepthFade,
        ModLfoMode, ///< LFO 1 tempo sync
        ModLfoRate,
        ModLfoShape, ///< "Sine|Square|Saw Up|Saw Down|Pump|S & H|Drift"
        Mod1Dest,
        Mod1Source, ///< "Filter Env|Amp Env|Osc 1|Osc 2"
        Mod1Depth,
        Mod2Dest, ///< LFO 2's destination
        Mod2Depth,
        LFO2DepthFade,
        ModLfo2Mode,
        ModLfo2Rate,
        ModLfo2Shape,
        AmpShape, ///< soft saturation of the amplifier
        AmpLevel, ///< shown +12 dB at the top
        Width,
        VeloDest,
        VeloDepth,
        VeloDest2,
        VeloDepth2,
        MWDest,
        MWDepth,
        ATDest,
        ATDepth,
        NumParameters
    };

    /** The FM bass's warped exponential time type. */
    using kxParameterTypeWarpedExp = Fenn::Q7M::kxParameterTypeWarpedExp;
    using BlitOscillator = AnaloguePolyBlitOscillator;
    using QuadOscillator = AnaloguePolyQuadOscillator;
    using SyncOscillator = AnaloguePolySyncOscillator;
    using Voice = AnaloguePolyVoice;

    /**
        The oscillator shape: the bottom word ("Tri" or "Noise"), "n% Saw" towards the
        saw, "n% Square" towards the square, "n% Pulse" towards the thinnest pulse.
    */
    class kxParameterTypeValveWave : public kxParameterTypeFloat
    {
    public:
        explicit kxParameterTypeValveWave(const char* bottomWord);
        void valueToText(float value, char* text, std::size_t size) const override;

    private:
        const char* bottomWord;
    };

    /** The data key that opens the ten-voice menu. */
    static constexpr std::uint32_t TenVoicesKey = 0x4D725663; // 'MrVc'
    /** Voice events kinds of the base's ring. */
    static constexpr std::int32_t voiceStartEvent = 16;
    static constexpr std::int32_t voiceRetriggerEvent = 1001;

    /** The descriptor table all instances start from. */
    static const kxParameterInfo* parameterTable() noexcept;

    AnaloguePoly(kxDSP_Parent* parent, kxStreamInfo* info);
    ~AnaloguePoly() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    void renderVoices(float** inputs, float** outputs, std::int64_t frames, std::uint64_t* flags,
                      std::int64_t offset) noexcept override;
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(AnaloguePolyVoice); }

    const AnaloguePolySettings& getSettings() const noexcept { return settings; }
    std::int32_t getPolyphony() const noexcept { return polyphony; }
    bool isSustainOn() const noexcept { return sustain; }
    float getVolume() const noexcept { return volume; }
    const NoteStack& getHeldNotes() const noexcept { return heldNotes; }
    /** Oscillator 1's octave base and pitch in natural-log cycles per sample. */
    float getOsc1OctaveBase() const noexcept { return osc1OctaveBase; }

private:
    void handleNoteOn(const Q7MidiRecord& record) noexcept override;
    void handleNoteOff(const Q7MidiRecord& record) noexcept override;
    void controller(const Q7MidiRecord& record) noexcept;
    void applyPressure(std::int32_t key, std::int32_t value) noexcept;
    void retriggerVoice(AnaloguePolyVoice& voice, const Q7MidiRecord& record, std::int32_t time, bool restart) noexcept;
    void queueVoiceAction(AnaloguePolyVoice& voice, std::int32_t kind, const Q7MidiRecord& record, std::int32_t time,
                          float value) noexcept;
    void advanceClocks(std::int32_t n) noexcept;
    void stepDrift(AnaloguePolyLfoClock& clock, std::int32_t period) noexcept;
    void updateOsc1Pitch() noexcept;
    void updateOsc2Pitch() noexcept;
    void updateLfoRate(std::int32_t which) noexcept;
    void updateVelocityRoute(std::int32_t which) noexcept;
    void updateControllerRoute(std::int32_t which) noexcept;
    void updateVoiceCost() noexcept;

    Q7Patch* patch = nullptr;
    AnaloguePolySettings settings;
    NoteStack heldNotes;
    float sampleAndHold[512] = {};
    kxParameterInfo variableInfo[NumParameters];
    bool tenVoices = false;
    std::int32_t polyphony = 1;
    bool polyphonyChanged = false;
    bool retriggerMode = false;
    bool sustain = false;
    float volume = 1.0f;
    float rawBendOffset = 0.0f;
    float glideSource = 0.0f;
    double tempo = 120.0;
    float osc1OctaveBase = 0.0f;
    float osc2OctaveBase = 0.0f;
    std::int32_t osc1RangeIndex = -1;
    std::int32_t osc2RangeIndex = -1;
    float microDetune = 0.25f;
    std::int32_t velocityDestination[2] = {-1, -1};
    bool transportRestarted = false;
    bool renderedOnce = false;
};

} // namespace Fenn::Q7M
