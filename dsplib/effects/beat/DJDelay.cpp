/*
 * Runs a set of echo, sweep and loop effects that share one two-channel circular memory and are
 * selected by mode. Parameter changes set targets for the gains and the delay; processing moves
 * towards them sample by sample. A chosen mode waits in requested and becomes active when a piece
 * begins with the effect disengaged. Some modes engage directly, some are armed and wait for a
 * grid boundary, and the TR modes are triggered by the fader. Each piece yields separate wet and
 * dry signals, and the wet one passes the filter before they are summed. setStreamInfo must run
 * before process, as it allocates the memory.
 */
#include "dsplib/effects/beat/DJDelay.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/beat/StepMath.h"
#include "dsplib/effects/beat/DJDelayTables.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/StereoPassThrough.h"

namespace Fenn::Q7M {

using namespace DJDelayTables;

namespace {

// The position in this menu is the mode number, so it has to agree with the mode enum and with the
// two type tables below.
const kxParameterTypeString modeMenu(
    "Echo|Time Sweep|Ducking Echo|Echo Out|Fill Out|Spiral|Duck Down|Scale Down|"
    "Scale Ride|Helix|Helix Out|Roll|TR-Echo|TR-HPEcho|TR-DuckDown|TR-TimeSweep|TR-Helix",
    -1);
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
const kxParameterTypeFloat lphpType("%.1f %%", "", -100.0f, 100.0f);
const kxParameterTypeFloat resonanceType("%.1f %%", "", 0.7f, 3.0f);
const kxParameterTypeFloat decayTimeType("%.1f %%", "", 0.0f, 9.0f);
const kxParameterTypeExp helixTimeType("", "%.0f ms", 2.0f, 4000.0f);

const kxParameterTypeString t12Menu(
    "Time 1/32|Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|"
    "Time 2|Time 3|Time 4",
    -1);
// Starts at the second entry of t12Menu. readParam1 adds 1 to its index, so that both menus can
// look up the same t12Beats table.
const kxParameterTypeString t11Menu(
    "Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|Time 2|Time 3|"
    "Time 4",
    -1);
const kxParameterTypeString t9Menu("Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|Time 2|Time 3|Time 4", -1);
const kxParameterTypeString t8aMenu("Time 1/16|Time 1/8|Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 2", -1);
const kxParameterTypeString t8bMenu("Time 1/4|Time 1/3|Time 1/2|Time 3/4|Time 1|Time 3/2|Time 2|Time 4", -1);
const kxParameterTypeString t7Menu("Time 1/32|Time 1/16|Time 1/8|Time 1/4|Time 1/2|Time 1|Time 2", -1);
const kxParameterTypeString t5Menu("Time 1/4|Time 1/2|Time 3/4|Time 1|Time 2", -1);
const kxParameterTypeString patternMenu(
    "Patt 1|Patt 2|Patt 3|Patt 4|Patt 5|Patt 6|Patt 7|Patt 8|Patt 9|Patt 10(T)|"
    "Patt 11(T)|Patt 12(T)|Patt 13(T)",
    -1);
const kxParameterTypeString lengthMenu(
    "Length 1|Length 2|Length 3|Length 4|Length 5|Length 6|Length 7|Length 8|Length 9", -1);
const kxParameterTypeString nineMenu("1|2|3|4|5|6|7|8|9", -1);
const kxParameterTypeString barsMenu("1 Bar|2 Bars|3/4 Bars", -1);
const kxParameterTypeString resoMenu("Reso Low|Reso Mid|Reso High", -1);
const kxParameterTypeString scaleMenu("Scl Maj|Scl Min|Scl Whole|Scl Penta", -1);
const kxParameterTypeString rideMenu("Scl Maj|Scl Min|Scl Oct1|Scl Oct2|Scl Penta", -1);
// Shown for a parameter that has no effect in the selected mode.
const kxParameterTypeString noneMenu("--", -1);

const kxParameterInfo djParameters[DJDelay::NumParameters] = {
    {"Mode", "Mode", &modeMenu, nullptr, 0, 0, 0.0f, 0},
    {"On", "On", &onOffType, nullptr, 1, 0, 0.0f, 0},
    {"Depth", "Depth", &percentType, nullptr, 2, 0, 0.0f, 0},
    {"Param1", "Param1", &t12Menu, nullptr, 3, 0, 0.5f, 0},
    {"Param2", "Param2", &noneMenu, nullptr, 4, 0, 0.0f, 0},
    {"LPHP", "LP/HP", &lphpType, nullptr, 5, 0, 0.5f, 0},
    {"FilterResonance", "Resonance", &resonanceType, nullptr, 6, 0, 0.0f, 0},
    {"Fader", "Fader", &percentType, nullptr, 7, 0, 1.0f, 0},
};

// Param1 and Param2 menus by mode, in mode order.
const kxParameterType* const param1Types[DJDelay::NumModes] = {
    &t12Menu, &t11Menu, &t12Menu, &t9Menu,  &patternMenu, &t12Menu, &t8aMenu, &t8aMenu,     &t8aMenu,
    &t12Menu, &t5Menu,  &t7Menu,  &t8bMenu, &t12Menu,     &t12Menu, &t12Menu, &patternMenu,
};
// getParameterInfo looks up both tables by the requested mode without any translation, so a new
// mode needs an entry at its own position in each.
const kxParameterType* const param2Types[DJDelay::NumModes] = {
    &noneMenu,      &lengthMenu, &noneMenu,   &noneMenu,      &barsMenu,   &resoMenu,
    &lengthMenu,    &scaleMenu,  &rideMenu,   &helixTimeType, &lengthMenu, &noneMenu,
    &decayTimeType, &lengthMenu, &lengthMenu, &lengthMenu,    &barsMenu,
};

// The Time Sweep's times in beats: from 1/256 beat up through the echo times, each
// held for as many eighth-beat steps as it is long.
const std::array<double, 96> sweepTable = [] {
    std::array<double, 96> t{};
    const double shortOnes[32] = {256, 224, 192, 160, 128, 112, 96, 80, 64, 60, 56, 52, 48, 44, 40, 36,
                                  32,  30,  28,  26,  24,  22,  20, 18, 16, 15, 14, 13, 12, 11, 10, 9};
    // The first 32 times run from 1/256 to 1/9 beat. At 24000 samples per beat those are delays of
    // 93 to 2666 samples, short enough to sound as a pitch.
    for (int i = 0; i < 32; ++i)
        t[static_cast<std::size_t>(i)] = 1.0 / shortOnes[i];
    auto fill = [&t](int from, int to, double beats) {
        for (int i = from; i < to; ++i)
            t[static_cast<std::size_t>(i)] = beats;
    };
    // The ranges exclude their upper end and adjoin, so indices 32 to 95 are filled without a gap.
    // The longest time, 4 beats, comes last.
    fill(32, 36, 0.125);
    fill(36, 52, 0.25);
    fill(52, 64, 0.5);
    fill(64, 72, 1.0);
    fill(72, 80, 2.0);
    fill(80, 88, 3.0);
    fill(88, 96, 4.0);
    return t;
}();

// TR-HPEcho's rising high-pass, Hz at filter positions 0..8.
constexpr float hpEchoCutoffs[9] = {40, 80, 140, 244, 427, 748, 1308, 2287, 4000};

// Spiral's feedback filters by "Reso Low", "Reso Mid", "Reso High": high-pass, low-pass.
constexpr float spiralHighPass[3] = {200.0f, 300.0f, 400.0f};
constexpr float spiralLowPass[3] = {10000.0f, 12000.0f, 14000.0f};

// The longest memory taken, in samples: 4 s at 768 kHz.
constexpr float maxMemoryFrames = DJDelay::memorySeconds * 768000.0f;

// ln 2000: Helix's 2..4000 ms time type spans this many e-folds.
constexpr double helixTimeLog = 7.6009026;

/** What the memory stores: a broken sample as 0, and nothing so small that it would
    turn subnormal while it circulates. */
float storable(float x) noexcept
{
    // NaN fails the first comparison and infinity the second test, so both are stored as 0 and
    // cannot keep circulating through the feedback.
    return std::abs(x) >= 1e-20f && std::isfinite(x) ? x : 0.0f;
}

/** i wrapped into 0 .. n - 1 with a floor modulo (n > 0). */
inline std::int32_t wrapInto(std::int64_t i, std::int32_t n) noexcept
{
    // Reads lie at most one memory length either side: no division on the way.
    if (i >= 0 && i < n)
        return static_cast<std::int32_t>(i);
    // The usual case for a read that reaches back past the start: -5 with n = 100 gives 95.
    if (i < 0 && i >= -static_cast<std::int64_t>(n))
        return static_cast<std::int32_t>(i + n);
    return static_cast<std::int32_t>(StepMath::floorModulo(i, static_cast<std::int64_t>(n)));
}

/** The echo's time change: a 20 ms crossfade from the next 20 ms tick on, never a
    pitch bend. At a tick the delay in use becomes the old one and the target the new. */
inline void stepTimeCrossfade(float& phase, float phaseStep, std::int32_t& newDelay, std::int32_t& oldDelay,
                              std::int32_t target) noexcept
{
    // Has to run once per sample. When phase starts again at 0 the old delay carries the full
    // weight, and it is the one that had just reached full weight as the new delay, so the sound
    // continues. A target that changes in the middle waits for the next tick.
    phase += phaseStep;
    if (phase > 1.0f)
    {
        phase = 0.0f;
        oldDelay = newDelay;
        newDelay = target;
    }
}

/** One channel's read across the crossfade. */
inline float crossfadedRead(const float* channel, std::int32_t iOld, std::int32_t iNew, float phi) noexcept
{
    // The two weights add up to 1, so with equal delays the result does not depend on phi.
    return channel[iOld] * (1.0f - phi) + channel[iNew] * phi;
}

/** storable without branches: the same value, for loops that store many at once. */
inline float storableLane(float x) noexcept
{
    const float a = std::abs(x);
    // The single & evaluates both comparisons without a jump. NaN fails them, and infinity is
    // above the largest float, so the outcome matches storable.
    return ((a >= 1e-20f) & (a <= std::numeric_limits<float>::max())) ? x : 0.0f;
}

/** The Spiral's soft clip with knee 1: v (1 - |v| / 4) below twice the knee point, then
    flat, scaled so that nothing written exceeds 0.9. */
float spiralClip(float v) noexcept
{
    // A v of 0.9 gives y = 1 and a result of 0.9 * 0.75 = 0.675. At y = 2 the curve yields 0.9 * 2
    // * 0.5 = 0.9, the value of the flat part, so the two join without a step.
    const float y = v / 0.9f;
    const float a = std::abs(y);
    if (a > 2.0f)
        return y > 0.0f ? 0.9f : -0.9f;
    return 0.9f * y * (1.0f - 0.25f * a);
}

} // namespace

// Four descriptors are copied from the table because their types change with the mode, while the
// table itself is constant and shared.
DJDelay::DJDelay(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), compressor(this, info), descriptors{djParameters[Depth], djParameters[Param1],
                                                                           djParameters[Param2], djParameters[LPHP]}
{
    initParameters(djParameters, NumParameters, NumParameters);
}

DJDelay::~DJDelay() = default;

// In these modes an On merely arms the effect, and checkBoundary engages it later. The TR modes
// are not listed, since applyOn deals with them first and the fader triggers them.
bool DJDelay::waitsForGrid(std::int32_t mode) noexcept
{
    switch (mode)
    {
    case TimeSweep:
    case EchoOut:
    case FillOut:
    case DuckDown:
    case ScaleDown:
    case ScaleRide:
    case HelixOut:
    case Roll: return true;
    default: return false;
    }
}

// Needs a memory to exist; process passes the input through and returns before any read when
// length is 0.
std::int32_t DJDelay::wrap(std::int64_t i) const noexcept
{
    assert(length > 0);
    return wrapInto(i, length);
}

std::int32_t DJDelay::beatsToSamples(double beats, double samplesPerBeatValue) const noexcept
{
    const double samples = beats * samplesPerBeatValue;
    // Written as a negated comparison so that NaN, like zero and negative times, gives 0.
    if (!(samples > 0.0))
        return 0;
    // A time longer than the memory is held to its full length. That is still a valid delay: the
    // read then falls on the slot about to be overwritten, which holds the oldest sample.
    return samples >= static_cast<double>(length) ? length : static_cast<std::int32_t>(samples);
}

bool DJDelay::hasDynamicDescriptor(std::int64_t index)
{
    return index >= Depth && index <= LPHP;
}

// Looks up the types by the requested mode and not the active one, so a host sees the new menus
// while the change is still pending. The pointer refers to a member whose type field may change at
// a later call.
const kxParameterInfo* DJDelay::getParameterInfo(std::int64_t index)
{
    if (index >= Depth && index <= LPHP)
    {
        kxParameterInfo& info = descriptors[index - Depth];
        if (requested >= 0 && requested < NumModes)
        {
            switch (index)
            {
            // Depth has no menu in the TR modes because gainUpdate fixes it at 0.5 there.
            case Depth:
                info.type = isTrMode(requested) ? &noneMenu : static_cast<const kxParameterType*>(&percentType);
                break;
            case Param1: info.type = param1Types[requested]; break;
            case Param2: info.type = param2Types[requested]; break;
            default:
                info.type = isTrMode(requested) ? &noneMenu : static_cast<const kxParameterType*>(&lphpType);
                break;
            }
        }
        return &info;
    }
    return kxDSP::getParameterInfo(index);
}

// Prepares the stream in an order that matters: memory comes first, since delays are limited by
// its length. The parameters follow, then the glides and delays that start from the targets they
// set, and finally the filters.
bool DJDelay::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The compressor holds the Echo mode's feedback down: 0 dB threshold, fastest attack,
    // about 158 ms release, about 3.3:1.
    compressor.setStreamInfo(info);
    compressor.setParameter(Compressor::Threshold, 1.0f);
    compressor.setParameter(Compressor::Attack, 0.0f);
    compressor.setParameter(Compressor::Release, 0.4f);
    compressor.setParameter(Compressor::Ratio, 0.7f);
    if (streamInfo == nullptr)
        return true;

