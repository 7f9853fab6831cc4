#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/registry/LibraryEffects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Fenn::Q7M::Q7Registry;

struct PartRecord
{
    const char* typeName = nullptr;
    Fenn::Q7M::kxDSP* dsp = nullptr;
    std::int32_t kind = -1;
    bool wantsMidi = false;
    bool producesMidi = false;
};

// Patches create library effects by class name: every built effect must be reachable that way.
TEST(LibraryEffectsRegistry, EveryBuiltEffectIsCreatedByItsClassName)
{
    Q7Registry registry;
    Fenn::Q7M::registerLibraryEffects(registry);
    Fenn::Q7M::kxStreamInfo stream;
    for (const char* name : {"Chorus", "Compressor", "ConvolutionLeslie", "Delay", "DimensionChorus", "DoubleVibrato", "Ensemble", "Flanger", "FrequencyShifter", "GrainCloud", "HighpassFilter", "JunoChorus", "MultiChorus", "ParametricEQ", "Phaser", "RotarySpeaker", "SaturationFilter", "Spectral", "VintageChorus", "VintageFilter", "VintageFlanger", "VintagePhaser", "VintageTremolo", "VolumeMods",
                             // Dynamics beside the compressor
                             "DeEsser", "DeEsserPro", "Dyn3Compressor", "Expander", "Gate", "Maximizer", "NoiseGate",
                             "Pumper", "SafetyLimiter", "Transient", "TubeDrive"})
    {
        SCOPED_TRACE(name);
        PartRecord record;
        ASSERT_TRUE(registry.createDSP(&record, name, nullptr, &stream));
        std::unique_ptr<Fenn::Q7M::kxDSP> dsp(record.dsp);
        EXPECT_EQ(std::string(record.typeName), name);
        EXPECT_EQ(record.kind, Q7Registry::Effect);
        EXPECT_FALSE(record.wantsMidi);
        EXPECT_GT(dsp->getNumParameters(1), 0);
    }
}

} // namespace
