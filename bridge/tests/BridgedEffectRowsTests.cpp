// The acceptance table of the bridged effects of the two bridged groups and of the
// members from ValveDelay to VolumeMods: one line per row, what its module shows of
// its library class (parameter count, the labels at named indices) and how it meets
// a host tempo change. A row whose class exists must be on and pass; a row without
// one must be listed as such, so a row left off by mistake fails here.
#include "BridgeFixture.h"

#include "bridge/BridgedEffects.h"
#include "dspblocks/random/RandomState.h"
#include "dspblocks/random/RandomSources.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace BridgeTests;
using namespace Fenn::Q7M;
using Znt::ZntEffect;

namespace {

/** The module index of library parameter p. */
template <class P>
constexpr int param(P p)
{
    // The effect's own parameters come first in a module, so library parameter p sits
    // NumEffectParameters places later. With 5 of them, library parameter 0 is module index 5. The
    // tables below hold module indices made this way, so they can go straight into setParameter
    // and getParameterName.
    return static_cast<int>(ZntEffect::NumEffectParameters) + static_cast<int>(p);
}

/** Whether a module is the bridge's member over X. */
template <class X>
bool memberOf(ZntEffect* module)
{
    // The cast gives null for a module built over any other class, so a row wired to the wrong
    // library class fails even when its labels and count happen to match.
    return dynamic_cast<Znt::ZntQ7Effect<X>*>(module) != nullptr;
}

// A marker for "not checked". It lies outside the 0 to 1 range of the defaults written in the
// rows, so it can be compared exactly and never hides a real one.
constexpr float anyDefault = -1.0f;
constexpr int anyStyle = -1;

/** A module parameter's label, and its default and style where the row fixes them. */
struct Label
{
    // The index counts the effect's own parameters too, so it has to be built with param() and not
    // taken from the library's enum as it is.
    int index;
    const char* name;
    float defaultValue = anyDefault;
    int style = anyStyle;
};

/** A module parameter set before the module plays. */
struct Setting
{
    // render() applies settings in list order, so a later entry for the same index replaces an
    // earlier one. checkRendering relies on this order when it appends the sync switch behind a
    // row's own entries.
    int index;
    float value;
};

/** What a host tempo change does to what the row renders. */
enum class Tempo
{
    // Each value picks its own comparison in checkRendering: two equal runs, two runs that part no
    // earlier than the change, or both of these with the switch first on and then off.
    Ignored,           // the library's tempo call changes nothing that is heard
    Followed,          // a tempo-derived time (loop, beat, echo, rate) takes up the new tempo
    FollowedWhenSynced // only with its sync switch on; with it off the time stays
};

/** One row: its identifier, what its module shows and how it meets the tempo. */
struct Row
{
    // Rows fill this struct by position. One that needs a later member, such as why, must write
    // out those before it, which is where the -1 for an absent sync switch comes from. A new
    // member belongs at the end with a default, or the existing rows shift.
    const char* id;
    int parameters;               // 5 + the library's count of all its parameters
    bool (*isMember)(ZntEffect*); // null: the row has no library class
    std::vector<Label> labels;
    Tempo tempo = Tempo::Ignored;
    std::vector<Setting> audible{}; // what makes the tempo-derived time heard
    int syncSwitch = -1;            // the switch of a row that follows when synced
    const char* why = "";
    double (*heldTime)(ZntEffect&) = nullptr; // a followed time the bridge keeps from being heard
};

/** The beat length half speed's loop is measured in. */
double halfSpeedBeat(ZntEffect& module)
{
    // The cast is unchecked, so this may be called only for a module made from the half speed row,
    // the one row that names it. The value is read from the library object because the rendered
    // sound does not show the new tempo there.
    return static_cast<Znt::ZntQ7Effect<HalfSpeed>&>(module).getLibraryObject().effectiveSamplesPerBeat();
}

// The rows whose library class does not exist: they stay off, their creators answer null.
const std::set<std::string> rowsWithoutClass = {};

// To read a row: @Q7PitchShift has 6 parameters, the effect's 5 plus a single one of its library
// class. A row needs audible settings when its defaults would hide the tempo, as with
// @Q7ValveDelay, whose Mix is 0 by default and would leave its echoes unheard. The order of the
// rows does not matter, but each identifier may appear once.
const Row rows[] = {
    // The first group.
    {"@Q7DimensionChorus",
     11,
     &memberOf<DimensionChorus>,
     {{param(DimensionChorus::Speed), "Speed"}, {param(DimensionChorus::MonoMode), "MonoMode"}}},
    {"@Q7DiodeClip",
     13,
     &memberOf<DiodeClip>,
     {{param(DiodeClip::InHP), "Input HP"}, {param(DiodeClip::Level), "Level"}}},
    {"@Q7Distortion", 14, &memberOf<Distortion>, {{param(Distortion::Mode), "Mode"}, {param(Distortion::Mix), "Mix"}}},
    {"@Q7DJDelay",
     13,
     &memberOf<DJDelay>,
     {{param(DJDelay::Mode), "Mode"}, {param(DJDelay::LPHP), "LP/HP"}, {param(DJDelay::Fader), "Fader"}},
     Tempo::Followed,
     {{param(DJDelay::On), 1.0f}, {param(DJDelay::Depth), 1.0f}},
     -1,
     "its echo time is a note length"},
    {"@Q7DoubleVibrato",
     16,
     &memberOf<DoubleVibrato>,
     {{param(DoubleVibrato::VibDepth), "Pitch Depth"}, {param(DoubleVibrato::VibDepthOffset), "Pitch Depth Offset"}}},
    {"@Q7Dyn3Compressor",
     12,
     &memberOf<Dyn3Compressor>,
     {{param(Dyn3Compressor::Threshold), "Threshold"}, {param(Dyn3Compressor::Mix), "Mix"}}},
    {"@Q7DynamicDelay",
     17,
     &memberOf<DynamicDelay>,
     {{param(DynamicDelay::Mode), "Mode"}, {param(DynamicDelay::Time), "Delay"}, {param(DynamicDelay::Mix), "Mix"}},
     Tempo::FollowedWhenSynced,
     {{param(DynamicDelay::Mix), 1.0f}, {param(DynamicDelay::EnvMix), 0.5f}},
     param(DynamicDelay::Sync),
     "a synced echo time (the envelope leaves the wet level alone)"},
    {"@Q7EconomyReverb",
     13,
     &memberOf<EconomyReverb>,
     {{param(EconomyReverb::PreDelay), "Pre-Delay"},
      {param(EconomyReverb::Time), "Time"},
      {param(EconomyReverb::LowCut), "Low Cut"},
      {param(EconomyReverb::HighCut), "High Cut"},
      {param(EconomyReverb::Damping), "Damping"},
      {param(EconomyReverb::Size), "Size"},
      {param(EconomyReverb::Width), "Width"},
      {param(EconomyReverb::Mix), "Mix"}}},
    {"@Q7Enhancer",
     12,
     &memberOf<Enhancer>,
     {{param(Enhancer::LowGain), "Low Gain"},
      {param(Enhancer::HarmPhase), "Harm. Phase"},
      {param(Enhancer::Output), "Output"}}},
    {"@Q7Ensemble", 11, &memberOf<Ensemble>, {{param(Ensemble::Rate), "Rate"}, {param(Ensemble::Mix), "Mix"}}},
    {"@Q7Expander",
     11,
     &memberOf<Expander>,
     {{param(Expander::Threshold), "Threshold"}, {param(Expander::Output), "Output"}}},
    {"@Q7FilterTapDelay",
     83,
     &memberOf<FilterTapDelay>,
     {{param(FilterTapDelay::Sync), "Sync"},
      {param(FilterTapDelay::MasterDelay), "Delay"},
      {param(FilterTapDelay::Mix), "Mix"},
      {param(FilterTapDelay::tapParameter(0, FilterTapDelay::TapOn)), "Tap 1"},
      {param(FilterTapDelay::tapParameter(7, FilterTapDelay::TapReso)), "Tap 8 Resonance"}},
     Tempo::FollowedWhenSynced,
     {{param(FilterTapDelay::Mix), 1.0f}},
     param(FilterTapDelay::Sync),
     "synced tap times"},
    {"@Q7FinalDelay",
     15,
     &memberOf<FinalDelay>,
     {{param(FinalDelay::Time), "Time"}, {param(FinalDelay::Mix), "Mix"}},
     Tempo::FollowedWhenSynced,
     {{param(FinalDelay::Mix), 1.0f}},
     param(FinalDelay::Sync),
     "a synced echo time"},
    {"@Q7Flanger",
     16,
     &memberOf<Flanger>,
     {{param(Flanger::Trigger), "Trigger"}, {param(Flanger::Mix), "Mix"}},
     Tempo::FollowedWhenSynced,
     {},
     param(Flanger::Sync),
     "a synced sweep rate"},
    {"@Q7TimbraMKII",
     69,
     &memberOf<TimbraMKII>,
     {{param(TimbraMKII::VibOn), "Pitch Mods On"},
      {param(TimbraMKII::GloablLP), "Global Low-Pass"},
      {param(static_cast<int>(TimbraMKII::NumOwnParameters) + DoubleVibrato::VibDepth), "Pitch Depth"},
      {param(TimbraMKII::numParameters - 1), "Timbre Profile"}}},
    {"@Q7FrequencyShifter",
     9,
     &memberOf<FrequencyShifter>,
     {{param(FrequencyShifter::Mode), "Mode"}, {param(FrequencyShifter::Mix), "Mix"}}},
    {"@Q7FuzzWah",
     23,
     &memberOf<FuzzWah>,
     {{param(FuzzWah::Mix), "Mix"}, {param(FuzzWah::ModRate), "Rate"}, {param(FuzzWah::ModDepth), "Depth"}},
     Tempo::Followed,
     {{param(FuzzWah::ModDepth), 0.75f}},
     -1,
     "the wah's LFO runs in note lengths (from the song position at each block, then by the tempo)"},
    {"@Q7Gate", 13, &memberOf<Gate>, {{param(Gate::Thresh), "Threshold"}, {param(Gate::KeyFilter), "Key Filter"}}},
    {"@Q7GrainCloud",
     24,
     &memberOf<GrainCloud>,
     {{param(GrainCloud::RateSync), "Sync"}, {param(GrainCloud::DelaySync), "Sync"}, {param(GrainCloud::Mix), "Mix"}},
     Tempo::Ignored,
     {{param(GrainCloud::DelaySync), 1.0f}, {param(GrainCloud::Delay), 0.5f}},
     -1,
     "the call recomputes its delays, but from milliseconds: nothing of it follows the tempo"},
    {"@Q7GraphicEQ",
     16,
     &memberOf<GraphicEQ>,
     {{param(GraphicEQ::Band31), "31 Hz"}, {param(GraphicEQ::Output), "Output"}}},
    {"@Q7HalfSpeed",
     15,
     &memberOf<HalfSpeed>,
     {{param(HalfSpeed::On), "On"}, {param(HalfSpeed::LoopLength), "LoopLength"}, {param(HalfSpeed::Mix), "Mix"}},
     Tempo::Followed,
     {},
     -1,
     "its loop length is in beats; the loop restarts at song-position boundaries, which the bridge's "
     "stream never moves",
     &halfSpeedBeat},
    {"@Q7HarmonicEQ", 9, &memberOf<HarmonicEQ>, {{param(HarmonicEQ::Mode), "Mode"}, {param(HarmonicEQ::Gain), "Gain"}}},
    {"@Q7Zest", 7, &memberOf<Zest>, {{param(Zest::ZestLow), "Low"}, {param(Zest::ZestHi), "High"}}},
    {"@Q7JunoChorus",
     9,
     &memberOf<JunoChorus>,
     {{param(JunoChorus::Mode1Param), "Chorus I"}, {param(JunoChorus::DryWetMixParam), "Chorus Dry/Wet Mix"}}},
    {"@Q7KillEQ", 15, &memberOf<KillEQ>, {{param(KillEQ::Low), "Low"}, {param(KillEQ::Output), "Output"}}},
    {"@Q7Maximizer",
     11,
     &memberOf<Maximizer>,
     {{param(Maximizer::Threshold), "Threshold"}, {param(Maximizer::LowMono), "LF Mono"}}},

    // The second group.
    {"@Q7ModReverb",
     23,
     &memberOf<ModReverb>,
     {{param(ModReverb::PreDelay), "Pre-Delay"},
      {param(ModReverb::GranularMode), "Granular Mode"},
      {param(ModReverb::DryWetMix), "Dry/Wet Mix"},
      {param(ModReverb::GrainSkew), "Grain Skew"}}},
    {"@Q7MultiChorus",
     13,
     &memberOf<MultiChorus>,
     {{param(MultiChorus::Rate), "Rate"}, {param(MultiChorus::Mode), "Voices"}, {param(MultiChorus::Mix), "Mix"}}},
    {"@Q7MultiTapDelay",
     34,
     &memberOf<MultiTapDelay>,
     {{param(MultiTapDelay::Sync), "Sync"},
      {param(MultiTapDelay::Delay), "Delay"},
      {param(MultiTapDelay::Tap1), "Tap 1"},
      {param(MultiTapDelay::Tap5Pan), "Tap 5 Pan"},
      {param(MultiTapDelay::Preset), "Preset"}},
     Tempo::FollowedWhenSynced,
     {{param(MultiTapDelay::Mix), 1.0f}},
     param(MultiTapDelay::Sync),
     "a synced master time"},
    {"@Q7NoiseGate",
     12,
     &memberOf<NoiseGate>,
     {{param(NoiseGate::Thresh), "Threshold"}, {param(NoiseGate::DenoiseFilterThresh), "Denoise Threshold"}}},
    {"@Q7NonLinearReverb",
     14,
     &memberOf<NonLinearReverb>,
     {{param(NonLinearReverb::DryDelay), "Dry Delay"},
      {param(NonLinearReverb::PreDelay), "Pre-Delay"},
      {param(NonLinearReverb::Time), "Time"},
      {param(NonLinearReverb::Diffusion), "Diffusion"},
      {param(NonLinearReverb::LowCut), "Low Cut"},
      {param(NonLinearReverb::HighCut), "High Cut"},
      {param(NonLinearReverb::Width), "Width"},
      {param(NonLinearReverb::Shape), "Shape"},
      {param(NonLinearReverb::Mix), "Mix"}}},
    {"@Q7ParametricEQ",
     30,
     &memberOf<ParametricEQ>,
     {{param(ParametricEQ::LowCutFreq), "Low Cut Freq"}, {param(ParametricEQ::Gain), "Output"}}},
    {"@Q7Phaser",
     15,
     &memberOf<Phaser>,
     {{param(Phaser::Sync), "Sync"}, {param(Phaser::Mix), "Mix"}},
     Tempo::FollowedWhenSynced,
     {},
     param(Phaser::Sync),
     "a synced sweep rate"},
    {"@Q7PitchShift", 6, &memberOf<PitchShift>, {{param(PitchShift::Shift), "Shift"}}},
    {"@Q7PitchShifter",
     8,
     &memberOf<PitchShifter>,
     {{param(PitchShifter::Shift), "Shift"}, {param(PitchShifter::Mode), "Mode"}, {param(PitchShifter::Mix), "Mix"}}},
    {"@Q7ProfiledDistortion",
     77,
     &memberOf<ProfiledDistortion>,
     {{param(ProfiledDistortion::DistMasterDrive), "Distortion Depth"},
      {param(ProfiledDistortion::DistSmooth), "Distortion Smooth"},
      {param(ProfiledDistortion::DistDepthOffset), "Distortion Depth Offset"}}},
    {"@Q7ProfiledEQ",
     9,
     &memberOf<ProfiledEQ>,
     {{param(ProfiledEQ::EQDepth), "Timbre Depth"}, {param(ProfiledEQ::EQDepthOffset), "Timbre Depth Offset"}}},
    {"@Q7Pumper",
     12,
     &memberOf<Pumper>,
     {{param(Pumper::Depth), "Depth"}, {param(Pumper::Shift), "Trigger Offset"}, {param(Pumper::Speed), "Speed"}},
     Tempo::Followed,
     {},
     -1,
     "its beat length"},
    {"@Q7RotarySpeaker",
     17,
     &memberOf<RotarySpeaker>,
     {{param(RotarySpeaker::Speed), "Speed"},
      {param(RotarySpeaker::Chorus), "Chorus"},
      {param(RotarySpeaker::FlaDepth), "Fla Mix"},
      {param(RotarySpeaker::ChoDepth), "Cho Mix"}}},
    {"@Q7SafetyLimiter",
     7,
     &memberOf<SafetyLimiter>,
     {{param(SafetyLimiter::Attack), "Attack"}, {param(SafetyLimiter::Release), "Release"}}},
    {"@Q7Spectral",
     20,
     &memberOf<Spectral>,
     {{param(Spectral::MinFreq), "Min Freq"}, {param(Spectral::HarmOn), "HarmonizeOn"}}},
    {"@Q7SpringReverb",
     11,
     &memberOf<SpringReverb>,
     {{param(SpringReverb::PreDelay), "Pre Delay"},
      {param(SpringReverb::Time), "Time"},
      {param(SpringReverb::LowCut), "Low Cut"},
      {param(SpringReverb::Diffusion), "Diffusion"},
      {param(SpringReverb::Width), "Width"},
      {param(SpringReverb::Mix), "Mix"}}},
    {"@Q7StereoPanTrim",
     13,
     &memberOf<StereoPanTrim>,
     {{param(StereoPanTrim::LevelL), "Left Level"}, {param(StereoPanTrim::PhaseRR), "R>R Phase"}}},
    {"@Q7StereoReverb",
     23,
     &memberOf<StereoReverb>,
     {{param(StereoReverb::LowCut), "Low Cut"},
      {param(StereoReverb::ErTailMix), "ER/Tail Mix"},
      {param(StereoReverb::ErType), "ER Type"},
      {param(StereoReverb::OutputWidth), "Output Width"}}},
    // Its first four are the inner stereo reverb's, with that reverb's defaults.
    {"@Q7StereoReverbSimplified",
     11,
     &memberOf<StereoReverbSimplified>,
     {{param(StereoReverbSimplified::LowCut), "Low Cut", 0.3f},
      {param(StereoReverbSimplified::Time), "Time", 0.5f},
      {param(StereoReverbSimplified::HighCut), "High Cut", 0.83f},
      {param(StereoReverbSimplified::Mix), "Mix", 0.3f},
      {param(StereoReverbSimplified::Mode), "Mode", 0.0f},
      {param(StereoReverbSimplified::Setup), "Setup", 0.0f}}},
    {"@Q7StereoWidth",
     12,
     &memberOf<StereoWidth>,
     {{param(StereoWidth::Width), "Width"},
      {param(StereoWidth::Low), "Low"},
      {param(StereoWidth::Mid), "Mid"},
      {param(StereoWidth::High), "High"},
      {param(StereoWidth::Delay), "Delay"},
      {param(StereoWidth::LevelTrim), "Level Trim"},
      {param(StereoWidth::PanTrim), "Pan Trim"}}},
    {"@Q7Stutter",
     15,
     &memberOf<Stutter>,
     {{param(Stutter::IntervalLength), "Interval"}, {param(Stutter::Mix), "Mix"}},
     Tempo::FollowedWhenSynced,
     {},
     param(Stutter::Sync),
     "a synced interval"},
    {"@Q7TalkBox",
     16,
     &memberOf<TalkBox>,
     {{param(TalkBox::Vowel), "Vowel"},
      {param(TalkBox::LfoSync), "LFO Sync"},
      {param(TalkBox::LfoRate), "LFO Rate"},
      {param(TalkBox::Mix), "Mix"}},
     Tempo::FollowedWhenSynced,
     {{param(TalkBox::LfoDepth), 1.0f}},
     param(TalkBox::LfoSync),
     "a synced LFO rate"},
    {"@Q7TapeDelay",
     39,
     &memberOf<TapeDelay>,
     {{param(TapeDelay::Sync), "Sync"},
      {param(TapeDelay::Time), "Delay"},
      {param(TapeDelay::Mix1), "Tap 1 Mix"},
      {param(TapeDelay::Mix4), "Tap 4 Mix"},
      {param(TapeDelay::Preset), "Preset"}},
     Tempo::FollowedWhenSynced,
     {{param(TapeDelay::Mix), 1.0f}},
     param(TapeDelay::Sync),
     "a synced delay and tap times"},
    {"@Q7ThreeBandEQ",
     14,
     &memberOf<ThreeBandEQ>,
     {{param(ThreeBandEQ::LowGain), "Low Gain"}, {param(ThreeBandEQ::MonoMode), "MonoMode"}}},
    {"@Q7Transient",
     16,
     &memberOf<Transient>,
     {{param(Transient::Attack), "Attack"},
      {param(Transient::HPFilterCutoff), "HP Filter"},
      {param(Transient::SustainHPFilterCutoff), "HP Filter"}}},
    {"@Q7TubeDrive",
     9,
     &memberOf<TubeDrive>,
     {{param(TubeDrive::Drive), "Drive"}, {param(TubeDrive::Output), "Output"}}},

    // From ValveDelay to VolumeMods, with the defaults their rows give.
    {"@Q7ValveDelay",
     12,
     &memberOf<ValveDelay>,
     {{param(ValveDelay::Mode), "Ping-Pong", 1.0f, 2},
      {param(ValveDelay::Sync), "Sync", 1.0f, 2},
      {param(ValveDelay::Time), "Delay", 0.44f},
      {param(ValveDelay::Mix), "Mix", 0.0f}},
     Tempo::FollowedWhenSynced,
     {{param(ValveDelay::Mix), 1.0f}},
     param(ValveDelay::Sync),
     "a synced echo time"},
    {"@Q7VintageChorus",
     9,
     &memberOf<VintageChorus>,
     {{param(VintageChorus::Rate), "Rate", 0.5f}, {param(VintageChorus::Feedback), "Feedback", 0.0f}}},
    {"@Q7VintageFilter",
     16,
     &memberOf<VintageFilter>,
     {{param(VintageFilter::Mode), "Mode", 0.0f},
      {param(VintageFilter::LfoRate), "LFO Rate", 0.5f},
      {param(VintageFilter::LfoSync), "LFO Sync", 0.0f, 2},
      {param(VintageFilter::Output), "Output", 1.0f}},
     Tempo::FollowedWhenSynced,
     {{param(VintageFilter::LfoDepth), 1.0f}},
     param(VintageFilter::LfoSync),
     "a synced LFO rate"},
    {"@Q7VintageFlanger",
     10,
     &memberOf<VintageFlanger>,
     {{param(VintageFlanger::Rate), "Rate", 0.5f},
      {param(VintageFlanger::Feedback), "Feedback", 0.5f},
      {param(VintageFlanger::Mix), "Mix", 0.5f}}},
    {"@Q7VintagePhaser",
     12,
     &memberOf<VintagePhaser>,
     {{param(VintagePhaser::Rate), "Rate", 0.5f},
      {param(VintagePhaser::Offset), "Offset", 0.5f},
      {param(VintagePhaser::OffsetType), "Offset Type", 0.0f},
      {param(VintagePhaser::Model), "Model", 0.67f},
      {param(VintagePhaser::Mix), "Mix", 0.5f}}},
    {"@Q7VintageTremolo",
     11,
     &memberOf<VintageTremolo>,
     {{param(VintageTremolo::Depth), "Depth", 0.75f},
      {param(VintageTremolo::Sync), "Sync", 0.0f},
      {param(VintageTremolo::Rate), "Rate", 0.78f},
      {param(VintageTremolo::Mode), "Mode", 0.0f}},
     Tempo::FollowedWhenSynced,
     {{param(VintageTremolo::Shape), 0.0f}},
     param(VintageTremolo::Sync),
     "a synced rate (a sine: the square's edges stay where the song position puts them)"},
    {"@Q7Vinyl",
     16,
     &memberOf<Vinyl>,
     {{param(Vinyl::Drive), "Drive", 0.0f},
      {param(Vinyl::Wide), "Wide", 1.0f, 2},
      {param(Vinyl::Release), "Release", 0.667f}}},
    {"@Q7VinylNoise",
     19,
     &memberOf<VinylNoise>,
     {{param(VinylNoise::NoiseDepth), "Vinyl Depth", 0.0f},
      {param(VinylNoise::NoiseDepthOffset), "Vinyl Depth Offset", 1.0f}}},
    {"@Q7VocalDoubler",
     12,
     &memberOf<VocalDoubler>,
     {{param(VocalDoubler::VoiceNum), "Voices", 0.5f},
      {param(VocalDoubler::Delay), "Timing Vari", 0.28f},
      {param(VocalDoubler::DoubVol), "Doubler Vol", 0.7071f}}},
    {"@Q7VocalHarmonizer",
     51,
     &memberOf<VocalHarmonizer>,
     {{param(VocalHarmonizer::Range), "Voice Range", 0.5f},
      {param(VocalHarmonizer::Sync), "Delay Sync", 1.0f, 2},
      {param(VocalHarmonizer::On1), "On 1", 1.0f, 2},
      {param(VocalHarmonizer::Note1 + 2), "Note 3", 0.72f},
      {param(VocalHarmonizer::Pan1 + 1), "Pan 2", 1.0f},
      {param(VocalHarmonizer::EQOn), "EQ On", 0.0f, 2},
      {param(VocalHarmonizer::EQLowF), "EQ Low Freq", 0.5f}},
     Tempo::FollowedWhenSynced,
     {{param(VocalHarmonizer::Delay1), 0.5f},
      {param(VocalHarmonizer::Delay1 + 1), 0.5f},
      {param(VocalHarmonizer::Delay1 + 2), 0.5f},
      {param(VocalHarmonizer::Delay1 + 3), 0.5f}},
     param(VocalHarmonizer::Sync),
     "synced voice delays"},
    {"@Q7Vocoder",
     20,
     &memberOf<Vocoder>,
     {{param(Vocoder::Modulator), "Modulator", 0.0f},
      {param(Vocoder::Mode), "Mode", 1.0f},
      {param(Vocoder::CarMix), "Carrier Mix", 0.0f}}},
    {"@Q7VolumeMods",
     15,
     &memberOf<VolumeMods>,
     {{param(VolumeMods::VolDepth), "Volume Depth", 0.0f},
      {param(VolumeMods::VolDepthOffset), "Volume Depth Offset", 1.0f}}},
};

// A forgotten or doubled line stops the build here. A line that replaces another by mistake keeps
// the count, and the test over all rows catches that as a repeated identifier.
static_assert(std::size(rows) == 26 + 26 + 12, "one line per row of the three groups");

constexpr int blockSize = 32; // the test project's control block
constexpr float rate = 44100.0f;
// The division drops the remainder: 44100 / 32 gives 1378 blocks, or 44096 samples, so a "second"
// in these tests is four samples short of a real one.
constexpr int blocksPerSecond = static_cast<int>(rate) / blockSize;

/** What one run of a row rendered. */
struct Rendering
{
    // Each block adds 32 left samples and then 32 right ones. firstDifferentBlock depends on this
    // layout when it divides a sample index by 64.
    std::vector<float> output; // left and right of every block, one after the other
    // Stays empty for a row without a heldTime function.
    std::vector<double> held;  // the row's held time after every block's tick
    std::size_t allocations = 0;
    bool finite = true;
};

/** How a run goes. */
struct RunPlan
{
    // The defaults describe a steady run: three seconds at 120 BPM, with no tempo change, since no
    // block has the number -1, and with Dry/Wet left alone. checkRendering fills plans by
    // position, so the order of the members matters.
    std::vector<Setting> settings;
    int blocks = 3 * blocksPerSecond;
    int tempoChangeBlock = -1; // the host moves from 120 to 90 BPM before this block's tick
    bool dryWetMoves = false;  // Dry/Wet toggles between 0 and 1 every 64 blocks
};

/** The descriptor a module's library object gives for a module parameter. */
template <class X>
const kxParameterInfo* descriptorOf(ZntEffect& module, int index)
{
    // This undoes param(): module index 5 becomes library parameter 0. The cast is unchecked, so X
    // must be the class the module was built over. The pointer is returned as the library object
    // gave it, which lets a test see whether a later request changes what it points to.
    return static_cast<Znt::ZntQ7Effect<X>&>(module).getLibraryObject().getParameterInfo(
        index - static_cast<int>(ZntEffect::NumEffectParameters));
}

/** A descriptor that follows another parameter of its library object. */
struct Following
{
    // switchIndex and followed are both module indices. off and on are the switch values between
    // which the display or the range of the followed parameter must differ.
    const char* id;
    const kxParameterInfo* (*descriptor)(ZntEffect&, int);
    int switchIndex;
    float off;
    float on;
    int followed;
    const char* why;
};

// Each line pairs one switch with one parameter that follows it, so a switch with two followers
// has two lines, as Mode of @Q7DJDelay does. The identifier and the class given to descriptorOf
// must agree, because descriptorOf does not check the module's type.
const Following followingDescriptors[] = {
    {"@Q7DJDelay", &descriptorOf<DJDelay>, param(DJDelay::Mode), 0.0f, 1.0f, param(DJDelay::Param1),
     "the time menu of the mode"},
    {"@Q7DJDelay", &descriptorOf<DJDelay>, param(DJDelay::Mode), 0.0f, 1.0f, param(DJDelay::Depth),
     "no depth in the TR modes"},
    {"@Q7DynamicDelay", &descriptorOf<DynamicDelay>, param(DynamicDelay::Sync), 0.0f, 1.0f, param(DynamicDelay::Time),
     "note divisions with Sync"},
    {"@Q7FilterTapDelay", &descriptorOf<FilterTapDelay>, param(FilterTapDelay::Sync), 0.0f, 1.0f,
     param(FilterTapDelay::MasterDelay), "note divisions with Sync"},
    {"@Q7FilterTapDelay", &descriptorOf<FilterTapDelay>, param(FilterTapDelay::Sync), 0.0f, 1.0f,
     param(FilterTapDelay::FeedbackDelay), "note divisions with Sync"},
    {"@Q7FilterTapDelay", &descriptorOf<FilterTapDelay>, param(FilterTapDelay::ModMode), 0.0f, 1.0f,
     param(FilterTapDelay::ModDepth), "semitones in the Pitch mode"},
    {"@Q7FinalDelay", &descriptorOf<FinalDelay>, param(FinalDelay::Sync), 0.0f, 1.0f, param(FinalDelay::Time),
     "note divisions with Sync"},
    {"@Q7Flanger", &descriptorOf<Flanger>, param(Flanger::Sync), 0.0f, 1.0f, param(Flanger::Rate),
     "note divisions with Sync"},
    {"@Q7FuzzWah", &descriptorOf<FuzzWah>, param(FuzzWah::ModMode), 0.0f, 1.0f, param(FuzzWah::ModRate),
     "a speed for the envelope"},
    {"@Q7MultiTapDelay", &descriptorOf<MultiTapDelay>, param(MultiTapDelay::Sync), 0.0f, 1.0f,
     param(MultiTapDelay::Delay), "note divisions with Sync"},
    {"@Q7ParametricEQ", &descriptorOf<ParametricEQ>, param(ParametricEQ::LowType), 0.0f, 1.0f,
     param(ParametricEQ::LowGain), "a bell's wider range"},
    {"@Q7ParametricEQ", &descriptorOf<ParametricEQ>, param(ParametricEQ::LowType), 0.0f, 1.0f,
     param(ParametricEQ::LowQ), "a bell's wider range"},
    {"@Q7ParametricEQ", &descriptorOf<ParametricEQ>, param(ParametricEQ::HighType), 0.0f, 1.0f,
     param(ParametricEQ::HighGain), "a bell's wider range"},
    {"@Q7ParametricEQ", &descriptorOf<ParametricEQ>, param(ParametricEQ::HighType), 0.0f, 1.0f,
     param(ParametricEQ::HighQ), "a bell's wider range"},
    {"@Q7Phaser", &descriptorOf<Phaser>, param(Phaser::Sync), 0.0f, 1.0f, param(Phaser::Rate),
     "note divisions with Sync"},
    {"@Q7Spectral", &descriptorOf<Spectral>, param(Spectral::Sync), 0.0f, 1.0f, param(Spectral::Rate),
     "note divisions with Sync"},
    {"@Q7Stutter", &descriptorOf<Stutter>, param(Stutter::Sync), 0.0f, 1.0f, param(Stutter::IntervalLength),
     "note lengths with Sync"},
    {"@Q7TalkBox", &descriptorOf<TalkBox>, param(TalkBox::LfoSync), 0.0f, 1.0f, param(TalkBox::LfoRate),
     "note divisions with LFO Sync"},
    {"@Q7TapeDelay", &descriptorOf<TapeDelay>, param(TapeDelay::Sync), 0.0f, 1.0f, param(TapeDelay::Time),
     "note divisions with Sync"},
    {"@Q7ValveDelay", &descriptorOf<ValveDelay>, param(ValveDelay::Sync), 0.0f, 1.0f, param(ValveDelay::Time),
     "note divisions with Sync"},
    {"@Q7VintageFilter", &descriptorOf<VintageFilter>, param(VintageFilter::LfoSync), 0.0f, 1.0f,
     param(VintageFilter::LfoRate), "note divisions with LFO Sync"},
    {"@Q7VintagePhaser", &descriptorOf<VintagePhaser>, param(VintagePhaser::OffsetType), 0.0f, 1.0f,
     param(VintagePhaser::Offset), "a share of the rate instead of degrees"},
    {"@Q7VintageTremolo", &descriptorOf<VintageTremolo>, param(VintageTremolo::Sync), 0.0f, 1.0f,
     param(VintageTremolo::Rate), "note divisions with Sync"},
    {"@Q7VocalHarmonizer", &descriptorOf<VocalHarmonizer>, param(VocalHarmonizer::Mode1), 0.0f, 1.0f,
     param(VocalHarmonizer::Note1), "a fixed note instead of a scale step"},
    {"@Q7VocalHarmonizer", &descriptorOf<VocalHarmonizer>, param(VocalHarmonizer::Sync), 0.0f, 1.0f,
     param(VocalHarmonizer::Delay1), "note divisions with Delay Sync"},
};

// Runs of fresh modules of a row over the same noise, the library's random sources
// and the engine's shared generator restarted each time, so two runs differ only by
// what the plan changes.
class BridgedRowsTest : public BridgeTest
{
protected:
    // Builds a module for the row, plays noise through it block by block and keeps everything the
    // comparisons need. If no module can be made, the failure is recorded and an empty Rendering
    // comes back. Comparing an empty one finds no difference, so the recorded failure is what
    // tells the two situations apart.
    Rendering render(const Row& row, const RunPlan& plan)
    {
        Rendering run;
        // An earlier run may have left the host tempo at 90, and without this reset the next one
        // would start there. The inverse is a separate member and has to be set along with the
        // tempo.
        timing.tempo = 120.0f;
        timing.inverseTempo = 1.0f / 120.0f;
        timing.hasHostTempo = false;
        // Two generators are restarted here, because a row may draw from either. If one carried on
        // from the last run, two runs of the same plan could differ for a reason that has nothing
        // to do with the plan.
        seedThreadRandom(0x2545F491u);
        Tamber::randomState.store(Tamber::randomSeed);

        auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
        Owned<ZntEffect> module(effects->createPlugin(row.id, instrument.get(), "Row"));
        // Checked before any use, since a creator may answer null. The failure names the row, and
        // the return keeps the lines below from using a null module.
        if (module == nullptr)
        {
            ADD_FAILURE() << row.id << " makes no module";
            return run;
        }
        // No rack holds this module, so the test itself starts it and gives it its default
        // processing level, before play() starts the voice.
        module->start();
        module->setProcessingLevel(module->getDefaultProcessingLevel());
        // Set before play(), so the library gets these values with the voice start and the first
        // block already renders with them.
        for (const Setting& s : plan.settings)
            module->setParameter(s.index, s.value);
        play(*module);

        // Room for the whole run is reserved up front, so the inserts in the loop do not allocate
        // and are not counted against the module. A ten second run takes 13780 x 2 x 32 = 881920
        // floats.
        run.output.reserve(static_cast<std::size_t>(plan.blocks) * 2 * blockSize);
        run.held.reserve(static_cast<std::size_t>(plan.blocks));
        std::uint64_t noise = 0x5DEECE66Du;
        // Counting starts only here, after the module has been built and its voice started, both
        // of which may allocate. From this point to the end of the loop each allocation counts as
        // one made while rendering.
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < plan.blocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // The state moves on once per channel, so left and right carry different noise. It
                // starts from the same number in each run, so all runs receive the same input.
                noise = Tamber::nextRandomState(noise);
                left[i] = 0.5f * Tamber::bipolarOf(Tamber::randomBitsOf(noise));
                noise = Tamber::nextRandomState(noise);
                right[i] = 0.5f * Tamber::bipolarOf(Tamber::randomBitsOf(noise));
            }
            // Dry/Wet is 0 from block 0, 1 from block 64, 0 again from block 128 and so on. It is
            // set before the tick, so that a module which did pass it on would do so in this very
            // block.
            if (plan.dryWetMoves && block % 64 == 0)
                module->setParameter(ZntEffect::DryWet, (block / 64) % 2 == 0 ? 0.0f : 1.0f);
            // The tempo is set ahead of the tick, so the tick of this same block delivers it. The
            // checks on the change block depend on that: a block earlier would be too soon, and a
            // held time must change at exactly this one.
            if (block == plan.tempoChangeBlock)
                setHostTempo(90.0f);
            module->controlBlockTick();
            // Ends the tick and with it the mark of a new host tempo. Left up, the mark would make
            // each later tick announce the tempo again.
            endControlTick();
            // Read between the tick and the render, so entry i is the time that block i is
            // rendered with.
            if (row.heldTime != nullptr)
                run.held.push_back(row.heldTime(*module));
            module->renderReplacing(channels, channels, 0, blockSize);
            // Once false, the flag stays false: a single NaN or infinity anywhere in the run is
            // enough, even if later blocks recover.
            for (int i = 0; i < blockSize; ++i)
                run.finite = run.finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            run.output.insert(run.output.end(), left, left + blockSize);
            run.output.insert(run.output.end(), right, right + blockSize);
        }
        run.allocations = counter.allocations();
        return run;
    }

    /** The first block at which two runs part, or -1 when the shorter one never does. */
    static int firstDifferentBlock(const Rendering& a, const Rendering& b)
    {
        // Only the part both runs have is compared. A three second run against a ten second one
        // covers 4134 blocks, and what the longer run does afterwards is not looked at.
        const std::size_t n = std::min(a.output.size(), b.output.size());
        // Samples are compared exactly, which works because two runs with equal input and settings
        // repeat the same arithmetic. A NaN differs from everything, itself included, so it counts
        // as a difference. Sample 44100 of the list lies in block 44100 / 64 = 689.
        for (std::size_t i = 0; i < n; ++i)
            if (a.output[i] != b.output[i])
                return static_cast<int>(i / (2 * blockSize));
        return -1;
    }

    /** The first block after whose tick the held times of two runs part, or -1. */
    static int firstDifferentHeldTime(const Rendering& a, const Rendering& b)
    {
        // If either run kept no held times, nothing is compared and the answer is -1.
        const std::size_t n = std::min(a.held.size(), b.held.size());
        for (std::size_t i = 0; i < n; ++i)
            if (a.held[i] != b.held[i])
                return static_cast<int>(i);
        return -1;
    }

    /** The row's rendering of noise and its answer to a host tempo change. */
    void checkRendering(const Row& row)
    {
        // Half of 1378 is block 689, well inside the three seconds that the comparisons cover.
        // That leaves 3445 blocks in which a new tempo can become audible.
        const int change = blocksPerSecond / 2;
        const RunPlan steady{row.audible};
        // The reference leaves a sync switch at its default. For rows that follow only when synced
        // it therefore serves the Dry/Wet check alone, and the tempo checks make their own pairs.
        const Rendering reference = render(row, steady);

        // Ten seconds of noise, the host tempo moving half a second in.
        RunPlan moved{row.audible, 10 * blocksPerSecond, change};
        // With the switch off the tempo would have no audible effect, and the long run would miss
        // the path in which a synced time is recomputed. That path has to be free of allocations
        // as well.
        if (row.tempo == Tempo::FollowedWhenSynced)
            moved.settings.push_back({row.syncSwitch, 1.0f});
        const Rendering tempo = render(row, moved);
        EXPECT_EQ(tempo.allocations, 0u) << "rendering allocates nothing, the tempo change included";
        EXPECT_TRUE(tempo.finite);

        // The plan has the same settings and length as the reference and no tempo change, so the
        // moving Dry/Wet is the only difference and all blocks are compared.
        const RunPlan wet{row.audible, steady.blocks, -1, true};
        EXPECT_EQ(firstDifferentBlock(reference, render(row, wet)), -1) << "Dry/Wet never reaches the library object";

        switch (row.tempo)
        {
        case Tempo::Ignored:
            // Being equal over all the shared blocks is a strict demand: one sample that moves
            // after the change is a failure, however small the difference.
            EXPECT_EQ(firstDifferentBlock(reference, tempo), -1) << "a tempo change is not heard: " << row.why;
            break;
        case Tempo::Followed:
        {
            if (row.heldTime != nullptr)
            {
                // The block must match exactly here. The held time is read right after the tick
                // that delivers the tempo, so there is no delay to allow for, as there is with
                // audio. The break leaves the whole switch, and the rendered sound is not compared
                // for such a row.
                EXPECT_EQ(firstDifferentHeldTime(reference, tempo), change)
                    << "the time takes up the new tempo at the next tick: " << row.why;
                break;
            }
            const int parted = firstDifferentBlock(reference, tempo);
            // The sound may part later than the change, for instance when the next echo is due.
            // Here -1 is let through, so that runs which never part fail only the next check and
            // its message.
            EXPECT_TRUE(parted == -1 || parted >= change) << "the runs are the same up to the tempo change";
            EXPECT_NE(parted, -1) << "the new tempo is heard without a parameter change: " << row.why;
            break;
        }
        case Tempo::FollowedWhenSynced:
        {
            // The steady partner needs its switch on as well. For a row whose sync is off by
            // default, such as @Q7VintageTremolo, the reference could part from the moved run as
            // early as the first block.
            RunPlan synced{row.audible};
            synced.settings.push_back({row.syncSwitch, 1.0f});
            const int parted = firstDifferentBlock(render(row, synced), tempo);
            EXPECT_TRUE(parted == -1 || parted >= change) << "the runs are the same up to the tempo change";
            EXPECT_NE(parted, -1) << "with its sync on the new tempo is heard: " << row.why;

            // Off is written out, since some rows have their sync on by default, @Q7ValveDelay
            // among them. The two plans differ in the tempo change alone, so any difference
            // between the runs means the time followed the tempo without sync.
            RunPlan free{row.audible};
            free.settings.push_back({row.syncSwitch, 0.0f});
            RunPlan freeMoved = free;
            freeMoved.tempoChangeBlock = change;
            EXPECT_EQ(firstDifferentBlock(render(row, free), render(row, freeMoved)), -1)
                << "with its sync off the time stays: " << row.why;
            break;
        }
        }
    }
};

} // namespace

