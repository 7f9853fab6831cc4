#pragma once

#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/base/ZntPlugin.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Znt {

class OscLayerContext;

// The kind base of a layer's sound sources (analog-model and wavetable
// oscillators, the sampler). It adds eight common parameters (level, pan, coarse
// and fine pitch, pitch shift, portamento, key-tracking range) and the voice base
// that turns them, the tuning offsets and the played notes into a frequency
// ratio, a glide offset, a fade-in and output gains. Concrete oscillators read
// those from the voice when they render.
class ZntOsc : public ZntPlugin
{
public:
    // The parameters every oscillator has; a concrete oscillator's own begin at 11.
    enum OscParameter
    {
        Fade = 2,          // fade-in time at note-on: value³ × 0.1 s
        Level = 3,         // output gain, times the settings' boost factor
        Pan = 4,           // constant-power balance
        Pitch = 5,         // coarse transpose in semitones over the settings' range
        Tune = 6,          // fine tune, ±50 cents
        PitchShift = 7,    // pitch shift in semitones over the settings' range
        Portamento = 8,    // glide time: 0 off, 1 the settings' maximum
        KeytrackLow = 9,   // note that key tracking maps note 0 to, as value × 127
        KeytrackHigh = 10, // note that key tracking maps note 127 to
        NumOscParameters = 11
    };

    // "pluginSettings" of oscillators; a concrete oscillator chains its own settings as next.
    class OscSettings : public ZntPlugin::Settings
    {
    public:
        OscSettings() { reset(); }
        /** The saved keys with their members and defaults. */
        static const SettingsFields<OscSettings>& fields();
        void getState(picojson::value& out) override;
        /**
         * The defaults first, then every key present; "transposeRange" and "pitchRange"
         * set both ends of their range; the two quantize flags become false when absent.
         */
        bool setState(picojson::value& in) override;
        using ZntPlugin::Settings::setState;
        void reset() override;

        std::int64_t transposeMin;
        std::int64_t transposeMax;
        std::int64_t pitchMin;
        std::int64_t pitchMax;
        /** Glide time at full "Portamento", in ms. */
        float maxPortaTime;
        /** The glide time is per octave of distance. */
        bool fixedRatePortamento;
        float gainBoost;
        /** 10^(gainBoost / 20); not saved. */
        float boostFactor = 1.0f;
        bool skipRenderingIfZeroLevel;
        bool quantizeKeyTrack;
        bool quantizePitch;
        /** The concrete oscillator's own settings (not owned). */
        ZntPlugin::Settings* next = nullptr;
    };

    // A ramp advanced a fixed number of ticks towards its target.
    struct Ramp
    {
        float target = 0.0f;
        float step = 0.0f;
        float current = 0.0f;
        std::int32_t remaining = 0;

        /** A ramp from from to target over length ticks; 0 ticks stands at target at once. */
        void start(float from, float to, std::int32_t length) noexcept
        {
            target = to;
            remaining = length;
            if (length == 0)
            {
                current = to;
                step = 0.0f;
            }
            else
            {
                current = from;
                step = (to - from) / static_cast<float>(length);
            }
        }

        /** One tick: the current value after it. */
        float advance() noexcept
        {
            if (remaining > 0)
            {
                --remaining;
                current = target - static_cast<float>(remaining) * step;
            }
            return current;
        }
    };

    class OscVoice;

    ZntOsc(InstrumentContext* instrument, const std::string& name);
    ~ZntOsc() override;

