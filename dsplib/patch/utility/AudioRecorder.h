#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    A tempo-aware stereo loop recorder. In Record mode it records its input without
    pause into a ring of 16 seconds. Pause or Play stops the recording at the next bar
    line; Play then loops the last one, two or four bars before that line (fewer when
    they would not fit the ring). Record after a stop clears everything and records
    afresh. Alongside it keeps a min/max overview at three zoom levels for a display,
    reports the play position and saves the loop as a 24-bit WAV file with its tempo.

    Saved files go only into the folder the enclosing patch's content manager names as
    "%Session": a relative name is taken inside it, an absolute path only when it lies
    inside it, and names with "." or ".." components are refused.

    Threads: process on the audio thread; the data keys come from the host's display
    and file code without locks (a save copies from the ring while recording goes on,
    behind the record position). The ring is sized in setStreamInfo.
*/
class AudioRecorder : public Q7Effect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Bars = 0,           ///< "1 Bar", "2 Bars", "4 Bars": the loop's length
        Mode,               ///< "Record", "Pause", "Play"
        CompensateVolume,   ///< gain taken off while recording and put back in playing
        OverviewScrollMode, ///< "Per Bar" or "Continuous"
        NumParameters
    };

    /** Items of the Mode menu. */
    enum ModeItem : std::int32_t
    {
        Record = 0,
        Pause = 1,
        Play = 2,
    };

    /** Data keys (plain integers). */
    enum DataKey : std::uint32_t
    {
        KeyOverviewCounter = 5, ///< get: changes when the shown level has new points
        KeyOverview = 6,        ///< get: the W newest points of the level Bars selects
        KeyPlayPosition = 7,    ///< get: 0..1 through the loop while playing, else -1
        KeySave = 8,            ///< set: a file name or path; saves the loop as WAV
        KeyOverviewWidth = 9,   ///< set: one 32-bit width W, 1..maxOverviewWidth
    };

    /** Points one overview level holds: a ring of 2W points, kept twice. */
    static constexpr std::int32_t overviewCapacity = 1280;
    static constexpr std::int32_t maxOverviewWidth = overviewCapacity / 4;
    /** Longest path a save takes. */
    static constexpr std::size_t maxPathBytes = 4096;

    AudioRecorder(kxDSP_Parent* parent, kxStreamInfo* info);
    ~AudioRecorder() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Sizes and clears the ring (16 s), clears the overview and re-applies the parameters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Takes the bar length from the stream: call after setStreamInfo and on every change. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void setParameter(std::int64_t index, float value) override;

    std::int32_t getRingLength() const noexcept { return ringLength; }
    std::int32_t getOverviewWidth() const noexcept { return overviewWidth; }
    std::int32_t getRecordPosition() const noexcept { return recordPosition; }
    bool isPlaying() const noexcept { return playApplied; }

    /** Where a save of name would write: empty when the name is refused or there is no
        session folder. */
    std::string resolveSavePath(const char* name) const;

private:
    void clearOverview() noexcept;
    void overviewStep(float m, std::int64_t sampleInBlock) noexcept;
    /** Writes one point at level's position and advances it; answers the position written. */
    std::int32_t storePoint(std::int32_t level, std::uint32_t point) noexcept;
    void updateBarLength() noexcept;
    bool saveLoop(const char* path);
    /** The song position's place in the bar, 0 .. beats per bar. */
    double positionInBar() const noexcept;

    std::unique_ptr<float[]> ring;
    std::int32_t ringLength = 0; ///< floats: 32 × whole fs (16 s of stereo)
    std::int32_t allocatedLength = 0;
    std::int32_t recordPosition = 0;   ///< next float written; always even
    std::int32_t barStartPosition = 0; ///< where the bar being recorded began
    std::int32_t playPosition = 0;
    std::int32_t bars = 2;
    bool stopRequested = false;
    bool stopApplied = false;
    bool playRequested = false;
    bool playApplied = false;
    bool continuousScroll = false;
    double samplesPerBar = 0.0;
    float playPositionValue = -1.0f;
    float playGain = 1.0f;
    float recordGain = 1.0f;
    std::uint32_t overview[3][overviewCapacity] = {};
    std::int32_t overviewPosition[3] = {};
    std::int32_t overviewCounter = 0;
    double barPositionAtLastPoint = 0.0;
    float runningMin = 0.0f;
    float runningMax = 0.0f;
    float pointPhase = 0.0f;
    float pointIncrement = 0.0f;
    std::int32_t overviewWidth = 160;
};

} // namespace Fenn::Q7M
