/*
 * Connects the device model to the box, the host and the sample-rate selector beside it.
 * Attachment and each menu opening refresh the model's list from the host before the model reads
 * it. A choice then passes the device's rates to the selector, updates the text and the shared
 * document, and sends that document.
 */
#include "ui/settings/IoAudioDevicesList.h"

#include "platform/gui/CViewContainer.h"
#include "platform/vst2/VendorRequests.h"
#include "ui/settings/DeviceSettingsExchange.h"
#include "ui/settings/IoAudioSampleRateSelector.h"

namespace Znt {

using DevicesBox = Tamber::TextVectorBox<&ioAudioDevicesListClassName>;

IoAudioDevicesList::IoAudioDevicesList(DeviceSettingsEngine* engine, picojson::value* settings)
    : WidgetWithMenu(DevicesBox::Skin::getRect(), nullptr, -1), IoConfigWidget(engine, settings), model_(settings)
{
}

bool IoAudioDevicesList::attached(VSTGUI::CView* parent)
{
    // The base attaches first because updateSampleRateSelector() searches the parent view for the
    // selector.
    const bool result = WidgetWithMenu::attached(parent);
    queryDevices();
    if (const auto current = model_.current())
    {
        if (current->matched)
            updateSampleRateSelector(current->rates);
        setText(current->text);
    }
    return result;
}

void IoAudioDevicesList::fillMenu(AudioDevicesModel::Tree& tree)
{
    queryDevices();
    model_.fillMenu(tree);
}

int IoAudioDevicesList::getSelectedMenuEntry(AudioDevicesModel::Tree& tree)
{
    return model_.getSelectedMenuEntry(tree);
}

void IoAudioDevicesList::onMenuEntrySelected(const AudioDevicesModel::Entry& entry, const std::string& label)
{
    const auto [index, firstChannel] = entry;
    if (model_.getDevices().is<picojson::array>())
    {
        // The rates go first: the selector may fall back and send on its own.
        updateSampleRateSelector(model_.ratesOf(index));
        setText(label);
        model_.choose(index, firstChannel);
    }
    // When the selector fell back, this is a second send: the first went out before choose() had
    // written the new device.
    applySettings();
}

void IoAudioDevicesList::queryDevices()
{
    // The answer is parsed straight into the model's list, so entry positions from an earlier menu
    // may no longer fit it.
    DeviceSettingsExchange::query(engine_, Platform::VendorRequests::audioOutputsSelector, model_.getDevices());
}

void IoAudioDevicesList::updateSampleRateSelector(const picojson::value& rates)
{
    auto* container = dynamic_cast<VSTGUI::CViewContainer*>(getParentView());
    if (container == nullptr)
        return;
    for (int32_t i = 0; i < container->getNbViews(); ++i)
        if (auto* selector = dynamic_cast<IoAudioSampleRateSelector*>(container->getView(i)))
        {
            selector->setAvailableSampleRates(rates);
            return;
        }
}

} // namespace Znt
