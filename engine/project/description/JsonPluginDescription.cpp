#include "engine/project/description/JsonPluginDescription.h"
#include "framework/json/JsonMembers.h"

#include <stdexcept>

namespace Tamber {
namespace {

std::int32_t toInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(value);
}

} // namespace

JsonPluginDescription::JsonPluginDescription() : description(picojson::object{}) {}

JsonPluginDescription::JsonPluginDescription(const std::string& jsonText) : JsonPluginDescription()
{
    try
    {
        Serializable::setState(jsonText);
    }
    catch (const std::overflow_error&)
    {
        // picojson refuses a number beyond the range of a double by throwing; the
        // description stays empty as for any text that does not parse.
    }
}

const picojson::value* JsonPluginDescription::member(const std::string& key) const
{
    const auto& object = description.get<picojson::object>();
    const auto found = object.find(key);
    return found != object.end() ? &found->second : nullptr;
}

bool JsonPluginDescription::getBool(const std::string& key, bool defaultValue) const
{
    const auto* value = member(key);
    return value != nullptr && value->is<bool>() ? value->get<bool>() : defaultValue;
}

std::string JsonPluginDescription::getString(const std::string& key, const std::string& defaultValue) const
{
    const auto* value = member(key);
    return value != nullptr && value->is<std::string>() ? value->get<std::string>() : defaultValue;
}

std::int64_t JsonPluginDescription::getInteger(const std::string& key, std::int64_t defaultValue) const
{
    const auto* value = member(key);
    return value != nullptr && value->is<std::int64_t>() ? value->get<std::int64_t>() : defaultValue;
}

picojson::value JsonPluginDescription::getValue(const std::string& key) const
{
    const auto* value = member(key);
    return value != nullptr ? *value : picojson::value();
}

float JsonPluginDescription::getFloat(const std::string& key, float defaultValue) const
{
    const auto* value = member(key);
    float number = defaultValue;
    return value != nullptr && Json::toFloat(*value, number) ? number : defaultValue;
}

std::vector<std::string> JsonPluginDescription::getCanDoList() const
{
    const auto* value = member("canDo");
    if (value == nullptr || !value->is<picojson::array>())
        return {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                "sendVstMidiEvent", "receiveVstTimeInfo",  "conformsToWindowRules"};
    std::vector<std::string> list;
    for (const auto& element : value->get<picojson::array>())
        if (element.is<std::string>())
            list.push_back(element.get<std::string>());
    return list;
}

std::string JsonPluginDescription::getVstId() const
{
    return getString("vstid", {});
}
bool JsonPluginDescription::isSynth() const
{
    return getBool("isSynth", true);
}
std::string JsonPluginDescription::getName() const
{
    return getString("name", {});
}
std::string JsonPluginDescription::getProductName() const
{
    return getString("productName", {});
}
std::string JsonPluginDescription::getVendorName() const
{
    return getString("vendorName", {});
}
std::int32_t JsonPluginDescription::getVendorVersion() const
{
    return toInt32(getInteger("vendorVersion", 1));
}

std::int32_t JsonPluginDescription::getPatchFormatVersion() const
{
    return toInt32(getInteger("patchFormatVersion", 1));
}

std::int32_t JsonPluginDescription::getNumInputs() const
{
    return toInt32(getInteger("numInputs", 0));
}
std::int32_t JsonPluginDescription::getNumOutputs() const
{
    return toInt32(getInteger("numOutputs", 2));
}

std::string JsonPluginDescription::getOutputName(std::int32_t index) const
{
    return "Out" + std::to_string(static_cast<std::int64_t>(index) + 1);
}

std::string JsonPluginDescription::getInputName(std::int32_t index) const
{
    return "In" + std::to_string(static_cast<std::int64_t>(index) + 1);
}

std::int32_t JsonPluginDescription::getNumPrograms() const
{
    return toInt32(getInteger("numPrograms", 1));
}
bool JsonPluginDescription::hasMidiOut() const
{
    return getBool("hasMidiOut", true);
}
std::int32_t JsonPluginDescription::getPluginCategory() const
{
    return toInt32(getInteger("pluginCategory", 2));
}
std::int32_t JsonPluginDescription::getTailSize() const
{
    return toInt32(getInteger("tailSize", 0));
}
std::int32_t JsonPluginDescription::getInitialDelay() const
{
    return toInt32(getInteger("initialDelay", 0));
}
bool JsonPluginDescription::hasInputVu() const
{
    return getBool("hasInputVu", false);
}
bool JsonPluginDescription::hasOutputVu() const
{
    return getBool("hasOutputVu", false);
}

