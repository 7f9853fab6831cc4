#pragma once

#include <string>

namespace Fenn::Q7M {

/**
    Whether a sample path taken from a map file stays inside the map's folder: not
    absolute ("/", "\" or a drive letter) and without "." or ".." components. A map
    from anywhere must not reach files outside its own folder.
*/
bool isConfinedSamplePath(const std::string& relative) noexcept;

} // namespace Fenn::Q7M
