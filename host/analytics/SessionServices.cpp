#include "host/analytics/SessionServices.h"

namespace Analytics {

SessionServices SessionServices::system()
{
    SessionServices services;
    services.millisecondCounter = [] { return juce::Time::getMillisecondCounter(); };
    services.newId = [] { return juce::Uuid().toDashedString(); };
    return services;
}

} // namespace Analytics
