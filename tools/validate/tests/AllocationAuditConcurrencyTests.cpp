// The allocation audit: ten seconds of the demo product, played as a host plays it,
// with notes, modulation (the presets' LFOs and the macro), automation of every host
// parameter in turn and a preset change on the message thread half way, under the
// allocation counter. After the warm-up no block may allocate on the audio thread,
// the blocks during and after the preset change included. The change goes from the
// demo chain (effects under an LFO and a macro) to a layer of oscillators under an
// envelope and modulators, so that the notes start voices of modules no warm-up has
// played yet.
//
// Twice: the product's processor as the bundle's factory makes it (the hosting
// instance around the product engine, in this process), and the built bundle through
// JUCE's VST3 hosting, where every block also runs JUCE's VST3 wrapper in the bundle
// and JUCE's VST3 hosting in this process: neither may allocate either.

#include "host/plugin/EngineEntry.h"
#include "host/plugin/ProductInstance.h"
#include "platform/DataFolder.h"
#include "tests/support/BlockAllocationCounter.h"
#include "tools/render/HostState.h"
#include "tools/render/TestSignal.h"
#include "tools/validate/tests/DemoProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace juce {
// JUCE's own message pump step on Linux: the test's message thread serves posted calls with it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int blocks = static_cast<int>(10.0 * sampleRate) / blockSize;
// Half a second: the first blocks may size what the first blocks need.
constexpr int warmUpBlocks = static_cast<int>(0.5 * sampleRate) / blockSize;
constexpr int presetChangeBlock = blocks / 2;
// The audio thread waits here for the preset change to land, so that two seconds of
// the audit run with the new preset however slow the message thread is.
constexpr int latestChangeBlock = blocks - static_cast<int>(2.0 * sampleRate) / blockSize;

// The audit of one processor: the allocations each block made on the audio thread.
struct Audit
{
    std::vector<std::size_t> perBlock = std::vector<std::size_t>(blocks, 0);
    bool presetChanged = false;
};

/**
 * Plays the scenario through processor, which has "Demo Chain" loaded; changePreset
 * runs on this thread (the message thread) when the audio thread asks for it.
 */
Audit audit(juce::AudioProcessor& processor, const std::function<void()>& changePreset)
{
    // Everything the audio thread touches exists before it starts.
    const juce::AudioBuffer<float> input = Render::testSignal(Render::SignalKind::Drums, sampleRate, 10.0, 112.0);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : processor.getParameters())
        if (parameter != processor.getBypassParameter() && parameter->isAutomatable())
            parameters.push_back(parameter);
    EXPECT_GE(parameters.size(), 10u) << "the demo product's host parameters";
    if (parameters.empty())
        return {};

    Audit result;
    std::atomic<bool> changeWanted{false};
    std::atomic<bool> changeDone{false};
    std::atomic<bool> finished{false};
    std::thread audio([&] {
        std::optional<TestSupport::BlockAllocationCounter> counter;
        std::size_t counted = 0;
        int note = -1;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == warmUpBlocks)
                counter.emplace();
            if (b == presetChangeBlock)
                changeWanted.store(true);
            if (b == latestChangeBlock)
                while (!changeDone.load())
                    std::this_thread::yield();

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, input, channel, b * blockSize, blockSize);
            // A chord every half second, released a quarter second later.
            midi.clear();
            if (b % 43 == 0)
            {
                note = 48 + (b / 43) % 12;
                for (const int interval : {0, 4, 7})
                    midi.addEvent(juce::MidiMessage::noteOn(1, note + interval, 0.8f), 0);
            }
            else if (b % 43 == 21 && note >= 0)
                for (const int interval : {0, 4, 7})
                    midi.addEvent(juce::MidiMessage::noteOff(1, note + interval), blockSize - 1);
            // Automation lanes: four parameters move in every block, every one in turn.
            for (std::size_t lane = 0; lane < 4; ++lane)
            {
                const std::size_t index = (static_cast<std::size_t>(b) * 4 + lane) % parameters.size();
                parameters[index]->setValue(
                    0.5f + 0.45f * std::sin(0.01f * static_cast<float>(b + 17 * static_cast<int>(index))));
            }

            processor.processBlock(block, midi);

            if (counter)
            {
                result.perBlock[static_cast<std::size_t>(b)] = counter->allocations() - counted;
                counted = counter->allocations();
            }
        }
        finished.store(true);
    });

    // The message thread serves JUCE's messages and changes the preset once asked, as
    // a host restoring a preset while it plays.
    while (!finished.load())
    {
        if (changeWanted.load() && !changeDone.load())
        {
            changePreset();
            changeDone.store(true);
        }
        juce::dispatchNextMessageOnSystemQueue(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.join();
    result.presetChanged = changeDone.load();
    return result;
}

/** One failure per block that allocated, up to a dozen. */
void expectNoAllocation(const Audit& result)
{
    int reported = 0;
    for (int b = warmUpBlocks; b < blocks && reported < 12; ++b)
        if (result.perBlock[static_cast<std::size_t>(b)] > 0)
        {
            ++reported;
            ADD_FAILURE() << "block " << b << " of " << blocks << " allocated "
                          << result.perBlock[static_cast<std::size_t>(b)] << " time(s) on the audio thread"
                          << (b >= presetChangeBlock ? " (after the preset change was asked for)" : "");
        }
    EXPECT_TRUE(result.presetChanged);
}

/** The engine's state text inside a bank or host state the processor saves. */
std::string engineStateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize())))
    {
        juce::MemoryBlock component;
        if (xml->getChildByName("IComponent") != nullptr &&
            component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
            state = component;
    }
    return std::string(static_cast<const char*>(state.getData()), state.getSize());
}

