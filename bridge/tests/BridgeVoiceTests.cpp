/*
 * Checks what a bridged module passes on to its library object and at which moment: parameters and
 * a stream update at a voice start, audio while a voice plays, tempo at a control tick, a new
 * sample rate at once, and idle calls from the hub. The recording library object adds what it is
 * told to one call list, which tests usually empty after their setup and then read for kind, order
 * and values. The voice tests look at the voice manager instead, because one shared library object
 * can serve only one voice.
 */
#include "BridgeFixture.h"

#include "framework/json/JsonValueSerializer.h"

#include <cstdint>
#include <string>

using namespace BridgeTests;
using Znt::ZntEffect;
using Znt::ZntPlugin;

namespace {

/** The capacity and polyphony limit of the module's current voice manager. */
std::pair<std::size_t, unsigned> voicesOf(const ZntPlugin& module)
{
    Tamber::VoiceManagerHolder::Reader manager(&module);
    // Without a manager the answer is {0, 0}, which cannot be mistaken for the one voice and limit
    // of 1 that the caller expects.
    if (!manager)
        return {0, 0};
    return {manager->getPool().getCapacity(), manager->getPolyphonyLimit()};
}

} // namespace

TEST_F(BridgeTest, AVoiceStartSendsEveryLibraryParameterInOrderThenOneStreamUpdate)
{
    auto module = make<RecordingModule>();
    // The change is made while no voice plays, so the only way for 0.9 to reach the library is the
    // full run through the parameters at the voice start.
    module->setParameter(at(RecordingEffect::Feedback), 0.9f);
    calls().clear();
    play(*module);

    const auto& trace = calls();
    // This has to be an ASSERT, since the loop below indexes the trace up to NumParameters - 1 and
    // would read past the end of a shorter one.
    ASSERT_EQ(trace.size(), static_cast<std::size_t>(RecordingEffect::NumParameters) + 1);
    for (int k = 0; k < RecordingEffect::NumParameters; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(trace[static_cast<std::size_t>(k)].kind, Call::Parameter);
        // The library counts its parameters from 0, while the module puts its own
        // NumEffectParameters in front. Library parameter k is therefore compared with module
        // parameter NumEffectParameters + k.
        EXPECT_EQ(trace[static_cast<std::size_t>(k)].index, k) << "module parameters 0 to 4 never reach the library";
        EXPECT_FLOAT_EQ(static_cast<float>(trace[static_cast<std::size_t>(k)].value),
                        module->getParameter(ZntEffect::NumEffectParameters + k));
    }
    EXPECT_EQ(trace.back().kind, Call::StreamUpdate);
    EXPECT_EQ(trace.back().stream, &module->getStreamInfo());
}

TEST_F(BridgeTest, EachBlockGoesToTheLibraryObjectInPlaceWithAFreshFlagWord)
{
    auto module = make<RecordingModule>();
    renderBlock(*module);
    EXPECT_FLOAT_EQ(left[10], 0.1f) << "no voice yet: the block passes unchanged";
    EXPECT_TRUE(callsOf(Call::Process).empty());

    play(*module);
    // Dry/Wet is set to a value that would show: the library object turns 0.1 into 0.05, and a
    // linear mix at 0.25 on top would give 0.75 x 0.1 + 0.25 x 0.05 = 0.0875.
    module->setParameter(ZntEffect::DryWet, 0.25f);
    calls().clear();
    renderBlock(*module);
    renderBlock(*module);
    EXPECT_FLOAT_EQ(left[10], 0.05f) << "the library's output is the module's: no dry/wet of the bridge's own";
    EXPECT_FLOAT_EQ(right[31], 0.155f);
    // This renders part of a block, 16 frames from frame 8. The recorded call keeps the frame
    // count in index and the start in offset.
    module->renderReplacing(channels, channels, 8, 16);

    const auto processed = callsOf(Call::Process);
    ASSERT_EQ(processed.size(), 3u);
    for (const Call& call : processed)
        EXPECT_EQ(call.flags, 0u) << "the bit the library set last time is gone";
    EXPECT_EQ(processed[0].index, blockSize);
    EXPECT_EQ(processed[0].offset, 0);
    EXPECT_EQ(processed[2].index, 16);
    EXPECT_EQ(processed[2].offset, 8);
}

