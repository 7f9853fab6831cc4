/*
 * Follows held notes, names the chord they form and keeps the last name when they no longer give
 * one. Notes go in one at a time, and the result depends on what is still held, what was heard
 * recently and which chord was stored before, so the order of calls is part of a case. The name
 * can be read as text or as an index, and it outlives the stored type and root when those are
 * forgotten.
 */
#include "dsplib/effects/vocal/CurrentOrLastTriad.h"

#include "dsplib/core/tests/HeldNoteNames.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fenn::Q7M;
using namespace HeldNoteTesting;

namespace {

std::string nameOf(const CurrentOrLastTriad& triad)
{
    // Local storage is enough, because the return copies the text into a string.
    char buffer[CurrentOrLastTriad::nameBufferSize];
    triad.name(buffer);
    return buffer;
}

} // namespace

TEST(CurrentOrLastTriad, AChordIsNamedAndKeptUntilANewOneIsPlayed)
{
    CurrentOrLastTriad triad;
    triad.noteOn(C4);
    triad.noteOn(E4);
    triad.noteOn(G4);
    EXPECT_EQ(nameOf(triad), "C-Maj");
    // The indexes checked in these tests fit three names per root counted from A, in the order
    // major, minor, sus4: C lies three semitones up, so 3 x 3 + 0 = 9, A-min is 1 and Bb-sus4 is 3
    // + 2 = 5.
    EXPECT_EQ(triad.name(), 9);

    for (int note : {C4, E4, G4})
    {
        triad.noteOff(note);
        EXPECT_EQ(nameOf(triad), "C-Maj") << "releasing keeps the chord";
    }
    triad.noteOn(A3);
    EXPECT_EQ(nameOf(triad), "C-Maj") << "a single note names nothing new";
    // A3 is still held, so two notes three semitones apart are enough to replace the kept chord.
    triad.noteOn(C4);
    EXPECT_EQ(nameOf(triad), "A-min") << "A with C: a minor third on A";
    EXPECT_EQ(triad.name(), 1);
}

TEST(CurrentOrLastTriad, OnlyPitchClassesMatter)
{
    // An inversion, a spread voicing with G lowest and one with doubled notes reduce to the same
    // classes C, E and G.
    const std::vector<std::vector<int>> voicings = {
        {C4, E4, G4},
        {E4, G4, C5},
        {G4 - 24, C4 + 24, E4 - 12},
        {C4, C5, E4, G4, G4 + 12},
    };
    for (const auto& voicing : voicings)
    {
        CurrentOrLastTriad triad;
        for (int note : voicing)
            triad.noteOn(note);
        EXPECT_EQ(nameOf(triad), "C-Maj") << "voicing starting " << voicing.front();
    }
}

TEST(CurrentOrLastTriad, NamesTriadsAndSeventhsByTheirIntervals)
{
    struct Case
    {
        std::vector<int> notes;
        const char* name;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{A3, C4, E4}, "A-min", "minor triad"},
        {{D4, G4, A4}, "D-sus4", "suspended fourth, after a fifth on G"},
        {{G4, B4, D4 + 12, F4 + 12}, "G-Maj", "a dominant seventh is major"},
        {{D4, F4, A4, C5}, "D-min", "a minor seventh is minor"},
        {{F4, A4, C5, E4 + 12}, "F-Maj", "major seventh"},
        {{C4, G4}, "C-Maj", "a bare fifth with no third heard: major"},
        {{B4 - 12, C4, D4, E4, G4}, "E-min", "five classes: C and then D clash most, B, E and G remain"},
        {{C4, E4, G4, B4, F4}, "C-Maj", "five classes: F and B, a tritone apart, clash most"},
    };
    for (const auto& c : cases)
    {
        CurrentOrLastTriad triad;
        // Earlier chords are passed on the way: D4 and G4 make a fifth on G before A4 turns the
        // set into D-sus4.
        for (int note : c.notes)
            triad.noteOn(note);
        EXPECT_EQ(nameOf(triad), c.name) << c.why;
    }
}

TEST(CurrentOrLastTriad, AFifthTakesTheThirdHeardMostRecently)
{
    CurrentOrLastTriad triad;
    triad.noteOn(A4);
    triad.noteOn(C5);
    triad.noteOff(A4);
    triad.noteOff(C5);
    // Nothing is held here. D and A leave the third open, and the A and C heard before are neither
    // F sharp nor F.
    triad.noteOn(D4);
    triad.noteOn(A4);
    EXPECT_EQ(nameOf(triad), "D-Maj") << "F sharp and F both unheard: major";

    CurrentOrLastTriad afterMinor;
    afterMinor.noteOn(F4);
    // Released before the fifth is played, so F decides by having been heard, not by being held.
    afterMinor.noteOff(F4);
    afterMinor.noteOn(D4);
    afterMinor.noteOn(A4);
    EXPECT_EQ(nameOf(afterMinor), "D-min") << "F, the minor third of D, was heard more recently";
}

