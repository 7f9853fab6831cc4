/*
 * Checks how key pressure becomes a modulation value: the raw 0 to 127 is stretched over the
 * settings' window, bent by Shape and laid between Min and Max. Voices are started directly on a
 * channel and note, and pressure is then sent to the module, which finds the voices it concerns.
 * Each voice keeps its last pressure, so a later change of range moves it without a new message.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "modules/modulators/ZntPolyPressure.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <string>

using Znt::ZntMidiModulator;
using Znt::ZntPolyPressure;

namespace {

/** 1 − (1 − x)³, the bend of "Shape" at its ends. */
float cubicEase(float x)
{
    // The ends stay in place, 0 at 0 and 1 at 1, while the middle is lifted: 0.5 gives 1 - 0.125 =
    // 0.875.
    return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
}

class PolyPressureTest : public ModulatorTests::ModulatorFixture
{
protected:
    using Voice = ZntPolyPressure::Voice;

    Znt::Testing::Owned<ZntPolyPressure> makePressure(const std::string& settings = "{}")
    {
        auto module = make<ZntPolyPressure>("Pressure", 0);
        // EXPECT is used because ASSERT returns without a value and so needs a void function.
        EXPECT_TRUE(module->getSettings()->setState(settings));
        module->notifyVoicesSettingsChanged();
        return module;
    }

    // startVoice takes the note first and the channel third, the reverse of the order here. The
    // module owns the voice, and the pointer is only borrowed.
    static Voice* press(ZntPolyPressure& module, int channel, int note)
    {
        return static_cast<Voice*>(
            module.startVoice(static_cast<std::uint8_t>(note), 100, static_cast<std::uint8_t>(channel), nullptr));
    }
};

} // namespace

TEST_F(PolyPressureTest, ThePressureOfAVoicesKeyMapsThroughWindowShapeAndRange)
{
    struct Case
    {
        const char* settings;
        float min, max, shape;
        int pressure;
        float expected;
        const char* why;
    };
    const float d = 50.0f / 127.0f;
    // With d = 0.394, Shape 1 leaves 1 - 0.606^9 = 0.989, and Shape 0 leaves 0.394^9 = 0.0002. In
    // the window from 64 to 127 a pressure of 95 is 31 / 63 = 0.492 of the way. A window of one
    // value has no width to divide by, so it acts as a step between 80 and 81.
    const Case cases[] = {
        {"{}", 0.0f, 1.0f, 0.5f, 50, d, "defaults: pressure / 127"},
        {"{}", 0.0f, 1.0f, 0.5f, 127, 1.0f, "full pressure"},
        {"{}", 0.0f, 1.0f, 1.0f, 50, cubicEase(cubicEase(d)), "Shape 1 applies 1 − (1 − x)³ twice"},
        {"{}", 0.0f, 1.0f, 0.0f, 50, 1.0f - cubicEase(cubicEase(1.0f - d)), "Shape 0 mirrors it"},
        {"{}", 1.0f, 0.0f, 0.5f, 50, 1.0f - d, "Min above Max inverts"},
        {R"({"min": 64, "max": 127})", 0.2f, 0.8f, 0.5f, 64, 0.2f, "at or below the window: Min"},
        {R"({"min": 64, "max": 127})", 0.2f, 0.8f, 0.5f, 127, 0.8f, "the top of the window: Max"},
        {R"({"min": 64, "max": 127})", 0.0f, 1.0f, 0.5f, 95, (95.0f - 64.0f) / 63.0f, "stretched over the window"},
        {R"({"min": 80, "max": 80})", 0.0f, 1.0f, 0.5f, 81, 1.0f, "a one-value window jumps just above it"},
        {R"({"min": 80, "max": 80})", 0.0f, 1.0f, 0.5f, 80, 0.0f, "and gives Min at it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A fresh module for each case keeps the pressure and parameters of the last one out.
        auto module = makePressure(c.settings);
        module->setParameter(ZntMidiModulator::Min, c.min);
        module->setParameter(ZntMidiModulator::Max, c.max);
        module->setParameter(ZntMidiModulator::Shape, c.shape);
        Voice* voice = press(*module, 0, 60);
        ASSERT_NE(voice, nullptr);
        EXPECT_FLOAT_EQ(voice->getOutputValue(0), c.min) << "a new note starts at Min";
        module->polyAftertouch(0, 60, c.pressure);
        // No control block runs in this loop: pressure reaches the output within the call. The
        // voice and the module's own mapping have to agree on the result.
        EXPECT_NEAR(voice->getOutputValue(0), c.expected, 1e-6f);
        EXPECT_NEAR(module->mapMidiValue(c.pressure), c.expected, 1e-6f);
    }
}

TEST_F(PolyPressureTest, PolyPressureMovesOnlyItsKeyAndChannelPressureEveryVoiceInMono)
{
    auto module = makePressure();
    Voice* c = press(*module, 0, 60);
    Voice* e = press(*module, 0, 64);
    // It shares its note with the first voice and its channel with none, which separates matching
    // by note from matching by note and channel.
    Voice* otherChannel = press(*module, 3, 60);

    module->polyAftertouch(0, 64, 127);
    EXPECT_EQ(c->getOutputValue(0), 0.0f);
    EXPECT_EQ(e->getOutputValue(0), 1.0f);
    EXPECT_EQ(otherChannel->getOutputValue(0), 0.0f) << "the same note on another channel is another key";

    module->channelAftertouch(0, 100);
    EXPECT_EQ(c->getOutputValue(0), 0.0f) << "without mMono channel pressure is ignored";

    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"mMono": true})")));
    // No voice plays on channel 5, so only a message that disregards the channel can move these
    // three.
    module->channelAftertouch(5, 127);
    for (Voice* voice : {c, e, otherChannel})
        EXPECT_EQ(voice->getOutputValue(0), 1.0f) << "every voice, on any channel";
    // The newest message wins for its own key, even after channel pressure has set every voice.
    module->polyAftertouch(3, 60, 0);
    EXPECT_EQ(otherChannel->getOutputValue(0), 0.0f);
    EXPECT_EQ(c->getOutputValue(0), 1.0f) << "poly pressure still moves only its key";
}

