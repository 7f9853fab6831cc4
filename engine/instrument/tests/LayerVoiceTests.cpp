/*
 * Plays short note sequences into a layer and checks what becomes of its voices: which one is
 * stolen, how mono playing brings a held note back, how fades are timed and how exclusive zones
 * silence other layers. The notes go in through play, and the tests then look at the active voices
 * and at the voice manager's held-back list and note stack. Rendering is what moves fades along
 * and takes over a changed polyphony, so the tests render, or call applyPendingChanges, just where
 * that matters. The last test stands apart from the fixture and counts memory allocations under a
 * heavy load.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace InstrumentTests;
using Znt::LayerVoice;
using Znt::ZntLayer;

namespace {

// MIDI note numbers.
constexpr int C = 60;
constexpr int E = 64;
constexpr int G = 67;

// One step of a note sequence played into a layer.
struct NoteStep
{
    enum Kind
    {
        On,
        Off
    } kind;
    int note;
};

class LayerVoiceTest : public InstrumentFixture
{
protected:
    void SetUp() override
    {
        InstrumentFixture::SetUp();
        layer = makeSoundingLayer("A");
    }

    ZntLayer::LayerSettings& settings() { return layer->getLayerSettings(); }

    // Writing the setting is only half of the change; updatePolyphony makes the layer act on it.
    void setPolyphony(int voices)
    {
        settings().polyphony = voices;
        layer->updatePolyphony();
    }

    // Nothing is rendered between the steps. A voice that one step sends into a fade is therefore
    // still in the active list when the test looks at it.
    void play(const std::vector<NoteStep>& steps)
    {
        for (const NoteStep& step : steps)
        {
            if (step.kind == NoteStep::On)
                layer->noteOn(0, step.note, 100);
            else
                layer->noteOff(0, step.note, 64);
        }
    }

    /** The notes of the active voices that fade out, in active-list order. */
    std::vector<int> fadingNotes()
    {
        std::vector<int> notes;
        for (LayerVoice* voice : activeVoices(*layer))
            if (voice->isFadingOut())
                notes.push_back(voice->note);
        return notes;
    }

    // Gives the first active voice on the note, or null. A held-back voice is not active, so it
    // gives null as well.
    LayerVoice* voiceOf(int note)
    {
        for (LayerVoice* voice : activeVoices(*layer))
            if (voice->note == note)
                return voice;
        return nullptr;
    }

    /** The steal step of 3 ms at the module rate. */
    static float threeMillisecondStep() { return 1000.0f / (44100.0f * 3.0f); }

    ZntLayer* layer = nullptr;
};

// A note sequence and the notes that have to be fading after it, in the order of the active list.
struct StealCase
{
    const char* reason;
    std::vector<NoteStep> steps;
    std::vector<int> fading;
};

} // namespace

TEST_F(LayerVoiceTest, StealingPicksTheVoiceTheRulesName)
{
    using S = NoteStep;
    // Every case plays five notes into four voices, so exactly one voice must give way. Together
    // the cases fix the ranking: a released voice on the new note, then the earliest released
    // voice, then a held voice on the new note, then the oldest held voice.
    const StealCase cases[] = {
        {"a voice on the new note goes first, even before the first voice ever started",
         {{S::On, 64}, {S::On, 60}, {S::On, 62}, {S::On, 65}, {S::On, 60}},
         {60}},
        {"the fifth note fades out the oldest voice",
         {{S::On, 60}, {S::On, 62}, {S::On, 64}, {S::On, 65}, {S::On, 67}},
         {60}},
        {"a released voice goes before older held ones",
         {{S::On, 60}, {S::On, 62}, {S::On, 64}, {S::On, 65}, {S::Off, 64}, {S::On, 67}},
         {64}},
        {"of the released voices the earliest released goes",
         {{S::On, 60}, {S::On, 62}, {S::On, 64}, {S::On, 65}, {S::Off, 62}, {S::Off, 60}, {S::On, 67}},
         {62}},
        {"among released voices one on the new note goes before an earlier release",
         {{S::On, 60}, {S::On, 62}, {S::On, 64}, {S::On, 65}, {S::Off, 62}, {S::Off, 60}, {S::On, 60}},
         {60}},
        {"a released voice goes before a held one on the new note",
         {{S::On, 60}, {S::On, 62}, {S::On, 64}, {S::On, 65}, {S::Off, 62}, {S::On, 65}},
         {62}},
    };
    // Released voices keep sounding (no release fade), so that they can be stolen.
    settings().noEnvFadeoutTimeMs = 0.0f;
    // The fade rates are worked out from the times, so a time that is changed by hand counts only
    // after this call.
    settings().updateRates();
    setPolyphony(4);
    for (const StealCase& c : cases)
    {
        play(c.steps);
        EXPECT_EQ(fadingNotes(), c.fading) << c.reason;
        EXPECT_EQ(activeVoices(*layer).size(), 5u) << c.reason << ": the stolen voice fades, it is not cut";
        // Empties the layer between cases, or the voices of this sequence would be candidates for
        // stealing in the next one.
        layer->stopAllVoicesNow();
    }
}

