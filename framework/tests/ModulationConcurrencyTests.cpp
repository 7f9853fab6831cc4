/*
 * Sets an audio thread against a UI thread over shared modulation and voice objects, so that an
 * unguarded access shows up as a counted overlap or a ThreadSanitizer report. In the first test
 * both threads pass through a suspend gate: the audio side enters and leaves it around a block,
 * the UI side holds it shut while it changes the lists. The second test has no gate; a short-lived
 * reader guards the voice manager while the main thread swaps it. In both, an atomic flag ends the
 * audio loop, and the closing checks run after the join.
 */
#include "framework/modulation/ModulationLink.h"
#include "framework/modulation/ModulationLinksModel.h"
#include "framework/modulation/ModulationSource.h"
#include "framework/modulation/ModulationTarget.h"
#include "framework/modulation/ProcessingSuspendGate.h"
#include "framework/voices/IVoiceWithFadeout.h"
#include "framework/voices/VoiceManager.h"
#include "framework/voices/VoiceManagerHolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using Tamber::ModulationLink;
using Tamber::ModulationLinkModel;
using Tamber::ModulationLinkPool;
using Tamber::ModulationLinksModel;
using Tamber::ProcessingSuspendGate;

class LfoSource : public Tamber::ModulationSource
{
public:
    explicit LfoSource(ModulationLinkPool* pool) : ModulationSource(pool) {}
    float getOutputValue(unsigned output) override { return output < 2 ? phase : 0.0f; }

    float phase = 0.0f; // audio thread only
};

// Has 16 parameters to match the edit % 16 used below, so no link in the test points past its end.
class VoiceTarget : public Tamber::ModulationTarget
{
public:
    VoiceTarget() : ModulationTarget(16) {}
    float getParameterValue(int) override { return 0.5f; }
    bool isParameterBipolar(int) override { return false; }
};

// Follows the list without any lock, so it may run only when no other thread can change the
// connections, here after the join.
int countLinks(const Tamber::ModulationSource& source)
{
    int count = 0;
    for (auto* link = source.firstConnection(); link != nullptr; link = link->nextInSource)
        ++count;
    return count;
}

// The audio thread renders a voice whose connections it also remakes from the
// link list now and then (a voice restarting); the UI thread adds and removes
// links and connections with processing held off, grows the pool, and edits link
// properties freely. ThreadSanitizer watches every access.
TEST(ModulationConcurrency, LinkEditsOnTheUiThreadNeverOverlapTheAudioThreadsPass)
{
    // Sixteen entries cover the at most 12 links the test holds. The pool is declared before the
    // source and target, so it is destroyed after them and is still there to receive their links.
    ModulationLinkPool pool(16);
    ProcessingSuspendGate gate;
    ModulationLinksModel links;
    LfoSource source(&pool);
    VoiceTarget target;

    std::atomic<bool> uiDone{false};
    // Each side raises its own flag and then reads the other's. With the default sequentially
    // consistent order, two sides inside together cannot both miss it; a relaxed order would allow
    // that.
    std::atomic<bool> inBlock{false};
    std::atomic<bool> editing{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> blocksRun{0};

    std::thread audio([&] {
        int block = 0;
        while (!uiDone.load())
        {
            // A refused entry must not reach leaveBlock, so the loop starts over and looks at
            // uiDone again.
            if (!gate.tryEnterBlock())
                continue;
            inBlock.store(true);
            if (editing.load())
                overlaps.fetch_add(1);
            if (++block % 8 == 0)
            {
                // The old connections go first; otherwise a record would be connected twice and
                // the pool would drain with each restart.
                source.removeAllConnections();
                for (std::size_t i = 0; i < links.size(); ++i)
                    ModulationLink::create(source, target, links, i);
            }
            source.phase = static_cast<float>(block % 100) / 100.0f;
            target.applyModulations();
            // Lowered before the gate is left. The other way round, the UI thread could enter and
            // count an overlap that did not happen.
            inBlock.store(false);
            gate.leaveBlock();
            blocksRun.fetch_add(1);
        }
    });

    for (int edit = 0; edit < 1500; ++edit)
    {
        {
            ProcessingSuspendGate::ScopedSuspend suspended(gate);
            editing.store(true);
            if (inBlock.load())
                overlaps.fetch_add(1);
            // Edits 0 to 11 fill the list to 12 links. From then on even edits remove the first
            // link and odd ones add one, so the size swings between 11 and 12.
            if (links.size() < 12)
            {
                const auto index = links.addLink();
                links.setLinkTargetParameter(index, static_cast<std::int64_t>(edit % 16));
                links.setLinkSourceOutput(index, edit % 2);
                ModulationLink::create(source, target, links, index);
            }
            else
            {
                // The id is read afresh because connecting a record gives it a new one. The lookup
                // comes before removeLink, after which index 0 would name another record.
                if (auto* link = source.findConnection(links.getLinkId(0)))
                    ModulationLink::unlink(link);
                links.removeLink(0);
            }
            // Growth may allocate, so it happens here with processing held off and leaves the
            // audio thread's next rebuild enough free links.
            pool.ensureFree(16);
            editing.store(false);
        }
        // Property edits reach the shared records without holding processing off.
        const auto count = links.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            links.setLinkAmount(i, static_cast<float>(edit % 7) / 7.0f);
            links.setLinkPolarity(i, static_cast<std::uint32_t>(edit % 6));
            links.setLinkCurve(i, static_cast<std::uint32_t>(edit % 15));
            links.setLinkEnabled(i, edit % 5 != 0);
        }
        // Keeps the edits from finishing before the audio thread has run: edit 1400 waits for 140
        // blocks. The wait stands outside the suspended scope, since a closed gate would stop the
        // count from rising.
        if (edit % 100 == 0)
            while (blocksRun.load() < edit / 10)
                std::this_thread::yield();
    }
    uiDone.store(true);
    audio.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(blocksRun.load(), 0);
    EXPECT_EQ(pool.numInUse(), countLinks(source)) << "every link taken is in the source's list";
    source.removeAllConnections();
    EXPECT_EQ(pool.numInUse(), 0);
}

