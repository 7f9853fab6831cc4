/*
 * Plays host-style blocks and MIDI messages through an instrument and compares the samples, the
 * recorded events or the voices with expected numbers. process() builds the buffers and the event
 * list of one block, hands them to processReplacing() and leaves the output in outLeft and
 * outRight, which the next call overwrites, so tests over several blocks copy what they need in
 * between. Project settings are changed first and makeInstrument() is called after them; modules
 * are then added to the instrument that call made. The reset tests run the same blocks after two
 * different histories and expect equal samples.
 */
#include "engine/instrument/tests/InstrumentRecorders.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntInstrument;
using Znt::ZntLayer;

namespace {

// Host blocks through the instrument, with the outputs zeroed as the VST face zeroes
// them and a constant input on both channels.
class InstrumentProcessingTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp() because that call builds the first instrument: several tests
        // use it without calling makeInstrument() themselves. Set later, the flag would miss that
        // instrument.
        primaryInstrument = true;
        InstrumentFixture::SetUp();
        registerRecorders();
    }

    /** One block of frames with the MIDI messages at their frames. */
    void process(int frames, const std::vector<std::pair<int, std::array<std::uint8_t, 3>>>& messages = {},
                 float input = 0.0f)
    {
        // assign() both sizes and refills, so a block of another length leaves no old frames
        // behind, and whatever the outputs hold afterwards comes from this block.
        inLeft.assign(static_cast<std::size_t>(frames), input);
        inRight.assign(static_cast<std::size_t>(frames), input);
        outLeft.assign(static_cast<std::size_t>(frames), 0.0f);
        outRight.assign(static_cast<std::size_t>(frames), 0.0f);
        // Sized once up front: the pointers taken below point into this vector, and growing it
        // would move the records and leave them dangling.
        std::vector<VstMidiEvent> records(messages.size());
        std::vector<VstEvent*> pointers;
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            const auto& [frame, bytes] = messages[i];
            Tamber::makeMidiEvent(records[i], bytes[0], bytes[1], bytes[2], 0, frame);
            pointers.push_back(reinterpret_cast<VstEvent*>(&records[i]));
        }
        // The source is built on the pointer list, which in turn points at the records, so both
        // have to stay in scope until processReplacing() has returned.
        Tamber::MidiEventsSource source(pointers.data(), static_cast<std::int64_t>(pointers.size()), false);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        instrument->processReplacing(&source, inputs, outputs, frames);
    }

    void apply(int index, float value)
    {
        // The control tick follows at once, so the new value has been through one control pass
        // before the next block begins.
        instrument->setParameter(index, value);
        instrument->controlBlockTick();
    }

    static std::array<std::uint8_t, 3> noteOn(int note, int velocity = 100)
    {
        return {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
    }

    std::vector<float> inLeft, inRight, outLeft, outRight;
};

// A way the instrument is reset, for the tables of the reset tests.
struct InstrumentReset
{
    const char* what;
    // A plain function pointer: the lambdas in the tables can capture nothing and get the
    // instrument as their argument, which suits tests that build a new one for each run.
    void (*apply)(ZntInstrument&);
};

} // namespace

TEST_F(InstrumentProcessingTest, AScheduledPlayerEventSplitsTheSubBlockWhereItFalls)
{
    // With a control block as long as the host block, a split inside the 512 frames comes from the
    // scheduled event and not from a control tick.
    project.controlBlockSize = 512;
    makeInstrument();
    auto* player = static_cast<Znt::Testing::SchedulingMidiPlayer*>(
        instrument->addMidiPlayer(Znt::Testing::midiPlayerId, "Player"));
    player->delayFrames = 100;
    auto* recorder = static_cast<SectionRecorder*>(instrument->addEffect(sectionRecorderId, "Recorder"));
    process(512);
    // Drops the sections of the block without a note, so the counts below belong to the block with
    // the note alone.
    recorder->count = 0;

    process(512, {{0, noteOn(60)}});

    // The note at frame 0 schedules an event 100 frames on, so the block is rendered as frames 0
    // to 99 and 100 to 511: 100 + 412 = 512.
    ASSERT_EQ(recorder->count, 2u);
    EXPECT_EQ(recorder->sections[0], 100);
    EXPECT_EQ(recorder->sections[1], 412);
}

