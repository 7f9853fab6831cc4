#include "engine/project/description/ZentraPluginDescription.h"

#include "engine/project/description/DataPath.h"
#include "platform/Alert.h"

#include <stdexcept>

namespace Znt {

ZentraPluginDescription::ZentraPluginDescription(const std::string& path)
{
    load(path);
}

void ZentraPluginDescription::forget()
{
    description = picojson::value(picojson::object{});
}

bool ZentraPluginDescription::load(const std::string& path)
{
    description = picojson::value(picojson::object{});

    if (!DataPath::exists(path))
    {
        Tamber::alert(DataPath::alertTitle, "The data archive " + DataPath::absolute(path) + " is missing");
        return false;
    }
    ArchiveProblem problem;
    const auto fileSystem = DataPath::open(path, problem);
    if (!fileSystem)
    {
        Tamber::alert(DataPath::alertTitle, DataPath::unopenedMessage(path, problem));
        return false;
    }
    const std::string text = fileSystem->loadFile(fileName);
    if (text.empty())
    {
        Tamber::alert(DataPath::alertTitle, std::string(fileName) + ": empty or missing");
        return false;
    }

    // The text is state text: a zlib stream is inflated, and a text that does not
    // parse leaves the empty description.
    try
    {
        Serializable::setState(text);
    }
    catch (const std::overflow_error&)
    {
    }

    const std::string overlayText = fileSystem->loadFile(overlayFileName);
    if (!overlayText.empty())
    {
        const Tamber::JsonPluginDescription overlay(overlayText);
        picojson::value overlayKeys;
        overlay.getJson(overlayKeys);
        auto& keys = description.get<picojson::object>();
        for (const auto& [key, value] : overlayKeys.get<picojson::object>())
            keys[key] = value;
    }
    return true;
}

} // namespace Znt