    filter.setSampleRate(sampleRate);
    filter.setResonance(0.0f);
    filter.setBypass(false);
    filter.setKeepEngaged(false);
    samplesPerBeat = streamInfo->samplesPerBeat;
    beatsPerSample = streamInfo->beatsPerSample;
    tempo = streamInfo->tempo;

    writeIndex = 0;
    const float frames = memorySeconds * sampleRate;
    // 4 s at 48 kHz makes 192000 samples per channel. A rate too low for a single sample gives 0,
    // which skips the allocation.
    const std::int32_t n = frames >= 1.0f ? static_cast<std::int32_t>(std::min(frames, maxMemoryFrames)) : 0;
    if (n > 0 && n != length)
    {
        for (auto& channel : memory)
        {
            // Releases the old memory before requesting the new, so that a channel does not hold
            // both at once.
            channel.reset();
            channel = std::make_unique<float[]>(static_cast<std::size_t>(n));
        }
        length = n;
    }
    for (auto& channel : memory)
        if (channel)
            std::fill_n(channel.get(), length, 0.0f);

    const std::int32_t capacity = std::max(streamInfo->blockSize, 1);
    if (capacity != blockCapacity || !blockStorage)
    {
        blockStorage.reset();
        // One allocation is shared by four buffers: wet left, wet right, dry left, dry right. The
        // pointers below are set again in any case, as the storage may have moved.
        blockStorage = std::make_unique<float[]>(4 * static_cast<std::size_t>(capacity));
        blockCapacity = capacity;
    }
    std::fill_n(blockStorage.get(), 4 * blockCapacity, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        wetBuffer[c] = blockStorage.get() + c * blockCapacity;
        dryBuffer[c] = blockStorage.get() + (2 + c) * blockCapacity;
    }

