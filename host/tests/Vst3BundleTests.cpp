// The built bundle as a host meets it: loaded headless through JUCE's VST3 hosting,
// in this process, with the engine that the bundle links in. The engine reads a small
// product archive, or the demo product's, packed with the project's packer when the
// tests start, from the data folder $VANTOR_FX_DATA_DIR names.

#include "host/adapter/FxbBlock.h"
#include "host/adapter/IStateReport.h"
#include "host/tests/BundleFixture.h"
#include "tests/support/EngineStateIn.h"
#include "tools/render/HostState.h"
#include "tools/validate/HostListener.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using BundleTest::bundleBinary;
using BundleTest::bundleFolder;
using BundleTest::DataFolders;

void fillWithSine(juce::AudioBuffer<float>& buffer, double sampleRate, int64_t startSample)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double phase =
                juce::MathConstants<double>::twoPi * 440.0 * static_cast<double>(startSample + i) / sampleRate;
            buffer.setSample(channel, i, static_cast<float>(0.5 * std::sin(phase + channel)));
        }
}

class Vst3BundleTest : public testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load(double sampleRate, int blockSize)
    {
        return BundleTest::loadBundle(format, sampleRate, blockSize);
    }

    juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName(64) == name)
                return parameter;
        return nullptr;
    }

    juce::VST3PluginFormat format;
};

TEST_F(Vst3BundleTest, TheBundleExportsTheThreeVst3EntryPointsAndNothingOfItsOwn)
{
    void* module = dlopen(bundleBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    for (const char* entryPoint : {"GetPluginFactory", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(dlsym(module, entryPoint), nullptr) << entryPoint;
    EXPECT_EQ(dlsym(module, "createPluginFilter"), nullptr) << "the client's factory stays inside";
    dlclose(module);
}

TEST_F(Vst3BundleTest, TheBundleHoldsOneEffectClassNamedVantorFx)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, bundleFolder().getFullPathName());

    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0]->name, "Vantor FX");
    EXPECT_EQ(types[0]->manufacturerName, "Lumenwave");
    EXPECT_FALSE(types[0]->isInstrument);
    EXPECT_EQ(types[0]->numInputChannels, 2);
    EXPECT_EQ(types[0]->numOutputChannels, 2);
}

TEST_F(Vst3BundleTest, TheProductsEffectChainPassesStereoBlocksAtEveryRateAndBlockSize)
{
    for (const double sampleRate : {44100.0, 48000.0, 96000.0})
    {
        auto instance = load(sampleRate, 512);
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(instance->acceptsMidi());
        EXPECT_TRUE(instance->producesMidi());
        for (const int blockSize : {1, 2, 3, 16, 100, 511, 512, 1024, 2049, 4096})
        {
            SCOPED_TRACE(juce::String(sampleRate) + " Hz, " + juce::String(blockSize) + " samples");
            instance->prepareToPlay(sampleRate, blockSize);
            int64_t position = 0;
            // The engine's gains glide to their values from silence: the first tenth
            // of a second settles them.
            while (position < static_cast<int64_t>(sampleRate / 10))
            {
                juce::AudioBuffer<float> buffer(2, blockSize);
                fillWithSine(buffer, sampleRate, position);
                juce::MidiBuffer midi;
                instance->processBlock(buffer, midi);
                position += blockSize;
            }
            for (int block = 0; block < 3; ++block)
            {
                juce::AudioBuffer<float> buffer(2, blockSize);
                fillWithSine(buffer, sampleRate, position);
                juce::AudioBuffer<float> expected(buffer);
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), blockSize - 1);

                instance->processBlock(buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        ASSERT_NEAR(buffer.getSample(channel, i), expected.getSample(channel, i), 1e-5f)
                            << channel << ":" << i;
                EXPECT_EQ(midi.getNumEvents(), 0) << "the engine sends no MIDI unless its scripts ask";
                position += blockSize;
            }
            instance->releaseResources();
        }
    }
}

TEST_F(Vst3BundleTest, AStateRestoredIntoASecondInstanceGivesIdenticalOutput)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto first = load(sampleRate, blockSize);
    auto second = load(sampleRate, blockSize);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->prepareToPlay(sampleRate, blockSize);
    second->prepareToPlay(sampleRate, blockSize);

    auto* gain = parameterNamed(*first, "Output");
    ASSERT_NE(gain, nullptr);
    gain->setValueNotifyingHost(0.2f);
    juce::AudioBuffer<float> warmUp(2, blockSize);
    juce::MidiBuffer midi;
    warmUp.clear();
    first->processBlock(warmUp, midi);

    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    // Both glide to the restored values over the same tenth of a second of input.
    int64_t position = 0;
    juce::AudioBuffer<float> input(2, blockSize);
    juce::AudioBuffer<float> fromFirst(2, blockSize);
    juce::AudioBuffer<float> fromSecond(2, blockSize);
    for (; position <= static_cast<int64_t>(sampleRate / 10); position += blockSize)
    {
        fillWithSine(input, sampleRate, position);
        fromFirst.makeCopyOf(input);
        fromSecond.makeCopyOf(input);
        first->processBlock(fromFirst, midi);
        second->processBlock(fromSecond, midi);
    }

    bool changedByGain = false;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_NEAR(fromFirst.getSample(channel, i), fromSecond.getSample(channel, i), 1e-6f)
                << channel << ":" << i;
            changedByGain =
                changedByGain || std::abs(fromFirst.getSample(channel, i) - input.getSample(channel, i)) > 1e-3f;
        }
    EXPECT_TRUE(changedByGain) << "the restored state is not the default one";
}

TEST_F(Vst3BundleTest, WithoutAnArchiveTheEngineLoadsAndStaysSilent)
{
    DataFolders::use(DataFolders::empty);
    auto instance = load(48000.0, 256);
    DataFolders::use(DataFolders::product);
    ASSERT_NE(instance, nullptr) << "a missing archive is reported, not a crash";
    instance->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    fillWithSine(buffer, 48000.0, 0);
    juce::MidiBuffer midi;
    instance->processBlock(buffer, midi);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(buffer.getSample(channel, i), 0.0f) << channel << ":" << i;

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    instance->releaseResources();
}

// The demo product's presets as a host meets them: whatever the host moved before, a
// restored state, a program change and a preset load leave every host parameter at
// the value the state or preset gives it.
class Vst3BundleDemoTest : public Vst3BundleTest
{
protected:
    void SetUp() override { DataFolders::use(DataFolders::demo); }
    void TearDown() override { DataFolders::use(DataFolders::product); }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    // One engine parameter of the demo product as its parameter list describes it.
    struct ParameterInfo
    {
        juce::String id;                   ///< its "id"
        std::vector<juce::String> modules; ///< the modules its targets name
        float defaultValue = 0.0f;         ///< its "d", else 0
    };

    /** The index of the row of that id; a list without it fails the test. */
    static size_t indexOf(const std::vector<ParameterInfo>& infos, const char* id)
    {
        const auto found =
            std::find_if(infos.begin(), infos.end(), [id](const ParameterInfo& info) { return info.id == id; });
        EXPECT_NE(found, infos.end()) << id;
        return found != infos.end() ? static_cast<size_t>(found - infos.begin()) : 0;
    }

    static juce::var readJson(const juce::File& file)
    {
        juce::var parsed;
        EXPECT_TRUE(juce::JSON::parse(file.loadFileAsString(), parsed).wasOk()) << file.getFullPathName();
        return parsed;
    }

    static juce::File demoFolder() { return juce::File(VANTOR_BUNDLE_DEMO); }

