#pragma once

#include "engine/instrument/KeyboardStateMidiProcessor.h"
#include "engine/modules/context/PluginEvents.h"
#include "engine/instrument/ZntInstrument.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/instrument/layer/LayerVoice.h"
#include "engine/instrument/layer/LayerVoiceManager.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/json/Serializable.h"
#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"
#include "tests/support/StateRoundTrip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace InstrumentTests {

/** The uids of a rack's modules, in rack order. */
template <class Rack>
std::vector<std::string> uidsOf(Rack& rack)
{
    std::vector<std::string> uids;
    rack.forEach([&uids](Znt::ZntPlugin* module) { uids.push_back(module->getUID()); });
    return uids;
}

/** A JSON value of a text that must parse. */
inline picojson::value parse(const std::string& text)
{
    picojson::value value;
    EXPECT_EQ(Tamber::parseJson(value, text), "");
    return value;
}

// The instrument as the engine makes it, named "Instrument" unless a test says otherwise.
class BareInstrument : public Tamber::KeyboardStateMidiProcessor<Znt::ZntInstrument>
{
public:
    BareInstrument(Znt::PluginEvents* hub, Znt::ProjectContext* project, const std::string& name = "Instrument")
        : Tamber::KeyboardStateMidiProcessor<Znt::ZntInstrument>(hub, project, name)
    {
    }
};

// A fresh instrument under a state round trip (tests/support/StateRoundTrip.h): started
// and primary (it plays the notes and makes the links) on a hub of its own, as every
// engine has, and the project given, it takes a state as its loader does, plays blocks of
// 256 frames with the notes at their frames and saves what it writes.
class InstrumentRoundTrip : public TestSupport::StateRoundTrip::Engine
{
public:
    explicit InstrumentRoundTrip(Znt::ProjectContext& project) : instrument(&hub, &project)
    {
        instrument.start();
        instrument.makePrimary(true);
    }

    void load(const std::string& state) override { instrument.Tamber::Serializable::setState(state); }

    std::vector<float> play(int frames) override
    {
        return TestSupport::StateRoundTrip::playInBlocks(
            frames, 256, [&](float** inputs, float** outputs, int firstFrame, int count) {
                VstMidiEvent note{};
                VstEvent* events[1] = {reinterpret_cast<VstEvent*>(&note)};
                const int half = frames / 2;
                const bool on = firstFrame == 0;
                const bool off = firstFrame <= half && half < firstFrame + count;
                if (on || off)
                    Tamber::makeMidiEvent(note, on ? 0x90 : 0x80, 60, on ? 100 : 0, 0, on ? 0 : half - firstFrame);
                Tamber::MidiEventsSource source(events, on || off ? 1 : 0, false);
                instrument.processReplacing(&source, inputs, outputs, count);
            });
    }

    std::string save() override { return instrument.getStateString(false); }

    Znt::PluginEvents hub;
    BareInstrument instrument;
};

// A started instrument on a test project, with the test kit's modules registered.
// The project's pools are small (4 × 2 voices per module) unless a test widens them
// before calling makeInstrument again.
class InstrumentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Znt::Testing::startWithFreshRegistry();
        makeInstrument();
    }

    void TearDown() override
    {
        instrument.reset();
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    /** A new started instrument in place of the old one. */
    void makeInstrument()
    {
        instrument.reset();
        instrument = std::make_unique<BareInstrument>(&hub, &project, "Instrument");
        instrument->start();
        if (primaryInstrument)
            instrument->makePrimary(true);
    }

    /** A layer named uid with one test sine oscillator. */
    Znt::ZntLayer* makeSoundingLayer(const std::string& uid)
    {
        Znt::ZntLayer* layer = instrument->addLayer(uid);
        layer->addOscillator(Znt::Testing::sineId, uid + ".sine");
        return layer;
    }

    /** The layer's voice manager (published; read on the test thread, which is the audio thread too). */
    static Znt::ZntLayer::LayerVoiceManager& managerOf(Znt::ZntLayer& layer)
    {
        return *static_cast<Znt::ZntLayer::LayerVoiceManager*>(layer.peekVoiceManager());
    }

    /** The active layer voices, in active-list order. */
    static std::vector<Znt::LayerVoice*> activeVoices(Znt::ZntLayer& layer)
    {
        std::vector<Znt::LayerVoice*> voices;
        auto& manager = managerOf(layer);
        for (unsigned i = 0; i < manager.getNumActiveVoices(); ++i)
            voices.push_back(static_cast<Znt::LayerVoice*>(manager.getActiveVoice(i)));
        return voices;
    }

    /** Renders the layer's voices over control blocks into a scratch output, blocks times. */
    void renderLayer(Znt::ZntLayer& layer, int blocks = 1)
    {
        const int frames = project.controlBlockSize;
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        for (int i = 0; i < blocks; ++i)
            layer.renderAccumulating(nullptr, outputs, 0, frames);
    }

    /** Round trips of 4096 frames on fresh instruments on this fixture's project. */
    TestSupport::StateRoundTrip roundTrip()
    {
        return TestSupport::StateRoundTrip([this] { return std::make_unique<InstrumentRoundTrip>(project); }, 4096);
    }

    Znt::PluginEvents hub;
    Znt::Testing::TestProject project;
    /** Whether makeInstrument makes the instrument primary (it then plays new notes). */
    bool primaryInstrument = false;
    std::unique_ptr<BareInstrument> instrument;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace InstrumentTests
