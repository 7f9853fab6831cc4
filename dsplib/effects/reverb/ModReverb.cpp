/*
 * Runs a stereo reverb in which a cloud of grains is laid over the output of an eight-line
 * feedback network. Input passes through a pre-delay ring, a band filter and a diffuser into the
 * network; the levelled network output feeds the grain layer, and a crossfade of the two goes to
 * the dry/wet stage. The grain layer's held feedback stays inside that layer and never re-enters
 * the network. Parameter changes arrive through applyParameter, which either sets a glide's target
 * or hands new settings to a stage. Settings that are kept in samples depend on the rate, so they
 * have to be applied again after the stages are prepared at another one.
 */
#include "dsplib/effects/reverb/ModReverb.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dsplib/effects/reverb/ReverbMixLaw.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeSquared tankPreDelayType("%.1f", "ms", 0.0f, 500.0f);
const kxParameterTypeExp tankPreLowCutType("Hz", nullptr, 20.0f, 2000.0f);
const kxParameterTypeExp tankPreHighCutType("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypeSec tankDecayType(0.3f, 30.0f);
const kxParameterTypeString tankGranularModeType("Once|Infinite", -1);
const kxParameterTypeExp tankModSpeedType("Hz", "%.2f", 0.05f, 5.0f);
const kxParameterTypeSec tankGrainLengthType(0.01f, 0.5f);
const kxParameterTypeFloat tankGrainPitchType("%+.1f", "st", -24.0f, 24.0f);
using EffectParameterTypes::biPercentType;
using EffectParameterTypes::percentType;

// Defaults: a three-second modulated hall with a quarter of octave-up grains in it.
const kxParameterInfo modReverbParameters[ModReverb::NumParameters] = {
    {"PreDelay", "Pre-Delay", &tankPreDelayType, nullptr, 0, 0, 0.2f, 0},
    {"PreLowCut", "Pre-Low Cut", &tankPreLowCutType, nullptr, 1, 0, 0.15f, 0},
    {"PreHighCut", "Pre-High Cut", &tankPreHighCutType, nullptr, 2, 0, 0.75f, 0},
    {"Diffusion", "Diffusion", &percentType, nullptr, 3, 0, 0.7f, 0},
    {"Decay", "Decay", &tankDecayType, nullptr, 4, 0, 0.5f, 0},
    {"DampingLow", "Damping (Low)", &percentType, nullptr, 5, 0, 0.2f, 0},
    {"DampingHigh", "Damping (High)", &percentType, nullptr, 6, 0, 0.4f, 0},
    {"BaseGranularMix", "Base/Granular Mix", &percentType, nullptr, 7, 0, 0.25f, 0},
    {"GranularMode", "Granular Mode", &tankGranularModeType, nullptr, 8, 0, 0.0f, 0},
    {"GranularFeedback", "Granular Feedback", &percentType, nullptr, 9, 0, 0.5f, 0},
    {"ModSpeed", "Modulation Speed", &tankModSpeedType, nullptr, 10, 0, 0.5f, 0},
    {"ModAmount", "Modulation Amount", &percentType, nullptr, 11, 0, 0.3f, 0},
    {"StereoWidth", "Stereo Width", &percentType, nullptr, 12, 0, 1.0f, 0},
    {"DryWetMix", "Dry/Wet Mix", &percentType, nullptr, 13, 0, 0.35f, 0},
    {"GrainLength", "Grain Length", &tankGrainLengthType, nullptr, 14, 0, 0.635f, 0},
    {"GrainPitch", "Grain Pitch", &tankGrainPitchType, nullptr, 15, 0, 0.75f, 0},
    {"GrainShape", "Grain Shape", &percentType, nullptr, 16, 0, 0.5f, 0},
    {"GrainSkew", "Grain Skew", &biPercentType, nullptr, 17, 0, 0.5f, 0},
};

// The tank's line lengths: distinct, no two sharing a ratio, a large hall's.
constexpr float tankSeconds[FeedbackDelayNetwork8::numLines] = {0.0373f, 0.0449f, 0.0511f, 0.0577f,
                                                                0.0631f, 0.0709f, 0.0783f, 0.0861f};
constexpr float deepestSwingSeconds = 0.003f;
// The diffuser's stages in seconds, alike on both sides: no two in a simple ratio.
constexpr DiffuserStage tankDiffusion[] = {{0.0013f, 0.0013f},
                                           {0.0029f, 0.0029f},
                                           {0.0043f, 0.0043f},
                                           {0.0067f, 0.0067f}};
constexpr float lowDampingHz = 300.0f;
constexpr float highDampingHz = 2500.0f;
// The top of tankPreDelayType, 500 ms, in seconds. The two must change together: the design is
// built from this one, the glide's target from the type.
constexpr float tankLongestPreDelaySeconds = 0.5f;

/** The tank's level: a noise in gives a wet about as loud. */
constexpr float tankLevel = 0.6f;

// The longest pre-delay and the farthest a grain reads back pass in silence before
// the effect may rest.
constexpr float grainReachSeconds =
    (GrainLayer::highestRatio - 1.0f) * GrainLayer::longestGrainSeconds + 0.5f * GrainLayer::longestGrainSeconds;
// The second value comes to 0.5 + (4 - 1) * 0.5 + 0.5 * 0.5 = 2.25 s. The third takes the last
// entry of tankSeconds as the longest line, so that table must stay in rising order.
constexpr NetworkReverbEffect::Design modReverbDesign{tankLongestPreDelaySeconds,
                                                      tankLongestPreDelaySeconds + grainReachSeconds,
                                                      tankSeconds[FeedbackDelayNetwork8::numLines - 1],
                                                      deepestSwingSeconds,
                                                      tankDiffusion,
                                                      static_cast<int>(std::size(tankDiffusion))};

} // namespace