    /** The demo product's parameters, in index order. */
    static std::vector<ParameterInfo> parameterInfos()
    {
        std::vector<ParameterInfo> infos;
        const juce::var list = readJson(demoFolder().getChildFile("parameters.json"));
        for (int i = 0; i < list.size(); ++i)
        {
            ParameterInfo info;
            info.id = list[i]["id"].toString();
            const juce::var targets = list[i]["m"];
            if (targets.isArray())
                for (int t = 0; t < targets.size(); ++t)
                    info.modules.push_back(targets[t]["t"].toString());
            else if (targets.isObject())
                info.modules.push_back(targets["t"].toString());
            if (list[i].hasProperty("d"))
                info.defaultValue = static_cast<float>(static_cast<double>(list[i]["d"]));
            infos.push_back(info);
        }
        return infos;
    }

    /** Every module uid anywhere in a preset. */
    static void collectUids(const juce::var& value, juce::StringArray& uids)
    {
        if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
            {
                if (property.name.toString() == "uid" && property.value.isString())
                    uids.addIfNotAlreadyThere(property.value.toString());
                collectUids(property.value, uids);
            }
        else if (auto* array = value.getArray())
            for (const auto& element : *array)
                collectUids(element, uids);
    }

    /** The demo presets' names, in file-name order. */
    static std::vector<juce::String> presets()
    {
        auto files = demoFolder().getChildFile("presets").findChildFiles(juce::File::findFiles, false, "*.zntp");
        files.sort();
        std::vector<juce::String> names;
        for (const auto& file : files)
            names.push_back(file.getFileNameWithoutExtension());
        return names;
    }

    /** For each parameter, whether a module of the preset takes it. */
    static std::vector<bool> heldBy(const juce::String& preset, const std::vector<ParameterInfo>& infos)
    {
        juce::StringArray uids;
        collectUids(readJson(demoFolder().getChildFile("presets").getChildFile(preset + ".zntp")), uids);
        std::vector<bool> held;
        for (const auto& info : infos)
            held.push_back(std::any_of(info.modules.begin(), info.modules.end(),
                                       [&](const juce::String& module) { return uids.contains(module); }));
        return held;
    }

    /** A host state whose component is a bank around engineState, as a host keeps one. */
    static juce::MemoryBlock hostStateFor(const juce::String& engineState)
    {
        const std::string text = engineState.toStdString();
        juce::MemoryBlock bank(juce::Fxb::bankChunkOffset + text.size(), true);
        juce::FxbBlockWriter writer(bank, 0);
        writer.writeHeader(juce::Fxb::bankChunkMagic, vstFourCharCode('V', 'N', 'T', 'Q'), 1, 1);
        writer.writeInt(juce::Fxb::bankChunkSizeOffset, static_cast<int32_t>(text.size()));
        writer.writeBytes(juce::Fxb::bankChunkOffset, text.data(), text.size());
        juce::XmlElement state("VST3PluginState");
        state.createNewChildElement("IComponent")->addTextElement(bank.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary(state, hostState);
        return hostState;
    }

    static void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
    {
        instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    /** Loads a preset of the archive the way a host restores it: a state naming the preset. */
    static void loadPreset(juce::AudioPluginInstance& instance, const juce::String& preset)
    {
        restore(instance, hostStateFor("{\"internalPresetPath\":\"" + preset + ".zntp\"}"));
    }

    /** The engine's parameters, which come first, before the client's own. */
    static std::vector<juce::AudioProcessorParameter*> engineParameters(juce::AudioPluginInstance& instance,
                                                                        size_t count)
    {
        const auto& all = instance.getParameters();
        return {all.begin(), all.begin() + std::min(all.size(), static_cast<int>(count))};
    }

    static std::vector<float> valuesOf(juce::AudioPluginInstance& instance, size_t count)
    {
        std::vector<float> values;
        for (auto* parameter : engineParameters(instance, count))
            values.push_back(parameter->getValue());
        return values;
    }

    static void play(juce::AudioPluginInstance& instance, int blocks)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            fillWithSine(buffer, sampleRate, block * blockSize);
            midi.clear();
            instance.processBlock(buffer, midi);
        }
    }

    /**
     * Moves every engine parameter to a random value, in a random order, from two
     * threads while a third plays blocks, as a host's automation and a checker do; the
     * changes reach the engine with the blocks.
     */
    static void moveParameters(juce::AudioPluginInstance& instance, size_t count, std::minstd_rand& random)
    {
        auto parameters = engineParameters(instance, count);
        std::shuffle(parameters.begin(), parameters.end(), random);
        std::vector<float> values;
        for (size_t i = 0; i < parameters.size(); ++i)
            values.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        std::atomic<int> moving{2};
        std::thread audio([&] {
            while (moving.load() > 0)
                play(instance, 1);
            play(instance, 2);
        });
        std::vector<std::thread> movers;
        for (size_t first = 0; first < 2; ++first)
            movers.emplace_back([&, first] {
                for (size_t i = first; i < parameters.size(); i += 2)
                    parameters[i]->setValue(values[i]);
                --moving;
            });
        for (auto& mover : movers)
            mover.join();
        audio.join();
    }

    /** Each engine parameter within tolerance of its expected value (0: exactly it). */
    static void expectValues(juce::AudioPluginInstance& instance, const std::vector<float>& expected,
                             const std::string& when, float tolerance = 1e-4f)
    {
        const auto parameters = engineParameters(instance, expected.size());
        const auto actual = valuesOf(instance, expected.size());
        ASSERT_EQ(actual.size(), expected.size()) << when;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const std::string what = when + ": parameter \"" + parameters[i]->getName(64).toStdString() + "\"";
            if (tolerance == 0.0f)
                EXPECT_EQ(actual[i], expected[i]) << what;
            else
                EXPECT_NEAR(actual[i], expected[i], tolerance) << what;
        }
    }

    /** The component of a hosted instance, asked for the plug-in's report on its last state. */
    static juce::IStateReport* stateReportOf(juce::AudioPluginInstance& instance)
    {
        struct Component final : juce::ExtensionsVisitor
        {
            void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } visited;
        instance.getExtensions(visited);
        void* found = nullptr;
        if (visited.component == nullptr ||
            visited.component->queryInterface(juce::IStateReport_iid, &found) != Steinberg::kResultOk)
            return nullptr;
        return static_cast<juce::IStateReport*>(found);
    }

    /** A session as a host saves it: "Demo Chain" with every value moved (from seed), and those values. */
    struct SavedSession
    {
        juce::MemoryBlock state;
        std::vector<float> values;
    };

    SavedSession savedDemoChain(unsigned seed)
    {
        SavedSession session;
        auto original = load(sampleRate, blockSize);
        EXPECT_NE(original, nullptr);
        if (original == nullptr)
            return session;
        original->prepareToPlay(sampleRate, blockSize);
        loadPreset(*original, "Demo Chain");
        std::minstd_rand random(seed);
        const size_t count = parameterInfos().size();
        moveParameters(*original, count, random);
        session.state = stateOf(*original);
        session.values = valuesOf(*original, count);
        return session;
    }

    static juce::MemoryBlock stateOf(juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        return state;
    }

    /** A host state as a build that did not keep the host values saved it: the engine's state without them. */
    static juce::MemoryBlock withoutHostValues(const juce::MemoryBlock& hostState)
    {
        juce::var state;
        EXPECT_TRUE(juce::JSON::parse(TestSupport::engineStateIn(hostState), state).wasOk());
        EXPECT_TRUE(state.hasProperty("hostValueBits")) << "today's build keeps them";
        if (auto* object = state.getDynamicObject())
            object->removeProperty("hostValueBits");
        return hostStateFor(juce::JSON::toString(state));
    }
};

