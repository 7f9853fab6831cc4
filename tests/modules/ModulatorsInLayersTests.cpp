// The modulator family inside a real instrument: the extended envelope as a layer's
// amplitude envelope, a global envelope restarted by the instrument's notes, and the
// string articulation sending each note to the layer of its string.

#include "engine/instrument/tests/InstrumentTestSupport.h"
#include "engine/modules/tests/ModuleKindsTestSupport.h"
#include "framework/midi/MidiEvents.h"
#include "framework/midi/MidiEventsSource.h"
#include "modules/modulators/ModulatorCreators.h"
#include "modules/modulators/MidiLayerGroupFilter.h"
#include "modules/modulators/ZntExtendedEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Znt::ZntExtendedEnvelope;
using Segments = Fenn::Q7M::FM6::SegmentEnvelope;

namespace {

// Plays a real instrument block by block and measures its output or its voices. The control block
// size equals the host block size, so one playBlock call advances the envelopes by one tick.
class ModulatorsInLayersTest : public InstrumentTests::InstrumentFixture
{
protected:
    // The tick counts below fit about 2.9 ms a block (128 frames at 44.1 kHz): 120 / 2.9 gives 41
    // ticks, 201 / 2.9 gives 69. Changing this value shifts them all.
    static constexpr int block = 128;

