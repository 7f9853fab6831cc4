// Module and program states of every built module, as presets, host chunks and
// module copies carry them: a state object applied to a module (its module state,
// setState) or its program state (the preset form, readState) must be applied or
// refused without a crash; the module then plays without a non-finite sample, and
// what it writes reads back to the same text, naming nothing as left out.
//
// The module is the built row the state's "path" names, as a preset picks it; where it
// names none, the first input byte picks one among the built rows of the module table
// (so that a seed keeps reaching its module as rows join the table, and a state can
// still meet a module it was not written for). The second byte picks the door (even:
// program state, odd: module state); the rest is the JSON text. Every input starts from
// the same stage, its racks empty: a module that took another name from its state is
// destroyed after its input as any other, so that a long run does not pile them up.
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/ModuleStage.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "modules/all/ModuleFamilies.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace Znt;

// Every built row of the module table, made on one stage for the whole run.
struct Modules
{
    Modules()
    {
        // One voice is all a global module plays, and the pool of a module with long
        // delay lines is what making it costs.
        stage.project.maxPolyphony = 1;
        stage.project.polyphonyScaling = 1;
        registerModuleFamilies(*PluginFactory::getInstance());
        for (const ModuleTableRow& row : moduleTable())
            if (PluginFactory::getInstance()->hasCreator(row))
                rows.push_back(&row);
    }

    /** The row whose identifier the state's "path" names, else the one pick chooses. */
    const ModuleTableRow& rowFor(const picojson::value& state, std::uint8_t pick) const
    {
        const std::string path = Tamber::Json::stringOr(state, "path");
        for (const ModuleTableRow* row : rows)
            if (!path.empty() && row->info.id == path)
                return *row;
        return *rows[pick % rows.size()];
    }

    /** Blocks of a sine through the module at the level its state left it on; aborts on a non-finite sample. */
    void play(ZntPlugin& module)
    {
        const std::uint8_t level = module.getProcessingLevel();
        if (!module.isProcessingLevelSupported(level))
            return;
        module.setProcessingLevel(level);
        module.rebuildVoices(false, true);
        if (level == 0)
            module.noteOn(0, 60, 100);
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                left[i] = right[i] = 0.5f * std::sin(0.0627f * static_cast<float>(block * blockSize + i));
            module.controlBlockTick();
            module.renderReplacing(channels, channels, 0, blockSize);
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    std::abort();
        }
    }

    static constexpr int blockSize = 32;
    Testing::ModuleStage stage{blockSize};
    std::vector<const ModuleTableRow*> rows;
    float left[blockSize] = {};
    float right[blockSize] = {};
    float* channels[2] = {left, right};
};

// A module's state in one door, as JSON.
picojson::value stateOf(ZntPlugin& module, bool programState)
{
    picojson::value state{picojson::object{}};
    if (programState)
        module.writeState(state, true);
    else
        module.getState(state);
    return state;
}

// The state as text without the names modules go by: a container that reads a state
// while its old children still hold their names gives the new ones fresh names (and
// its links follow), so names are no part of what must read back.
std::string comparable(picojson::value state)
{
    Tamber::Serializable::updateValueForKeys(state, {"uid", "self", "mainEnv"},
                                             [](std::string& value) { value.clear(); });
    return Tamber::JsonValueSerializer::toString(state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A module's state is a few kilobytes; 64 KiB leaves room for deep nesting.
    if (size < 2 || size > 64 * 1024)
        return 0;
    static Modules* const modules = new Modules();
    picojson::value state;
    const bool parsed =
        Tamber::parseJson(state, std::string(reinterpret_cast<const char*>(data) + 2, size - 2)).empty();
    ZntPlugin* module = modules->stage.add(modules->rowFor(state, data[0]), "Fuzzed");
    if (module == nullptr)
        std::abort(); // every built row makes its module
    if (modules->stage.moduleCount() != 1)
        std::abort(); // an earlier input's module outlived it
    const bool programState = data[1] % 2 == 0;

    if (parsed)
    {
        if (programState)
            module->readState(state, true);
        else
            module->setState(state);
    }
    // What the module writes reads back to the same state once it has read itself:
    // the first reading may settle values that follow others (the matrix reverb's
    // levels follow its "Dry/Wet" and ignore their own stored values), the second
    // must change nothing but names.
    const auto writeAndRead = [&] {
        picojson::value written = stateOf(*module, programState);
        const std::string text = Tamber::JsonValueSerializer::toString(written);
        if (programState)
            module->setStateFromString(text);
        else
            module->setState(written);
        return text;
    };
    writeAndRead();
    picojson::value settled;
    Tamber::parseJson(settled, writeAndRead());
    if (comparable(stateOf(*module, programState)) != comparable(settled))
        std::abort();
    // What the module writes of itself, given to a fresh module of its row in a state
    // being applied (as a load makes its modules anew), is no damage.
    Testing::TestInstrument& instrument = *modules->stage.instrument;
    picojson::value own = stateOf(*module, false);
    modules->stage.clear();
    module = modules->stage.add(modules->rowFor(state, data[0]), "Fuzzed");
    instrument.unusableMembers.clear();
    instrument.setSettingState(true);
    picojson::value copy = own;
    module->setState(copy);
    module->reportWhatItCouldNotTake(own);
    instrument.setSettingState(false);
    if (!instrument.unusableMembers.empty())
    {
        std::fprintf(stderr, "named as left out: %s\n", instrument.unusableMembers.front().c_str());
        std::abort();
    }
    modules->play(*module);
    modules->stage.clear();
    return 0;
}
