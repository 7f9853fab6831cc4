/*
 * Renders about ten seconds through a compressor and then a module under test, and requires zero
 * allocations and finite output. The compressor also feeds a modulation link to the module's first
 * own parameter. At level 0 notes start and stop during the render and each new voice is linked as
 * it starts; at level 1 the single link is made before rendering. The compressor must be in place
 * before any link is made, because the link takes its source from it.
 */
#include "EffectTestSupport.h"

#include "framework/modulation/ModulationLinksModel.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "tests/support/AllocationCounter.h"

using namespace EffectTests;

namespace {

// Ten seconds of a rack in use: notes come and go (per voice), every parameter of the
// module moves now and then as host automation moves it, and the compressor's level
// modulates the module's first own parameter through a link on every voice.
class EffectsLongRenderTest : public EffectsFixture
{
protected:
    static constexpr int seconds = 10;
    static constexpr int blockSize = 32; // the test project's control block

    void SetUp() override
    {
        EffectsFixture::SetUp();
        links.addLink();
        // Indices below NumEffectParameters are shared by the effects, so this index is the first
        // one that belongs to the module itself.
        links.setLinkTargetParameter(0, Znt::ZntEffect::NumEffectParameters);
        links.setLinkSourceOutput(0, Znt::CompressorEffect::RmsOutput);
        links.setLinkPolarity(0, Tamber::ModulationLinkModel::Bipolar);
        links.setLinkAmount(0, 0.5f);
    }

    // Links the compressor's level to a voice of the module under test.
    void modulate(Tamber::IVoice* voice)
    {
        // The cast gives null both for a missing voice and for one of another type, so the
        // assertion below catches either. A failed assertion leaves only this helper; the caller
        // goes on rendering.
        auto* target = dynamic_cast<Znt::ZntPlugin::ZntVoice*>(voice);
        ASSERT_NE(target, nullptr);
        EXPECT_NE(Tamber::ModulationLink::create(source->getModulationSource(), *target, links, 0), nullptr);
    }

    // Renders the ten seconds; answers the allocations made meanwhile.
    std::size_t renderTenSeconds(Znt::ZntEffect& module, std::uint8_t level, bool& finite)
    {
        Stereo io(blockSize);
        // Integer division drops the last partial block: 441000 / 32 gives 13781 blocks, or
        // 440,992 samples.
        const int blocks = seconds * 44100 / blockSize;
        const int ownParameters = module.getNumParameters() - Znt::ZntEffect::NumEffectParameters;
        int note = 0;
        finite = true;
        // Started after the audio buffer is allocated, so that buffer is not counted. Everything
        // in the loop is, including note starts, link creation and parameter changes.
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < blocks; ++block)
        {
            fillSine(io, block * blockSize, 110.0 + 20.0 * (block / 1000), 0.6f);
            // A note starts every 700 blocks, about 0.51 s, and is released 350 blocks later. The
            // first starts at block 0, so a release always has a note before it.
            if (level == 0 && block % 700 == 0)
            {
                module.noteOn(0, 48 + note % 24, 100);
                Znt::ZntPlugin::Reader manager(&module);
                modulate(manager->getLastActiveVoice());
                ++note;
            }
            // The counter has already moved on to the next note, hence note - 1 to release the one
            // that is sounding.
            if (level == 0 && block % 700 == 350)
                module.noteOff(0, 48 + (note - 1) % 24, 0);
            if (block % 16 == 0)
            {
                // Every 16 blocks the next index in turn gets a value, starting from DryWet and
                // wrapping after ownParameters + 1 steps. The Unused slot is replaced by DryWet.
                // The value follows a sine over 3000 blocks and stays within 0..1: at block 750
                // the phase is 0.25 and the value 1.
                const int index = Znt::ZntEffect::DryWet + (block / 16) % (ownParameters + 1);
                const float phase = static_cast<float>(block % 3000) / 3000.0f;
                module.setParameter(index == Znt::ZntEffect::Unused ? Znt::ZntEffect::DryWet : index,
                                    0.5f + 0.5f * std::sin(6.2831855f * phase));
            }
            // The compressor runs first on the same buffer, so its level is up to date when the
            // module ticks, and the module receives the compressed signal.
            tickAndRender(*source, io);
            tickAndRender(module, io);
            for (std::size_t i = 0; i < io.left.size(); ++i)
                finite = finite && std::isfinite(io.left[i]) && std::isfinite(io.right[i]);
        }
        return counter.allocations();
    }

    Tamber::ModulationLinksModel links;
    Znt::CompressorEffect* source = nullptr;
};

} // namespace

TEST_F(EffectsLongRenderTest, EveryModuleRendersTenSecondsWithNotesAutomationAndModulationWithoutAllocating)
{
    for (const char* id : {"@Gain", "@Mono", "@Pan", "@Compressor", "@Delay", "@NMDVB", "@Limiter", "@NLLimiter",
                           "@VLLMT", "@DriveShaper", "@VLDRV", "@WaveFolder"})
    {
        for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}})
        {
            SCOPED_TRACE(std::string(id) + " at level " + std::to_string(level));
            rack.reset();
            // Taken anew on each pass, because the former pointer belongs to the rack just
            // dropped.
            source = add<Znt::CompressorEffect>("@Compressor");
            auto* module = add<Znt::ZntEffect>(id, level);
            ASSERT_NE(module, nullptr);
            if (!module->isProcessingLevelSupported(level))
                continue;
            // No notes are played at this level, so the link goes to voice 0 once, outside the
            // counted part.
            if (level != 0)
            {
                Znt::ZntPlugin::Reader manager(module);
                modulate(manager->getActiveVoice(0));
            }
            bool finite = false;
            EXPECT_EQ(renderTenSeconds(*module, level, finite), 0u);
            EXPECT_TRUE(finite);
        }
    }
}