const char* const demoChain = R"({"internalPresetPath":"<MAIN>/Demo Chain.zntp"})";
const char* const synthLayer = R"({"internalPresetPath":"<MAIN>/Synth Layer.zntp"})";

class AllocationAuditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestSupport::BlockAllocationCounter::watchesMalloc())
            GTEST_SKIP() << "malloc is watched only in the sanitizer builds";
    }
};

TEST_F(AllocationAuditTest, TheProductsProcessorAllocatesNothingOnTheAudioThreadAfterTheWarmUp)
{
    // The data folder of the demo product, which the product engine reads.
    ValidateTest::DemoProduct::get();
    auto processor = Znt::createInnerInstance(Znt::engineMainEntry(), blockSize, sampleRate);
    ASSERT_NE(processor, nullptr);
    processor->prepareToPlay(sampleRate, blockSize);
    const juce::MemoryBlock first = Render::HostState::bankForEngineState(demoChain);
    const juce::MemoryBlock second = Render::HostState::bankForEngineState(synthLayer);
    processor->setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    ASSERT_NE(engineStateOf(*processor).find("\"programName\":\"Demo Chain\""), std::string::npos);

    const Audit result = audit(
        *processor, [&] { processor->setStateInformation(second.getData(), static_cast<int>(second.getSize())); });

    expectNoAllocation(result);
    EXPECT_NE(engineStateOf(*processor).find("\"programName\":\"Synth Layer\""), std::string::npos)
        << "the preset change landed";
    processor->releaseResources();
}

TEST_F(AllocationAuditTest, ThroughTheBundleNothingAllocatesOnTheAudioThreadAfterTheWarmUp)
{
    const Validate::ProductUnderTest& product = ValidateTest::DemoProduct::get();
    auto instance = product.create(sampleRate, blockSize);
    ASSERT_NE(instance, nullptr);
    const juce::MemoryBlock first = product.presetState("Demo Chain");
    const juce::MemoryBlock second = product.presetState("Synth Layer");
    instance->setStateInformation(first.getData(), static_cast<int>(first.getSize()));

    const Audit result =
        audit(*instance, [&] { instance->setStateInformation(second.getData(), static_cast<int>(second.getSize())); });

    expectNoAllocation(result);
    EXPECT_NE(engineStateOf(*instance).find("\"programName\":\"Synth Layer\""), std::string::npos)
        << "the preset change landed";
    instance->releaseResources();
}

} // namespace
