// What every instrument of the collection does alike: it is registered as an
// instrument, it sounds the pitch of its key, it allocates nothing while it plays,
// a note on of velocity 0 ends a note, and a voice too large for the pool starts nothing
// (for the instruments whose voices come from the pool).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/analoguepoly/AnaloguePoly.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/drumsynth/DrumSynth.h"
#include "dsplib/instruments/electricpiano/ElectricPianoModel.h"
#include "dsplib/instruments/fm6/FM6.h"
#include "dsplib/instruments/fmbass/FMBass.h"
#include "dsplib/instruments/fmsynth/FMSynth.h"
#include "dsplib/instruments/granular/GranularSynth.h"
#include "dsplib/instruments/j106/J106.h"
#include "dsplib/instruments/miniclone/MiniClone.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/physicalmodel/PhysicalModel.h"
#include "dsplib/instruments/sampler/Sampler.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/testsynth/TestSynth.h"
#include "dsplib/instruments/tests/DrumTestSupport.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "dsplib/instruments/vintagebassline/VintageBassline.h"
#include "dsplib/instruments/vocalcords/VocalCords.h"
#include "tests/support/AllocationCounter.h"
#include "dsplib/instruments/zizazodozav/ZizazOdozav.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

/** One instrument of the collection as the tests below play it. */
struct Instrument
{
    const char* type;
    std::size_t voiceBytes;
    /** Gives the instrument what it needs to sound (the sampler its map). */
    std::function<void(Q7InstrumentBench&)> prepare;
    /** The voices it holds. */
    std::function<std::int32_t(Q7InstrumentBench&)> voices;
    /** Whether its voices are records of the patch's pool. */
    bool takesPoolVoices = true;
    /** Whether its key sets its pitch on the keyboard's scale (a drum is tuned by its model). */
    bool tuned = true;
};

template <class T>
std::int32_t benchVoicesOf(Q7InstrumentBench& bench)
{
    return countVoices(bench.as<T>());
}

/** The bass line is its own single voice, held while it has the listener's claim. */
std::int32_t basslineVoices(Q7InstrumentBench& bench)
{
    return bench.as<VintageBassline>().getClaimedVoiceId() != 0 ? 1 : 0;
}

/** The J106's voices are its own, not the pool's. */
std::int32_t j106Voices(Q7InstrumentBench& bench)
{
    return bench.as<J106>().getActiveVoiceCount();
}

/** The sampler's test map: a sine at A4 whose region has its root at A4. */
void giveSineMap(Q7InstrumentBench& bench)
{
    const char path[] = "/maps/sine.sfz";
    ASSERT_TRUE(bench.instrument().setData(Sampler::Content, path, sizeof path));
}

/** The drum's content folder and its first kick model, loaded as idle and the next block load it. */
void giveDrumContent(Q7InstrumentBench& bench)
{
    const std::string folder = DrumTests::folder;
    bench.instrument().setData(DrumSynth::ContentFolderKey, folder.c_str(), folder.size() + 1);
    bench.instrument().idle();
    bench.render(16);
}

/** The plucked string's map: a burst of noise on every key. */
void givePluckMap(Q7InstrumentBench& bench)
{
    const char path[] = "/strings/pluck.sfz";
    ASSERT_TRUE(bench.instrument().setData(PhysicalModel::Content, path, sizeof path));
}

/** The granular synthesizer's voices; without a sample its oscillator alone, a pure sine. */
std::int32_t granularVoices(Q7InstrumentBench& bench)
{
    return bench.as<Granular::GranularSynth>().getActiveVoiceCount();
}

void granularSine(Q7InstrumentBench& bench)
{
    bench.instrument().setParameter(Granular::VaShape, 0.5f);
}

/** The Sh101's voices are its own; "4'" plays the key's pitch. */
std::int32_t sh101Voices(Q7InstrumentBench& bench)
{
    return bench.as<SH101::Sh101>().getActiveVoiceCount();
}

void sh101FourFoot(Q7InstrumentBench& bench)
{
    bench.instrument().setParameter(SH101::Sh101::VcoRange, 2.0f / 3.0f);
}

/** The OBSynth's stacks are its own; minimal calibration spread and drift keep its pitch exact. */
std::int32_t obsynthVoices(Q7InstrumentBench& bench)
{
    return bench.as<OBSynth>().getActiveVoiceCount();
}

void obsynthSteady(Q7InstrumentBench& bench)
{
    bench.instrument().setParameter(OBSynth::VoicesPitchCalibration, 1.0f);
    bench.instrument().setParameter(OBSynth::PitchStability, 1.0f);
}

