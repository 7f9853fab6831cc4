#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "dspblocks/envelopes/SegmentEnvelope.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/display/ISampleDataProviderInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Znt {

// "@ADSRxt", "Envelope (extended)": a six-stage envelope per voice (Delay, Attack,
// Decay1, Decay2, Sustain, Release) counted in control ticks. Each timed stage has
// its own time and, but Delay, its own curve; Timescale stretches all times and
// Sync fits the five of them to a tempo division. ADSR holds the sustain until
// note-off, Loop runs the release at once and starts again while the key is held,
// One-Shot runs to its end and ignores note-off. In a layer the first one becomes
// the layer's amplitude envelope. Processed globally it has one voice, which the
// layer's or the instrument's notes may restart and release (globalTriggeringMode).
// Outputs: "Env", "Stage" (stage / 5) and "Inverted" (1 − Env).
class ZntExtendedEnvelope : public ModuleKit<ZntExtendedEnvelope, ZntModulator, "@ADSRxt">,
                            public Tamber::ISampleDataProviderInterface
{
public:
    enum Parameter
    {
        Delay = 7,        // 0 .. maxDelayTime, cubic
        Attack = 8,       // minAttackTime .. maxAttackTime, cubic
        Decay1 = 9,       // towards "Decay1 Level"
        Decay2 = 10,      // towards "Sustain"
        Decay1Level = 11, // the break point between the two decays
        Sustain = 12,     // the held level; moves a held note at once
        Release = 13,     // from wherever the note-off finds the envelope
        AttackCurve = 14, // 0 straight; higher values approach the target faster
        Decay1Curve = 15,
        Decay2Curve = 16,
        ReleaseCurve = 17,
        Timescale = 18,       // every time × 2^(4v − 2): 25 % … 400 %
        Retrigger = 19,       // on restarts from 0, off releases
        Mode = 20,            // ADSR, Loop, One-Shot
        Sync = 21,            // the five times together last one tempo division
        LegatoRetrigger = 22, // OFF, Note On, Note On/Restore
        NumParameters = 23
    };

    // The modes, as int(2 × "Mode" + 0.5) selects them.
    enum EnvelopeMode
    {
        Adsr = 0,
        Loop = 1,
        OneShot = 2
    };

    // "pluginSettings": the time ranges in milliseconds, whether a time of 0 shows
    // "0.0 ms", and which notes restart a global envelope.
    class ExtendedSettings : public TableSettings<ExtendedSettings>
    {
    public:
        ExtendedSettings() { reset(); }
        static const SettingsFields<ExtendedSettings>& fields();

        float maxDelayTime;
        float minAttackTime;
        float maxAttackTime;
        float minDecay1Time;
        float maxDecay1Time;
        float minDecay2Time;
        float maxDecay2Time;
        float minReleaseTime;
        float maxReleaseTime;
        bool realtimeTimeChanges;
        bool forceZeroDisplay;
        /** 0 off; 1 the first key of a phrase, 2 keys played over held ones, 3 every key restarts a global envelope. */
        std::int64_t globalTriggeringMode;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntExtendedEnvelope* module);

        void setParameter(int index, float value, float previous) override;
        /** The modulator start with the realtime flag cleared during the parameter pass; the envelope waits for its
         * trigger. */
        void start() override;
        /** After the layer started its voices: a per-voice envelope starts here. */
        void applyInitialModulations() override;
        /** A per-voice envelope releases; a global one ignores the layer's notes. */
        void noteOff(int channel, int note, int velocity) override;
        /** Legato notes restart by "TrueLegato Retrigger". */
        void setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity, bool restoring) override;
        void settingsChanged() override;
        /** A new host tempo changes the length of a synced division. */
        void setTempo(float bpm) override;
        /** One control tick: the segment advances; Sustain outputs the current sustain level. */
        void notifySource() override;
        float getOutputValue(unsigned output) override;
        /** A per-voice envelope ends once its release has reached 0 with the key up. */
        bool isFinished() override;

        /** Restarts from 0 (on) or releases (off), as a change of "Retrigger" does. */
        void retrigger(bool on) noexcept;
        /**
         * A global envelope idles again as a fresh one, until a key or "Retrigger" starts it;
         * a per-voice one runs on with the note that holds its voice.
         */
        void clearForReset() override;

        const Fenn::Q7M::FM6::SegmentEnvelope& getSegments() const noexcept { return segments; }
        float getTimeFactor() const noexcept { return timeFactor; }
        float getSyncFactor() const noexcept { return syncFactor; }
        bool getRealtimeTimeChanges() const noexcept { return realtimeTimeChanges; }

    private:
        float stageSeconds(int index) const noexcept;
        std::int64_t stageLength(int index) const noexcept;
        void setStageTime(int index) noexcept;
        void updateCurve(int index) noexcept;
        void updateTimeFactor() noexcept;
        void updateSyncFactor() noexcept;
        void recomputeStageTimes() noexcept;

        ZntExtendedEnvelope* envelope;
        // Idle at 0 until the first trigger: an ended release, not a delay about to
        // run into the attack (a global voice starts without a trigger).
        Fenn::Q7M::FM6::SegmentEnvelope segments = idleSegments();
        float output = 0.0f;
        bool realtimeTimeChanges = true;
        float timeFactor = 1.0f;
        float syncFactor = 1.0f;

        static Fenn::Q7M::FM6::SegmentEnvelope idleSegments() noexcept;
    };

    ZntExtendedEnvelope(InstrumentContext* instrument, const std::string& name);
    ~ZntExtendedEnvelope() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Times in milliseconds from the settings; the base's 0..100 otherwise. */
    std::pair<float, float> getParameterRange(int index) override;
    /** The base's change; a change of 7 to 17 moves the curve's data version. */
    void setParameter(int index, float value) override;
    /** The cubic time law for the times, the base's linear law otherwise. */
    float toNormalizedValue(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The program state, then the own division table with its "no sync" row. */
    bool readState(picojson::value& in, bool fullState) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    std::uint8_t getDefaultProcessingLevel() override { return 0; }
    bool supportsTempoSync() override { return true; }
    int getNumModulationOutputs() override { return 3; }
    std::string getModulationOutputName(int index) override;
    bool isLayerEnvelopeCandidate() override { return true; }
    /** Per voice: the base's dispatch. Global: the layer's or instrument's notes restart and release the voice. */
    void processMidiMessage(const std::uint8_t* message) override;

    int getNumWaveforms() override { return 1; }
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int flag) override;
    /** The module's program name. */
    std::string getWaveformName(int index) override;

    /** Seconds of a time parameter at normalised value v (the cubic law over its range). */
    float getStageSeconds(int index, float v);
    const ExtendedSettings& envelopeSettings() const noexcept
    {
        return static_cast<const ExtendedSettings&>(*getSettings());
    }

    /** The mode of a normalised "Mode" value. */
    static int modeOf(float v) noexcept;
};

} // namespace Znt
