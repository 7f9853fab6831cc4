#pragma once

#include "engine/project/filesystem/ArchiveProblem.h"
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
 * not end in one; null when neither opens. A damaged or truncated archive does not
 * open (FileSystem::open).
 */
std::unique_ptr<FileSystem> open(const std::string& path);

/** As open; what is wrong with an archive it refused goes to problem. */
std::unique_ptr<FileSystem> open(const std::string& path, ArchiveProblem& problem);

/**
 * The message the loaders of the data show when open refused what is at path: what
 * is wrong with the archive, else path + ": empty or missing".
 */
std::string unopenedMessage(const std::string& path, const ArchiveProblem& problem);

} // namespace DataPath
} // namespace Znt
