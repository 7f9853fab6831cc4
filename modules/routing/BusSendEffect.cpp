/*
 * Adds a scaled copy of the input to the buffer of a linked FX bus while passing the input on. The
 * link is a uid for saving and for matching events, plus an atomic pointer for the audio thread.
 * State reads set it through connect, with a second try in pass 1 of cachePresetParameters, and
 * disconnect takes it down. Voices raise busUsers before they load the pointer, and disconnect
 * clears the pointer before it waits for that count to reach zero; both orders are needed for the
 * wait to protect the bus.
 */
#include "modules/routing/BusSendEffect.h"

#include "modules/chains/EffectsBus.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "framework/json/JsonMembers.h"
#include "platform/CpuPause.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

using Tamber::Json::member;

// Settings -------------------------------------------------------------------------------------------------

const SettingsFields<BusSendEffect::BusSendSettings>& BusSendEffect::BusSendSettings::fields()
{
    using S = BusSendSettings;
    static const SettingsFields<S> table{
        field("gainScale", &S::gainScale, 6.0f, gainDecibels),
        field("dezipper", &S::dezipper, 0.0f),
    };
    return table;
}

bool BusSendEffect::BusSendSettings::setState(picojson::value& in)
{
    const bool ok = TableSettings<BusSendSettings>::setState(in);
    // The factor is ln(10) / 20, which turns decibels into a linear gain: 6 dB gives about 1.995
    // and 0 dB gives 1. It runs even when the read reports failure, so the linear gain matches
    // whatever gainScale now holds.
    linearGainScale = std::exp(gainScale * 0.115129255f);
    return ok;
}

void BusSendEffect::BusSendSettings::reset()
{
    TableSettings<BusSendSettings>::reset();
    // The linear value of the table's 6 dB default, written out. A change of that default in
    // fields() has to be made here too.
    linearGainScale = 1.9952623f;
}

// Module ---------------------------------------------------------------------------------------------------

BusSendEffect::BusSendEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<BusSendSettings>());
}

BusSendEffect::~BusSendEffect()
{
    // The voices use bus and busUsers of this object, so their manager is deleted while those
    // members still exist.
    delete exchangeVoiceManager(nullptr);
}

std::string BusSendEffect::getParameterName(int index)
{
    return index == Amount ? "Amount" : ZntEffect::getParameterName(index);
}

float BusSendEffect::getParameterDefaultValue(int index)
{
    // "Amount" starts at 0, so a new send adds nothing to a bus until it is turned up.
    return index >= Amount ? 0.0f : ZntEffect::getParameterDefaultValue(index);
}

std::string BusSendEffect::getParameterDisplay(int index, float value)
{
    // Calls the framework's version directly, passing over the one ZntEffect may have.
    return Tamber::InternalPlugin::getParameterDisplay(index, value);
}

void BusSendEffect::start()
{
    ZntEffect::start();
    // A bus that went while the send was stopped (no events then) must not be written into.
    if (EffectsBus* current = bus.load(); current != nullptr)
    {
        // The old pointer is only compared, not followed, because its bus may already be
        // destroyed. Looking up busUid must give that very object; another module that took over
        // the uid does not count.
        Tamber::InternalPluginRegistry* registry = instrument != nullptr ? instrument->getModuleRegistry() : nullptr;
        if (registry == nullptr || registry->get(busUid, nullptr) != current)
        {
            disconnect();
            busUid.clear();
        }
    }
    if (ModuleEvents* hub = getModuleEvents())
    {
        subscribe(hub->uidChanged,
                  [this](const std::string& previous, const std::string& next) { onUidChanged(previous, next); });
        subscribe(hub->moduleRemoved, [this](const std::string& uid) { onModuleRemoved(uid); });
    }
}

void BusSendEffect::stop()
{
    // The link itself stays in place over a stop. Events missed from here on are made up for by
    // the check in start.
    unsubscribeAll();
    ZntEffect::stop();
}

void BusSendEffect::getState(picojson::value& out)
{
    ZntEffect::getState(out);
    out.get<picojson::object>()["bus"] = picojson::value(busUid);
}

bool BusSendEffect::setState(picojson::value& in)
{
    const bool ok = ZntEffect::setState(in);
    // The old link goes before the new name is read, so a state that names no bus, or one that
    // cannot be found, leaves the send unconnected.
    disconnect();
    busUid.clear();
    awaitedUid.clear();

    std::string wanted;
    std::int64_t number = 0;
    if (const picojson::value* value = member(in, "busNumber"); value != nullptr && value->is<std::int64_t>())
    {
        // The saved number counts from 0 and the uids from 1, so 0 means "Bus1". When this member
        // is present as an integer, "bus" is not read.
        number = value->get<std::int64_t>();
        wanted = "Bus" + std::to_string(number + 1);
    }
    else
    {
        wanted = Tamber::Json::stringOr(in, "bus");
    }
    // A name that finds no bus yet is kept for cachePresetParameters; an empty one means no bus
    // was wanted.
    if (!wanted.empty() && !connect(wanted))
        awaitedUid = wanted;
    return ok;
}

