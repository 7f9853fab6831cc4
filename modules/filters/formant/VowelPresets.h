#pragma once

#include "modules/filters/formant/BiquadBank.h"

#include <array>
#include <string>

namespace Znt::Vowel {

// The sung vowels the formant filter imposes: A, E, I, O and U of five singers
// (bass, tenor, countertenor, alto, soprano), each as five formants with the
// widely published frequencies, bandwidths and levels. Built once with the
// program's static data and never changed, so any thread may read it.

/** One formant of a vowel. */
struct Formant
{
    float frequency;        // Hz
    float inverseBandwidth; // 1 / bandwidth in Hz
    float gainDb;           // level relative to the first formant
};

/** One row of the vowel table: its display name and its formants, lowest first. */
struct VowelPreset
{
    std::string name;
    std::array<Formant, 5> formants;
};

/** Rows of the table: 5 × singer + vowel. */
inline constexpr int numVowelPresets = 25;

/** The vowel table, row 0 "Bass A" to row 24 "Soprano U". */
const std::array<VowelPreset, numVowelPresets>& vowelPresets();

/**
 * The row a normalised value selects: the integer part of value × 24 + 0.4999, so
 * a value halfway between two rows takes the lower one. Values outside 0..1 (a
 * script may store any number) and NaN select the nearer end row, never a row
 * beyond the table.
 */
const VowelPreset& presetForValue(float value) noexcept;

/** Level offset of the first bank's bands: -30 dB when a second bank follows, else -12 dB. */
float stageLevelOffsetDb(bool twoStages) noexcept;

/**
 * Sets the five bands of first from the presets start and end select, morphed by
 * morph (0 start, 1 end): each a +30 dB peak at the interpolated frequency (kept
 * within 0..0.499 × the band's rate) with the interpolated Q of the two presets
 * (frequency over bandwidth), weighted by the interpolated level plus the stage
 * offset. second's bands take the same designs; its gains and every state stay.
 * approximate designs with the fast tangent instead of the exact one.
 */
void updateBands(BiquadBank& first, BiquadBank& second, float start, float end, float morph, bool twoStages,
                 bool approximate) noexcept;

} // namespace Znt::Vowel