    // While this flag is set, applyMode adopts the mode at once. Otherwise it would switch the
    // effect off and wait for the next piece.
    inSetStreamInfo = true;
    reapplyParameters(NumParameters);
    inSetStreamInfo = false;

    // Comes after the parameters are applied, because those set the targets that the glides should
    // start from.
    for (BlockGlide* g : {&send, &dry, &wet, &feedback, &faderGain})
        g->settle();
    helixDryIncrement = helixWetIncrement = 0.0f;
    helixRampStep = invSampleRate;
    crossfadePhase = 0.0f;
    // One tick takes 20 ms: at 48 kHz the phase grows by 1/960 per sample.
    crossfadePhaseStep = sampleRate > 0.0f ? 1.0f / (0.02f * sampleRate) : 1.0f;
    // With the old and new delay equal, the first crossfade has nothing to blend and the stream
    // starts on the right time.
    currentDelay = previousDelay = targetDelay;
    helixDelay = static_cast<float>(targetDelay);
    helixFollow = false;
    helixSlew = 0.35f * sampleRate / 48000.0f;
    sweepCounter = 0.0f;
    // A negative phase cannot count as the second half of a cycle, so no boundary is detected
    // until a position has been seen.
    previousGridPhase = previousSweepPhase = -1.0;

    spiralCoefficient = onePoleCoefficient(4.0f * invSampleRate);
    biquad.setHighpass(true, 40.0f, 0.7f, 1.0f, sampleRate);
    biquad.setSampleRateAndReset(sampleRate);
    highOnePole.setSampleRateAndReset(sampleRate);
    lowOnePole.setSampleRateAndReset(sampleRate);
    spiralExtra = 0.0f;
    quietHold = static_cast<std::int32_t>(0.02f * sampleRate);
    // Counts as long quiet, so spiralExtra starts in its relaxing state. Counting stops at this
    // number, which also prevents an overflow.
    quietCount = 99999999;

    const float ms = 0.001f * sampleRate;
    fadeStepConstant = ms > 0.0f ? 1.0f / (5.0f * ms) : 1.0f;
    pitchCrossfadeStep = ms > 0.0f ? 1.0f / (10.0f * ms) : 1.0f;
    fillFadeLength = std::max(static_cast<std::int32_t>(10.0f * ms), 1);
    fillFadeOutStep = -1.0f / static_cast<float>(fillFadeLength);
    gateCloseStep = -fadeStepConstant;
    // The factor whose product over one second of samples is 0.1, a fall of 20 dB.
    rollDecay = sampleRate > 0.0f ? std::pow(0.1f, invSampleRate) : 0.0f;
    loop.captureCounter = -1;
    loop.nextEvent = -2;
    loop.gate = 1.0f;
    loop.gateStep = 0.0f;
    hpPosition = 0.0f;
    // Below any position filterUpdate can meet, so the next call in TR-HPEcho designs the filter
    // whatever hpPosition is.
    hpApplied = -1.0f;
    // The resets above gave the shared biquad its neutral 40 Hz design: the active
    // mode's filters are designed again so that Spiral keeps its 250 Hz input high-pass.
    filterUpdate(true);

    // An echo may come back up to the whole memory later than the input that made it.
    tailLength = static_cast<std::int64_t>(length) + static_cast<std::int64_t>(0.2f * sampleRate);
    return true;
}

// The flags are not examined: any call copies the tempo figures again and recomputes the times. A
// changed delay is then reached through the crossfade, or through the glide in Helix.
void DJDelay::tempoChanged(std::uint64_t, double)
{
    if (streamInfo == nullptr)
        return;
    samplesPerBeat = streamInfo->samplesPerBeat;
    beatsPerSample = streamInfo->beatsPerSample;
    tempo = streamInfo->tempo;
    timeUpdate();
}

void DJDelay::applyParameter(std::int64_t index, float value)
{
    const float v = StepMath::unitValue(value);
    switch (index)
    {
    case Mode: applyMode(modeMenu.normalisedToIndex(v)); break;
    case On: applyOn(v); break;
    case Depth:
        depth = v;
        // Called after the new depth is stored, since gainUpdate derives the targets from the
        // member.
        gainUpdate();
        break;
    case Param1: readParam1(v); break;
    case Param2: readParam2(v); break;
    case LPHP: filter.setPosition(v); break;
    case FilterResonance: filter.setResonance(v); break;
    case Fader:
        faderValue = v;
        // Outside the TR modes the fader is a level and is squared, so 0.5 passes a quarter.
        // Within them it is a trigger, and faderGain stays at 1. faderValue is kept in both cases
        // for a later mode change.
        if (trFlag)
            applyFaderInTrMode(v);
        else
            faderGain.target = v * v;
        gainUpdate();
        break;
    default: break;
    }
}

// Records the choice, but leaves active alone unless the stream is being set up. Changing it while
// sound runs would apply one mode's state to another.
void DJDelay::applyMode(std::int32_t index)
{
    const std::int32_t before = requested;
    requested = std::clamp(index, 0, NumModes - 1);
    trFlag = isTrMode(requested);
    // The fader triggers the TR modes instead of scaling the input; leaving them
    // gives it back its level.
    faderGain.target = trFlag ? 1.0f : faderValue * faderValue;
    if (requested != active)
    {
        if (inSetStreamInfo)
        {
            active = requested;
            gainUpdate();
            timeUpdate();
            filterUpdate(true);
        }
        else
        {
            // Disengages; the new mode becomes active at the next block.
            setParameter(On, 0.0f);
        }
    }
    // A host is told of new descriptors just when the choice really changed, and after requested
    // was set, so that a query from within the event gets the new types.
    if (listener != nullptr && before != requested)
        for (std::int64_t i = Depth; i <= LPHP; ++i)
            listener->dspEvent(this, kxEventDescriptorChanged, i, nullptr, 0, 0.0f);
    for (const std::int64_t i : {Param1, Param2, LPHP, Depth})
        setParameter(i, getParameter(i));
}

