#pragma once

namespace Fenn::Q7M::TranceGatePatterns {

/** Patterns of the factory set. */
inline constexpr int count = 32;

/** The factory records in the trance gate's text form: 322 uppercase hexadecimal
    digits each, two per byte of the 161-byte record. */
extern const char* const factoryTexts[count];

} // namespace Fenn::Q7M::TranceGatePatterns
