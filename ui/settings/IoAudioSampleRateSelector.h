#pragma once

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/SampleRateModel.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/menus/WidgetWithMenu.h"
#include "ui/toolkit/named/TextVectorBox.h"

namespace Znt {

// The panel's sample-rate selector: a text box showing the current rate, whose left
// click offers six rates, those the current output device lacks disabled. The device
// list tells it the device's rates; a device that lacks the current rate makes it
// fall back to 44100 as if the user had chosen it.
class IoAudioSampleRateSelector
    : public Tamber::WidgetWithMenu<Tamber::TextVectorBox<&ioAudioSampleRateClassName>, int>,
      public IoConfigWidget
{
public:
    IoAudioSampleRateSelector(DeviceSettingsEngine* engine, picojson::value* settings);

    void fillMenu(Tamber::TreeStructureWithData<int>& tree) override;
    int getSelectedMenuEntry(Tamber::TreeStructureWithData<int>& tree) override;
    void onMenuEntrySelected(const int& rate, const std::string& label) override;

    /** The current device's rates (a JSON array); may fall back to 44100, sending the settings. */
    void setAvailableSampleRates(const picojson::value& rates);
    const SampleRateModel& getModel() const noexcept { return model_; }

private:
    SampleRateModel model_;
};

} // namespace Znt
