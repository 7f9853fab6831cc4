/*
 * Turns a modulator output's value into display text and keeps the settings behind that text in
 * JSON. write, read and listNames build their keys through one helper, so the spellings agree.
 * describe works from the parsed steps, not from stepsText, so code that sets the text directly
 * has to call parseSteps before the new entries show.
 */
#include "modules/modulators/shared/OutputDisplay.h"

#include "engine/modules/modulators/ZntModulator.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

std::string key(const char* prefix, int number)
{
    return prefix + std::to_string(number);
}

} // namespace

void OutputDisplay::parseSteps()
{
    // Clearing first means that empty, malformed or non-array text leaves no entries from an
    // earlier list.
    steps.clear();
    picojson::value parsed;
    if (!stepsText.empty() && Tamber::parseJson(parsed, stepsText).empty() && parsed.is<picojson::array>())
        steps = parsed.get<picojson::array>();
}

void OutputDisplay::write(picojson::object& object, int number) const
{
    object[key("d", number)] = picojson::value(stepsText);
    object[key("dt", number)] = picojson::value(displayFromLinks);
    object[key("dtu", number)] = picojson::value(displayModuleUid);
    object[key("dtp", number)] = picojson::value(displayParameterIndex);
}

void OutputDisplay::read(const picojson::value& in, int number)
{
    using namespace Tamber::Json;
    readString(in, key("d", number), stepsText);
    readBool(in, key("dt", number), displayFromLinks);
    readString(in, key("dtu", number), displayModuleUid);
    readInteger(in, key("dtp", number), displayParameterIndex);
    parseSteps();
}

void OutputDisplay::listNames(StateMembers& members, int number)
{
    const std::string module = key("dtu", number);
    members.namesModule(module, "pluginSettings").namesParameter(key("dtp", number), module, "pluginSettings", -1);
}

std::string OutputDisplay::describe(ZntModulator& module, int output, float value) const
{
    if (displayFromLinks)
    {
        // An empty link text falls through to the steps; the borrowed display is not tried while
        // displayFromLinks is set.
        if (std::string text = module.describeLinkTargets(output, value); !text.empty())
            return text;
    }
    else if (!displayModuleUid.empty() && displayParameterIndex != -1)
    {
        if (ZntPlugin* other = module.findModuleByUid(displayModuleUid))
            return other->getParameterDisplay(static_cast<int>(displayParameterIndex), value);
    }
    // The check for at least one entry keeps the unsigned n - 1 from wrapping. With 4 entries a
    // value of 0.5 gives 1.5, which rounds to entry 2; with 6 it gives 2.5, also entry 2.
    if (const std::size_t n = steps.size(); n >= 1)
    {
        // Ties round to even, as the editor's step list does.
        const double position = std::nearbyint(static_cast<double>(value) * static_cast<double>(n - 1));
        const auto entry = static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(n - 1)));
        const picojson::value& step = steps[entry];
        if (step.is<std::int64_t>())
            return std::to_string(step.get<std::int64_t>());
        if (step.is<std::string>())
            return step.get<std::string>();
    }
    return {};
}

} // namespace Znt