TEST_F(LayerVoiceTest, WhenEveryVoiceFadesOutANewNoteStealsNothingAndSoundsOnTop)
{
    setPolyphony(2);
    play({{NoteStep::On, 60}, {NoteStep::On, 62}});
    // Both voices are now fading and none is left to steal. The next note still starts, so the
    // active list can be longer than the polyphony: three voices here with a polyphony of 2.
    managerOf(*layer).fadeOutActiveVoices();
    play({{NoteStep::On, 64}});
    EXPECT_EQ(activeVoices(*layer).size(), 3u);
    EXPECT_FALSE(voiceOf(64)->isFadingOut());
}

TEST_F(LayerVoiceTest, RetriggeredMonoRestoresTheHeldNoteWithAFadeInWhenTheNewerIsReleased)
{
    setPolyphony(1);
    play({{NoteStep::On, C}, {NoteStep::On, E}});
    LayerVoice* c = voiceOf(C);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isFadingOut());
    EXPECT_FLOAT_EQ(c->fadeStep, threeMillisecondStep()) << "stolen with its own steal step";

    // Long enough for the 3 ms fade to finish, which moves C from the active voices to the
    // held-back ones.
    renderLayer(*layer, 6);
    ASSERT_EQ(managerOf(*layer).getHeldBackVoices().size(), 1u) << "C faded out with its key still held";
    EXPECT_EQ(voiceOf(C), nullptr);

    play({{NoteStep::Off, E}});
    LayerVoice* restored = voiceOf(C);
    // The very same voice object comes back; no new voice is started for the restored note.
    ASSERT_EQ(restored, c);
    EXPECT_TRUE(restored->isFadingIn());
    // The sign of fadeStep gives the direction: positive fades a voice out, negative fades it in.
    EXPECT_FLOAT_EQ(restored->fadeStep, -threeMillisecondStep()) << "the restore fade-in";
    EXPECT_TRUE(voiceOf(E)->isFadingOut());
    EXPECT_FLOAT_EQ(voiceOf(E)->fadeStep, threeMillisecondStep()) << "E crossfades at the same rate";
    EXPECT_EQ(managerOf(*layer).getCurrentMonoVoice(), restored);
    EXPECT_TRUE(managerOf(*layer).getHeldBackVoices().empty());
}

TEST_F(LayerVoiceTest, RetriggeredMonoDropsAHeldBackNoteThatIsReleasedFirst)
{
    setPolyphony(1);
    play({{NoteStep::On, C}, {NoteStep::On, E}});
    renderLayer(*layer, 6);
    ASSERT_EQ(managerOf(*layer).getHeldBackVoices().size(), 1u);

    // C loses its key while it waits, so there is nothing left to restore and E plays on
    // undisturbed.
    play({{NoteStep::Off, C}});
    EXPECT_TRUE(managerOf(*layer).getHeldBackVoices().empty());
    EXPECT_EQ(activeVoices(*layer).size(), 1u);
    EXPECT_FALSE(voiceOf(E)->isFadingOut());
}

