/*
 * Checks a held-note list in which each note carries a sustain flag. One test plays, sustains and
 * releases notes to see that a flag stays with its own note; the other counts heap allocations
 * while many notes come and go.
 */
#include "dsplib/patch/midi/HeldNotes_withSustain.h"

#include "dsplib/core/tests/HeldNoteNames.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Fenn::Q7M;
using namespace HeldNoteTesting;

TEST(HeldNotesWithSustain, PlayingASustainedNoteAgainOnlyClearsItsFlag)
{
    HeldNotes_withSustain notes;
    notes.noteOn(C4);
    notes.noteOn(E4);
    notes.noteOn(G4);
    notes.setSustained(E4, true);
    notes.setSustained(B4, true);
    EXPECT_TRUE(notes.isSustained(E4));
    EXPECT_FALSE(notes.isSustained(B4)) << "a note not held has no flag";

    // Read after the flags are set, so it isolates the second press of E4: pressing a held note
    // clears its flag but must leave the counter alone.
    const auto counter = notes.changeCounter();
    notes.noteOn(E4);
    EXPECT_FALSE(notes.isSustained(E4));
    EXPECT_EQ(notes.changeCounter(), counter);

    // Flags move with their notes when an earlier note goes.
    notes.setSustained(G4, true);
    notes.noteOff(C4);
    EXPECT_EQ(heldOf(notes), (std::vector<int>{E4, G4}));
    EXPECT_FALSE(notes.isSustained(E4));
    EXPECT_TRUE(notes.isSustained(G4));
    notes.noteOn(C4);
    EXPECT_FALSE(notes.isSustained(C4)) << "a new note starts held by its key";
}

TEST(HeldNotesWithSustain, PlayingAndReleasingAllocatesNothing)
{
    HeldNotes_withSustain notes;
    TestSupport::AllocationCounter counter;
    for (int round = 0; round < 20; ++round)
        for (int note : {C4, E4, G4, A4, D4, F4, B4})
        {
            // Later rounds press notes still held from earlier ones, so repeats are counted too.
            notes.noteOn(note + round);
            if (note == G4)
                notes.noteOff(C4 + round);
        }
    EXPECT_EQ(counter.allocations(), 0u);
}
