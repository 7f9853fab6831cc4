// A host restores the plug-in's state through the hosting instance: bank and program
// blocks (fxb, fxp) of either byte order, around the engine's chunk or a parameter
// list, through the instance's three doors. A block the instance refuses leaves the
// state as it was; whatever it takes, the product plays on and its saved state loads
// back to itself.
//
// The first input byte picks the door: loadFromFXBFile, setStateInformation or
// setCurrentProgramStateInformation.
#include "fuzz/FuzzProduct.h"
#include "host/plugin/ProductInstance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

AEffect* productEntry(audioMasterCallback host)
{
    auto* engine = new Znt::EngineVstWrapper(host, FuzzProduct::scratchData().folder(), FuzzProduct::productName);
    return engine->getAeffect();
}

// JUCE, the alert sink and the product's processor, alive for the whole run.
struct Product
{
    Product()
    {
        Platform::setAlertSink(&alerts);
        instance = Znt::createInnerInstance(&productEntry, blockSize, 44100.0);
        if (instance == nullptr)
            std::abort();
        instance->prepareToPlay(44100.0, blockSize);
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        instance->getStateInformation(block);
        return block;
    }

    void play(int blocks)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, 0.5f * std::sin(0.05f * static_cast<float>(block * blockSize + i)));
            midi.clear();
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), blockSize - 1);
            instance->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (!std::isfinite(buffer.getSample(c, i)))
                        std::abort();
        }
    }

    static constexpr int blockSize = 128;
    juce::ScopedJuceInitialiser_GUI juce;
    FuzzProduct::SilentAlerts alerts;
    std::unique_ptr<juce::ZNTVSTPluginInstance> instance;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A saved bank is the engine's chunk and a few hundred bytes around it.
    if (size == 0 || size > 64 * 1024)
        return 0;
    static Product* const product = new Product();
    juce::ZNTVSTPluginInstance& instance = *product->instance;

    const void* block = data + 1;
    const int blockSize = static_cast<int>(size - 1);
    const juce::MemoryBlock before = product->state();
    switch (data[0] % 3)
    {
    case 0:
        if (!instance.loadFromFXBFile(block, static_cast<std::size_t>(blockSize)) && product->state() != before)
            std::abort(); // a refused block changed the state
        break;
    case 1: instance.setStateInformation(block, blockSize); break;
    default: instance.setCurrentProgramStateInformation(block, blockSize); break;
    }
    product->play(2);

    const juce::MemoryBlock saved = product->state();
    instance.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (product->state() != saved)
        std::abort(); // a saved state does not load back to itself
    return 0;
}
