#include "dsplib/effects/registry/LibraryEffects.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/effects/analysis/ChordDisplay.h"
#include "dsplib/effects/beat/BeatCutter.h"
#include "dsplib/effects/beat/DJDelay.h"
#include "dsplib/effects/beat/DJPlatter.h"
#include "dsplib/effects/beat/HalfSpeed.h"
#include "dsplib/effects/beat/Stutter.h"
#include "dsplib/effects/beat/TranceGate.h"
#include "dsplib/effects/composite/TimbraMKII.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/delay/DiffuserDelay.h"
#include "dsplib/effects/delay/DiffusorDelayMKII.h"
#include "dsplib/effects/delay/DynamicDelay.h"
#include "dsplib/effects/delay/FilterTapDelay.h"
#include "dsplib/effects/delay/FinalDelay.h"
#include "dsplib/effects/delay/MultiTapDelay.h"
#include "dsplib/effects/delay/MultiTapSurround.h"
#include "dsplib/effects/delay/ProDelay.h"
#include "dsplib/effects/delay/TapeDelay.h"
#include "dsplib/effects/delay/ValveDelay.h"
#include "dsplib/effects/drive/AmpSimulator.h"
#include "dsplib/effects/drive/Decimator.h"
#include "dsplib/effects/drive/DigitalDistortion.h"
#include "dsplib/effects/drive/DiodeClip.h"
#include "dsplib/effects/drive/Distortion.h"
#include "dsplib/effects/drive/Enhancer.h"
#include "dsplib/effects/drive/FuzzWah.h"
#include "dsplib/effects/drive/ProfiledDistortion.h"
#include "dsplib/effects/drive/ProfiledEQ.h"
#include "dsplib/effects/drive/SoftClipper.h"
#include "dsplib/effects/drive/Vinyl.h"
#include "dsplib/effects/drive/VinylNoise.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/dynamics/DeEsser.h"
#include "dsplib/effects/dynamics/DeEsserPro.h"
#include "dsplib/effects/dynamics/Dyn3Compressor.h"
#include "dsplib/effects/dynamics/Expander.h"
#include "dsplib/effects/dynamics/Gate.h"
#include "dsplib/effects/dynamics/Maximizer.h"
#include "dsplib/effects/dynamics/NoiseGate.h"
#include "dsplib/effects/dynamics/Pumper.h"
#include "dsplib/effects/dynamics/SafetyLimiter.h"
#include "dsplib/effects/dynamics/Transient.h"
#include "dsplib/effects/dynamics/TubeDrive.h"
#include "dsplib/effects/eq/GraphicEQ.h"
#include "dsplib/effects/eq/KillEQ.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/eq/SurroundParametricEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"
#include "dsplib/effects/eq/Zest.h"
#include "dsplib/effects/filter/HighpassFilter.h"
#include "dsplib/effects/filter/SaturationFilter.h"
#include "dsplib/effects/filter/VintageFilter.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/modulation/ConvolutionLeslie.h"
#include "dsplib/effects/modulation/DimensionChorus.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dsplib/effects/modulation/Ensemble.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/FrequencyShifter.h"
#include "dsplib/effects/modulation/GrainCloud.h"
#include "dsplib/effects/modulation/JunoChorus.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/modulation/RotarySpeaker.h"
#include "dsplib/effects/modulation/VintageChorus.h"
#include "dsplib/effects/modulation/VintageFlanger.h"
#include "dsplib/effects/modulation/VintagePhaser.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/modulation/VolumeMods.h"
#include "dsplib/effects/multi/SynthMulti.h"
#include "dsplib/effects/multi/SynthMultiV2.h"
#include "dsplib/effects/pitch/AutoTune.h"
#include "dsplib/effects/pitch/PitchShift.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/reverb/DattorroReverb.h"
#include "dsplib/effects/reverb/DattorroReverbSimplified.h"
#include "dsplib/effects/sieve/SoundSieve.h"
#include "dsplib/effects/utility/ChannelRouter.h"
#include "dsplib/effects/utility/Gain.h"
#include "dsplib/effects/utility/Oscilloscope.h"
#include "dsplib/effects/utility/StereoPanTrim.h"
#include "dsplib/effects/utility/StereoSurroundPan.h"
#include "dsplib/effects/utility/StereoWidth.h"
#include "dsplib/effects/utility/SurroundDownmix.h"
#include "dsplib/effects/utility/SurroundPan.h"
#include "dsplib/effects/utility/SurroundTester.h"
#include "dsplib/effects/utility/TuningReference.h"
#include "dsplib/effects/vocal/TalkBox.h"
#include "dsplib/effects/vocal/VocalDoubler.h"
#include "dsplib/effects/vocal/VocalHarmonizer.h"
#include "dsplib/effects/vocal/Vocoder.h"

