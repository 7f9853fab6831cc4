#include "engine/modules/testing/ModuleConformanceKit.h"

#include "dspblocks/random/RandomSources.h"
#include "dspblocks/random/RandomState.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "framework/plugin/VstHostTime.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BadSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Znt::Testing {

// The rack of the class's kind, whatever the kind.
class ModuleConformanceKit::Rack
{
public:
    // The kit owns its rack through this base, so deleting it has to reach the destructor of the
    // RackOf behind it.
    virtual ~Rack() = default;
    // Null when no module was made; the kit's add passes that on to the checks.
    virtual ZntPlugin* add(const std::string& id, const std::string& name) = 0;
    virtual void destroyModules() = 0;
    /** Takes the module of that name out of the rack and destroys it. */
    virtual void destroy(const std::string& name) = 0;
};

// Gives the stacks of the five kinds one interface. A Stack needs a constructor from an instrument
// and a second pointer, and the members addPlugin, forEach and detachPlugin; nothing else of it is
// used, so a new kind joins by a case in makeRack.
template <class Stack>
class ModuleConformanceKit::RackOf final : public ModuleConformanceKit::Rack
{
public:
    explicit RackOf(TestInstrument* instrument) : stack(instrument, nullptr) {}

    ZntPlugin* add(const std::string& id, const std::string& name) override { return stack.addPlugin(id, name); }
    void destroyModules() override
    {
        // Modules end through their own destroy(), not through delete. Nothing is detached here,
        // so the rack is not meant for use afterwards: tearDown drops it right after this call.
        stack.forEach([](auto* module) { module->destroy(); });
    }
    void destroy(const std::string& name) override
    {
        // Detached first, so the stack no longer holds the module by the time it is destroyed.
        // When detachPlugin finds nothing, nothing happens.
        if (auto* module = stack.detachPlugin(name))
            module->destroy();
    }

private:
    Stack stack;
};

// Picks the stack by kind; null is left for a value that is none of the listed kinds.
std::unique_ptr<ModuleConformanceKit::Rack> ModuleConformanceKit::makeRack(ModuleKind kind, TestInstrument* instrument)
{
    switch (kind)
    {
    case ModuleKind::Effect: return std::make_unique<RackOf<EffectsStack>>(instrument);
    case ModuleKind::Oscillator: return std::make_unique<RackOf<OscsStack>>(instrument);
    case ModuleKind::Modulator: return std::make_unique<RackOf<ModulatorsStack>>(instrument);
    case ModuleKind::Utility: return std::make_unique<RackOf<ZntUtilitiesStack>>(instrument);
    case ModuleKind::MidiPlayer: return std::make_unique<RackOf<ZntMidiPlayersStack>>(instrument);
    }
    return nullptr;
}

namespace {

// Undoes the cast in setUp: the face is really the address of the kit's timing, so this is valid
// for that face only. It is read anew on each call, which is how a rate written by
// setProcessingRate becomes visible.
Tamber::VstPluginTiming readConformanceTiming(const Tamber::VstPlugin& face)
{
    return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face);
}

/** The processing levels the module supports (0: per voice, 1: global). */
std::vector<std::uint8_t> supportedLevels(ZntPlugin& module)
{
    // In ascending order, so a class that supports both levels is played per voice first and
    // globally second.
    std::vector<std::uint8_t> supported;
    for (std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}})
        if (module.isProcessingLevelSupported(level))
            supported.push_back(level);
    return supported;
}

/** Builds the voices at a level; per voice, a note plays. */
void playAtLevel(ZntPlugin& module, std::uint8_t level)
{
    // The level goes first, because the voices are then rebuilt for it, and the note comes last,
    // because it needs voices to sound in. At level 1 no note is sent: the module runs on its
    // input alone.
    module.setProcessingLevel(level);
    module.rebuildVoices(false, true);
    if (level == 0)
        module.noteOn(0, 60, 100);
}

// Peaks at 0.5 and turns 0.0627 radians a frame, a period of about 100 frames: close to 440 Hz at
// 44100 Hz.
float conformanceSine(int i)
{
    return 0.5f * std::sin(0.0627f * static_cast<float>(i));
}

