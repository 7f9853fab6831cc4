#pragma once

#include "framework/display/ISampleDataProviderInterface.h"
#include "framework/singletons/Registry.h"
#include "modules/oscillators/wavetable/Wavetable.h"
#include "platform/PicoJson.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Znt::Osc {

// One single-cycle waveform held twice: as a harmonic spectrum (an amplitude and a
// phase per harmonic, entry 0 the constant part) and as band-limited tables made
// from that spectrum, each for a range of MIDI notes, so that no note reads a table
// whose harmonics reach past 22050 Hz. The wavetable oscillator makes one for every
// row of a wavetable file and its voices read the finished tables; the definition
// itself makes no sound.
//
// Beside the analysis and the rebuild the definition offers an editing surface:
// named spectral and waveform operations (two registries), the import of a WAV
// file, the spectrum as JSON, single-harmonic setters and a copy, and display
// providers that draw its first table.
//
// Threads: no lock. Analysis, rebuilds and imports allocate and run off the audio
// thread; a rebuild deletes the tables voices read, so a published definition is
// never rebuilt or edited (the oscillator builds each one completely before it hands
// the set to its voices).
class WavetableDefinition : public Tamber::ISampleDataProviderInterface
{
public:
    using Table = Tamber::Dsp::Wavetable<float>;
    /** Notes that have a table entry. */
    static constexpr int numNotes = 128;

    /** A named spectral operation over the entries first to end − 1. */
    using SpectralOperation = void (WavetableDefinition::*)(std::size_t first, std::size_t end);
    /** A named waveform operation from a source table and two amounts. */
    using WaveformOperation = void (WavetableDefinition::*)(const Table* source, float, float);

    // The spectral operations by name: "Clear all", "Clear odds", "Clear evens", "Remove ripples".
    class SpectralProcessors : public Tamber::Registry<SpectralOperation, std::string>
    {
    public:
        SpectralProcessors();
    };

    // The waveform operations by name: "WarpX", "WarpY".
    class WaveformProcessors : public Tamber::Registry<WaveformOperation, std::string>
    {
    public:
        WaveformProcessors();
    };

    /**
     * A definition of tables of tableLength samples (a power of two, at least 128)
     * and a spectrum of numHarmonics entries (at most tableLength), cleared: every
     * amplitude 0, every phase 0.5; no tables yet; one table for every note until
     * setBandLimited says otherwise. userValue is stored and copied, never read.
     */
    WavetableDefinition(std::size_t tableLength, std::size_t numHarmonics, std::int64_t userValue);
    ~WavetableDefinition() override;

    WavetableDefinition(const WavetableDefinition&) = delete;
    WavetableDefinition& operator=(const WavetableDefinition&) = delete;

    // Options ----------------------------------------------------------------------------

    /**
     * Tables at least 12 / tablesPerOctave notes apart (at least 1); shorter tables
     * for high notes unless fixedTableSize; the upper half of each table's harmonics
     * tapered when removeRipples; harmonic 0 silenced when removeDC. No rebuild.
     */
    void setOptions(int tablesPerOctave, bool fixedTableSize, bool removeRipples, bool removeDC);
    /** One full-band table for every note unless bandLimited; rebuilds when rebuildNow. */
    void setBandLimited(bool bandLimited, bool rebuildNow);
    /** The options, the spectrum and the user value of a definition of the same dimensions; then a rebuild. */
    void copyFrom(const WavetableDefinition& other);

    // Spectrum ---------------------------------------------------------------------------

    /**
     * Analyses one frame of frameLength samples (a power of two) into the spectrum,
     * scaled so that the strongest harmonic above the constant part has amplitude 1.
     * No rebuild. False, with the spectrum unchanged, when frameLength is no power of two.
     */
    bool setFromSamples(const float* samples, int frameLength);
    /** setFromSamples on a table's samples. */
    void setFromWavetable(const Table& table);
    void setAmplitude(std::size_t index, float value);
    void setPhase(std::size_t index, float value);
    /** Every amplitude 0, every phase 0.5. */
    void clearSpectrum();
    /**
     * Takes the first channel of the WAV file at path (a regular file on disk) as the
     * waveform, resampled to the table length, and rebuilds. The spectrum is cleared
     * first; a file that does not open or holds no frames is refused (false) and the
     * tables stay as they were.
     */
    bool loadFromWavFile(const std::string& path);
    /** Sets "levels" and "phases" of object (made an object when it is none) to the spectrum. */
    void writeSpectrum(picojson::value& object) const;
    /**
     * Reads "levels" and "phases" when they are arrays (numbers only, at most
     * numHarmonics of them; other elements and a missing array leave their entries
     * as they were), then rebuilds when rebuild.
     */
    void readSpectrum(const picojson::value& value, bool rebuild);