std::vector<Instrument> collection()
{
    return {
        {"TestSynth", sizeof(TestSynth::Voice), {}, &benchVoicesOf<TestSynth>},
        {"FMSynth", sizeof(FMSynth::Voice), {}, &benchVoicesOf<FMSynth>},
        {"ZizazOdozav", sizeof(ZizazOdozav::Voice), {}, &benchVoicesOf<ZizazOdozav>},
        {"Sampler", sizeof(Sampler::Voice), &giveSineMap, &benchVoicesOf<Sampler>},
        {"VocalCords", sizeof(VocalCords::Voice), {}, &benchVoicesOf<VocalCords>},
        {"MiniClone", sizeof(MiniCloneVoice), {}, &benchVoicesOf<MiniClone>},
        {"VintageBassline", 256, {}, &basslineVoices, false},
        {"DrumSynth", sizeof(DrumSynth::Voice), &giveDrumContent, &benchVoicesOf<DrumSynth>, true, false},
        {"PhysicalModel", sizeof(PhysicalModel::Voice), &givePluckMap, &benchVoicesOf<PhysicalModel>},
        {"ElectricPianoModel", sizeof(ElectricPianoVoice), {}, &benchVoicesOf<ElectricPianoModel>},
        {"GranularSynth", 256, &granularSine, &granularVoices, false},
        {"J106", 256, {}, &j106Voices, false},
        {"AnaloguePoly", sizeof(AnaloguePoly::Voice), {}, &benchVoicesOf<AnaloguePoly>},
        {"SH101", 256, &sh101FourFoot, &sh101Voices, false},
        {"DeveroZorozaZ2", sizeof(DeveroZorozaZ2::Voice), {}, &benchVoicesOf<DeveroZorozaZ2>},
        {"FM6", sizeof(FM6::FM6Voice), {}, &benchVoicesOf<FM6::FM6>},
        {"OBSynth", 256, &obsynthSteady, &obsynthVoices, false},
    };
}

struct LibraryInstrumentsTest : ::testing::Test
{
    LibraryInstrumentsTest()
    {
        files.add("/maps/sine.wav", InstrumentTests::sineWave(440.0, true));
        files.add("/maps/sine.sfz", "<region> sample=sine.wav pitch_keycenter=69\n");
        files.add("/strings/burst.wav", InstrumentTests::noiseBurst());
        files.add("/strings/pluck.sfz", "<region> sample=burst.wav\n");
        DrumTests::writeNoiseContent(files);
        DrumTests::writeModel(files, "Kick", "Eighty", DrumTests::presetText({{DrumSynth::KOn, 1.0f}}));
    }
    Testing::MemoryFileSystem files;
};

} // namespace

TEST(LibraryInstrumentsRegistry, EveryInstrumentIsCreatedByNameAsAnInstrument)
{
    InstrumentTests::registerInstruments();
    for (const Instrument& i : collection())
    {
        const Q7Registry::Row* row = Q7Registry::shared().findCreatable(i.type);
        ASSERT_NE(row, nullptr) << i.type;
        EXPECT_EQ(row->kind, Q7Registry::Instrument) << i.type;
    }
}

TEST_F(LibraryInstrumentsTest, Note69SoundsA440AndPlayingAllocatesNothing)
{
    for (const Instrument& i : collection())
    {
        Q7InstrumentBench bench(i.type, benchFor(i.voiceBytes));
        if (i.prepare)
            i.prepare(bench);
        ASSERT_TRUE(bench.noteOn(69, 100)) << i.type;
        const auto run = bench.render(22050);
        // Past the note's start (scoops, attacks), a whole number of 440 Hz periods.
        const auto tail = TestSupport::Q7Signals::slice(run.left, 4410, 17640);
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << i.type << " is not silent";
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << i.type;
        if (i.tuned)
        {
            EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, 44100.0), 440.0)
                << i.type << ": the strongest of the quarter tones around A4";
        }
        EXPECT_EQ(bench.lastFlags() & kxProcessOutputSilent, 0u) << i.type << " says it sounds";
        EXPECT_TRUE(bench.noteOff(69)) << i.type;
        bench.render(4410);
        EXPECT_EQ(bench.allocations(), 0u) << i.type << ": midiEvent and process allocate nothing";
    }
}

TEST_F(LibraryInstrumentsTest, ANoteOnOfVelocityZeroEndsTheNote)
{
    struct Form
    {
        std::uint8_t status;
        const char* why;
    };
    const Form forms[] = {
        {0x10, "the library's note-on record"},
        {0x90, "raw MIDI of channel 1"},
    };
    for (const Instrument& i : collection())
        for (const Form& f : forms)
        {
            Q7InstrumentBench bench(i.type, benchFor(i.voiceBytes));
            if (i.prepare)
                i.prepare(bench);
            ASSERT_TRUE(bench.noteOn(69, 100));
            bench.render(2048);
            ASSERT_EQ(i.voices(bench), 1) << i.type;
            bench.send(Q7InstrumentBench::record(f.status, 69, 0));
            bench.render(10 * 44100);
            EXPECT_EQ(i.voices(bench), 0) << i.type << ", " << f.why << ": no voice is left sounding";
        }
}

