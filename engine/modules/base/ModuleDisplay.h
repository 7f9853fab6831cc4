#pragma once

#include <string>

// Display texts and pan laws that modules share. Free functions of plain values:
// what depends on the project (its note-name offset, its pan compensation) the
// module base adds on top (ZntPlugin::getNoteNameDisplay, computePanGains).
namespace Znt::ModuleDisplay {

/** "/16" … "x16": the rate multiplier x in 0..1 selects (values outside, and NaN, stay in the table). */
std::string rateMultiplierLabel(float x);
/** The factor of that multiplier (0.0625 … 16). */
float rateMultiplierFactor(float x) noexcept;
/** The period factor of that multiplier, the inverse of its factor. */
float rateMultiplierPeriodFactor(float x) noexcept;

/** "C#3": name and octave of a note, the octave shifted by octaveOffset. */
std::string noteName(int note, int octaveOffset);
/** A file reference as shown: no extension, no "01-" numbering prefixes. */
std::string getFileDisplayName(const std::string& path);
/** "L", "C", "R" or "70:30". */
std::string getBalanceDisplay(float x);

/** Quarter-wave sine approximation of sin(πt/2), folded like a sine outside 0..1. */
float quarterSine(float t) noexcept;
/** Constant-power pan gains of position x (0 left, 1 right), scaled by compensation. */
void panGains(float x, float compensation, float& left, float& right) noexcept;
/** Linear pan gains of position x, scaled by compensation. */
void linearPanGains(float x, float compensation, float& left, float& right) noexcept;

} // namespace Znt::ModuleDisplay
