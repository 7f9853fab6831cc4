#pragma once

#include "framework/json/Serializable.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tamber {

// The frequencies of MIDI notes for oscillators, samplers and filters: a list of
// ratios for the degrees of one period (the last ratio is the period, 2 for an
// octave) anchored by a base note and its frequency. Changed on the UI thread and
// read by voices on the audio thread; the table is plain memory, so a rebuild during
// a block may give a voice a mix of old and new frequencies for that block.
class TuningScale : public Serializable
{
public:
    /** Number of notes whose frequencies are precomputed (0 to 127). */
    static constexpr int numNotes = 128;

    /** Lowest frequency the table holds, in Hz. */
    static constexpr float minFrequency = 0.0001f;

    /** Highest frequency the table holds, in Hz. */
    static constexpr float maxFrequency = 22050.0f;

    /** What frequencyToNote answers for a frequency that has no pitch. */
    static constexpr float noPitchNote = -512.0f;

    /** Twelve-tone equal temperament at A = 440 Hz. */
    TuningScale();

    /** The process-wide default scale, equal temperament, that exists from start-up. */
    static const TuningScale& defaultScale();

    /** Back to twelve-tone equal temperament, "A440", note 69 at 440 Hz. */
    void setEqualTemperament();

    /**
     * Reads a Scala scale file. On success the ratios, the name (the file name) and the
     * description are replaced, and the table is rebuilt when asked; on failure the scale
     * stays as it was and the answer is false.
     */
    bool loadScale(const std::string& path, bool rebuild);

    /**
     * Reads the text of a Scala file into ratios (the leading 1 included) and its
     * description; false when the text is not a usable scale. Touches no scale.
     */
    static bool parseScala(std::string_view text, std::vector<float>& ratios, std::string& description);

    /** Sets the note that sounds at the base frequency, and rebuilds. */
    void setReferenceNote(unsigned note);

    /** Sets the base frequency in Hz, and rebuilds. */
    void setReferenceFrequency(float hz);

    /** Sets both the base note and its frequency, and rebuilds. */
    void setReference(unsigned note, float hz);

    /** The frequency in Hz of a (fractional) note; linear in Hz between neighbouring notes. */
    float noteToFrequency(float note) const noexcept;

    /** The (fractional) note of a frequency in Hz; noPitchNote below minFrequency. */
    float frequencyToNote(float hz) const noexcept;

    /** Multiplies the pitch note + cents/100 by a frequency ratio and splits the result again. */
    void transpose(int& note, float& cents, float ratio) const noexcept;

    /** The frequency ratio of an interval given in (scale) notes. */
    float semitonesToRatio(float notes) const noexcept;

    void getState(picojson::value& out) override;
    bool setState(picojson::value& in) override;
    using Serializable::setState;

    /** The scale's name: "Equal Temperament" or a loaded file's name. */
    const std::string& getName() const noexcept { return name; }

    /** The scale's description: "A440" or a loaded file's description line. */
    const std::string& getDescription() const noexcept { return description; }

    /** The ratio of every degree; the first is 1 and the last is the period. */
    const std::vector<float>& getRatios() const noexcept { return ratios; }

    /** The note that sounds at the base frequency. */
    std::uint32_t getBaseNote() const noexcept { return baseNote; }

    /** The base frequency in Hz. */
    float getBaseFrequency() const noexcept { return baseFrequency; }

private:
    void rebuild();
    float tableFrequency(float note) const noexcept;
    float tableNote(float hz) const noexcept;

    std::string name;
    std::string description;
    std::vector<float> ratios;
    std::uint32_t baseNote = 69;
    float baseFrequency = 440.0f;
    float periodRatio = 2.0f;
    float inversePeriodRatio = 0.5f;
    std::int32_t degreesPerPeriod = 12;
    float inverseDegrees = 1.0f / 12.0f;
    std::array<float, numNotes> noteFrequencies{};
};

} // namespace Tamber