TEST_F(Vst3BundleDemoTest, EveryParameterReportsItsDefinitionsDefaultAndAResetKeepsTheSound)
{
    const auto infos = parameterInfos();
    ASSERT_GE(infos.size(), 14u) << "the shipped rows, and any added after them";
    auto instance = load(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(sampleRate, blockSize);
    const auto parameters = engineParameters(*instance, infos.size());
    // "Init" holds only the output gain: Mix has its "d", Output its gain's own default
    // (unity, at the middle), the others no module and no "d".
    const auto held = heldBy("Init", infos);
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const juce::String name = parameters[i]->getName(64);
        const float expected = name == "Output" ? 0.5f : infos[i].defaultValue;
        EXPECT_EQ(parameters[i]->getDefaultValue(), expected) << "parameter \"" << name << "\"";
        EXPECT_EQ(held[i], name == "Output") << name;
    }
    EXPECT_EQ(parameterNamed(*instance, "Mix")->getDefaultValue(), 0.5f);

    // A host's "reset": every parameter to its default. The sound stays that of the preset.
    const auto levelOfNextBlocks = [&] {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int64_t count = 0;
        for (int block = 0; block < 20; ++block)
        {
            fillWithSine(buffer, sampleRate, block * blockSize);
            instance->processBlock(buffer, midi);
            if (block >= 10) // the gains have glided to their values
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i, ++count)
                        sum += static_cast<double>(buffer.getSample(channel, i)) * buffer.getSample(channel, i);
        }
        return juce::Decibels::gainToDecibels(static_cast<float>(std::sqrt(sum / static_cast<double>(count))));
    };
    const float fresh = levelOfNextBlocks();
    std::minstd_rand random(7);
    moveParameters(*instance, infos.size(), random);
    for (auto* parameter : parameters)
        parameter->setValue(parameter->getDefaultValue());
    const float afterReset = levelOfNextBlocks();
    EXPECT_GT(fresh, -20.0f) << "Init passes the sine through";
    EXPECT_NEAR(afterReset, fresh, 0.01f) << "a reset to the defaults keeps the sound of the preset";
}

// The data folders whose archive an instance cannot use: the data a session was
// saved with is elsewhere (another computer, a reinstall, a moved data folder) or
// broken.
struct UnusableDataFolder
{
    const char* name;
    const juce::File* folder;
};

const UnusableDataFolder unusableDataFolders[] = {
    {"an empty data folder", &DataFolders::empty},
    {"a data folder that was never made", &DataFolders::missing},
    {"an archive cut short", &DataFolders::truncated},
    {"data whose parameter list is another product's", &DataFolders::otherParameters},
};

TEST_F(Vst3BundleDemoTest, AnInstanceThatCannotUseItsDataGivesTheStateItWasGivenBackUnchanged)
{
    // Saved where the data is, opened and saved again where it is not, opened with the
    // data back: the session is as it was first saved, every value with it.
    const SavedSession session = savedDemoChain(11);
    const juce::MemoryBlock& saved = session.state;
    const auto& values = session.values;
    ASSERT_NE(TestSupport::engineStateIn(saved).find("Demo Chain"), std::string::npos);

    for (const UnusableDataFolder& row : unusableDataFolders)
    {
        SCOPED_TRACE(row.name);
        DataFolders::use(*row.folder);
        auto without = load(sampleRate, blockSize);
        ASSERT_NE(without, nullptr);
        without->prepareToPlay(sampleRate, blockSize);
        restore(*without, saved);
        play(*without, 2);
        const juce::MemoryBlock savedWithout = stateOf(*without);
        EXPECT_TRUE(savedWithout == saved)
            << "the state saved without the data: " << savedWithout.getSize() << " bytes, given " << saved.getSize();
        auto second = load(sampleRate, blockSize);
        ASSERT_NE(second, nullptr);
        restore(*second, savedWithout);
        EXPECT_TRUE(stateOf(*second) == saved) << "a second instance made from it gives it back too";

        DataFolders::use(DataFolders::demo);
        auto back = load(sampleRate, blockSize);
        ASSERT_NE(back, nullptr);
        back->prepareToPlay(sampleRate, blockSize);
        restore(*back, stateOf(*second));
        expectValues(*back, values, "with the data back", 0.0f);
        EXPECT_EQ(TestSupport::engineStateIn(stateOf(*back)), TestSupport::engineStateIn(saved))
            << "with the data back the session is as it was first saved";
    }
}

TEST_F(Vst3BundleDemoTest, AnInstanceMadeWithoutItsDataKeepsSavesAndGivesBackWhatTheHostSets)
{
    // A track set up where the data is missing: the plug-in inserted, its knobs set, the
    // session saved. Restored into the live instance (undo, A/B compare), into a fresh one
    // without the data, and into one with the data, which plays the values.
    const auto infos = parameterInfos();
    std::vector<float> set;
    for (size_t i = 0; i < infos.size(); ++i)
        set.push_back(0.1f + 0.06f * static_cast<float>(i));
    const size_t output = indexOf(infos, "Output");
    for (const UnusableDataFolder& row : unusableDataFolders)
    {
        SCOPED_TRACE(row.name);
        DataFolders::use(*row.folder);
        auto without = load(sampleRate, blockSize);
        ASSERT_NE(without, nullptr);
        without->prepareToPlay(sampleRate, blockSize);
        std::vector<float> defaults;
        for (const ParameterInfo& info : infos)
            defaults.push_back(info.defaultValue);
        expectValues(*without, defaults, "fresh, at the defaults it announces", 0.0f);
        const auto parameters = engineParameters(*without, infos.size());
        for (size_t i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(set[i]);
        play(*without, 2);
        const juce::MemoryBlock saved = stateOf(*without);
        expectValues(*without, set, "as the host set them", 0.0f);

        parameters.front()->setValueNotifyingHost(0.9f);
        restore(*without, saved);
        expectValues(*without, set, "restored into the live instance", 0.0f);
        EXPECT_TRUE(stateOf(*without) == saved) << "and saved again as it came";

        auto fresh = load(sampleRate, blockSize);
        ASSERT_NE(fresh, nullptr);
        restore(*fresh, saved);
        expectValues(*fresh, set, "in a fresh instance without the data", 0.0f);
        EXPECT_TRUE(stateOf(*fresh) == saved);

        DataFolders::use(DataFolders::demo);
        auto with = load(sampleRate, blockSize);
        ASSERT_NE(with, nullptr);
        with->prepareToPlay(sampleRate, blockSize);
        restore(*with, saved);
        expectValues(*with, set, "with the data", 0.0f);
        // The Init template holds the output gain alone: the sine comes out at Output's gain
        // from the first block, as from an instance whose Output the host set and let glide.
        auto reference = load(sampleRate, blockSize);
        ASSERT_NE(reference, nullptr);
        reference->prepareToPlay(sampleRate, blockSize);
        engineParameters(*reference, infos.size())[output]->setValueNotifyingHost(set[output]);
        juce::AudioBuffer<float> fromSaved(2, blockSize);
        juce::AudioBuffer<float> fromReference(2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            fillWithSine(fromSaved, sampleRate, block * blockSize);
            fromReference.makeCopyOf(fromSaved);
            with->processBlock(fromSaved, midi);
            reference->processBlock(fromReference, midi);
        }
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR(fromSaved.getSample(0, i), fromReference.getSample(0, i), 1e-6f) << i;
        EXPECT_GT(fromSaved.getMagnitude(0, 0, blockSize), 0.01f);
    }
}

TEST_F(Vst3BundleDemoTest, AnInstanceThatCannotUseItsDataNamesEveryProgramItAnnounces)
{
    // What a VST3 host's program scan reads: the component's program lists, each program's name.
    struct ProgramLists final : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* units = nullptr;
            if (client.getIComponentPtr()->queryInterface(Steinberg::Vst::IUnitInfo::iid,
                                                          reinterpret_cast<void**>(&units)) != Steinberg::kResultOk ||
                units == nullptr)
                return;
            for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info{};
                if (units->getProgramListInfo(list, info) != Steinberg::kResultOk)
                    continue;
                for (Steinberg::int32 program = 0; program < info.programCount; ++program)
                {
                    Steinberg::Vst::String128 name{};
                    units->getProgramName(info.id, program, name);
                    names.add(juce::String(
                        juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name))));
                }
            }
            units->release();
        }

        juce::StringArray names;
    };

    for (const UnusableDataFolder& row : unusableDataFolders)
    {
        SCOPED_TRACE(row.name);
        DataFolders::use(*row.folder);
        auto instance = load(sampleRate, blockSize);
        ASSERT_NE(instance, nullptr);
        ProgramLists lists;
        instance->getExtensions(lists);
        ASSERT_FALSE(lists.names.isEmpty()) << "the instance announces its program";
        for (int program = 0; program < lists.names.size(); ++program)
            EXPECT_TRUE(lists.names[program].isNotEmpty()) << "program " << program << " has no name";
    }
}

