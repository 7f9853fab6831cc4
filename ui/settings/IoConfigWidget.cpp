#include "ui/settings/IoConfigWidget.h"

#include "ui/settings/DeviceSettingsExchange.h"

namespace Znt {

intptr_t IoConfigWidget::applySettings()
{
    return settings != nullptr ? DeviceSettingsExchange::applySettings(engine, *settings) : 0;
}

} // namespace Znt