    /** The module start; the first note after it never glides. */
    void start() override;
    void stop() override;
    int getNumParameters() override { return NumOscParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::pair<float, float> getParameterRange(int index) override;
    bool isParameterBipolar(int index) override;
    /** "Level" from decibels, the others from their plain ranges. */
    float toNormalizedValue(int index, float value) override;
    /** Pitch, pitch shift and key tracking snap to whole steps. */
    void adjustParameterValue(int index, float& value) override;
    std::string getParameterDisplay(int index, float value) override;
    /** Older states without "keyTrackValid" track the whole keyboard. */
    bool readState(picojson::value& in, bool fullState) override;
    /** Adds "keyTrackValid" and "ncop". */
    void writeState(picojson::value& out, bool omitSelf) override;
    /** Adds "keyTrackValid" of any kind, and the settings of older states: one "pitchRange" and one "transposeRange".
     */
    void listStateMembers(StateMembers& members) override;
    /** Lines up arrays saved with fewer common oscillator parameters. */
    void migrateParameterArray(picojson::array& values, const picojson::value& state) override;
    bool needsParameterMigration(const picojson::value& state) override;

    OscSettings& getOscSettings() const noexcept { return static_cast<OscSettings&>(*getSettings()); }
    std::uint8_t getLastNote() const noexcept { return lastNote; }

protected:
    friend class OscVoice;
    /** The note of the latest glide set-up of any voice; 255 = none. */
    std::uint8_t lastNote = 255;
};

// The voice base of oscillators: pitch ratios, glide and fade-in per note.
class ZntOsc::OscVoice : public ZntPlugin::ZntVoice
{
public:
    explicit OscVoice(ZntOsc* module);

    /** The module-voice pass, then one glide step. */
    void applyModulations() override;
    /** Pitch, tune, pitch shift and portamento changes take effect here. */
    void setParameter(int index, float value, float previous) override;
    /** Glide set-up, pitch, pitch shift and fade-in, then the note starts. */
    void noteOn(int channel, int note, int velocity) override;
    void noteOff(int channel, int note, int velocity) override;
    /** A legato note change glides (restored voices only when the layer says so). */
    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring) override;
    /** The fade reset; a restored voice glides to its own note when the layer says so. */
    void resetFade() override;

    /** The pitch or the glide changed: the frequency must be recomputed. */
    virtual void markPitchChanged() { pitchChanged = true; }
    /** The note changed. */
    virtual void markNoteChanged() { pitchChanged = true; }
    /** The concrete voice sets its frequency for a key-tracked note (plus glide and bend, times totalRatio). */
    virtual void updateNoteFrequency(float keytrackedNote) = 0;

    /** Left and right gains from "Level", the boost factor and "Pan". */
    void computeLevels(float& left, float& right);
    /** Recomputes noteRatio and totalRatio from the coarse and fine pitch; answers totalRatio. */
    float computePitch();
    /** Recomputes shiftRatio and totalRatio from the pitch shift. */
    void computePitchShift();
    /** The layer's smoothed pitch bend of the voice's channel (0 outside such a layer). */
    float getChannelPitchBend();
    /** True when the module is bypassed, or silent with skipRenderingIfZeroLevel set. */
    bool shouldSkipRendering();
    /** The note that key tracking makes of a played note. */
    float getKeytrackedNote(float playedNote);
    /** Sets up the glide to a new note; force glides even between notes that do not overlap. */
    void setUpGlide(std::uint8_t newNote, bool force);
    /** One sample of the fade-in: the gain to apply. */
    float nextFadeInGain() noexcept { return fadeIn.advance(); }

    float getGlideOffset() const noexcept { return glide.current; }
    std::int32_t getGlideTotal() const noexcept { return glideTotal; }
    std::int32_t getGlideRemaining() const noexcept { return glide.remaining; }
    const Ramp& getFadeIn() const noexcept { return fadeIn; }

    std::int32_t glideTotal = 0;
    bool pitchChanged = true;
    float noteRatio = 1.0f;
    float shiftRatio = 1.0f;
    float extraRatio = 1.0f;
    float totalRatio = 1.0f;

protected:
    OscLayerContext* layerContext() const;
    bool inMonoLayer() const;
    bool parentIsPlaying() const;
    void shareGlideOffset();
    std::int32_t glideLengthInBlocks(float distance) const;

    ZntOsc* oscillator;
    Ramp glide;
    Ramp fadeIn;
};

} // namespace Znt