TEST_F(LayerVoiceTest, RetriggeredMonoWithoutMonoBehaviourKeepsNothingBack)
{
    setPolyphony(1);
    // With mono behaviour off, the stolen voice is not kept although its key is still down.
    // Releasing the newer note then restores nothing.
    layer->setMonoAndLegato(false, false);
    play({{NoteStep::On, C}, {NoteStep::On, E}});
    renderLayer(*layer, 6);
    EXPECT_TRUE(managerOf(*layer).getHeldBackVoices().empty());
    play({{NoteStep::Off, E}});
    EXPECT_EQ(voiceOf(C), nullptr) << "releasing E leaves silence";
    EXPECT_EQ(managerOf(*layer).getCurrentMonoVoice(), nullptr);
}

TEST_F(LayerVoiceTest, TrueLegatoMovesOneVoiceAndReturnsToTheNewestHeldNote)
{
    setPolyphony(1);
    layer->setMonoAndLegato(true, true);
    play({{NoteStep::On, C}});
    LayerVoice* voice = voiceOf(C);
    ASSERT_NE(voice, nullptr);

    struct Step
    {
        NoteStep step;
        int sounding;
        std::size_t stack;
        const char* reason;
    } steps[] = {
        {{NoteStep::On, E}, E, 2, "the voice moves to E"},
        {{NoteStep::On, G}, G, 3, "and on to G"},
        {{NoteStep::Off, G}, E, 2, "releasing G returns to the newest note still held"},
        {{NoteStep::Off, C}, E, 1, "releasing a note that does not sound only leaves the stack"},
    };
    for (const Step& s : steps)
    {
        play({s.step});
        ASSERT_EQ(activeVoices(*layer).size(), 1u) << s.reason;
        EXPECT_EQ(activeVoices(*layer).front(), voice) << s.reason;
        EXPECT_EQ(voice->note, s.sounding) << s.reason;
        EXPECT_EQ(managerOf(*layer).getNoteStack().size(), s.stack) << s.reason;
    }
    play({{NoteStep::Off, E}});
    // No render has run since the release, so the voice is released but has not ended.
    EXPECT_FALSE(voice->gate) << "releasing the last held key releases the voice";
    EXPECT_EQ(managerOf(*layer).getCurrentMonoVoice(), nullptr);
}

TEST_F(LayerVoiceTest, WithoutAnEnvelopeAReleasedVoiceFadesOutOverNoEnvFadeoutTime)
{
    play({{NoteStep::On, C}, {NoteStep::Off, C}});
    LayerVoice* voice = voiceOf(C);
    ASSERT_NE(voice, nullptr);
    // 132300 is 44100 * 3, so the default release fade takes 3 ms.
    EXPECT_FLOAT_EQ(voice->fadeStep, 1000.0f / 132300.0f);

    settings().noEnvFadeoutTimeMs = 0.0f;
    settings().updateRates();
    play({{NoteStep::On, E}, {NoteStep::Off, E}});
    EXPECT_FALSE(voiceOf(E)->isFadingOut()) << "a time of 0: the voice sounds on until its oscillators end";
}

TEST_F(LayerVoiceTest, TheFadeinParameterSetsTheVoicesRamp)
{
    play({{NoteStep::On, C}});
    EXPECT_EQ(voiceOf(C)->getFadeInRemaining(), 0) << "Fadein 0: full gain at once";

    layer->setParameter(ZntLayer::Fadein, 1.0f);
    // The ramp is set when a note starts, so the new Fadein value counts from this note on without
    // any dispatch in between. Its increment of 1/4410 per sample takes the gain from 0 to 1 in
    // exactly 4410 samples.
    play({{NoteStep::On, E}});
    EXPECT_EQ(voiceOf(E)->getFadeInRemaining(), 4410) << "0.1 s at 44100 Hz";
    EXPECT_FLOAT_EQ(voiceOf(E)->getFadeInIncrement(), 1.0f / 4410.0f);
}

