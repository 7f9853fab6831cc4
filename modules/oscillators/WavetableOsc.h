#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/oscillators/shared/OscillatorModule.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/timer/ThrottledAction.h"
#include "modules/oscillators/wavetable/WavetableDataRegistry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Znt {
class InMemorySampleData;
class SampleMetaData;
class ZntExpansion;
class ZntProject;
} // namespace Znt

namespace Znt::Osc {

// "@WTOSC", "Wavetable Osc": plays a set of single-cycle waveforms read from one
// sample file, numWavetables rows of wavetableLength samples (128 × 2048 unless the
// settings say otherwise). Every row becomes a band-limited WavetableDefinition; a
// voice plays one row with four unison lanes (detune, pan, volume, start phase) and
// crossfades when "Index" moves to another row. "WavetableSelect" picks one of the
// ".znts" files under "wavetables/" of the product's content, and a saved state may
// name any WAV or FLAC file of the user's content instead. Sets are shared through
// the process-wide WavetableDataRegistry between oscillators that load the same
// file in the same shape.
//
// Threads: loading, building and installing sets, the list of files, state reading
// and writing and the throttled "WavetableSelect" loader run on the UI thread;
// setParameter may come from any thread and only arms the loader there. Voices read
// the installed set on the audio thread: they raise the module's reader count for
// each render (and each note-on and row change), and an install swaps the published
// pointer, then waits until no reader is inside before it lets the old set go, so a
// set is never freed while a voice renders from it.
class WavetableOsc : public ModuleRow<WavetableOsc, OscillatorModule, "@WTOSC">
{
public:
    enum Parameter
    {
        Index = 11,           // row of the set: rounded (rows − 1) × value
        Detune1 = 12,         // frequency ratio of lane 1, 0.9753125 … 1 … 1.0253125 (to Detune4 = 15)
        Pan1 = 16,            // pan of lane 1 (to Pan4 = 19)
        Volume1 = 20,         // volume of lane 1, value / 4 (to Volume4 = 23)
        XFade = 24,           // crossfade time between rows, 0.1 × value² s (at least 1 ms)
        WavetableSelect = 25, // entry of the ".znts" list: rounded (count − 1) × value
        Phase1 = 26,          // start phase offset of lane 1 in cycles (to Phase4 = 29)
        NumParameters = 30
    };

    static constexpr int numLanes = 4;

    /** Scratch channels: four for a row crossfade, two for a fade-in. */
    static constexpr int numScratchChannels = 6;

    // The wavetable settings, chained behind the oscillator settings in one object.
    // Values outside what the voices and the loader support are clamped when read.
    class MemorySamplePlayerSettings : public TableSettings<MemorySamplePlayerSettings>
    {
    public:
        MemorySamplePlayerSettings() { reset(); }
        static const SettingsFields<MemorySamplePlayerSettings>& fields();
        /** The defaults, every key present, then the clamps and the two sizes. */
        bool setState(picojson::value& in) override;
        using TableSettings<MemorySamplePlayerSettings>::setState;
        void reset() override;

        /** The tables per octave the index selects: 1, 2, 3, 4, 6 or 12. */
        int getTablesPerOctave() const noexcept;
        /** Harmonics each row's definition holds: 1024, or half the row length when that is fewer. */
        std::int64_t getNumHarmonics() const noexcept;

        /** The voices render at 2^oversampleAmount times the sample rate (0 to 2). */
        std::int64_t oversampleAmount;
        /** Index 0 to 5 into the tables-per-octave values ("tablesPerOctave"). */
        std::int64_t tablesPerOctaveIndex;
        /** 0 linear, 1 cubic Hermite, 2 four-point second-order. */
        std::int64_t interpolation;
        bool removeRipples;
        bool fixedTableSize;
        /** Smoothing of the lane gains in ms; 0 jumps. */
        float levelsDezipTimeMillis;
        /** Smoothing of the lane phase offsets in ms; 0 jumps. */
        float phaseDezipTimeMillis;
        /** Rows per file: 16 × 2^numWavetablesIdx (not saved). */
        std::int64_t numWavetables = 128;
        /** Samples per row: 512 × 2^wavetableLengthIdx (not saved). */
        std::int64_t wavetableLength = 2048;
        std::int64_t numWavetablesIdx;
        std::int64_t wavetableLengthIdx;

        /** Largest row-count index (256 rows) and row-length index (4096 samples). */
        static constexpr std::int64_t maxRowsIndex = 4;
        static constexpr std::int64_t maxLengthIndex = 3;

    private:
        void clampAndSize() noexcept;
    };

    // Loads the ".znts" file that "WavetableSelect" points to, on the UI thread, once
    // a run of changes has been quiet for 100 ms.
    class WavetableChanger : public Tamber::ThrottledAction
    {
    public:
        WavetableChanger(Tamber::MainTimer* timer, WavetableOsc* owner) : ThrottledAction(timer), owner(owner) {}
        ~WavetableChanger() override;
        void execute() override;

    private:
        WavetableOsc* owner;
    };

    class Voice;

    WavetableOsc(InstrumentContext* instrument, const std::string& name);
    ~WavetableOsc() override;

