// The drum synthesizer's idle work (reading model files, the pitch text) beside its
// audio thread (notes, automation, blocks that apply what idle read).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "dsplib/instruments/tests/DrumTestSupport.h"

using namespace Fenn::Q7M;
using DrumTests::ContentFolder;
using DrumTests::DrumBench;
using DrumTests::presetText;

TEST(DrumSynthConcurrency, ModelsReadByIdleAreAppliedByTheAudioThreadWithoutARace)
{
    ContentFolder folder;
    const char* models[] = {"Eighty", "Ninety", "Driven 8"};
    for (const char* m : models)
        folder.model("Kick", m,
                     presetText({{DrumSynth::KOn, 1.0f}, {DrumSynth::MKtOn, 1.0f}, {DrumSynth::KFreq, 0.5f}}),
                     "ParamOffset\t16\nMacro\t0\tParam\t5\t0\t1\t0\tDef\t0.5\tBody\nPitch\t5\n");
    DrumBench bench;
    bench.useContent();
    bench.loadModel();
    DrumSynth& drum = bench.drum();

    std::atomic<bool> done{false};
    std::atomic<std::int32_t> pitchTexts{0};
    std::thread idler([&] {
        while (!done.load()) {
            drum.idle();
            std::size_t size = 0;
            if (drum.getData(DrumSynth::PitchTextKey, &size) != nullptr)
                pitchTexts.fetch_add(1);
            drum.getData(DrumSynth::MacroNameKey, &size);
            drum.getData(DrumSynth::ParametersChangedKey, &size);
            drum.getParameterInfo(DrumSynth::Macro1);
            drum.getParameterInfo(DrumSynth::Model);
            std::this_thread::yield();
        }
    });
    for (std::int32_t block = 0; block < 400; ++block) {
        if (block % 20 == 0)
            drum.setParameter(DrumSynth::Model, static_cast<float>((block / 20) % 3) / 9.0f);
        if (block % 7 == 0)
            drum.setParameter(DrumSynth::Macro1, static_cast<float>(block % 11) / 10.0f);
        if (block % 5 == 0)
            bench.bench.noteOn(36 + block % 3, 100);
        bench.bench.render(256);
    }
    done.store(true);
    idler.join();
    drum.idle();
    bench.bench.render(256);
    EXPECT_TRUE(drum.isPresetLoaded());
    EXPECT_EQ(drum.getMacro(0).count, 1);
    EXPECT_GT(pitchTexts.load(), 0);
    EXPECT_EQ(bench.bench.allocations(), 0u);
}
