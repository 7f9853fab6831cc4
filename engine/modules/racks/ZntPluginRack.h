#pragma once

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/racks/InternalPluginRack.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"

#include <string>
#include <type_traits>

namespace Znt {

class ZntOsc;
class ZntEffect;
class ZntModulator;
class ZntUtility;
class ZntMidiPlayer;

/** The kind of module a rack of T holds. */
template <class T>
constexpr ModuleKind rackKind()
{
    if constexpr (std::is_same_v<T, ZntOsc>)
        return ModuleKind::Oscillator;
    else if constexpr (std::is_same_v<T, ZntEffect>)
        return ModuleKind::Effect;
    else if constexpr (std::is_same_v<T, ZntModulator>)
        return ModuleKind::Modulator;
    else if constexpr (std::is_same_v<T, ZntUtility>)
        return ModuleKind::Utility;
    else
        return ModuleKind::MidiPlayer;
}

// The engine's rack of modules of kind T: it makes its modules through the kind's
// factory, for its instrument, and knows the object that holds it (a layer, the
// instrument or a container module).
template <class T>
class ZntPluginRack : public Tamber::InternalPluginRack<T>
{
public:
    /** An empty rack of instrument's, held by owner. */
    ZntPluginRack(InstrumentContext* rackInstrument, void* rackOwner)
        : Tamber::InternalPluginRack<T>(rackInstrument != nullptr ? rackInstrument->getModuleEvents() : nullptr),
          owner(rackOwner), instrument(rackInstrument)
    {
    }

    /**
     * A new module of the identifier from the kind's factory, started and at its
     * default processing level, not in the list; null for an identifier the factory
     * cannot make, which the instrument hears of (it names those a state held): as a
     * module in the wrong list when it is one of another kind that the engine makes.
     */
    T* createPlugin(const std::string& id, const std::string& name) override
    {
        T* module = Tamber::GlobalPluginFactory<T>::getInstance()->createPlugin(id, instrument, name);
        if (module == nullptr)
        {
            if (instrument == nullptr)
                return nullptr;
            const ModuleTableRow* row = findModuleRow(id);
            if (row != nullptr && row->kind != rackKind<T>() && PluginFactory::getInstance()->hasCreator(*row))
                instrument->reportUnusableMember(
                    (name.empty() ? std::string("a module") : "the module \"" + name + "\"") + " in the wrong list (" +
                    id + " is " + moduleKindName(row->kind) + ", not " + moduleKindName(rackKind<T>()) + ")");
            else
                instrument->reportUnknownModule(id);
            return nullptr;
        }
        module->start();
        module->setProcessingLevel(module->getDefaultProcessingLevel());
        return module;
    }

    /** An entry of a state left out for its form: the instrument hears of it (it names those a state held). */
    void entryLeftOut(const std::string& what) override
    {
        if (instrument != nullptr)
            instrument->reportUnusableMember(what);
    }

    /**
     * An entry taken: the module tells the instrument when its uid went to another module.
     * What else of the entry it did not take is named once the whole state is taken
     * (reportWhatItCouldNotTake), its links made.
     */
    void entryTaken(T* module, const picojson::value& state) override { module->reportItsUidGone(state); }

    /** The object that holds the rack. */
    void* getOwner() const noexcept { return owner; }

    /** The instrument the rack makes its modules for. */
    InstrumentContext* getInstrument() const noexcept { return instrument; }

protected:
    void* owner;
    InstrumentContext* instrument;
};

} // namespace Znt