TEST_F(Vst3BundleDemoTest, AnInstanceMadeWithItsDataPrintsNothing)
{
    // A host's console (and a render under --quiet) hears from the plug-in only when
    // something is wrong.
    const std::string printed = BundleTest::printedWhile([&] {
        auto instance = load(sampleRate, blockSize);
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr)
        {
            instance->prepareToPlay(sampleRate, blockSize);
            play(*instance, 2);
            instance->releaseResources();
        }
    });
    EXPECT_EQ(printed, "");
}

TEST_F(Vst3BundleDemoTest, EveryInstanceAnnouncesTheSameParametersAtTheSameIndicesWhateverBecameOfItsData)
{
    // Hosts key automation lanes and saved values by a parameter's index (Ardour) or its
    // id, and reset a control to the default it was told: an instance that announced
    // anything else without its data would drop a session's lanes, hand one of them to
    // Bypass, or reset a track's output to silence.
    struct Announced
    {
        std::vector<juce::String> names;
        std::vector<juce::String> ids;
        std::vector<bool> automatable;
        std::vector<float> defaults;
        std::vector<int> steps;
        std::vector<float> startValues;
        int bypass = -1;
        int programs = -1;
    };
    const auto announcedWith = [&](const juce::File& folder) {
        DataFolders::use(folder);
        Announced announced;
        auto instance = load(sampleRate, blockSize);
        if (instance == nullptr)
            return announced;
        for (auto* parameter : instance->getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
            announced.names.push_back(parameter->getName(64));
            announced.ids.push_back(hosted != nullptr ? hosted->getParameterID() : juce::String());
            announced.automatable.push_back(parameter->isAutomatable());
            announced.defaults.push_back(parameter->getDefaultValue());
            announced.steps.push_back(parameter->getNumSteps());
            announced.startValues.push_back(parameter->getValue());
        }
        if (auto* bypass = instance->getBypassParameter())
            announced.bypass = bypass->getParameterIndex();
        announced.programs = instance->getNumPrograms();
        return announced;
    };

    const Announced withData = announcedWith(DataFolders::demo);
    const juce::var list = readJson(demoFolder().getChildFile("parameters.json"));
    ASSERT_GT(static_cast<int>(withData.names.size()), list.size());
    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(withData.names[static_cast<size_t>(i)], list[i]["n"].toString()) << i;
        EXPECT_TRUE(withData.automatable[static_cast<size_t>(i)]) << i;
        const float declared = list[i].hasProperty("d") ? static_cast<float>(list[i]["d"]) : 0.0f;
        EXPECT_EQ(withData.defaults[static_cast<size_t>(i)], declared) << i;
        EXPECT_EQ(withData.startValues[static_cast<size_t>(i)], declared) << i << ": a fresh instance starts there";
    }
    EXPECT_EQ(withData.bypass, list.size()) << "the host's bypass comes after the product's parameters";

    struct Row
    {
        const char* data;
        const juce::File* folder;
    };
    const Row rows[] = {
        {"another product with the same list", &DataFolders::product},
        {"the product's list with other defaults and eight programs", &DataFolders::demoOfOtherDefaults},
        {"an empty data folder", &DataFolders::empty},
        {"a data folder that was never made", &DataFolders::missing},
        {"an archive cut short", &DataFolders::truncated},
        {"data whose parameter list is another product's", &DataFolders::otherParameters},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.data);
        const Announced announced = announcedWith(*row.folder);
        EXPECT_EQ(announced.bypass, withData.bypass);
        EXPECT_EQ(announced.programs, withData.programs);
        ASSERT_EQ(announced.names.size(), withData.names.size());
        for (size_t i = 0; i < withData.names.size(); ++i)
        {
            EXPECT_EQ(announced.names[i], withData.names[i]) << i;
            EXPECT_EQ(announced.ids[i], withData.ids[i]) << i;
            EXPECT_EQ(announced.automatable[i], withData.automatable[i]) << i;
            EXPECT_EQ(announced.defaults[i], withData.defaults[i]) << i;
            EXPECT_EQ(announced.steps[i], withData.steps[i]) << i;
        }
        if (row.folder == &DataFolders::product || row.folder == &DataFolders::demoOfOtherDefaults)
            continue; // their presets start where they please
        for (size_t i = 0; i < withData.names.size(); ++i)
            EXPECT_EQ(announced.startValues[i], withData.startValues[i]) << i << ": where it says it starts";
    }
}

TEST_F(Vst3BundleDemoTest, ASessionPlayedWithoutItsDataKeepsEveryValueAndEveryHostWriteForTheDayTheDataIsBack)
{
    // Saved with the data; opened where it is missing, its automation playing (Mix's lane
    // above 0.5, where it would switch a bypass on) and saved; opened with the data: every
    // value as the host left it, the sound with them, and nothing bypassed.
    const auto infos = parameterInfos();
    const SavedSession session = savedDemoChain(5);
    const juce::MemoryBlock& saved = session.state;
    std::vector<float> expected = session.values;
    const size_t mix = indexOf(infos, "Mix");
    const size_t output = indexOf(infos, "Output");
    expected[mix] = 0.8f;
    expected[output] = 0.3f;

    DataFolders::use(DataFolders::empty);
    auto without = load(sampleRate, blockSize);
    ASSERT_NE(without, nullptr);
    without->prepareToPlay(sampleRate, blockSize);
    restore(*without, saved);
    const auto parameters = engineParameters(*without, infos.size());
    ASSERT_EQ(parameters.size(), infos.size());
    for (const float value : {0.6f, 0.7f, 0.8f})
    {
        parameters[mix]->setValue(value);
        parameters[output]->setValue(1.1f - value);
        play(*without, 1);
    }
    ASSERT_NE(without->getBypassParameter(), nullptr);
    EXPECT_EQ(without->getBypassParameter()->getValue(), 0.0f) << "no lane reaches the bypass";
    const juce::MemoryBlock savedWithout = stateOf(*without);

    DataFolders::use(DataFolders::demo);
    auto back = load(sampleRate, blockSize);
    ASSERT_NE(back, nullptr);
    back->prepareToPlay(sampleRate, blockSize);
    restore(*back, savedWithout);
    expectValues(*back, expected, "with the data back", 0.0f);
    EXPECT_EQ(back->getBypassParameter()->getValue(), 0.0f);

    // The same values set on the saved session with the data there all along sound the same.
    auto reference = load(sampleRate, blockSize);
    ASSERT_NE(reference, nullptr);
    reference->prepareToPlay(sampleRate, blockSize);
    restore(*reference, saved);
    engineParameters(*reference, infos.size())[mix]->setValue(expected[mix]);
    engineParameters(*reference, infos.size())[output]->setValue(expected[output]);
    juce::AudioBuffer<float> fromBack(2, blockSize);
    juce::AudioBuffer<float> fromReference(2, blockSize);
    juce::MidiBuffer midi;
    double difference = 0.0;
    for (int block = 0; block < 40; ++block)
    {
        fillWithSine(fromBack, sampleRate, block * blockSize);
        fromReference.makeCopyOf(fromBack);
        back->processBlock(fromBack, midi);
        reference->processBlock(fromReference, midi);
        if (block >= 20)
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    difference =
                        std::max(difference, static_cast<double>(std::abs(fromBack.getSample(channel, i) -
                                                                          fromReference.getSample(channel, i))));
    }
    EXPECT_LT(difference, 1e-4) << "the modules took the values the host wrote without the data";
}

