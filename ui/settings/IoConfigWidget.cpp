/*
 * Sends the shared document to the host, or answers 0 without one.
 */
#include "ui/settings/IoConfigWidget.h"

#include "ui/settings/DeviceSettingsExchange.h"

namespace Znt {

intptr_t IoConfigWidget::applySettings()
{
    return settings_ != nullptr ? DeviceSettingsExchange::applySettings(engine_, *settings_) : 0;
}

} // namespace Znt