/** White noise in -0.5..0.5, frame i the same on every run (a hash of i). */
float conformanceNoise(int i)
{
    // Unsigned arithmetic wraps by definition, so the hash gives the same bits on any platform.
    // Being a function of the frame alone, with no running state, it lets two modules hear the
    // same input however many frames were played in between.
    std::uint32_t x = static_cast<std::uint32_t>(i) * 747796405u + 2891336453u;
    // The top four bits choose the shift, from 4 to 19. For i = 0, x is 2891336453, its top four
    // bits are 10 and the shift is 14.
    x = ((x >> ((x >> 28u) + 4u)) ^ x) * 277803737u;
    x ^= x >> 22u;
    // Scales 0..2^32 to -0.5..0.5. The upper end can be reached, since the largest integers round
    // up to 2^32 as floats.
    return static_cast<float>(x) * (1.0f / 4294967296.0f) - 0.5f;
}

/**
 * Where two runs of blocks first differ to the bit, and by how much at most re the
 * second's peak; empty when they are the same.
 */
std::string whereTheyDiffer(const std::vector<std::vector<float>>& runs, const std::vector<std::vector<float>>& from)
{
    // Walks the shape of runs and indexes from alongside it, so from must hold at least as many
    // blocks and values. Both come from playCompared on modules of one class, which keeps the
    // shapes alike.
    std::string first;
    float largest = 0.0f, peak = 0.0f;
    for (std::size_t block = 0; block < runs.size(); ++block)
        for (std::size_t i = 0; i < runs[block].size(); ++i)
        {
            const float a = runs[block][i], b = from[block][i];
            peak = std::max(peak, std::fabs(b));
            // Bits are compared, not values: 0.0 against -0.0 counts as a difference, and two NaNs
            // with the same bits count as the same, the opposite of what == would say.
            if (std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b))
                continue;
            // A NaN handed to std::max as its second argument would be dropped, so a difference
            // that is not finite is taken as infinity and shows in the message.
            largest =
                std::max(largest, std::isfinite(a - b) ? std::fabs(a - b) : std::numeric_limits<float>::infinity());
            if (first.empty())
                first = "block " + std::to_string(block) + ", value " + std::to_string(i) + ": " + std::to_string(a) +
                        " against " + std::to_string(b);
        }
    if (first.empty())
        return first;
    // A largest difference of 0.001 against a peak of 0.5 reads as about -54 dB. The floor of
    // 1e-30 keeps a silent reference from dividing by zero.
    return "first apart at " + first + "; at most " +
           std::to_string(20.0 * std::log10(static_cast<double>(largest) / std::max(peak, 1e-30f))) + " dB re its peak";
}

/** The keys of the module's settings that hold numbers, as its settings write them. */
std::vector<std::string> numericSettings(ZntPlugin& module)
{
    // Asks the settings to write themselves and looks at the values' types, so a new numeric
    // setting is found without being listed here. Only top-level keys are seen; numbers inside
    // nested objects or arrays are not. A module without settings gives an empty list.
    std::vector<std::string> keys;
    ZntPlugin::Settings* settings = module.getSettings();
    if (settings == nullptr)
        return keys;
    picojson::value written{picojson::object{}};
    settings->getState(written);
    if (!written.is<picojson::object>())
        return keys;
    for (const auto& [key, value] : written.get<picojson::object>())
        if (value.is<std::int64_t>() || value.is<double>())
            keys.push_back(key);
    return keys;
}

} // namespace

// The constructor and destructor are defined here, where Rack is complete: the unique_ptr that
// holds it cannot destroy an incomplete type.
ModuleConformanceKit::ModuleConformanceKit() = default;

ModuleConformanceKit::~ModuleConformanceKit() = default;

// Runs before each case. The factory is one instance for the process and keeps its creators
// between cases, so registerModules must bear being called again.
void ModuleConformanceKit::setUp(const ModuleClassFacts& classFacts, void (*registerModules)(PluginFactory& factory))
{
    facts = classFacts;
    Platform::UiThread::setCurrent();
    Tamber::IExecutionner::executeAll(nullptr);
    registerModules(*PluginFactory::getInstance());
    // The test echo: a child and feedback effect that keeps what it took.
    registerTestModules();
    // The hub names a VST face that only the timing reader below looks at.
    hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
    // Installed before the instrument and the modules exist, so a rate they read while being made
    // already comes from the kit's timing.
    Tamber::setVstPluginTimingReader(&readConformanceTiming);
    // The stand-in face has no host: no module may read host time through it.
    Tamber::setVstHostTimeReader(nullptr);
    // The instrument is given the addresses of the kit's hub and project, so both have to outlive
    // it.
    instrument = std::make_unique<TestInstrument>(&hub, &project);
    instrument->start();
    rack = makeRack(facts.kind, instrument.get());
    // Comes last because identifierOf may make a probe module on the instrument, which must be
    // there and started by then.
    id = facts.identifierOf(*instrument);
}