// An On is refused while a mode change is pending, and values up to 0.5 count as off. What an On
// does depends on the mode: TR modes wait for the fader, grid modes for a boundary, and the others
// engage here.
void DJDelay::applyOn(float v)
{
    if (v > 0.0f && requested != active)
    {
        // The mode change waits until the effect is disengaged.
        setParameter(On, 0.0f);
        return;
    }
    // Before a mode has become active there is no running one to go by, so the requested one
    // decides.
    const std::int32_t m = active >= 0 ? active : requested;
    if (v > 0.5f)
    {
        if (isTrMode(m))
        {
            trArmed = true;
            // Position 3 of the rising high-pass is 244 Hz. Setting hpApplied below it forces a
            // new design for the next run.
            hpPosition = 3.0f;
            hpApplied = -1.0f;
            return;
        }
        if (waitsForGrid(m))
        {
            armed = true;
            previousGridPhase = -1.0;
            firstCheck = true;
            // These modes wait until a whole cycle of their own time has gone by. The remaining
            // grid modes need just the next boundary of gridLength.
            waitFullCycle = m == FillOut || m == DuckDown || m == ScaleDown || m == ScaleRide || m == Roll;
            return;
        }
        engaged = true;
    }
    else
    {
        // An off leaves nothing armed, whichever mode it leaves.
        engaged = false;
        armed = false;
        if (isTrMode(m))
        {
            trArmed = false;
            trReleased = false;
            gainUpdate();
            return;
        }
        // Returns before the sweep state is cleared below; engage clears that when the mode starts
        // again.
        if (waitsForGrid(m))
        {
            faderGain.target = faderValue * faderValue;
            gainUpdate();
            return;
        }
    }
    sweepCounter = 0.0f;
    previousSweepPhase = -1.0;
    helixOffRamp = false;
    gainUpdate();
}

// Works as a two-state switch. Pulling the fader below 0.01 while armed starts the effect and sets
// trReleased; raising it again stops the effect and arms it for the next pull. The caller runs
// gainUpdate directly afterwards, which makes a stop audible.
void DJDelay::applyFaderInTrMode(float x) noexcept
{
    if (x < 0.01f && trArmed)
    {
        trArmed = false;
        trReleased = true;
        // These two start on the next grid boundary, so the pull just arms checkBoundary. The
        // other TR modes engage at the moment of the pull.
        if (active == TRHPEcho || active == TRTimeSweep)
        {
            armed = true;
            waitFullCycle = false;
            previousGridPhase = -1.0;
            firstCheck = true;
        }
        else
        {
            engage();
        }
        hpPosition = 3.0f;
        hpApplied = -1.0f;
    }
    else if (x >= 0.01f && trReleased)
    {
        engaged = false;
        armed = false;
        trArmed = true;
        trReleased = false;
    }
}

// Reads the value through every Param1 menu at once, so a mode that becomes active later finds its
// index ready without another parameter change.
void DJDelay::readParam1(float v) noexcept
{
    readings.t12 = t12Menu.normalisedToIndex(v);
    readings.t11 = t11Menu.normalisedToIndex(v) + 1;
    readings.t8a = t8aMenu.normalisedToIndex(v);
    readings.t5 = t5Menu.normalisedToIndex(v);
    readings.t7 = t7Menu.normalisedToIndex(v);
    readings.t9 = t9Menu.normalisedToIndex(v);
    readings.t8b = t8bMenu.normalisedToIndex(v);
    if (active == Helix)
    {
        // Param2 follows to the same time in milliseconds.
        const double ms = t12Beats[readings.t12] * samplesPerBeat * static_cast<double>(invSampleRate) * 1000.0;
        // Inverts the exponential time scale that starts at 2 ms. For 500 ms, ln(250) is 5.52, and
        // divided by 7.60 that gives a normalised 0.726.
        const double x = ms > 0.0 ? std::log(ms * 0.5) / helixTimeLog : 0.0;
        setParameter(Param2, static_cast<float>(std::clamp(x, 0.0, 1.0)));
        // Must follow the call above, because setting Param2 in Helix raises helixFollow as if it
        // had been moved by hand.
        helixFollow = false;
    }
    else
    {
        timeUpdate();
    }
    readings.pattern = patternMenu.normalisedToIndex(v);
}

void DJDelay::readParam2(float v) noexcept
{
    const std::int32_t i = nineMenu.normalisedToIndex(v);
    readings.nine = i;
    // Scale Down and Scale Ride use fixed decays, since their Param2 selects a scale and not a
    // length.
    decayPerRepeat = active == ScaleDown ? 0.94f : active == ScaleRide ? 1.0f : decays[i];
    approachRate = approachRates[i];
    sweepStep = sweepSteps[i];
    // Steps per sample for the rising high-pass. Index 0 moves 10 positions per second, so from 3
    // to 8 takes half a second; index 8 moves 10/17 per second and takes 8.5 seconds.
    hpStep = sampleRate > 0.0f ? 10.0f / (static_cast<float>(2 * i + 1) * sampleRate) : 0.0f;
    readings.reso = resoMenu.normalisedToIndex(v);
    readings.bars = barsMenu.normalisedToIndex(v) + 1;
    readings.decayTime = decayTimeType.normalisedToValue(v);
    readings.scale = scaleMenu.normalisedToIndex(v);
    readings.ride = rideMenu.normalisedToIndex(v);
    readings.helixMs = helixTimeType.normalisedToValue(v);
    switch (active)
    {
    case Helix:
        // Marks the time as set by Param2, so that stepHelixOffRamp returns it to Param1's when
        // the echo has died away.
        helixFollow = true;
        timeUpdate();
        break;
    case TREcho:
    case TRHPEcho:
        // Their decay follows the second value at once, not at the next fader move.
        gainUpdate();
        if (active == TRHPEcho)
            filterUpdate(false);
        break;
    case Spiral: filterUpdate(false); break;
    default: break;
    }
}

// Starts the effect from the current sample, both from checkBoundary and directly from the fader.
// The counters and loop state are cleared before gainUpdate reads sweepEnded, and loop.trigger is
// stored before loopSetUp runs.
void DJDelay::engage() noexcept
{
    // The tempo at the start is kept apart from samplesPerBeat, which tempoChanged may alter while
    // the effect runs.
    latchedSpb = samplesPerBeat;
    engaged = true;
    armed = false;
    sweepCounter = 0.0f;
    previousGridPhase = previousSweepPhase = -1.0;
    loop.captured = false;
    sweepEnded = false;
    engageTime = time;
    loop.trigger = writeIndex;
    loop.crossfade = 1.0f;
    loop.crossfadeStep = 0.0f;
    openGate();
    if (active == TimeSweep || active == TRTimeSweep)
        timeUpdate(); // the sweep starts again from its shortest time
    gainUpdate();
    switch (active)
    {
    case FillOut:
    case TRHelix:
    case DuckDown:
    case ScaleDown:
    case ScaleRide:
    case TRDuckDown:
    case HelixOut: loopSetUp(); break;
    default: break;
    }
}