TEST_F(InstrumentProcessingTest, ALayersScheduledEventSplitsItsBlockAndSkipsItsOwnPlayers)
{
    project.controlBlockSize = 512;
    makeInstrument();
    ZntLayer* layer = makeSoundingLayer("A");
    auto* player =
        static_cast<Znt::Testing::SchedulingMidiPlayer*>(layer->addMidiPlayer(Znt::Testing::midiPlayerId, "P"));
    player->delayFrames = 100;
    auto* recorder = static_cast<SectionRecorder*>(layer->addEffect(sectionRecorderId, "Recorder"));
    process(512, {{0, noteOn(60)}});
    ASSERT_EQ(recorder->count, 2u);
    EXPECT_EQ(recorder->sections[0], 100);
    EXPECT_EQ(recorder->sections[1], 412);
    EXPECT_EQ(player->eventsSeen.load(), 1) << "the player does not see the event it scheduled";
    // Two note-ons reach the layer, the played one and the scheduled one, while the player saw
    // just the first. A scheduled event that went back through its player could be scheduled again
    // without end.
    EXPECT_EQ(layer->getNoteOnCount(), 2);
}

TEST_F(InstrumentProcessingTest, APresetChangeMutesWholeBlocksWhileTheLastOutputFadesAway)
{
    project.savePresetsAsParameters = true;
    // At 44.1 kHz 100 ms are 4410 frames, or 8.6 blocks of 512. The mute works in whole blocks, so
    // eight are muted (4096 frames) and the ninth is not.
    project.silentDelayMs = 100;
    makeInstrument();
    makeSoundingLayer("A");
    process(512, {{0, noteOn(69)}});
    for (int i = 0; i < 3; ++i)
        process(512);
    const float last = outLeft.back();
    // The fade starts from this sample; were it 0, the values checked below would be zeros and
    // prove nothing.
    ASSERT_NE(last, 0.0f);

    picojson::value parameters = parse(R"({"path":"@ZntInstrument","uid":"Instrument","params":[]})");
    ASSERT_TRUE(instrument->setState(parameters));

    process(512, {{0, noteOn(72)}});
    float residual = last;
    // The muted block starts at the last sample heard, so there is no step, and each frame is 0.98
    // of the one before. After 512 frames about 0.00003 of it is left, which the next block drops
    // to exactly 0.
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_FLOAT_EQ(outLeft[static_cast<std::size_t>(i)], residual) << "frame " << i;
        residual *= 0.98f;
    }
    for (int block = 2; block <= 8; ++block)
    {
        process(512, {{0, noteOn(72)}});
        for (float sample : outLeft)
            ASSERT_EQ(sample, 0.0f) << "block " << block << ": muted, and the residual is exactly 0";
    }
    process(512, {{0, noteOn(72)}});
    EXPECT_NE(outLeft.back(), 0.0f) << "the ninth block is processed in full";
}

TEST_F(InstrumentProcessingTest, WithoutParameterPresetsAStateChangeNeitherMutesNorStopsVoices)
{
    ZntLayer* layer = makeSoundingLayer("A");
    process(512, {{0, noteOn(69)}});
    ASSERT_TRUE(layer->hasSoundingVoices());
    picojson::value parameters = parse(R"({"path":"@ZntInstrument","uid":"Instrument","params":[]})");
    // The same state as in the test before, but without savePresetsAsParameters. It has no
    // "layers" member, and the test relies on that leaving the layer, and so the pointer to it, in
    // place.
    instrument->setState(parameters);
    process(512);
    EXPECT_TRUE(layer->hasSoundingVoices());
    EXPECT_NE(outLeft.back(), 0.0f);
}