    /** The scratch follows the control block; the loader follows the timer. */
    void start() override;
    bool isParameterBipolar(int index) override;
    /** The base's change; "WavetableSelect" loads at once while a state is applied on the UI thread, else arms the
     * loader. */
    void setParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The base's state, then "sample": a system wavetable also sets "WavetableSelect". */
    bool readState(picojson::value& in, bool fullState) override;
    /** The base's state and "sample". */
    void writeState(picojson::value& out, bool omitSelf) override;
    /** Adds "sample", written only while a file is loaded. */
    void listStateMembers(StateMembers& members) override;
    Tamber::IVoiceManager* createVoiceManager() override;

    int getNumWaveforms() override { return 1; }
    /** The current row's table for note 0; the arguments are not used. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int flag) override;

    // Loading (UI thread) ------------------------------------------------------------------

    /** The ".znts" files under "wavetables/" of the project's first expansion, relative to it, byte-sorted. */
    void reloadSystemWavetables();
    /**
     * Makes path the current wavetable: a live shared set of the same file and shape
     * is taken as it is; a ".znts" path is an expansion sample ("<ABCD>:" naming the
     * expansion); ".wav", ".WAV", ".flac" and ".FLAC" are files of the user's content.
     * Only regular files inside their file system are opened, and their channel and
     * frame counts are checked before anything is decoded: a user file that is not one
     * channel of rows × row length frames raises "This file is not a wavetable" and
     * keeps the installed set. The same path again does nothing.
     */
    void selectWavetable(const std::string& path);
    /** Loads the system wavetable that "WavetableSelect" points to. */
    void loadSelectedSystemWavetable();
    /** Publishes set to the voices and releases the previous one once no voice reads it. */
    void installWavetableSet(std::shared_ptr<const WavetableSet> set);
    /** i / (n − 1) for the i-th of n system wavetables, 0 for a single one, −1 when name is not listed. */
    float findSystemWavetable(const std::string& name) const;

    const std::vector<std::string>& getSystemWavetables() const noexcept { return systemWavetables; }
    const std::string& getWavetablePath() const noexcept { return wavetablePath; }
    const std::shared_ptr<const WavetableSet>& getWavetableSet() const noexcept { return wavetableSet; }
    const MemorySamplePlayerSettings& wavetableSettings() const noexcept { return *memorySettings; }
    /** Rows of the current settings' rounding of value ("Index"). */
    int rowForValue(float value) const noexcept;

    // What voices read (audio thread) -----------------------------------------------------------

    // Holds the module's reader count for a scope: the installed set (and every set a
    // voice adopted inside it) stays alive meanwhile.
    class SetReaderScope
    {
    public:
        explicit SetReaderScope(const WavetableOsc& module) noexcept : owner(module)
        {
            owner.audioReaderCount.fetch_add(1, std::memory_order_seq_cst);
        }
        ~SetReaderScope() { owner.audioReaderCount.fetch_sub(1, std::memory_order_seq_cst); }
        SetReaderScope(const SetReaderScope&) = delete;
        SetReaderScope& operator=(const SetReaderScope&) = delete;

    private:
        const WavetableOsc& owner;
    };

    /** The number of installs so far; a voice adopts the published set when this moved. Inside a SetReaderScope. */
    std::uint64_t getSetGeneration() const noexcept { return audioSetGeneration.load(std::memory_order_seq_cst); }
    /** The published set. Inside a SetReaderScope, after getSetGeneration. */
    const WavetableSet* getPublishedSet() const noexcept { return audioWavetableSet.load(std::memory_order_seq_cst); }
    Tamber::IBlockSizeBuffers& getScratchBuffers() noexcept { return scratchBuffers; }

private:
    // Where a wavetable file is: its expansion and its path there.
    struct SampleSource
    {
        ZntExpansion* expansion = nullptr;
        std::string path;
    };

    ZntProject* findProject() const;
    SampleSource locateExpansionSample(ZntProject& project, const std::string& path) const;
    SampleSource locateUserFile(ZntProject& project, const std::string& path) const;
    bool hasWavetableShape(const SampleMetaData& description) const noexcept;
    WavetableSetKey keyFor(const SampleMetaData& description) const;
    std::shared_ptr<const WavetableSet> buildWavetableSet(const InMemorySampleData& data) const;

    std::unique_ptr<MemorySamplePlayerSettings> memorySettings;
    std::shared_ptr<const WavetableSet> wavetableSet;
    std::atomic<const WavetableSet*> audioWavetableSet{nullptr};
    // Voices compare the generation, not the pointer: a new set may be allocated where
    // a freed one was, and a voice must not take it for the set it already adopted.
    std::atomic<std::uint64_t> audioSetGeneration{0};
    mutable std::atomic<std::uint64_t> audioReaderCount{0};
    std::string wavetablePath;
    std::vector<std::string> systemWavetables;
    Tamber::IBlockSizeBuffers scratchBuffers;
    // "WavetableSelect" changes are ignored while a state is read, and a load that was
    // armed before the state came is dropped when it runs.
    std::atomic<bool> acceptSelectChanges{true};
    std::atomic<std::uint64_t> stateGeneration{0};
    std::atomic<std::uint64_t> armedGeneration{0};
    WavetableChanger changer;
};

} // namespace Znt::Osc