// Chooses the feedback so that the fall per second does not depend on the echo time. In TR-Echo
// with decayTime 0 the level reaches 0.025 after one second; an echo of half a second therefore
// gets 0.025 to the power 0.5, about 0.158, per repeat. Without a valid tempo there is no
// feedback.
float DJDelay::trDecayFeedback() const noexcept
{
    if (!(tempo > 0.0))
        return 0.0f;
    const double seconds = time * 60.0 / tempo;
    if (active == TREcho)
        return static_cast<float>(std::pow(0.025, seconds / (1.0 + 1.3 * readings.decayTime)));
    return static_cast<float>(std::pow(0.05, seconds / (1.0 + 1.8 * readings.nine)));
}

// Derives the gain targets from mode, depth, fader and engagement. It sets defaults first, which
// the mode's case then overrides. It must run again whenever one of those inputs changes.
void DJDelay::gainUpdate() noexcept
{
    const std::int32_t m = active;
    if (m < 0)
        return;
    // Saved before the defaults replace them, because a disengaged Helix fades from where it was.
    const float previousDry = dry.target;
    const float previousWet = wet.target;
    if (isTrMode(m))
        depth = 0.5f;
    const float d = depth;
    const float wd = wetOfDepth(d);
    const float fd = feedbackOfDepth(d);
    const float dx = dryFadeOfDepth(d);
    const float wx = wetFadeOfDepth(d);
    const float g = faderGain.target;
    const bool trEcho = m == TREcho || m == TRHPEcho;
    const float e = trEcho ? trDecayFeedback() : 0.0f;

    send.target = engaged ? 1.0f : 0.0f;
    wet.target = wd;
    dry.target = 1.0f;
    helixDryIncrement = helixWetIncrement = 0.0f;
    depthFeedback = trEcho ? e : fd;
    spiralExtraTarget = 0.0f;
    loop.dryFollow = false;

    switch (m)
    {
    case Echo: feedback.target = depthFeedback; break;
    case TimeSweep:
    case TRTimeSweep:
        if (engaged)
        {
            wet.target = g * wx;
            dry.target = dx;
            send.target = sweepEnded ? 0.0f : 1.0f;
            // The power keeps the decay per beat the same for different times: at depth 0.5 a
            // 2-beat echo gets 0.25 per repeat, which is one half per beat.
            feedback.target = sweepEnded ? static_cast<float>(std::pow(std::max(d, 0.5f), sweepTarget)) : 0.7f;
        }
        else
        {
            // While off, the input keeps filling the memory and the echo stays unheard, so an
            // engaged sweep has sound to repeat from its first sample.
            send.target = 1.0f;
            wet.target = 0.0f;
            feedback.target = 0.5f;
            sweepEnded = false;
        }
        break;
    case DuckingEcho:
        // The echo is muted while the fader is up and comes in once it is nearly down. The send is
        // not changed here, so recent input is already in the memory.
        if (faderValue > 0.05f)
        {
            wet.target = 0.0f;
            feedback.target = 0.0f;
        }
        else
        {
            feedback.target = depthFeedback;
        }
        break;
    case EchoOut:
        if (engaged)
        {
            // The feedback rises from 0.7 at half depth to 0.85 at full depth. Above half, the dry
            // sound and the send are cut, so that the echo is left alone and dies away.
            depthFeedback = d < 0.5f ? 0.7f : 0.7f + 0.30000007f * (d - 0.5f);
            feedback.target = depthFeedback;
            send.target = dry.target = d <= 0.5f ? 1.0f : 0.0f;
        }
        else
        {
            send.target = 1.0f;
            feedback.target = 0.0f;
            wet.target = 0.0f;
        }
        break;
    case Spiral:
        if (d < 0.02f)
        {
            feedback.target = 0.0f;
            wet.target = 0.0f;
        }
        else if (d < 0.8f)
        {
            // Meets the next range at 0.8 without a jump: 1.0625 * 0.8 + 0.15 = 1.0 and 0.875 *
            // 0.8 = 0.7.
            feedback.target = 1.0625f * d + 0.15f;
            spiralExtraTarget = 0.05f;
            wet.target = 0.875f * d;
        }
        else
        {
            feedback.target = 1.0f;
            // At full depth the loop gain tends towards 1 + 0.15, so the echo grows; spiralClip
            // limits it in echoPath.
            spiralExtraTarget = 0.05f + 0.5f * (d - 0.8f);
            wet.target = 0.7f;
        }
        break;
    case Helix:
        if (engaged)
        {
            // Up to half depth the dry sound is untouched. Beyond that it falls in a straight
            // line, to 0.5 at 0.75 and to 0 at full depth.
            send.target = dry.target = d <= 0.5f ? 1.0f : 2.0f - 2.0f * d;
            wet.target = g * wd;
            feedback.target = depthFeedback;
            helixOffRamp = false;
        }
        else
        {
            // The echo fades out within a second while the dry comes back, and no new
            // input enters it.
            send.target = 1.0f;
            dry.target = previousDry;
            wet.target = previousWet * g;
            if (previousDry < 1.0f || wet.target > 0.0f)
            {
                send.target = 0.0f;
                helixDryIncrement = helixRampStep;
                helixWetIncrement = helixRampStep;
                helixOffRamp = true;
            }
        }
        break;
    case TREcho:
    case TRHPEcho:
        // Once triggered, no more input enters and the dry sound stops, so what is heard is the
        // stored sound repeating. Until then the memory is filled silently.
        if (engaged)
        {
            feedback.target = e;
            send.target = 0.0f;
            dry.target = 0.0f;
            wet.target = 0.7f;
        }
        else
        {
            send.target = 1.0f;
            feedback.target = 0.0f;
            wet.target = 0.0f;
        }
        break;
    default: loopGainUpdate(d); break;
    }
}

void DJDelay::setDelayTarget(double beats) noexcept
{
    targetDelay = beatsToSamples(beats, samplesPerBeat);
}

