#pragma once

#include <string_view>

namespace Znt {

// The product's own files as the bundle was built with them, written into it from the
// data folder its archive is packed from (empty texts for a build without one).
namespace ProductData {

/** "pluginDescription.json" of the product. */
std::string_view descriptionText() noexcept;

/** "parameters.json" of the product: the host parameters every instance announces. */
std::string_view parametersText() noexcept;

} // namespace ProductData
} // namespace Znt
