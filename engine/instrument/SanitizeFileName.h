#pragma once

#include <string>

namespace Znt {

/**
 * Makes a program name usable as a preset file name: removes every / \ : * ? " < >
 * in place ("A/B:C?" becomes "ABC").
 */
void sanitizeFileName(std::string& text);

} // namespace Znt