TEST_F(LayerVoiceTest, AnEnvelopeHoldsTheVoiceAfterReleaseUntilItHasFinished)
{
    auto* envelope = layer->addModulator(Znt::Testing::envelopeId, "Env");
    envelope->setParameter(Znt::Testing::TestEnvelope::Release, 0.5f);
    play({{NoteStep::On, C}});
    LayerVoice* voice = voiceOf(C);
    ASSERT_NE(voice->getEnvelopeVoice(), nullptr);
    play({{NoteStep::Off, C}});
    // The fade time for voices without an envelope still has its default here, so it is the
    // envelope alone that keeps this voice from fading.
    EXPECT_FALSE(voice->isFadingOut()) << "the envelope's release ends the voice, not a fade";

    // The sine stops with its key, so the voice ends at the next render whatever its envelope does.
    renderLayer(*layer, 1);
    EXPECT_EQ(voiceOf(C), nullptr);
}

TEST_F(LayerVoiceTest, ExclusiveZonesChokeTheOtherLayersOfTheirZoneOnly)
{
    ZntLayer* sameZone = makeSoundingLayer("B");
    ZntLayer* noZone = makeSoundingLayer("C");
    // The third layer keeps zone 0. The other two layers get their notes first, so that both have
    // a sounding voice when this layer plays.
    settings().exclusiveZone = 3;
    sameZone->getLayerSettings().exclusiveZone = 3;
    sameZone->noteOn(0, 60, 100);
    noZone->noteOn(0, 60, 100);

    layer->noteOn(0, 64, 100);
    EXPECT_TRUE(activeVoices(*sameZone).front()->isFadingOut());
    EXPECT_FALSE(activeVoices(*noZone).front()->isFadingOut());
    EXPECT_FALSE(voiceOf(64)->isFadingOut()) << "a layer never chokes itself";

    noZone->noteOn(0, 67, 100);
    EXPECT_FALSE(voiceOf(64)->isFadingOut()) << "zone 0 chokes nobody";
}

TEST_F(LayerVoiceTest, LeavingMonoReleasesHeldBackVoicesAndEnteringItFadesTheChord)
{
    setPolyphony(1);
    play({{NoteStep::On, C}, {NoteStep::On, E}});
    renderLayer(*layer, 6);
    ASSERT_EQ(managerOf(*layer).getHeldBackVoices().size(), 1u);

    setPolyphony(8);
    renderLayer(*layer, 1);
    EXPECT_TRUE(managerOf(*layer).getHeldBackVoices().empty()) << "applied on the audio thread's next render";

    layer->stopAllVoicesNow();
    play({{NoteStep::On, C}, {NoteStep::On, E}, {NoteStep::On, G}});
    setPolyphony(1);
    // Applies the change without rendering, so all three fades have only just begun and every
    // voice of the chord is still listed.
    managerOf(*layer).applyPendingChanges();
    EXPECT_EQ(fadingNotes(), (std::vector<int>{C, E, G}));
}

TEST_F(LayerVoiceTest, FastStealingCutsTheVoiceAndHandsItsLastSampleToTheLayer)
{
    settings().fastVoiceStealing = true;
    setPolyphony(1);
    play({{NoteStep::On, C}});
    renderLayer(*layer, 1);
    LayerVoice* c = voiceOf(C);
    // The sample is read before E takes the voice over, to compare it with what the layer
    // receives.
    const float lastLeft = c->getLastOutputLeft();
    ASSERT_NE(lastLeft, 0.0f);

    play({{NoteStep::On, E}});
    EXPECT_TRUE(c->isFadedOut()) << "silent from now on";
    // Cutting a voice would make the output jump from its last sample to silence. The layer takes
    // that sample over with gain 1 and lets it die away over 3 ms. Here a negative step lowers the
    // gain, the opposite of a voice's fadeStep.
    EXPECT_FLOAT_EQ(layer->getReleaseResidual().left, lastLeft);
    EXPECT_FLOAT_EQ(layer->getReleaseResidual().gain, 1.0f);
    EXPECT_FLOAT_EQ(layer->getReleaseResidual().step, -threeMillisecondStep());

    renderLayer(*layer, 1);
    LayerVoice* e = voiceOf(E);
    // Taken before G is played, because the next steal changes the residual.
    const float residualBefore = layer->getReleaseResidual().left;
    play({{NoteStep::On, G}});
    EXPECT_FLOAT_EQ(layer->getReleaseResidual().left, residualBefore + e->getLastOutputLeft())
        << "a second steal adds its last sample to the residual, whose gain goes back to 1";
}