TEST_F(BridgedRowsTest, EveryRowWithAClassIsOnAndShowsItsLibrarysParametersTheOthersAreListed)
{
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    std::set<std::string> seen;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        // insert() reports false in second when the identifier is already there, so a repeated
        // line is named here, where the check on the number of rows could not point at it.
        EXPECT_TRUE(seen.insert(row.id).second) << "one line per row";
        const Znt::ModuleTableRow* tableRow = Znt::findModuleRow(row.id);
        // The row is dereferenced below, so an identifier that the module table does not know ends
        // the test here.
        ASSERT_NE(tableRow, nullptr);
        Owned<ZntEffect> module(effects->createPlugin(row.id, instrument.get(), "Row"));
        // A row may be entered before its library class exists: its isMember is null, its
        // identifier goes into rowsWithoutClass, and both the factory and the creator must then
        // agree that there is no module. Once the class exists, the identifier has to leave the
        // set again, or the check after this branch fails.
        if (row.isMember == nullptr)
        {
            EXPECT_EQ(rowsWithoutClass.count(row.id), 1u) << "a row without a class is listed as such";
            EXPECT_FALSE(Znt::PluginFactory::getInstance()->hasCreator(*tableRow));
            EXPECT_EQ(module, nullptr) << "its creator answers null";
            continue;
        }
        EXPECT_EQ(rowsWithoutClass.count(row.id), 0u);
        EXPECT_TRUE(Znt::PluginFactory::getInstance()->hasCreator(*tableRow)) << "its class exists: the row is on";
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(row.isMember(module.get())) << "the bridge's member over the row's class";
        EXPECT_EQ(module->getNumParameters(), row.parameters);
        for (const Label& label : row.labels)
        {
            // The label's index is added to the trace because two parameters of one row may share
            // a name, as the two "HP Filter" entries of @Q7Transient do.
            SCOPED_TRACE(label.index);
            EXPECT_EQ(module->getParameterName(label.index), label.name);
            if (label.defaultValue != anyDefault)
            {
                // The tolerance allows for defaults rounded in the table. A default of two thirds
                // written as 0.667 is off by 0.00033 and passes, while a difference of 0.001
                // fails.
                EXPECT_NEAR(module->getParameterDefaultValue(label.index), label.defaultValue, 5e-4f);
            }
            if (label.style != anyStyle)
            {
                EXPECT_EQ(module->getParameterStyle(label.index), label.style);
            }
        }
        // Indices start at 0, so row.parameters is the first one past the end. Together with the
        // check of the count this shows that names stop where the count says they do.
        EXPECT_EQ(module->getParameterName(row.parameters), "???") << "nothing beyond the library's count";
    }
    // Counts the rows that do have a class: all the identifiers seen, less the listed ones.
    EXPECT_EQ(seen.size() - rowsWithoutClass.size(), 64u);
}

