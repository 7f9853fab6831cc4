#pragma once

#include "engine/face/vst/PendingState.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Znt {

// The member of the engine's state that holds the host values it was saved with: one
// integer per host parameter, in index order, the bit pattern of its 32-bit float, so
// that a restore gives the host back exactly what it read.
//
// A value the host wrote while the engine could not use the state (it had no data, or
// declined the state) carries a mark above the 32 bits: the modules of the state never
// heard of it. A reader that knows the mark sets the modules to that value; an older one
// takes the element for no value and reads the parameter from its modules, after which
// the host's own restore of its value moves them.
namespace HostValueBits {

/** The member's key. */
inline constexpr const char* key = "hostValueBits";

/** Added to the bit pattern of a value the host wrote while the state could not be used. */
inline constexpr std::int64_t writtenMark = std::int64_t{1} << 32;

/** One element of the list, read. */
struct Element
{
    float value = 0.0f;
    bool written = false; ///< carries the mark
};

/** The element as a host value; none for one that is no (marked) pattern of a finite float. */
std::optional<Element> read(const picojson::value& element) noexcept;

/** The element for a value (0 for one that is no finite number, held within 0 … 1), marked when asked. */
std::int64_t bitsOf(float value, bool written) noexcept;

/**
 * Writes host writes into the member of a state text (plain JSON or a zlib stream of it,
 * compressed again as it came), marked, each at its index; every other byte of the
 * document stays as it was. A state without the member gets one, whose other elements
 * are null. False, with the text unchanged, for a text that is no JSON object.
 */
bool writeInto(std::string& text, const Tamber::PendingState::HostWrites& writes);

} // namespace HostValueBits
} // namespace Znt
