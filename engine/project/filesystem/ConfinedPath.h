#pragma once

#include <string>
#include <string_view>

namespace Znt {

// Paths inside a file system come from archives, presets, saved state, skins and
// scripts, none of which may reach outside the file system's root: an absolute path
// or a ".." component is refused. Both '/' and '\' count as separators here, since
// whole-file reads turn '\' into '/' before they open a file.

/** Why path may not be used inside a file system; empty when it may. */
std::string pathRefusal(std::string_view path);

/**
 * True when path may be used inside a file system. Otherwise the refusal is kept for
 * lastPathRefusal() on the calling thread and the answer is false.
 */
bool acceptConfinedPath(std::string_view path);

/** Keeps reason as this thread's last refusal (for limits other than confinement) and answers false. */
bool refusePath(std::string reason);

/** The reason the most recent refused path on this thread was refused; empty when none was. */
const std::string& lastPathRefusal();

} // namespace Znt
