#pragma once

#include "engine/project/filesystem/FileSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace Render {

// The product's data archive, data.zntz, as the renderer checks it before it loads the
// plug-in: a missing, damaged or foreign archive, or a preset it does not hold, is
// reported here by name, before the engine meets it.
class DataArchive
{
public:
    /** Opens folder/data.zntz and checks it; false with a message that names the file. */
    bool open(const std::string& folder, std::string& error);

    /** The archive's path. */
    const std::string& path() const noexcept { return archivePath; }

    /** The presets it holds: their paths under "presets/" without ".zntp", sorted. */
    const std::vector<std::string>& presetNames() const noexcept { return presets; }

    /** The preset a name means ("Low Pass" and "Low Pass.zntp" alike); empty when there is none. */
    std::string findPreset(const std::string& name) const;

    /**
     * The engine state that makes the engine load a preset of this archive by name
     * from its own data: a reference to the preset under the archive's content id.
     */
    std::string presetReference(const std::string& preset) const;

    /** The preset the engine starts with: the description's "initialPreset", else the first preset. */
    std::string initialPreset() const;

private:
    std::string archivePath;
    std::string contentId;
    std::string initialPresetFile;
    std::vector<std::string> presets;
};

} // namespace Render
