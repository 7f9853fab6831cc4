#pragma once

#include "engine/project/description/ZentraParametersDescription.h"

namespace Znt {

// The engine's host parameters read from "parameters.json" of the data archive at
// start-up and handed to the VST2 face. A missing archive or file is shown in a
// "Zentra Engine" message box and leaves no parameters.
class EngineParameters : public Tamber::ZentraParametersDescription
{
public:
    /** The parameter file inside the data. */
    static constexpr const char* fileName = "parameters.json";

    /** No parameters, nothing read. */
    EngineParameters() = default;

    /** Loads the parameters from the data archive or folder at path. */
    explicit EngineParameters(const std::string& path);

    /** The parameters of a file's text (a list that does not parse leaves none), nothing told. */
    static EngineParameters fromText(const std::string& text);

private:
    void readList(const std::string& text);
};

} // namespace Znt
