// The granular synthesizer's sample replaced on the idle thread while voices play it on
// the audio thread: no voice reads a freed sample, and every replaced one is let go of.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/tests/GranularTestSupport.h"

using namespace Fenn::Q7M;
using Fenn::Q7M::Granular::GranularSynth;
using GranularFolder = GranularTests::ContentFolder;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;

TEST(GranularSynthConcurrencyTest, TheSampleIsReplacedWhileVoicesPlayIt)
{
    GranularFolder folder;
    GranularTests::writeTwoSamples(folder);
    Q7InstrumentBench bench("GranularSynth", benchFor(256, 16, 256));
    auto& synth = bench.as<GranularSynth>();
    GranularTests::giveFolder(synth, folder);
    ASSERT_TRUE(GranularTests::loadSample(synth, "Half.wav"));
    // Short grains, often: many grains read the sample at once.
    synth.setParameter(GranularSynth::GrainInterval, 0.0f);
    synth.setParameter(GranularSynth::GrainLength, 0.1f);
    synth.setParameter(GranularSynth::Polyphony, 1.0f);

    std::atomic<bool> playing{true};
    std::thread idle([&] {
        // The content folder's thread: sample after sample, and the idle housekeeping.
        for (int round = 0; round < 40; ++round)
        {
            const char* name = round % 2 == 0 ? "Full.wav" : "Half.wav";
            synth.setData(GranularSynth::SampleKey, name, std::strlen(name) + 1);
            synth.idle();
            bench.host().content().idle();
        }
        playing.store(false);
    });
    std::int32_t key = 0;
    bool finite = true;
    while (playing.load())
    {
        bench.noteOn(48 + key % 24, 100);
        if (key >= 4)
            bench.noteOff(48 + (key - 4) % 24);
        ++key;
        finite = TestSupport::Q7Signals::allFinite(bench.render(256).left) && finite;
    }
    idle.join();
    EXPECT_TRUE(finite);
    // Every note ends: nothing keeps an old sample any more.
    bench.controller(123, 0);
    bench.render(4096);
    synth.idle();
    EXPECT_EQ(synth.getRetiredSampleCount(), 0);
}