TEST_F(Vst3BundleDemoTest, AStateOfALaterVersionSurvivesTheHostsAutomationAndTheHostHearsNothingOfIt)
{
    // Data that takes presets of template version "1" only, and a session saved by a build
    // of version "2": the instance plays on as it was and keeps the session's state. The
    // host's automation and its restore of values it showed with six decimals write into
    // what is kept; nothing of the instance's own sound is told to the host.
    const auto infos = parameterInfos();
    const SavedSession session = savedDemoChain(17);
    const std::vector<float>& values = session.values;
    juce::var engineState;
    ASSERT_TRUE(juce::JSON::parse(TestSupport::engineStateIn(session.state), engineState).wasOk());
    engineState.getDynamicObject()->setProperty("templateVersion", "2");
    const juce::MemoryBlock later = hostStateFor(juce::JSON::toString(engineState, true));

    DataFolders::use(DataFolders::demoOfVersionOne);
    auto instance = load(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(sampleRate, blockSize);
    restore(*instance, later);
    play(*instance, 2);
    juce::IStateReport* report = stateReportOf(*instance);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->refusedLastState(), 1);
    report->release();
    expectValues(*instance, values, "the kept state's values", 0.0f);

    const auto parameters = engineParameters(*instance, infos.size());
    const Validate::HostListener ear(*instance, parameters);
    std::vector<float> expected = values;
    const size_t mix = indexOf(infos, "Mix");
    const size_t threshold = 1;
    expected[mix] = 0.3f;
    expected[threshold] = static_cast<float>(std::round(static_cast<double>(values[threshold]) * 1e6) / 1e6);
    for (const float value : {0.5f, 0.4f, 0.3f})
    {
        parameters[mix]->setValue(value);
        play(*instance, 1);
    }
    parameters[threshold]->setValue(expected[threshold]);
    play(*instance, 2);
    const auto start = std::chrono::steady_clock::now();
    ear.waitFor([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); });
    EXPECT_TRUE(ear.heard().empty()) << "the host hears no value it did not write";
    EXPECT_FALSE(ear.toldStateChanged());

    const juce::MemoryBlock saved = stateOf(*instance);
    juce::var savedState;
    ASSERT_TRUE(juce::JSON::parse(TestSupport::engineStateIn(saved), savedState).wasOk());
    EXPECT_EQ(savedState["programName"].toString(), engineState["programName"].toString())
        << "the save is the kept state, not the instance's own";
    EXPECT_EQ(savedState["templateVersion"].toString(), "2");

    // With data of version "2" the session opens as the host left it.
    DataFolders::use(DataFolders::demo);
    auto back = load(sampleRate, blockSize);
    ASSERT_NE(back, nullptr);
    restore(*back, saved);
    expectValues(*back, expected, "with data that takes the state", 0.0f);
}

TEST_F(Vst3BundleDemoTest, ABlockThatCannotBeReadIsRefusedAndGivenBackAsItCameUntilAStateIsTaken)
{
    // A session's component state damaged or made for another plug-in: the instance
    // refuses it (its report says so), plays on as it was, and gives the block back
    // whenever the host saves, host writes or not, until it takes a state.
    auto original = load(sampleRate, blockSize);
    ASSERT_NE(original, nullptr);
    loadPreset(*original, "Demo Chain");
    const juce::MemoryBlock good = Render::HostState::blockIn(stateOf(*original));
    ASSERT_GT(good.getSize(), 400u);

    const auto withInt = [&](size_t offset, uint32_t value) {
        juce::MemoryBlock block = good;
        const uint32_t bigEndian = juce::ByteOrder::swapIfLittleEndian(value);
        std::memcpy(static_cast<char*>(block.getData()) + offset, &bigEndian, 4);
        return block;
    };
    std::minstd_rand random(3);
    juce::MemoryBlock noise(good.getSize());
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char>(random());
    juce::MemoryBlock padded = good;
    padded.append("\0\0\0\0", 4);
    struct Row
    {
        const char* damage;
        juce::MemoryBlock block;
    };
    const Row rows[] = {
        {"cut at 400 bytes", juce::MemoryBlock(good.getData(), 400)},
        {"random bytes", noise},
        {"another chunk magic", withInt(0, vstFourCharCode('X', 'c', 'n', 'K'))},
        {"another plug-in's id", withInt(juce::Fxb::effectIdOffset, vstFourCharCode('A', 'B', 'C', 'D'))},
        {"a chunk size of 0", withInt(juce::Fxb::bankChunkSizeOffset, 0)},
        {"a chunk size of 2^31 - 1", withInt(juce::Fxb::bankChunkSizeOffset, 0x7fffffff)},
        {"bytes after the chunk", padded},
        {"a byte count that is not the block's", withInt(4, 12345)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.damage);
        auto instance = load(sampleRate, blockSize);
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(sampleRate, blockSize);
        loadPreset(*instance, "Init");
        const std::string before = TestSupport::engineStateIn(stateOf(*instance));
        restore(*instance, Render::HostState::forComponentState(row.block));
        play(*instance, 2);
        juce::IStateReport* report = stateReportOf(*instance);
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->refusedLastState(), 1) << "the host is told it was refused";
        EXPECT_TRUE(Render::HostState::blockIn(stateOf(*instance)) == row.block) << "given back as it came";
        engineParameters(*instance, 1)[0]->setValue(0.9f);
        play(*instance, 2);
        EXPECT_TRUE(Render::HostState::blockIn(stateOf(*instance)) == row.block) << "a host write does not end it";

        restore(*instance, Render::HostState::forComponentState(good));
        EXPECT_EQ(report->refusedLastState(), 0);
        EXPECT_NE(TestSupport::engineStateIn(stateOf(*instance)).find("Demo Chain"), std::string::npos);
        EXPECT_NE(TestSupport::engineStateIn(stateOf(*instance)), before);
        report->release();
    }
}

TEST_F(Vst3BundleDemoTest, AStateReportHeldAfterItsInstanceIsGoneAnswersUnknown)
{
    // The module stays loaded with another instance; the report's holder released the first.
    auto keeper = load(sampleRate, blockSize);
    auto instance = load(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    juce::IStateReport* report = stateReportOf(*instance);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->refusedLastState(), 0);
    instance.reset();
    EXPECT_EQ(report->refusedLastState(), -1);
    EXPECT_EQ(report->getLeftOut(nullptr, 0), -1);
    report->release();
}

