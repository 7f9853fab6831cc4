#pragma once

namespace Znt::Filter {

// The cutoff mapping of the analog-model filters: a normalised value v is the note
// 127·v + noteOffset, and the note's frequency comes from the process-wide default
// tuning scale, never an instrument's own, so that a filter sounds the same in every
// instrument. Any thread.

/** The cutoff in Hz of a normalised value. */
float cutoffNoteToFrequency(float value, float noteOffset);

/** The normalised value of a cutoff in Hz, held within 0..1: a typed frequency beyond the range selects its end. */
float frequencyToCutoffValue(float hz, float noteOffset);

} // namespace Znt::Filter
