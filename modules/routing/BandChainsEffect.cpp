/*
 * Hosts a set of parallel effect chains inside one effect, one for each band it is given, and
 * passes life cycle, voice, MIDI and state calls on to them. The chains array owns the chains, and
 * bandRack refers to the same objects, so the rack is emptied before they are destroyed. Whether
 * the effect or its chains act first differs from call to call. Loading restores each chain from
 * the entry under its band's key, binds it to this effect again, and reads the effect's own state
 * last.
 */
#include "modules/routing/BandChainsEffect.h"

#include "engine/modules/context/ModuleEvents.h"
#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace Znt {

BandChainsEffect::BandChainsEffect(InstrumentContext* instrument, const std::string& name, std::span<const Band> names,
                                   int scratchChannels)
    : ZntEffect(instrument, name), bandRack(instrument, this), scratch(scratchChannels, 0)
{
    assert(names.size() <= static_cast<std::size_t>(maxBands));
    // An empty name made the registry draw a uid: the chains are named after that.
    const std::string prefix = name.empty() ? getUID() : name;
    // A constructor that throws does not get its destructor run, so the chains released into the
    // array so far must be destroyed here.
    try
    {
        // Where assert is compiled out, entries beyond maxBands are ignored.
        for (const Band& band : names.first(std::min(names.size(), static_cast<std::size_t>(maxBands))))
        {
            auto chain = std::make_unique<ParallelEffectChain>(instrument, prefix + band.suffix);
            chain->setParentModule(this);
            chain->setInstanceName(band.instanceName);
            const auto index = static_cast<std::size_t>(numBands);
            bands[index] = band;
            // Ownership moves to the array and the count rises before the rack is called, so if
            // addPlugin throws, destroyChains still reaches this chain.
            chains[index] = chain.release();
            ++numBands;
            bandRack.addPlugin(chains[index], true);
        }
    }
    catch (...)
    {
        destroyChains();
        throw;
    }
}

BandChainsEffect::~BandChainsEffect()
{
    // Normally beforeDestroy has taken the chains already; an effect deleted without
    // it must not leave them behind. Its voices hold the chains' voices: they go first.
    delete exchangeVoiceManager(nullptr);
    destroyChains();
}

void BandChainsEffect::destroyChains() noexcept
{
    bandRack.removeAllPlugins(false);
    for (int b = 0; b < numBands; ++b)
    {
        const auto index = static_cast<std::size_t>(b);
        if (chains[index] != nullptr)
            chains[index]->destroy();
        // Makes a second call harmless: after beforeDestroy, the destructor comes through here
        // again and finds only null slots. numBands keeps its value, so loops over the bands have
        // to expect null.
        chains[index] = nullptr;
    }
}

// Life cycle -------------------------------------------------------------------------------------------------

void BandChainsEffect::beforeDestroy()
{
    delete exchangeVoiceManager(nullptr);
    destroyChains();
    ZntEffect::beforeDestroy();
}

void BandChainsEffect::start()
{
    // The clamp comes before the cast, since -1 would turn into 4294967295. The scratch buffer
    // gets its size before anything starts.
    scratch.setBlockSize(static_cast<std::uint32_t>(std::max(getControlBlockSize(), 0)));
    forEachChain([](ParallelEffectChain* chain) { chain->start(); });
    ZntEffect::start();
}

void BandChainsEffect::stop()
{
    // The reverse of start: the effect stops first, while its chains are still running.
    ZntEffect::stop();
    forEachChain([](ParallelEffectChain* chain) { chain->stop(); });
}

void BandChainsEffect::suspend()
{
    ZntEffect::suspend();
    forEachChain([](ParallelEffectChain* chain) { chain->suspend(); });
}

void BandChainsEffect::resume()
{
    ZntEffect::resume();
    forEachChain([](ParallelEffectChain* chain) { chain->resume(); });
}

void BandChainsEffect::resetAllVoices() noexcept
{
    ZntEffect::resetAllVoices();
    forEachChain([](ParallelEffectChain* chain) { chain->resetAllVoices(); });
}

void BandChainsEffect::controlBlockTick()
{
    forEachChain([](ParallelEffectChain* chain) { chain->controlBlockTick(); });
    ZntEffect::controlBlockTick();
}

void BandChainsEffect::setLayer(LayerContext* owner)
{
    ZntEffect::setLayer(owner);
    forEachChain([owner](ParallelEffectChain* chain) { chain->setLayer(owner); });
}

void BandChainsEffect::setInstrument(InstrumentContext* owner)
{
    forEachChain([owner](ParallelEffectChain* chain) { chain->setInstrument(owner); });
    ZntEffect::setInstrument(owner);
}

void BandChainsEffect::stopAllVoices(bool deferred)
{
    ZntEffect::stopAllVoices(deferred);
    forEachChain([deferred](ParallelEffectChain* chain) { chain->stopAllVoices(deferred); });
}