TEST_F(Vst3BundleDemoTest, EveryParameterComesBackExactlyAsSavedWhateverTheHostMovedBefore)
{
    // A host value is the host's data: a restore gives back exactly what the host read
    // when it saved, whether a module of the preset holds the parameter or not, in the
    // instance that saved the state and in a new one. A preset load still sets every
    // parameter no module of the preset takes to its default.
    const auto infos = parameterInfos();
    ASSERT_GE(infos.size(), 14u) << "the shipped rows, and any added after them";
    std::vector<float> defaults;
    for (const auto& info : infos)
        defaults.push_back(info.defaultValue);

    for (const juce::String& preset : presets())
        for (const std::uint32_t seed : {1u, 2u})
        {
            SCOPED_TRACE("preset \"" + preset + "\", seed " + std::to_string(seed));
            const auto held = heldBy(preset, infos);
            auto instance = load(sampleRate, blockSize);
            ASSERT_NE(instance, nullptr);
            instance->prepareToPlay(sampleRate, blockSize);
            std::minstd_rand random(seed);
            // Moved before the preset too: a preset replaces what the host had set.
            moveParameters(*instance, infos.size(), random);
            loadPreset(*instance, preset);
            const auto fromPreset = valuesOf(*instance, infos.size());
            for (size_t i = 0; i < infos.size(); ++i)
                EXPECT_TRUE(held[i] || std::abs(fromPreset[i] - defaults[i]) < 1e-4f)
                    << "after the preset load, parameter " << i << " is " << fromPreset[i] << ", not its default "
                    << defaults[i];

            moveParameters(*instance, infos.size(), random);
            juce::MemoryBlock saved;
            instance->getStateInformation(saved);
            const auto expected = valuesOf(*instance, infos.size());

            moveParameters(*instance, infos.size(), random);
            restore(*instance, saved);
            expectValues(*instance, expected, "right after the restore", 0.0f);
            instance->setCurrentProgram(0);
            expectValues(*instance, expected, "after a program change", 0.0f);
            play(*instance, 2);
            expectValues(*instance, expected, "after blocks played", 0.0f);

            auto fresh = load(sampleRate, blockSize);
            ASSERT_NE(fresh, nullptr);
            fresh->prepareToPlay(sampleRate, blockSize);
            restore(*fresh, saved);
            expectValues(*fresh, expected, "right after the restore into a new instance", 0.0f);
            play(*fresh, 2);
            expectValues(*fresh, expected, "in the new instance after blocks played", 0.0f);

            moveParameters(*instance, infos.size(), random);
            loadPreset(*instance, preset);
            expectValues(*instance, fromPreset, "after the preset is loaded again");
        }
}

TEST_F(Vst3BundleDemoTest, AStateSavedWithoutTheHostValuesLoadsAsItAlwaysDid)
{
    // States of the builds before the host values were kept: every value is read back
    // from the modules, and one that no module of the preset takes is at its default.
    const auto infos = parameterInfos();
    std::vector<float> defaults;
    for (const auto& info : infos)
        defaults.push_back(info.defaultValue);

    for (const juce::String& preset : presets())
    {
        SCOPED_TRACE("preset \"" + preset + "\"");
        const auto held = heldBy(preset, infos);
        auto instance = load(sampleRate, blockSize);
        ASSERT_NE(instance, nullptr);
        instance->prepareToPlay(sampleRate, blockSize);
        loadPreset(*instance, preset);
        std::minstd_rand random(3);
        moveParameters(*instance, infos.size(), random);
        juce::MemoryBlock saved;
        instance->getStateInformation(saved);
        auto expected = valuesOf(*instance, infos.size());
        for (size_t i = 0; i < infos.size(); ++i)
            if (!held[i])
                expected[i] = defaults[i];
        const juce::MemoryBlock older = withoutHostValues(saved);

        moveParameters(*instance, infos.size(), random);
        restore(*instance, older);
        expectValues(*instance, expected, "right after the restore");
        auto fresh = load(sampleRate, blockSize);
        ASSERT_NE(fresh, nullptr);
        restore(*fresh, older);
        expectValues(*fresh, expected, "right after the restore into a new instance");
    }
}

TEST_F(Vst3BundleDemoTest, AStateWhoseSettingWouldTakeAGainPastAnyFloatPlaysFiniteFromTheFirstFrame)
{
    // "Demo Chain" with one more gain whose "maxGain" is 1e9 dB: its centre, halfway
    // between minimum and maximum, was an infinite gain.
    const juce::File file = juce::File(VANTOR_BUNDLE_STATES).getChildFile("demo-chain-and-a-gain-of-maxGain-1e9.zntp");
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    auto instance = load(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(sampleRate, blockSize);
    restore(*instance, hostStateFor(file.loadFileAsString()));

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int block = 0; block < 16; ++block)
    {
        fillWithSine(buffer, sampleRate, block * blockSize);
        midi.clear();
        instance->processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = buffer.getSample(channel, i);
                ASSERT_TRUE(std::isfinite(sample)) << "block " << block << ", channel " << channel << ", frame " << i;
                loudest = std::max(loudest, std::fabs(sample));
            }
    }
    EXPECT_GT(loudest, 0.01f) << "the chain plays, not silence in the place of its output";
    EXPECT_LT(loudest, 100.0f) << "the gain is held within its range";
    instance->releaseResources();
}

// White noise at -6 dBFS, the same for every instance that plays block index of it.
void fillWithNoise(juce::AudioBuffer<float>& buffer, int block)
{
    std::minstd_rand random(static_cast<unsigned>(1000 + block));
    std::uniform_real_distribution<float> white(-0.5f, 0.5f);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(channel, i, white(random));
}

// Blocks of one instance, as its host heard them.
using Blocks = std::vector<juce::AudioBuffer<float>>;

// Plays blocks first … first + count - 1 of the noise; with badAt >= 0, block badAt holds
// one sample of bad at frame 100 of the left channel.
Blocks playNoise(juce::AudioPluginInstance& instance, int blockSize, int first, int count, int badAt = -1,
                 float bad = 0.0f)
{
    Blocks heard;
    juce::MidiBuffer midi;
    for (int block = first; block < first + count; ++block)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        fillWithNoise(buffer, block);
        if (block == badAt)
            buffer.setSample(0, 100, bad);
        midi.clear();
        instance.processBlock(buffer, midi);
        heard.push_back(std::move(buffer));
    }
    return heard;
}

float peakOf(const juce::AudioBuffer<float>& block)
{
    float peak = 0.0f;
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float sample = std::fabs(block.getSample(channel, i));
            if (!(sample <= peak))
                peak = sample; // a NaN stays
        }
    return peak;
}

// Whether two blocks hold the same samples, to the bit.
bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel),
                        sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

// The largest difference between two blocks' samples.
float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float most = 0.0f;
    for (int channel = 0; channel < std::min(a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < std::min(a.getNumSamples(), b.getNumSamples()); ++i)
            most = std::max(most, std::fabs(a.getSample(channel, i) - b.getSample(channel, i)));
    return most;
}