    // Tables ------------------------------------------------------------------------------

    /** Deletes every table and makes them again from the spectrum and the options. */
    void rebuildTables();
    /** Deletes every table; every note maps to entry 0 of an empty list. */
    void clearTables();
    /** Fills table from the first harmonicCount entries of the spectrum, tapered and without DC as the options say. */
    void buildTable(Table* table, std::size_t harmonicCount);
    /**
     * Renders count entries of amplitudes and phases (each array holding at least the
     * table's length entries; both are overwritten) into table, scaled to a peak of 1
     * (a silent spectrum stays silent). Answers the table's length.
     */
    static std::size_t renderSpectrum(Table* table, float* amplitudes, float* phases, std::size_t count);

    // Named operations ---------------------------------------------------------------------

    void clearAll(std::size_t first, std::size_t end);
    /** The entries of odd index (harmonics 1, 3, 5, …). */
    void clearOdds(std::size_t first, std::size_t end);
    /** The entries of even index (the constant part, harmonics 2, 4, …). */
    void clearEvens(std::size_t first, std::size_t end);
    /** A cos² fade of the amplitudes across the range: the first keeps its value, the last nears 0. */
    void removeRipplesInRange(std::size_t first, std::size_t end);
    /** Leaves the definition unchanged. */
    void warpX(const Table* source, float, float);
    /** Leaves the definition unchanged. */
    void warpY(const Table* source, float, float);

    // Display ------------------------------------------------------------------------------

    int getNumWaveforms() override { return 1; }
    /** numPoints points over the first table; the index and the flag are not used. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int numPoints, int flag) override;
    std::string getWaveformName(int) override { return {}; }
    /** numPoints points over definition's first table. */
    static std::unique_ptr<Tamber::SampleProvider> getWaveformIndirectProvider(WavetableDefinition* definition,
                                                                               int numPoints, int flag);
    /** numPoints points over one table. */
    static std::unique_ptr<Tamber::SampleProvider> getWavetableWaveformProvider(const Table* table, int numPoints,
                                                                                int flag);

    // Reading -------------------------------------------------------------------------------

    /** The table a voice playing MIDI note note reads (notes outside 0..127 clamped); null before a rebuild. */
    const Table* getTableForNote(int note) const noexcept;
    /** The first (full-size) table; null before a rebuild. */
    const Table* getFirstTable() const noexcept { return tables.empty() ? nullptr : tables.front().get(); }
    std::size_t getNumTables() const noexcept { return tables.size(); }
    const Table* getTable(std::size_t index) const noexcept
    {
        return index < tables.size() ? tables[index].get() : nullptr;
    }
    /** The index into the tables of note's table (note clamped to 0..127). */
    std::size_t getTableIndexForNote(int note) const noexcept;

    std::size_t getTableLength() const noexcept { return tableLength; }
    std::size_t getNumHarmonics() const noexcept { return numHarmonics; }
    const std::vector<float>& getAmplitudes() const noexcept { return amplitudes; }
    const std::vector<float>& getPhases() const noexcept { return phases; }
    int getTablesPerOctave() const noexcept { return tablesPerOctave; }
    bool isFixedTableSize() const noexcept { return fixedTableSize; }
    bool getRemoveRipples() const noexcept { return removeRipples; }
    bool getRemoveDC() const noexcept { return removeDC; }
    bool isSingleTable() const noexcept { return singleTable; }
    std::int64_t getUserValue() const noexcept { return userValue; }

    /** The harmonics that note n may hold below 22050 Hz in the default tuning: min(numHarmonics, 22050 / f(n) + 0.05).
     */
    std::size_t harmonicLimit(int note) const noexcept;

private:
    int tablesPerOctave = 12;
    bool fixedTableSize = true;
    bool removeRipples = false;
    bool removeDC = false;
    std::size_t tableLength;
    std::size_t numHarmonics;
    std::vector<std::unique_ptr<Table>> tables;
    std::vector<float> amplitudes;
    std::vector<float> phases;
    std::array<std::size_t, numNotes> tableForNote{};
    bool singleTable = true;
    std::int64_t userValue;
};

} // namespace Znt::Osc
