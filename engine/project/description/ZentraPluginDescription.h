#pragma once

#include "engine/project/description/JsonPluginDescription.h"

#include <string>

namespace Znt {

// The product's description loaded from its data archive or folder:
// "pluginDescription.json", with the keys of "pluginDescription.json.mac" laid over
// it when that file is there. Failures are shown in a "Zentra Engine" message box
// and leave every answer at its default.
class ZentraPluginDescription : public Tamber::JsonPluginDescription
{
public:
    /** The description file inside the data. */
    static constexpr const char* fileName = "pluginDescription.json";

    /** The overlay file whose keys replace those of the description. */
    static constexpr const char* overlayFileName = "pluginDescription.json.mac";

    /** An empty description. */
    ZentraPluginDescription() = default;

    /** A description loaded at once from the data at path. */
    explicit ZentraPluginDescription(const std::string& path);

    /**
     * Loads the description from the data archive or folder at path. False, after a
     * message, when the data or the description file is missing or empty; true
     * otherwise, also when the text did not parse (the description is then empty).
     */
    bool load(const std::string& path);

    /** Empties the description, as if nothing had been read (the data folder stays). */
    void forget();
};

} // namespace Znt
