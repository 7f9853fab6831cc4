/*
 * Plays chords through an instrument with four layers and checks that rendering, once warmed up,
 * makes no heap allocation. The instrument and its modules are built and warmed up on the test
 * thread, a preset state is loaded, and a second thread then plays and counts. BlockPlayer keeps
 * its buffers and event records as members, so its own work adds nothing to that count.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;

namespace {

// Host blocks of 256 frames with a chord of note-ons and note-offs, on whichever
// thread calls them.
class BlockPlayer
{
public:
    explicit BlockPlayer(Znt::ZntInstrument& target) : instrument(target)
    {
        for (auto* channel : {&inLeft, &inRight, &outLeft, &outRight})
            channel->assign(256, 0.0f);
        // More room than the four events of a block need, so push_back in play does not reallocate
        // while allocations are counted.
        pointers.reserve(16);
    }

    void play(int firstNote, bool release)
    {
        pointers.clear();
        for (int i = 0; i < 4; ++i)
        {
            // The four notes lie three semitones apart: a firstNote of 48 gives 48, 51, 54 and 57.
            Tamber::makeMidiEvent(records[static_cast<std::size_t>(i)], release ? 0x80 : 0x90,
                                  static_cast<std::uint8_t>(firstNote + 3 * i), 100, 0, 16 * i);
            pointers.push_back(reinterpret_cast<VstEvent*>(&records[static_cast<std::size_t>(i)]));
        }
        Tamber::MidiEventsSource source(pointers.data(), static_cast<std::int64_t>(pointers.size()), false);
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        instrument.processReplacing(&source, inputs, outputs, 256);
    }

private:
    Znt::ZntInstrument& instrument;
    std::array<VstMidiEvent, 4> records{};
    std::vector<VstEvent*> pointers;
    std::vector<float> inLeft, inRight, outLeft, outRight;
};

} // namespace

TEST_F(InstrumentFixture, ProcessingWithLayersNotesAutomationModulationAndAPresetChangeAllocatesNothing)
{
    project.savePresetsAsParameters = true;
    project.silentDelayMs = 10;
    project.maxPolyphony = 16;
    primaryInstrument = true;
    makeInstrument();
    std::vector<ZntLayer*> layers;
    for (int i = 0; i < 4; ++i)
    {
        const std::string uid = "L" + std::to_string(i);
        ZntLayer* layer = makeSoundingLayer(uid);
        layer->addModulator(Znt::Testing::envelopeId, uid + ".env");
        auto* lfo = static_cast<Znt::ZntModulator*>(layer->addModulator(Znt::Testing::constantId, uid + ".lfo"));
        lfo->addModulationLink(layer->findModule({}, uid + ".sine"), 3, 0);
        layer->addEffect(Znt::Testing::gainId, uid + ".gain")->changeProcessingLevel(0);
        layers.push_back(layer);
    }
    instrument->addEffect(Znt::Testing::gainId, "Master");
    BlockPlayer player(*instrument);
    // Each round presses and releases one chord, then alternates another, pressed on even i and
    // released on odd i, so that memory taken on first use is taken before the count starts.
    for (int round = 0; round < 3; ++round)
    {
        player.play(48, false);
        player.play(48, true);
        for (int i = 0; i < 8; ++i)
            player.play(60, i % 2 == 1);
    }
    picojson::value preset = parse(R"({"path":"@ZntInstrument","uid":"Instrument","params":[]})");
    ASSERT_TRUE(instrument->setState(preset));

    std::size_t allocations = 0;
    std::thread audio([&] {
        // Made inside the thread and read before it leaves, so that starting the thread lies
        // outside the count.
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < 24; ++block)
        {
            player.play(40 + block, block % 3 == 2);
            // Set after the block, so the next block meets the change: the level climbs from 0.3
            // to 0.76, and one layer in turn gets a new pan.
            instrument->setParameter(Znt::ZntInstrument::LevelParameter, 0.3f + 0.02f * static_cast<float>(block));
            layers[static_cast<std::size_t>(block % 4)]->setParameter(ZntLayer::Pan,
                                                                      0.1f * static_cast<float>(block % 8));
        }
        allocations = counter.allocations();
    });
    // The join orders the write of allocations before the read below, so a plain variable will do.
    audio.join();
    EXPECT_EQ(allocations, 0u);
}
