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

/** Creates the effect of name as a patch does and answers its parameter count. */
std::int64_t parametersOfEffectMadeByName(Q7Registry& registry, Fenn::Q7M::kxStreamInfo& stream, const char* name)
{
    PartRecord record;
    EXPECT_TRUE(registry.createDSP(&record, name, nullptr, &stream));
    if (record.dsp == nullptr)
        return -1;
    std::unique_ptr<Fenn::Q7M::kxDSP> dsp(record.dsp);
    EXPECT_EQ(std::string(record.typeName), name);
    EXPECT_EQ(record.kind, Q7Registry::Effect);
    EXPECT_FALSE(record.wantsMidi);
    return dsp->getNumParameters(1);
}

// Patches create library effects by class name: every built effect must be reachable that way.
TEST(LibraryEffectsRegistry, EveryBuiltEffectIsCreatedByItsClassName)
{
    Q7Registry registry;
    Fenn::Q7M::registerLibraryEffects(registry);
    Fenn::Q7M::kxStreamInfo stream;
    for (const char* name :
         {"Chorus", "Compressor", "ConvolutionLeslie", "Delay", "DimensionChorus", "DoubleVibrato", "Ensemble",
          "Flanger", "FrequencyShifter", "GrainCloud", "HighpassFilter", "JunoChorus", "MultiChorus", "ParametricEQ",
          "Phaser", "RotarySpeaker", "SaturationFilter", "Spectral", "VintageChorus", "VintageFilter", "VintageFlanger",
          "VintagePhaser", "VintageTremolo", "VolumeMods",
          // The delay family
          "DiffuserDelay", "DiffusorDelayMKII", "DynamicDelay", "FilterTapDelay", "FinalDelay", "MultiTapDelay",
          "MultiTapSurround", "ProDelay", "TapeDelay", "ValveDelay",
          // Dynamics beside the compressor
          "DeEsser", "DeEsserPro", "Dyn3Compressor", "Expander", "Gate", "Maximizer", "NoiseGate", "Pumper",
          "SafetyLimiter", "Transient", "TubeDrive",
          // Equalisers and drive
          "GraphicEQ", "ThreeBandEQ", "KillEQ", "Zest", "SurroundParametricEQ", "DiodeClip", "SoftClipper",
          "Distortion", "FuzzWah", "Enhancer",
          // DJ and beat effects
          "BeatCutter", "DJDelay", "DJPlatter", "HalfSpeed", "Stutter", "TranceGate",
          // Drive, degradation and the composite
          "Decimator", "DigitalDistortion", "ProfiledDistortion", "ProfiledEQ", "TimbraMKII", "Vinyl", "VinylNoise",
          // Pitch, vocal and stereo effects
          "AutoTune", "PitchShift", "PitchShifter", "StereoPanTrim", "StereoWidth", "TalkBox", "VocalDoubler",
          "VocalHarmonizer", "Vocoder",
          // The synth multi-effect chains
          "SynthMulti", "SynthMultiV2",
          // The plates, the light reverbs, the room reverbs and the modulated one
          "DattorroReverb", "DattorroReverbSimplified", "EconomyReverb", "NonLinearReverb", "SpringReverb", "ModReverb",
          "StereoReverb", "StereoReverbSimplified",
          // Utilities of a patch
          "ChannelRouter", "Gain", "StereoSurroundPan", "SurroundDownmix", "SurroundPan"})
    {
        SCOPED_TRACE(name);
        EXPECT_GT(parametersOfEffectMadeByName(registry, stream, name), 0);
    }
}

// The analysis effects have no parameters; they are made by name all the same.
TEST(LibraryEffectsRegistry, EveryBuiltAnalysisEffectIsCreatedByItsClassName)
{
    Q7Registry registry;
    Fenn::Q7M::registerLibraryEffects(registry);
    Fenn::Q7M::kxStreamInfo stream;
    for (const char* name : {"ChordDisplay", "Oscilloscope", "SurroundTester"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(parametersOfEffectMadeByName(registry, stream, name), 0);
    }
}

// The tuning reference is played like an instrument, so a patch gives it MIDI.
TEST(LibraryEffectsRegistry, TheTuningReferenceIsMadeByNameAsAnInstrument)
{
    Q7Registry registry;
    Fenn::Q7M::registerLibraryEffects(registry);
    Fenn::Q7M::kxStreamInfo stream;
    PartRecord record;
    ASSERT_TRUE(registry.createDSP(&record, "TuningReference", nullptr, &stream));
    std::unique_ptr<Fenn::Q7M::kxDSP> dsp(record.dsp);
    EXPECT_EQ(record.kind, Q7Registry::Instrument);
    EXPECT_TRUE(record.wantsMidi);
    EXPECT_EQ(dsp->getNumParameters(1), 4);
}

} // namespace