void DJDelay::timeUpdate() noexcept
{
    // These defaults remain for modes that do not set their own. FillOut and Roll, for example,
    // change time and keep the half-beat delay target.
    setDelayTarget(0.5);
    gridLength = 1.0;
    switch (active)
    {
    case Echo:
    case DuckingEcho:
    case Spiral:
    case TRHPEcho:
        // The grid length and the echo time come from the same knob but through different menus,
        // so they can differ.
        gridLength = t12Beats[readings.t11];
        time = t12Beats[readings.t12];
        setDelayTarget(time);
        break;
    case TimeSweep:
    case TRTimeSweep:
    {
        gridLength = sweepTarget = t12Beats[readings.t11];
        // sweepCounter grows in fractions and has no upper limit of its own, so the index is held
        // within the table here.
        const auto k = static_cast<std::size_t>(std::clamp(static_cast<int>(sweepCounter), 0, 95));
        time = std::min(sweepTable[k], sweepTarget);
        // At the chosen time the sweep closes its input and repeats what it has. The targets are
        // set here as well as in gainUpdate, because stepTimeSweep calls timeUpdate alone.
        if (engaged && time >= sweepTarget)
        {
            send.target = 0.0f;
            feedback.target = static_cast<float>(std::pow(std::max(depth, 0.5f), sweepTarget));
            sweepEnded = true;
        }
        setDelayTarget(time);
        break;
    }
    case EchoOut:
        gridLength = time = t9Beats[readings.t9];
        setDelayTarget(time);
        break;
    case HelixOut: gridLength = time = t5Beats[readings.t5]; break;
    case Roll: time = t7Beats[readings.t7]; break;
    case TREcho:
        gridLength = t12Beats[readings.t11];
        time = t8bBeats[readings.t8b];
        setDelayTarget(time);
        break;
    case Helix:
    {
        // Interpolated reads need one sample beyond the delay: the longest is N - 1.
        const double samples = static_cast<double>(readings.helixMs) * sampleRate * 0.001;
        // 500 ms at 48 kHz gives 24000 samples. Times that are not positive give 0.
        targetDelay = samples > 0.0 ? static_cast<std::int32_t>(std::min(samples, static_cast<double>(length - 1))) : 0;
        targetDelay = std::max(targetDelay, 0);
        break;
    }
    case FillOut:
    case TRHelix: time = readings.pattern < firstTripletPattern ? 0.5 : 2.0 / 3.0; break;
    case DuckDown:
    case ScaleDown:
    case ScaleRide:
    case TRDuckDown: time = loopBeats[readings.t8a]; break;
    default: break;
    }
    // The TR echoes derive their feedback from the echo time, so a new time needs new gains.
    if (active == TREcho || active == TRHPEcho)
        gainUpdate();
}

void DJDelay::filterUpdate(bool snap) noexcept
{
    // Cutoffs stay below the Nyquist frequency at low sample rates.
    const float top = 0.45f * sampleRate;
    if (active == Spiral)
    {
        const auto r = static_cast<std::size_t>(std::clamp(readings.reso, 0, 2));
        biquad.setHighpass(snap, std::min(250.0f, top), 0.7f, 1.0f, sampleRate);
        highOnePole.setHighpass(snap, std::min(spiralHighPass[r], top), sampleRate);
        lowOnePole.setLowpass(snap, std::min(spiralLowPass[r], top), sampleRate);
    }
    else if (active == TRHPEcho && hpPosition > hpApplied + 0.1f)
    {
        // The 0.1 step in the condition limits redesigns, since runPiece calls this for each
        // sample while the filter rises.
        hpApplied = hpPosition;
        float f = hpEchoCutoffs[8];
        // Interpolates between table entries: position 3.5 gives 244 + 0.5 * (427 - 244) = 335.5
        // Hz. At 8 the last entry is used directly, as there is no ninth neighbour to read.
        const int k = static_cast<int>(hpPosition);
        if (k < 8)
        {
            const float fraction = hpPosition - static_cast<float>(k);
            f = hpEchoCutoffs[k] + (hpEchoCutoffs[k + 1] - hpEchoCutoffs[k]) * fraction;
        }
        biquad.setHighpass(snap, std::min(f, top), 0.7f, 1.0f, sampleRate);
    }
}

// Begins one piece of gliding towards the targets. Dry and wet have their own function because an
// engagement within a piece must restart them too.
void DJDelay::startRamps() noexcept
{
    const float s = smoothingStep;
    send.startBlock(s);
    restartDryWetRamps();
    feedback.startBlock(s);
    faderGain.startBlock(s);
}

void DJDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr && "setStreamInfo must run before process");
    // In full silence after the tail nothing runs, so glides, positions and memory stay as they
    // are.
    if (!updateSilenceTail(flags, numSamples))
        return;
    if (numSamples <= 0)
        return;
    if (length == 0 || blockCapacity == 0)
    {
        // No memory at a sample rate of 0: the input passes.
        passStereoThrough(io.in(0), io.in(1), io.out(0), io.out(1), numSamples);
        return;
    }
    // Kept as a member because rollPath needs the start of the whole call, not of the piece.
    blockStart = streamInfo->songPosition;
    forEachPiece(numSamples, blockCapacity, [&](std::int64_t first, std::int32_t count) {
        processPiece(io.in(0) + first, io.in(1) + first, io.out(0) + first, io.out(1) + first, count,
                     blockStart + static_cast<double>(first) * beatsPerSample);
    });
    // While echoes or loops still sound, silent input does not end the tail.
    if (io.inputSilent() && !io.outputSilent())
        tailRemaining = tailLength;
}

void DJDelay::processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                           double firstPosition) noexcept
{
    assert(n <= blockCapacity);
    // The one place where a pending mode takes over during playback. The memory is cleared so that
    // the new mode does not repeat what the old one recorded.
    if (requested != active && !engaged)
    {
        active = requested;
        gainUpdate();
        timeUpdate();
        filterUpdate(false);
        for (auto& channel : memory)
            std::fill_n(channel.get(), length, 0.0f);
    }
    startRamps();

    // Echo has no grid and no per-sample control, so the faster routine can take it. An armed
    // state goes through runPiece, which checks for the boundary.
    if (active == Echo && !armed)
        runEchoPiece(inL, inR, memory[0].get(), memory[1].get(), wetBuffer[0], wetBuffer[1], dryBuffer[0], dryBuffer[1],
                     n);
    else
        runPiece(inL, inR, n, firstPosition);

    // Filtering takes place before the sum, so LP/HP colours the echo and leaves the dry sound
    // alone.
    filter.process(wetBuffer, wetBuffer, n);
    for (std::int32_t i = 0; i < n; ++i)
    {
        // The outputs are written after the input has been read completely into the wet and dry
        // buffers, so input and output may be the same memory.
        outL[i] = wetBuffer[0][i] + dryBuffer[0][i];
        outR[i] = wetBuffer[1][i] + dryBuffer[1][i];
    }
}