TEST_F(BridgedRowsTest, EveryRowThatIsOnRendersNoiseWithoutAllocatingAndMeetsTheTempoAsItsClassDoes)
{
    // A row takes three runs, or six if it follows the tempo only when synced. checkRendering uses
    // checks that do not end the test, so one failing row does not keep the rows after it from
    // being tried.
    for (const Row& row : rows)
    {
        if (row.isMember == nullptr)
            continue;
        SCOPED_TRACE(row.id);
        checkRendering(row);
    }
}

TEST_F(BridgedRowsTest, AFollowingDescriptorIsItsModulesOwnAndFollowsOnceTheLibraryObjectHearsTheSwitch)
{
    for (const Following& f : followingDescriptors)
    {
        SCOPED_TRACE(std::string(f.id) + " " + f.why);
        // Two modules of the same class stand side by side, because a descriptor shared between
        // library objects goes unnoticed as long as only one of them exists.
        ZntEffect* a = rack->addPlugin(f.id, "A");
        ZntEffect* b = rack->addPlugin(f.id, "B");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        play(*a);
        play(*b);
        // The two switches are set opposite ways, and the following blocks carry them to the
        // library objects. Until then the descriptors would still show the state from before.
        a->setParameter(f.switchIndex, f.on);
        b->setParameter(f.switchIndex, f.off);
        renderBlock(*a);
        renderBlock(*b);
        // What one library object handed out stays as it was while the other is asked.
        const kxParameterInfo* held = f.descriptor(*a, f.followed);
        ASSERT_NE(held, nullptr);
        // The type is copied while held still shows module a's way. Comparing it after b has been
        // asked reveals a rewrite behind the same pointer, which comparing the pointers would not.
        const kxParameterType* heldType = held->type;
        // The result is not needed. Asking b, with its switch the other way, is what would
        // overwrite a shared descriptor.
        f.descriptor(*b, f.followed);
        b->getParameterDisplay(f.followed, 0.3f);
        EXPECT_EQ(held->type, heldType) << "asking one module rewrote a descriptor the other reads";

        const std::string onText = a->getParameterDisplay(f.followed, 0.3f);
        const auto onRange = a->getParameterRange(f.followed);
        const std::string offText = b->getParameterDisplay(f.followed, 0.3f);
        const auto offRange = b->getParameterRange(f.followed);
        // Either difference is enough: a switch may change the text shown for the same 0.3, the
        // range behind it, or both.
        EXPECT_TRUE(onText != offText || onRange != offRange) << onText << " | " << offText;
        EXPECT_EQ(a->getParameterDisplay(f.followed, 0.3f), onText) << "asking the other module changed nothing here";
        for (ZntEffect* module : {a, b})
        {
            // The comparison is between texts, not values, because a display rounds. The value
            // parsed back may differ slightly from 0.3, but it must show as the same text.
            const std::string shown = module->getParameterDisplay(f.followed, 0.3f);
            EXPECT_EQ(module->getParameterDisplay(f.followed, module->parseParameterValue(f.followed, shown)), shown)
                << "the text parses by the type it is shown with";
        }

        // Swapped: each shows the other's way once its library object has heard the switch.
        a->setParameter(f.switchIndex, f.off);
        b->setParameter(f.switchIndex, f.on);
        // setParameter alone must not change the display. The descriptor answers from what the
        // library object knows, and that is still the old switch until a block has been rendered.
        EXPECT_EQ(a->getParameterDisplay(f.followed, 0.3f), onText) << "not before its library object hears it";
        renderBlock(*a);
        renderBlock(*b);
        // After the swap each module is compared with the texts and ranges recorded from the
        // other. This shows that the result depends only on the switch, and not on which module
        // was made or asked first.
        EXPECT_EQ(a->getParameterDisplay(f.followed, 0.3f), offText);
        EXPECT_EQ(a->getParameterRange(f.followed), offRange);
        EXPECT_EQ(b->getParameterDisplay(f.followed, 0.3f), onText);
        EXPECT_EQ(b->getParameterRange(f.followed), onRange);
        // The modules are destroyed while the rack still lists them, and only then is the rack
        // replaced. The next line of the table starts with an empty one and can use the names A
        // and B again.
        rack->forEach([](ZntEffect* module) { module->destroy(); });
        rack = std::make_unique<Znt::EffectsStack>(instrument.get(), nullptr);
    }
}

