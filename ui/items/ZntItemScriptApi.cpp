#include "ui/items/ZntItemScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/ChannelIndex.h"
#include "ui/items/CustomChannelVuLed.h"
#include "ui/items/CustomChannelVuMeter.h"
#include "ui/items/CustomKeyboard.h"
#include "ui/items/CustomMidiInputLed.h"
#include "ui/items/CustomMidiKey.h"
#include "ui/items/CustomMidiLearnButton.h"
#include "ui/items/CustomModWheel.h"
#include "ui/items/CustomPad.h"
#include "ui/items/CustomPitchWheel.h"
#include "ui/items/CustomWaveformDisplayerScriptApi.h"
#include "ui/items/CustomXYPadScriptApi.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::registerMethod;
using Platform::Script::registerProperty;
using Platform::Script::setBaseClass;

namespace {

bool registerLevelClasses(duk_context* ctx)
{
    using Meter = CustomChannelVuMeter;
    bool ok = registerConstructorWith<CustomChannelVuLed>(
        ctx, "VuLed", [](const std::string& className) { return new CustomChannelVuLed(className); });
    ok = ok && setBaseClass<Tamber::CustomPanelItem, CustomChannelVuLed>(ctx);
    ok = ok && registerConstructorWith<Meter>(ctx, "VuMeter",
                                              [](const std::string& className) { return new Meter(className); });
    ok = ok && setBaseClass<Tamber::CustomPanelItem, Meter>(ctx);
    ok = ok && registerProperty<Meter>(
                   ctx, "provider", [](Meter& meter) { return meter.getProviderName(); },
                   [](Meter& meter, const std::string& name) { meter.setProvider(name); });
    ok = ok && registerProperty<Meter>(
                   ctx, "channel", [](Meter& meter) { return static_cast<int32_t>(meter.getChannel()); },
                   [](Meter& meter, int32_t channel) { meter.setChannel(channelOf(channel)); });
    ok = ok && registerProperty<Meter>(ctx, "peak", [](Meter& meter) { return meter.getRawLevel(); }, nullptr);
    ok = ok && registerProperty<Meter>(
                   ctx, "peakDb", [](Meter& meter) { return Meter::toDb(meter.getRawLevel()); }, nullptr);
    ok = ok && registerProperty<Meter>(ctx, "peakHold", [](Meter& meter) { return meter.getPeak(); }, nullptr);
    ok = ok && registerProperty<Meter>(
                   ctx, "peakHoldDb", [](Meter& meter) { return Meter::toDb(meter.getPeak()); }, nullptr);
    ok = ok && registerProperty<Meter>(
                   ctx, "peakHoldTime", [](Meter& meter) { return meter.getPeakHoldTime(); },
                   [](Meter& meter, int32_t milliseconds) { meter.setPeakHoldTime(milliseconds); });
    return ok;
}

bool registerKeyboardClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomKeyboard>(
        ctx, "Keyboard", [](const std::string& className) { return new CustomKeyboard(className); });
    ok = ok && setBaseClass<Tamber::CustomPanelItem, CustomKeyboard>(ctx);
    ok = ok && registerMethod<CustomKeyboard>(ctx, "findPadByNote", [](CustomKeyboard& keyboard, int32_t note) {
             return keyboard.findPadByNote(note);
         });
    ok = ok && registerProperty<CustomKeyboard>(
                   ctx, "notifyNotes", [](CustomKeyboard& keyboard) { return keyboard.getNotifyNotes(); },
                   [](CustomKeyboard& keyboard, bool notify) { keyboard.setNotifyNotes(notify); });
    // Keys have no constructor; scripts reach them as items through the root.
    ok = ok && setBaseClass<Tamber::CustomPanelItem, CustomMidiKey>(ctx);
    return ok;
}

bool registerMidiButtonClasses(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomMidiInputLed>(
        ctx, "MidiInputLed", [](const std::string& className) { return new CustomMidiInputLed(className); });
    ok = ok && setBaseClass<Tamber::CustomButton, CustomMidiInputLed>(ctx);
    ok = ok && registerConstructorWith<CustomMidiLearnButton>(
                   ctx, "MidiLearnButton", [](const std::string& className) { return new CustomMidiLearnButton(className); });
    ok = ok && setBaseClass<Tamber::CustomButton, CustomMidiLearnButton>(ctx);
    return ok;
}

bool registerPadClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomPad>(ctx, "Pad",
                                                 [](const std::string& className) { return new CustomPad(className); });
    ok = ok && setBaseClass<Tamber::CustomContainer, CustomPad>(ctx);
    ok = ok && registerProperty<CustomPad>(
                   ctx, "note", [](CustomPad& pad) { return pad.getNote(); },
                   [](CustomPad& pad, int32_t note) { pad.setNote(note); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "internalPad", [](CustomPad& pad) { return pad.getInternalPad(); },
                   [](CustomPad& pad, const std::string& name) { pad.setInternalPad(name); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "activeBackground", [](CustomPad& pad) { return pad.getActiveBackground(); },
                   [](CustomPad& pad, const std::string& key) { pad.setActiveBackground(key); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "useAlphaVelocity", [](CustomPad& pad) { return pad.getUseAlphaVelocity(); },
                   [](CustomPad& pad, bool use) { pad.setUseAlphaVelocity(use); });
    return ok;
}

bool registerWheelClasses(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomModWheel>(
        ctx, "Modwheel", [](const std::string& className) { return new CustomModWheel(className); });
    ok = ok && setBaseClass<Tamber::CustomKnob, CustomModWheel>(ctx);
    ok = ok && registerConstructorWith<CustomPitchWheel>(
                   ctx, "Pitchwheel", [](const std::string& className) { return new CustomPitchWheel(className); });
    ok = ok && setBaseClass<Tamber::CustomKnob, CustomPitchWheel>(ctx);
    return ok;
}

} // namespace

bool registerZntItemScriptClasses(duk_context* ctx)
{
    // The order of the classes is fixed; the waveform and the XY pad join it in their
    // places, between the wheels and the MIDI LED.
    bool ok = registerLevelClasses(ctx);
    ok = registerKeyboardClass(ctx) && ok;
    ok = registerPadClass(ctx) && ok;
    ok = registerWheelClasses(ctx) && ok;
    ok = registerWaveformScriptClass(ctx) && ok;
    ok = registerXYPadScriptClass(ctx) && ok;
    ok = registerMidiButtonClasses(ctx) && ok;
    return ok;
}

} // namespace Znt
