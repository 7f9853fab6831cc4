#pragma once

#include "tools/validate/ValidationChecks.h"

#include <string>
#include <vector>

namespace Validate {

/** What vantor-validate was asked to do. */
struct ValidateOptions
{
    std::string bundle;               ///< the ".vst3" folder; empty: the installed one
    std::string dataFolder;           ///< empty: the product's data folder
    std::vector<std::string> presets; ///< empty: every preset of the archive
    std::vector<std::string> checks;  ///< empty: every check
    int rounds = 3;                   ///< runs of each check per preset, seed, seed + 1 ...
    CheckOptions check;               ///< how much each run does
    bool help = false;
};

/** The options, or an error naming the argument that is wrong. */
struct ParsedValidateOptions
{
    ValidateOptions options;
    std::string error;
};

ParsedValidateOptions parseValidateOptions(const std::vector<std::string>& arguments);

/** The text --help prints. */
std::string validateHelpText();

} // namespace Validate
