// The built bundle as a host meets it: loaded headless through JUCE's VST3 hosting,
// in this process, with the engine that the bundle links in.

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <memory>

namespace {

juce::File bundleBinary()
{
    return juce::File(VANTOR_FX_BUNDLE_BINARY);
}

// "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
juce::File bundleFolder()
{
    return bundleBinary().getParentDirectory().getParentDirectory().getParentDirectory();
}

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
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, bundleFolder().getFullPathName());
        if (types.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
        EXPECT_TRUE(error.isEmpty()) << error;
        return instance;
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

TEST_F(Vst3BundleTest, StereoBlocksPassAtEveryRateAndBlockSize)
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
                        ASSERT_EQ(buffer.getSample(channel, i), expected.getSample(channel, i)) << channel << ":" << i;
                ASSERT_EQ(midi.getNumEvents(), 1) << "the note comes back";
                EXPECT_EQ((*midi.begin()).samplePosition, blockSize - 1);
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

    juce::AudioBuffer<float> input(2, blockSize);
    fillWithSine(input, sampleRate, 0);
    juce::AudioBuffer<float> fromFirst(input);
    juce::AudioBuffer<float> fromSecond(input);
    first->processBlock(fromFirst, midi);
    second->processBlock(fromSecond, midi);

    bool changedByGain = false;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ(fromFirst.getSample(channel, i), fromSecond.getSample(channel, i)) << channel << ":" << i;
            changedByGain = changedByGain || fromFirst.getSample(channel, i) != input.getSample(channel, i);
        }
    EXPECT_TRUE(changedByGain) << "the restored state is not the default one";
}

} // namespace