TEST_F(InstrumentProcessingTest, ThePresetMuteNeverStopsVoicesWhileTheUiThreadHoldsProcessing)
{
    project.savePresetsAsParameters = true;
    // 10 ms are 441 frames at 44.1 kHz, less than one block, so a single block is enough to see
    // whether the mute stops the voices.
    project.silentDelayMs = 10;
    makeInstrument();
    ZntLayer* layer = makeSoundingLayer("A");
    process(512, {{0, noteOn(69)}});
    picojson::value parameters = parse(R"({"path":"@ZntInstrument","uid":"Instrument","params":[]})");
    instrument->setState(parameters);

    // Held before the first block after the state change, because that block is the one that would
    // stop the voices. Once processing is resumed, the mute that was put off stops them in the
    // next block.
    instrument->suspendProcessing();
    process(512);
    EXPECT_TRUE(layer->hasSoundingVoices()) << "the UI thread may be rebuilding what the voices play";
    instrument->resumeProcessing();
    process(512);
    EXPECT_FALSE(layer->hasSoundingVoices());
}

struct DryWetCase
{
    bool mixLevel;
    float expected;
    const char* reason;
};

TEST_F(InstrumentProcessingTest, WithoutLayersAnEffectProductPassesItsInputThroughItsEffectsAndTheDryWetRule)
{
    // The input of 0.25 becomes 0.5 in the doubling effect, and the wet amount is 0.5. As a mix
    // level that gives 0.25 + 0.25 = 0.5, as a crossfade 0.25 + 0.125 = 0.375.
    const DryWetCase cases[] = {
        {true, 0.25f + 0.5f * 0.5f, "mix level: input + wet × processed"},
        {false, 0.25f + (0.5f - 0.25f) * 0.5f, "crossfade: input + (processed − input) × wet"},
    };
    for (const DryWetCase& c : cases)
    {
        project.setDescription(std::string(R"({"isSynth":false,"dryWetIsMixLevel":)") +
                               (c.mixLevel ? "true" : "false") + "}");
        makeInstrument();
        // The test gain adds its input once more: the processed signal is twice the input.
        ASSERT_NE(instrument->addEffect(Znt::Testing::gainId, "Double"), nullptr);
        // At level 1 the output gain leaves the mix as it is; at the default of 0.5 both expected
        // values would come out halved.
        apply(ZntInstrument::LevelParameter, 1.0f);
        apply(ZntInstrument::WetParameter, 0.5f);
        // The output gain and the mix settle within some 70 ms.
        for (int i = 0; i < 100; ++i)
            process(32, {}, 0.25f);
        EXPECT_FLOAT_EQ(outLeft.back(), c.expected) << c.reason;
        EXPECT_FLOAT_EQ(outRight.back(), c.expected) << c.reason;
    }
}

TEST_F(InstrumentProcessingTest, AFreshInstrumentSoundsAtTheLevelItsParameterSaysAndItsStateKeeps)
{
    project.setDescription(R"({"isSynth":false})");
    makeInstrument();
    ASSERT_FLOAT_EQ(instrument->getParameter(ZntInstrument::LevelParameter), 0.5f);
    for (int i = 0; i < 100; ++i)
        process(32, {}, 0.25f);
    const float fresh = outLeft.back();
    EXPECT_FLOAT_EQ(fresh, 0.25f * 0.5f) << "the default level is half the gain, before any state";

    // A state without parameters keeps them; the state written then brings the same
    // level back.
    picojson::value minimal = parse(R"({"path":"@ZntInstrument","uid":"Instrument"})");
    ASSERT_TRUE(instrument->setState(minimal));
    picojson::value state{picojson::object{}};
    instrument->writeSettings(state, false);
    // Moved away from the written value on purpose: the 0.125 heard at first comes back only if
    // the state really carries the level.
    instrument->setParameter(ZntInstrument::LevelParameter, 1.0f);
    instrument->controlBlockTick();
    ASSERT_TRUE(instrument->setState(state));
    for (int i = 0; i < 100; ++i)
        process(32, {}, 0.25f);
    EXPECT_FLOAT_EQ(outLeft.back(), fresh);
}

