#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Znt {

/**
 * The "panelVersions.json" of a content folder, from its presets and the module table:
 * every module a preset under "presets/" plays, at its row's version. A module is any
 * object of a preset, at any depth, whose "path" names a row of the table (racks,
 * groups, the bands' chains, layers); a preset's non-empty "fxBuses" plays "@FxBus"
 * modules. Nothing else of the folder is read.
 */
struct PanelVersions
{
    /** Each module identifier and the version of its row, sorted by identifier. */
    std::map<std::string, std::int64_t> versions;
    /** Each preset that could not be read and why: its modules are missing from versions. */
    std::vector<std::string> problems;

    /** Reads the presets of folder; the module table gives the identifiers and versions. */
    static PanelVersions ofFolder(const std::filesystem::path& folder);

    /** The file's text: {"panelVersions": {...}}, two spaces an indent, a newline at the end. */
    std::string text() const;
};

} // namespace Znt