TEST_F(Vst3BundleDemoTest, AfterOneBadSampleUpstreamEveryDemoPresetHandsTheHostOnlySoundAndPlaysOn)
{
    // Two instances of the preset hear the same noise: the reference only that, the other
    // one bad sample in each round too. After each round the host resets both, or prepares
    // both at another rate and back (JUCE's hosting skips a prepare at the rate and size it
    // runs at), and from then on the two play alike to the bit: nothing of the bad sample
    // outlives the reset, whether it reached the modules or not.
    enum class Recovery
    {
        reset,
        prepareElsewhereAndBack
    };
    struct BadSample
    {
        const char* name;
        float value;
        bool reachesTheModules;
        Recovery then;
    };
    const BadSample bad[] = {
        {"a NaN", std::numeric_limits<float>::quiet_NaN(), false, Recovery::reset},
        {"+inf", std::numeric_limits<float>::infinity(), false, Recovery::reset},
        {"-inf", -std::numeric_limits<float>::infinity(), false, Recovery::reset},
        {"1e30, finite: the block that carries it out goes as silence", 1.0e30f, true, Recovery::reset},
        {"1e30 again", 1.0e30f, true, Recovery::prepareElsewhereAndBack},
    };
    // Presets whose two fresh instances never play alike: their modules draw from a random
    // generator that every instance advances in turn. These are held to playing on, not to
    // the bit; the test finds them (two fresh instances compared), and each is named here
    // with its reason.
    struct Drawing
    {
        const char* preset;
        const char* reason;
    };
    const Drawing drawing[] = {
        {"Amp And Vinyl", "@Q7Vinyl's pops and crackle and @Q7VinylNoise's noise: the library's per-thread generator"},
        {"Analog Filters", "@SH101F's noise: the engine's process-wide generator"},
        {"Wobbles",
         "@Q7DoubleVibrato's drift and wander, @Q7VolumeMods' drops and drift: the library's per-thread "
         "generator"},
    };
    // Blocks before the bad one: more than any preset's start-up after a clear ("Spaces"
    // plays two silent blocks while its spectral frames fill). Then the bad block and those
    // after it, past that start-up.
    constexpr int before = 6;
    constexpr int after = 6;
    const auto recover = [&](juce::AudioPluginInstance& instance, Recovery how) {
        if (how == Recovery::reset)
        {
            instance.reset();
            return;
        }
        instance.prepareToPlay(2.0 * sampleRate, blockSize);
        instance.prepareToPlay(sampleRate, blockSize);
    };
    // Two instances serve every preset: each preset loads into both after a reset, which
    // leaves neither anything of the preset before.
    auto reference = load(sampleRate, blockSize);
    auto played = load(sampleRate, blockSize);
    ASSERT_TRUE(reference != nullptr && played != nullptr);
    reference->prepareToPlay(sampleRate, blockSize);
    played->prepareToPlay(sampleRate, blockSize);
    int noise = 0;
    for (const juce::String& preset : presets())
    {
        SCOPED_TRACE("preset \"" + preset.toStdString() + "\"");
        for (auto* instance : {reference.get(), played.get()})
        {
            instance->reset();
            loadPreset(*instance, preset);
        }
        const auto* draws = std::find_if(std::begin(drawing), std::end(drawing),
                                         [&](const Drawing& row) { return preset == row.preset; });
        bool alike = true;
        // Silent blocks a fresh instance plays after its load, as one cleared does.
        int startUp = 0;
        for (size_t round = 0; round <= std::size(bad); ++round)
        {
            const BadSample* sample = round < std::size(bad) ? &bad[round] : nullptr;
            SCOPED_TRACE(sample != nullptr ? sample->name : "after the last one");
            const int count = sample != nullptr ? before + after : before;
            const Blocks clean = playNoise(*reference, blockSize, noise, count);
            const Blocks heard = sample != nullptr
                                     ? playNoise(*played, blockSize, noise, count, noise + before, sample->value)
                                     : playNoise(*played, blockSize, noise, count);
            noise += count;

            // Two fresh instances, then what the last reset or prepare left.
            if (round == 0)
            {
                alike = std::equal(clean.begin(), clean.begin() + before, heard.begin(), sameSamples);
                EXPECT_EQ(alike, draws == std::end(drawing))
                    << (alike ? "two fresh instances play alike, though listed: " + std::string(draws->reason)
                              : std::string("two fresh instances do not play alike, and no module draws randomness"));
                while (startUp < before && peakOf(clean[static_cast<size_t>(startUp)]) == 0.0f)
                    ++startUp;
            }
            if (alike)
            {
                const auto differs = std::mismatch(heard.begin(), heard.begin() + before, clean.begin(), sameSamples);
                EXPECT_EQ(differs.first - heard.begin(), before)
                    << "block " << differs.first - heard.begin() << " differs from the reference's by up to "
                    << largestDifference(*differs.first, *differs.second);
            }
            else
            {
                for (int block = 0; block < before; ++block)
                {
                    const size_t at = static_cast<size_t>(block);
                    EXPECT_TRUE(peakOf(clean[at]) == 0.0f || peakOf(heard[at]) > 0.0f)
                        << "block " << block << " is silent";
                }
            }
            if (sample == nullptr)
                break;

            // From the bad block on: only sound, every block finite and within +100 dB. A bad
            // sample kept from the modules silences no block. One that reaches them may
            // silence one run of blocks, none before the first block it changed: the block
            // that carried it beyond the bounds, gone as silence, and after it at most as
            // many as a fresh instance is silent after its load (the start-up of the engine
            // it cleared). Every other block plays where the reference plays.
            std::vector<int> silent;
            int firstChanged = -1;
            for (int block = before; block < count; ++block)
            {
                const float peak = peakOf(heard[static_cast<size_t>(block)]);
                EXPECT_TRUE(std::isfinite(peak) && peak <= 1.0e5f) << "block " << block << ": " << peak;
                if (peak == 0.0f && peakOf(clean[static_cast<size_t>(block)]) > 0.0f)
                    silent.push_back(block);
                if (firstChanged < 0 &&
                    !sameSamples(heard[static_cast<size_t>(block)], clean[static_cast<size_t>(block)]))
                    firstChanged = block;
            }
            if (!sample->reachesTheModules)
            {
                EXPECT_TRUE(silent.empty()) << "block " << silent.front() << " after the bad one is silent";
            }
            else if (!silent.empty())
            {
                EXPECT_LE(silent.size(), static_cast<size_t>(1 + startUp)) << "blocks silent from " << silent.front();
                EXPECT_EQ(silent.back() - silent.front() + 1, static_cast<int>(silent.size()))
                    << "silent blocks apart, from " << silent.front() << " to " << silent.back();
                if (alike)
                {
                    EXPECT_GE(silent.front(), firstChanged) << "a block went silent before the bad sample reached one";
                }
            }
            recover(*reference, sample->then);
            recover(*played, sample->then);
        }
    }
    played->releaseResources();
    reference->releaseResources();
}

TEST_F(Vst3BundleDemoTest, AStateThatBuildsBeyondAHundredDecibelsHandsTheHostNoSuchBlockAndSaysSoOnce)
{
    juce::var demoChain = readJson(demoFolder().getChildFile("presets").getChildFile("Demo Chain.zntp"));
    const auto withMore = [](juce::var state, const juce::String& path, int copies) {
        juce::var effects = state["fxs"]["a"];
        for (int i = 0; i < copies; ++i)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty("path", path);
            entry->setProperty("uid", "More" + juce::String(i + 1));
            effects.append(juce::var(entry));
        }
        return juce::JSON::toString(state);
    };
    const juce::String empty =
        R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":"Copies","fxs":{"a":[]}})";
    struct Row
    {
        const char* what;
        juce::String state;
        double rate;
    };
    std::vector<Row> rows{{"\"Demo Chain\" and 24 more matrix reverbs", withMore(demoChain, "@OVERB", 24), 192000.0}};
    for (const char* module : {"@Formant", "@Q7Phaser", "@Q7FuzzWah", "@Q7RotarySpeaker", "@Q7TalkBox", "@VLMFDiode"})
    {
        juce::var state;
        ASSERT_TRUE(juce::JSON::parse(empty, state).wasOk());
        rows.push_back({module, withMore(state, module, 20), sampleRate});
    }
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        float loudest = 0.0f;
        int silenced = 0;
        const std::string told = BundleTest::printedWhile([&] {
            auto instance = load(row.rate, blockSize);
            ASSERT_NE(instance, nullptr);
            instance->prepareToPlay(row.rate, blockSize);
            restore(*instance, hostStateFor(row.state));
            const Blocks heard = playNoise(*instance, blockSize, 0, 400);
            for (const auto& block : heard)
            {
                const float peak = peakOf(block);
                ASSERT_TRUE(std::isfinite(peak) && peak <= 1.0e5f) << peak;
                loudest = std::max(loudest, peak);
                silenced += peak == 0.0f ? 1 : 0;
            }
            instance->releaseResources();
        });
        EXPECT_GT(silenced, 0) << "the state builds beyond +100 dBFS (loudest block left " << loudest << ")";
        const std::string line = "[Error] A block of the engine's output held a sample that is not a finite number";
        EXPECT_NE(told.find(line), std::string::npos) << told;
        EXPECT_EQ(told.find(line), told.rfind(line)) << "said once: " << told;
    }
}