TEST_F(InstrumentProcessingTest, AFreshInstrumentAndALoadedStateSoundAtTheirLevelFromTheFirstFrame)
{
    // A render, or a host's first block after a restore, that starts on a transient
    // keeps its attack: only changes while running glide.
    project.setDescription(R"({"isSynth":false})");
    makeInstrument();
    // One short block and its first sample: a gain that glided up from another level would show
    // here, while the last frame of a long run would hide it.
    process(32, {}, 0.25f);
    EXPECT_FLOAT_EQ(outLeft.front(), 0.25f * 0.5f) << "a new instance, at the default level";
    EXPECT_FLOAT_EQ(outRight.front(), 0.25f * 0.5f);

    // Level 1, pan hard left: the right channel is silent from the first frame on.
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"Instrument","parameters":[1.0, 0.0]})");
    ASSERT_TRUE(instrument->setState(state));
    process(32, {}, 0.25f);
    const float first = outLeft.front();
    // Hard left raises the left channel by the square root of 2, to about 0.354, where the centre
    // leaves it at 0.25. A glide from the default level would start near 0.125.
    EXPECT_NEAR(first, 0.25f * std::sqrt(2.0f), 1e-3f) << "a newly loaded state, at its level and pan";
    EXPECT_EQ(outRight.front(), 0.0f);
    for (int i = 0; i < 100; ++i)
        process(32, {}, 0.25f);
    EXPECT_EQ(outLeft.back(), first) << "nothing left to glide to";

    // A change while running glides.
    apply(ZntInstrument::LevelParameter, 0.5f);
    process(32, {}, 0.25f);
    EXPECT_GT(outLeft.front(), first * 0.9f) << "a change while playing does not jump";
}

TEST_F(InstrumentProcessingTest, ASynthWithoutLayersIsSilentWhateverItsInput)
{
    for (int i = 0; i < 4; ++i)
        process(32, {}, 0.25f);
    EXPECT_EQ(outLeft.back(), 0.0f);
}

TEST_F(InstrumentProcessingTest, ANoteOnWithVelocityZeroReachesLayersAsANoteOffAtFullVelocity)
{
    ZntLayer* layer = instrument->addLayer("A");
    auto* recorder = static_cast<EventRecorder*>(layer->addMidiPlayer(eventRecorderId, "Events"));
    // Status 0x93 is a note-on on channel 3. The layer receives 0x83, the note-off of the same
    // channel, with the key kept and the velocity of 0 replaced by 127.
    const std::uint8_t message[3] = {0x93, 60, 0};
    instrument->processMidiEvent(message);
    ASSERT_EQ(recorder->count, 1u);
    EXPECT_EQ(recorder->events[0], (std::array<std::uint8_t, 3>{0x83, 60, 127}));
}

TEST_F(InstrumentProcessingTest, AnInstrumentThatIsNotPrimaryPlaysNoNewNotesButLetsHeldOnesGo)
{
    // Undoes what SetUp() asked for. Messages that end or release something still pass, so that
    // notes held at the change do not hang, and so does pitch bend.
    instrument->makePrimary(false);
    ZntLayer* layer = instrument->addLayer("A");
    auto* recorder = static_cast<EventRecorder*>(layer->addMidiPlayer(eventRecorderId, "Events"));
    struct Case
    {
        std::array<std::uint8_t, 3> message;
        bool passes;
        const char* reason;
    } cases[] = {
        {{0x90, 60, 100}, false, "a new note"},      {{0x90, 60, 0}, true, "a note-on of velocity 0 ends a note"},
        {{0x80, 60, 64}, true, "a note-off"},        {{0xb0, 64, 0}, true, "sustain released"},
        {{0xb0, 64, 127}, false, "sustain pressed"}, {{0xb0, 1, 64}, false, "another controller"},
        {{0xe0, 0, 64}, true, "pitch bend"},
    };
    for (const Case& c : cases)
    {
        recorder->count = 0;
        instrument->processMidiEvent(c.message.data());
        EXPECT_EQ(recorder->count, c.passes ? 1u : 0u) << c.reason;
    }
}

