/*
 * Turns the host's device array and the settings document into the box's text, its menu and the
 * members a choice writes. The owner fills the array through getDevices() first; until it holds an
 * array there is no text, no entry and no rates. Entries carry a device's position in that array,
 * which ratesOf() and choose() take back, so a choice has to meet the array its menu was filled
 * from.
 */
#include "ui/settings/AudioDevicesModel.h"

#include "ui/settings/SettingsMembers.h"

#include <cstdio>

namespace Znt {
namespace {

bool isNamed(const picojson::value& device)
{
    return hasStringMember(device, "name");
}

int idOf(const picojson::value& device)
{
    // A device without an integer "id" counts as 0 and a missing "audioOut" as -1, so the two do
    // not match.
    return SettingsMembers::readInt(device, "id", 0);
}

int outputsOf(const picojson::value& device)
{
    return SettingsMembers::readInt(device, "nout", 2);
}

} // namespace

int AudioDevicesModel::getCurrentDeviceId() const
{
    return settings_ != nullptr ? SettingsMembers::readInt(*settings_, "audioOut", -1) : -1;
}

int AudioDevicesModel::getCurrentFirstChannel() const
{
    return settings_ != nullptr ? SettingsMembers::readInt(*settings_, "firstChannel", 0) : 0;
}

std::optional<AudioDevicesModel::Current> AudioDevicesModel::current() const
{
    if (!devices_.is<picojson::array>())
        return std::nullopt;
    Current shown;
    shown.text = noDeviceText;
    const int id = getCurrentDeviceId();
    for (const picojson::value& candidate : devices_.get<picojson::array>())
    {
        if (idOf(candidate) != id)
            continue;
        if (isNamed(candidate))
        {
            shown.matched = true;
            if (const picojson::value* rates = Tamber::Json::member(candidate, "sr"))
                shown.rates = *rates;
            shown.text = candidate.get("name").get<std::string>();
            const int firstChannel = getCurrentFirstChannel();
            if (Tamber::jsonContainsInteger(candidate, "nout") && outputsOf(candidate) >= 3 && firstChannel != 0)
                shown.text += pairSuffix(firstChannel);
        }
        // The first device with the id ends the search even when it has no name; the text then
        // stays noDeviceText and matched stays false.
        break;
    }
    return shown;
}

void AudioDevicesModel::fillMenu(Tree& tree) const
{
    if (!devices_.is<picojson::array>())
        return;
    const auto& devices = devices_.get<picojson::array>();
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        if (!isNamed(devices[i]))
            continue;
        const std::string& name = devices[i].get("name").get<std::string>();
        const int outputs = outputsOf(devices[i]);
        // Unnamed devices get no entry but still count here, which keeps the index valid for
        // device().
        const int index = static_cast<int>(i);
        if (outputs < 3)
        {
            tree.addEntry(name, Entry(index, 0));
            continue;
        }
        // Integer division drops an odd last output: 5 outputs give the pairs (1/2) and (3/4),
        // with first channels 0 and 2.
        for (int k = 0; k < outputs / 2; ++k)
            tree.addEntry(name + pairSuffix(2 * k), Entry(index, 2 * k));
    }
}

int AudioDevicesModel::getSelectedMenuEntry(Tree& tree) const
{
    int deviceIndex = 0;
    if (devices_.is<picojson::array>())
    {
        const auto& devices = devices_.get<picojson::array>();
        const int id = getCurrentDeviceId();
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (isNamed(devices[i]) && idOf(devices[i]) == id)
                deviceIndex = static_cast<int>(i);
    }
    // Both halves must equal an entry from fillMenu(): a stored channel of 2 finds nothing on a
    // stereo device, whose one entry has channel 0.
    return tree.indexOfData(Entry(deviceIndex, getCurrentFirstChannel()));
}

picojson::value AudioDevicesModel::ratesOf(int index) const
{
    const picojson::value* chosen = device(index);
    const picojson::value* rates = chosen != nullptr ? Tamber::Json::member(*chosen, "sr") : nullptr;
    return rates != nullptr ? *rates : picojson::value();
}

void AudioDevicesModel::choose(int index, int firstChannel)
{
    if (settings_ == nullptr)
        return;
    // An index outside the list leaves "audioOut" as it was; "firstChannel" is written either way.
    if (const picojson::value* chosen = device(index))
    {
        const picojson::value* id = Tamber::Json::member(*chosen, "id");
        SettingsMembers::write(*settings_, "audioOut", id != nullptr ? *id : picojson::value());
    }
    SettingsMembers::write(*settings_, "firstChannel", picojson::value(static_cast<int64_t>(firstChannel)));
}

std::string AudioDevicesModel::pairSuffix(int firstChannel)
{
    char text[32];
    std::snprintf(text, sizeof text, " (%d/%d)", firstChannel + 1, firstChannel + 2);
    return text;
}

const picojson::value* AudioDevicesModel::device(int index) const
{
    // Negative indexes must go before the cast below, which would turn them into huge positions.
    if (!devices_.is<picojson::array>() || index < 0)
        return nullptr;
    const auto& devices = devices_.get<picojson::array>();
    return static_cast<std::size_t>(index) < devices.size() ? &devices[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace Znt
