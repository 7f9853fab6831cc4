#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <memory>
#include <string>

namespace Znt {

// The first steps shared by the loaders of the plug-in description and the engine
// parameters: the data archive (or folder) named by a path, opened as a file system.
namespace DataPath {

/** The title of the message boxes that report a missing data archive or file. */
inline constexpr const char* alertTitle = "Zentra Engine";

/** True when something (file or folder, links followed) is at the path. */
bool exists(const std::string& path);

/** The path made absolute against the current folder; unchanged when that fails. */
std::string absolute(const std::string& path);

/**
 * The file system for the path, tried again with a "/" appended when the path does
 * not end in one; null when neither opens.
 */
std::unique_ptr<FileSystem> open(const std::string& path);

} // namespace DataPath
} // namespace Znt
