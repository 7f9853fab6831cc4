// The per-voice half of Q7Synth: starting a voice's modulation for a note, taking the
// synth's changes into it, building its routes and the control tick.
#include <algorithm>
#include <cmath>

#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/synth/Q7Synth.h"

namespace Fenn::Q7M {

namespace {

/** What a route reads when its modifier is missing where its kind needs one. */
const float silentSource = 0.0f;

/** Full gain in the centre, 0.707 at either side (2 - sqrt 2). */
constexpr float panLaw = 0.585786f;

// The common block's unsynced time type is built with the same 100, so change the two together or
// the displayed delay and the played one drift apart.
constexpr float delayMaxSeconds = 100.0f;

} // namespace

// Returns the address of a value, not the value, so a route resolved once goes on reading the live
// number at later ticks. The pointers lead into this voice or into state the synth's voices share,
// so both must stay in place while routes use them.
const float* Q7Synth::sourceOf(Q7SynthVoice* voice, std::int32_t code) noexcept
{
    if (code >= ModMatrix::Knob1 && code <= ModMatrix::Knob6)
        return &sharedState->smartKnob[code - ModMatrix::Knob1];
    switch (code)
    {
    case ModMatrix::Lfo1: return &voice->lfo1Out;
    case ModMatrix::Lfo2: return &voice->lfo2Out;
    case ModMatrix::Lfo3: return &voice->lfo3Out;
    case ModMatrix::Lfo4: return &voice->lfo4Out;
    case ModMatrix::FilterEnvelope: return &voice->filterEnvOut;
    case ModMatrix::AmpEnvelope: return &voice->ampEnvOut;
    case ModMatrix::PitchBend: return &bendValue;
    case ModMatrix::Aftertouch: return &smoothChannelPressure;
    case ModMatrix::PolyPressure: return &voice->keyPressure;
    case ModMatrix::ModWheel: return &smoothModWheel;
    case ModMatrix::Breath: return &breath;
    case ModMatrix::Wheel3: return &wheel3;
    case ModMatrix::Foot: return &foot;
    case ModMatrix::Sustain: return &sustainValue;
    case ModMatrix::SoftPedal: return &softPedal;
    case ModMatrix::BusASource: return &voice->busA;
    case ModMatrix::BusBSource: return &voice->busB;
    case ModMatrix::Gate: return voice->ampEnvelope.getGateAddress();
    case ModMatrix::Legato: return &voice->legato;
    case ModMatrix::Velocity: return &voice->velocity;
    case ModMatrix::OffVelocity: return &voice->releaseVelocity;
    case ModMatrix::Key: return &voice->keyPitch;
    case ModMatrix::PitchSource: return &voice->pitch;
    case ModMatrix::Constant: return &voice->constant;
    case ModMatrix::Alternate: return &voice->alternate;
    case ModMatrix::Random: return &voice->random;
    // An unlisted code reads a field that startVoice sets to 0. setupRoute dereferences the source
    // for some kinds, so an address is needed even here.
    default: return &voice->zero;
    }
}

// Null stands for no modifier, and setupRoute puts a substitute in its place.
const float* Q7Synth::modifierOf(Q7SynthVoice* voice, std::int32_t code) noexcept
{
    // Codes past the sources are modifier kinds, which the route's kind carries.
    if (code <= ModMatrix::NoSource || code >= ModMatrix::numSources)
        return nullptr;
    return sourceOf(voice, code);
}

// Hands out the sum a route adds to. The pitch, filter, amp, pan, stage offset, LFO rate and bus
// fields get a new starting value before each tick's routes; without that, the additions would
// pile up from tick to tick.
float* Q7Synth::destinationOf(Q7SynthVoice* voice, std::int32_t code) noexcept
{
    switch (code)
    {
    case ModMatrix::NoDestination: return &voice->sink;
    // startVoice turns this into a countdown right after its own run of the routes;
    // tickVoiceModulation does not read it.
    case ModMatrix::DelayDestination: return &voice->delay;
    case ModMatrix::Pitch: return &voice->pitch;
    case ModMatrix::Cutoff: return &voice->cutoff;
    case ModMatrix::Resonance: return &voice->resonance;
    case ModMatrix::Amp: return &voice->amp;
    case ModMatrix::Pan: return &voice->pan;
    case ModMatrix::FilterAttack: return &voice->filterEnvelope.stageOffsets[EnvelopeParams::AttackStage];
    case ModMatrix::FilterHold: return &voice->filterEnvelope.stageOffsets[EnvelopeParams::HoldStage];
    case ModMatrix::FilterDecay: return &voice->filterEnvelope.stageOffsets[EnvelopeParams::DecayStage];
    case ModMatrix::FilterRelease: return &voice->filterEnvelope.stageOffsets[EnvelopeParams::ReleaseStage];
    case ModMatrix::AmpAttack: return &voice->ampEnvelope.stageOffsets[EnvelopeParams::AttackStage];
    case ModMatrix::AmpHold: return &voice->ampEnvelope.stageOffsets[EnvelopeParams::HoldStage];
    case ModMatrix::AmpDecay: return &voice->ampEnvelope.stageOffsets[EnvelopeParams::DecayStage];
    case ModMatrix::AmpRelease: return &voice->ampEnvelope.stageOffsets[EnvelopeParams::ReleaseStage];
    case ModMatrix::Lfo3Rate: return &voice->lfo3RateMod;
    case ModMatrix::Lfo4Rate: return &voice->lfo4RateMod;
    // A bus is a source as well, so one row can feed another. Both buses are cleared before the
    // routes run in order, so the writing row has to come before the reading one.
    case ModMatrix::BusA: return &voice->busA;
    case ModMatrix::BusB: return &voice->busB;
    default:
    {
        // The instrument may offer destinations of its own; a null answer falls back to the sink,
        // so the route still has somewhere to write.
        float* own = getModulationDestination(voice, code);
        return own ? own : &voice->sink;
    }
    }
}

// Turns one row's settings into ready coefficients, leaving little arithmetic for the control
// tick. A null route.kind means the plain form that runRoutes computes itself: source * (modifier
// * a + b). Other kinds use a, b, base, state1 and state2 in their own way, so a case here and its
// routine must change together. The source must not be null.
void Q7Synth::setupRoute(ModRoute& route, const float* source, const float* modifier, float* destination,
                         std::int32_t code, float amount, float depth) noexcept
{
    const float A = amount;
    const float D = depth;
    const float g = 2.0f * A - 1.0f;
    route.source = source;
    route.destination = destination;
    route.b = D;

    std::int32_t kind = code;
    ModRoute::Routine routine = nullptr;
    if (code >= 256)
    {
        // Codes from 256 up carry two numbers: 258 is kind 2 with a 1 above it, 514 is kind 2 with
        // a 2. At depth -0.4 the first gets base 1 and the second 0.6; at depth 0.4 both get 0.6.
        // Kinds 3 and 4 replace this base further down.
        route.base = (D < 0.0f && code / 256 == 1) ? 1.0f : 1.0f - std::fabs(D);
        kind = code % 256;
        routine = ModRoute::gain(kind);
    }
    else if (kind == 2 && D >= 0.0f)
    {
        // Below 256, kind 2 differs from kind 1 only at negative depth; the switch gives both the
        // same coefficients.
        routine = ModRoute::gain(1);
    }
    else if (kind >= 1 && kind <= 4)
    {
        routine = ModRoute::gain(kind);
    }
    else
    {
        // A null result selects the plain form: the switch then sees 0 and takes its default.
        routine = ModRoute::additive(kind);
    }
    // Stateful kinds keep their memory while the route keeps its routine.
    const bool sameKind = routine != nullptr && route.kind == routine;
    // Has to follow the comparison above, which needs the routine the route held before this call.
    route.kind = routine;
    const float rate1 = modMatrix.curveExponential(A);
    const float rate2 = modMatrix.curveExponentialKnee(A);

    // Without a modifier, a is 0 and the pointer aims at a itself, so the product is 0 and the
    // gain is b, still the depth stored at the top. This spares the loop a null test but ties the
    // route to its address: a copy would point into the old route.
    auto plainModifier = [&](float b) {
        if (modifier)
        {
            route.modifier = modifier;
            route.a = g * D;
            route.b = b;
        }
        else
        {
            route.a = 0.0f;
            route.modifier = &route.a;
        }
    };

    switch (routine ? kind : 0)
    {
    case 1:
    // This b makes a modifier of 1 give exactly D: with A 0.75 and D 1, a and b are both 0.5. At A
    // 0, b is D and a is -D, so the gain falls from D to 0 as the modifier rises to 1.
    case 2: plainModifier(A > 0.0f ? D - g * D : D); break;
    case 3:
        route.modifier = modifier ? modifier : &silentSource;
        route.a = (A - 0.5f) * D;
        // For this kind state2 is a coefficient, rewritten at each setup without the sameKind
        // test. A 0.75 and D 0.8 give a 0.2, state2 -0.2, b 0.2 and base 0.8.
        route.state2 = -std::fabs(route.a);
        route.b = (1.0f - A) * D;
        route.base = 1.0f - std::fabs(route.b);
        break;
    case 4:
    {
        route.modifier = modifier ? modifier : &silentSource;
        route.base = D < 0.0f ? 1.0f : 1.0f - (1.0f - A) * 2.0f * D;
        route.a = (A - 0.5f) * D;
        // state1 receives the size of t, while b is 0 for a positive t and 2t otherwise. With D
        // 0.5, an A of 0.5 gives t 0.5, so state1 0.5 and b 0; an A of 1 gives t -0.25, so state1
        // 0.25 and b -0.5.
        const float t = D < 0.0f ? (1.5f - A) * D : (2.5f - 3.0f * A) * D;
        if (t > 0.0f)
        {
            route.state1 = t;
            route.b = 0.0f;
        }
        else
        {
            route.state1 = -t;
            route.b = 2.0f * t;
        }
        break;
    }
    case ModMatrix::Switch: route.a = 1.98f * A - 0.99f; break;
    case ModMatrix::Offset:
    case ModMatrix::ClipAbove:
    case ModMatrix::ClipBelow: route.a = g; break;
    case ModMatrix::Scale:
    case ModMatrix::Drive:
    case ModMatrix::Wrap: route.a = 9.0f * A * A + 1.0f; break;
    case ModMatrix::XFade:
    {
        // Adding 0.5 before the cast rounds to the nearest entry, so A 0.5 gives 10. The clamp
        // keeps an amount outside 0 to 1 from indexing past the table.
        const auto i = std::clamp(static_cast<std::int32_t>(19.0f * A + 0.5f), 0, ModMatrix::numXFadeEntries - 1);
        route.state1 = ModMatrix::xFadeTable[i].centre;
        route.a = 0.618f * ModMatrix::xFadeTable[i].span;
        break;
    }
    case ModMatrix::Curve:
        // The next line drops the sign of g, so state1 records which half A lies in: 0.25 and 0.75
        // both give a 0.5, with state1 0 and 1.
        route.state1 = A < 0.5f ? 0.0f : 1.0f;
        route.a = std::fabs(g);
        break;
    case ModMatrix::Exp: route.a = (A - 0.5f) * 4.60517f; break;
    case ModMatrix::Quantize:
    {
        const auto n = static_cast<std::int32_t>(30.0f * A + 0.5f);
        // A 0.5 gives n 15: a is just under 8.5, state1 is 0.5 for the odd count, and b is D / 8,
        // so 16 steps of b span 2D. For A from 0 to 1, n is 0 to 30 and the divisor below cannot
        // be zero.
        route.a = static_cast<float>(n + 2) * 0.5f - 0.000001f;
        route.state1 = (n & 1) != 0 ? 0.5f : 0.0f;
        route.b = 2.0f / static_cast<float>(n + 1) * D;
        break;
    }
    case ModMatrix::SampleAndHold:
        if (!sameKind)
            route.state1 = 0.0f;
        route.a = rate1;
        break;
    case ModMatrix::Drift:
        // Both memories take the same random draw, so a new drift starts with the two equal.
        if (!sameKind)
            route.state1 = route.state2 = randomBipolar();
        route.a = rate2;
        break;
    case ModMatrix::FadeIn:
    case ModMatrix::FadeOut:
        // Routes can be rebuilt while a note sounds; resetting state1 each time would restart a
        // fade at every edit.
        if (!sameKind)
            route.state1 = kind == ModMatrix::FadeIn ? 0.0f : 1.0f;
        route.a = rate1;
        break;
    case ModMatrix::Lag:
    case ModMatrix::Smooth:
    case ModMatrix::PeakHold:
        // Starting from the source's present value spares a new route a slide up from 0. This is
        // one reason why startVoice starts the envelopes and LFOs before it calls updateVoice.
        if (!sameKind)
            route.state1 = *source;
        route.a = kind == ModMatrix::PeakHold ? 2.0f * rate2 : rate2;
        break;
    // Keeps the larger end of the gain at D for a modifier from 0 to 1. With D 1, A 0.75 gives a
    // 0.5 and b 0.5, a gain from 0.5 to 1; A 0.25 gives a -0.5 and b 1, a gain from 1 down to 0.5.
    default: plainModifier(g > 0.0f ? (1.0f - g) * D : D); break;
    }
}

// The patch's two routes take slots 0 and 1 and the matrix rows follow. Since routes run in slot
// order, a matrix row can read a bus that the patch's routes have filled.
void Q7Synth::rebuildRoutes(Q7SynthVoice* voice) noexcept
{
    const Q7PatchSharedState& s = *sharedState;
    setupRoute(voice->routes[0], sourceOf(voice, s.mod1SourceA), modifierOf(voice, s.mod1SourceB),
               destinationOf(voice, s.mod1Dest), s.mod1AmpMode, s.mod1Mix, s.mod1Depth);
    setupRoute(voice->routes[1], sourceOf(voice, s.mod2SourceA), modifierOf(voice, s.mod2SourceB),
               destinationOf(voice, s.mod2Dest), s.mod2AmpMode, s.mod2Mix, s.mod2Depth);
    // The cap keeps slot 2 + r inside the array, provided a voice has room for numRows + 2 routes.
    const std::int32_t rows = std::min(modMatrix.getActiveRowCount(), ModMatrix::numRows);
    for (std::int32_t r = 0; r < rows; ++r)
    {
        const ModMatrixRow& row = modMatrix.row(r);
        setupRoute(voice->routes[2 + r], sourceOf(voice, row.source), modifierOf(voice, row.via),
                   destinationOf(voice, row.destination), row.mode, row.modifierParameter, row.amountCoefficient);
    }
    voice->routeCount = rows + 2;
}

void Q7Synth::updateVoice(Q7SynthVoice* voice) noexcept
{
    voice->changeCountSeen = changeCounter;
    // Resolving addresses and coefficients is skipped until routeVersion moves. startVoice stores
    // 0 in matrixVersionSeen to force it, which works as long as routeVersion is not 0.
    if (voice->matrixVersionSeen != routeVersion)
    {
        voice->matrixVersionSeen = routeVersion;
        rebuildRoutes(voice);
    }
    voice->baseGlideCoefficient = glideCoefficient;
    voice->basePitchOffset = pitchOffset;
    voice->baseCutoff = smoothCutoff;
    voice->baseResonance = resonance;
    voice->baseLevel = smoothLevel;
    voice->basePan = smoothPan;
    voice->baseFilterKeytrack = filterKeytrack;
    voice->baseFilterEnvDepth = smoothFilterEnvDepth;
    voice->filterEnvelope.refresh();
    voice->ampEnvelope.refresh();
    voice->lfo1.refresh();
    voice->lfo2.refresh();
    voice->lfo3.refresh();
    voice->lfo4.refresh();
}

namespace {

void runRoutes(Q7SynthVoice* voice) noexcept
{
    for (std::int32_t i = 0; i < voice->routeCount; ++i)
    {
        ModRoute& route = voice->routes[i];
        if (route.kind)
            route.kind(route);
        else
            *route.destination += (*route.modifier * route.a + route.b) * *route.source;
    }
}

// Scales amp in place, so call it once per newly set amp and after the routes. The callers then
// take pan * amp as right and the rest as left: with amp 1, the centre gives 0.5 and 0.5, the far
// right 0.707 and 0, which is equal power.
void setStereoGains(Q7SynthVoice* voice) noexcept
{
    // Routes can push pan out of range; above 1, the left gain, amp minus right, would turn
    // negative.
    voice->pan = std::clamp(voice->pan, 0.0f, 1.0f);
    voice->amp = (1.0f - panLaw * std::fabs(voice->pan - 0.5f)) * voice->ampEnvOut * voice->amp;
}

} // namespace

// The order matters: note values come first, then envelopes and LFOs, whose outputs the routes
// read, then the routes, and last what depends on their results, namely the delay, a modulated
// attack and the gains.
void Q7Synth::startVoice(Q7SynthVoice* voice, const Q7MidiRecord& record, bool glide) noexcept
{
    voice->synth = this;
    voice->key = record.data1;
    voice->state = 4;
    voice->tickLength = controlBlock;
    voice->tickInverse = controlBlockInverse;
    voice->tickCountdown = 1;
    const std::int32_t k = record.payload.noteOn.transposition;
    voice->keyPressure = 0.0f;
    voice->sink = 0.0f;
    voice->zero = 0.0f;
    voice->constant = 1.0f;
    voice->random = randomBipolar();

    // Expects the new note to be on the stack already, so a size of 1 means that no other note is
    // there.
    const bool onlyNote = noteStack.size() == 1;
    voice->legato = onlyNote ? 0.0f : 1.0f;
    // Velocity 1 gives 0, 64 gives 0.5 and 127 gives 1; a 0 would land just below the range.
    voice->velocity = static_cast<float>(record.data2 - 1) * 0.007936508f;
    voice->releaseVelocity = 0.5f;

    const auto n = static_cast<float>(record.data1 + k - 60);
    voice->keyPitch = n * semitone;
    voice->pitchTarget = (n + record.payload.noteOn.tuneOffset) * semitone * pitchKeytrack;
    // Reads lastNotePitch before the next line replaces it. Swapped, the glide would start at its
    // own target.
    voice->glide = glide ? lastNotePitch : voice->pitchTarget;
    lastNotePitch = voice->pitchTarget;

    voice->filterVelocityOffset = (voice->velocity - 1.0f) * filterVelocity;
    voice->resonanceOffset = 0.0f;
    voice->noteGain = record.payload.noteOn.zoneGain;
    voice->panOffset = 0.5f;

    voice->filterEnvOut = voice->filterEnvelope.start(&filterEnvParams, voice->velocity, voice->keyPitch);
    voice->ampEnvOut = voice->ampEnvelope.start(&ampEnvParams, voice->velocity, voice->keyPitch);
    if (record.data1 + k > oneShotAboveKey)
        voice->ampEnvelope.markReleased();

    voice->lfo1Out = voice->lfo1.start(patchLfo1Params, onlyNote);
    voice->lfo2Out = voice->lfo2.start(patchLfo2Params, onlyNote);
    voice->lfo3Out = voice->lfo3.start(&lfo3Params, onlyNote);
    voice->lfo4Out = voice->lfo4.start(&lfo4Params, onlyNote);

    // Matrix routes start afresh with every note; the patch's two keep their memory.
    for (std::int32_t i = 2; i < Q7SynthVoice::maxRoutes; ++i)
        voice->routes[i].kind = nullptr;
    voice->matrixVersionSeen = 0;
    updateVoice(voice);

    voice->busA = voice->busB = 0.0f;
    // Pitch and cutoff stay logarithmic here; tickVoiceModulation sets both anew before it applies
    // the exponential.
    voice->pitch = voice->glide + pitchOffset;
    voice->cutoff = voice->filterVelocityOffset + voice->baseCutoff + voice->filterEnvOut * voice->baseFilterEnvDepth;
    voice->resonance = voice->resonanceOffset + voice->baseResonance;
    voice->amp = voice->noteGain * voice->baseLevel;
    voice->pan = voice->panOffset + voice->basePan;
    voice->delay = delay;
    for (float& offset : voice->filterEnvelope.stageOffsets)
        offset = 0.0f;
    for (float& offset : voice->ampEnvelope.stageOffsets)
        offset = 0.0f;
    runRoutes(voice);

    voice->delayCountdown = 0;
    if (voice->delay > 0.0f)
    {
        const float t = Q7EnvelopeTime::seconds(voice->delay, delayMaxSeconds);
        // In sync, one second counts as two beats, so a synced delay equals the free one at 120
        // beats per minute. Without streamInfo the factor is 0 and no delay results.
        const double perSecond =
            delaySync ? 2.0 * (streamInfo ? streamInfo->samplesPerBeat : 0.0) : static_cast<double>(1.0f / sampleTime);
        // The limit is applied while the number is still a double, because converting one beyond
        // the 32-bit range is undefined.
        voice->delayCountdown = static_cast<std::int32_t>(std::min(static_cast<double>(t) * perSecond, 2.0e9));
    }
    // A modulated attack time only applies when the envelope starts with it.
    if (voice->filterEnvelope.stageOffsets[EnvelopeParams::AttackStage] != 0.0f)
        voice->filterEnvOut = voice->filterEnvelope.start(&filterEnvParams, voice->velocity, voice->keyPitch);
    // Comes after the routes, since the offsets are known only then, and before setStereoGains,
    // which uses the new ampEnvOut.
    if (voice->ampEnvelope.stageOffsets[EnvelopeParams::AttackStage] != 0.0f)
        voice->ampEnvOut = voice->ampEnvelope.start(&ampEnvParams, voice->velocity, voice->keyPitch);

    setStereoGains(voice);
    // The gains are set outright and the steps zeroed, so a reused voice does not ramp from its
    // previous note.
    voice->gainRight = voice->pan * voice->amp;
    voice->gainLeft = voice->amp - voice->gainRight;
    voice->gainLeftStep = voice->gainRightStep = 0.0f;
    voice->changeCountSeen = 0;
}

// Envelopes move before the routes and LFOs after them, so routes read this tick's envelope values
// but LFO values from the step before. Stage offsets are cleared once the envelopes have ticked;
// what the routes add now is there for the next envelope tick.
void Q7Synth::tickVoiceModulation(Q7SynthVoice* voice) noexcept
{
    voice->ampEnvOut = voice->ampEnvelope.tick();
    voice->filterEnvOut = voice->filterEnvelope.tick();

    // Covers a fixed share of the remaining distance: at 0.25, a gap of 12 shrinks to 9, then
    // 6.75. A coefficient of 1 jumps straight to the target.
    voice->glide += (voice->pitchTarget - voice->glide) * voice->baseGlideCoefficient;
    voice->pitch = voice->glide + voice->basePitchOffset;
    voice->cutoff = voice->filterVelocityOffset + voice->baseCutoff + voice->filterEnvOut * voice->baseFilterEnvDepth;
    voice->resonance = voice->resonanceOffset + voice->baseResonance;
    voice->amp = voice->noteGain * voice->baseLevel;
    voice->pan = voice->panOffset + voice->basePan;

    for (float& offset : voice->filterEnvelope.stageOffsets)
        offset = 0.0f;
    for (float& offset : voice->ampEnvelope.stageOffsets)
        offset = 0.0f;
    voice->busA = voice->busB = 0.0f;
    voice->lfo3RateMod = voice->lfo4RateMod = 0.0f;

    runRoutes(voice);

    // Needs the pitch while it is still logarithmic, so it must stay above the line that converts
    // it. ownPitchOffset joins there, and so does not move the keytracked cutoff.
    voice->cutoff = std::exp(voice->baseFilterKeytrack * voice->pitch + voice->cutoff);
    voice->pitch = std::exp(voice->pitch + voice->ownPitchOffset);
    voice->resonance = std::clamp(voice->resonance, 0.0f, 1.0f);
    setStereoGains(voice);
    const float right = voice->pan * voice->amp;
    const float left = voice->amp - right;
    // Spreads the change over the block: from 0.3 to 0.5 with an inverse of 0.0625 gives 0.0125 a
    // step. gainRight itself is left as it is here.
    voice->gainRightStep = (right - voice->gainRight) * voice->tickInverse;
    voice->gainLeftStep = (left - voice->gainLeft) * voice->tickInverse;

    voice->lfo1Out = voice->lfo1.tick();
    voice->lfo2Out = voice->lfo2.tick();
    // A sum of 0 skips the exponential and means factor 1; about 0.693 doubles the rate.
    voice->lfo3Out = voice->lfo3.tick(voice->lfo3RateMod != 0.0f ? std::exp(voice->lfo3RateMod) : 1.0f);
    voice->lfo4Out = voice->lfo4.tick(voice->lfo4RateMod != 0.0f ? std::exp(voice->lfo4RateMod) : 1.0f);
}

} // namespace Fenn::Q7M
