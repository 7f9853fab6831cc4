/*
 * Builds the rate menu from a fixed list, marks what the device lacks and keeps the chosen rate in
 * the settings document.
 */
#include "ui/settings/SampleRateModel.h"

#include "ui/settings/SettingsMembers.h"

#include <algorithm>
#include <string>

namespace Znt {

int SampleRateModel::getCurrentSampleRate() const
{
    return settings_ != nullptr ? SettingsMembers::readInt(*settings_, "sampleRate", fallbackSampleRate)
                                : fallbackSampleRate;
}

void SampleRateModel::fillMenu(Tamber::TreeStructureWithData<int>& tree) const
{
    for (const int32_t rate : offeredSampleRates)
    {
        const std::string label = std::to_string(rate);
        // The prefix changes the label only; the data stays the plain rate, so a disabled rate can
        // still be found and checked.
        tree.addEntry(isAvailable(rate) ? label : std::string(Tamber::TreeStructure::disabledPrefix) + label, rate);
    }
}

int SampleRateModel::getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree) const
{
    return tree.indexOfData(getCurrentSampleRate());
}

void SampleRateModel::choose(int rate)
{
    if (settings_ != nullptr)
        SettingsMembers::write(*settings_, "sampleRate", picojson::value(static_cast<int64_t>(rate)));
}

bool SampleRateModel::setAvailableSampleRates(const picojson::value& rates)
{
    // Clearing first means that a value which is no array leaves no rates of an earlier device
    // behind.
    availableSampleRates_.clear();
    if (rates.is<picojson::array>())
        for (const picojson::value& rate : rates.get<picojson::array>())
            if (rate.is<int64_t>())
                availableSampleRates_.push_back(rate.get<int64_t>());
    // The result only reports the need to fall back; the stored rate is left as it is, and
    // changing it takes a call to choose.
    return !isAvailable(getCurrentSampleRate());
}

bool SampleRateModel::isAvailable(int64_t rate) const
{
    return std::find(availableSampleRates_.begin(), availableSampleRates_.end(), rate) != availableSampleRates_.end();
}

} // namespace Znt
