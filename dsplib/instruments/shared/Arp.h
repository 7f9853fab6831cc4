#pragma once

#include <array>
#include <cstdint>

#include "dsplib/instruments/shared/ArpTypes.h"
#include "dsplib/instruments/shared/MidiProcessorHandler.h"

namespace Fenn::Q7M::Midi {

/**
    The arpeggiator the clone instruments share: it turns the keys its owner holds into
    a timed stream of single notes, sent to the owner's handler with sample offsets in the
    current block. The owner feeds it key presses and releases, writes its controls
    (the public fields below) and runs its clock once per block with process.

    Everything is in sample time; the held keys live in a fixed list of 64 (a 65th key is
    ignored), so nothing is allocated after construction. A step lasts at least one
    sample and a rest lasts one step, so the clock always moves on.

    Threads: no locking; the owner calls it from one thread at a time (its rendering
    thread).
*/
class Arp
{
public:
    static constexpr std::int32_t maxHeldNotes = 64;
    static constexpr std::int32_t numPatterns = 10;

    explicit Arp(MidiProcessorHandler* handler_ = nullptr) noexcept : handler(handler_) {}
    virtual ~Arp() = default;

    Arp(const Arp&) = delete;
    Arp& operator=(const Arp&) = delete;

    void setHandler(MidiProcessorHandler* h) noexcept { handler = h; }

    /** A key pressed (whether or not the arpeggiator plays); the first key starts the pattern. */
    void noteOn(std::int32_t key, std::int32_t velocity, std::int64_t sampleOffset) noexcept;
    /** A key released: removed, or only marked released under hold (outside the grace time). */
    void noteOff(std::int32_t key) noexcept;
    /** Latch on or off; switching it off drops the released keys. */
    void setHold(bool on) noexcept;
    /** Drops the keys older than maxAge samples (with releasedOnly, only released ones). */
    void purgeHeldNotes(std::int64_t maxAge, bool releasedOnly) noexcept;
    /** The clock for one block of numSamples: sends the notes that fall in it. */
    void process(std::int64_t numSamples) noexcept;
    /** Forgets every key and the pattern; no note-off is sent. */
    void reset() noexcept;
    /** The pattern from its start, by mode. */
    void restart() noexcept;
    /** Ends the sounding note now, at offset (the owner's way out while the clock stands). */
    void stopNote(std::int64_t offset) noexcept { stopSounding(offset); }

    /** The values of pattern p's steps (0 a rest), and their count. */
    static const float* stepPattern(std::int32_t p, std::int32_t* size) noexcept;

    std::int32_t getHeldCount() const noexcept { return heldCount; }
    const ArpHeldNote& getHeld(std::int32_t i) const noexcept { return held[static_cast<std::size_t>(i)]; }
    std::int32_t getSounding() const noexcept { return sounding; }
    /** The note number now sounding (key plus its octave), -1 for none. */
    std::int32_t getSoundingNote() const noexcept { return sounding < 0 ? -1 : sounding + 12 * soundingOctave; }
    const ArpPosition& getPosition() const noexcept { return position; }
    std::int64_t getTime() const noexcept { return time; }
    std::int32_t getStepCounter() const noexcept { return stepCounter; }
    bool isStopPending() const noexcept { return stopPending; }

    // --- The controls, written by the owner.
    bool enabled = false;
    bool beatSyncStart = true;
    bool hold = false;
    std::int32_t stepLength = 2000; ///< samples, at least 1 is used
    float gate = 0.5f;
    float swing = 0.0f;
    std::int32_t octaves = 1;
    std::int32_t mode = ArpAsPlayed;
    std::int32_t pattern = 0;
    std::int32_t repeat = 1;
    bool resetAtCycleEnd = false;
    std::int64_t graceCountdown = 0;

private:
    void advance() noexcept;
    void playStep(std::int64_t offset) noexcept;
    void nextIndex() noexcept;
    bool isCycleEnd(const ArpPosition& p) const noexcept;
    /** The length of the current step in samples (swing, step value, optionally the gate); at least 1. */
    double currentStepLength(bool gated) const noexcept;
    void stopSounding(std::int64_t offset) noexcept;
    void updateExtremes() noexcept;
    void removeAt(std::int32_t i) noexcept;
    /** After keys were dropped: the indices, and an empty list stops the clock and the note. */
    void afterRemoval() noexcept;
    std::int32_t findKey(std::int32_t key) const noexcept;
    std::int32_t nextHigher(std::int32_t key) const noexcept;
    std::int32_t nextLower(std::int32_t key) const noexcept;
    std::int32_t octaveCount() const noexcept { return octaves < 1 ? 1 : octaves; }
    std::int32_t keyAt(std::int32_t i) const noexcept { return held[static_cast<std::size_t>(i)].key; }

    std::array<ArpHeldNote, maxHeldNotes> held{};
    std::int32_t heldCount = 0;
    std::int32_t sounding = -1;
    std::int32_t soundingOctave = 0;
    std::int64_t lastEventOffset = 0;
    std::int32_t lowestIndex = -1;
    std::int32_t highestIndex = -1;
    std::int64_t lastStepTime = 0;
    std::int32_t stepCounter = 0;
    MidiProcessorHandler* handler = nullptr;
    float stepValue = 1.0f;
    std::int32_t randomCounter = 0;
    bool stopPending = false;
    std::int64_t blockLength = 0;
    std::int64_t time = 0;
    ArpPosition position;
    ArpPosition saved{-1, true, 0};
};

} // namespace Fenn::Q7M::Midi
