#pragma once

#include "platform/PicoJson.h"

namespace Znt {

// Content names the module versions it needs ("panelVersions.json"); only the module
// registry, a layer above the project, knows which modules are installed. The
// registry installs its check here when it is created; until then no module counts
// as installed.

/** Answers whether every member of required (identifier → minimum version) is installed. */
using RequiredModulesCheck = bool (*)(const picojson::value& required);

/** Installs the registry's check; null removes it. */
void setRequiredModulesCheck(RequiredModulesCheck check) noexcept;

/**
 * True when every module that required names is installed with at least the given
 * version. Without an installed check only an empty object passes; anything that is
 * not an object fails.
 */
bool checkRequiredModules(const picojson::value& required);

} // namespace Znt
