// Modulation that reaches a layer through its voices: every layer voice is a parent
// that wires the instrument's global modulators into its note, but a target that
// all of them share (the layer's own parameters) or that only one of them holds
// (the layer's hidden global-oscillator voice) gets exactly one pass per control tick.

#include "engine/instrument/layer/LayerGlobalOscParameters.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;

namespace {

class LayerModulationTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        primaryInstrument = true;
        makeInstrument();
    }

    /** One host block of one control block; a message, when given, at its start. */
    void play(std::uint8_t status = 0, std::uint8_t note = 0, std::uint8_t velocity = 0)
    {
        const auto frames = static_cast<std::size_t>(project.controlBlockSize);
        std::vector<float> inLeft(frames), inRight(frames), outLeft(frames), outRight(frames);
        VstMidiEvent event{};
        VstEvent* pointers[1] = {reinterpret_cast<VstEvent*>(&event)};
        Tamber::makeMidiEvent(event, status, note, velocity, 0, 0);
        Tamber::MidiEventsSource source(pointers, status != 0 ? 1 : 0, false);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        instrument->processReplacing(&source, inputs, outputs, project.controlBlockSize);
    }

    /** An instrument-wide modulator whose output is its "Value" (parameter 3). */
    Znt::ZntModulator* addInstrumentConstant(const std::string& uid, float value)
    {
        auto* constant = static_cast<Znt::ZntModulator*>(instrument->addModulator(Znt::Testing::constantId, uid));
        constant->setParameter(3, value);
        return constant;
    }
};

} // namespace

TEST_F(LayerModulationTest, AnInstrumentModulatorOnALayersLevelActsOnceWhateverTheLayersAndNotes)
{
    // "Level" starts at 1; a constant 0.8 on a scaled link makes it 0.8 once, 0.64 twice.
    for (int layerCount = 1; layerCount <= 3; ++layerCount)
        for (int notes = 1; notes <= 3; ++notes)
        {
            makeInstrument();
            std::vector<ZntLayer*> layers;
            for (int i = 0; i < layerCount; ++i)
                layers.push_back(makeSoundingLayer("L" + std::to_string(i)));
            Znt::ZntModulator* constant = addInstrumentConstant("Const", 0.8f);
            for (ZntLayer* layer : layers)
                constant->addModulationLink(layer, ZntLayer::Level, 0);
            play();
            for (int n = 0; n < notes; ++n)
                play(0x90, static_cast<std::uint8_t>(60 + 4 * n), 100);
            play();
            for (ZntLayer* layer : layers)
                EXPECT_FLOAT_EQ(layer->getModulatedParameter(ZntLayer::Level), 0.8f)
                    << layer->getUID() << " of " << layerCount << " layers playing " << notes << " notes";

            // Notes that ended leave nothing behind: the next one finds the same single link.
            for (int n = 0; n < notes; ++n)
                play(0x80, static_cast<std::uint8_t>(60 + 4 * n), 0);
            for (int i = 0; i < 40; ++i)
                play();
            play(0x90, 72, 100);
            play();
            for (ZntLayer* layer : layers)
                EXPECT_FLOAT_EQ(layer->getModulatedParameter(ZntLayer::Level), 0.8f)
                    << layer->getUID() << " after " << notes << " notes ended and one more began";
        }
}

TEST_F(LayerModulationTest, TheLayersGlobalPitchFollowsItsModulatorAtEveryControlTick)
{
    ZntLayer* layer = makeSoundingLayer("L");
    Znt::ZntModulator* constant = addInstrumentConstant("Const", 0.5f);
    constant->addModulationLink(layer->getGlobalOscParameters(), Znt::ZntOsc::Pitch, 0);
    play();
    play(0x90, 60, 100);
    const auto voices = activeVoices(*layer);
    ASSERT_EQ(voices.size(), 1u);
    ASSERT_NE(voices[0]->getGlobalOscVoice(), nullptr);
    // "Pitch" is bipolar: the constant's distance from 0.5 is added to the middle.
    for (float value : {0.7f, 0.4f, 0.55f})
    {
        constant->setParameter(3, value);
        play();
        play();
        EXPECT_NEAR(voices[0]->getGlobalOscVoice()->getWorkingValue(Znt::ZntOsc::Pitch), 0.5f + (2.0f * value - 1.0f),
                    1e-6f)
            << "the hidden voice takes its modulation at every tick, not only at its note's start";
    }
}
