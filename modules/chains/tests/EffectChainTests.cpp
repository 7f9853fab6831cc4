/*
 * These tests drive the chain and the FX bus with a small gain effect whose output can be worked
 * out by hand. The fixture registers that effect under three identifiers and plays the
 * instrument's part when a module asks for removal. Most tests build a chain, add children through
 * addScale or addLfo, set parameters by index and compare samples returned by run, which renders
 * one block in place. Indices 0 and 3 are the bypass switch and "Dry/Wet", and 5 to 11 are the
 * chain's own parameters. Others check how children are saved, removed, filed and linked, and that
 * rendering does not allocate.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "modules/chains/EffectsBus.h"
#include "modules/chains/ParallelEffectChain.h"
#include "tests/support/AllocationCounter.h"

#include <map>

using namespace KindTests;
using Znt::EffectsBus;
using Znt::ParallelEffectChain;

namespace {

const Znt::ZntPluginInfo scaleInfo{"@KindsScale", "Kinds Scale", "Effects", 0x1e, 0, 0.1f};
const Znt::ZntPluginInfo analysisInfo{"@KindsAnalysis", "Kinds Analysis", "Effects", 0x21e, 0, 0.1f};
const Znt::ZntPluginInfo sendInfo{"@KindsSend", "Kinds Send", "Routing", 0x1e, 0, 0.1f};

// Writes its input times 2 × "Gain" (parameter 5, unity by default); an analysis
// variant writes rubbish that a chain must ignore; a send variant adds its input
// into a bus and passes it on.
class ScaleEffect : public Znt::ZntEffect
{
public:
    class Voice : public Znt::ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(ScaleEffect* module) : ZntVoice(module), effect(module) {}
        int getNumChannels() override { return 2; }
        void setParameter(int index, float value, float) override
        {
            // Index 5 is the first one after the parameters shared by all effects. The default of
            // 0.125 gives 8 × 0.125 = 1, so an untouched effect leaves the level alone.
            if (index == 5)
                gain = 8.0f * value; // gains up to 8 from a parameter within 0..1
        }
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
        {
            // Counts calls, not frames: the feedback routings add one per frame, the others one
            // per piece.
            ++effect->renders;
            for (int c = 0; c < 2; ++c)
                for (int i = offset; i < offset + frames; ++i)
                {
                    const float x = inputs[c][i];
                    // With a bus set, the gain scales only what is sent; the effect's own output
                    // is its unchanged input.
                    if (effect->bus != nullptr)
                        effect->bus->getBusBuffer().getChannel(c)[i] += x * gain;
                    // 99 lies far from every expected sample, so an analysis output that slips
                    // into the mix is noticed.
                    outputs[c][i] = effect->analysis ? 99.0f : x * (effect->bus != nullptr ? 1.0f : gain);
                }
            return true;
        }

    private:
        ScaleEffect* effect;
        float gain = 1.0f;
    };

    // The variant is recognised by the descriptor's address, so a copy of analysisInfo would not
    // count. The descriptor is kept by reference and has to outlive the effect, as the constants
    // above do.
    ScaleEffect(Znt::InstrumentContext* instrument, const std::string& name, const Znt::ZntPluginInfo& descriptor)
        : ZntEffect(instrument, name), info(descriptor), analysis(&descriptor == &analysisInfo)
    {
    }
    const Znt::ZntPluginInfo& getPluginInfo() override { return info; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    int getNumParameters() override { return 6; }
    std::string getParameterName(int index) override
    {
        return index == 5 ? "Gain" : ZntEffect::getParameterName(index);
    }
    float getParameterDefaultValue(int index) override
    {
        return index == 5 ? 0.125f : ZntEffect::getParameterDefaultValue(index);
    }

    const Znt::ZntPluginInfo& info;
    bool analysis;
    EffectsBus* bus = nullptr;
    int renders = 0;
};

class EffectChainTest : public KindsFixture
{
protected:
    void SetUp() override
    {
        KindsFixture::SetUp();
        // All three identifiers share one creator, which cannot tell which of them was asked for;
        // it takes the descriptor from pending.
        for (const Znt::ZntPluginInfo* info : {&scaleInfo, &analysisInfo, &sendInfo})
            Tamber::GlobalFactory<Znt::ZntEffect>::getInstance()->registerCreator(
                info->id,
                [](Znt::InstrumentContext* owner, const std::string& name) -> Znt::ZntEffect* {
                    return new ScaleEffect(owner, name, *pending);
                },
                info);
        // The instrument's answer to a removal request: announce, then destroy.
        holder.subscribe(hub.removeModuleRequested, [this](const std::string& uid) {
            ++removalRequests[uid];
            // The module is looked up before the announcement and destroyed after it, so the chain
            // can drop it from its racks while it still exists. An unknown uid gives null and is
            // only announced.
            Tamber::InternalPlugin* module = instrument->getRegistry()->get(uid, nullptr);
            hub.moduleRemoved.fire(uid);
            if (module != nullptr)
                module->destroy();
        });
    }

    ScaleEffect* addScale(ParallelEffectChain& chain, float gain, const Znt::ZntPluginInfo& info = scaleInfo)
    {
        // Must be set before addEffect, as the creator reads it during that call.
        pending = &info;
        auto* effect = static_cast<ScaleEffect*>(chain.addEffect(info.id, "Fx" + std::to_string(++children)));
        // Undoes the factor of 8 in the voice, so tests can speak of real gains: 3 is stored as
        // 0.375. Gains above 8 would leave the parameter's range.
        effect->setParameter(5, gain / 8.0f);
        return effect;
    }

    // Runs one control block of a constant input through the chain, in place.
    static std::vector<float> run(ParallelEffectChain& chain, float input = 1.0f, int frames = 32)
    {
        // Input and output are the same buffers, so a chain that writes nothing returns its input.
        // Only the left channel is handed back.
        Stereo io(frames, input);
        chain.controlBlockTick();
        chain.renderReplacing(io.channels(), io.channels(), 0, frames);
        return io.left;
    }

    // Children get names: an empty one would make a time-based uid, one per half second.
    Znt::ZntPlugin* addLfo(ParallelEffectChain& chain)
    {
        return chain.addModulator(constantModulatorInfo.id, "Lfo" + std::to_string(++children));
    }

    // Static because the creator lambda captures nothing and so has no fixture to ask.
    static inline const Znt::ZntPluginInfo* pending = &scaleInfo;
    int children = 0;
    std::map<std::string, int> removalRequests;
};

} // namespace

TEST_F(EffectChainTest, TheChainHasTwelveParametersAndUsesABypassRamp)
{
    auto chain = make<ParallelEffectChain>("Chain");
    EXPECT_EQ(chain->getPath(), "@ParallelChain");
    EXPECT_EQ(chain->getPluginName(), "FX Group");
    EXPECT_EQ(chain->getNumParameters(), 12);
    EXPECT_TRUE(chain->usesBypassRamp());
    const char* names[] = {"Mode", "Feedback1", "Feedback1 Mix", "Feedback2", "Feedback2 Mix", "FX Mix", "Silent Out"};
    const float defaults[] = {0, 0, 0, 0, 1, 0.5f, 0};
    for (int i = 5; i < 12; ++i)
    {
        EXPECT_EQ(chain->getParameterName(i), names[i - 5]);
        EXPECT_FLOAT_EQ(chain->getParameterDefaultValue(i), defaults[i - 5]);
        // Feedback amounts and all mixes, 6 to 10, are bipolar; "Mode", "Silent Out" and "Dry/Wet"
        // are not.
        EXPECT_EQ(chain->isParameterBipolar(i), i >= 6 && i <= 10) << i;
    }
    EXPECT_FALSE(chain->isParameterBipolar(3));
    EXPECT_EQ(chain->getParameterDisplay(5, 0.0f), "Parallel");
    // 0.4 and 0.6 lie off the exact steps 1/3 and 2/3, which checks that the display rounds to the
    // nearest mode.
    EXPECT_EQ(chain->getParameterDisplay(5, 0.4f), "Feedback (//)");
    EXPECT_EQ(chain->getParameterDisplay(5, 0.6f), "Feedback (==)");
    EXPECT_EQ(chain->getParameterDisplay(5, 1.0f), "Serial");
    EXPECT_EQ(chain->getParameterDisplay(6, 0.0f), "-100 %");
    EXPECT_EQ(chain->getParameterDisplay(3, 1.0f), "100 %");
}

TEST_F(EffectChainTest, AnEmptyChainPassesItsInputAndWithSilentOutGivesSilence)
{
    auto chain = make<ParallelEffectChain>("Chain");
    EXPECT_EQ(run(*chain, 0.7f)[10], 0.7f);
    chain->setParameter(11, 1.0f);
    EXPECT_EQ(run(*chain, 0.7f)[10], 0.0f);
    auto* only = addScale(*chain, 3.0f);
    only->setBypassed(true);
    // An active child would give 0.7 here, since "Silent Out" then leaves the buffer alone by
    // default. The 0 shows that the path without active children was taken.
    EXPECT_EQ(run(*chain, 0.7f)[10], 0.0f) << "all children bypassed counts as none";
}

TEST_F(EffectChainTest, AChainOfAnalysisChildrenPassesItsInputWhateverTheMix)
{
    auto chain = make<ParallelEffectChain>("Chain");
    addScale(*chain, 1.0f, analysisInfo);
    addScale(*chain, 1.0f, analysisInfo);
    // Mode 0 sums the two branches and mode 1 runs them in a row. In both no output counts, so the
    // input stands in for the wet signal and a mix of 0.6 changes nothing.
    for (const float mode : {0.0f, 1.0f})
    {
        chain->setParameter(5, mode);
        chain->setParameter(3, 0.6f);
        EXPECT_FLOAT_EQ(run(*chain, 0.5f)[3], 0.5f) << mode;
    }
}

TEST_F(EffectChainTest, RoutingsCombineTheirBranchesAsTheModeSays)
{
    struct Case
    {
        const char* why;
        float mode, dryWet, fxMix;
        std::vector<float> gains;
        float expected;
    };
    // The input is 1 throughout, so each result is 1 + (wet − 1) × dryWet. For three children in
    // feedback the wet signal is 0, giving 1 − 0.25 = 0.75; for the even mix it is 0.5 × 2 + 0.5 ×
    // 4 = 3.
    const Case cases[] = {
        {"one child: parallel is serial", 0.0f, 1.0f, 0.5f, {3.0f}, 3.0f},
        {"two unity branches in parallel double the signal", 0.0f, 1.0f, 0.5f, {1.0f, 1.0f}, 2.0f},
        {"half dry, half doubled", 0.0f, 0.5f, 0.5f, {1.0f, 1.0f}, 1.5f},
        {"serial multiplies", 1.0f, 1.0f, 0.5f, {2.0f, 3.0f}, 6.0f},
        {"feedback in series without feedback, all of branch 2", 2.0f / 3.0f, 1.0f, 1.0f, {2.0f, 3.0f}, 6.0f},
        {"feedback in series, FX Mix 0: only the first effect", 2.0f / 3.0f, 1.0f, 0.0f, {2.0f, 3.0f}, 2.0f},
        {"feedback in parallel, even mix of both branches", 1.0f / 3.0f, 1.0f, 0.5f, {2.0f, 4.0f}, 3.0f},
        {"feedback with one child: silent wet", 1.0f / 3.0f, 1.0f, 0.5f, {2.0f}, 0.0f},
        {"feedback with three children: silent wet, dry share only",
         2.0f / 3.0f,
         0.25f,
         0.5f,
         {2.0f, 2.0f, 2.0f},
         0.75f},
    };
    for (const Case& c : cases)
    {
        // A new chain for each case keeps feedback and mix state from carrying over.
        auto chain = make<ParallelEffectChain>("Chain");
        for (const float gain : c.gains)
            addScale(*chain, gain);
        chain->setParameter(5, c.mode);
        // The default of 0 would mean a factor of −1, and the branches would subtract earlier
        // outputs from their input.
        chain->setParameter(6, 0.5f); // feedback factors 0
        chain->setParameter(8, 0.5f);
        chain->setParameter(10, c.fxMix);
        chain->setParameter(3, c.dryWet);
        EXPECT_FLOAT_EQ(run(*chain)[20], c.expected) << c.why;
    }
}

TEST_F(EffectChainTest, FeedbackIsStoredLimitedToOneWhileTheWetSignalIsNot)
{
    auto chain = make<ParallelEffectChain>("Chain");
    addScale(*chain, 2.0f);
    addScale(*chain, 1.0f);
    chain->setParameter(5, 1.0f / 3.0f);
    chain->setParameter(6, 1.0f); // +1: full positive feedback of branch 1's own output
    chain->setParameter(7, 0.0f);
    chain->setParameter(8, 0.5f);
    chain->setParameter(10, 0.0f);
    // Frame 0 gives 1 × 2 = 2, which is stored as 1, so frames 1 and 2 both give 4. Without the
    // limit they would be (1 + 2) × 2 = 6 and (1 + 6) × 2 = 14.
    const auto out = run(*chain, 1.0f, 4);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 4.0f) << "(1 + clamped 1) × 2";
    EXPECT_FLOAT_EQ(out[2], 4.0f);
}

TEST_F(EffectChainTest, InFeedbackSeriesABypassedFirstBranchLeavesTheSecondSilentFromRest)
{
    auto chain = make<ParallelEffectChain>("Chain");
    auto* first = addScale(*chain, 2.0f);
    addScale(*chain, 3.0f);
    chain->setParameter(5, 2.0f / 3.0f);
    // Only the second branch is heard. Its input is the first branch's output, 0 while bypassed,
    // plus feedback that by default comes from the first branch alone, so it stays at 0. If the
    // input were passed on, the result would be 3.
    chain->setParameter(10, 1.0f);
    first->setBypassed(true);
    EXPECT_FLOAT_EQ(run(*chain, 1.0f)[31], 0.0f);
}

TEST_F(EffectChainTest, SilentOutLetsTheBranchesRunAndPassesOrMutes)
{
    auto chain = make<ParallelEffectChain>("Chain");
    auto* effect = addScale(*chain, 3.0f);
    chain->setParameter(11, 1.0f);
    const int before = effect->renders;
    // If the wet signal were mixed in, this would be 3 × 0.4 = 1.2.
    EXPECT_FLOAT_EQ(run(*chain, 0.4f)[5], 0.4f) << "in place, the dry signal passes";
    EXPECT_GT(effect->renders, before);
    picojson::value mute = picojson::value(picojson::object{{"silentMutesOutput", picojson::value(true)}});
    // The voice asks for this setting in every piece it renders, so the next run already mutes.
    chain->getSettings()->setState(mute);
    EXPECT_FLOAT_EQ(run(*chain, 0.4f)[5], 0.0f);
}

TEST_F(EffectChainTest, DryWetChangesTakeEffectAtTheNextSampleWithoutDezipping)
{
    auto chain = make<ParallelEffectChain>("Chain");
    addScale(*chain, 3.0f);
    EXPECT_FLOAT_EQ(run(*chain)[0], 3.0f);
    chain->setParameter(3, 0.0f);
    // Frame 0 is the one to look at: a glide from the old mix would give a value between 1 and 3
    // there.
    EXPECT_FLOAT_EQ(run(*chain)[0], 1.0f);
}

TEST_F(EffectChainTest, BypassingFadesTheWetShareThenSetsTheFlag)
{
    auto chain = make<ParallelEffectChain>("Chain");
    addScale(*chain, 3.0f);
    // The flag is not set at once: the chain goes on rendering while its wet share shrinks, and
    // counts as bypassed only when the fade is over.
    chain->setParameter(0, 0.0f); // Bypass off: the fade starts
    EXPECT_FALSE(chain->isBypassed());
    const auto first = run(*chain);
    const float gain = 1.0f - 1.0f / 8820.0f;
    // The first frame is already one step into a fade of 8820 steps. The wet-dry difference is 3 −
    // 1 = 2 and is scaled by the square of the fade.
    EXPECT_NEAR(first[0], 1.0f + 2.0f * gain * gain, 1e-5f);
    int samples = 32;
    // Stops after 8800 samples, the last whole block before the end. The 20 samples left then
    // finish the fade exactly, which pins its length from both sides.
    while (samples + 32 < 8820)
    {
        run(*chain);
        samples += 32;
    }
    EXPECT_FALSE(chain->isBypassed());
    run(*chain, 1.0f, 8820 - samples);
    EXPECT_TRUE(chain->isBypassed());
}

TEST_F(EffectChainTest, WithEveryChildBypassedARunningFadeFinishesInTheNextBlock)
{
    auto chain = make<ParallelEffectChain>("Chain");
    auto* effect = addScale(*chain, 3.0f);
    chain->setBypassed(true);
    run(*chain);
    // The fade is only 32 samples old at this point. With no active child left nothing would
    // advance it, so the next block has to end it.
    effect->setBypassed(true);
    run(*chain);
    EXPECT_TRUE(chain->isBypassed());
    EXPECT_FALSE(chain->isBypassRampRunning());
}

TEST_F(EffectChainTest, AProgramStateGivesChildrenUidsOfTheirOwnAndMayKeepDryWet)
{
    auto chain = make<ParallelEffectChain>("Chain");
    addScale(*chain, 2.0f);
    addLfo(*chain);
    picojson::value state = picojson::value(picojson::object{});
    chain->writeState(state, false);
    // The saved state says false while the target chain is set to true, so the check after loading
    // shows that the target's own flag won.
    state.get<picojson::object>()["pluginSettings"] =
        picojson::value(picojson::object{{"preserveDryWetStatus", picojson::value(false)}});

    auto other = make<ParallelEffectChain>("Other");
    other->setParameter(3, 0.3f);
    other->chainSettings().preserveDryWetStatus = true;
    // readState takes a reference it may change, so it works on a copy.
    picojson::value program = state;
    ASSERT_TRUE(other->readState(program, false));
    EXPECT_FLOAT_EQ(other->getParameter(3), 0.3f);
    EXPECT_TRUE(other->chainSettings().preserveDryWetStatus);
    ASSERT_EQ(other->getEffects().size(), 1u);
    ASSERT_EQ(other->getAllModulators().size(), 1u);
    // Source and target chain exist at the same time, so the loaded children need other uids than
    // the saved ones. A search by rfind from position 0 can only match at the start, which makes
    // it a prefix test.
    other->getEffects().forEach(
        [](Znt::ZntEffect* child) { EXPECT_EQ(child->getUID().rfind("Other_", 0), 0u) << child->getUID(); });
    other->getAllModulators().forEach(
        [](Znt::ZntModulator* child) { EXPECT_EQ(child->getUID().rfind("Other_", 0), 0u) << child->getUID(); });
    // Each modulator is filed in exactly one of these two racks, besides the rack of all
    // modulators.
    EXPECT_EQ(other->getVoiceModulators().size() + other->getGlobalModulators().size(), 1u);
    other->getEffects().forEach([&other](Znt::ZntEffect* child) { EXPECT_EQ(child->getParentModule(), other.get()); });
}

TEST_F(EffectChainTest, RemovingTheChainRequestsEachChildOnce)
{
    auto chain = make<ParallelEffectChain>("Chain");
    auto* a = addScale(*chain, 1.0f);
    auto* b = addScale(*chain, 1.0f);
    auto* lfo = addLfo(*chain);
    // Copied beforehand, because the fixture destroys the children during the next call and the
    // pointers are not valid after it.
    const std::string uids[] = {a->getUID(), b->getUID(), lfo->getUID()};
    // Only announces the chain as removed; the object itself lives on, so its racks and its output
    // can still be examined.
    hub.moduleRemoved.fire(chain->getUID());
    for (const std::string& uid : uids)
        EXPECT_EQ(removalRequests[uid], 1) << uid;
    EXPECT_EQ(chain->getEffects().size(), 0u);
    EXPECT_EQ(chain->getAllModulators().size(), 0u);
    EXPECT_EQ(chain->getVoiceModulators().size() + chain->getGlobalModulators().size(), 0u);
    // The emptied chain still renders and passes its input.
    EXPECT_EQ(run(*chain, 0.2f)[0], 0.2f);
}

TEST_F(EffectChainTest, ChildrenAreWiredToTheChainAndFoundByName)
{
    auto chain = make<ParallelEffectChain>("Chain");
    EXPECT_EQ(chain->addEffect("@Nothing", "X"), nullptr);
    EXPECT_EQ(chain->addModulator("@Nothing", "X"), nullptr);
    auto* effect = addScale(*chain, 1.0f);
    EXPECT_EQ(effect->getParentModule(), chain.get());
    EXPECT_EQ(effect->getProcessingLevel(), chain->getProcessingLevel());
    auto* modulator = addLfo(*chain);
    EXPECT_EQ(chain->getGlobalModulators().size(), 1u) << "a global chain runs its modulators globally";
    EXPECT_EQ(chain->getModuleByName(effect->getInstanceName()), effect);
    EXPECT_EQ(chain->getModuleByName(modulator->getInstanceName()), modulator);
    EXPECT_EQ(chain->getModuleByName("nobody"), nullptr);
}

TEST_F(EffectChainTest, AModulatorWhoseLevelChangesMovesBetweenTheRacks)
{
    auto chain = make<ParallelEffectChain>("Chain", 0);
    auto* modulator = static_cast<Znt::ZntModulator*>(addLfo(*chain));
    // Sets a known starting point, whatever level the modulator was created with. Level 0 belongs
    // in the per-voice rack and level 1 in the global one.
    modulator->changeProcessingLevel(0);
    EXPECT_EQ(chain->getVoiceModulators().size(), 1u);
    EXPECT_EQ(chain->getGlobalModulators().size(), 0u);
    modulator->changeProcessingLevel(1);
    EXPECT_EQ(chain->getVoiceModulators().size(), 0u);
    EXPECT_EQ(chain->getGlobalModulators().size(), 1u);
    modulator->changeProcessingLevel(0);
    EXPECT_EQ(chain->getVoiceModulators().size(), 1u);
    // The rack of all modulators must neither lose the modulator nor list it twice after three
    // level changes.
    EXPECT_EQ(chain->getAllModulators().size(), 1u);
}

TEST_F(EffectChainTest, AChainModulatorDrivesItsChildEffect)
{
    answerLinkRequests();
    auto chain = make<ParallelEffectChain>("Chain");
    auto* effect = addScale(*chain, 1.0f);
    auto* lfo = static_cast<ValueModulator*>(addLfo(*chain));
    lfo->addModulationLink(effect, 5, 0);
    // The links between voices are made while voices are wired, so the voices are rebuilt after
    // adding the link.
    chain->rebuildVoices(true, true);
    Znt::ZntPlugin::Reader manager(effect);
    auto* voice = static_cast<Znt::ZntPlugin::ZntVoice*>(manager->getActiveVoice(0));
    ASSERT_NE(voice, nullptr);
    // Checks that the link reached the child's voice, not what value it delivers.
    EXPECT_NE(voice->firstConnection(), nullptr);
}

TEST_F(EffectChainTest, TwoSendsToOneBusSumAndTheBusAddsToItsRackSignal)
{
    auto bus = make<EffectsBus>("Bus");
    EXPECT_EQ(bus->getPath(), "@FxBus");
    EXPECT_EQ(bus->getProcessingLevel(), 1);
    // The request for level 0 has to be ignored.
    bus->setProcessingLevel(0);
    EXPECT_EQ(bus->getProcessingLevel(), 1) << "a bus always runs globally";
    addScale(*bus, 2.0f);

    auto sends = make<ParallelEffectChain>("Sends");
    auto* first = addScale(*sends, 1.0f, sendInfo);
    auto* second = addScale(*sends, 0.5f, sendInfo);
    // The effects keep plain pointers to the bus. It is declared before the sends and so destroyed
    // after them.
    first->bus = bus.get();
    second->bus = bus.get();

    Stereo io(32, 1.0f);
    // Empties the bus, so it must come before the senders render; the bus itself renders last,
    // when the sum is complete.
    bus->prepareBusBlock(nullptr, nullptr, 0, 32);
    sends->controlBlockTick();
    sends->renderReplacing(io.channels(), io.channels(), 0, 32);
    EXPECT_FLOAT_EQ(bus->getBusBuffer().getChannel(0)[7], 1.5f) << "1 × 1 + 1 × 0.5";
    Stereo rack(32, 0.25f);
    bus->controlBlockTick();
    // There is no input: the bus takes its signal from its own buffer and adds the result to what
    // the rack holds. The sum of 1.5 through the gain of 2 makes 3.
    bus->renderReplacing(nullptr, rack.channels(), 0, 32);
    EXPECT_FLOAT_EQ(rack.left[7], 0.25f + 3.0f) << "the rack signal plus the bus through its ×2 effect";

    bus->prepareBusBlock(nullptr, nullptr, 0, 32);
    EXPECT_EQ(bus->getBusBuffer().getChannel(0)[7], 0.0f);
    Stereo quiet(32, 0.25f);
    bus->renderReplacing(nullptr, quiet.channels(), 0, 32);
    EXPECT_FLOAT_EQ(quiet.left[7], 0.25f) << "a silent bus adds nothing";
}

TEST_F(EffectChainTest, AnOlderFxBusEntryBecomesTheBusState)
{
    auto bus = make<EffectsBus>("Fresh");
    picojson::value effects = picojson::value(picojson::array{});
    // An empty list of effects is still a valid entry, and the bus takes the name passed in.
    EXPECT_TRUE(EffectsBus::stateFromParallelChain(bus.get(), effects, "Bus1"));
    EXPECT_EQ(bus->getInstanceName(), "Bus1");
}

TEST_F(EffectChainTest, RenderingEveryRoutingAllocatesNothing)
{
    auto chain = make<ParallelEffectChain>("Chain");
    addScale(*chain, 1.5f);
    addScale(*chain, 0.5f);
    auto bus = make<EffectsBus>("Bus");
    addScale(*bus, 1.0f);
    picojson::value dezip = picojson::value(picojson::object{{"dryWetDezipperTime", picojson::value(5.0)}});
    chain->getSettings()->setState(dezip);
    Stereo io(32, 0.5f);
    // One block runs before counting starts, so anything set up on first use is not charged to the
    // routings.
    run(*chain);
    std::size_t allocations = 0;
    for (const float mode : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f})
    {
        chain->setParameter(5, mode);
        // Each pass moves "Dry/Wet" while a smoothing time of 5 ms is set, so the gliding mix is
        // measured as well. The parameter calls stay outside the counter, which covers ticking and
        // rendering only.
        chain->setParameter(3, mode * 0.5f);
        TestSupport::AllocationCounter counter;
        chain->controlBlockTick();
        chain->renderReplacing(io.channels(), io.channels(), 0, 32);
        bus->prepareBusBlock(nullptr, nullptr, 0, 32);
        bus->controlBlockTick();
        bus->renderReplacing(nullptr, io.channels(), 0, 32);
        allocations += counter.allocations();
    }
    // Starts the bypass fade, so the last measured block goes through the fading mix.
    chain->setBypassed(true);
    TestSupport::AllocationCounter counter;
    chain->controlBlockTick();
    chain->renderReplacing(io.channels(), io.channels(), 0, 32);
    allocations += counter.allocations();
    EXPECT_EQ(allocations, 0u);
}
