#pragma once

#include <optional>
#include <string>

namespace Znt {

// The product's own display texts of its switch, choice, tempo-length and balance
// host parameters; every other parameter shows the engine's text.
namespace ProductDisplayTexts {

/** The highest parameter index the product's texts name: they are written for a list that long. */
inline constexpr int highestIndex = 143;

/** The product's text of host value v for parameter index; none when the engine's text applies. */
std::optional<std::string> textOf(int index, float v);

} // namespace ProductDisplayTexts
} // namespace Znt