// Must give the same result as runPiece with echoPath, so a change to the Echo mode belongs in
// both. State that advances here is copied in at the start and written back at the end; leaving
// one out would rewind it at every piece.
void DJDelay::runEchoPiece(const float* __restrict inL, const float* __restrict inR, float* __restrict memoryL,
                           float* __restrict memoryR, float* __restrict wetL, float* __restrict wetR,
                           float* __restrict dryL, float* __restrict dryR, std::int32_t n) noexcept
{
    // runPiece and echoPath for Echo, unarmed: nothing engages within the piece. The
    // state lives in registers, and the memory and buffers are reached only through
    // these pointers.
    BlockGlide sendNow = send;
    BlockGlide dryNow = dry;
    BlockGlide wetNow = wet;
    BlockGlide feedbackNow = feedback;
    BlockGlide faderNow = faderGain;
    const std::int32_t size = length;
    std::int32_t w = writeIndex;
    float phase = crossfadePhase;
    const float phaseStep = crossfadePhaseStep;
    std::int32_t newDelay = currentDelay;
    std::int32_t oldDelay = previousDelay;
    const std::int32_t nextDelay = targetDelay;
    // The frame of sample i, up to the compressor, into wL and wR.
    const auto feed = [&](std::int32_t i, float& wL, float& wR) noexcept {
        // The glides advance before they are used, as in runPiece, so the two routines agree from
        // the first sample.
        sendNow.advance();
        dryNow.advance();
        wetNow.advance();
        feedbackNow.advance();
        faderNow.advance();
        const float xL = finiteOrZero(inL[i]) * faderNow.value;
        const float xR = finiteOrZero(inR[i]) * faderNow.value;

        stepTimeCrossfade(phase, phaseStep, newDelay, oldDelay, nextDelay);
        const std::int32_t iNew = wrapInto(static_cast<std::int64_t>(w) - newDelay, size);
        const std::int32_t iOld = wrapInto(static_cast<std::int64_t>(w) - oldDelay, size);
        const float rL = crossfadedRead(memoryL, iOld, iNew, phase);
        const float rR = crossfadedRead(memoryR, iOld, iNew, phase);
        wL = rL * feedbackNow.value + xL * sendNow.value;
        wR = rR * feedbackNow.value + xR * sendNow.value;
        wetL[i] = rL * wetNow.value;
        wetR[i] = rR * wetNow.value;
        dryL[i] = xL * dryNow.value;
        dryR[i] = xR * dryNow.value;
    };
    const auto store = [&](float wL, float wR) noexcept {
        memoryL[w] = storable(wL);
        memoryR[w] = storable(wR);
        if (++w == size)
            w = 0;
    };
    // A chunk whose delays are all at least its length reads nothing it writes: its
    // frames are fed first, then compressed in one stretch, then stored.
    constexpr std::int32_t chunk = 256;
    float fedL[chunk];
    float fedR[chunk];
    for (std::int32_t first = 0; first < n;)
    {
        const std::int32_t count = std::min(chunk, n - first);
        // The coming delay is tested too, because a tick inside the chunk can bring it into use.
        // With a delay of 100 and a chunk of 256, sample 100 needs what sample 0 stored, so such a
        // chunk takes the sample-by-sample branch.
        if (std::min({newDelay, oldDelay, nextDelay}) >= count)
        {
            const std::int32_t start = w;
            for (std::int32_t j = 0; j < count; ++j)
            {
                feed(first + j, fedL[j], fedR[j]);
                // feed computes its reads from w, so w has to advance here although nothing is
                // stored yet.
                if (++w == size)
                    w = 0;
            }
            compressor.processStereoFrames(fedL, fedR, count);
            // Stored in at most two runs that do not wrap, each one vector loop.
            std::int32_t j = 0;
            // The first run goes up to the end of the memory and a second starts at 0. With size
            // 1000, start 900 and count 256 the runs are 100 and 156 samples.
            for (std::int32_t at = start; j < count; at = 0)
            {
                const std::int32_t run = std::min(count - j, size - at);
                for (std::int32_t k = 0; k < run; ++k)
                {
                    memoryL[at + k] = storableLane(fedL[j + k]);
                    memoryR[at + k] = storableLane(fedR[j + k]);
                }
                j += run;
            }
        }
        else
        {
            for (std::int32_t j = 0; j < count; ++j)
            {
                float wL = 0.0f;
                float wR = 0.0f;
                feed(first + j, wL, wR);
                compressor.processStereo(wL, wR);
                store(wL, wR);
            }
        }
        first += count;
    }
    send = sendNow;
    dry = dryNow;
    wet = wetNow;
    feedback = feedbackNow;
    faderGain = faderNow;
    writeIndex = w;
    crossfadePhase = phase;
    currentDelay = newDelay;
    previousDelay = oldDelay;
}

// For each sample the gains advance first, then the mode's control steps run, and the audio path
// comes last. An engagement found by checkBoundary therefore already applies to the sample at the
// boundary.
void DJDelay::runPiece(const float* inL, const float* inR, std::int32_t n, double firstPosition) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double position = firstPosition + static_cast<double>(i) * beatsPerSample;
        send.advance();
        dry.advance();
        wet.advance();
        feedback.advance();
        faderGain.advance();

        if (active == Helix)
            stepHelixOffRamp();
        if ((active == TimeSweep || active == TRTimeSweep) && engaged && time < sweepTarget)
            stepTimeSweep(position);
        // The cutoff starts to climb with the fader pull, even while the echo still waits for its
        // grid boundary, and stops at position 8.
        if (active == TRHPEcho && trReleased)
        {
            hpPosition = std::min(hpPosition + hpStep, 8.0f);
            filterUpdate(false);
        }
        if (armed)
            checkBoundary(position);

        float xL = finiteOrZero(inL[i]) * faderGain.value;
        float xR = finiteOrZero(inR[i]) * faderGain.value;
        float rL = 0.0f;
        float rR = 0.0f;
        switch (active)
        {
        case FillOut:
        case TRHelix: fillOutPath(xL, xR, rL, rR); break;
        case DuckDown:
        case ScaleDown:
        case ScaleRide:
        case TRDuckDown: pitchPath(xL, xR, rL, rR); break;
        case HelixOut: helixOutPath(xL, xR, rL, rR); break;
        case Roll: rollPath(xL, xR, rL, rR, blockStart); break;
        case Helix: helixPath(xL, xR, rL, rR); break;
        default: echoPath(xL, xR, rL, rR); break;
        }
        // Wet and dry stay in separate buffers because processPiece filters just the wet pair.
        wetBuffer[0][i] = rL * wet.value;
        wetBuffer[1][i] = rR * wet.value;
        dryBuffer[0][i] = xL * dry.value;
        dryBuffer[1][i] = xR * dry.value;
    }
}

// Moves the targets by 1 / sampleRate per sample, so a full swing takes one second. It changes
// nothing while both increments are 0 and no ramp is pending.
void DJDelay::stepHelixOffRamp() noexcept
{
    if (helixDryIncrement > 0.0f)
    {
        dry.target += helixDryIncrement;
        if (dry.target >= 1.0f)
        {
            dry.target = 1.0f;
            helixDryIncrement = 0.0f;
        }
    }
    if (helixWetIncrement > 0.0f)
    {
        wet.target -= helixWetIncrement;
        if (wet.target <= 0.0f)
        {
            wet.target = 0.0f;
            helixWetIncrement = 0.0f;
        }
    }
    // Waits for the smoothed value and not the target, so the send reopens once the echo is
    // inaudible. Feedback goes to 0 so that the old repeats die out in the memory.
    if (helixOffRamp && wet.value == 0.0f)
    {
        helixOffRamp = false;
        send.target = 1.0f;
        feedback.target = 0.0f;
        // A moved Helix time returns to Param1's.
        if (helixFollow)
            setParameter(Param1, getParameter(Param1));
    }
}

void DJDelay::stepTimeSweep(double position) noexcept
{
    const double q = StepMath::floorModulo(position, 0.125);
    // A crossing shows as a jump from the upper to the lower half of the eighth. Comparing halves
    // avoids having to hit an exact position.
    if (q < 0.0625 && previousSweepPhase > 0.0625)
    {
        // An eighth of a beat has passed: the next, longer time.
        sweepCounter += sweepStep;
        const int k = static_cast<int>(sweepCounter);
        if (k >= 52 && k < 96)
        {
            // The longer the time, the less new input enters: v is 0.5 at half a beat, giving a
            // send of 0.75, and 0.75 at one beat, giving 0.4375. Counters below 52 leave the send
            // unchanged.
            const double v = 1.0 - 0.25 / sweepTable[static_cast<std::size_t>(k)];
            send.target = static_cast<float>(1.0 - v * v);
        }
        timeUpdate();
    }
    previousSweepPhase = q;
}

