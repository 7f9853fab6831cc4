#pragma once

#include <vector>

#include "dsplib/core/HeldNotes.h"

// The notes the held-note tests of the library play (the plain list, its sustained form
// and the triad follower), and the list as a vector to compare.
namespace HeldNoteTesting {

enum Note
{
    A3 = 57,
    C4 = 60,
    D4 = 62,
    E4 = 64,
    F4 = 65,
    G4 = 67,
    A4 = 69,
    B4 = 71,
    C5 = 72
};

/** The held notes, oldest first. */
inline std::vector<int> heldOf(const Fenn::Q7M::HeldNotes& notes)
{
    std::vector<int> v;
    for (int i = 0; i < notes.count(); ++i)
        v.push_back(notes.note(i));
    return v;
}

} // namespace HeldNoteTesting
