// A patch edited on one thread while another renders it: part lists are published
// whole and freed only after the renderer let go of them, assignment chains change
// under the renderer's walks, and removed instruments give their voices back on the
// renderer's thread. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;
using TestSupport::Q7PatchBench;

namespace {

/**
    "PatchConcurrentEffect": a gain whose parameter values are atomic. The library's
    parameter values are plain stores by design; this effect lets the test set the
    same parameters from both threads, so that what the sanitizer sees is the patch's
    own hand-over of lists and chains.
*/
class AtomicEffect : public Q7Effect
{
public:
    enum Parameter
    {
        Gain,
        Spare1,
        Spare9,
        NumParameters
    };

    static inline const kxParameterInfo parameters[NumParameters] = {
        {"Gain", "Gain", &PatchTest::gainType, nullptr, Gain, 0, 0.5f, 0},
        {"Spare1", "Spare One", &PatchTest::percentType, nullptr, Spare1, 0, 0.0f, 0},
        {"Spare9", "Spare Nine", &PatchTest::percentType, nullptr, Spare9, 0, 0.0f, 0},
    };

    AtomicEffect(kxDSP_Parent* parent, kxStreamInfo* info) : Q7Effect(parent, info)
    {
        initParameters(parameters, NumParameters, NumParameters);
        AtomicEffect::resetToDefaults();
    }

    void setParameter(std::int64_t index, float value) override
    {
        if (index >= 0 && index < NumParameters)
            stored[index].store(value, std::memory_order_relaxed);
    }
    float getParameter(std::int64_t index) override
    {
        return index >= 0 && index < NumParameters ? stored[index].load(std::memory_order_relaxed) : 0.0f;
    }
    void resetToDefaults() override
    {
        for (int i = 0; i < NumParameters; ++i)
            stored[i].store(parameters[i].defaultValue, std::memory_order_relaxed);
    }

    void process(float** inputs, float** outputs, std::int64_t n, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        if (!updateSilenceTail(flags, n))
            return;
        const float gain = PatchTest::gainType.normalisedToValue(stored[Gain].load(std::memory_order_relaxed));
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + n; ++i)
                outputs[c][i] = inputs[c][i] * gain;
    }

private:
    std::atomic<float> stored[NumParameters];
};

/**
    "PatchHookEffect": the test effect, running a test's step once from the next setting
    of one of its parameters. A chain walk that sets it stands still there, so the step
    plays what other threads do while a reader is inside the chain.
*/
class HookEffect : public PatchTest::TestEffect
{
public:
    using TestEffect::TestEffect;

    static inline std::function<void()> hook;

    void setParameter(std::int64_t index, float value) override
    {
        if (auto step = std::move(hook))
        {
            hook = nullptr;
            step();
        }
        TestEffect::setParameter(index, value);
    }
};

constexpr const char* hookType = "PatchHookEffect";
constexpr const char* atomicType = "PatchConcurrentEffect";
const std::string effectPart = "<Q7Part Type=\"PatchConcurrentEffect\"><Gain>0.4</Gain></Q7Part>";
const std::string sourcePart = "<Q7Part Type=\"PatchTestSource\" Name=\"Keys\"/>";

} // namespace