void BandChainsEffect::setProcessingLevel(std::uint8_t level)
{
    forEachChain([level](ParallelEffectChain* chain) { chain->setProcessingLevel(level); });
    ZntEffect::setProcessingLevel(level);
}

void BandChainsEffect::rebuildVoices(bool notify, bool restart)
{
    // Neither the effect nor a chain may restart on its own here. The global voices start once, at
    // the end, when all of them have been rebuilt.
    ZntEffect::rebuildVoices(notify, false);
    forEachChain([notify](ParallelEffectChain* chain) { chain->rebuildVoices(notify, false); });
    if (restart)
        startGlobalVoice();
}

void BandChainsEffect::startGlobalVoice()
{
    ZntEffect::startGlobalVoice();
    forEachChain([](ParallelEffectChain* chain) { chain->startGlobalVoice(); });
}

void BandChainsEffect::setSealed(bool state)
{
    ZntEffect::setSealed(state);
    forEachChain([state](ParallelEffectChain* chain) { chain->setSealed(state); });
}

void BandChainsEffect::cachePresetParameters(int pass)
{
    forEachChain([pass](ParallelEffectChain* chain) { chain->cachePresetParameters(pass); });
    ZntEffect::cachePresetParameters(pass);
}

void BandChainsEffect::processMidiMessage(const std::uint8_t* message)
{
    forEachChain([message](ParallelEffectChain* chain) { chain->processMidiMessage(message); });
    ZntEffect::processMidiMessage(message);
}

// State ---------------------------------------------------------------------------------------------------------

void BandChainsEffect::writeState(picojson::value& out, bool omitSelf)
{
    ZntEffect::writeState(out, omitSelf);
    if (!out.is<picojson::object>())
        return;
    picojson::object& object = out.get<picojson::object>();
    for (int b = 0; b < numBands; ++b)
    {
        // A missing chain writes no entry, and readBandStates counts that band as failed.
        ParallelEffectChain* chain = chains[static_cast<std::size_t>(b)];
        if (chain == nullptr)
            continue;
        picojson::value state{picojson::object{}};
        chain->getState(state);
        object[bands[static_cast<std::size_t>(b)].key] = std::move(state);
    }
}

bool BandChainsEffect::readState(picojson::value& in, bool fullState)
{
    if (fullState)
        return readBandStates(in, true);

    // Applied as a copy: the chains and their children must not take the uids of the
    // module the state came from, which may still exist.
    picojson::value copy = in;
    updateUids(copy);
    const bool ok = readBandStates(copy, false);
    // The parameters are cached once the chains and the effect have their new values, pass 0
    // before pass 1.
    cachePresetParameters(0);
    cachePresetParameters(1);
    return ok;
}

bool BandChainsEffect::readBandStates(picojson::value& state, bool asStored)
{
    const LoadingStateScope loading(*this);

    // The removals are announced for all chains before any is loaded, because setState can replace
    // the uid that listeners know.
    if (ModuleEvents* hub = getModuleEvents())
        for (int b = 0; b < numBands; ++b)
            if (ParallelEffectChain* chain = chains[static_cast<std::size_t>(b)])
                hub->moduleRemoved.fire(chain->getUID());

    // One failed band does not end the loading; the others are still restored, and the result is
    // false.
    bool ok = true;
    for (int b = 0; b < numBands; ++b)
    {
        ParallelEffectChain* chain = chains[static_cast<std::size_t>(b)];
        if (chain == nullptr)
        {
            ok = false;
            continue;
        }
        const picojson::value* saved = Tamber::Json::member(state, bands[static_cast<std::size_t>(b)].key);
        if (saved != nullptr && saved->is<picojson::object>())
        {
            picojson::value bandState = *saved;
            // setState stands to the left of the && so that it runs even when an earlier band has
            // failed. The base call in the return statement is placed first for the same reason.
            ok = chain->setState(bandState) && ok;
        }
        else
        {
            ok = false;
        }
        // A chain without a saved entry is adopted too.
        adopt(chain);
    }
    return ZntEffect::readState(state, asStored) && ok;
}

// Ties a chain to this effect's parent link, layer and instrument after a load. The level is
// passed on only if this effect has one and the chain's differs; with levelNotSet the chain keeps
// its own.
void BandChainsEffect::adopt(ParallelEffectChain* chain)
{
    chain->setParentModule(this);
    chain->setLayer(layer);
    chain->setInstrument(instrument);
    // A chain's saved level is the level of the effect it was saved in; under this
    // one it must run at this one's, or a global chain would be shared by every note.
    if (processingLevel != levelNotSet && chain->getProcessingLevel() != processingLevel)
        chain->setProcessingLevel(processingLevel);
}

} // namespace Znt
