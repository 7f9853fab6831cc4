// The built bundle as a host meets it: loaded headless through JUCE's VST3 hosting,
// in this process, with the engine that the bundle links in. The engine reads a small
// product archive, or the demo product's, packed with the project's packer when the
// tests start, from the data folder $VANTOR_FX_DATA_DIR names.

#include "host/adapter/FxbBlock.h"
#include "host/tests/BundleFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <random>
#include <thread>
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
            const double phase = juce::MathConstants<double>::twoPi * 440.0 * static_cast<double>(startSample + i) / sampleRate;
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

    auto* gain = parameterNamed(*first, "Gain");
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
            ASSERT_NEAR(fromFirst.getSample(channel, i), fromSecond.getSample(channel, i), 1e-6f) << channel << ":" << i;
            changedByGain = changedByGain || std::abs(fromFirst.getSample(channel, i) - input.getSample(channel, i)) > 1e-3f;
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
        std::vector<juce::String> modules; ///< the modules its targets name
        float defaultValue = 0.0f;         ///< its "d", else 0
    };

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
    static std::vector<juce::AudioProcessorParameter*> engineParameters(juce::AudioPluginInstance& instance, size_t count)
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

    static void expectValues(juce::AudioPluginInstance& instance, const std::vector<float>& expected,
                             const std::string& when)
    {
        const auto parameters = engineParameters(instance, expected.size());
        const auto actual = valuesOf(instance, expected.size());
        ASSERT_EQ(actual.size(), expected.size()) << when;
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-4f) << when << ": parameter \"" << parameters[i]->getName(64) << "\"";
    }
};

TEST_F(Vst3BundleDemoTest, EveryParameterReportsItsDefinitionsDefaultAndAResetKeepsTheSound)
{
    const auto infos = parameterInfos();
    ASSERT_EQ(infos.size(), 14u);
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

TEST_F(Vst3BundleDemoTest, EveryParameterComesBackAsSavedWhateverTheHostMovedBefore)
{
    // A parameter that no module of the preset takes is in no state: it is at its default.
    const auto infos = parameterInfos();
    ASSERT_EQ(infos.size(), 14u);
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
            auto expected = valuesOf(*instance, infos.size());
            for (size_t i = 0; i < infos.size(); ++i)
                if (!held[i])
                    expected[i] = defaults[i];

            moveParameters(*instance, infos.size(), random);
            restore(*instance, saved);
            expectValues(*instance, expected, "right after the restore");
            instance->setCurrentProgram(0);
            expectValues(*instance, expected, "after a program change");
            play(*instance, 2);
            expectValues(*instance, expected, "after blocks played");

            moveParameters(*instance, infos.size(), random);
            loadPreset(*instance, preset);
            expectValues(*instance, fromPreset, "after the preset is loaded again");
        }
}

} // namespace