void ModuleConformanceKit::tearDown()
{
    // Modules go first, while the rack and the instrument they were made with still stand. The
    // timing reader is cleared only after the instrument is gone, since anything alive until then
    // may still read a rate.
    if (rack != nullptr)
        rack->destroyModules();
    rack.reset();
    instrument.reset();
    Tamber::setVstPluginTimingReader(nullptr);
    // Takes back the rate a check may have set through setProcessingRate.
    timing = {};
    Tamber::IExecutionner::executeAll(nullptr);
}

// Null either when the rack made nothing or when it made a module of another class. In the second
// case the module stays in the rack until tearDown destroys it.
ZntPlugin* ModuleConformanceKit::add(const std::string& name)
{
    ZntPlugin* module = rack->add(id, name);
    return module != nullptr && facts.isOfClass(*module) ? module : nullptr;
}

// One module serves both levels, so at level 1 it arrives with the parameters and history that the
// check left at level 0. The ASSERT returns from this function only, not from the caller, so a
// caller should have nothing after this call that relies on the module.
template <class Check>
void ModuleConformanceKit::atEverySupportedLevel(Check&& check)
{
    ZntPlugin* module = add("M1");
    ASSERT_NE(module, nullptr);
    for (std::uint8_t level : supportedLevels(*module))
    {
        // Widened to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(level));
        playAtLevel(*module, level);
        check(*module);
    }
}

// Returns the allocations made over all the blocks together. fill gets a frame index that starts
// at 0 on each call and runs on across blocks; it is called while the counter is running, so it
// must not allocate either.
template <class Fill>
std::size_t ModuleConformanceKit::render(ZntPlugin& module, int blocks, Fill&& fill)
{
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            left[i] = right[i] = fill(block * blockSize + i);
        // The tick follows the fill, so a parameter that fill has just set is in place for this
        // block's control step and its audio.
        module.controlBlockTick();
        // Rendered in place: the output replaces the input just written.
        module.renderReplacing(channels, channels, 0, blockSize);
    }
    return counter.allocations();
}

// Hears the last block only. A check that must hear each block asks after each one, as the
// settings check does with loudestOutput.
bool ModuleConformanceKit::outputIsFinite() const
{
    for (int i = 0; i < blockSize; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            return false;
    return true;
}

float ModuleConformanceKit::loudestOutput(ZntPlugin& module) const
{
    float loudest = 0.0f;
    // Once a value is not finite the result stays infinite: a later finite value cannot lower the
    // maximum. Passing NaN straight to std::max would lose it instead.
    const auto take = [&loudest](float x) {
        loudest = std::isfinite(x) ? std::max(loudest, std::fabs(x)) : std::numeric_limits<float>::infinity();
    };
    for (int i = 0; i < blockSize; ++i)
    {
        take(left[i]);
        take(right[i]);
    }
    // A modulator's outputs drive other modules' parameters through its links.
    if (auto* modulator = dynamic_cast<ZntModulator*>(&module))
        for (int output = 0; output < modulator->getNumModulationOutputs(); ++output)
            take(modulator->getModulatorOutput(output));
    return loudest;
}

// Keeps the rate and its inverse in step, so the rate must not be zero. This changes only what the
// timing reader answers; a module already made is told separately through setSampleRate.
void ModuleConformanceKit::setProcessingRate(float rate)
{
    timing.sampleRate = rate;
    timing.inverseSampleRate = 1.0f / rate;
}

void ModuleConformanceKit::checkIsMadeByItsIdentifierInItsKindsRack()
{
    const ModuleTableRow* row = findModuleRow(id);
    ASSERT_NE(row, nullptr) << id << " has no row in the module table";
    EXPECT_TRUE(PluginFactory::getInstance()->hasCreator(*row)) << "its family attached a creator to its row";
    EXPECT_EQ(row->kind, facts.kind);
    ZntPlugin* module = add("M1");
    ASSERT_NE(module, nullptr) << "its family attaches a creator that makes this class";
    // Addresses are compared, so a module that answers an equal copy of the descriptor fails.
    EXPECT_EQ(&module->getPluginInfo(), &row->info) << "it answers the table's own descriptor";
    EXPECT_EQ(module->getPath(), id);
    EXPECT_EQ(module->getInstanceName(), row->info.name);
    EXPECT_TRUE(module->isStarted());
    // The level a new module starts at must be one it supports, since other checks play it there
    // without asking first.
    EXPECT_TRUE(module->isProcessingLevelSupported(module->getProcessingLevel()));
}

void ModuleConformanceKit::checkParametersHaveNamesDisplaysAndDefaultsInRange()
{
    ZntPlugin* module = add("M1");
    ASSERT_NE(module, nullptr);
    const int count = module->getNumParameters();
    EXPECT_GE(count, static_cast<int>(ZntPlugin::NumCommonParameters));
    if (facts.kind == ModuleKind::Effect)
    {
        EXPECT_GE(count, static_cast<int>(ZntEffect::NumEffectParameters));
    }
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const float fallback = module->getParameterDefaultValue(i);
        // Holds both ways: a parameter without a name must be listed by the family, and a listed
        // one that has since been given a name fails too.
        EXPECT_EQ(module->getParameterName(i).empty(), facts.leavesUnnamed(i))
            << "every parameter is named, except those its family lists as unnamed";
        // Both bounds are tested for being met, so a NaN default fails as well.
        EXPECT_TRUE(fallback >= 0.0f && fallback <= 1.0f) << fallback;
        // Exact equality: a parameter that rounds or snaps its value needs a default that already
        // is such a value.
        EXPECT_EQ(module->getParameter(i), fallback) << "a new module holds its defaults";
        EXPECT_EQ(module->getParameterDisplay(i, fallback).empty(), facts.showsEmpty(i))
            << "every parameter shows its value, except those its family lists as shown empty";
    }
}