TEST_F(BridgedRowsTest, TheTapeDelaysTapLevelsShowAndParseDecibels)
{
    // Fixes the module numbers of the first and last tap level at compile time, so a reordered
    // library enum stops the build. Index 20 is library parameter 15 behind the effect's 5.
    static_assert(param(TapeDelay::Mix1) == 20 && param(TapeDelay::Mix4) == 35);
    ZntEffect* tape = rack->addPlugin("@Q7TapeDelay", "Tape");
    ASSERT_NE(tape, nullptr);
    for (const int index :
         {param(TapeDelay::Mix1), param(TapeDelay::Mix2), param(TapeDelay::Mix3), param(TapeDelay::Mix4)})
    {
        SCOPED_TRACE(index);
        // The level is looked at without playing the module: showing and parsing a value need no
        // voice.
        const std::string shown = tape->getParameterDisplay(index, 0.8f);
        EXPECT_NE(shown.find(" dB"), std::string::npos) << shown;
        // The text is given without a unit and comes back with one decimal and " dB", so this
        // covers both the parsing of a bare number and the form of the display.
        EXPECT_EQ(tape->getParameterDisplay(index, tape->parseParameterValue(index, "-6")), "-6.0 dB");
        EXPECT_EQ(tape->getParameterDisplay(index, tape->parseParameterValue(index, shown)), shown);
    }
}

