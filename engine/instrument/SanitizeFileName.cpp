/*
 * Erases the refused characters in one pass, keeping the others in order; a name made only of
 * refused characters becomes empty.
 */
#include "engine/instrument/SanitizeFileName.h"

#include <algorithm>
#include <string_view>

namespace Znt {

void sanitizeFileName(std::string& text)
{
    static constexpr std::string_view refused = "/\\:*?\"<>";
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return refused.find(c) != std::string_view::npos; }),
        text.end());
}

} // namespace Znt
