/*
 * Shows the stored sample rate and sends a newly picked one to the host, leaving the list of rates
 * and the stored value to the model. A user's pick and the fallback for an unsuitable device both
 * run through onMenuEntrySelected(), so text, document and host change together.
 */
#include "ui/settings/IoAudioSampleRateSelector.h"

#include <string>

namespace Znt {

using SampleRateBox = Tamber::TextVectorBox<&ioAudioSampleRateClassName>;

IoAudioSampleRateSelector::IoAudioSampleRateSelector(DeviceSettingsEngine* engine, picojson::value* settings)
    : WidgetWithMenu(SampleRateBox::Skin::getRect(), nullptr, -1), IoConfigWidget(engine, settings), model_(settings)
{
    setText(std::to_string(model_.getCurrentSampleRate()));
}

void IoAudioSampleRateSelector::fillMenu(Tamber::TreeStructureWithData<int>& tree)
{
    model_.fillMenu(tree);
}

int IoAudioSampleRateSelector::getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree)
{
    return model_.getSelectedMenuEntry(tree);
}

void IoAudioSampleRateSelector::onMenuEntrySelected(const int& rate, const std::string& label)
{
    setText(label);
    model_.choose(rate);
    applySettings();
}

void IoAudioSampleRateSelector::setAvailableSampleRates(const picojson::value& rates)
{
    // True from the model means the current rate has to be replaced.
    if (model_.setAvailableSampleRates(rates))
        onMenuEntrySelected(SampleRateModel::fallbackSampleRate, std::to_string(SampleRateModel::fallbackSampleRate));
}

} // namespace Znt
