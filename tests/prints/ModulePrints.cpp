/*
 * Renders modules and library instruments under fixed conditions, so that the same code gives the
 * same samples on each run. allPrints registers what can be rendered and pairs each identifier
 * with a closure; calling the closure runs renderModule or renderInstrument. Both reset the random
 * sources first, build a fresh module or instrument, feed it a fixed stimulus and gather the
 * output block by block. An empty PrintRender means that nothing could be made. The file helpers
 * at the end serve the digest writers.
 */
#include "tests/prints/ModulePrints.h"

#include "dspblocks/random/RandomSources.h"
#include "dspblocks/random/RandomState.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/ModuleStage.h"
#include "modules/all/ModuleFamilies.h"
#include "tests/prints/GrantEverything.h"
#include "tests/prints/InstrumentPatchHost.h"
#include "tests/prints/ModuleMidiPlayback.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace ModulePrints {

namespace {

constexpr int blockSize = 512;
// Must divide blockSize: 512 / 128 gives 4 ticks per block, and the render loop steps through the
// block by this amount.
constexpr int controlBlock = 128;
// A module plays two such phases, 80 blocks or 40960 frames per channel, with its parameters moved
// between them.
constexpr int blocksPerPhase = 40;
constexpr int instrumentBlocks = 80;

PrintRender emptyRender(int outputs)
{
    PrintRender render;
    render.blockSize = blockSize;
    render.ticksPerBlock = blockSize / controlBlock;
    render.outputs = outputs;
    return render;
}

// Runs before the module or instrument is made, so random numbers drawn while it is built repeat
// as well. Without it a second render in the same process would go on from where the first left
// the generators, and the bitwise comparison of two renders would lose its meaning.
void seedRandomSources()
{
    Tamber::randomState.store(Tamber::randomSeed, std::memory_order_relaxed);
    Fenn::Q7M::RandomDetail::threadState = {Fenn::Q7M::seededRandomState(20261219u), true};
}

} // namespace

PrintRender renderModule(const Znt::ModuleTableRow& row)
{
    seedRandomSources();
    Znt::Testing::ModuleStage stage(controlBlock);
    Znt::ZntPlugin* module = stage.add(row, "Print");
    if (module == nullptr)
        return {};
    Znt::Testing::ModuleStage::play(*module);
    auto* player = dynamic_cast<Znt::ZntMidiPlayer*>(module);
    auto* modulator = dynamic_cast<Znt::ZntModulator*>(module);
    // Outputs stays 0 for a module that is not a modulator, so the loop that reads modulator below
    // does not run when the pointer is null.
    PrintRender render = emptyRender(modulator != nullptr ? modulator->getNumModulationOutputs() : 0);

    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> left(blockSize), right(blockSize);
    for (int b = 0; b < 2 * blocksPerPhase; ++b)
    {
        // Moves each parameter past the common ones by 0.2 towards the other half: 0.3 becomes 0.5
        // and 0.7 becomes 0.5, so a value between 0 and 1 stays there. The second phase thus shows
        // how the module sounds after a change while playing.
        if (b == blocksPerPhase)
            for (int p = Znt::ZntPlugin::NumCommonParameters; p < module->getNumParameters(); ++p)
            {
                const float value = module->getParameter(p);
                module->setParameter(p, value < 0.5f ? value + 0.2f : value - 0.2f);
            }
        // The block number runs on through both phases, so chords start at blocks 0 and 43 and are
        // released at 21 and 64.
        if (player != nullptr)
            ModuleMidiPlayback::playMidi(*player, b, blockSize);
        // Fresh noise is needed for each block because the module renders in place and leaves its
        // output in these buffers. Left and right draw in turn from one generator, so changing the
        // order changes every print.
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<std::size_t>(i)] = uniform(random);
            right[static_cast<std::size_t>(i)] = uniform(random);
        }
        float* channels[2] = {left.data(), right.data()};
        for (int offset = 0; offset < blockSize; offset += controlBlock)
        {
            // The tick comes before the 128 frames it governs, and the modulator outputs are read
            // after them. Modulation is therefore stored tick by tick, with all outputs of one
            // tick side by side.
            module->controlBlockTick();
            module->renderReplacing(channels, channels, offset, controlBlock);
            for (int o = 0; o < render.outputs; ++o)
                render.modulation.push_back(modulator->getModulatorOutput(o));
        }
        render.left.insert(render.left.end(), left.begin(), left.end());
        render.right.insert(render.right.end(), right.begin(), right.end());
    }
    return render;
}