TEST_F(LibraryInstrumentsTest, AVoiceLargerThanThePoolsRecordStartsNoVoice)
{
    for (const Instrument& i : collection())
    {
        if (!i.takesPoolVoices)
            continue;
        Q7InstrumentBench bench(i.type, benchFor(sizeof(Q7Voice)));
        if (i.prepare)
            i.prepare(bench);
        bench.noteOn(69, 100);
        const auto run = bench.render(1024);
        EXPECT_EQ(i.voices(bench), 0) << i.type;
        EXPECT_TRUE(TestSupport::Q7Signals::isSilent(run.left, 0.0f)) << i.type;
        EXPECT_EQ(bench.host().voices().getNumActiveVoices(), 0) << i.type;
    }
}

TEST_F(LibraryInstrumentsTest, NotesPlayedToThePatchReachItsOutputs)
{
    for (const Instrument& i : collection())
    {
        Q7InstrumentBench bench(i.type, benchFor(i.voiceBytes));
        if (i.prepare)
            i.prepare(bench);
        // Raw MIDI into the patch, which hands its parts the library's records.
        ASSERT_TRUE(bench.host().sendMidi({0x90, 69, 100})) << i.type;
        const auto held = bench.host().run(16);
        EXPECT_GT(TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(held.outputs[0], 4096, 4096)), 1e-4f)
            << i.type << " is heard through its patch";
        ASSERT_TRUE(bench.host().sendMidi({0x80, 69, 0})) << i.type;
        bench.host().run(10 * 44100 / 512);
        EXPECT_EQ(i.voices(bench), 0) << i.type << ": the patch's note off ends the note";
        EXPECT_EQ(held.allocations, 0u) << i.type;
    }
}

TEST_F(LibraryInstrumentsTest, PlayingWithBendsControllersAndAutomationAllocatesNothing)
{
    // The instruments on the listener's voice budget: notes, a bend, the wheels, the pedal,
    // pressure, all notes off and a sweep of every parameter between blocks.
    for (const char* type : {"MiniClone", "VintageBassline", "J106", "SH101", "OBSynth"})
    {
        Q7InstrumentBench bench(type, benchFor(sizeof(MiniCloneVoice)));
        kxDSP& dsp = bench.instrument();
        std::size_t automation = 0;
        for (std::int32_t block = 0; block < 24; ++block)
        {
            bench.noteOn(40 + block, 100);
            bench.pitchBend(0.05f * static_cast<float>(block % 5) - 0.1f, 2, 2);
            bench.controller(1, (block * 11) % 128);
            bench.controller(64, block % 2 == 0 ? 127 : 0);
            bench.send(Q7InstrumentBench::record(Q7MidiRecord::ChannelPressure, static_cast<std::uint8_t>(block * 5)));
            {
                TestSupport::AllocationCounter counter;
                const auto n = dsp.getNumParameters(1);
                for (std::int64_t p = 0; p < n; ++p)
                    dsp.setParameter(p, static_cast<float>((p * 7 + block * 3) % 11) / 10.0f);
                automation += counter.allocations();
            }
            const auto run = bench.render(300);
            EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << type << ", block " << block;
            if (block % 3 == 2)
                bench.noteOff(40 + block - 1);
        }
        bench.controller(123, 0);
        bench.render(4410);
        EXPECT_EQ(bench.allocations(), 0u) << type << ": midiEvent and process allocate nothing";
        EXPECT_EQ(automation, 0u) << type << ": parameter changes allocate nothing";
    }
}

// The FM bass plays its own twelve voices in unison stacks, not the patch's pool records.
TEST_F(LibraryInstrumentsTest, FMBassSoundsA440WithAndWithoutUnisonAndAllocatesNothing)
{
    InstrumentTests::registerInstruments();
    const Q7Registry::Row* row = Q7Registry::shared().findCreatable("FMBass");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, Q7Registry::Instrument);
    for (bool unison : {false, true})
    {
        Q7InstrumentBench bench("FMBass", benchFor(sizeof(Q7Voice)));
        auto& bass = bench.as<FMBass>();
        if (unison)
        {
            bass.setParameter(FMBass::UnisonVoices, 1.0f);
            bass.setParameter(FMBass::Unison, 1.0f);
        }
        ASSERT_TRUE(bench.noteOn(69, 100)) << unison;
        const auto run = bench.render(22050);
        const auto tail = TestSupport::Q7Signals::slice(run.left, 4410, 17640);
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << unison;
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << unison;
        EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, 44100.0), 440.0) << "unison " << unison;
        EXPECT_TRUE(bench.noteOff(69));
        bench.render(4410);
        EXPECT_EQ(bench.allocations(), 0u) << unison << ": midiEvent and process allocate nothing";
    }
}