void ModuleConformanceKit::checkRenderingAllocatesNothingAtEverySupportedLevel()
{
    atEverySupportedLevel([this](ZntPlugin& module) {
        EXPECT_EQ(render(module, 64, &conformanceSine), 0u);
        EXPECT_TRUE(outputIsFinite());
        // Every parameter moving while it renders, as automation and modulation move them.
        const auto moving = [&module](int i) {
            // On the first frame of every second block one parameter moves, then rests for a
            // block. Block 6 sets parameter 3 to 0.25, block 8 sets parameter 4 to 0.75. Bypass
            // keeps its value.
            const int block = i / blockSize;
            if (i % blockSize == 0 && block % 2 == 0 && block / 2 != ZntPlugin::Bypass)
                module.setParameter(block / 2, 0.25f * static_cast<float>(block % 5));
            return conformanceSine(i);
        };
        // Two blocks per parameter, so the walk reaches the last index and never goes beyond it.
        EXPECT_EQ(render(module, 2 * module.getNumParameters(), moving), 0u);
        EXPECT_TRUE(outputIsFinite());
    });
}

void ModuleConformanceKit::checkSilenceStaysFiniteAndNaNInputIsForgottenOnReset()
{
    atEverySupportedLevel([this](ZntPlugin& module) {
        render(module, 16, [](int) { return 0.0f; });
        EXPECT_TRUE(outputIsFinite()) << "silence in";
        // The output during the NaN blocks is not judged; only what remains after the reset is.
        render(module, 4, [](int) { return std::numeric_limits<float>::quiet_NaN(); });
        module.resetAllVoices();
        render(module, 16, [](int) { return 0.0f; });
        EXPECT_TRUE(outputIsFinite()) << "a reset clears what NaN input left in the voices";
    });
}

// Null if the module was not made, does not accept the echo as its feedback effect, or the echo
// could not be made. Children and echo are attached before playAtLevel, so the voices are built
// with them in place and the note reaches them from its start.
ZntPlugin* ModuleConformanceKit::addPlaying(const std::string& name, std::uint8_t level, bool withFeedbackEcho)
{
    ZntPlugin* module = add(name);
    if (module == nullptr)
        return nullptr;
    if (facts.addChildren != nullptr)
        facts.addChildren(*module);
    if (withFeedbackEcho)
    {
        // As createCustomFeedbackPlugin makes it, under a name of its own (an empty one waits for a new second).
        if (!module->acceptsCustomFeedbackPlugin(echoId))
            return nullptr;
        ZntEffect* echo = Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(echoId, instrument.get(),
                                                                                              name + " Feedback");
        if (echo == nullptr)
            return nullptr;
        module->setCustomFeedbackPlugin(echo);
    }
    playAtLevel(*module, level);
    return module;
}