PrintRender renderInstrument(const char* type)
{
    using namespace Fenn::Q7M;
    seedRandomSources();
    InstrumentPatchHost host(44100.0f, blockSize, std::size_t{1} << 17); // room for the largest voice
    Q7Patch& patch = *host.patch;
    const std::string text = std::string("<Q7Part Type=\"") + type + "\"></Q7Part>";
    if (!patch.insertPart(0, text.c_str(), static_cast<std::int32_t>(text.size())))
        return {};
    patch.tempoChanged(0);
    kxDSP* instrument = patch.getPartDSP(0);
    if (instrument == nullptr)
        return {};
    GrantEverything listener;
    instrument->setListener(&listener);
    instrument->setStreamInfo(&host.stream);

    PrintRender render = emptyRender(0);
    std::vector<float> left(blockSize), right(blockSize);
    float* outputs[2] = {left.data(), right.data()};
    // Sends four notes a fourth apart, 48, 53, 58 and 63, all on or all off.
    const auto notes = [&](bool on) {
        for (int v = 0; v < 4; ++v)
        {
            Q7MidiRecord record;
            record.type = on ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
            record.data1 = static_cast<std::uint8_t>(48 + 5 * v);
            record.data2 = on ? 100 : 0;
            if (on)
                record.payload.noteOn = {0, 0.0f, 1.0f};
            instrument->midiEvent(&record);
        }
    };
    // Block 0 runs before any note, the notes sound from block 1 to 59, and blocks 60 to 79 catch
    // the release.
    for (int b = 0; b < instrumentBlocks; ++b)
    {
        if (b == 1)
            notes(true);
        if (b == 60)
            notes(false);
        // The same buffers are input and output, so without clearing them the previous block would
        // be fed back in. The flags are passed by address and are set anew for the same reason.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        instrument->process(outputs, outputs, blockSize, &flags, 0);
        render.left.insert(render.left.end(), left.begin(), left.end());
        render.right.insert(render.right.end(), right.begin(), right.end());
    }
    // The listener is a local destroyed before host, so it is detached while the instrument still
    // exists.
    instrument->setListener(nullptr);
    return render;
}

std::vector<Print> allPrints()
{
    Znt::PluginFactory& factory = *Znt::PluginFactory::getInstance();
    Znt::registerModuleFamilies(factory);
    Fenn::Q7M::registerLibraryInstruments(Fenn::Q7M::Q7Registry::shared());
    std::vector<Print> prints;
    // The closure refers to the table's row and does not copy it, so the table must outlive the
    // prints.
    for (const Znt::ModuleTableRow& row : Znt::moduleTable())
        if (factory.hasCreator(row))
            prints.push_back({row.info.id, [&row] { return renderModule(row); }});
    // Rows without a create function or of another kind are skipped. The prefix keeps these
    // identifiers apart from those of the modules.
    for (const Fenn::Q7M::Q7Registry::Row& row : Fenn::Q7M::Q7Registry::shared().rows())
        if (row.create != nullptr &&
            (row.kind == Fenn::Q7M::Q7Registry::Instrument || row.kind == Fenn::Q7M::Q7Registry::MidiEffect))
            prints.push_back(
                {std::string("instrument_") + row.name, [name = row.name] { return renderInstrument(name); }});
    return prints;
}

std::string fileStem(const std::string& id)
{
    std::string name;
    // The cast matters because isalnum is undefined for negative char values. The mapping is not
    // one to one: "a.b" and "a b" both become "a_b".
    for (const char c : id)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-') ? c : '_';
    return name;
}

bool writeFile(const std::string& path, const std::string& bytes, std::string& error)
{
    // Sits beside the target, so the rename stays within one folder and the old file remains whole
    // until the new one is complete.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the check that follows also catches a write that failed
        // late, as well as a failed open.
        out.close();
        if (!out)
        {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code failure;
    std::filesystem::rename(temporary, path, failure);
    if (failure)
    {
        // The message is built first because remove reuses the same error code and would overwrite
        // the reason.
        error = "cannot rename " + temporary + " to " + path + ": " + failure.message();
        std::filesystem::remove(temporary, failure);
        return false;
    }
    return true;
}

} // namespace ModulePrints