TEST_F(PolyPressureTest, ARangeOrShapeChangeMovesEveryVoiceAtOnce)
{
    auto module = makePressure();
    Voice* first = press(*module, 0, 60);
    Voice* second = press(*module, 0, 62);
    // The first voice now holds full pressure and the second still has 0, so the two follow
    // opposite ends of the range below.
    module->polyAftertouch(0, 60, 127);
    module->setParameter(ZntMidiModulator::Max, 0.5f);
    module->controlBlockTick();
    EXPECT_EQ(first->getOutputValue(0), 0.5f);
    EXPECT_EQ(second->getOutputValue(0), 0.0f);
    module->setParameter(ZntMidiModulator::Min, 0.25f);
    module->controlBlockTick();
    // No pressure was sent since the change; the voice maps its stored 0 again.
    EXPECT_EQ(second->getOutputValue(0), 0.25f) << "the mapping of 0 is always Min";
}

TEST_F(PolyPressureTest, ItsSettingsKeepTheWindowAndTheMonoSwitchInOneObject)
{
    auto module = makePressure(R"({"min": 10, "max": 100, "mMono": true})");
    EXPECT_EQ(module->getWindowMin(), 10);
    EXPECT_EQ(module->getWindowMax(), 100);
    EXPECT_TRUE(module->pressureSettings().mMono);
    // The window includes its lower end, and 101 lies just past its upper end of 100.
    EXPECT_TRUE(module->isInWindow(10));
    EXPECT_FALSE(module->isInWindow(101));
    picojson::value saved;
    module->getSettings()->getState(saved);
    // A picojson object keeps its keys sorted by character code, where the capital M comes before
    // the small a. That puts mMono first.
    EXPECT_EQ(saved.serialize(), R"({"mMono":true,"max":100,"min":10})")
        << "the window's keys and the extension's in the same object";

    ASSERT_TRUE(module->getSettings()->setState(std::string("{}")));
    EXPECT_FALSE(module->pressureSettings().mMono) << "a missing key takes its default";
    EXPECT_EQ(module->getWindowMax(), 127);
    EXPECT_FALSE(module->isProcessingLevelSupported(1)) << "per voice only";
}

TEST_F(PolyPressureTest, TheCurveShowsTheMappingOverTheWholeRange)
{
    auto module = makePressure(R"({"min": 32, "max": 96})");
    module->setParameter(ZntMidiModulator::Shape, 0.8f);
    auto provider = module->getWaveformProvider(0, 64, 1);
    ASSERT_EQ(provider->getNumSamples(), 64u);
    // Steps of 7 visit samples 0 to 63, both ends included. Sample i stands for the input i / 64,
    // so the last one is 63 / 64 and not 1.
    for (std::uint64_t i = 0; i < 64; i += 7)
        EXPECT_FLOAT_EQ(provider->getSample(i), module->mapValue(static_cast<float>(i) / 64.0f)) << i;
    module->setParameter(ZntMidiModulator::Max, 0.5f);
    // Setting Max is enough to change the data version, without a tick. The provider reports true,
    // and its samples then follow the new range.
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    EXPECT_FLOAT_EQ(provider->getSample(63), module->mapValue(63.0f / 64.0f));
    EXPECT_EQ(module->getWaveformName(0), "Poly Pressure");
}

TEST_F(PolyPressureTest, PressureMessagesAllocateNothing)
{
    // With mono on, each channel message has to visit all eight voices, which makes it the
    // costlier path.
    auto module = makePressure(R"({"mMono": true})");
    for (int note = 40; note < 48; ++note)
        press(*module, 0, note);
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 5000; ++i)
    {
        // The status bytes are poly and channel pressure on the first channel. Channel pressure
        // has a single data byte, so its third byte is only filling. The notes cycle through the
        // eight that were struck.
        const std::uint8_t poly[3] = {0xa0, static_cast<std::uint8_t>(40 + i % 8), static_cast<std::uint8_t>(i % 128)};
        const std::uint8_t channel[3] = {0xd0, static_cast<std::uint8_t>(i % 128), 0};
        module->processMidiMessage(poly);
        module->processMidiMessage(channel);
        module->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
