#include "BridgeFixture.h"

#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/reverb/DattorroReverb.h"
#include "dsplib/effects/reverb/DattorroReverbSimplified.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <string>

using namespace BridgeTests;
using Znt::ZntEffect;

namespace {

// What one built row shows of its library class.
struct LibraryRow
{
    const char* id;
    int parameters;
    int index;
    const char* name;
    const char* why;
};

class BridgedLibraryEffectTest : public BridgeTest
{
protected:
    // The row's module made by identifier in the effects rack, playing, rendering a sine.
    template <class X>
    void check(const LibraryRow& row)
    {
        SCOPED_TRACE(row.id);
        ZntEffect* made = rack->addPlugin(row.id, "FX");
        auto* module = dynamic_cast<Znt::ZntQ7Effect<X>*>(made);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getInstanceName(), module->getPluginInfo().name);
        play(*module);

        EXPECT_EQ(module->getNumParameters(), row.parameters);
        EXPECT_EQ(module->getParameterName(row.index), row.name) << row.why;

        float energy = 0.0f;
        bool finite = true;
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < 64; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                left[i] = right[i] = 0.5f * std::sin(0.0627f * static_cast<float>(block * blockSize + i));
            module->controlBlockTick();
            module->renderReplacing(channels, channels, 0, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
                energy += left[i] * left[i] + right[i] * right[i];
            }
        }
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_TRUE(finite);
        EXPECT_GT(energy, 0.0f);

        // The module shows exactly the texts the library's own descriptors give.
        X& library = module->getLibraryObject();
        for (int k = 0; k < row.parameters - ZntEffect::NumEffectParameters; ++k)
        {
            const Fenn::Q7M::kxParameterInfo* info = library.getParameterInfo(k);
            ASSERT_NE(info, nullptr) << k;
            EXPECT_EQ(module->getParameterName(k + ZntEffect::NumEffectParameters), info->label) << k;
            for (const float value : {0.0f, 0.37f, 1.0f})
            {
                char text[Fenn::Q7M::kxParameterTextSize] = {};
                info->type->getDisplayText(value, text, sizeof text);
                EXPECT_EQ(module->getParameterDisplay(k + ZntEffect::NumEffectParameters, value), text) << k;
            }
        }
    }
};

} // namespace

TEST_F(BridgedLibraryEffectTest, TheBuiltRowsRunTheirLibraryClassesInAnEffectsRack)
{
    check<Fenn::Q7M::Chorus>({"@Q7Chorus", 12, 10, "Offset", "the label of the key \"LfoPhase\""});
    check<Fenn::Q7M::Compressor>({"@Q7Compressor", 17, 16, "Adapt Rate", "a further parameter, after the nine main"});
    check<Fenn::Q7M::Delay>({"@Q7Delay", 14, 7, "Delay", "the label of the key \"Time\""});
    check<Fenn::Q7M::ParametricEQ>({"@Q7ParametricEQ", 30, 29, "Output", "the label of the key \"Gain\""});
    check<Fenn::Q7M::DattorroReverb>({"@Q7DattorroReverb", 19, 18, "Octave Tone", "fourteen, the octaves last"});
    check<Fenn::Q7M::DattorroReverbSimplified>(
        {"@Q7DattorroReverbSimplified", 16, 15, "Low Cut", "eleven: the plate without its octaves"});
}

TEST_F(BridgedLibraryEffectTest, TheDelaysTimeShowsNoteDivisionsOnceItsLibraryObjectHearsSync)
{
    auto* delay = dynamic_cast<Znt::ZntQ7Effect<Fenn::Q7M::Delay>*>(rack->addPlugin("@Q7Delay", "Delay"));
    ASSERT_NE(delay, nullptr);
    play(*delay);
    const int sync = static_cast<int>(ZntEffect::NumEffectParameters) + static_cast<int>(Fenn::Q7M::Delay::Sync);
    const int time = static_cast<int>(ZntEffect::NumEffectParameters) + static_cast<int>(Fenn::Q7M::Delay::Time);
    EXPECT_EQ(delay->getParameterStyle(sync), 2);
    delay->setParameter(sync, 0.0f);
    renderBlock(*delay);
    const std::string free = delay->getParameterDisplay(time, 0.3f);
    delay->setParameter(sync, 1.0f);
    renderBlock(*delay);
    const std::string synced = delay->getParameterDisplay(time, 0.3f);
    EXPECT_NE(free, synced);
    EXPECT_NE(free.find("ms"), std::string::npos) << free;
    EXPECT_EQ(delay->getParameterDisplay(sync, 1.0f), "On ");
}
