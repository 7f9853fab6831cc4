#include "engine/modules/testing/ModuleStage.h"

#include "platform/UiThread.h"

namespace Znt::Testing {

namespace {

template <class Rack>
void destroyAll(Rack& rack)
{
    rack.forEach([](auto* module) { module->destroy(); });
}

// The namesake goes first: a rack that replaces a module in place waits for a fresh
// time-stamped name for the old one, up to a second per module.
template <class Rack>
ZntPlugin* addTo(Rack& rack, const std::string& id, const std::string& name)
{
    if (auto* namesake = rack.detachPlugin(name))
        namesake->destroy();
    return rack.addPlugin(id, name);
}

} // namespace

ModuleStage::ModuleStage(int controlBlockSize)
{
    Platform::UiThread::setCurrent();
    // Must be set before start(), which sizes the render buffers from it; changing the field later
    // leaves those buffers as they are until start() runs again.
    project.controlBlockSize = controlBlockSize;
    instrument = std::make_unique<TestInstrument>(&hub, &project);
    instrument->start();
    effects = std::make_unique<EffectsStack>(instrument.get(), nullptr);
    modulators = std::make_unique<ModulatorsStack>(instrument.get(), nullptr);
    oscillators = std::make_unique<OscsStack>(instrument.get(), nullptr);
    utilities = std::make_unique<ZntUtilitiesStack>(instrument.get(), nullptr);
    midiPlayers = std::make_unique<ZntMidiPlayersStack>(instrument.get(), nullptr);
}

ModuleStage::~ModuleStage()
{
    destroyAll(*effects);
    destroyAll(*modulators);
    destroyAll(*oscillators);
    destroyAll(*utilities);
    destroyAll(*midiPlayers);
}

ZntPlugin* ModuleStage::add(const ModuleTableRow& row, const std::string& name)
{
    switch (row.kind)
    {
    case ModuleKind::Effect: return addTo(*effects, row.info.id, name);
    case ModuleKind::Modulator: return addTo(*modulators, row.info.id, name);
    case ModuleKind::Oscillator: return addTo(*oscillators, row.info.id, name);
    case ModuleKind::Utility: return addTo(*utilities, row.info.id, name);
    case ModuleKind::MidiPlayer: return addTo(*midiPlayers, row.info.id, name);
    }
    // Reached only by a kind value that matches none of the cases above.
    return nullptr;
}

void ModuleStage::clear()
{
    effects->removeAllPlugins(true);
    modulators->removeAllPlugins(true);
    oscillators->removeAllPlugins(true);
    utilities->removeAllPlugins(true);
    midiPlayers->removeAllPlugins(true);
}

std::size_t ModuleStage::moduleCount() const
{
    return effects->size() + modulators->size() + oscillators->size() + utilities->size() + midiPlayers->size();
}

void ModuleStage::play(ZntPlugin& module)
{
    // The level is chosen first, then the voices are built for it. The note comes last so that it
    // reaches the rebuilt voices; a module playing at level 1 gets none.
    const std::uint8_t level = module.isProcessingLevelSupported(1) ? 1 : 0;
    module.setProcessingLevel(level);
    module.rebuildVoices(false, true);
    if (level == 0)
        module.noteOn(0, 60, 100);
}

} // namespace Znt::Testing