TEST_F(InstrumentProcessingTest, ANoteOffReachesALayerThatWasBypassedSinceItsNoteStarted)
{
    ZntLayer* layer = makeSoundingLayer("A");
    const std::uint8_t on[3] = {0x90, 60, 100};
    const std::uint8_t off[3] = {0x80, 60, 0};
    instrument->processMidiEvent(on);
    ASSERT_TRUE(layer->hasSoundingVoices());
    // 0 in this parameter switches the layer off. The note-off has to pass all the same, or the
    // note started before would hang.
    layer->setParameter(Znt::ZntPlugin::Bypass, 0.0f);
    instrument->processMidiEvent(off);
    // The gate is checked and not silence, because a released voice may still sound its release.
    EXPECT_FALSE(activeVoices(*layer).front()->gate);
}

TEST_F(InstrumentProcessingTest, WhileALayerIsSoloedTheOthersGetNoNotes)
{
    project.setDescription(R"({"exclusiveLayerSolo":false})");
    makeInstrument();
    ZntLayer* a = makeSoundingLayer("A");
    ZntLayer* b = makeSoundingLayer("B");
    a->setParameter(ZntLayer::Solo, 1.0f);
    process(32, {{0, noteOn(69)}});
    EXPECT_TRUE(a->hasSoundingVoices());
    EXPECT_FALSE(b->hasSoundingVoices());
}

TEST_F(InstrumentProcessingTest, APendingHostNotificationWithDelayThreeRunsAtTheFourthTick)
{
    // Stands in for the host side and logs the calls in order, so the final comparison also shows
    // that no refresh and no edit gesture came along.
    struct RecordingEngine : Znt::InstrumentEngine
    {
        float getEngineParameter(int) override { return 0.0f; }
        void setEngineParameter(int, float) override {}
        void reportToHost(int destination) override { log.push_back("report" + std::to_string(destination)); }
        void requestHostDisplayRefresh() override { log.push_back("refresh"); }
        void sendEditGesture(int destination) override { log.push_back("gesture" + std::to_string(destination)); }
        std::vector<std::string> log;
    } engine;
    // Locals are destroyed in reverse order, so the instrument goes before the context, the
    // project and the engine whose addresses it was given.
    Znt::ZntProject loaded(&hub);
    Znt::ZntProjectContext context(loaded);
    BareInstrument withProject(&hub, &context);
    withProject.start();
    withProject.setEngine(&engine);
    Znt::ZntProject::ParametersDefinition& definitions = loaded.getParametersDefinition();
    // Two parameters and one link from S, index 0, to D, index 1. The log names a destination by
    // its index, hence "report1".
    definitions.init(R"({"p":[{"id":"S"},{"id":"D"}],"pr":[{"src":"S","dst":"D","mode":1,"delay":3}]})");
    Znt::InstrumentParameterResolver resolver(withProject);
    definitions.bindToInstrument(&resolver);
    Znt::ZntProject::ParametersDefinition::Values values(2, 0.0f);
    definitions.setParameterValue(&resolver, values, 0, 0.6f);

    for (int tick = 1; tick <= 3; ++tick)
    {
        withProject.controlBlockTick();
        EXPECT_TRUE(engine.log.empty()) << "tick " << tick;
    }
    withProject.controlBlockTick();
    EXPECT_EQ(engine.log, std::vector<std::string>{"report1"});
}

TEST_F(InstrumentProcessingTest, ABendGlidesOverTheInstrumentsSmoothingTicksWithinItsRange)
{
    ZntLayer* layer = makeSoundingLayer("A");
    // The upper range is set to 12, while the lower one keeps its default, which the last case
    // shows to be 3 semitones. The middle, 0.5, is no bend.
    instrument->setBendUp(12);
    struct Case
    {
        float value;
        float semitones;
    } cases[] = {{1.0f, 12.0f}, {0.5f, 0.0f}, {0.0f, -3.0f}};
    for (const Case& c : cases)
    {
        // Each case glides from where the one before ended: 0 to 12, back to 0, then to -3. After
        // 64 ticks, the default number of smoothing steps, the target is reached and not just
        // approached.
        layer->pitchBend(0, c.value);
        for (int tick = 0; tick < 63; ++tick)
            layer->controlBlockTick();
        layer->controlBlockTick();
        EXPECT_FLOAT_EQ(layer->getChannelPitchBend(0), c.semitones) << "after 64 ticks";
    }

    instrument->setBendSteps(0);
    layer->pitchBend(1, 1.0f);
    EXPECT_FLOAT_EQ(layer->getChannelPitchBend(1), 12.0f) << "no smoothing: the bend jumps";
}