TEST(LayerVoiceAllocationTest, NotesStealingAndMonoSwitchingAllocateNothingWithEightLayersOfSixtyFourVoices)
{
    Znt::Testing::startWithFreshRegistry();
    Znt::PluginEvents hub;
    Znt::Testing::TestProject project;
    project.maxPolyphony = 64;
    project.polyphonyScaling = 1;
    // The instrument is declared after the hub and the project it points to, so it is destroyed
    // before them.
    BareInstrument instrument(&hub, &project);
    instrument.start();
    std::vector<ZntLayer*> layers;
    for (int i = 0; i < 8; ++i)
    {
        const std::string uid = "L" + std::to_string(i);
        ZntLayer* layer = instrument.addLayer(uid);
        layer->addOscillator(Znt::Testing::sineId, uid + ".sine");
        layer->addModulator(Znt::Testing::envelopeId, uid + ".env");
        layer->getLayerSettings().polyphony = 64;
        // Odd layers share zone 1 and choke each other, while even layers are in zone 0 and choke
        // nobody, so both paths are part of the measured load.
        layer->getLayerSettings().exclusiveZone = i % 2;
        layer->updatePolyphony();
        layers.push_back(layer);
    }
    std::vector<float> left(32), right(32);
    float* outputs[2] = {left.data(), right.data()};
    auto render = [&] {
        for (ZntLayer* layer : layers)
            layer->renderAccumulating(nullptr, outputs, 0, 32);
    };
    auto chords = [&](int notes) {
        for (ZntLayer* layer : layers)
            for (int n = 0; n < notes; ++n)
                layer->noteOn(0, 30 + n, 100);
    };
    // Covers notes 30 to 109. That is more than the 70 notes of a chord, so note-offs without a
    // matching voice are measured too.
    auto releaseAll = [&] {
        for (ZntLayer* layer : layers)
            for (int n = 0; n < 80; ++n)
                layer->noteOff(0, 30 + n, 0);
    };
    // Warm-up: every pool and list has been used once.
    chords(70);
    render();
    releaseAll();
    // Ten blocks of 32 samples outlast a 3 ms fade of about 132 samples.
    for (int i = 0; i < 10; ++i)
        render();

    // Counting starts only here, after the layers, buffers and note lists have been built and
    // used.
    TestSupport::AllocationCounter counter;
    chords(70); // 64 voices each, then six steals per layer
    render();
    releaseAll();
    render();
    // Takes each layer with its many voices into mono, through a retriggered note, a switch to
    // legato with keys held and a return to the previous note, and back to 64 voices. The render
    // below then runs with these changes in place.
    for (ZntLayer* layer : layers)
    {
        layer->setPolyphony(1);
        layer->noteOn(0, 40, 100);
        layer->noteOn(0, 43, 100);
        layer->setMonoAndLegato(true, true);
        layer->noteOn(0, 47, 100);
        layer->noteOn(0, 50, 100);
        layer->noteOff(0, 50, 0);
        layer->setMonoAndLegato(true, false);
        layer->setPolyphony(64);
    }
    render();
    releaseAll();
    render();
    EXPECT_EQ(counter.allocations(), 0u);
    layers.clear();
}
