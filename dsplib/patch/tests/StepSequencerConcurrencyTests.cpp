// A step sequencer playing on the audio thread while the editing thread selects pattern
// presets and idles, as a host's timer does: idle reads the files, and the rows they
// bring reach the steps only at a block's start. Run under ThreadSanitizer too.
#include "dsplib/patch/midi/StepSequencerV2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "SequencerTestParts.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using Fenn::Q7M::Testing::MemoryFileSystem;
using SequencerTest::SequencerPatch;

namespace {

using Seq = StepSequencerV2;

/** A preset of every pattern row: sixteen steps on (or eight), each with the first note at noteValue. */
std::string patternPreset(float numSteps, float noteValue)
{
    std::string text;
    for (std::int32_t line = 0; line < Seq::presetLines; ++line)
    {
        const std::int32_t index = line + Seq::SeqPoly;
        float value = 0.5f;
        if (index == Seq::SeqNumSteps)
            value = numSteps;
        else if (index >= Seq::StepOn && index < Seq::StepNoteA)
            value = 1.0f;
        else if (index >= Seq::StepNoteA && index < Seq::StepNoteB)
            value = noteValue;
        text += "Param " + std::to_string(line) + ": " + std::to_string(value) + "\n";
    }
    return text;
}

} // namespace

TEST(StepSequencerConcurrencyTest, PresetsLoadedByIdleReachThePlayingStepsOnlyAtABlockStart)
{
    MemoryFileSystem files;
    files.add("/presets/Step Sequencer/Mine/A.stsq", patternPreset(1.0f, 0.75f));
    files.add("/presets/Step Sequencer/Mine/B.stsq", patternPreset(0.5f, 0.25f));
    SequencerPatch patch;
    const std::string root = "/presets";
    const std::string sub = "Mine";
    patch.seq().setData(Seq::KeyRootFolder, root.c_str(), root.size() + 1);
    patch.seq().setData(Seq::KeySubFolder, sub.c_str(), sub.size() + 1);
    patch.set(Seq::SeqGrid, 0.0f); // "1/64": a step every few blocks
    patch.set(Seq::SeqPlay, 1.0f);
    patch.run(2);
    ASSERT_TRUE(patch.seq().isRunning());

    std::atomic<bool> done{false};
    std::atomic<int> loads{0};
    std::thread renderer([&] {
        // Until both sides had many turns, whichever thread the scheduler favours.
        for (int block = 0; block < 400 || loads.load() < 200; ++block)
            patch.bench.processBlock(128);
        done.store(true);
    });
    for (int load = 0; !done.load(); ++load)
    {
        patch.set(Seq::SeqPreset, (load % 2 == 0 ? 1.0f : 2.0f) / 16.0f);
        patch.bench.idle();
        loads.store(load + 1);
    }
    renderer.join();

    // One thread from here: each load waits for its block, then the steps are its steps.
    patch.run(1);
    std::int32_t heard[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        const float stepsBefore = patch.seq().getParameter(Seq::SeqNumSteps);
        const std::int32_t noteBefore = patch.seq().getSequencerStep(0).notes[0];
        patch.set(Seq::SeqPreset, static_cast<float>(k + 1) / 16.0f);
        patch.bench.idle();
        EXPECT_EQ(patch.seq().getParameter(Seq::SeqNumSteps), stepsBefore) << "the rows wait for the block";
        EXPECT_EQ(patch.seq().getSequencerStep(0).notes[0], noteBefore) << "the rows wait for the block";
        patch.run(1);
        EXPECT_EQ(patch.seq().getParameter(Seq::SeqNumSteps), k == 0 ? 1.0f : 0.5f);
        heard[k] = patch.seq().getSequencerStep(0).notes[0];
        for (std::int32_t s = 1; s < Seq::maxSteps; ++s)
            EXPECT_EQ(patch.seq().getSequencerStep(s).notes[0], heard[k]) << "step " << s + 1;
    }
    EXPECT_NE(heard[0], heard[1]) << "the two presets hold different notes";
    EXPECT_TRUE(patch.seq().isRunning());
}