TEST_F(InstrumentProcessingTest, TheFirstNoteAfterEveryKeyWentUpStartsWithoutABendGlide)
{
    ZntLayer* layer = makeSoundingLayer("A");
    // A full bend over the default 3 semitones. One tick leaves it short of the target, which the
    // assertion below makes sure of, so the jump to 3 has to come from the note.
    layer->pitchBend(0, 1.0f);
    layer->controlBlockTick();
    ASSERT_LT(layer->getChannelPitchBend(0), 3.0f);
    const std::uint8_t on[3] = {0x90, 60, 100};
    layer->processMidiEvent(on, true);
    EXPECT_FLOAT_EQ(layer->getChannelPitchBend(0), 3.0f);
}

TEST_F(InstrumentProcessingTest, AnAllNotesOffControllerEndsTheLayersNotes)
{
    ZntLayer* layer = makeSoundingLayer("A");
    const std::uint8_t on[3] = {0x90, 60, 100};
    const std::uint8_t allOff[3] = {0xb0, 123, 0};
    layer->processMidiEvent(on, true);
    // Controller 123 is the MIDI all-notes-off message. The voice is still listed afterwards with
    // its gate closed: it is released, not cut.
    layer->processMidiEvent(allOff, true);
    EXPECT_EQ(layer->getNumHeldNotes(), 0);
    EXPECT_FALSE(activeVoices(*layer).front()->gate);
}

TEST_F(InstrumentProcessingTest, ADroneNoteStartsWheneverTheLayerHasNoVoice)
{
    ZntLayer* layer = makeSoundingLayer("A");
    layer->getLayerSettings().autoTriggerNoteNum = 60;
    layer->getLayerSettings().autoTriggerNoteNumChannel = 2;
    left.assign(32, 0.0f);
    right.assign(32, 0.0f);
    float* outputs[2] = {left.data(), right.data()};
    layer->renderBlock(nullptr, outputs, 0, 32);
    ASSERT_EQ(activeVoices(*layer).size(), 1u);
    EXPECT_EQ(activeVoices(*layer).front()->note, 60);
    EXPECT_EQ(activeVoices(*layer).front()->channel, 2);
    EXPECT_EQ(activeVoices(*layer).front()->velocity, 127);
    // The voice from the first block still sounds, so the condition for a new drone note is not
    // met; otherwise each block would add a voice.
    layer->renderBlock(nullptr, outputs, 0, 32);
    EXPECT_EQ(activeVoices(*layer).size(), 1u) << "no second note while one sounds";
}

