// The drum synthesizer's idle work (reading model files, the pitch text) beside its
// audio thread (notes, automation, blocks that apply what idle read).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "dsplib/instruments/tests/DrumTestSupport.h"
#include "tests/support/StepPacer.h"

using namespace Fenn::Q7M;
using DrumTests::ContentFolder;
using DrumTests::DrumBench;
using DrumTests::presetText;
using TestSupport::StepPacer;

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

    // The idle thread takes a turn for each block, neither side more than a few turns
    // ahead, so the two overlap for the whole run on any machine.
    constexpr std::int32_t blocks = 400;
    StepPacer pacer(3);
    std::int32_t pitchTexts = 0;
    std::thread idler([&] {
        for (std::int32_t turn = 0; turn < blocks; ++turn)
        {
            pacer.awaitTurn(StepPacer::second, turn);
            drum.idle();
            std::size_t size = 0;
            if (drum.getData(DrumSynth::PitchTextKey, &size) != nullptr)
                ++pitchTexts;
            drum.getData(DrumSynth::MacroNameKey, &size);
            drum.getData(DrumSynth::ParametersChangedKey, &size);
            drum.getParameterInfo(DrumSynth::Macro1);
            drum.getParameterInfo(DrumSynth::Model);
            pacer.stepDone(StepPacer::second);
        }
        pacer.finish(StepPacer::second);
    });
    for (std::int32_t block = 0; block < blocks; ++block)
    {
        pacer.awaitTurn(StepPacer::first, block);
        if (block % 20 == 0)
            drum.setParameter(DrumSynth::Model, static_cast<float>((block / 20) % 3) / 9.0f);
        if (block % 7 == 0)
            drum.setParameter(DrumSynth::Macro1, static_cast<float>(block % 11) / 10.0f);
        if (block % 5 == 0)
            bench.bench.noteOn(36 + block % 3, 100);
        bench.bench.render(256);
        pacer.stepDone(StepPacer::first);
    }
    pacer.finish(StepPacer::first);
    idler.join();
    drum.idle();
    bench.bench.render(256);
    EXPECT_TRUE(drum.isPresetLoaded());
    EXPECT_EQ(drum.getMacro(0).count, 1);
    EXPECT_GT(pitchTexts, 0);
    EXPECT_EQ(bench.bench.allocations(), 0u);
}
