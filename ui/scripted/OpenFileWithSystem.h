#pragma once

#include <string>

namespace Tamber {

/**
 * Opens path in its default application with the desktop's opener ("xdg-open"),
 * started directly with the path as its one argument (no shell sees it); the child
 * is reaped off the calling thread. An empty path, or one starting with "-" (which
 * the opener would take for an option), is refused. True when the opener started.
 */
bool openFileWithSystem(const std::string& path);

} // namespace Tamber