namespace Fenn::Q7M {

void registerLibraryEffects(Q7Registry& registry)
{
    registry.registerDSP("AmpSimulator", &Q7Registry::create<AmpSimulator>, Q7Registry::MidiEffect);
    registry.registerDSP("AutoTune", &Q7Registry::create<AutoTune>, Q7Registry::Effect);
    registry.registerDSP("BeatCutter", &Q7Registry::create<BeatCutter>, Q7Registry::Effect);
    registry.registerDSP("ChannelRouter", &Q7Registry::create<ChannelRouter>, Q7Registry::Effect);
    registry.registerDSP("ChordDisplay", &Q7Registry::create<ChordDisplay>, Q7Registry::Effect);
    registry.registerDSP("Chorus", &Q7Registry::create<Chorus>, Q7Registry::Effect);
    registry.registerDSP("Compressor", &Q7Registry::create<Compressor>, Q7Registry::Effect);
    registry.registerDSP("ConvolutionLeslie", &Q7Registry::create<ConvolutionLeslie>, Q7Registry::Effect);
    registry.registerDSP("DattorroReverb", &Q7Registry::create<DattorroReverb>, Q7Registry::Effect);
    registry.registerDSP("DattorroReverbSimplified", &Q7Registry::create<DattorroReverbSimplified>,
                         Q7Registry::Effect);
    registry.registerDSP("DJDelay", &Q7Registry::create<DJDelay>, Q7Registry::Effect);
    registry.registerDSP("DJPlatter", &Q7Registry::create<DJPlatter>, Q7Registry::Effect);
    registry.registerDSP("DeEsser", &Q7Registry::create<DeEsser>, Q7Registry::Effect);
    registry.registerDSP("DeEsserPro", &Q7Registry::create<DeEsserPro>, Q7Registry::Effect);
    registry.registerDSP("Decimator", &Q7Registry::create<Decimator>, Q7Registry::Effect);
    registry.registerDSP("Delay", &Q7Registry::create<Delay>, Q7Registry::Effect);
    registry.registerDSP("DiffuserDelay", &Q7Registry::create<DiffuserDelay>, Q7Registry::Effect);
    registry.registerDSP("DiffusorDelayMKII", &Q7Registry::create<DiffusorDelayMKII>, Q7Registry::Effect);
    registry.registerDSP("DigitalDistortion", &Q7Registry::create<DigitalDistortion>, Q7Registry::Effect);
    registry.registerDSP("DimensionChorus", &Q7Registry::create<DimensionChorus>, Q7Registry::Effect);
    registry.registerDSP("DiodeClip", &Q7Registry::create<DiodeClip>, Q7Registry::Effect);
    registry.registerDSP("Distortion", &Q7Registry::create<Distortion>, Q7Registry::Effect);
    registry.registerDSP("DoubleVibrato", &Q7Registry::create<DoubleVibrato>, Q7Registry::Effect);
    registry.registerDSP("Dyn3Compressor", &Q7Registry::create<Dyn3Compressor>, Q7Registry::Effect);
    registry.registerDSP("DynamicDelay", &Q7Registry::create<DynamicDelay>, Q7Registry::Effect);
    registry.registerDSP("Enhancer", &Q7Registry::create<Enhancer>, Q7Registry::Effect);
    registry.registerDSP("Ensemble", &Q7Registry::create<Ensemble>, Q7Registry::Effect);
    registry.registerDSP("Expander", &Q7Registry::create<Expander>, Q7Registry::Effect);
    registry.registerDSP("FilterTapDelay", &Q7Registry::create<FilterTapDelay>, Q7Registry::Effect);
    registry.registerDSP("FinalDelay", &Q7Registry::create<FinalDelay>, Q7Registry::Effect);
    registry.registerDSP("Flanger", &Q7Registry::create<Flanger>, Q7Registry::Effect);
    registry.registerDSP("FrequencyShifter", &Q7Registry::create<FrequencyShifter>, Q7Registry::Effect);
    registry.registerDSP("FuzzWah", &Q7Registry::create<FuzzWah>, Q7Registry::Effect);
    registry.registerDSP("Gate", &Q7Registry::create<Gate>, Q7Registry::Effect);
    registry.registerDSP("Gain", &Q7Registry::create<Gain>, Q7Registry::Effect);
    registry.registerDSP("GrainCloud", &Q7Registry::create<GrainCloud>, Q7Registry::Effect);
    registry.registerDSP("GraphicEQ", &Q7Registry::create<GraphicEQ>, Q7Registry::Effect);
    registry.registerDSP("HalfSpeed", &Q7Registry::create<HalfSpeed>, Q7Registry::Effect);
    registry.registerDSP("HighpassFilter", &Q7Registry::create<HighpassFilter>, Q7Registry::Effect);
    registry.registerDSP("JunoChorus", &Q7Registry::create<JunoChorus>, Q7Registry::Effect);
    registry.registerDSP("KillEQ", &Q7Registry::create<KillEQ>, Q7Registry::Effect);
    registry.registerDSP("Maximizer", &Q7Registry::create<Maximizer>, Q7Registry::Effect);
    registry.registerDSP("MultiChorus", &Q7Registry::create<MultiChorus>, Q7Registry::Effect);
    registry.registerDSP("MultiTapDelay", &Q7Registry::create<MultiTapDelay>, Q7Registry::Effect);
    registry.registerDSP("MultiTapSurround", &Q7Registry::create<MultiTapSurround>, Q7Registry::Effect);
    registry.registerDSP("NoiseGate", &Q7Registry::create<NoiseGate>, Q7Registry::Effect);
    registry.registerDSP("Oscilloscope", &Q7Registry::create<Oscilloscope>, Q7Registry::Effect);
    registry.registerDSP("ParametricEQ", &Q7Registry::create<ParametricEQ>, Q7Registry::Effect);
    registry.registerDSP("Phaser", &Q7Registry::create<Phaser>, Q7Registry::Effect);
    registry.registerDSP("PitchShift", &Q7Registry::create<PitchShift>, Q7Registry::Effect);
    registry.registerDSP("PitchShifter", &Q7Registry::create<PitchShifter>, Q7Registry::Effect);
    registry.registerDSP("ProDelay", &Q7Registry::create<ProDelay>, Q7Registry::Effect);
    registry.registerDSP("ProfiledDistortion", &Q7Registry::create<ProfiledDistortion>, Q7Registry::Effect);
    registry.registerDSP("ProfiledEQ", &Q7Registry::create<ProfiledEQ>, Q7Registry::Effect);
    registry.registerDSP("Pumper", &Q7Registry::create<Pumper>, Q7Registry::Effect);
    registry.registerDSP("RotarySpeaker", &Q7Registry::create<RotarySpeaker>, Q7Registry::Effect);
    registry.registerDSP("SafetyLimiter", &Q7Registry::create<SafetyLimiter>, Q7Registry::Effect);
    registry.registerDSP("SaturationFilter", &Q7Registry::create<SaturationFilter>, Q7Registry::Effect);
    registry.registerDSP("SoftClipper", &Q7Registry::create<SoftClipper>, Q7Registry::Effect);
    registry.registerDSP("Spectral", &Q7Registry::create<Spectral>, Q7Registry::Effect);
    registry.registerDSP("StereoPanTrim", &Q7Registry::create<StereoPanTrim>, Q7Registry::Effect);
    registry.registerDSP("StereoSurroundPan", &Q7Registry::create<StereoSurroundPan>, Q7Registry::Effect);
    registry.registerDSP("StereoWidth", &Q7Registry::create<StereoWidth>, Q7Registry::Effect);
    registry.registerDSP("Stutter", &Q7Registry::create<Stutter>, Q7Registry::Effect);
    registry.registerDSP("SurroundDownmix", &Q7Registry::create<SurroundDownmix>, Q7Registry::Effect);
    registry.registerDSP("SurroundPan", &Q7Registry::create<SurroundPan>, Q7Registry::Effect);
    registry.registerDSP("SurroundParametricEQ", &Q7Registry::create<SurroundParametricEQ>, Q7Registry::Effect);
    registry.registerDSP("SurroundTester", &Q7Registry::create<SurroundTester>, Q7Registry::Effect);
    registry.registerDSP("SynthMulti", &Q7Registry::create<SynthMulti>, Q7Registry::Effect);
    registry.registerDSP("SynthMultiV2", &Q7Registry::create<SynthMultiV2>, Q7Registry::Effect);
    registry.registerDSP("TalkBox", &Q7Registry::create<TalkBox>, Q7Registry::Effect);
    registry.registerDSP("TapeDelay", &Q7Registry::create<TapeDelay>, Q7Registry::Effect);
    registry.registerDSP("ThreeBandEQ", &Q7Registry::create<ThreeBandEQ>, Q7Registry::Effect);
    registry.registerDSP("TimbraMKII", &Q7Registry::create<TimbraMKII>, Q7Registry::Effect);
    registry.registerDSP("TranceGate", &Q7Registry::create<TranceGate>, Q7Registry::Effect);
    registry.registerDSP("Transient", &Q7Registry::create<Transient>, Q7Registry::Effect);
    registry.registerDSP("TubeDrive", &Q7Registry::create<TubeDrive>, Q7Registry::Effect);
    registry.registerDSP("TuningReference", &Q7Registry::create<TuningReference>, Q7Registry::Instrument);
    registry.registerDSP("ValveDelay", &Q7Registry::create<ValveDelay>, Q7Registry::Effect);
    registry.registerDSP("VintageChorus", &Q7Registry::create<VintageChorus>, Q7Registry::Effect);
    registry.registerDSP("VintageFilter", &Q7Registry::create<VintageFilter>, Q7Registry::Effect);
    registry.registerDSP("VintageFlanger", &Q7Registry::create<VintageFlanger>, Q7Registry::Effect);
    registry.registerDSP("VintagePhaser", &Q7Registry::create<VintagePhaser>, Q7Registry::Effect);
    registry.registerDSP("VintageTremolo", &Q7Registry::create<VintageTremolo>, Q7Registry::Effect);
    registry.registerDSP("Vinyl", &Q7Registry::create<Vinyl>, Q7Registry::Effect);
    registry.registerDSP("VinylNoise", &Q7Registry::create<VinylNoise>, Q7Registry::Effect);
    registry.registerDSP("VocalDoubler", &Q7Registry::create<VocalDoubler>, Q7Registry::Effect);
    registry.registerDSP("VocalHarmonizer", &Q7Registry::create<VocalHarmonizer>, Q7Registry::Effect);
    registry.registerDSP("Vocoder", &Q7Registry::create<Vocoder>, Q7Registry::Effect);
    registry.registerDSP("VolumeMods", &Q7Registry::create<VolumeMods>, Q7Registry::Effect);
    registry.registerDSP("Zest", &Q7Registry::create<Zest>, Q7Registry::Effect);
}

} // namespace Fenn::Q7M
