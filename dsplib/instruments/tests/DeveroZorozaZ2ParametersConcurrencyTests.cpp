// DeveroZorozaZ2's step-modulator presets: the audio thread records a choice and later
// applies what idle read from the file on the editing thread; the pending list passes
// between them without a lock, and a list is never rewritten while it is being applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Parameters.h"
#include "tests/support/StepPacer.h"
#include "tests/support/TemporaryFolder.h"

using namespace Fenn::Q7M;
using Z2 = DeveroZorozaZ2Parameters;

TEST(DeveroZorozaZ2ParametersConcurrencyTest, PresetsChosenWhileIdleReadsAreAppliedWhole)
{
    TestSupport::TemporaryFolder folder;
    // Preset "A" writes 0.25 into every step row of its modulator, "B" 0.5, "C" 0.75:
    // an applied list that mixes two files shows up as a mix of values.
    const char* letters[] = {"A", "B", "C"};
    for (std::int32_t p = 0; p < 3; ++p)
    {
        std::string text;
        for (std::int32_t k = 0; k < 36; ++k)
            text += "Param " + std::to_string(k) + ": " + std::to_string(0.25 * (p + 1)) + "\n";
        folder.write(std::string("LFO/Bank/") + letters[p] + ".lfo", text);
    }
    Z2 dsp(nullptr, nullptr);
    const std::string path = folder.path().string();
    dsp.setData(579, path.c_str(), path.size() + 1);
    dsp.setData(582, "Bank", 5);
    // Every step row starts from one file.
    dsp.setParameter(Z2::Mod1Preset, 1.0f / 16.0f);
    dsp.idle();
    dsp.applyPendingPresets();

    // The editing thread reads once for each block, neither side more than a few turns ahead.
    constexpr std::int32_t blocks = 3000;
    TestSupport::StepPacer pacer(3);
    std::thread editing([&] {
        for (std::int32_t turn = 0; turn < blocks; ++turn)
        {
            pacer.awaitTurn(TestSupport::StepPacer::second, turn);
            dsp.idle();
            pacer.stepDone(TestSupport::StepPacer::second);
        }
        pacer.finish(TestSupport::StepPacer::second);
    });
    std::int32_t mixed = 0;
    for (std::int32_t block = 0; block < blocks; ++block)
    {
        pacer.awaitTurn(TestSupport::StepPacer::first, block);
        dsp.setParameter(Z2::Mod1Preset, static_cast<float>(1 + block % 3) / 16.0f);
        dsp.applyPendingPresets();
        const float first = dsp.getParameter(Z2::Mod1NumSteps);
        for (std::int32_t k = 1; k < 36; ++k)
            if (dsp.getParameter(Z2::Mod1NumSteps + k) != first)
                ++mixed;
        pacer.stepDone(TestSupport::StepPacer::first);
    }
    pacer.finish(TestSupport::StepPacer::first);
    editing.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_FLOAT_EQ(dsp.getParameter(Z2::Mod1NumSteps), dsp.getParameter(Z2::Mod1NumSteps + 35));
}