void BusSendEffect::cachePresetParameters(int pass)
{
    ZntEffect::cachePresetParameters(pass);
    // A send placed before its bus (where its signal reaches the bus in the same
    // sub-block) is read before the bus exists: once every module of the preset is
    // there, the bus its state named is looked up once more.
    if (pass == 1 && !awaitedUid.empty())
    {
        // Taken out before the try, so the name gets one late look-up and is then dropped, found
        // or not. The clear is needed because a moved-from string has no guaranteed content.
        const std::string wanted = std::move(awaitedUid);
        awaitedUid.clear();
        if (bus.load() == nullptr)
            connect(wanted);
    }
}

bool BusSendEffect::connect(const std::string& uid)
{
    Tamber::InternalPluginRegistry* registry = instrument != nullptr ? instrument->getModuleRegistry() : nullptr;
    Tamber::InternalPlugin* found = registry != nullptr ? registry->get(uid, nullptr) : nullptr;
    // The cast of a null pointer is null, so no registry, no such module and a module of another
    // type all end in the same false, with the present link untouched.
    auto* target = dynamic_cast<EffectsBus*>(found);
    if (target == nullptr)
        return false;
    // The uid is stored before the pointer is published. Both callers make sure that no bus is
    // linked at this point, as nothing here waits for voices still using an earlier one.
    busUid = target->getUID();
    bus.store(target);
    return true;
}

void BusSendEffect::disconnect() noexcept
{
    // The order matters: a voice that enters after this store loads null, and one that loaded the
    // old pointer has already raised the count. Waiting first would let a voice slip in between.
    // The wait spins, but lasts no longer than the voices' current mixing loops.
    bus.store(nullptr);
    while (busUsers.load() != 0)
        Platform::cpuPause();
}

void BusSendEffect::onUidChanged(const std::string& previous, const std::string& next)
{
    // A rename changes the name alone; the pointer still fits, so the voices are not disturbed.
    // The empty check keeps an unconnected send from matching an event with an empty uid.
    if (!busUid.empty() && previous == busUid)
        busUid = next;
}

void BusSendEffect::onModuleRemoved(const std::string& uid)
{
    // Compared by the uid kept beside the pointer: the bus itself may be on its way out.
    if (bus.load() == nullptr || uid != busUid)
        return;
    disconnect();
    busUid.clear();
    awaitedUid.clear();
}

// Voice ----------------------------------------------------------------------------------------------------

BusSendEffect::Voice::Voice(BusSendEffect* owner) : StereoVoice(owner), send(owner) {}

void BusSendEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == Amount)
        gain.setTarget(value * send->sendSettings().linearGainScale);
}

void BusSendEffect::Voice::settingsChanged()
{
    // The target is set first because reset snaps the gain to it; the other way round the gain
    // would jump to the old target and then glide.
    gain.setTarget(getWorkingValue(Amount) * send->sendSettings().linearGainScale);
    reset();
}

void BusSendEffect::Voice::reset()
{
    gain.coefficient = Dezipper::coefficientFor(send->sendSettings().dezipper, send->getSampleRate());
    gain.snap();
}

bool BusSendEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && frames >= 0);
    const float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    // A gain resting at zero would add nothing, so the bus and its counter are left alone. A gain
    // still gliding down to zero goes on mixing until it has settled.
    if (!(gain.settled && gain.target == 0.0f))
    {
        // Held while the bus buffer is written: the UI thread does not let the bus go before.
        send->busUsers.fetch_add(1);
        if (EffectsBus* target = send->bus.load(); target != nullptr)
        {
            // The bus buffer holds one sub-block from its sample 0 (cleared at every
            // sub-block's start), whatever the sub-block's offset in the host block.
            Tamber::IBlockSizeBuffers& buffer = target->getBusBuffer();
            // Limits the writes to the length of the bus buffer; the pass-through copy below still
            // covers all frames.
            const int count = std::min(frames, static_cast<int>(buffer.getBlockSize()));
            float* busLeft = buffer.getChannel(0);
            float* busRight = buffer.getChannel(1);
            if (gain.settled)
            {
                const float g = gain.target;
                for (int i = 0; i < count; ++i)
                {
                    busLeft[i] += in[0][i] * g;
                    busRight[i] += in[1][i] * g;
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    // One step per sample, shared by both channels, so that left and right follow
                    // the same ramp.
                    const float g = gain.next();
                    busLeft[i] += in[0][i] * g;
                    busRight[i] += in[1][i] * g;
                }
            }
            if (count > 0)
            {
                // The buffer now holds audio, so no part of either channel may stay marked as
                // zero. With no samples added the marks are kept.
                buffer.setZeroLength(0, 0);
                buffer.setZeroLength(1, 0);
            }
        }
        send->busUsers.fetch_sub(1);
    }
    if (!gain.settled)
        gain.settle();
    // Tested per channel: when the host renders in place the samples are already there, and
    // copying a range onto itself is not allowed for copy_n.
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != inputs[c])
            std::copy_n(in[c], frames, outputs[c] + offset);
    return true;
}

void BusSendEffect::listStateMembers(StateMembers& members)
{
    ZntEffect::listStateMembers(members);
    // An older state's bus number n names the bus "Bus<n + 1>", which its FX buses made.
    std::int64_t buses = 0;
    // Counts upward from "Bus1" and stops at the first gap. With "Bus1" and "Bus2" present the
    // accepted numbers are 0 to 1; with no bus the range 0 to -1 is empty.
    while (findModuleByUid("Bus" + std::to_string(buses + 1)) != nullptr)
        ++buses;
    members.read("busNumber", NumberKind).namesOneOf("busNumber", 0, buses - 1, "bus").namesModule("bus");
}

} // namespace Znt