TEST_F(BridgedRowsTest, TheVintageFlangersFeedbackPassesUnityNearTheTopOfItsRange)
{
    // The cast is needed to reach the library object, whose feedback factor is not visible through
    // the effect's parameters. A null from either addPlugin or the cast ends the test at the next
    // line.
    auto* flanger = dynamic_cast<Znt::ZntQ7Effect<VintageFlanger>*>(rack->addPlugin("@Q7VintageFlanger", "Flanger"));
    ASSERT_NE(flanger, nullptr);
    play(*flanger);
    // The factors follow from two formulas: 1.1 x 0.5 = 0.55 and 1.1 x 0.91 = 1.001 on the lower
    // part, and 1 + 1.5 x 0.09 = 1.135 at the top. At 0.91 the upper formula would give 1.0, and
    // the tolerance of 1e-5 is small enough to tell the two apart.
    const struct
    {
        float feedback;
        float gain;
        const char* why;
    } cases[] = {
        {0.5f, 0.55f, "1.1 x below 0.91"},
        {0.91f, 1.001f, "just past unity at the bend"},
        {1.0f, 1.135f, "1 + 1.5 (x - 0.91) at the top"},
    };
    for (const auto& c : cases)
    {
        flanger->setParameter(param(VintageFlanger::Feedback), c.feedback);
        // One block has to pass before the factor is read, since the new value reaches the library
        // object at the block's tick.
        renderBlock(*flanger);
        EXPECT_NEAR(flanger->getLibraryObject().feedbackFactor(), c.gain, 1e-5f) << c.why;
    }
}