TEST_F(InstrumentProcessingTest, AfterAResetALayerPlaysAtTheLevelItsLinkGivesNowWhateverItGaveBefore)
{
    // A constant drives the layer's "Level": first at a value of its own history, then,
    // just before the reset, at one value for every history. After the reset (the host's,
    // or the clear that follows a block out of bounds) the layer plays the same whatever
    // the history was: its level starts from its own value, as after a start, and the
    // next pass modulates it anew.
    constexpr int constantValue = 3; // "@TestConst"'s "Value", its output
    const InstrumentReset resets[] = {
        {"the host's reset",
         [](ZntInstrument& instrument) {
             instrument.suspend();
             instrument.resume();
         }},
        {"the clear after a block out of bounds", [](ZntInstrument& instrument) { instrument.clearAudioState(); }},
    };
    const int frames = project.controlBlockSize;
    // A new note after the reset: the host's ended the one before.
    const std::vector<std::pair<int, std::array<std::uint8_t, 3>>> firstNote{{0, noteOn(60)}}, newNote{{0, noteOn(64)}},
        none;
    for (const InstrumentReset& reset : resets)
    {
        SCOPED_TRACE(reset.what);
        std::vector<float> heard[2];
        const float histories[2] = {0.2f, 0.9f};
        for (int run = 0; run < 2; ++run)
        {
            makeInstrument();
            ZntLayer* layer = makeSoundingLayer("Layer");
            auto* constant =
                static_cast<Znt::ZntModulator*>(instrument->addModulator(Znt::Testing::constantId, "Const"));
            ASSERT_NE(constant, nullptr);
            constant->setParameter(constantValue, histories[run]);
            constant->addModulationLink(layer, ZntLayer::Level, 0);
            for (int block = 0; block < 8; ++block)
                process(frames, block == 0 ? firstNote : none);
            constant->setParameter(constantValue, 0.6f);
            reset.apply(*instrument);
            // Four blocks are compared, so that both the start from the layer's own level and the
            // modulation after it are in the recording.
            for (int block = 0; block < 4; ++block)
            {
                process(frames, block == 0 ? newNote : none);
                heard[run].insert(heard[run].end(), outLeft.begin(), outLeft.end());
                heard[run].insert(heard[run].end(), outRight.begin(), outRight.end());
            }
        }
        // Two silent recordings would be equal as well, so the first is checked to hold something
        // other than zeros.
        EXPECT_NE(std::count(heard[0].begin(), heard[0].end(), 0.0f), static_cast<std::ptrdiff_t>(heard[0].size()))
            << "the layer sounds";
        EXPECT_EQ(heard[0], heard[1]) << "the history of the link's source is heard after the reset";
    }
}