TEST(PatchConcurrencyTest, EditingPartsAndAssignmentsWhileAnotherThreadRendersIsSafe)
{
    PatchTest::registerTestDsps();
    Q7Registry::shared().registerDSP(atomicType, &Q7Registry::create<AtomicEffect>, Q7Registry::Effect);
    Q7PatchBench bench({44100.0f, 128});
    Q7Patch& patch = bench.patch();
    ASSERT_TRUE(patch.insertPart(0, sourcePart.c_str(), 0));
    ASSERT_TRUE(patch.insertPart(1, effectPart.c_str(), 0));
    ASSERT_TRUE(patch.insertPart(2, effectPart.c_str(), 0));
    bench.run(1);
    patch.addAssignment(Q7Patch::SourceSmartKnob, 0, 1, AtomicEffect::Gain, Q7Assignment::Direct, 0.2f, 0.8f, nullptr);
    patch.addAssignment(Q7Patch::SourceController, 7, 2, AtomicEffect::Spare1, Q7Assignment::Direct, 0.0f, 1.0f,
                        nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::thread renderer([&] {
        // Until both sides had many turns, whichever thread the scheduler favours.
        for (int block = 0; block < 600 || edits.load() < 300; ++block)
        {
            const auto note = static_cast<std::uint8_t>(48 + block % 24);
            const std::array<std::uint8_t, 6> on{0x90, note, 100, 0, 0, 0};
            const std::array<std::uint8_t, 6> off{0x80, static_cast<std::uint8_t>(note - 3), 0, 0, 0, 0};
            patch.midiEvent(on.data());
            patch.setParameter(Q7Patch::Edit1, static_cast<float>(block % 100) * 0.01f);
            patch.setParameter(Q7Patch::Edit2, static_cast<float>(block % 50) * 0.02f);
            patch.controllerChanged(7, static_cast<float>(block % 128) / 127.0f);
            patch.controllerChanged(9, 0.5f);
            patch.applySourceAssignments(Q7Patch::SourceKeyswitch, 0, block % 2 ? 1.0f : -1.0f);
            bench.processBlock(128);
            patch.midiEvent(off.data());
        }
        done.store(true);
    });

    int edit = 0;
    while (!done.load())
    {
        const int parts = patch.getNumParts();
        switch (edit++ % 10)
        {
        case 0:
            if (parts < 12)
                patch.insertPart(parts, effectPart.c_str(), 0);
            break;
        case 1:
            if (parts < 12)
                patch.insertPart(1, sourcePart.c_str(), 0);
            break;
        case 2:
            if (parts > 3)
                patch.removePart(parts - 1);
            break;
        case 3:
            if (parts > 3)
                patch.replacePart(1, sourcePart.c_str(), 0);
            break;
        case 4:
            patch.addAssignment(Q7Patch::SourceSmartKnob, 0, parts - 1, AtomicEffect::Gain, Q7Assignment::Direct, 0.0f,
                                1.0f, nullptr);
            patch.addAssignment(Q7Patch::SourceSmartKnob, 1, parts - 1, AtomicEffect::Spare9, Q7Assignment::Relative,
                                0.0f, 1.0f, nullptr);
            patch.addAssignment(Q7Patch::SourceKeyswitch, 0, parts - 1, AtomicEffect::Spare1, Q7Assignment::Held, 0.0f,
                                1.0f, nullptr);
            break;
        case 5:
            for (std::int32_t kind : {Q7Patch::SourceSmartKnob, Q7Patch::SourceKeyswitch})
                for (std::int32_t index = 0; index < 2; ++index)
                    if (Q7Assignment* a = patch.getSourceAssignments(kind, index); a && a->getNext())
                        patch.removeAssignment(kind, index, a->getNext());
            break;
        case 6: patch.startLearn(parts - 1, AtomicEffect::Spare9, edit % 3 == 0, edit % 4 == 0, 0.0f, 1.0f); break;
        case 7: patch.setPartParameterAt(parts - 1, kxPartMuteCode, edit % 20 < 10 ? 1.0f : 0.0f); break;
        case 8: patch.setPartParameterAt(parts - 1, AtomicEffect::Spare9, 0.3f); break;
        default: break;
        }
        bench.idle();
        edits.store(edit);
    }
    renderer.join();
    bench.idle();
    bench.run(1);
    bench.idle();
    EXPECT_GE(edit, 300) << "the editor had its turns";
    EXPECT_EQ(bench.voices().getNumActiveVoices(), patch.getVoiceCount())
        << "every voice the pool handed out is one the patch knows";
}

// A reader standing on an assignment walks on through an unlinked one to its part: the
// part must outlive the reader even when its list is gone.
TEST(PatchConcurrencyTest, APartStaysAliveWhileAChainReaderCanStillReachIt)
{
    struct Case
    {
        const char* name;
        bool renderedBeforeTheWalk; ///< the part's list was adopted before the reader entered
        bool renderedDuringTheWalk; ///< the audio thread adopts the list without it meanwhile
    };
    const Case cases[] = {
        {"a part the audio thread never rendered, dropped by the next edit", false, false},
        {"a rendered part whose list the audio thread retired", true, true},
    };
    PatchTest::registerTestDsps();
    Q7Registry::shared().registerDSP(hookType, &Q7Registry::create<HookEffect>, Q7Registry::Effect);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Q7PatchBench bench({44100.0f, 128});
        Q7Patch& patch = bench.patch();
        ASSERT_TRUE(patch.insertPart(0, "<Q7Part Type=\"PatchHookEffect\"/>", 0));
        bench.run(1);
        ASSERT_TRUE(bench.insertPart(1, PatchTest::effectType));
        if (c.renderedBeforeTheWalk)
            bench.run(1);
        constexpr std::int32_t cc = 20;
        patch.addAssignment(Q7Patch::SourceController, cc, 0, PatchTest::TestEffect::Gain, Q7Assignment::Direct, 0.0f,
                            1.0f, nullptr);
        patch.addAssignment(Q7Patch::SourceController, cc, 1, PatchTest::TestEffect::Spare1, Q7Assignment::Relative,
                            0.0f, 1.0f, nullptr);
        Q7Assignment* first = patch.getSourceAssignments(Q7Patch::SourceController, cc);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->getNext(), nullptr);
        bench.idle();

        const int before = PatchTest::TestEffect::alive;
        int aliveAfterTheEdits = -1;
        HookEffect::hook = [&] {
            // The editor removes the assignment the reader stands on (it keeps its next),
            // then the part its next one targets.
            patch.removeAssignment(Q7Patch::SourceController, cc, first);
            ASSERT_TRUE(patch.removePart(1));
            if (c.renderedDuringTheWalk)
                bench.processBlock(128);
            bench.idle();
            aliveAfterTheEdits = PatchTest::TestEffect::alive;
        };
        patch.controllerChanged(cc, 0.7f);
        HookEffect::hook = nullptr;

        EXPECT_EQ(aliveAfterTheEdits, before) << "the part lives while a reader is inside a chain";
        bench.run(1);
        bench.idle();
        EXPECT_EQ(PatchTest::TestEffect::alive, before - 1) << "idle frees it once the reader left";
        EXPECT_EQ(patch.getNumParts(), 1);
        EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceController, cc), nullptr);
    }
}
