/*
 * Checks the held-note list through its press order, its range limits and its change counter,
 * which must move only when the list really changes.
 */
#include "dsplib/core/HeldNotes.h"

#include "dsplib/core/tests/HeldNoteNames.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Fenn::Q7M;
using namespace HeldNoteTesting;

TEST(HeldNotes, KeepsNotesInPressOrderWithoutDuplicates)
{
    HeldNotes notes;
    EXPECT_EQ(notes.firstNote(), -1);
    EXPECT_EQ(notes.highestNote(), -1);
    notes.noteOn(G4);
    notes.noteOn(C4);
    notes.noteOn(E4);
    // Taken after three presses as the base for the checks below, so they do not depend on its
    // absolute value.
    const auto counter = notes.changeCounter();
    notes.noteOn(C4);
    EXPECT_EQ(notes.changeCounter(), counter) << "a held note changes nothing";
    EXPECT_EQ(heldOf(notes), (std::vector<int>{G4, C4, E4}));
    EXPECT_EQ(notes.firstNote(), G4);
    EXPECT_EQ(notes.lastNote(), E4);
    EXPECT_EQ(notes.highestNote(), G4);
    EXPECT_EQ(notes.lowestNote(), C4);

    notes.noteOff(C4);
    EXPECT_EQ(heldOf(notes), (std::vector<int>{G4, E4})) << "the others keep their order";
    EXPECT_EQ(notes.changeCounter(), counter + 1);
    notes.noteOff(B4);
    EXPECT_EQ(notes.changeCounter(), counter + 1) << "releasing a note not held changes nothing";
    notes.clear();
    EXPECT_EQ(notes.count(), 0);
    // Clearing two held notes counts as one change: one step for the release of C4, one for clear.
    EXPECT_EQ(notes.changeCounter(), counter + 2);
}

TEST(HeldNotes, NotesOutsideTheMidiRangeAreIgnored)
{
    HeldNotes notes;
    // As bytes these would alias other notes and could hold 256 entries in 128 places.
    for (int note = -128; note < 0; ++note)
        notes.noteOn(note);
    for (int note = 128; note < 400; ++note)
        notes.noteOn(note);
    EXPECT_EQ(notes.count(), 0);
    EXPECT_EQ(notes.changeCounter(), 0);
    for (int note = 0; note < 128; ++note)
        notes.noteOn(note);
    EXPECT_EQ(notes.count(), 128);
    // 128 + 60 = 188 has 60 in its low seven bits, so a masked lookup would wrongly find note 60,
    // and the release below would drop it.
    EXPECT_FALSE(notes.isHeld(128 + 60));
    notes.noteOff(128 + 60);
    EXPECT_TRUE(notes.isHeld(60));
}