    void SetUp() override
    {
        InstrumentFixture::SetUp();
        Znt::registerModulatorCreators(*Znt::PluginFactory::getInstance());
        // An oscillator that plays on after its key is released: only the envelope ends the note.
        Tamber::GlobalFactory<Znt::ZntOsc>::getInstance()->registerCreator(
            KindTests::oscInfo.id,
            [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntOsc* {
                return new KindTests::ProbeOsc(owner, name);
            },
            &KindTests::oscInfo);
        // These settings and the creators above must be in place before makeInstrument, so that
        // the instrument is built with them.
        project.controlBlockSize = block;
        primaryInstrument = true;
        makeInstrument();
        // playBlock hands out raw pointers with the length block, so each buffer must hold at
        // least that many samples.
        for (auto* channel : {&inLeft, &inRight, &outLeft, &outRight})
            channel->assign(block, 0.0f);
    }

    /** One host block of 128 frames; a message, when given, at its start. Answers the block's peak. */
    float playBlock(std::uint8_t status = 0, std::uint8_t note = 0, std::uint8_t velocity = 0)
    {
        VstMidiEvent event{};
        // VST passes events as pointers to the generic VstEvent, whose leading fields VstMidiEvent
        // shares; hence the cast.
        VstEvent* pointers[1] = {reinterpret_cast<VstEvent*>(&event)};
        Tamber::makeMidiEvent(event, status, note, velocity, 0, 0);
        // Status 0 stands for "no message": the event is still filled in, but the source is told
        // that it holds 0 events.
        Tamber::MidiEventsSource source(pointers, status != 0 ? 1 : 0, false);
        // Cleared each time so that the peak belongs to this block alone, even if processing adds
        // to what the buffers hold.
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        instrument->processReplacing(&source, inputs, outputs, block);
        // Measured on the left output only. A block of pure zeros answers exactly 0, which the
        // release test relies on.
        float peak = 0.0f;
        for (float sample : outLeft)
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }

    std::vector<float> inLeft, inRight, outLeft, outRight;
};

} // namespace

TEST_F(ModulatorsInLayersTest, TheExtendedEnvelopeShapesItsLayersNotesAndEndsThemAfterItsRelease)
{
    Znt::ZntLayer* layer = instrument->addLayer("A");
    layer->addOscillator(KindTests::oscInfo.id, "A.osc");
    // The cast is unchecked: it holds only while "@ADSRxt" is registered to create a
    // ZntExtendedEnvelope.
    auto* envelope = static_cast<ZntExtendedEnvelope*>(layer->addModulator("@ADSRxt", "A.env"));
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(layer->getLayerEnvelope(), envelope) << "the first envelope is the layer's amplitude envelope";
    envelope->setParameter(ZntExtendedEnvelope::Delay, 0.0f);
    envelope->setParameter(ZntExtendedEnvelope::Attack, 0.2f); // 120 ms: 41 ticks
    envelope->setParameter(ZntExtendedEnvelope::Decay1, 0.1f); // 26 ms
    envelope->setParameter(ZntExtendedEnvelope::Decay2, 0.1f);
    envelope->setParameter(ZntExtendedEnvelope::Release, 0.2f); // 201 ms: 69 ticks
    envelope->setParameter(ZntExtendedEnvelope::ReleaseCurve, 0.0f);
    playBlock();

    // Entry 0 is the block with the note-on, entry i the one i ticks later. The 100 further blocks
    // last about 290 ms, well past the 41 ticks of attack, so the last entry shows the sustain.
    std::vector<float> held{playBlock(0x90, 60, 100)};
    for (int i = 0; i < 100; ++i)
        held.push_back(playBlock());
    // Later levels are taken relative to this peak, so the oscillator's gain and the velocity
    // cancel out.
    const float top = *std::max_element(held.begin(), held.end());
    ASSERT_GT(top, 0.0f);
    EXPECT_LT(held.front(), 0.05f * top) << "the attack starts from silence";
    EXPECT_NEAR(held.back() / top, 0.5f, 0.02f) << "the note holds at the sustain level";

    std::vector<float> released{playBlock(0x80, 60, 64)};
    for (int i = 0; i < 100; ++i)
        released.push_back(playBlock());
    // With ReleaseCurve at 0 the level falls in a line from the sustain level 0.5. At i = 20 that
    // is 0.5 * (1 - 20/69) = 0.355, at i = 40 it is 0.210.
    for (int i : {2, 20, 40})
        EXPECT_NEAR(released[i] / top, 0.5f * (1.0f - static_cast<float>(i) / 69.0f), 0.03f)
            << "a straight release over 69 ticks, not the key, ends the note";
    // The last entry lies 100 ticks after the note-off, beyond the 69 of the release, so exact
    // silence is expected and no tolerance is needed.
    EXPECT_EQ(released.back(), 0.0f);
    EXPECT_TRUE(activeVoices(*layer).empty()) << "the layer's voice ended with the envelope";
}

TEST_F(ModulatorsInLayersTest, AGlobalEnvelopeRestartsForTheKeysItsTriggeringModeNames)
{
    auto* envelope = static_cast<ZntExtendedEnvelope*>(instrument->addModulator("@ADSRxt", "Env"));
    ASSERT_NE(envelope, nullptr);
    envelope->changeProcessingLevel(1);
    ASSERT_TRUE(envelope->getSettings()->setState(std::string(R"({"globalTriggeringMode": 2})")));
    // A voice is active before any key is played. The reader stays in scope and the same voice
    // pointer is read after every block, so the test depends on this voice being kept and not
    // replaced by a restart.
    Znt::ZntPlugin::Reader manager(envelope);
    ASSERT_TRUE(manager && manager->getNumActiveVoices() == 1);
    auto* voice = static_cast<ZntExtendedEnvelope::Voice*>(manager->getActiveVoice(0));

    // Mode 2: only keys played while others are held; the count includes the new key.
    playBlock(0x90, 60, 100);
    // Key 60 makes the count 1, so no other key is held and the envelope stays in its release
    // stage.
    EXPECT_EQ(voice->getSegments().stage, Segments::ReleaseStage) << "the first key of a phrase";
    playBlock(0x90, 64, 100);
    // Key 64 comes while 60 is held, which makes the count 2 and meets the mode's condition.
    EXPECT_NE(voice->getSegments().stage, Segments::ReleaseStage) << "a key over a held one restarts it";
    EXPECT_EQ(voice->getSegments().level, 0.0f);
    // Lets the envelope run for 20 ticks first, so that the release below is entered from a
    // running envelope.
    for (int i = 0; i < 20; ++i)
        playBlock();
    // Only 64 is let go and 60 is still down: one note-off is enough to release, without waiting
    // for the last key.
    playBlock(0x80, 64, 64);
    EXPECT_EQ(voice->getSegments().stage, Segments::ReleaseStage) << "a note-off releases";
}

TEST_F(ModulatorsInLayersTest, TheStringArticulationSendsEachNoteOnlyToTheLayerOfItsString)
{
    // The articulation among the instrument's players; a layer per string, each behind a group filter.
    const auto layerOf = [](const std::string& string) {
        // The filter finds its source by uid, so "layerGroupSource" must match the articulation's
        // uid "Strings" below. "filterValue" is the string's name, which also serves as the
        // layer's uid: "E" gives "E", "E.filter" and "E.osc".
        picojson::object filter{{"path", picojson::value("@MidiLayerGroupFilter")},
                                {"uid", picojson::value(string + ".filter")},
                                {"layerGroupSource", picojson::value("Strings")},
                                {"filterValue", picojson::value(string)}};
        picojson::object osc{{"path", picojson::value(KindTests::oscInfo.id)},
                             {"uid", picojson::value(string + ".osc")}};
        return picojson::value(
            picojson::object{{"path", picojson::value("@ZntLayer")},
                             {"uid", picojson::value(string)},
                             {"midiPlayers", picojson::value(picojson::array{picojson::value(filter)})},
                             {"oscs", picojson::value(picojson::array{picojson::value(osc)})}});
    };
    picojson::object articulation{{"path", picojson::value("@MidiStringArticulation")},
                                  {"uid", picojson::value("Strings")}};
    const picojson::value preset(
        picojson::object{{"path", picojson::value("@ZntInstrument")},
                         {"uid", picojson::value("Instrument")},
                         {"midiPlayers", picojson::value(picojson::array{picojson::value(articulation)})},
                         {"layers", picojson::value(picojson::array{layerOf("E"), layerOf("A")})}});
    ASSERT_TRUE(instrument->loadPreset(preset, &hub));
    Znt::ZntLayer* e = nullptr;
    Znt::ZntLayer* a = nullptr;
    // Any uid other than "E" lands in a, which is enough for a preset of exactly two layers; the
    // check below catches a missing one.
    instrument->getLayers().forEach([&](Znt::ZntLayer* layer) { (layer->getUID() == "E" ? e : a) = layer; });
    ASSERT_TRUE(e != nullptr && a != nullptr);
    // The unchecked cast relies on layerOf giving a layer no player other than the group filter.
    e->getMidiPlayers().forEach([](Znt::ZntMidiPlayer* player) {
        EXPECT_TRUE(static_cast<Znt::MidiLayerGroupFilter*>(player)->isLinked())
            << "linked by the load's after-load pass";
    });

    // One note-on with the voice counts expected after it. The counts are running totals, since no
    // step sends a note-off.
    struct Step
    {
        std::uint8_t note;
        std::size_t eVoices, aVoices;
        const char* why;
    };
    // The order matters, as each row builds on the voices of the rows before. Position 12 at note
    // 40 puts the open E string at 28, so 27 lies just below it and leaves both counts at 1.
    const Step steps[] = {
        {40, 1, 0, "40 is the E string's position 12"},
        {45, 1, 1, "45 goes to A, and E keeps its note"},
        {27, 1, 1, "no string plays 27: no layer hears it"},
    };
    playBlock();
    for (const Step& s : steps)
    {
        // Adds the row's reason to any failure message from this pass of the loop.
        SCOPED_TRACE(s.why);
        playBlock(0x90, s.note, 100);
        EXPECT_EQ(activeVoices(*e).size(), s.eVoices);
        EXPECT_EQ(activeVoices(*a).size(), s.aVoices);
    }
}