TEST_F(BridgeTest, ABypassedEffectIsNotRunButStillHearsParameterChanges)
{
    auto module = make<RecordingModule>();
    play(*module);
    EXPECT_FALSE(module->rendersWhenBypassed()) << "racks skip it while bypassed";
    // The parameter works as an on switch: 0 means bypassed, which the next assertion confirms.
    module->setParameter(ZntPlugin::Bypass, 0.0f);
    ASSERT_TRUE(module->isBypassed());
    module->setParameter(at(RecordingEffect::Feedback), 0.9f);
    // The Feedback change was made before the list is emptied and is still found once afterwards.
    // setParameter only leaves it pending, and the control tick and render below deliver it.
    calls().clear();

    // What a rack does for a module that renders when bypassed: even then nothing runs.
    for (int i = 0; i < blockSize; ++i)
        left[i] = right[i] = 0.01f * static_cast<float>(i);
    module->controlBlockTick();
    module->renderBypassed(channels, 0, blockSize);
    EXPECT_TRUE(callsOf(Call::Process).empty());
    EXPECT_FLOAT_EQ(left[10], 0.1f) << "the block passes unchanged";
    const auto changes = callsOf(Call::Parameter);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].index, RecordingEffect::Feedback);
    EXPECT_FLOAT_EQ(static_cast<float>(changes[0].value), 0.9f);
}

TEST_F(BridgeTest, EveryLevelButPerVoiceGivesOneVoice)
{
    // These give the per-voice case numbers that cannot be confused with the single voice of the
    // others: 64 x 4 = 256 voices, and half of that, 128, as the limit.
    project.maxPolyphony = 64;
    project.polyphonyScaling = 4;
    const struct
    {
        std::uint8_t level;
        std::size_t voices;
        unsigned limit;
        const char* why;
    } cases[] = {
        {1, 1, 1, "global"},
        {2, 1, 1, "global"},
        {ZntPlugin::levelNotSet, 1, 1, "not set yet counts as global"},
        {0, 256, 128, "per voice: maxPolyphony 64 x scaling 4, limit half of it"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        Owned<LevelProbe> module(new LevelProbe(instrument.get(), "Probe"));
        // The level is put in directly, because setProcessingLevel(0) is refused by a bridged
        // module, as the test after this one shows.
        module->forceLevel(c.level);
        // createVoiceManager hands ownership to its caller, and the manager is not installed in
        // the module, so the test deletes it through the unique_ptr.
        std::unique_ptr<Tamber::IVoiceManager> manager(module->createVoiceManager());
        EXPECT_EQ(manager->getPool().getCapacity(), c.voices);
        EXPECT_EQ(manager->getPool().getTop(), c.voices) << "every voice built now, idle";
        EXPECT_EQ(manager->getNumActiveVoices(), 0u);
        EXPECT_EQ(manager->getPolyphonyLimit(), c.limit);
    }
}

TEST_F(BridgeTest, PerVoiceProcessingIsRefusedWhoeverAsksAndTheSharedLevelStays)
{
    auto module = make<RecordingModule>();
    play(*module);
    EXPECT_FALSE(module->isProcessingLevelSupported(0));
    ASSERT_EQ(module->getProcessingLevel(), 1) << "a new bridged effect runs globally";

    picojson::value state{picojson::object{}};
    module->writeState(state, true);
    // Only the level is changed in an otherwise valid state. The load must succeed while the level
    // in it is ignored.
    state.get<picojson::object>()["processingLevel"] = picojson::value(std::int64_t{0});
    const std::string perVoiceState = Tamber::JsonValueSerializer::toString(state);

    using Request = void (*)(RecordingModule&, const std::string&);
    const struct
    {
        const char* why;
        Request ask;
    } requests[] = {
        {"set directly", [](RecordingModule& m, const std::string&) { m.setProcessingLevel(0); }},
        {"the script property", [](RecordingModule& m, const std::string&) { m.changeProcessingLevel(0); }},
        {"a saved state", [](RecordingModule& m, const std::string& text) { ASSERT_TRUE(m.setStateFromString(text)); }},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.why);
        r.ask(*module, perVoiceState);
        EXPECT_EQ(module->getProcessingLevel(), 1);
        // Rebuilding makes the module size its voices again, so a level of 0 that was stored but
        // not reported would show as a larger pool.
        module->rebuildVoices(false, true);
        EXPECT_EQ(voicesOf(*module), std::make_pair(std::size_t{1}, 1u)) << "one library object, one voice";
    }
}