TEST_F(InstrumentProcessingTest, AfterAResetTheInstrumentPlaysAsAFreshOneWhateverItPlayedBefore)
{
    // What the sound's past made goes at a reset (the host's, or the clear that follows a
    // block out of bounds): the instrument then plays as one that played nothing before it.
    // What the host set stays. Each case plays a history, or none, resets, and plays blocks
    // of 37 frames, a length no control block divides.
    using Messages = std::vector<std::pair<int, std::array<std::uint8_t, 3>>>;
    const auto noteOff = [](int note) { return std::array<std::uint8_t, 3>{0x80, static_cast<std::uint8_t>(note), 0}; };
    const int tick = project.controlBlockSize;
    constexpr int gainParameter = 3; // "@TestGain"'s "Gain"
    // A constant drives a sounding layer's "Level" (its output at 0.5 scales it by half).
    const auto linkedLayer = [this](bool oneShot) {
        ZntLayer* layer = makeSoundingLayer("Layer");
        auto* constant = static_cast<Znt::ZntModulator*>(instrument->addModulator(Znt::Testing::constantId, "Const"));
        constant->addModulationLink(layer, ZntLayer::Level, 0);
        constant->getModulationLink(0)->setOneShot(oneShot);
    };
    struct Case
    {
        const char* what;
        bool synth;
        // Runs after makeInstrument(), as it adds modules to the new instrument. The lambdas refer
        // to locals of the test, so they must not be used beyond it.
        std::function<void()> setUp;
        // Run 0 plays the shorter history (mostly none), run 1 the longer.
        std::function<void(int run)> history;
    };
    const Case cases[] = {
        {"the control ticks: blocks of 100 frames left the countdown short of a tick", true,
         [&] { linkedLayer(false); },
         [&](int run) {
             for (int i = 0; i < 7 * run; ++i)
                 process(100, i == 0 ? Messages{{0, noteOn(60)}, {10, noteOff(60)}} : Messages{});
         }},
        {"a one-shot link: its pass switched it off, a fresh instrument applies it once", true,
         [&] { linkedLayer(true); },
         [&](int run) {
             for (int i = 0; i < 8 * run; ++i)
                 process(tick, i == 0 ? Messages{{0, noteOn(60)}, {10, noteOff(60)}} : Messages{});
         }},
        {"the output level's glide: the host's new level stands, the way there goes", false, [] {},
         [&](int run) {
             // Both runs set the new value; run 1 alone plays 100 frames of the way there. After
             // the reset both have to start at the new value.
             apply(ZntInstrument::LevelParameter, 1.0f);
             if (run == 1)
                 process(100, {}, 0.25f);
         }},
        {"the dry/wet glide", false,
         [this] { instrument->addEffect(Znt::Testing::gainId, "Gain")->setParameter(gainParameter, 1.0f); },
         [&](int run) {
             apply(ZntInstrument::WetParameter, 0.0f);
             if (run == 1)
                 process(100, {}, 0.25f);
         }},
        {"the tail of a voice that fast stealing cut", true,
         [this] {
             ZntLayer* layer = makeSoundingLayer("Layer");
             layer->getLayerSettings().fastVoiceStealing = true;
             layer->getLayerSettings().polyphony = 1;
             layer->updatePolyphony();
         },
         [&](int run) {
             // One voice is allowed, so note 64 at frame 16 takes it from note 60 while that one
             // sounds. Both keys are up at frame 20, and the reset comes 48 frames after the
             // steal.
             if (run == 1)
                 process(64, {{0, noteOn(60)}, {16, noteOn(64)}, {20, noteOff(60)}, {20, noteOff(64)}});
         }},
        {"a note a MIDI player queued", true,
         [this] {
             makeSoundingLayer("Layer");
             static_cast<Znt::Testing::SchedulingMidiPlayer*>(
                 instrument->addMidiPlayer(Znt::Testing::midiPlayerId, "Player"))
                 ->delayFrames = 300;
         },
         [&](int run) {
             if (run == 1)
             {
                 // The player delays by 300 frames and the history lasts 2 × 128 = 256, so the
                 // queued note is still 44 frames away at the reset. Left in the queue, it would
                 // sound in the second compared block of 37 frames.
                 process(128, {{0, noteOn(60)}, {10, noteOff(60)}});
                 process(128);
             }
         }},
    };
    const InstrumentReset resets[] = {
        {"the host's reset (the face's suspend: the instrument's, then its clear)",
         [](ZntInstrument& instrument) {
             instrument.suspend();
             instrument.clearAudioState();
             instrument.resume();
         }},
        {"the clear after a block out of bounds", [](ZntInstrument& instrument) { instrument.clearAudioState(); }},
    };
    for (const Case& c : cases)
        for (const InstrumentReset& reset : resets)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + reset.what);
            std::vector<float> heard[2];
            for (int run = 0; run < 2; ++run)
            {
                project.setDescription(c.synth ? R"({"isSynth":true})" : R"({"isSynth":false})");
                makeInstrument();
                c.setUp();
                c.history(run);
                reset.apply(*instrument);
                for (int block = 0; block < 12; ++block)
                {
                    // Twelve blocks of 37 are 444 frames, past the 300 the scheduling player
                    // waits, so the note it queues after the reset is compared too.
                    process(37, block == 0 && c.synth ? Messages{{0, noteOn(67)}} : Messages{}, 0.25f);
                    heard[run].insert(heard[run].end(), outLeft.begin(), outLeft.end());
                    heard[run].insert(heard[run].end(), outRight.begin(), outRight.end());
                }
            }
            EXPECT_NE(std::count(heard[0].begin(), heard[0].end(), 0.0f), static_cast<std::ptrdiff_t>(heard[0].size()))
                << "the instrument sounds";
            // Both recordings have 12 × 37 × 2 = 888 samples, so giving mismatch() one end is
            // enough. A block adds 37 left samples, then 37 right ones: index 74 is the first left
            // frame of the second block.
            const auto first = std::mismatch(heard[0].begin(), heard[0].end(), heard[1].begin()).first;
            EXPECT_TRUE(first == heard[0].end()) << "what it played before is heard after the reset, from sample "
                                                 << (first - heard[0].begin()) << " of " << heard[0].size();
        }
}
