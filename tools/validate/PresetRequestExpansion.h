#pragma once

#include <string>

namespace Validate {

// An expansion of the product that the validation host writes beside its archive, so
// that it can have a preset loaded from inside the engine: the expansion's script
// loads a preset of the product's main expansion, as the editor's preset chooser loads
// one, when the host sets one engine parameter to a value. The host's write is only
// the request; the load is the engine's own, and what the host learns of it comes
// from the plug-in. The engine runs the scripts of every archive in its data folder
// that carries the product's id.
class PresetRequestExpansion
{
public:
    /** Its id, in its content description. */
    static constexpr const char* expansionId = "PRQ1";

    /** Its archive's name in the data folder. */
    static constexpr const char* archiveName = "Preset Request.zntz";

    /**
     * Writes the archive into folder for a product of id vstId: setting the engine
     * parameter of index parameter to value loads preset (a name without ".zntp").
     * False with a message when it cannot be written.
     */
    static bool write(const std::string& folder, const std::string& vstId, int parameter, float value,
                      const std::string& preset, std::string& error);
};

} // namespace Validate
