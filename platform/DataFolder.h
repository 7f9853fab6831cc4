#pragma once

#include <string>

namespace Platform {

/** The environment variable that overrides the product's data folder. */
inline constexpr const char* dataFolderEnvironmentVariable = "VANTOR_FX_DATA_DIR";

/**
 * The product's data folder, without a trailing separator:
 * $VANTOR_FX_DATA_DIR when set, else $XDG_DATA_HOME/Lumenwave/Vantor FX,
 * else ~/.local/share/Lumenwave/Vantor FX. The folder is never created here.
 */
std::string defaultDataFolder();

} // namespace Platform