ModReverb::ModReverb(kxDSP_Parent* parent_, kxStreamInfo* info) : NetworkReverbEffect(parent_, info, modReverbDesign)
{
    // These five are the glides that applyParameter sets targets on; one added there belongs in
    // these lists too.
    holdGlides({&dryGain, &wetGain, &granularShare, &outputWidth}, {&preDelay});
    initParameters(modReverbParameters, NumParameters, NumParameters);
    reapplyParameters(NumParameters);
}

ModReverb::~ModReverb() = default;

// Uses the same mapping as updateDecay, so the figure given here is the decay the network is asked
// for.
float ModReverb::decaySecondsAt(float normalised) noexcept
{
    return tankDecayType.normalisedToValue(normalised);
}

// The grain layer allocates its ring here, so this must stay off the audio thread. It does not
// recompute the grain length, which setGrains keeps in samples: 0.1 s is 4410 samples at 44.1 kHz
// but 9600 at 96 kHz.
void ModReverb::prepareStages(float rate)
{
    float seconds[FeedbackDelayNetwork8::numLines];
    std::copy(std::begin(tankSeconds), std::end(tankSeconds), seconds);
    network.setLengths(seconds, false);
    grains.prepare(rate);
}

void ModReverb::clearStages() noexcept
{
    // Also forgets the loudest level heard, so an infinite cloud stops sustaining; window, length,
    // pitch and feedback settings survive.
    grains.clear();
}

// Where one setter takes two parameters, both are read back through getParameter, so the new value
// must already be stored when this is called.
void ModReverb::applyParameter(std::int64_t index, float value)
{
    const float x = std::clamp(value, 0.0f, 1.0f);
    switch (index)
    {
    // Milliseconds to frames: 20 ms at 48 kHz is a target of 960.
    case PreDelay: preDelay.setTarget(tankPreDelayType.normalisedToValue(x) * 0.001f * sampleRate); break;
    case PreLowCut:
    case PreHighCut:
        band.setCorners(tankPreLowCutType.normalisedToValue(getParameter(PreLowCut)),
                        tankPreHighCutType.normalisedToValue(getParameter(PreHighCut)), sampleRate);
        break;
    case Diffusion: diffuser.setAlternatingGain(0.75f * x); break;
    case Decay:
    case DampingLow:
    case DampingHigh: updateDecay(); break;
    case BaseGranularMix: granularShare.setTarget(x); break;
    case GranularMode:
    case GranularFeedback:
        // Index 1 is "Infinite" by its position in the type's string; reordering the names would
        // swap the modes.
        grains.setFeedback(tankGranularModeType.normalisedToIndex(getParameter(GranularMode)) == 1,
                           std::clamp(getParameter(GranularFeedback), 0.0f, 1.0f));
        break;
    case ModSpeed:
    case ModAmount: updateModulation(); break;
    case StereoWidth: outputWidth.setTarget(x); break;
    case DryWetMix:
        dryGain.setTarget(ReverbMixLaw::dry(x));
        wetGain.setTarget(ReverbMixLaw::wet(x));
        break;
    case GrainLength:
    case GrainPitch: updateGrains(); break;
    case GrainShape:
    case GrainSkew:
        // Rewrites the window table that sounding grains are reading, so their shape changes at
        // once, whereas a new length or pitch waits for the next grain. Skew 0.5 maps to 0, a
        // centred peak.
        grains.setWindow(std::clamp(getParameter(GrainShape), 0.0f, 1.0f),
                         2.0f * std::clamp(getParameter(GrainSkew), 0.0f, 1.0f) - 1.0f);
        break;
    default: break;
    }
}

