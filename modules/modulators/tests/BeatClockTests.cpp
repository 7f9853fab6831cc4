/*
 * Drives the beat clock with a transport that the test moves by hand and checks the voice's
 * outputs after each tick. The fixture installs a host-time reader that returns the test's own
 * time info, so a test sets a position, ticks the module and then reads the outputs. The position
 * is set before the module is made, because the clock already reads the transport when it starts.
 * Expected pulses and fractions are worked out from the recorded positions.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "framework/plugin/VstHostTime.h"
#include "modules/modulators/ZntBeatClock.h"
#include "platform/vst2/Vst2Abi.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <vector>

using Znt::ZntBeatClock;

namespace {

// A host transport the test moves: the clock reads it through the host-time reader
// as it would read the host's through the VST face.
struct ScriptedTransport
{
    VstTimeInfo info{};
    bool answers = true;
    int numerator = 4;
    int denominator = 4;

    /** Plays at position quarters, with the bar start the signature gives. */
    void playAt(double quarters, int32_t extraFlags = 0)
    {
        // The bar length is in quarter notes: 4/4 gives 4 and 6/8 gives 3, so position 6.5 in 6/8
        // has its bar start at 6.
        const double barLength = 4.0 * numerator / denominator;
        info.ppqPos = quarters;
        info.barStartPos = std::floor(quarters / barLength) * barLength;
        info.timeSigNumerator = numerator;
        info.timeSigDenominator = denominator;
        // The flags are assigned afresh on each call, so a test that wants one of them missing has
        // to clear it after playAt and before the tick.
        info.flags = kVstTransportPlaying | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid | extraFlags;
    }
};

// The reader is a plain function without a context of its own, so it finds the transport of the
// running test through this pointer. SetUp sets it and TearDown clears it.
ScriptedTransport* transport = nullptr;

const VstTimeInfo* readScripted(Tamber::VstPlugin&, std::int32_t)
{
    // Null stands for a host that gives no time information, which a test chooses by setting
    // answers to false.
    return transport != nullptr && transport->answers ? &transport->info : nullptr;
}

class BeatClockTest : public ModulatorTests::ModulatorFixture
{
protected:
    using Voice = ZntBeatClock::Voice;

    void SetUp() override
    {
        ModulatorFixture::SetUp();
        project.controlBlockSize = 128;
        // The modules' instance has a face; only the scripted reader looks at it.
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&transportState);
        transport = &transportState;
        Tamber::setVstHostTimeReader(&readScripted);
    }

    void TearDown() override
    {
        Tamber::setVstHostTimeReader(nullptr);
        transport = nullptr;
        hub.vstPlugin = nullptr;
        ModulatorFixture::TearDown();
    }

    /** Output values of every tick while the transport runs from one position to another. */
    struct Run
    {
        std::vector<double> positions;
        std::vector<float> bars, beats, beatFractions, barFractions;
    };

    // The end position is exclusive. Repeated addition of 0.05 gathers rounding errors, so the
    // positions actually used are recorded and the tests derive their expectations from those.
    Run play(ZntBeatClock& module, Voice& voice, double from, double to, double step = 0.05)
    {
        Run run;
        for (double position = from; position < to; position += step)
        {
            // The transport has to move before the tick, since the tick is what reads it.
            transportState.playAt(position);
            module.controlBlockTick();
            run.positions.push_back(position);
            run.bars.push_back(voice.getOutputValue(ZntBeatClock::Bar));
            run.beats.push_back(voice.getOutputValue(ZntBeatClock::Beat));
            run.beatFractions.push_back(voice.getOutputValue(ZntBeatClock::BeatFraction));
            run.barFractions.push_back(voice.getOutputValue(ZntBeatClock::BarFraction));
        }
        return run;
    }

    static int pulses(const std::vector<float>& values)
    {
        int count = 0;
        // Counts exact ones: a pulse is a full 1 for a single tick and 0 otherwise.
        for (float v : values)
            count += v == 1.0f ? 1 : 0;
        return count;
    }

    ScriptedTransport transportState;
};

} // namespace

TEST_F(BeatClockTest, InFourFourTheBeatPulsesEveryQuarterNoteAndTheBarEveryFour)
{
    transportState.playAt(0.0);
    auto module = make<ZntBeatClock>("Clock");
    auto* voice = voiceOf<Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getOutputValue(ZntBeatClock::Playing), 1.0f) << "the start reads the transport";

    // The first tick reads position 0 again, as the start did, so neither the quarter nor the bar
    // has changed and no pulse comes.
    const Run run = play(*module, *voice, 0.0, 8.0);
    EXPECT_EQ(run.bars.front(), 0.0f) << "a start at a bar start gives no pulse on the first tick";
    for (std::size_t i = 1; i < run.positions.size(); ++i)
    {
        // A pulse is due on the first tick whose whole quarter differs from that of the tick
        // before, wherever the rounded steps happen to land around it.
        const bool newQuarter = std::floor(run.positions[i]) != std::floor(run.positions[i - 1]);
        const bool newBar = std::floor(run.positions[i] / 4.0) != std::floor(run.positions[i - 1] / 4.0);
        ASSERT_EQ(run.beats[i], newQuarter ? 1.0f : 0.0f) << run.positions[i];
        ASSERT_EQ(run.bars[i], newBar ? 1.0f : 0.0f) << run.positions[i];
        ASSERT_NEAR(run.beatFractions[i], run.positions[i] - std::floor(run.positions[i]), 1e-6)
            << "within the quarter";
    }
    EXPECT_EQ(pulses(run.beats), 7) << "quarters 1 to 7";
    EXPECT_EQ(pulses(run.bars), 1);
}

