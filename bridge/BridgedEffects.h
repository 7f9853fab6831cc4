#pragma once

#include "dsplib/effects/beat/DJDelay.h"
#include "dsplib/effects/beat/HalfSpeed.h"
#include "dsplib/effects/beat/Stutter.h"
#include "dsplib/effects/composite/TimbraMKII.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/delay/DiffuserDelay.h"
#include "dsplib/effects/delay/DiffusorDelayMKII.h"
#include "dsplib/effects/delay/DynamicDelay.h"
#include "dsplib/effects/delay/FilterTapDelay.h"
#include "dsplib/effects/delay/FinalDelay.h"
#include "dsplib/effects/delay/MultiTapDelay.h"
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
#include "dsplib/effects/drive/Vinyl.h"
#include "dsplib/effects/drive/VinylNoise.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/dynamics/DeEsser.h"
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
#include "dsplib/effects/eq/HarmonicEQ.h"
#include "dsplib/effects/eq/KillEQ.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"
#include "dsplib/effects/eq/Zest.h"
#include "dsplib/effects/filter/VintageFilter.h"
#include "dsplib/effects/modulation/Chorus.h"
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
#include "dsplib/effects/pitch/AutoTune.h"
#include "dsplib/effects/pitch/PitchShift.h"
#include "dsplib/effects/pitch/PitchShifter.h"
#include "dsplib/effects/reverb/DattorroReverb.h"
#include "dsplib/effects/reverb/DattorroReverbSimplified.h"
#include "dsplib/effects/sieve/SoundSieve.h"
#include "dsplib/effects/utility/StereoPanTrim.h"
#include "dsplib/effects/utility/StereoWidth.h"
#include "dsplib/effects/vocal/TalkBox.h"
#include "dsplib/effects/vocal/VocalDoubler.h"
#include "dsplib/effects/vocal/VocalHarmonizer.h"
#include "dsplib/effects/vocal/Vocoder.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace Znt {

