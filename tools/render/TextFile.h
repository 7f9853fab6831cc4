#pragma once

#include <cstddef>
#include <string>

namespace Render {

/**
 * Reads a whole small file the user named (an automation file, a saved state). False
 * with a message naming the file and calling it what when it is missing, no regular
 * file (named for what it is, and never opened: a named pipe would wait for a writer),
 * unreadable or larger than limit bytes.
 */
bool readTextFile(const std::string& path, std::size_t limit, const std::string& what, std::string& text,
                  std::string& error);

} // namespace Render
