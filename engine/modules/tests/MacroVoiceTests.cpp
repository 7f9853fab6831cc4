/*
 * Plays notes on a layer-like host module and checks which child voices each note holds, where
 * modulation links connect, and how note-off, ending and rendering pass from parent to children.
 * SetUp fills the racks and links the modulator before a note starts, since a note collects its
 * children from what the racks hold at note-on. In rendering, the host's voice lets its children
 * fill the instrument's shared buffers and then adds these to the output. The tests read the
 * children through the host's active voices, which stand in the order the notes were started.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "engine/modules/macro/MacroVoice.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>

using namespace KindTests;

namespace {

const Znt::ZntPluginInfo hostInfo{"@KindsHost", "Kinds Host", "", 0x8, 0, 0.1f};

// A layer-like module: its voices own one voice of every module of its three racks.
class HostModule : public Znt::ZntPlugin
{
public:
    // Tells MacroVoice where to find its racks and supplies the final mix. It returns no layer,
    // since the host is a plain module that only behaves like one.
    class Voice : public Znt::MacroVoice<Znt::ZntPlugin::ZntVoice>
    {
    public:
        explicit Voice(HostModule* module) : MacroVoice(module), host(module) {}
        Znt::LayerContext* getLayer() override { return nullptr; }
        Znt::EffectsStack* getEffectRack() override { return &host->effects; }
        Znt::OscsStack* getOscillatorRack() override { return &host->oscillators; }
        Znt::ModulatorsStack* getModulatorRack() override { return &host->modulators; }
        // The parent voice itself, on which a link from a rack's modulator back to the owner is
        // expected to connect.
        Znt::ZntPlugin::ZntVoice* getSelfVoice() override { return this; }
        bool render(float**, float** outputs, int offset, int frames) noexcept override
        {
            // The buffers belong to the instrument and are shared, so their content has to be
            // added to the output before another voice renders into them.
            auto& buffers = host->getInstrument()->getRenderBuffers();
            renderChildVoices(frames, buffers);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    outputs[c][offset + i] += buffers.getChannel(c)[i];
            return true;
        }

    private:
        HostModule* host;
    };

    HostModule(Znt::InstrumentContext* instrument, const std::string& name)
        : ZntPlugin(instrument, name), oscillators(instrument, this), effects(instrument, this),
          modulators(instrument, this)
    {
    }
    ~HostModule() override
    {
        // The host's voices go first: they hold voices of the rack modules.
        delete exchangeVoiceManager(nullptr);
        // The modules are destroyed here, in the destructor body, while the racks that list them
        // still exist; the members themselves go only after the body.
        oscillators.forEach([](Znt::ZntOsc* module) { module->destroy(); });
        effects.forEach([](Znt::ZntEffect* module) { module->destroy(); });
        modulators.forEach([](Znt::ZntModulator* module) { module->destroy(); });
    }
    const Znt::ZntPluginInfo& getPluginInfo() override { return hostInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return 4; }

    // Adds a module of the identifier to the rack, at a level, with its voices built.
    template <class Rack>
    auto* add(Rack& rack, const std::string& id, const std::string& name, int level = 0)
    {
        auto* module = rack.addPlugin(id, name);
        // The level is set before the rebuild so that the voices are built for it: 0 gives every
        // note its own voice, 1 one global voice for all. The identifier must be one that a
        // creator answers, since the module is used at once.
        module->setProcessingLevel(static_cast<std::uint8_t>(level));
        module->rebuildVoices(false, true);
        return module;
    }

    // Position 0 is the oldest active note and the newest stands last; null when there is no
    // manager.
    Voice* voice(unsigned index)
    {
        Reader manager(this);
        return manager ? static_cast<Voice*>(manager->getActiveVoice(index)) : nullptr;
    }

    // The racks list modules that are made by identifier through add(); ~HostModule destroys them.
    Znt::OscsStack oscillators;
    Znt::EffectsStack effects;
    Znt::ModulatorsStack modulators;
};

class MacroVoiceTest : public KindsFixture
{
protected:
    void SetUp() override
    {
        KindsFixture::SetUp();
        host = make<HostModule>("Layer", 0);
        // The order of adding fixes the order of the child voices: OscA's is at index 0 of a
        // note's oscillators and OscB's at index 1.
        first = host->add(host->oscillators, oscInfo.id, "OscA");
        second = host->add(host->oscillators, oscInfo.id, "OscB");
        effect = host->add(host->effects, filterInfo.id, "Filter");
        lfo = host->add(host->modulators, constantModulatorInfo.id, "Lfo");
        // Both links aim at parameter 3 and exist before any note, so each new note finds them
        // when it connects its voices.
        lfo->addModulationLink(first, 3, 0);
        lfo->addModulationLink(second, 3, 0);
    }

    void TearDown() override
    {
        // The host goes before the base fixture is torn down, because its racks and modules were
        // built on the fixture's instrument.
        host.reset();
        KindsFixture::TearDown();
    }

    // The voices that a modulator voice's connections reach.
    static std::vector<Tamber::ModulationTarget*> targetsOf(Znt::ZntPlugin::ZntVoice* modulatorVoice)
    {
        std::vector<Tamber::ModulationTarget*> targets;
        // The voice handed in has to be a ModulationSource too, as the cast result is followed at
        // once. The list gives no promise about the order of its targets.
        auto* source = dynamic_cast<Tamber::ModulationSource*>(modulatorVoice);
        for (auto* link = source->firstConnection(); link != nullptr; link = link->nextInSource)
            targets.push_back(link->target);
        return targets;
    }

    static bool contains(const std::vector<Znt::ZntPlugin::ZntVoice*>& voices, Tamber::ModulationTarget* target)
    {
        // Both sides are compared as ModulationTarget pointers, since that base may lie at a
        // different address than the ZntVoice it is part of.
        return std::any_of(voices.begin(), voices.end(), [target](Znt::ZntPlugin::ZntVoice* v) {
            return static_cast<Tamber::ModulationTarget*>(v) == target;
        });
    }

    Owned<HostModule> host;
    // These four point into the host's racks and are not owned here; they are dead once the host
    // is reset.
    Znt::ZntOsc* first = nullptr;
    Znt::ZntOsc* second = nullptr;
    Znt::ZntEffect* effect = nullptr;
    Znt::ZntModulator* lfo = nullptr;
};

} // namespace

TEST_F(MacroVoiceTest, EachNoteHoldsItsChildrenAndTheLfoReachesOnlyItsOwnOscillators)
{
    host->noteOn(0, 60, 100);
    host->noteOn(0, 64, 100);
    auto* a = host->voice(0);
    auto* b = host->voice(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (auto* voice : {a, b})
    {
        EXPECT_EQ(voice->getOscillatorVoices().size(), 2u);
        EXPECT_EQ(voice->getEffectVoices().size(), 1u);
        ASSERT_EQ(voice->getModulatorVoices().size(), 1u);
    }
    // A modulator at level 0 has a separate voice for every note.
    EXPECT_NE(a->getModulatorVoices()[0], b->getModulatorVoices()[0]);
    for (auto* voice : {a, b})
    {
        const auto targets = targetsOf(voice->getModulatorVoices()[0]);
        // Two targets and not four: each note's modulator voice reaches that note's two
        // oscillators and none of the other note's.
        ASSERT_EQ(targets.size(), 2u);
        for (auto* target : targets)
            EXPECT_TRUE(contains(voice->getOscillatorVoices(), target));
    }
    EXPECT_EQ(a->getOscillatorVoices()[0]->note, 60);
    EXPECT_EQ(b->getOscillatorVoices()[0]->note, 64);
    EXPECT_EQ(a->getOscillatorVoices()[0]->observer, a);
    // A child is looked up by the serial number of its module, not by its place in a list.
    EXPECT_EQ(a->findChildVoice(effect->getSerialNumber()), a->getEffectVoices()[0]);
}

TEST_F(MacroVoiceTest, NoteOffReleasesOscillatorsAndModulatorsButNotTheEffect)
{
    host->noteOn(0, 60, 100);
    auto* voice = host->voice(0);
    host->noteOff(0, 60, 0);
    EXPECT_FALSE(voice->getOscillatorVoices()[0]->gate);
    EXPECT_FALSE(voice->getModulatorVoices()[0]->gate);
    // The same note-off that closes the gates of the oscillators and the modulator leaves the
    // effect's gate open.
    EXPECT_TRUE(voice->getEffectVoices()[0]->gate);
}

TEST_F(MacroVoiceTest, ABypassedOscillatorModuleGetsNoVoice)
{
    // Bypassed before the note-on, which is when the children are chosen. The list then holds one
    // voice and no empty place for the bypassed module.
    second->setBypassed(true);
    host->noteOn(0, 60, 100);
    ASSERT_EQ(host->voice(0)->getOscillatorVoices().size(), 1u);
    EXPECT_EQ(host->voice(0)->getOscillatorVoices()[0]->getModule(), first);
}

TEST_F(MacroVoiceTest, AGlobalLfoIsSharedByEveryNoteAndLinkedIntoEach)
{
    // Added after the Lfo, so its voice is at index 1 of each note's modulators.
    auto* global = host->add(host->modulators, constantModulatorInfo.id, "Global", 1);
    global->addModulationLink(first, 4, 0);
    host->noteOn(0, 60, 100);
    host->noteOn(0, 62, 100);
    auto* a = host->voice(0);
    auto* b = host->voice(1);
    ASSERT_EQ(a->getModulatorVoices().size(), 2u);
    EXPECT_EQ(a->getModulatorVoices()[1], b->getModulatorVoices()[1]);
    const auto targets = targetsOf(a->getModulatorVoices()[1]);
    // Only the first oscillator is linked, so the one shared modulator voice has one target per
    // note, two in all.
    ASSERT_EQ(targets.size(), 2u);
    // The targets may stand in either order, so both places are tried for each note.
    EXPECT_TRUE(contains(a->getOscillatorVoices(), targets[0]) || contains(a->getOscillatorVoices(), targets[1]));
    EXPECT_TRUE(contains(b->getOscillatorVoices(), targets[0]) || contains(b->getOscillatorVoices(), targets[1]));
}

TEST_F(MacroVoiceTest, AVoiceEveryNoteSharesRunsOncePerTickAndTakesEachLinkOnce)
{
    // A global modulator and a global effect in the per-note racks: each note holds the
    // same two voices, as a layer voice would.
    auto* global = static_cast<ValueModulator*>(host->add(host->modulators, constantModulatorInfo.id, "Global", 1));
    auto* shared = host->add(host->effects, filterInfo.id, "Shared", 1);
    global->addModulationLink(shared, 5, 0);
    auto tick = [&] {
        // As a layer ticks: its racks' modules first, then its own voices.
        for (Znt::ZntPlugin* module : {static_cast<Znt::ZntPlugin*>(lfo), static_cast<Znt::ZntPlugin*>(global),
                                       static_cast<Znt::ZntPlugin*>(effect), static_cast<Znt::ZntPlugin*>(shared)})
            module->controlBlockTick();
        // The host's own voices tick last, after the modules in its racks.
        host->controlBlockTick();
    };
    auto newestOf = [](Znt::ZntPlugin* module) {
        Znt::ZntPlugin::Reader manager(module);
        return static_cast<Znt::ZntPlugin::ZntVoice*>(manager->getLastActiveVoice());
    };
    // Ticked before any note, so the link between the two global modules must already work without
    // a parent voice.
    tick();
    auto* sharedModulator = static_cast<ValueModulator::Voice*>(newestOf(global));
    Znt::ZntPlugin::ZntVoice* sharedEffect = newestOf(shared);
    ASSERT_NE(sharedModulator, nullptr);
    ASSERT_NE(sharedEffect, nullptr);
    // Scaled by 0.75 once: 0.5 × 0.75.
    const float once = 0.375f;
    EXPECT_FLOAT_EQ(sharedEffect->getWorkingValue(5), once);

    for (int notes = 1; notes <= 3; ++notes)
    {
        // Taken before the note-on, so that a run caused by the note itself would show up as well.
        const int before = sharedModulator->updates;
        host->noteOn(0, 60 + notes, 100);
        // The global modulator was added to the rack last, so its voice ends each note's list, and
        // it must be the very same voice every time.
        ASSERT_EQ(host->voice(static_cast<unsigned>(notes - 1))->getModulatorVoices().back(), sharedModulator);
        EXPECT_EQ(sharedModulator->updates, before) << "a note-on between two ticks does not run it again";
        tick();
        EXPECT_EQ(sharedModulator->updates, before + 1) << "one run per tick under " << notes << " notes";
        // A link taken again for another note would scale a second time, to 0.375 × 0.75 =
        // 0.28125.
        EXPECT_FLOAT_EQ(sharedEffect->getWorkingValue(5), once) << "one link, not one per note, under " << notes;
    }
}

TEST_F(MacroVoiceTest, ALinkToTheOwnerConnectsToTheParentVoiceItself)
{
    // The target is the host module itself, not one from its racks. The link is added before the
    // note so that the new voice picks it up.
    lfo->addModulationLink(host.get(), 3, 0);
    host->noteOn(0, 60, 100);
    auto* voice = host->voice(0);
    ASSERT_NE(voice->firstConnection(), nullptr);
    // The cast is needed because a connection stores its source as a ModulationSource, while the
    // list holds ZntVoice pointers.
    EXPECT_EQ(voice->firstConnection()->source,
              dynamic_cast<Tamber::ModulationSource*>(voice->getModulatorVoices()[0]));
}

TEST_F(MacroVoiceTest, AnOscillatorThatEndsMidBlockLeavesAndTheNextOneStillRenders)
{
    host->noteOn(0, 60, 100);
    auto* voice = host->voice(0);
    auto* ending = static_cast<ProbeOsc::Voice*>(voice->getOscillatorVoices()[0]);
    auto* other = static_cast<ProbeOsc::Voice*>(voice->getOscillatorVoices()[1]);
    // Makes the first voice in the list end during its next render, so the list shrinks while it
    // is being walked.
    ending->endNow = true;
    Stereo out(32);
    // The host has no inputs and its voice ignores them, so null is passed.
    host->renderReplacing(nullptr, out.channels(), 0, 32);
    EXPECT_EQ(voice->getOscillatorVoices().size(), 1u);
    EXPECT_EQ(voice->getOscillatorVoices()[0], other);
    // Taking out the first entry must not make the walk skip the one behind it: exactly one render
    // shows that it was neither missed nor run twice.
    EXPECT_EQ(other->renders, 1);
    EXPECT_EQ(ending->renders, 1);
    Znt::ZntPlugin::Reader manager(first);
    EXPECT_FALSE(manager->isActiveVoice(ending)) << "released back to its manager";
}

TEST_F(MacroVoiceTest, TheEndOfTheParentEndsItsChildren)
{
    host->noteOn(0, 60, 100);
    auto* voice = host->voice(0);
    // Kept before the stop, because the parent's lists are emptied by it and the child could no
    // longer be reached through them.
    auto* child = voice->getOscillatorVoices()[0];
    host->stopAllVoices(false);
    EXPECT_TRUE(voice->getOscillatorVoices().empty());
    EXPECT_TRUE(voice->getModulatorVoices().empty());
    Znt::ZntPlugin::Reader manager(first);
    // Emptying the parent's list is not enough: the child must also have left its own module's
    // active voices.
    EXPECT_FALSE(manager->isActiveVoice(child));
    EXPECT_EQ(child->firstConnection(), nullptr) << "the LFO's connections went with the note";
}

TEST_F(MacroVoiceTest, PlayingNotesAllocatesNothing)
{
    // One complete note is played before counting starts, so that whatever is set up on first use
    // falls outside the measurement.
    host->noteOn(0, 48, 100);
    Stereo out(32);
    host->controlBlockTick();
    host->renderReplacing(nullptr, out.channels(), 0, 32);
    host->noteOff(0, 48, 0);
    TestSupport::AllocationCounter counter;
    // Three notes each go through note-on, tick, render and note-off, so taking and linking child
    // voices is measured along with the rendering.
    for (int note = 50; note < 53; ++note)
    {
        host->noteOn(0, note, 100);
        host->controlBlockTick();
        host->renderReplacing(nullptr, out.channels(), 0, 32);
        host->noteOff(0, note, 0);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