void ModReverb::updateDecay() noexcept
{
    if (!prepared)
        return;
    // Full damping leaves factors of 0.25 (low) and 0.1 (high), never 0. The defaults 0.2 and 0.4
    // give 0.85 and 0.64.
    const float low = 1.0f - 0.75f * std::clamp(getParameter(DampingLow), 0.0f, 1.0f);
    const float high = 1.0f - 0.9f * std::clamp(getParameter(DampingHigh), 0.0f, 1.0f);
    network.setDecay(tankDecayType.normalisedToValue(getParameter(Decay)), low, high, lowDampingHz, highDampingHz);
}

void ModReverb::updateModulation() noexcept
{
    // The amount scales the same deepest swing the design declares, so it cannot ask for more: 0.3
    // gives 0.9 ms.
    network.setModulation(tankModSpeedType.normalisedToValue(getParameter(ModSpeed)),
                          deepestSwingSeconds * std::clamp(getParameter(ModAmount), 0.0f, 1.0f));
}

void ModReverb::updateGrains() noexcept
{
    // Before prepare the layer's rate is 0, and any length would collapse to its minimum of four
    // samples.
    if (!prepared)
        return;
    // The pitch range of 24 semitones either way is a read speed of 1/4 to 4, exactly the layer's
    // own limits.
    grains.setGrains(tankGrainLengthType.normalisedToValue(getParameter(GrainLength)),
                     tankGrainPitchType.normalisedToValue(getParameter(GrainPitch)));
}

void ModReverb::runStretches(bool gliding, const float* inL, const float* inR, float* outL, float* outR,
                             std::int64_t numSamples) noexcept
{
    inGlidingStretches(gliding, inL, inR, outL, outR, numSamples,
                       [this]<bool Gliding>(auto... stretchOf) { runStretch<Gliding>(stretchOf...); });
}

// n must not exceed stretch, the size of the stack arrays. Each stage finishes the whole stretch
// before the next begins.
template <bool Gliding>
void ModReverb::runStretch(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // While a glide moves, every frame's values are kept for the later stages.
    StretchMix<Gliding> mix;
    // Without a glide only slot 0 is filled, and the last loop reads that slot for every frame.
    float share[StretchMix<Gliding>::kept];

    // The pre-delayed input, band-limited and smeared: the tank's feed.
    Frame feed[stretch];
    const float longest = ringReach;
    for (int i = 0; i < n; ++i)
    {
        const int g = stepGlides(i, mix);
        if (Gliding || i == 0)
            share[g] = granularShare.current;
        // A broken sample would ring in the tank for good.
        ring.write(Frame(finiteOrZero(inL[i]), finiteOrZero(inR[i])) + Frame(silenceOffset));
        // The frame is written before this read, so a pre-delay of 0 returns the current input.
        // The limit keeps a long delay from wrapping round the ring onto newer frames.
        feed[i] = band.process(ring.readFractional(std::min(preDelay.current, longest)));
    }
    alignas(16) float feedL[stretch] = {};
    alignas(16) float feedR[stretch] = {};
    diffuseFeed(feed, n, feedL, feedR);

    alignas(16) float tankL[stretch];
    alignas(16) float tankR[stretch];
    network.processBlock(feedL, feedR, tankL, tankR, n);

    // The dry input is read again here, so earlier stages must not write to the output, which
    // would spoil it if both share a buffer.
    for (int i = 0; i < n; ++i)
    {
        const int g = Gliding ? i : 0;
        const float plainL = tankLevel * tankL[i];
        const float plainR = tankLevel * tankR[i];
        float grainL = 0.0f;
        float grainR = 0.0f;
        // Runs even at a share of 0, so the layer's ring and loudest level stay current and
        // raising the mix reveals a cloud already under way.
        grains.process(plainL, plainR, grainL, grainR);
        // A linear crossfade: a share of 0.25 gives 0.75 of the plain tank and 0.25 of the grains.
        const float wetL = plainL + (grainL - plainL) * share[g];
        const float wetR = plainR + (grainR - plainR) * share[g];
        mix.out(g, inL[i], inR[i], wetL, wetR, outL[i], outR[i]);
    }
}

} // namespace Fenn::Q7M
