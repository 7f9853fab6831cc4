#include "EffectTestSupport.h"

#include "modules/effects/analysis/PitchDetectionEffect.h"
#include "modules/effects/dynamics/SidechainCompressorEffect.h"
#include "modules/effects/dynamics/SidechainGainEffect.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace EffectTests;
using Znt::PitchDetectionEffect;
using Znt::SidechainCompressorEffect;
using Znt::SidechainGainEffect;

namespace {

class AnalysisConcurrencyTest : public GatedAudioFixture
{
};

} // namespace

TEST_F(AnalysisConcurrencyTest, PitchDetectorsOnTwoThreadsTrackTheirOwnTones)
{
    // Two plug-in instances processed by two host threads at once: no tracker state is
    // shared, so each follows its own tone whatever the other analyses.
    gated.start();
    auto low = make<PitchDetectionEffect>("Low", 1);
    auto high = make<PitchDetectionEffect>("High", 1);
    std::atomic<int> ready{0};
    const auto run = [&ready](PitchDetectionEffect& module, double hz) {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        Stereo io(32);
        for (int block = 0; block < 40 * 4096 / 32; ++block)
        {
            fillSine(io, block * 32, hz);
            module.controlBlockTick();
            module.renderReplacing(io.channels(), io.channels(), 0, 32);
        }
    };
    std::thread first(run, std::ref(*low), 220.0);
    std::thread second(run, std::ref(*high), 440.0);
    first.join();
    second.join();
    EXPECT_NEAR(low->getControlOutputValue(PitchDetectionEffect::PitchOutput), 57.0f / 127.0f, 2e-5f);
    EXPECT_NEAR(high->getControlOutputValue(PitchDetectionEffect::PitchOutput), 69.0f / 127.0f, 2e-5f);
}

TEST_F(AnalysisConcurrencyTest, ALatencyReadFromAStateNeverResizesBuffersTheAudioThreadIsReading)
{
    gated.start();
    auto module = make<PitchDetectionEffect>("Pitch", 1);
    Stereo io(32);
    startAudio([&](int n) {
        fillSine(io, n * 32, 330.0);
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    });
    const int latencies[] = {1024, 64, 5000, 2048, 300};
    for (int step = 0; step < 30; ++step)
    {
        ASSERT_TRUE(module->setStateFromString(R"({"pluginSettings":{"latency":)" +
                                               std::to_string(latencies[step % 5]) + "}}"));
        letTwoBlocksRun();
    }
    stopAudio();
    auto* voice = activeVoice<PitchDetectionEffect::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getBlockLength(), 256u) << "the last read: 300 frames";
    EXPECT_FALSE(gated.gate.isSuspended());
}

TEST_F(AnalysisConcurrencyTest, ASidechainSourceThatGoesWhileItsGainsAreAppliedIsNeverReadAfterItIsFreed)
{
    // The audio thread applies the gains block after block. The UI thread links the gain
    // module to a new compressor, lets it run, then lets the compressor go: announced
    // as a removal, or destroyed without one as a rack replaced by a state does.
    gated.start();
    auto gain = make<SidechainGainEffect>("Gain", 1);
    gain->setParameter(SidechainGainEffect::DryWet, 1.0f);
    gain->controlBlockTick();
    std::atomic<long> applied{0};
    Stereo io(32, 0.5f);
    startAudio([&](int) {
        // The sub-blocks of a host block: many reads of the gains per gated block.
        for (int subBlock = 0; subBlock < 16; ++subBlock)
        {
            std::fill(io.left.begin(), io.left.end(), 0.5f);
            gain->renderReplacing(io.channels(), io.channels(), 0, 32);
            if (io.left[0] != 0.5f)
                applied.fetch_add(1);
        }
    });

    for (int round = 0; round < 500; ++round)
    {
        const std::string uid = "Key" + std::to_string(round);
        auto* compressor = new SidechainCompressorEffect(&gated, uid);
        compressor->setInstrument(&gated);
        compressor->start();
        compressor->setProcessingLevel(1);
        compressor->rebuildVoices(false, true);
        // A silent key: the gains hold the make-up alone.
        Stereo key(32, 0.0f);
        compressor->controlBlockTick();
        compressor->renderReplacing(key.channels(), key.channels(), 0, 32);
        gain->setSource(uid);
        ASSERT_EQ(gain->getSource(), compressor);
        letTwoBlocksRun();
        if (round % 2 == 0)
            hub.moduleRemoved.fire(uid);
        compressor->destroy();
        ASSERT_EQ(gain->getSource(), nullptr);
    }
    stopAudio();
    EXPECT_GT(applied.load(), 500);
}