// Adds a constant 0.125 to the first channel within the given frame range and returns true for
// each block.
class SilentVoice : public Tamber::IVoiceWithFadeout
{
public:
    explicit SilentVoice(Tamber::VoiceManagerHolder* owner) : IVoiceWithFadeout(owner) {}
    int getNumChannels() override { return 1; }
    bool render(float**, float** outputs, int offset, int frames) noexcept override
    {
        for (int i = offset; i < offset + frames; ++i)
            outputs[0][i] += 0.125f;
        return true;
    }
};

// A voice-manager swap on the UI thread while the audio thread plays notes
// through the published manager: the old manager is deleted only after every
// reader that could hold it has left.
TEST(ModulationConcurrency, AVoiceManagerSwapWaitsForTheRenderThatUsesTheOldOne)
{
    Tamber::VoiceManagerHolder owner;
    // The pool is filled before the pointer is published, so the audio thread cannot meet a
    // half-built manager.
    auto makeManager = [&owner] {
        auto* manager = new Tamber::VoiceManager<SilentVoice>(2, 4);
        manager->fillPool(&owner);
        return manager;
    };
    delete owner.exchangeVoiceManager(makeManager());

    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::thread audio([&] {
        std::array<std::array<float, 32>, 2> data{};
        std::array<float*, 2> outputs{data[0].data(), data[1].data()};
        std::uint8_t note = 0;
        while (!done.load())
        {
            // Lives for one pass of the loop. Held any longer, it would keep the swap on the other
            // thread waiting.
            Tamber::VoiceManagerHolder::Reader manager(&owner);
            if (!manager)
                continue;
            // The counter moves on after noteOff, so both calls name the same note, from 60 to 71
            // even when it wraps at 256.
            manager->noteOn(static_cast<std::uint8_t>(60 + note % 12), 100, 0, nullptr);
            manager->processReplacing(nullptr, outputs.data(), 0, 32);
            manager->noteOff(static_cast<std::uint8_t>(60 + note % 12), 0, 0);
            if (++note % 4 == 0)
                manager->stopAllVoices(false);
            rendered.fetch_add(1);
        }
    });

    for (int swap = 0; swap < 300; ++swap)
    {
        // Let the audio thread get at each manager before it is replaced.
        const int seen = rendered.load();
        // Two more passes are needed because one may already be under way when the count is read;
        // the second surely starts afterwards.
        while (rendered.load() < seen + 2)
            std::this_thread::yield();
        delete owner.exchangeVoiceManager(makeManager());
    }
    done.store(true);
    audio.join();
    EXPECT_NE(owner.peekVoiceManager(), nullptr);
}

} // namespace
