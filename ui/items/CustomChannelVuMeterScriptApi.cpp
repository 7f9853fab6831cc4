/*
 * Offers the level meter to scripts as "VuMeter", with its source, channel, hold time and readings
 * as properties. The getters ask the meter at the moment of access, so a script that wants a
 * moving value has to read it again.
 */
#include "ui/items/CustomChannelVuMeterScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/ChannelIndex.h"
#include "ui/items/CustomChannelVuMeter.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::registerProperty;
using Platform::Script::setBaseClass;

bool registerVuMeterScriptClass(duk_context* ctx)
{
    using Meter = CustomChannelVuMeter;
    bool ok = registerConstructorWith<Meter>(ctx, "VuMeter",
                                             [](const std::string& className) { return new Meter(className); });
    ok = ok && setBaseClass<Tamber::CustomPanelItem, Meter>(ctx);
    // Reading the property back shows whether a name was accepted: after an assignment on screen
    // that found no source, it is empty.
    ok = ok && registerProperty<Meter>(
                   ctx, "provider", [](Meter& meter) { return meter.getProviderName(); },
                   [](Meter& meter, const std::string& name) { meter.setProvider(name); });
    // The meter has its own channel type, so channelOf converts on the way in and the cast on the
    // way out.
    ok = ok && registerProperty<Meter>(
                   ctx, "channel", [](Meter& meter) { return static_cast<int32_t>(meter.getChannel()); },
                   [](Meter& meter, int32_t channel) { meter.setChannel(channelOf(channel)); });
    // This reading and the three after it pass no setter, as their values come from the meter.
    ok = ok && registerProperty<Meter>(
                   ctx, "peak", [](Meter& meter) { return meter.getRawLevel(); }, nullptr);
    // Converted on access from the same number as "peak", so silence reads as -1000 and not as
    // minus infinity.
    ok = ok && registerProperty<Meter>(
                   ctx, "peakDb", [](Meter& meter) { return Meter::toDb(meter.getRawLevel()); }, nullptr);
    ok = ok && registerProperty<Meter>(
                   ctx, "peakHold", [](Meter& meter) { return meter.getPeak(); }, nullptr);
    ok = ok && registerProperty<Meter>(
                   ctx, "peakHoldDb", [](Meter& meter) { return Meter::toDb(meter.getPeak()); }, nullptr);
    ok = ok && registerProperty<Meter>(
                   ctx, "peakHoldTime", [](Meter& meter) { return meter.getPeakHoldTime(); },
                   [](Meter& meter, int32_t milliseconds) { meter.setPeakHoldTime(milliseconds); });
    return ok;
}

} // namespace Znt