TEST_F(BeatClockTest, ScalerHalfGivesAFiveBarCycle)
{
    EXPECT_EQ(Znt::ZntBeatClock::scalerOf(0.5f), 5) << "int(3.5 + 0.5) + 1";
    transportState.playAt(0.0);
    auto module = make<ZntBeatClock>("Clock");
    module->setParameter(ZntBeatClock::Scaler, 0.5f);
    EXPECT_EQ(module->getParameterDisplay(ZntBeatClock::Scaler, 0.5f), "5");
    auto* voice = voiceOf<Voice>(*module);
    // Steps of 0.25 are exact in binary. The 60 quarters cover three cycles; position 30, for
    // example, is 10 quarters into the second one and gives 0.5.
    const Run run = play(*module, *voice, 0.0, 60.0, 0.25);
    for (std::size_t i = 0; i < run.positions.size(); ++i)
    {
        // Bars 0, 5, 10 start the cycle; 20 quarters make one.
        const double expected = std::fmod(run.positions[i], 20.0) / 20.0;
        ASSERT_NEAR(run.barFractions[i], expected, 1e-6) << run.positions[i];
    }
}

TEST_F(BeatClockTest, InSixEightABarHoldsThreeBeats)
{
    transportState.numerator = 6;
    transportState.denominator = 8;
    transportState.playAt(0.0);
    auto module = make<ZntBeatClock>("Clock");
    auto* voice = voiceOf<Voice>(*module);
    const Run run = play(*module, *voice, 0.0, 6.5);
    EXPECT_EQ(pulses(run.bars), 2) << "bars at 3 and 6 quarter notes";
    EXPECT_EQ(pulses(run.beats), 6) << "it counts quarter notes, not eighths";
    for (std::size_t i = 0; i < run.positions.size(); ++i)
        ASSERT_NEAR(run.barFractions[i], std::fmod(run.positions[i], 3.0) / 3.0, 1e-6) << run.positions[i];
}

TEST_F(BeatClockTest, WithoutTimeInformationTheOutputsKeepTheirValues)
{
    transportState.playAt(1.25);
    auto module = make<ZntBeatClock>("Clock");
    auto* voice = voiceOf<Voice>(*module);
    // The run ends close to quarter 2, so the bar fraction is about 0.5 and a reset to 0 in the
    // ticks below would show.
    play(*module, *voice, 1.25, 2.05);
    std::vector<float> before;
    for (unsigned output = 0; output < ZntBeatClock::NumOutputs; ++output)
        before.push_back(voice->getOutputValue(output));

    transportState.answers = false;
    for (int i = 0; i < 10; ++i)
        module->controlBlockTick();
    for (unsigned output = 0; output < ZntBeatClock::NumOutputs; ++output)
        EXPECT_EQ(voice->getOutputValue(output), before[output]) << output;

    Tamber::setVstHostTimeReader(nullptr);
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(ZntBeatClock::Playing), 1.0f) << "no reader: the last values stay";
}

TEST_F(BeatClockTest, AStoppedTransportAndAMissingSignatureOrBarChangeOnlyWhatTheyReport)
{
    transportState.playAt(0.0);
    auto module = make<ZntBeatClock>("Clock");
    auto* voice = voiceOf<Voice>(*module);
    play(*module, *voice, 0.0, 1.5);
    const float barFraction = voice->getOutputValue(ZntBeatClock::BarFraction);

    // A numerator of 0 has no bar length: the cycle stays where it was.
    transportState.numerator = 0;
    // With a bar length of 0, playAt computes 1.6 / 0 as infinity and infinity × 0 as NaN, so the
    // reported bar start is NaN. The checks below show that it does not reach the output.
    transportState.playAt(1.6);
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(ZntBeatClock::BarFraction), barFraction);
    EXPECT_TRUE(std::isfinite(voice->getOutputValue(ZntBeatClock::BarFraction)));

    transportState.numerator = 4;
    transportState.playAt(1.7);
    transportState.info.flags &= ~kVstTransportPlaying;
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(ZntBeatClock::Playing), 0.0f) << "stopped at the next block";
    EXPECT_FLOAT_EQ(voice->getOutputValue(ZntBeatClock::BeatFraction), 0.7f) << "positions still follow the host";

    // Without bar information the bar start counts as 0: the cycle grows beyond 1.
    transportState.playAt(6.0);
    // playAt reported a bar start of 4, which would give (6 − 4) / 4 = 0.5. With the flag cleared
    // the clock counts from 0 and gives 6 / 4 = 1.5.
    transportState.info.flags &= ~kVstBarsValid;
    const float bar = voice->getOutputValue(ZntBeatClock::Bar);
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(ZntBeatClock::Bar), bar);
    EXPECT_FLOAT_EQ(voice->getOutputValue(ZntBeatClock::BarFraction), 1.5f);
}

TEST_F(BeatClockTest, ReadingTheTransportAllocatesNothing)
{
    transportState.playAt(0.0);
    auto module = make<ZntBeatClock>("Clock");
    // Counting starts after the module is built, so only the ticks are measured. They run from
    // quarter 0 to 99.99 and so include beat and bar changes.
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 10000; ++i)
    {
        transportState.playAt(0.01 * i);
        module->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
