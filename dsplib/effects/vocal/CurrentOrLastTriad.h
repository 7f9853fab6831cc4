#pragma once

#include "dsplib/core/HeldNotes.h"

#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

/**
    Held notes that name a triad: after every change the chord of the held pitch
    classes is recognised, and the last recognised triad is kept while the notes no
    longer name a new one (single notes, unclassified sets, subsets of the last
    confirming set, a bare third or fifth under a full chord of its family, nothing
    held), so that a harmony follows the player's chords without dropping out
    between them.

    Pitch classes count from A: class = (note + 3) mod 12 (0 A, 1 B flat, ..., 3 C,
    ..., 11 A flat). The triad index is 3 x root + quality (0 major, 1 minor, 2 sus4).
*/
class CurrentOrLastTriad : public HeldNotes
{
public:
    /** Chord types of the recognition. */
    enum ChordType : std::int32_t
    {
        NoChord = 0,
        SingleNote = 1,
        Fifth = 2,
        MajorThird = 3,
        MinorThird = 4,
        MajorTriad = 5,
        MinorTriad = 6,
        SuspendedFourth = 7,
        MinorSeventh = 8,
        DominantSeventh = 9,
        MajorSeventh = 10
    };

    static constexpr int numClasses = 12;
    static constexpr int numTriads = 36;
    /** Room for the longest name ("Bb-sus4") and its terminator. */
    static constexpr std::size_t nameBufferSize = 8;

    void noteOn(int note) noexcept override;
    void noteOff(int note) noexcept override;
    void clear() noexcept override;

    /**
        Copies the current triad's name into buffer when one is given (at most
        size - 1 characters and a terminator) and returns the triad index, 0..35.
    */
    int name(char* buffer = nullptr, std::size_t size = nameBufferSize) const noexcept;

    /** The name of triad index 0..35 ("A-Maj" .. "Ab-sus4"); "" outside. */
    static const char* triadName(int index) noexcept;

    /** The triad index of the stored chord type and root. */
    int indexFromStoredChord() const noexcept;

    /** Whether the minor third above root was heard more recently than the major third. */
    static bool minorThirdMoreRecent(int root, const float* recency) noexcept;

    int triadIndex() const noexcept { return triadIndex_; }
    std::int32_t chordType() const noexcept { return chordType_; }
    std::int32_t chordRoot() const noexcept { return chordRoot_; }

private:
    void update() noexcept;
    int qualityOf(int type, int root) const noexcept;

    std::int32_t chordType_ = NoChord;
    std::int32_t chordRoot_ = 0;
    std::int32_t triadIndex_ = 0;
    float recency_[numClasses] = {};   // 1 while present, x 0.99 per update while absent
    bool remembered_[numClasses] = {}; // the set that last confirmed the triad
};

} // namespace Fenn::Q7M
