// The built bundle as a host meets it: loaded headless through JUCE's VST3 hosting,
// in this process, with the engine that the bundle links in. The engine reads a small
// product archive, packed with the project's packer when the tests start, from the
// data folder $VANTOR_FX_DATA_DIR names.

#include "host/tests/BundleFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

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

} // namespace