TEST_F(Vst3BundleDemoTest, ARestoredStateSoundsAsTheHostValuesItWasSavedWith)
{
    // The modules hold their own saved values; the host values put back beside them
    // must not move them. A restored instance plays as one restored from the same state
    // without its host values (as every build restored it), and as one whose host set
    // those values, every one of them, at any speed of the machine: nothing the host
    // set waits for the UI thread's time.
    const juce::String preset = "Demo Chain";
    const auto infos = parameterInfos();
    const auto fresh = [&] {
        auto instance = load(sampleRate, blockSize);
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr)
            instance->prepareToPlay(sampleRate, blockSize);
        return instance;
    };
    auto original = fresh();
    auto restored = fresh();
    auto older = fresh();
    auto set = fresh();
    ASSERT_TRUE(original && restored && older && set);

    const auto moveTo = [&](juce::AudioPluginInstance& instance, const std::vector<float>& values) {
        const auto parameters = engineParameters(instance, values.size());
        for (size_t i = 0; i < parameters.size(); ++i)
            parameters[i]->setValue(values[i]);
        // The values reach the engine with a block: a silent one, which leaves nothing in the lines.
        juce::AudioBuffer<float> silence(2, blockSize);
        silence.clear();
        juce::MidiBuffer none;
        instance.processBlock(silence, none);
    };
    loadPreset(*original, preset);
    std::vector<float> values = valuesOf(*original, infos.size());
    std::minstd_rand random(5);
    for (float& value : values)
        value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    moveTo(*original, values);
    juce::MemoryBlock saved;
    original->getStateInformation(saved);
    ASSERT_EQ(valuesOf(*original, infos.size()), values);

    restore(*restored, saved);
    restore(*older, withoutHostValues(saved));
    loadPreset(*set, preset);
    moveTo(*set, values);

    // Two seconds of silence: the set instance's modules glide to their values.
    std::vector<juce::AudioPluginInstance*> instances{restored.get(), older.get(), set.get()};
    std::vector<juce::AudioBuffer<float>> outputs(instances.size(), juce::AudioBuffer<float>(2, blockSize));
    juce::MidiBuffer midi;
    const int silentBlocks = static_cast<int>(2.0 * sampleRate) / blockSize;
    for (int block = 0; block < silentBlocks; ++block)
        for (size_t n = 0; n < instances.size(); ++n)
        {
            outputs[n].clear();
            instances[n]->processBlock(outputs[n], midi);
        }
    expectValues(*restored, values, "the restored instance", 0.0f);
    expectValues(*set, values, "the instance whose host set the values", 0.0f);

    float fromOlder = 0.0f;
    float fromSet = 0.0f;
    float loudest = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        for (size_t n = 0; n < instances.size(); ++n)
        {
            fillWithSine(outputs[n], sampleRate, block * blockSize);
            instances[n]->processBlock(outputs[n], midi);
        }
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = outputs[0].getSample(channel, i);
                fromOlder = std::max(fromOlder, std::abs(sample - outputs[1].getSample(channel, i)));
                fromSet = std::max(fromSet, std::abs(sample - outputs[2].getSample(channel, i)));
                loudest = std::max(loudest, std::abs(sample));
            }
    }
    EXPECT_GT(loudest, 1e-3f) << "the preset plays";
    EXPECT_EQ(fromOlder, 0.0f) << "the host values put back leave the modules as the state has them";
    EXPECT_LE(fromSet, 1e-6f) << "the restored instance sounds as the one whose host set the values";
}

// The demo product beside an expansion whose script loads "Demo Chain" from inside the
// engine, as the editor's preset chooser loads a preset, when the host sets Output to 1
// (fixture/presetRequest).
class Vst3BundlePresetRequestTest : public Vst3BundleDemoTest
{
protected:
    void SetUp() override { DataFolders::use(DataFolders::demoWithPresetRequest); }

    /** The host values the engine saved in a host state ("hostValueBits"), in index order. */
    static std::vector<float> engineValuesIn(const juce::MemoryBlock& hostState)
    {
        juce::var state;
        EXPECT_TRUE(juce::JSON::parse(TestSupport::engineStateIn(hostState), state).wasOk());
        std::vector<float> values;
        if (const auto* bits = state["hostValueBits"].getArray())
            for (const auto& word : *bits)
                values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<juce::int64>(word))));
        return values;
    }
};

TEST_F(Vst3BundlePresetRequestTest, APresetLoadedFromInsideIsToldToTheHostParameterByParameter)
{
    // The host learns a load made inside the plug-in only from what the plug-in tells it:
    // every parameter the load changed, with its new value, and that the state changed,
    // so that the values it shows and saves are those of the chunk beside them.
    const auto infos = parameterInfos();
    auto instance = load(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(sampleRate, blockSize);
    loadPreset(*instance, "Init");
    play(*instance, 2);
    auto reference = load(sampleRate, blockSize);
    ASSERT_NE(reference, nullptr);
    loadPreset(*reference, "Demo Chain");
    const auto expected = valuesOf(*reference, infos.size());

    const auto parameters = engineParameters(*instance, infos.size());
    auto* output = parameterNamed(*instance, "Output");
    ASSERT_NE(output, nullptr);
    const Validate::HostListener ear(*instance, parameters);
    // The host's own write, which the expansion's script answers with the load (at once:
    // the host's thread is the engine's UI thread).
    std::vector<float> known = valuesOf(*instance, infos.size());
    known[static_cast<size_t>(output->getParameterIndex())] = 1.0f;
    output->setValue(1.0f);
    play(*instance, 1);

    const auto heardAll = [&] {
        const auto heard = ear.heard();
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            const auto found = heard.find(parameters[i]->getParameterIndex());
            if (known[i] != expected[i] && (found == heard.end() || found->second.values.empty() ||
                                            std::abs(found->second.values.back() - expected[i]) > 1e-4f))
                return false;
        }
        return ear.toldStateChanged();
    };
    ear.waitFor(heardAll);

    juce::MemoryBlock saved;
    instance->getStateInformation(saved);
    const auto engineValues = engineValuesIn(saved);
    ASSERT_EQ(engineValues.size(), infos.size());
    const auto heard = ear.heard();
    int changed = 0;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const juce::String name = parameters[i]->getName(64);
        SCOPED_TRACE("parameter \"" + name.toStdString() + "\"");
        EXPECT_NEAR(engineValues[i], expected[i], 1e-4f) << "the engine holds the preset";
        EXPECT_EQ(parameters[i]->getValue(), engineValues[i]) << "the host's value is the engine's";
        const auto found = heard.find(parameters[i]->getParameterIndex());
        if (known[i] == engineValues[i])
        {
            EXPECT_EQ(found, heard.end()) << "a value the load did not change is not told";
            continue;
        }
        ++changed;
        ASSERT_NE(found, heard.end()) << "the host was not told the new value";
        ASSERT_FALSE(found->second.values.empty());
        EXPECT_EQ(found->second.values.back(), engineValues[i]);
        EXPECT_GE(found->second.gesturesBegun, 1) << "told as an edit the host can record";
        EXPECT_EQ(found->second.gesturesBegun, found->second.gesturesEnded);
    }
    EXPECT_GT(changed, 5) << "Init and Demo Chain differ in most parameters";
    EXPECT_TRUE(ear.toldStateChanged()) << "the host is told that the state changed";

    // What the host saved is one record: a new instance restored from it shows the same values.
    auto restored = load(sampleRate, blockSize);
    ASSERT_NE(restored, nullptr);
    restore(*restored, saved);
    expectValues(*restored, valuesOf(*instance, infos.size()), "restored from the state saved after the load", 0.0f);
}

} // namespace