// first and badFrame count frames from the start of the run, not of the block; the bad value lands
// in the left channel only, and only if its frame falls in this block. The result holds the left
// block, the right block, then one value per modulation output. It allocates, so it has no place
// under an AllocationCounter.
std::vector<float> ModuleConformanceKit::playNoiseBlock(ZntPlugin& module, int first, int badFrame, float bad)
{
    for (int i = 0; i < blockSize; ++i)
        left[i] = right[i] = conformanceNoise(first + i);
    if (badFrame >= first && badFrame < first + blockSize)
        left[badFrame - first] = bad;
    module.controlBlockTick();
    module.renderReplacing(channels, channels, 0, blockSize);
    std::vector<float> played(left, left + blockSize);
    played.insert(played.end(), right, right + blockSize);
    if (auto* modulator = dynamic_cast<ZntModulator*>(&module))
        for (int output = 0; output < modulator->getNumModulationOutputs(); ++output)
            played.push_back(modulator->getModulatorOutput(output));
    return played;
}

void ModuleConformanceKit::checkAfterABadSampleAResetPlaysAsAFreshModule()
{
    // Either way of clearing leaves a fresh module by itself.
    struct ResetPath
    {
        bool host;
        const char* what;
    };
    const ResetPath paths[] = {
        {false, "the engine's clear after a bad block: resetAllVoices"},
        {true, "a host reset: suspend and resume"},
    };
    // Long enough for the bad sample to reach far into a line and for what a reset left
    // there to come out of it.
    constexpr int blocksBefore = 8;
    // 0.3 s played on and 0.6 s compared, rounded down to whole blocks. At 44100 Hz, 0.3 s is
    // 13230 frames, which in blocks of 64 would be 206 blocks. The compared stretch is the longer
    // one, so a remnant still travelling through a line has time to come out.
    const int blocksPlayedOn = static_cast<int>(0.3f * timing.sampleRate) / blockSize;
    const int blocksCompared = static_cast<int>(0.6f * timing.sampleRate) / blockSize;
    const auto isFinite = [](const std::vector<float>& played) {
        return std::all_of(played.begin(), played.end(), [](float x) { return std::isfinite(x); });
    };

    // Only asked what it supports, then destroyed before any module that is compared is made.
    ZntPlugin* probe = add("Probe");
    ASSERT_NE(probe, nullptr);
    const std::vector<std::uint8_t> levels = supportedLevels(*probe);
    // A module that hosts a feedback effect is checked bare and with one that keeps state.
    std::vector<bool> feedbackEchoes{false};
    if (probe->acceptsCustomFeedbackPlugin(echoId))
        feedbackEchoes.push_back(true);
    rack->destroy("Probe");

    // What the modules draw from the process's shared generator and from the thread's is
    // the same for the fresh module and a reset one: at the reset and the fresh module's
    // start, then block by block.
    const auto drawAlike = [](int block) {
        // Block -1, the moment of making or resetting, gets the base seed itself and block 0 the
        // next one. Reseeding at each block keeps one differing draw count from shifting the
        // random values of the blocks after it.
        const std::uint64_t seed = Tamber::randomSeed + static_cast<std::uint64_t>(block + 1);
        Tamber::randomState.store(seed, std::memory_order_relaxed);
        Fenn::Q7M::seedThreadRandom(static_cast<std::uint32_t>(seed));
    };
    // The noise starts again at frame 0 here, whatever the module played before, so the reset
    // module and the fresh one get identical input.
    const auto playCompared = [&](ZntPlugin& module) {
        std::vector<std::vector<float>> blocks;
        for (int block = 0; block < blocksCompared; ++block)
        {
            drawAlike(block);
            blocks.push_back(playNoiseBlock(module, block * blockSize));
        }
        return blocks;
    };

    int made = 0;
    for (std::uint8_t level : levels)
        for (bool feedbackEcho : feedbackEchoes)
        {
            // What a fresh module of the same settings plays, the reference of every row.
            drawAlike(-1);
            ZntPlugin* fresh = addPlaying("Fresh", level, feedbackEcho);
            ASSERT_NE(fresh, nullptr);
            const std::vector<std::vector<float>> ofFresh = playCompared(*fresh);
            rack->destroy("Fresh");

            for (const TestSupport::BadSample& bad : TestSupport::badSamples)
                for (const ResetPath& path : paths)
                {
                    SCOPED_TRACE(id + " at level " + std::to_string(level) +
                                 (feedbackEcho ? ", an echo as its feedback effect" : "") + "; " + bad.why + "; " +
                                 path.what);
                    const std::string name = "Played" + std::to_string(++made);
                    ZntPlugin* played = addPlaying(name, level, feedbackEcho);
                    ASSERT_NE(played, nullptr);
                    int frame = 0;
                    bool finiteBefore = true;
                    // The block is played on the left of &&, so it is rendered even after an
                    // earlier one failed. The other way round, the first failure would stop the
                    // playing and change what the reset has to clear.
                    for (int block = 0; block < blocksBefore; ++block, frame += blockSize)
                        finiteBefore = isFinite(playNoiseBlock(*played, frame)) && finiteBefore;
                    EXPECT_TRUE(finiteBefore) << "noise plays finite before the bad sample";
                    // One bad sample, then the noise goes on: the output may stay non-finite.
                    playNoiseBlock(*played, frame, frame + 5, bad.value);
                    frame += blockSize;
                    for (int block = 0; block < blocksPlayedOn; ++block, frame += blockSize)
                        playNoiseBlock(*played, frame);

                    const auto reset = [&] {
                        // Outside the counter's span, which covers only the clearing itself.
                        drawAlike(-1);
                        // The engine clears on the audio thread: nothing allocated.
                        TestSupport::AllocationCounter counter;
                        if (path.host)
                        {
                            played->suspend();
                            played->resume();
                        }
                        else
                        {
                            played->resetAllVoices();
                        }
                        EXPECT_EQ(counter.allocations(), 0u) << "the reset allocates";
                    };
                    reset();
                    if (level == 0)
                    {
                        // The held note sounds again at once. Then the notes end (as the
                        // instrument's suspend ends them), and after a reset of what the held
                        // note left (a voice may carry state to its next note on purpose) the
                        // next note starts as a fresh module's.
                        bool finiteHeld = true;
                        for (int block = 0; block < blocksBefore; ++block, frame += blockSize)
                            finiteHeld = isFinite(playNoiseBlock(*played, frame)) && finiteHeld;
                        EXPECT_TRUE(finiteHeld) << "the note held through the reset plays finite";
                        played->stopAllVoices(false);
                        // The second reset also seeds the generators again, so what the next note
                        // draws does not depend on the blocks played in between.
                        reset();
                        // Must be the same note as in playAtLevel, because the reference was
                        // played with that one.
                        played->noteOn(0, 60, 100);
                    }

                    const std::vector<std::vector<float>> afterReset = playCompared(*played);
                    bool finiteAfter = true;
                    for (const auto& block : afterReset)
                        finiteAfter = isFinite(block) && finiteAfter;
                    EXPECT_TRUE(finiteAfter) << "after the reset it plays finite";
                    EXPECT_EQ(whereTheyDiffer(afterReset, ofFresh), "")
                        << "after the reset it plays as a fresh module, to the bit";
                    // Leaves the rack without this row's module before the next row makes its own.
                    rack->destroy(name);
                }
        }
}