void DJDelay::checkBoundary(double position) noexcept
{
    const double cycle = waitFullCycle ? time : gridLength;
    // A cycle of 0 has no boundaries and would be a modulo by zero.
    if (!(cycle > 0.0))
        return;
    const double half = 0.5 * cycle;
    const double phase = StepMath::floorModulo(position, cycle);
    bool fire = false;
    if (!waitFullCycle)
    {
        // The phase has to fall from the second half into the first, so arming early in a cycle
        // does not fire at once.
        fire = phase < half && previousGridPhase > half;
    }
    else
    {
        // Arming in the first half of a cycle engages at the next boundary, in the second
        // half at the one after it: a loop always has a whole cycle recorded.
        if (firstCheck)
        {
            // For a cycle of 1 beat, arming at phase 0.25 starts the count at 0.25, which reaches
            // 1 at the next boundary. Arming at 0.75 starts at 0, has just 0.25 there, and fires
            // one cycle later.
            elapsedBeats = phase < half ? phase : 0.0;
            firstCheck = false;
        }
        elapsedBeats += beatsPerSample;
        // The factor 0.99 leaves room for rounding in the running sum, which could otherwise miss
        // the boundary and lose a cycle.
        fire = phase < half && elapsedBeats >= 0.99 * cycle && previousGridPhase > half;
    }
    previousGridPhase = phase;
    if (!fire)
        return;
    engage();
    // engage has moved the targets in the middle of a piece; without this the dry and wet glides
    // would keep heading for the old ones.
    restartDryWetRamps();
}

void DJDelay::restartDryWetRamps() noexcept
{
    const float s = smoothingStep;
    // While dryFollow is set, the dry level is aimed at its target scaled by rollGain. wet must
    // have its target in place before this runs.
    dry.startBlockTowards(loop.dryFollow ? dry.target * loop.rollGain : dry.target, s);
    wet.startBlock(s);
}

// Called after the reads for a sample, because delays are measured from the slot not yet written.
void DJDelay::write(float left, float right) noexcept
{
    memory[0][writeIndex] = storable(left);
    memory[1][writeIndex] = storable(right);
    if (++writeIndex == length)
        writeIndex = 0;
}

// Reads the delayed frame, mixes it with the input as the mode requires, and writes the result
// back. The frame returned as wet is the one read, so what is done to the feedback is first heard
// one repeat later.
void DJDelay::echoPath(float xL, float xR, float& rL, float& rR) noexcept
{
    stepTimeCrossfade(crossfadePhase, crossfadePhaseStep, currentDelay, previousDelay, targetDelay);
    const std::int32_t iNew = wrap(static_cast<std::int64_t>(writeIndex) - currentDelay);
    const std::int32_t iOld = wrap(static_cast<std::int64_t>(writeIndex) - previousDelay);
    rL = crossfadedRead(memory[0].get(), iOld, iNew, crossfadePhase);
    rR = crossfadedRead(memory[1].get(), iOld, iNew, crossfadePhase);

    const float s = send.value;
    const float f = feedback.value;
    float wL = 0.0f;
    float wR = 0.0f;
    switch (active)
    {
    case TRHPEcho:
    {
        // The rising high-pass thins each repeat.
        float bL = 0.0f;
        float bR = 0.0f;
        biquad.processStereoSmoothed(rL, rR, bL, bR);
        wL = bL * f + xL * s;
        wR = bR * f + xR * s;
        break;
    }
    case Spiral:
    {
        float bL = 0.0f;
        float bR = 0.0f;
        // In Spiral the filter works on the incoming signal, while in TR-HPEcho it works on the
        // repeats. The same biquad serves both, so a mode change needs a new design.
        biquad.processStereoSmoothed(xL, xR, bL, bR);
        const float loopGain = f + spiralExtra;
        wL = rL * loopGain + bL * s;
        wR = rR * loopGain + bR * s;
        lowOnePole.processStereoSmoothed(wL, wR, wL, wR);
        float hL = 0.0f;
        float hR = 0.0f;
        highOnePole.processStereoSmoothed(wL, wR, hL, hR);
        // Averaging the signal with its high-passed copy halves the low end and leaves the highs
        // nearly whole, so repeats grow thinner without losing their bass entirely. The clip comes
        // last, just before the write, so it bounds what circulates.
        wL = spiralClip(0.5f * hL + 0.5f * wL);
        wR = spiralClip(0.5f * hR + 0.5f * wR);
        // The spiral keeps growing while signal circulates and relaxes 20 ms after it
        // falls quiet.
        if (std::abs(wL) > 0.05f)
        {
            // spiralExtra approaches its target gradually and is added to the loop gain from the
            // next sample on.
            quietCount = 0;
            spiralExtra += (spiralExtraTarget - spiralExtra) * spiralCoefficient;
        }
        else
        {
            // The hold bridges short gaps and zero crossings, which would otherwise start the
            // decay on each cycle of a low tone.
            if (quietCount >= quietHold)
                spiralExtra -= spiralExtra * spiralCoefficient;
            if (quietCount < 99999999)
                ++quietCount;
        }
        break;
    }
    case Echo:
        wL = rL * f + xL * s;
        wR = rR * f + xR * s;
        // Applied to the sum that is stored, so the repeats are held down further with each pass
        // while the dry sound is not affected.
        compressor.processStereo(wL, wR);
        break;
    default:
        wL = rL * f + xL * s;
        wR = rR * f + xR * s;
        break;
    }
    write(wL, wR);
}

void DJDelay::helixPath(float xL, float xR, float& rL, float& rR) noexcept
{
    // A time change glides, bending the pitch of the echo while it is heard.
    const auto target = static_cast<float>(targetDelay);
    if (wet.value > 0.0f)
    {
        // A lengthening delay moves by helixSlew per sample. At 48 kHz that is 0.35, so the echo
        // plays at 0.65 of its speed, and at 1.35 while the delay shortens. Within one step of the
        // target it stays where it is.
        if (helixDelay < target - helixSlew)
            helixDelay += helixSlew;
        else if (helixDelay > target + helixSlew)
            helixDelay -= helixSlew;
    }
    else
    {
        // With the echo inaudible there is no pitch bend to hear, so the delay jumps to its
        // target.
        helixDelay = target;
    }
    // Holds a delay to length - 1, since the interpolation reads one sample further back.
    helixDelay = std::clamp(helixDelay, 0.0f, static_cast<float>(length - 1));
    // Splits the delay for interpolation: 100.25 takes a quarter of the sample 101 back and three
    // quarters of the one 100 back.
    const auto k = static_cast<std::int32_t>(helixDelay);
    const float f = helixDelay - static_cast<float>(k);
    const std::int32_t older = wrap(static_cast<std::int64_t>(writeIndex) - k - 1);
    const std::int32_t newer = wrap(static_cast<std::int64_t>(writeIndex) - k);
    rL = memory[0][older] * f + memory[0][newer] * (1.0f - f);
    rR = memory[1][older] * f + memory[1][newer] * (1.0f - f);
    // Written after both reads. A position wrapped by the full length would otherwise return this
    // sample instead of the oldest one.
    write(rL * feedback.value + xL * send.value, rR * feedback.value + xR * send.value);
}

} // namespace Fenn::Q7M