TEST_F(BridgedRowsTest, ThePitchShifterCompletesAModeChangeThroughItsIdleCalls)
{
    auto* shifter = dynamic_cast<Znt::ZntQ7Effect<PitchShifter>*>(rack->addPlugin("@Q7PitchShifter", "Shifter"));
    ASSERT_NE(shifter, nullptr);
    play(*shifter);
    const PitchShifter& library = shifter->getLibraryObject();
    // The length in the starting mode is kept, to show below that rendering alone does not change
    // the buffer.
    const auto vocal = library.bufferLength();
    shifter->setParameter(param(PitchShifter::Mode), 0.5f);
    // These 100 blocks are 3200 frames, about 73 ms, enough for the fade-out to finish. No idle
    // call is made in between, so the mode change has to stop halfway.
    for (int block = 0; block < 100; ++block)
        renderBlock(*shifter);
    EXPECT_EQ(library.requestedMode(), PitchShifter::Beats);
    EXPECT_EQ(library.stage(), PitchShifter::Silent) << "faded out, waiting for idle";
    // The buffer still has its old length although the new mode has been requested: the audio path
    // leaves the resizing to the idle calls.
    EXPECT_EQ(library.bufferLength(), vocal);

    // A block is rendered after each idle call, so both sides get their turn as they would in a
    // running host. The number of calls comes from the class itself, so the test keeps up if that
    // constant changes.
    for (int call = 0; call < PitchShifter::idleCallsBeforeConfigure; ++call)
    {
        hub.idle.fire();
        renderBlock(*shifter);
    }
    // Rendering goes on for another 100 blocks, which gives the sound time to fade in again and
    // the stage time to reach Running.
    for (int block = 0; block < 100; ++block)
        renderBlock(*shifter);
    EXPECT_EQ(library.stage(), PitchShifter::Running);
    EXPECT_EQ(library.appliedMode(), PitchShifter::Beats);
    // A hundredth of the rate, which is 441 at 44100 Hz.
    EXPECT_EQ(library.bufferLength(), static_cast<std::int32_t>(0.01f * rate));
}