void ModuleConformanceKit::checkANewProcessingRateKeepsItRenderingWithoutAllocating()
{
    ZntPlugin* module = add("M1");
    ASSERT_NE(module, nullptr);
    playAtLevel(*module, module->getProcessingLevel());
    // Goes up and down in turn: from 22050 to 192000 Hz, anything sized in time grows about 8.7
    // times, so a buffer kept from the lower rate would be far too short.
    for (float rate : {96000.0f, 22050.0f, 192000.0f, 44100.0f})
    {
        SCOPED_TRACE(rate);
        // The timing changes before the module is told, so a module that reads the rate back
        // through its face while handling setSampleRate finds the new one. Allocation there is
        // allowed; only the rendering after it is counted.
        setProcessingRate(rate);
        module->setSampleRate(rate); // UI thread, the audio thread held off
        EXPECT_EQ(module->getSampleRate(), rate);
        EXPECT_EQ(render(*module, 32, &conformanceSine), 0u);
        EXPECT_TRUE(outputIsFinite());
    }
}

void ModuleConformanceKit::checkItsFootprintCoversWhatItsVoicesTake()
{
    const ModuleTableRow* row = findModuleRow(id);
    ASSERT_NE(row, nullptr);
    int made = 0;
    for (float rate : {44100.0f, 192000.0f})
        for (std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}})
        {
            // Set before the module is made, so its buffers are sized for this rate from the
            // start.
            setProcessingRate(rate);
            const std::string name = "Measured" + std::to_string(++made);
            std::size_t taken = 0;
            int voices = 1;
            {
                // Starts before add, so the peak covers the making of the module as well as its
                // voices, including memory freed again on the way.
                TestSupport::AllocationCounter counter;
                ZntPlugin* module = add(name);
                ASSERT_NE(module, nullptr);
                if (!module->isProcessingLevelSupported(level))
                {
                    // Destroyed here because continue skips the destroy below.
                    rack->destroy(name);
                    continue;
                }
                module->setProcessingLevel(level);
                module->rebuildVoices(false, true);
                // Per voice, the bound is the footprint of one voice times the pool: 8 voices at
                // 10000 bytes allow 80000. A global module counts as one voice.
                voices = level == 0 ? module->getVoicePoolSize() : 1;
                taken = counter.peakBytes();
            }
            rack->destroy(name);
            // What a state is measured by before anything of it is built.
            const double footprint =
                voices * PluginFactory::getInstance()->voiceFootprint(*row, picojson::value(), rate);
            EXPECT_LE(static_cast<double>(taken), footprint)
                << id << " at " << rate << " Hz, level " << static_cast<int>(level) << ", " << voices
                << " voices: its row's footprint (or its class's voiceFootprint) is too small";
        }
}

