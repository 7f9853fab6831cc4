#pragma once

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/testing/TestModules.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"

#include <memory>
#include <string>

namespace Znt::Testing {

// A stage for modules made by identifier, as presets make them, outside an engine: a
// stand-in instrument on a test project, with one rack per module kind. The module
// families to make must have attached their creators first. Fuzz targets,
// benchmarks and the module prints that run every row of the module table use it.
//
// Threads: the caller's, which becomes the UI thread.
class ModuleStage
{
public:
    /** A stage whose project's control block is controlBlockSize frames (the product's: 128). */
    explicit ModuleStage(int controlBlockSize = 128);
    /** Destroys every module still in a rack, as the instrument does at its end. */
    ~ModuleStage();

    ModuleStage(const ModuleStage&) = delete;
    ModuleStage& operator=(const ModuleStage&) = delete;

    /**
     * A started module of the row, under name in its kind's rack; the module that had
     * the name is destroyed first. Null when the row's kind made none.
     */
    ZntPlugin* add(const ModuleTableRow& row, const std::string& name);

    /**
     * Destroys every module in the racks, whatever names they took since (a state names
     * its module): the stage as it was made, for the next one.
     */
    void clear();

    /** How many modules the racks hold. */
    std::size_t moduleCount() const;

    /**
     * Sets the module playing at the global level when it supports it (else per voice,
     * with a note held): voices built, as a rack of a playing instrument has them.
     */
    static void play(ZntPlugin& module);

    ModuleEvents hub;
    TestProject project;
    std::unique_ptr<TestInstrument> instrument;

private:
    std::unique_ptr<EffectsStack> effects;
    std::unique_ptr<ModulatorsStack> modulators;
    std::unique_ptr<OscsStack> oscillators;
    std::unique_ptr<ZntUtilitiesStack> utilities;
    std::unique_ptr<ZntMidiPlayersStack> midiPlayers;
};

} // namespace Znt::Testing