TEST(CurrentOrLastTriad, OnTheSameRootOnlyAChordOfAnotherFamilyIsAdopted)
{
    CurrentOrLastTriad triad;
    triad.noteOn(C4);
    triad.noteOn(E4);
    EXPECT_EQ(triad.chordType(), CurrentOrLastTriad::MajorThird);
    triad.noteOn(G4);
    EXPECT_EQ(triad.chordType(), CurrentOrLastTriad::MajorThird) << "the full triad only confirms its third";
    // B flat, ten semitones above C.
    triad.noteOn(G4 + 3);
    EXPECT_EQ(triad.chordType(), CurrentOrLastTriad::DominantSeventh) << "the seventh is news";
    EXPECT_EQ(nameOf(triad), "C-Maj");

    triad.noteOff(G4 + 3);
    // The same three notes read MajorThird on the way up: the type depends on the chord stored
    // before, not on the held notes alone.
    EXPECT_EQ(triad.chordType(), CurrentOrLastTriad::MajorTriad) << "back to the triad: another family again";
    triad.noteOff(G4);
    EXPECT_EQ(triad.chordType(), CurrentOrLastTriad::MajorTriad) << "C and E are part of the confirming set";
}

TEST(CurrentOrLastTriad, SevenClassesForgetTheStoredChordButKeepTheOutput)
{
    CurrentOrLastTriad triad;
    for (int note : {C4, E4, G4, D4, F4, A4})
        triad.noteOn(note);
    // Makes sure a chord is stored first; otherwise the NoChord below would prove nothing.
    ASSERT_NE(triad.chordType(), CurrentOrLastTriad::NoChord);
    const std::string before = nameOf(triad);
    triad.noteOn(B4);
    EXPECT_EQ(triad.chordType(), CurrentOrLastTriad::NoChord);
    EXPECT_EQ(triad.chordRoot(), 0);
    EXPECT_EQ(nameOf(triad), before);
}

TEST(CurrentOrLastTriad, TheUpdateRunsEvenWhenTheListDoesNotChange)
{
    CurrentOrLastTriad triad;
    triad.noteOn(C4);
    triad.noteOn(G4);
    const auto counter = triad.changeCounter();
    // Neither a second on for a held note nor an off for a note that is not held counts as a
    // change.
    triad.noteOn(G4);
    EXPECT_EQ(triad.changeCounter(), counter) << "the list and its counter stay";
    triad.noteOff(B4);
    EXPECT_EQ(triad.changeCounter(), counter);
}

TEST(CurrentOrLastTriad, TheLongestNameFitsItsBufferAndShortBuffersAreNotOverrun)
{
    CurrentOrLastTriad triad;
    // B flat, E flat, F: a suspended fourth on B flat, the longest name.
    for (int note : {58, 63, 65})
        triad.noteOn(note);
    EXPECT_EQ(nameOf(triad), "Bb-sus4");
    EXPECT_EQ(std::string(CurrentOrLastTriad::triadName(5)), "Bb-sus4");
    // Seven characters and the closing zero.
    static_assert(CurrentOrLastTriad::nameBufferSize == 8);

    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    char guard = 'g';
    // A size of 4 leaves room for three characters and the closing zero, so small[4] must keep its
    // x.
    triad.name(small, 4);
    EXPECT_EQ(std::string(small), "Bb-");
    EXPECT_EQ(small[4], 'x');
    EXPECT_EQ(guard, 'g');
    // With no buffer to fill, the index is still returned.
    EXPECT_EQ(triad.name(nullptr), 5);
}

TEST(CurrentOrLastTriad, FollowingChordsAllocatesNothing)
{
    CurrentOrLastTriad triad;
    char name[CurrentOrLastTriad::nameBufferSize];
    TestSupport::AllocationCounter counter;
    for (int round = 0; round < 20; ++round)
        for (int note : {C4, E4, G4, A4, D4, F4, B4})
        {
            triad.noteOn(note + round);
            triad.name(name);
            // Compares the unshifted note, so a round releases its own C after its own G and
            // noteOff is measured too.
            if (note == G4)
                triad.noteOff(C4 + round);
        }
    triad.clear();
    EXPECT_EQ(counter.allocations(), 0u);
}
