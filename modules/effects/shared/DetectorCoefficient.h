#pragma once

namespace Znt {

/**
 * The one-pole coefficient of the level detectors (compressors, envelope followers)
 * for a time in ms: with n whole samples in that time (at least 1) and u = -1 / n,
 * the fourth-order Taylor polynomial of e^u, so that a time change costs no
 * exponential. A time shorter than a sample (0 included) gives 0.375, never an
 * instantaneous detector; a negative or unreadable time counts as such a time.
 */
float detectorTimeCoefficient(float milliseconds, float sampleRate) noexcept;

} // namespace Znt
