/*
 * Runs a parallel chain over a private bus buffer instead of the rack's signal. In each sub-block
 * prepareBusBlock() empties the buffer, sends add into it through getBusBuffer(), and
 * BusVoice::render() processes it in place and mixes it into the outputs. The static functions
 * turn the separate bus racks of older states into ordinary modules of this type.
 */
#include "modules/chains/EffectsBus.h"

#include "engine/modules/racks/EffectsStack.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>

namespace Znt {

EffectsBus::BusVoice::BusVoice(EffectsBus* owner) : ParallelEffectChain::Voice(owner), bus(owner) {}

// The bus buffer is always read from sample 0, while offset applies to the outputs alone: with
// offset 64 and frames 32, samples 0..31 are added to outputs 64..95.
bool EffectsBus::BusVoice::render(float**, float** outputs, int offset, int frames) noexcept
{
    Tamber::IBlockSizeBuffers& buffer = bus->busBuffer;
    const int count = std::min(frames, static_cast<int>(buffer.getBlockSize()));
    if (count <= 0)
        return true;
    float** channels = buffer.getChannels();
    // Input and output are the same channels. If the chain voice returns false, nothing is mixed.
    if (!ParallelEffectChain::Voice::render(channels, channels, 0, count))
        return false;
    buffer.setZeroLength(0, 0);
    buffer.setZeroLength(1, 0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < count; ++i)
            outputs[c][offset + i] += channels[c][i];
    return true;
}

void EffectsBus::BusVoice::setParameter(int index, float value, float previous)
{
    ParallelEffectChain::Voice::setParameter(index, value, previous);
    // Mode is overwritten after the base call: 1.0 is the "Serial" end of the range, since 1.0 * 3
    // + 0.5 truncates to 3.
    if (index == Mode)
        ParallelEffectChain::Voice::setParameter(index, 1.0f, value);
}

EffectsBus::EffectsBus(InstrumentContext* instrument, const std::string& name) : ModuleRow(instrument, name) {}

EffectsBus::~EffectsBus()
{
    // The voices point at this bus and its buffer, so they go before the members do.
    delete exchangeVoiceManager(nullptr);
}

void EffectsBus::start()
{
    ParallelEffectChain::start();
    busBuffer.setBlockSize(static_cast<std::uint32_t>(std::max(getControlBlockSize(), 0)));
    busBuffer.setZeroLength(0, 0);
    busBuffer.setZeroLength(1, 0);
    busBuffer.clearChannel(0);
    busBuffer.clearChannel(1);
}

void EffectsBus::prepareBusBlock(float**, float**, int, int frames)
{
    for (int c = 0; c < 2; ++c)
    {
        busBuffer.setZeroLength(c, 0);
        busBuffer.clearChannel(c, static_cast<std::uint32_t>(std::max(frames, 0)));
        busBuffer.setZeroLength(c, static_cast<std::uint32_t>(std::max(frames, 0)));
    }
}

Tamber::IVoiceManager* EffectsBus::createVoiceManager()
{
    return makeVoiceManager<BusVoice>(this, getNumOutputs());
}

void EffectsBus::setProcessingLevel(std::uint8_t level)
{
    ParallelEffectChain::setProcessingLevel(level == 0 ? std::uint8_t{1} : level);
}

bool EffectsBus::stateFromParallelChain(EffectsBus* bus, const picojson::value& effects, const std::string& name)
{
    if (bus == nullptr)
        return false;
    picojson::object object;
    object["uid"] = picojson::value(name);
    object["fxs"] = effects;
    object["mods"] = picojson::value(picojson::array{});
    object["instanceName"] = picojson::value(name);
    picojson::value state(std::move(object));
    return bus->setState(state);
}

void EffectsBus::readOlderState(EffectsStack& effects, InstrumentContext* instrument, const picojson::value& buses)
{
    if (!buses.is<picojson::array>())
        return;
    const picojson::array& racks = buses.get<picojson::array>();
    // Each bus goes to the front, so three racks end up as Bus3, Bus2, Bus1, then the effects.
    for (std::size_t i = 0; i < racks.size(); ++i)
    {
        const std::string name = "Bus" + std::to_string(i + 1);
        if (auto* bus = dynamic_cast<EffectsBus*>(effects.addPluginToFront("@FxBus", name)))
        {
            bus->setInstrument(instrument);
            stateFromParallelChain(bus, racks[i], name);
        }
    }
}

} // namespace Znt