std::int32_t JsonPluginDescription::getVuMeterRefreshMs() const
{
    return toInt32(getInteger("vuMeterRefreshMs", PluginDescription::getVuMeterRefreshMs()));
}

std::int32_t JsonPluginDescription::getVuMeterPeakHoldMs() const
{
    return toInt32(getInteger("vuMeterPeakHoldMs", PluginDescription::getVuMeterPeakHoldMs()));
}

bool JsonPluginDescription::getVuMeterDbMode() const
{
    return getBool("vuMeterDbMode", PluginDescription::getVuMeterDbMode());
}

float JsonPluginDescription::getVuMeterDbMin() const
{
    return getFloat("vuMeterDbMin", PluginDescription::getVuMeterDbMin());
}

float JsonPluginDescription::getVuMeterDbMax() const
{
    return getFloat("vuMeterDbMax", PluginDescription::getVuMeterDbMax());
}

std::vector<PluginDescription::VuMeterEntry> JsonPluginDescription::getVuMeters() const
{
    std::vector<VuMeterEntry> meters;
    const auto* value = member("vuMeters");
    if (value == nullptr || !value->is<picojson::array>())
        return meters;
    for (const auto& element : value->get<picojson::array>())
    {
        VuMeterEntry entry;
        if (element.is<picojson::object>())
        {
            const auto& object = element.get<picojson::object>();
            if (const auto found = object.find("name"); found != object.end() && found->second.is<std::string>())
                entry.name = found->second.get<std::string>();
            if (const auto found = object.find("target"); found != object.end() && found->second.is<std::string>())
                entry.target = found->second.get<std::string>();
            if (const auto found = object.find("channel"); found != object.end() && found->second.is<std::int64_t>())
                entry.channel = toInt32(found->second.get<std::int64_t>());
        }
        meters.push_back(std::move(entry));
    }
    return meters;
}

std::int32_t JsonPluginDescription::getControlRate() const
{
    return getModulatorsRate();
}

std::int32_t JsonPluginDescription::getNumDecimators() const
{
    return toInt32(getInteger("numDecimators", PluginDescription::getNumDecimators()));
}

std::int32_t JsonPluginDescription::getEditorWidth() const
{
    return toInt32(getInteger("editorWidth", 100));
}
std::int32_t JsonPluginDescription::getEditorHeight() const
{
    return toInt32(getInteger("editorHeight", 100));
}

std::int32_t JsonPluginDescription::getEditorMinWidth() const
{
    return toInt32(getInteger("editorMinWidth", getEditorWidth()));
}

std::int32_t JsonPluginDescription::getEditorMinHeight() const
{
    return toInt32(getInteger("editorMinHeight", getEditorHeight()));
}

std::string JsonPluginDescription::getInitialPreset() const
{
    return getString("initialPreset", {});
}
bool JsonPluginDescription::hasJavascriptSupport() const
{
    return getBool("hasJavascriptSupport", false);
}
bool JsonPluginDescription::useCompression() const
{
    return getBool("useCompression", false);
}

bool JsonPluginDescription::wantsPanelPresetNotifications() const
{
    return getBool("wantsPanelPresetNotifications", false);
}

std::int32_t JsonPluginDescription::getModulatorsRate() const
{
    return toInt32(getInteger("modulatorsRate", getInteger("controlRate", 128)));
}

std::int32_t JsonPluginDescription::getMidiNoteDisplayOffset() const
{
    return toInt32(getInteger("midiNoteDisplayOffset", 0));
}

std::int32_t JsonPluginDescription::getPitchBendRangeUp() const
{
    return toInt32(getInteger("pitchBendRangeUp", getInteger("pitchBendRange", 12)));
}

std::int32_t JsonPluginDescription::getPitchBendRangeDown() const
{
    return toInt32(getInteger("pitchBendRangeDown", getInteger("pitchBendRange", 12)));
}

std::int32_t JsonPluginDescription::getMaxCrossInstancesNotesCount() const
{
    return toInt32(getInteger("maxCrossInstancesNotesCount", 128));
}

float JsonPluginDescription::getInputLevelScaling() const
{
    return getFloat("inputLevelScaling", PluginDescription::getInputLevelScaling());
}

float JsonPluginDescription::getOutputLevelScaling() const
{
    return getFloat("outputLevelScaling", PluginDescription::getOutputLevelScaling());
}

void JsonPluginDescription::getJson(picojson::value& out) const
{
    out = description;
}

bool JsonPluginDescription::setJson(const picojson::value& value)
{
    if (!value.is<picojson::object>())
        return false;
    description = value;
    return true;
}

void JsonPluginDescription::getState(picojson::value& out)
{
    getJson(out);
}

bool JsonPluginDescription::setState(picojson::value& in)
{
    return setJson(in);
}

} // namespace Tamber
