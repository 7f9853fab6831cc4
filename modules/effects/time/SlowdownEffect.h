#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@Slowdown": a varispeed slow-down, the sound of a tape machine running out of
// power. The voice records its input without pause into a history of up to
// "maxLengthSeconds"; while "Engaged" is on it plays that history back from the
// moment of engaging at a reduced speed ("Speed", between "minPlaybackpeed" and 1),
// linearly interpolated, so the sound falls in pitch and lags ever further behind.
// When the write head overtakes the play head, playback jumps to the newest audio.
// Switched off, the input passes unchanged. "Dry/Wet" mixes while engaged.
//
// Threads: voices render on the audio thread and read "minPlaybackpeed" there, once
// per block. The histories are sized when the voices are made and when the sample
// rate is applied (the engine holds processing off then); a new "maxLengthSeconds"
// waits for those moments, so render never allocates or frees.
class SlowdownEffect : public ModuleKit<SlowdownEffect, ZntEffect, "@Slowdown">
{
public:
    // The slowdown's own parameters, after those of every effect.
    enum Parameter
    {
        Speed = 5,   // playback speed while engaged: value × (1 − "minPlaybackpeed") + "minPlaybackpeed"
        Engaged = 6, // above 0.5 the history plays slowed down; below, the input passes
        NumParameters = 7
    };

    /** The longest history a state may ask for, in seconds (a longer one is held there). */
    static constexpr float maxHistorySeconds = 60.0f;
    /** The slowest playback speed a state may ask for: a speed of 0 or below would stop or reverse the play head. */
    static constexpr float slowestPlaybackSpeed = 0.01f;

    /**
     * The bytes a voice takes at rate (hertz) with settings (its "pluginSettings" as the
     * module would read them; null for none): its two histories of "maxLengthSeconds".
     */
    static double voiceFootprint(const picojson::value& settings, double rate);

    /** The histories its voices hold: grown for a longer maximum, kept for a shorter one. */
    double heldVoiceBytes() const override;

    /**
     * The "maxLengthSeconds" a slowdown uses for a given one: held within 0..60 s, 0 for
     * NaN. The setter and the footprint both read it through here.
     */
    static float usableHistorySeconds(float seconds) noexcept;

    // "pluginSettings" of the slowdown ("minPlaybackpeed" is the stored key, misspelt as it is).
    class SlowdownSettings : public TableSettings<SlowdownSettings>
    {
    public:
        SlowdownSettings() { reset(); }
        static const SettingsFields<SlowdownSettings>& fields();

        /** The keys present, then the history as usableHistorySeconds holds it and the speed within 0.01..1. */
        bool setState(picojson::value& in) override;
        using TableSettings<SlowdownSettings>::setState;

        /** Length of the history in seconds. */
        float maxLengthSeconds;
        /** Playback speed at "Speed" 0. */
        float minPlaybackpeed;
    };

    // One voice: the two histories and the two heads.
    class Voice : public StereoVoice<>
    {
    public:
        /** A voice with its whole history at the module's rate and length (UI thread). */
        explicit Voice(SlowdownEffect* module);

        /** Records the block; plays it back slowed while engaged. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** The histories sized for a new rate (UI thread, processing held off), then every parameter again. */
        void applyAllParameters() override;
        /** Silent histories, both heads at 0. */
        void reset() override;

        std::size_t getHistoryLength() const noexcept { return historyL.size(); }
        /** The bytes both histories hold. */
        double heldBytes() const noexcept
        {
            return static_cast<double>(historyL.capacity() + historyR.capacity()) * sizeof(float);
        }
        double getReadPosition() const noexcept { return readPosition; }
        std::uint64_t getWriteIndex() const noexcept { return writeIndex; }

    private:
        void sizeHistories();

        SlowdownEffect* slowdown;
        std::vector<float> historyL;
        std::vector<float> historyR;
        std::uint64_t writeIndex = 0;
        // Double: a float position loses a sixteenth of a sample above 2^19, where a 0.3 step plays as 0.3125.
        double readPosition = 0.0;
    };

    SlowdownEffect(InstrumentContext* instrument, const std::string& name);
    ~SlowdownEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Speed" as "x0.62", "Engaged" as "OFF" or "ON"; percent otherwise. */
    std::string getParameterDisplay(int index, float value) override;

    /** The current "maxLengthSeconds". */
    float getMaxLengthSeconds() const noexcept { return slowdownSettings().maxLengthSeconds; }
    /** The playback speed of a "Speed" value over the current "minPlaybackpeed". */
    float getPlaybackSpeed(float value) const noexcept;
    /** Samples per channel of a history at rate: "maxLengthSeconds" × rate + 1, at least 1. */
    std::size_t historyLength(float rate) const noexcept;

    const SlowdownSettings& slowdownSettings() const noexcept
    {
        return static_cast<const SlowdownSettings&>(*getSettings());
    }
};

} // namespace Znt
