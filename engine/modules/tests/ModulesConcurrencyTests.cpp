/*
 * Drives racks, an oscillator and a MIDI player from a second thread while the test thread edits
 * them. In all but the first test the audio thread loops until an atomic flag clears and counts
 * its passes. The test thread waits for the first pass, then edits until both a minimum number of
 * edits and a minimum number of passes are reached, so the two really overlap. The audio thread is
 * joined before a rack is emptied or the results it wrote are read.
 */
#include "ModuleTestSupport.h"

#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "framework/midi/MidiEvents.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace Znt;
using namespace ModuleTests;
using namespace std::chrono_literals;

namespace {

using ModulesConcurrencyTest = ModuleFixture;

void clear(Tamber::Serializable& rack)
{
    // Restoring an empty array as the state leaves the rack without modules. The tests do this
    // only after the join, so no walk can be under way.
    picojson::value none{picojson::array{}};
    rack.setState(none);
}

} // namespace

TEST_F(ModulesConcurrencyTest, ARackWriterReturnsOnlyAfterAWalkInProgressEnds)
{
    EffectsStack rack(instrument.get(), nullptr);
    rack.addPlugin(Testing::gainId, "First");

    std::atomic<bool> inside{false};
    std::atomic<bool> walkEnded{false};
    std::thread audio([&] {
        Tamber::InternalPluginRack<ZntEffect>::Walk walk(rack);
        EXPECT_EQ(walk.size(), 1u);
        inside = true;
        // Holds the walk open long enough for the writer to arrive. The flag is set before the
        // lambda ends and destroys the walk, so a writer that waits for that destructor must find
        // it true.
        std::this_thread::sleep_for(50ms);
        walkEnded = true;
    });
    while (!inside)
        std::this_thread::yield();

    ASSERT_NE(rack.addPlugin(Testing::gainId, "Second"), nullptr);
    EXPECT_TRUE(walkEnded) << "the old list was still being walked";
    audio.join();
    EXPECT_EQ(rack.size(), 2u);
    clear(rack);
}

TEST_F(ModulesConcurrencyTest, RackEditsWhileTheAudioThreadRendersTheRack)
{
    EffectsStack rack(instrument.get(), nullptr);
    rack.addPlugin(Testing::gainId, "Resident");

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> a(64, 0.5f), b(64, 0.5f), c(64), d(64);
        float* inputs[] = {a.data(), b.data()};
        float* outputs[] = {c.data(), d.data()};
        while (running)
        {
            rack.forEach([&](ZntEffect* module) { module->processReplacing(nullptr, inputs, outputs, 64); });
            ++blocks;
        }
    });

    while (blocks == 0)
        std::this_thread::yield();
    // Both conditions must fail before the loop ends: at least 200 edits, and at least 500
    // rendered blocks however the threads are scheduled.
    for (int i = 0; i < 200 || blocks < 500; ++i)
    {
        // Voices are built before the module is published: once listed, only the
        // audio thread plays it.
        ZntEffect* added = rack.createPlugin(Testing::gainId, "Visitor");
        added->rebuildVoices(false, true);
        rack.addPlugin(added, true);
        // Detaching hands ownership back, so the visitor is deleted here at the end of each pass.
        // The audio thread must have finished with it by the time detachPlugin returns.
        Owned<ZntEffect> detached(rack.detachPlugin("Visitor"));
        EXPECT_EQ(detached.get(), added);
    }
    running = false;
    audio.join();
    clear(rack);
}

TEST_F(ModulesConcurrencyTest, AVoiceManagerSwapWhileAnotherThreadRendersNeverTouchesFreedMemory)
{
    OscsStack oscillators(instrument.get(), nullptr);
    ZntOsc* sine = oscillators.addPlugin(Testing::sineId, "Sine");
    ASSERT_NE(sine, nullptr);
    sine->rebuildVoices(false, false);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outputs[] = {left.data(), right.data()};
        int note = 48;
        while (running)
        {
            sine->noteOn(0, note, 100);
            sine->processReplacing(nullptr, nullptr, outputs, 64);
            sine->noteOff(0, note, 0);
            note = note == 72 ? 48 : note + 1;
            ++blocks;
        }
    });

    while (blocks == 0)
        std::this_thread::yield();
    // No expectation follows, since a voice manager freed too early would show as a crash or a
    // memory checker's report.
    for (int i = 0; i < 300 || blocks < 2000; ++i)
        sine->recreateVoiceManager();
    running = false;
    audio.join();
    clear(oscillators);
}

TEST_F(ModulesConcurrencyTest, UnbypassingAMidiPlayerNeverEmptiesItsQueueUnderTheAudioThread)
{
    ZntMidiPlayersStack players(instrument.get(), nullptr);
    auto* player = static_cast<Testing::SchedulingMidiPlayer*>(players.addPlugin(Testing::midiPlayerId, "Echo"));
    ASSERT_NE(player, nullptr);
    player->rebuildVoices(false, true);
    player->delayFrames = 5;

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        VstMidiEvent event{};
        int note = 40;
        while (running)
        {
            Tamber::makeMidiEvent(event, 0x90, static_cast<std::uint8_t>(note), 100, 0, 0);
            bool pending = false;
            players.processEvent(event, 0, &pending);
            VstMidiEvent out{};
            int index = -1;
            while (players.takeNextScheduledEvent(out, index, 3))
            {
            }
            // Shifting waits until more than 32 events are held, so entries can carry over from
            // block to block while the other thread flips the bypass.
            if (player->getNumEvents() > 32)
                player->shiftEvents(64);
            note = note == 80 ? 40 : note + 1;
            ++blocks;
        }
    });

    while (blocks == 0)
        std::this_thread::yield();
    // Even passes write 0 and odd ones 1, so the bypass parameter changes on every pass.
    for (int i = 0; i < 2000 || blocks < 2000; ++i)
        player->setParameter(0, (i % 2) == 0 ? 0.0f : 1.0f);
    running = false;
    audio.join();
    EXPECT_GT(player->eventsSeen, 0);
    clear(players);
}
