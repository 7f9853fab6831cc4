/*
 * Gives tests a small instrument whose behaviour can be worked out by hand. FakeInstrument owns
 * the modules by name and resolves them, and for a modulator it also reaches the link records.
 * Parameter answers depend only on the arguments, while edits and lookups stay public for tests to
 * inspect. A reference from add lasts until that name is removed or added again.
 */
#pragma once

// Small modules and an instrument for testing the host-parameter definitions: a
// module that records what it is told, a modulator with link records, and a lookup
// by name that counts its searches.

#include "engine/project/parameters/ParameterTargets.h"
#include "framework/modulation/ModulationLinkModel.h"
#include "framework/plugin/InternalPlugin.h"

#include <fmt/format.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ParameterTestModules {

class FakeModule : public Tamber::InternalPlugin
{
public:
    explicit FakeModule(const std::string& name, int parameters = 8)
        : Tamber::InternalPlugin(nullptr, nullptr, name), count(parameters)
    {
        // Runs after count is set, so getNumParameters already gives the right number if the base
        // class asks.
        setNumParameters(parameters);
    }

    std::string getPath() override { return "@Fake"; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::string getPluginName() override { return "Fake"; }
    int getNumParameters() override { return count; }
    std::string getParameterName(int index) override { return "Param" + std::to_string(index); }
    float getParameterDefaultValue(int index) override { return 0.1f * static_cast<float>(index); }
    int getParameterType(int index) override { return 10 + index; }
    // Index 2 at 0.5 shows as "p2=0.500".
    std::string getParameterDisplay(int index, float value) override { return fmt::format("p{}={:.3f}", index, value); }
    // Reads a leading number and gives 0 if there is none, so display text such as "p2=0.500" does
    // not parse back.
    float parseParameterValue(int, const std::string& text) override { return std::strtof(text.c_str(), nullptr); }
    // Begin and end share one list, so an edit of parameter 3 leaves "b3", "e3" in call order.
    void beginEdit(int index) override { edits.push_back("b" + std::to_string(index)); }
    void endEdit(int index) override { edits.push_back("e" + std::to_string(index)); }
    void parameterChanged(int, float) override {}
    void renderReplacing(float**, float**, int, int) noexcept override {}
    void renderAccumulating(float**, float**, int, int) noexcept override {}

    int count;
    std::vector<std::string> edits;
};

class FakeModulator : public FakeModule, public Znt::ModulatorLinks
{
public:
    FakeModulator(const std::string& name, int links) : FakeModule(name), records(static_cast<std::size_t>(links)) {}

    int getNumModulationLinks() override { return static_cast<int>(records.size()); }
    Tamber::ModulationLinkModel* getModulationLink(int index) override
    {
        // The index is not checked and has to be below getNumModulationLinks. The pointer stays
        // valid while records is not resized.
        return &records[static_cast<std::size_t>(index)];
    }

    std::vector<Tamber::ModulationLinkModel> records;
};

class FakeInstrument : public Znt::ParameterModuleResolver
{
public:
    template <class T, class... Args>
    T& add(const std::string& name, Args&&... args)
    {
        auto module = std::make_unique<T>(name, std::forward<Args>(args)...);
        // Taken before the pointer moves into the map; the module itself stays where it is on the
        // heap.
        T& reference = *module;
        modules[name] = std::move(module);
        return reference;
    }

    void remove(const std::string& name) { modules.erase(name); }

    Tamber::InternalPlugin* findModuleByName(const std::string& name) override
    {
        // Counted before the search, so names that are not found count too.
        ++lookups;
        const auto found = modules.find(name);
        return found != modules.end() ? found->second.get() : nullptr;
    }

    Znt::ModulatorLinks* getModulatorLinks(Tamber::InternalPlugin* module) override
    {
        // Casts across to the second base class, giving null for a plain FakeModule or a null
        // module.
        return dynamic_cast<Znt::ModulatorLinks*>(module);
    }

    std::map<std::string, std::unique_ptr<FakeModule>> modules;
    int lookups = 0;
};

} // namespace ParameterTestModules