TEST_F(BridgedRowsTest, ClearingOnATransportStopSilencesTheValveDelaysEchoes)
{
    // The second pass, with the option off, is the control. Without it, silence after the stop
    // could also mean that the delay had no echoes to clear.
    for (const bool clears : {true, false})
    {
        SCOPED_TRACE(clears);
        ZntEffect* valve = rack->addPlugin("@Q7ValveDelay", clears ? "Clears" : "Rings");
        ASSERT_NE(valve, nullptr);
        ASSERT_TRUE(valve->getSettings()->setState(
            std::string(clears ? R"({"clearOnTransportStop":true})" : R"({"clearOnTransportStop":false})")));
        // Mix is 0 by default, so without this no echo would be heard in either pass. The high
        // feedback keeps the echoes going long enough to be measured after the stop.
        valve->setParameter(param(ValveDelay::Mix), 1.0f);
        valve->setParameter(param(ValveDelay::Feedback), 0.8f);
        play(*valve);
        // A second of signal fills the delay line before the transport stops.
        for (int block = 0; block < blocksPerSecond; ++block)
            renderBlock(*valve);

        valve->transportStopped();
        // Holds the largest absolute sample of both channels over the second after the stop, so
        // one echo anywhere in it is enough to be noticed.
        float echoes = 0.0f;
        for (int block = 0; block < blocksPerSecond; ++block)
        {
            // The buffers are emptied for each block because rendering is in place: the last
            // output would otherwise go back in as input and sound like an echo.
            std::fill_n(left, blockSize, 0.0f);
            std::fill_n(right, blockSize, 0.0f);
            // The tick and the render are called directly here, since renderBlock feeds a signal
            // of its own and this part needs silence at the input.
            valve->controlBlockTick();
            valve->renderReplacing(channels, channels, 0, blockSize);
            for (int i = 0; i < blockSize; ++i)
                echoes = std::max({echoes, std::abs(left[i]), std::abs(right[i])});
        }
        if (clears)
            EXPECT_LT(echoes, 1e-6f) << "the stop cleared the delay line (what is left is the anti-denormal offset)";
        else
            EXPECT_GT(echoes, 0.01f) << "the echoes ring on";
    }
}