/** A library class name as a template argument. */
template <std::size_t N>
struct Q7ClassName
{
    constexpr Q7ClassName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

/** One bridged effect: its library class and the class name its row is made of ("@Q7" + name). */
template <class X, Q7ClassName Name>
struct Bridged
{
    using Library = X;
    static constexpr const char* className = Name.text;
};

// The bridged effects whose library class exists, one line each: the bridge family
// attaches their creators and the conformance suite checks every one. A library
// class that lands adds its line here (with its include) and marks its row of the
// module table built(...); the other "@Q7" rows stay pending.
using BuiltBridgedEffects = std::tuple<
    Bridged<Fenn::Q7M::AmpSimulator, "AmpSimulator">,
    Bridged<Fenn::Q7M::AutoTune, "AutoTune">,
    Bridged<Fenn::Q7M::Chorus, "Chorus">,
    Bridged<Fenn::Q7M::Compressor, "Compressor">,
    Bridged<Fenn::Q7M::DJDelay, "DJDelay">,
    Bridged<Fenn::Q7M::DattorroReverb, "DattorroReverb">,
    Bridged<Fenn::Q7M::DattorroReverbSimplified, "DattorroReverbSimplified">,
    Bridged<Fenn::Q7M::DeEsser, "DeEsser">,
    Bridged<Fenn::Q7M::Decimator, "Decimator">,
    Bridged<Fenn::Q7M::Delay, "Delay">,
    Bridged<Fenn::Q7M::DiffuserDelay, "DiffuserDelay">,
    Bridged<Fenn::Q7M::DiffusorDelayMKII, "DiffusorDelayMKII">,
    Bridged<Fenn::Q7M::DigitalDistortion, "DigitalDistortion">,
    Bridged<Fenn::Q7M::DimensionChorus, "DimensionChorus">,
    Bridged<Fenn::Q7M::DiodeClip, "DiodeClip">,
    Bridged<Fenn::Q7M::Distortion, "Distortion">,
    Bridged<Fenn::Q7M::DoubleVibrato, "DoubleVibrato">,
    Bridged<Fenn::Q7M::Dyn3Compressor, "Dyn3Compressor">,
    Bridged<Fenn::Q7M::DynamicDelay, "DynamicDelay">,
    Bridged<Fenn::Q7M::Enhancer, "Enhancer">,
    Bridged<Fenn::Q7M::Ensemble, "Ensemble">,
    Bridged<Fenn::Q7M::Expander, "Expander">,
    Bridged<Fenn::Q7M::FilterTapDelay, "FilterTapDelay">,
    Bridged<Fenn::Q7M::FinalDelay, "FinalDelay">,
    Bridged<Fenn::Q7M::Flanger, "Flanger">,
    Bridged<Fenn::Q7M::FrequencyShifter, "FrequencyShifter">,
    Bridged<Fenn::Q7M::FuzzWah, "FuzzWah">,
    Bridged<Fenn::Q7M::Gate, "Gate">,
    Bridged<Fenn::Q7M::GrainCloud, "GrainCloud">,
    Bridged<Fenn::Q7M::GraphicEQ, "GraphicEQ">,
    Bridged<Fenn::Q7M::HalfSpeed, "HalfSpeed">,
    Bridged<Fenn::Q7M::HarmonicEQ, "HarmonicEQ">,
    Bridged<Fenn::Q7M::JunoChorus, "JunoChorus">,
    Bridged<Fenn::Q7M::KillEQ, "KillEQ">,
    Bridged<Fenn::Q7M::Maximizer, "Maximizer">,
    Bridged<Fenn::Q7M::MultiChorus, "MultiChorus">,
    Bridged<Fenn::Q7M::MultiTapDelay, "MultiTapDelay">,
    Bridged<Fenn::Q7M::NoiseGate, "NoiseGate">,
    Bridged<Fenn::Q7M::ParametricEQ, "ParametricEQ">,
    Bridged<Fenn::Q7M::Phaser, "Phaser">,
    Bridged<Fenn::Q7M::PitchShift, "PitchShift">,
    Bridged<Fenn::Q7M::PitchShifter, "PitchShifter">,
    Bridged<Fenn::Q7M::ProfiledDistortion, "ProfiledDistortion">,
    Bridged<Fenn::Q7M::ProfiledEQ, "ProfiledEQ">,
    Bridged<Fenn::Q7M::Pumper, "Pumper">,
    Bridged<Fenn::Q7M::RotarySpeaker, "RotarySpeaker">,
    Bridged<Fenn::Q7M::SafetyLimiter, "SafetyLimiter">,
    Bridged<Fenn::Q7M::Spectral, "Spectral">,
    Bridged<Fenn::Q7M::StereoPanTrim, "StereoPanTrim">,
    Bridged<Fenn::Q7M::StereoWidth, "StereoWidth">,
    Bridged<Fenn::Q7M::Stutter, "Stutter">,
    Bridged<Fenn::Q7M::TalkBox, "TalkBox">,
    Bridged<Fenn::Q7M::TapeDelay, "TapeDelay">,
    Bridged<Fenn::Q7M::ThreeBandEQ, "ThreeBandEQ">,
    Bridged<Fenn::Q7M::TimbraMKII, "TimbraMKII">,
    Bridged<Fenn::Q7M::Transient, "Transient">,
    Bridged<Fenn::Q7M::TubeDrive, "TubeDrive">,
    Bridged<Fenn::Q7M::ValveDelay, "ValveDelay">,
    Bridged<Fenn::Q7M::VintageChorus, "VintageChorus">,
    Bridged<Fenn::Q7M::VintageFilter, "VintageFilter">,
    Bridged<Fenn::Q7M::VintageFlanger, "VintageFlanger">,
    Bridged<Fenn::Q7M::VintagePhaser, "VintagePhaser">,
    Bridged<Fenn::Q7M::VintageTremolo, "VintageTremolo">,
    Bridged<Fenn::Q7M::Vinyl, "Vinyl">,
    Bridged<Fenn::Q7M::VinylNoise, "VinylNoise">,
    Bridged<Fenn::Q7M::VocalDoubler, "VocalDoubler">,
    Bridged<Fenn::Q7M::VocalHarmonizer, "VocalHarmonizer">,
    Bridged<Fenn::Q7M::Vocoder, "Vocoder">,
    Bridged<Fenn::Q7M::VolumeMods, "VolumeMods">,
    Bridged<Fenn::Q7M::Zest, "Zest">>;

} // namespace Znt