TEST_F(BridgeTest, ARateChangePreparesTheLibraryObjectOnceAndLeavesTheVoicesAlone)
{
    auto module = make<RecordingModule>();
    play(*module);
    for (int round = 0; round < 2; ++round)
    {
        // The second round sets the same rate again and still expects one stream update: the
        // module does not compare the new rate with the old one before preparing.
        SCOPED_TRACE(round == 0 ? "a new rate" : "the same rate again");
        calls().clear();
        setProcessingRate(48000.0f);
        module->setSampleRate(48000.0f);
        ASSERT_EQ(calls().size(), 1u) << "no parameter is sent again";
        const Call& update = calls()[0];
        EXPECT_EQ(update.kind, Call::StreamUpdate);
        EXPECT_EQ(update.sampleRate, 48000.0f);
        // At 120 BPM a beat lasts half a second, which is 24000 samples at 48000 Hz.
        EXPECT_DOUBLE_EQ(update.samplesPerBeat, 24000.0);
        EXPECT_EQ(update.blockSize, project.controlBlockSize);
        EXPECT_FLOAT_EQ(module->getStreamInfo().invSampleRate, 1.0f / 48000.0f);
    }
}

TEST_F(BridgeTest, AHostTempoChangeReachesTheLibraryObjectOnceAtTheNextTick)
{
    auto module = make<RecordingModule>();
    play(*module);
    ASSERT_EQ(module->getParameter(ZntPlugin::TempoSync), 0.0f) << "the bridge's tempo step ignores Tempo sync";
    calls().clear();

    setHostTempo(90.0f);
    // The first block's tick delivers the tempo and endControlTick takes the mark down. The two
    // blocks after it must add no further call, hence one entry for three blocks.
    renderBlock(*module);
    endControlTick();
    renderBlock(*module);
    renderBlock(*module);
    auto changes = callsOf(Call::Tempo);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].index, 0x20);
    EXPECT_EQ(changes[0].value, 0.0);
    EXPECT_EQ(changes[0].tempo, 90.0);
    // 44100 x 60 / 90 = 29400 samples per beat.
    EXPECT_DOUBLE_EQ(changes[0].samplesPerBeat, 29400.0);
    EXPECT_EQ(module->getStreamInfo().tempo, 90.0);

    // The mark up again with the tempo the stream holds: the library is told all the same.
    setHostTempo(90.0f);
    renderBlock(*module);
    endControlTick();
    // The list was not emptied in between, so the count of 2 is the earlier call plus one for the
    // repeated tempo.
    EXPECT_EQ(callsOf(Call::Tempo).size(), 2u);
    EXPECT_DOUBLE_EQ(module->getStreamInfo().samplesPerBeat, 29400.0);
}

TEST_F(BridgeTest, OnlyAModuleWhoseDescriptorAsksForIdleCallsIsIdled)
{
    auto quiet = make<RecordingModule>("Quiet");
    auto idling = make<IdlingModule>("Idling");
    calls().clear();
    // Both modules record into the same list. Two firings give 2 entries only if the module
    // without the flag adds none; with both idled there would be 4.
    hub.idle.fire();
    hub.idle.fire();
    EXPECT_EQ(callsOf(Call::Idle).size(), 2u) << "two firings, one module with flag 0x800";
    idling->stop();
    hub.idle.fire();
    EXPECT_EQ(callsOf(Call::Idle).size(), 2u) << "a stopped module is idled no more";
}