void ModuleConformanceKit::checkItsStateAndSettingsSurviveAJsonRoundTrip()
{
    ZntPlugin* first = add("First");
    ZntPlugin* second = add("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Spreads the parameters over 0.2, 0.35, 0.5, 0.65 and 0.8 by index, so parameter 7 gets 0.5
    // and neighbours differ: one restored into the wrong slot next to it shows. The common
    // parameters stay as they are.
    for (int i = ZntPlugin::NumCommonParameters; i < first->getNumParameters(); ++i)
        first->setParameter(i, 0.2f + 0.15f * static_cast<float>(i % 5));

    // Parameters travel in the program state, or, for modules whose presets leave
    // them alone, in the module state only.
    const bool programStateCarriesParameters = first->writesParameters();
    const auto write = [programStateCarriesParameters](ZntPlugin& module) {
        picojson::value state{picojson::object{}};
        if (programStateCarriesParameters)
        {
            module.writeState(state, true);
        }
        else
        {
            module.getState(state);
            // Both modules write the same uid, since their own would differ and make the texts
            // unequal.
            state.get<picojson::object>()["uid"] = picojson::value("Copy");
        }
        return state;
    };
    const picojson::value state = write(*first);
    const std::string text = Tamber::JsonValueSerializer::toString(state);
    if (programStateCarriesParameters)
    {
        ASSERT_TRUE(second->setStateFromString(text)) << text;
    }
    else
    {
        // A copy is handed over, so that state remains as written for the comparison below,
        // whatever setState does to its argument.
        picojson::value copy = state;
        ASSERT_TRUE(second->setState(copy)) << text;
    }
    for (int i = 0; i < first->getNumParameters(); ++i)
        EXPECT_EQ(second->getParameter(i), first->getParameter(i)) << i;

    const picojson::value again = write(*second);
    if (facts.stateCarriesChildUids)
    {
        // Takes the value by copy, so blanking the uids leaves the states themselves alone.
        const auto withoutUids = [](picojson::value value) {
            Tamber::Serializable::updateValueForKeys(value, {"uid"}, [](std::string& uid) { uid.clear(); });
            return Tamber::JsonValueSerializer::toString(value);
        };
        EXPECT_NE(Tamber::JsonValueSerializer::toString(again), text) << "the copy's children have uids of their own";
        EXPECT_EQ(withoutUids(again), withoutUids(state))
            << "the state reads back as written, up to the children's uids";
    }
    else
    {
        EXPECT_EQ(Tamber::JsonValueSerializer::toString(again), text) << "the state reads back as it was written";
    }
    if (first->getSettings() != nullptr)
    {
        EXPECT_EQ(second->getSettings()->getStateString(false), first->getSettings()->getStateString(false));
    }

    // What a module writes of itself, given to a fresh module in a state being applied
    // (as a load makes its modules anew), names nothing as left out.
    picojson::value own{picojson::object{}};
    second->getState(own);
    // Destroyed first, so that the fresh module can take the same name.
    rack->destroy("Second");
    ZntPlugin* fresh = add("Second");
    ASSERT_NE(fresh, nullptr);
    // Cleared so that the list holds only what this one application reports.
    instrument->unusableMembers.clear();
    instrument->setSettingState(true);
    picojson::value copy = own;
    EXPECT_TRUE(fresh->setState(copy));
    // Compares against own, not against the copy that setState was given. It has to run while the
    // instrument is still marked as applying a state.
    fresh->reportWhatItCouldNotTake(own);
    instrument->setSettingState(false);
    EXPECT_EQ(instrument->unusableMembers, std::vector<std::string>{}) << Tamber::JsonValueSerializer::toString(own);
}

void ModuleConformanceKit::checkNoNumericSettingTakesItsOutputPastFiniteOrSane()
{
    // A state may carry any number in any setting; the module holds each to what it can use.
    struct Extreme
    {
        double value;
        const char* why;
    };
    static constexpr Extreme extremes[] = {
        {1e30, "far above any range, and still a float"},
        {-1e30, "far below any range"},
        {1e9, "decibels, rates and counts this large overflow a float or a buffer"},
        {-1.0, "a negative time, count, frequency or gain"},
        {0.0, "a zero time, length, count or span, which some formulas divide by"},
        {3e38, "near the largest float: any product with it overflows"},
        {-3e38, "near the lowest float"},
    };
    // +100 dBFS: noise at -6 dBFS through any module at any setting stays far below it.
    constexpr float saneLevel = 1e5f;
    constexpr int blocksPerPass = 12;

    ZntPlugin* probe = add("Probe");
    ASSERT_NE(probe, nullptr);
    // Without numeric settings the list is empty and the loops below make no module.
    const std::vector<std::string> keys = numericSettings(*probe);
    picojson::value defaults{picojson::object{}};
    probe->getState(defaults);
    rack->destroy("Probe");

    int made = 0;
    // Each key is tried with seven values in two ways, so ten numeric settings mean 140 modules,
    // each made new so that no case inherits the state of another.
    for (const std::string& key : keys)
        for (const Extreme& extreme : extremes)
            // The setting alone (the others at their defaults, or derived from it), or among all the others as written.
            for (const bool alone : {true, false})
            {
                SCOPED_TRACE("\"" + key + "\": " + std::to_string(extreme.value) + " (" + extreme.why + ")" +
                             (alone ? ", alone" : ", among the others"));
                const std::string name = "Set" + std::to_string(++made);
                ZntPlugin* module = add(name);
                ASSERT_NE(module, nullptr);
                // Played before the state is applied, so that the first pass hears voices that
                // were already sounding when the setting changed.
                playAtLevel(*module, module->getProcessingLevel());
                picojson::value state = defaults;
                picojson::object& object = state.get<picojson::object>();
                // The defaults were written by the probe and carry its uid; the module under test
                // gets its own name instead.
                object["uid"] = picojson::value(name);
                picojson::object& settings = object["pluginSettings"].get<picojson::object>();
                // With the object emptied, the key set next is the only setting the state names.
                if (alone)
                    settings.clear();
                settings[key] = picojson::value(extreme.value);
                ASSERT_TRUE(module->setState(state));

                // The voices told of the new settings; voices built with them; every parameter at each end.
                float loudest = 0.0f;
                int frame = 0;
                // Pass 0 plays the running voices, pass 1 rebuilt ones, pass 2 has the module's
                // own parameters at 0 and pass 3 at 1. The noise runs on across the passes, so
                // what one pass leaves in the module carries into the next.
                for (int pass = 0; pass < 4; ++pass)
                {
                    if (pass == 1)
                        playAtLevel(*module, module->getProcessingLevel());
                    if (pass >= 2)
                        for (int i = ZntPlugin::NumCommonParameters; i < module->getNumParameters(); ++i)
                            module->setParameter(i, pass == 2 ? 0.0f : 1.0f);
                    for (int block = 0; block < blocksPerPass; ++block)
                    {
                        for (int i = 0; i < blockSize; ++i)
                            left[i] = right[i] = conformanceNoise(frame++);
                        module->controlBlockTick();
                        module->renderReplacing(channels, channels, 0, blockSize);
                        // Measured after each block, so a burst that dies away before the pass
                        // ends still counts.
                        loudest = std::max(loudest, loudestOutput(*module));
                    }
                }
                // Output that was not finite arrives here as infinity and fails the same
                // comparison.
                EXPECT_LT(loudest, saneLevel) << id << " plays non-finite or past +100 dBFS";
                rack->destroy(name);
            }
}

} // namespace Znt::Testing
