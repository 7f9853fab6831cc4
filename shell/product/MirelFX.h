#pragma once

#include "shell/product/EngineVstWrapper.h"

#include <cstdint>
#include <string>

namespace Znt {

// The product's engine: Vantor FX's data archive "data.zntz" in the product's data
// folder, its version text, and the words its switch, choice, tempo-length and
// balance parameters show.
class MirelFX : public EngineVstWrapper
{
public:
    /** The data archive in the data folder. */
    static constexpr const char* archiveName = "data.zntz";
    /** The version scripts read. */
    static constexpr const char* versionText = "1.2.5.bc040bf";

    /** The engine over the product's data folder (Platform::defaultDataFolder). */
    explicit MirelFX(audioMasterCallback host);

    /** The product's text for its own parameters, else the engine's (the host's copy is cut from it). */
    std::string getParameterDisplayText(int32_t index) override;
};

/** The engine's VST2 main entry: a new product engine (holding the GUI guard) and its record. */
AEffect* entryPoint_detailsFromJsonFiles(audioMasterCallback host);

/** A plain product engine without the GUI guard, as its AudioEffect. */
AudioEffect* createEngineInstance(audioMasterCallback host);

} // namespace Znt
