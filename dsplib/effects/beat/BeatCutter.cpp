/*
 * Records the input into a circular history and plays it back as slices chosen at step boundaries
 * on the song's grid. A call to process is split into pieces; processPiece first stores the whole
 * piece, then renders up to each due boundary, where decideStep picks the treatment and startSlice
 * sets up a voice. Two voices take turns, so the outgoing slice fades while the incoming one
 * rises. Frames are stored from high indices to low, so adding to an index goes back in time.
 * setStreamInfo must run first, because it allocates the history and derives the sample counts
 * used everywhere else.
 */
#include "dsplib/effects/beat/BeatCutter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/beat/StepMath.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString speedMenu("1/8 note|1/16 note|1/8 triplet|1/16 triplet", -1);
const kxParameterTypeSquared chanceType("%.0f", "%", 0.0f, 100.0f);
const kxParameterTypeOnOff buttonType;
using EffectParameterTypes::percentType;
const kxParameterTypeString scratchMenu("1|2|3|4|5|6|Random|Oct Up|Oct Down", -1);
const kxParameterTypeFloat rateType("%.1f", "ms", 68.0f, 2.0f);
const kxParameterTypeFloat sweepType("%+.2f", "semi", -12.0f, 12.0f);

// Rows follow the order of the Parameter enum, because applyParameter switches on the same
// indices. A row inserted here needs its enumerator at the same place.
const kxParameterInfo cutterParameters[BeatCutter::NumParameters] = {
    {"Speed", "Speed", &speedMenu, nullptr, 0, 0, 0.33f, 0x2},
    {"Repeat", "Repeat Probability", &chanceType, nullptr, 1, 0, 0.0f, 0},
    {"RepeatNow", "Repeat", &buttonType, nullptr, 2, kxGroupButton, 0.0f, 0},
    {"Reorder", "Re-order Probability", &chanceType, nullptr, 3, 0, 0.0f, 0},
    {"ReorderNow", "Re-order", &buttonType, nullptr, 4, kxGroupButton, 0.0f, 0},
    {"Gate", "Gate Probability", &chanceType, nullptr, 5, 0, 0.0f, 0},
    {"GateNow", "Gate", &buttonType, nullptr, 6, kxGroupButton, 0.0f, 0},
    {"GateTime", "Gate Time", &percentType, nullptr, 7, 0, 0.33f, 0},
    {"AutoPan", "Auto Pan", &percentType, nullptr, 8, 0, 0.5f, 0},
    {"Scratch", "Scratch Probability", &chanceType, nullptr, 9, 0, 0.0f, 0},
    {"ScratchNow", "Scratch", &buttonType, nullptr, 10, kxGroupButton, 0.0f, 0},
    {"ScratchType", "Scratch Type", &scratchMenu, nullptr, 11, 0, 0.75f, 0x2},
    {"Freeze", "Freeze Probability", &chanceType, nullptr, 12, 0, 0.0f, 0},
    {"FreezeNow", "Freeze", &buttonType, nullptr, 13, kxGroupButton, 0.0f, 0},
    {"Rate", "Rate", &rateType, nullptr, 14, 0, 0.5f, 0},
    {"RandomRate", "Random Rate", &percentType, nullptr, 15, 0, 0.0f, 0},
    {"Sweep", "Sweep", &sweepType, nullptr, 16, 0, 0.5f, 0},
    {"RandomSweep", "Random Sweep", &percentType, nullptr, 17, 0, 0.0f, 0},
    {"Steps", "", nullptr, nullptr, 18, 0, 0.0f, 0},
};

// By the speed menu: steps per pattern and step length in beats.
constexpr std::int32_t patternLengths[4] = {16, 16, 12, 12};
// Both arrays are indexed by speedItem. A pattern spans 16 * 0.5 = 12 * 2/3 = 8 beats for items 0
// and 2, and 16 * 0.25 = 12 * 1/3 = 4 beats for items 1 and 3.
constexpr double stepBeats[4] = {0.5, 0.25, 2.0 / 3.0, 1.0 / 3.0};

// Scratch menu items.
constexpr std::int32_t scratchRandom = 6;
// Items "1" to "6" have indices 0 to 5 and so select from scratchDepths directly. Index 6 has to
// be resolved to one of those before the lookup, and 7 and 8 must branch off ahead of it.
constexpr std::int32_t scratchOctaveUp = 7;
constexpr std::int32_t scratchOctaveDown = 8;
// How far items "1".."6" pull the speed down over the slice.
constexpr float scratchDepths[6] = {0.4f, 1.1f, 1.52f, 1.3f, 2.8f, 1.3f};

// Makes a centred slice play at unity: startSlice gives each side 1 - 0.5 * 0.5 = 0.75 at pan 0.5,
// and 0.75 * 1.3333 is about 1.
constexpr float voiceGain = 1.3333f;
// 240 is weight 1 because decideStep divides the bytes by 240. Larger bytes raise a chance
// slightly: 255 gives 1.0625.
constexpr std::uint8_t fullWeight = 0xf0;

// The longest history taken, in frames: 4 s at 768 kHz.
constexpr float maxHistoryFrames = BeatCutter::historySeconds * 768000.0f;

// Unlike the % operator, this maps negative values into the range as well: -2 with n = 20 gives
// 18, which is what stepping below index 0 of a ring needs.
std::int32_t floorModulo(std::int64_t i, std::int32_t n) noexcept
{
    return static_cast<std::int32_t>(StepMath::floorModulo(i, static_cast<std::int64_t>(n)));
}

} // namespace

// Both copies of the pattern start at full weight, so getData returns what the steps use even
// before a first setData.
BeatCutter::BeatCutter(kxDSP_Parent* parent_, kxStreamInfo* info) : GroovedEffect(parent_, info)
{
    for (auto& w : weights)
        w.store(fullWeight, std::memory_order_relaxed);
    std::fill(std::begin(patternForHost), std::end(patternForHost), fullWeight);
    initParameters(cutterParameters, numMainParameters, NumParameters);
}

BeatCutter::~BeatCutter() = default;

// historyLength is even, so an even index stays even after wrapping and keeps pointing at the
// right-channel half of a frame. It must not be called before the history has a length.
std::int32_t BeatCutter::wrapHistory(std::int64_t index) const noexcept
{
    return floorModulo(index, historyLength);
}

// Step positions are counted from the start of the bar less msCount samples. At 48 kHz and 120
// beats per minute that is 48 samples, or 0.002 beats.
double BeatCutter::reference() const noexcept
{
    // Steps start 1 ms early, so that a slice's fade-in is over on the beat.
    return streamInfo->barStartPosition - static_cast<double>(msCount) * streamInfo->beatsPerSample;
}

// The wrap lets decideStep ask for the weight of step + 1 at the end of a 16-step pattern, where
// 16 reads entry 0. Relaxed loads are enough because each byte is used by itself.
std::uint8_t BeatCutter::weightByte(std::int32_t stepIndex) const noexcept
{
    return weights[static_cast<std::size_t>(floorModulo(stepIndex, patternSteps))].load(std::memory_order_relaxed);
}

// Resets the playing state for a new stream. A null streamInfo returns before any of it changes.
// The order matters: the block size enters the history length, and msCount enters the voices' fade
// steps.
bool BeatCutter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (streamInfo == nullptr)
        return true;
    groove.setLength(streamInfo->beatsPerBar);
    stepStartCount = 0;
    stepStartIndex = 0;
    blockCapacity = std::max(streamInfo->blockSize, 1);
    const float seconds = historySeconds * sampleRate;
    // The extra block is needed because a piece is written in full before its slices are read.
    // Without it the newest samples would overwrite the oldest part of the 4 seconds. At 48 kHz
    // with blocks of 512 this gives 192512 frames, or 385024 floats.
    const auto frames = static_cast<std::int64_t>(std::clamp(seconds, 0.0f, maxHistoryFrames)) + blockCapacity;
    const auto length = static_cast<std::int32_t>(2 * frames);
    if (length != historyLength || !history)
    {
        // The old buffer is released before the new one is requested, so that two histories do not
        // exist at once. The two additional floats below are the guard frame that repeats frame 0.
        history.reset();
        history = std::make_unique<float[]>(static_cast<std::size_t>(length) + 2);
        historyLength = length;
    }
    std::fill_n(history.get(), historyLength + 2, 0.0f);
    writeIndex = 0;
    // At least one sample, so that the reciprocal stays finite at very low sample rates.
    msCount = std::max(static_cast<std::int32_t>(std::floor(0.001f * sampleRate)), 1);
    msReciprocal = 1.0f / static_cast<float>(msCount);
    // The coefficient of 100 / sampleRate puts the corner of the voices' one-pole high-pass near
    // 100 / (2 * pi), about 16 Hz, which removes offset without thinning the sound.
    for (Slice& s : voices)
    {
        s = Slice();
        s.fadeStep = msReciprocal;
        s.highPassCoefficient = 100.0f * invSampleRate;
    }
    voiceInUse = 0;
    step = 0;
    // Lies before any song position from 0 on, so the first piece decides a step at its first
    // sample.
    nextStep = -1.0;
    pan = 0.5f;
    repeatCounter = 0;
    advanceSteps = 1.0;
    // Reorders and stutters replay up to the whole history.
    tailLength = static_cast<std::int64_t>(seconds);
    // Runs after the sample rate is known, because Rate is kept in samples and has to be converted
    // again.
    reapplyParameters(NumParameters);
    return true;
}

// After a start or a jump the old nextStep could lie far ahead, and the slice in play would run on
// until then. Setting it to the current position makes the next piece decide a step at once.
void BeatCutter::tempoChanged(std::uint64_t flags, double value)
{
    GroovedEffect::tempoChanged(flags, value);
    if (streamInfo != nullptr && (flags & (kxTransportStarted | kxPositionJumped)) != 0)
        nextStep = streamInfo->songPosition;
}

void BeatCutter::applyParameter(std::int64_t index, float value)
{
    // The chances are squared, so the lower part of the knob is finer: 0.5 gives a probability of
    // 0.25 before the step's weight. The buttons count as pressed from 0.5 up.
    const float v = StepMath::unitValue(value);
    switch (index)
    {
    case Speed:
        // The clamp protects the two four-entry tables read next.
        speedItem = std::clamp(speedMenu.normalisedToIndex(v), 0, 3);
        stepsPerPattern = patternLengths[speedItem];
        stepLength = stepBeats[speedItem];
        break;
    case Repeat: repeatChance = v * v; break;
    case RepeatNow: repeatNow = v >= 0.5f; break;
    case Reorder: reorderChance = v * v; break;
    case ReorderNow: reorderNow = v >= 0.5f; break;
    case Gate: gateChance = v * v; break;
    case GateNow: gateNow = v >= 0.5f; break;
    case GateTime: gateTime = v; break;
    // At full setting this is 0.5, enough to move the pan from the centre to the edge in one
    // swing. The default of 0.5 gives 0.125.
    case AutoPan: autoPan = 0.5f * v * v; break;
    case Scratch: scratchChance = v * v; break;
    case ScratchNow: scratchNow = v >= 0.5f; break;
    case ScratchType: scratchType = std::clamp(scratchMenu.normalisedToIndex(v), 0, scratchOctaveDown); break;
    case Freeze: freezeChance = v * v; break;
    case FreezeNow: freezeNow = v >= 0.5f; break;
    case Rate: rateSamples = rateType.normalisedToValue(v) * 0.001f * sampleRate; break;
    case RandomRate: randomRate = v; break;
    // Maps 0..1 to -1..1, which startSlice reads as octaves.
    case Sweep: sweep = 2.0f * v - 1.0f; break;
    case RandomSweep: randomSweep = v * v; break;
    default: break;
    }
}

// Accepts exactly 16 bytes under patternKey; anything else returns false and leaves both copies as
// they were. The plain copy serves getData, while the atomic one is what the audio thread reads,
// so a step may see a pattern that is partly updated but no torn byte.
bool BeatCutter::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != patternKey || size != patternSteps || data == nullptr)
        return false;
    std::memcpy(patternForHost, data, patternSteps);
    for (int i = 0; i < patternSteps; ++i)
        weights[static_cast<std::size_t>(i)].store(patternForHost[i], std::memory_order_relaxed);
    return true;
}

// The returned pointers refer to members, so they live as long as the effect and their contents
// may change with a later call. The displayed step is copied out of its atomic first, since the
// caller reads through a plain pointer. A null size is allowed for the two keys handled here.
void* BeatCutter::getData(std::uint32_t key, std::size_t* size)
{
    if (key == patternKey)
    {
        if (size != nullptr)
            *size = patternSteps;
        return patternForHost;
    }
    if (key == stepKey)
    {
        displayedForHost = displayedStep.load(std::memory_order_relaxed);
        if (size != nullptr)
            *size = sizeof displayedForHost;
        return &displayedForHost;
    }
    return kxDSP::getData(key, size);
}

// Moves writeIndex down before storing, so it ends on the newest frame. From index 0 it goes to
// historyLength - 2. A null channel is stored as zeros, and values that are not finite also become
// zero, so that they cannot enter the voices' filters.
void BeatCutter::writeHistory(const float* left, const float* right, std::int32_t n) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
    {
        writeIndex = writeIndex == 0 ? historyLength - 2 : writeIndex - 2;
        const float r = right != nullptr ? finiteOrZero(right[i]) : 0.0f;
        const float l = left != nullptr ? finiteOrZero(left[i]) : 0.0f;
        history[static_cast<std::size_t>(writeIndex)] = r;
        history[static_cast<std::size_t>(writeIndex) + 1] = l;
        // Frame 0 is repeated behind the end, so that render can interpolate from the last frame
        // to its neighbour at index + 2 without wrapping.
        if (writeIndex == 0)
        {
            history[static_cast<std::size_t>(historyLength)] = r;
            history[static_cast<std::size_t>(historyLength) + 1] = l;
        }
    }
}

void BeatCutter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr && "setStreamInfo must run before process");
    // Silence is still recorded while nothing is rendered, so that a slice reaching back later
    // finds the pause and not older sound.
    if (!updateSilenceTail(flags, numSamples))
    {
        forEachPiece(numSamples, blockCapacity, [&](std::int64_t, std::int32_t count) { silentPiece(count); });
        return;
    }
    // Pieces of a long call follow each other in song time.
    const double start = streamInfo->songPosition;
    forEachPiece(numSamples, blockCapacity, [&](std::int64_t first, std::int32_t count) {
        processPiece(io.in(0) + first, io.in(1) + first, io.out(0) + first, io.out(1) + first, count,
                     start + static_cast<double>(first) * streamInfo->beatsPerSample);
    });
}

// Keeps the step number following the song while the effect is silent, using the same rounding as
// decideStep. With steps of 0.25 beats and a position 1.0 beat after the reference, n0 is
// floor(5.1) = 5, so 5 is the upcoming step and 4 is displayed.
void BeatCutter::silentPiece(std::int32_t n) noexcept
{
    writeHistory(nullptr, nullptr, n);
    const double n0 = std::floor((streamInfo->songPosition + stepLength - reference()) / stepLength + 0.1);
    // Converting a double outside the range of a 64-bit integer is undefined, so an unusable
    // position leaves the step as it was.
    if (std::isfinite(n0) && std::abs(n0) < 9.0e18)
    {
        step = floorModulo(static_cast<std::int64_t>(n0), stepsPerPattern);
        displayedStep.store(floorModulo(step - 1, stepsPerPattern), std::memory_order_relaxed);
    }
    // The recorded step starts are dropped, so the first steps after the pause do not jump back
    // across it.
    stepStartCount = 0;
}

void BeatCutter::processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                              double position) noexcept
{
    assert(n <= blockCapacity);
    grooveFeed.takeUp(groove);
    // Remembered before the write, because writeHistory moves writeIndex to the end of the piece
    // while the slices must start at individual samples inside it.
    const std::int32_t firstWrite = writeIndex;
    // The input is stored before the outputs are cleared, so a host may pass the same buffers for
    // both.
    writeHistory(inL, inR, n);
    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);

    const double beatsPerSample = streamInfo->beatsPerSample;
    const double samplesPerBeat = streamInfo->samplesPerBeat;
    const double end = position + static_cast<double>(n) * beatsPerSample;
    std::int32_t rendered = 0;
    double now = position;
    // One pass per step boundary within the piece. decideStep moves nextStep at least 0.05 beats
    // past now, which is what brings the loop to an end.
    while (end > nextStep && rendered < n)
    {
        std::int32_t k = 0;
        if (nextStep > now)
        {
            const double samples = (nextStep - now) * samplesPerBeat;
            const auto left = static_cast<double>(n - rendered - 1);
            // Leaves at least one sample after the boundary, so the frame passed to decideStep has
            // been written in this piece. A boundary already past gives k = 0 and is handled at
            // once.
            k = static_cast<std::int32_t>(samples < left ? samples : left);
        }
        for (Slice& s : voices)
            render(s, outL + rendered, outR + rendered, k);
        rendered += k;
        now = position + static_cast<double>(rendered) * beatsPerSample;
        // Finds the history index of the sample at the boundary. With firstWrite at 100, sample 0
        // went to 98 and sample 10 to 100 - 22 = 78.
        decideStep(now, wrapHistory(static_cast<std::int64_t>(firstWrite) - 2 * (rendered + 1)));
    }
    for (Slice& s : voices)
        render(s, outL + rendered, outR + rendered, n - rendered);
}

// Makes the choices for one step in a fixed order: gate, then repeat or reorder, then scratch or
// freeze. Later choices build on the length and distance set by earlier ones. writePosition is the
// history index of the input sample at the boundary, so a distance of 0 plays live input.
void BeatCutter::decideStep(double now, std::int32_t writePosition) noexcept
{
    // Ending the old voice here starts its fade while the other voice fades in, so the change of
    // slice is a 1 ms crossfade.
    voices[voiceInUse].remaining = 0.0;
    voiceInUse ^= 1;
    const float w = static_cast<float>(weightByte(step)) / 240.0f;
    const double d = streamInfo->samplesPerBeat * stepLength;

    // Gate: short, with the pan swinging from side to side.
    double length = d;
    bool gated = false;
    // A pan below 0.49 forces a gate, so a swing to the left is answered by one to the right. With
    // autoPan at 0.125 consecutive gated steps go 0.375, 0.625, 0.25, 0.75, each pair wider than
    // the last, until an ungated step returns to 0.5.
    if (gateTime < 0.995f && (gateNow || gateChance * w > randomUnipolar() || pan < 0.49f))
    {
        length = gateTime * d;
        gated = true;
        pan = 1.0f - pan;
        if (autoPan == 0.0f)
            pan = 0.5f;
        else if (pan <= 0.5f)
            pan = std::max(pan - autoPan, 0.0f);
    }
    else
    {
        pan = 0.5f;
    }

    // Repeat the step before (never twice in a row), or play an earlier one.
    std::int32_t back = 0;
    bool reordered = false;
    const bool wantRepeat = (repeatNow && (step & 1) != 0) || repeatChance * w > randomUnipolar();
    // When a repeat is wanted directly after another, the else branch clears the counter and the
    // step gets its chance of a reorder.
    if (wantRepeat && repeatCounter <= 0)
    {
        back = 1;
        repeatCounter = 1;
    }
    else
    {
        repeatCounter = 0;
        const float r = randomUnipolar();
        if (reorderNow || reorderChance * w > r)
        {
            // The draw that made the decision also selects the distance: 0.1234 gives 1234 % 8 = 2
            // steps back. A result of 0 plays the live input. The range 0..7 stays within the
            // eight remembered starts.
            back = static_cast<std::int32_t>(r * 10000.0f) % 8;
            reordered = true;
        }
    }
    displayedStep.store(floorModulo(stepsPerPattern + step - (reordered ? back : 0), stepsPerPattern),
                        std::memory_order_relaxed);
    stepsBack = back;

    std::int32_t framesBack = 0;
    if (back > 0)
    {
        // With too few starts recorded, the slice begins just a few frames back, practically live.
        // Otherwise the distance is the index difference halved, as a frame takes two floats: an
        // earlier start at 178 and a write position of 78 are 50 frames apart.
        if (stepStartCount < back)
            framesBack = back;
        else
            framesBack = wrapHistory(static_cast<std::int64_t>(stepStarts[floorModulo(stepStartIndex - back, 8)]) -
                                     writePosition) /
                         2;
    }
    // Stored after the lookup above, so that one step back means the previous step and not this
    // one.
    stepStarts[stepStartIndex] = writePosition;
    stepStartIndex = (stepStartIndex + 1) % 8;
    stepStartCount = std::min(stepStartCount + 1, 8);

    Kind kind = Kind::Plain;
    advanceSteps = 1.0;
    bool scratched = false;
    float depth = 0.0f;
    const float r = randomUnipolar();
    if (scratchNow || scratchChance * w > r)
    {
        scratched = true;
        // A gate decided above also shortens the scratch. The multi-step scratches below multiply
        // this length.
        double u = std::min(d, length);
        const std::int32_t type =
            scratchType == scratchRandom ? static_cast<std::int32_t>(r * 10000.0f) % 6 : scratchType;
        if (type == scratchOctaveDown)
        {
            kind = Kind::OctaveDown;
        }
        else if (type == scratchOctaveUp)
        {
            // Played twice as fast, the slice must start far enough back not to overtake
            // the input.
            kind = Kind::OctaveUp;
            // At double speed the slice reads 2d samples while d arrive, so it needs a lead of d
            // plus 1 ms. With d = 6000 and msCount = 48 it starts at least 6048 frames back.
            framesBack = std::max(framesBack, msCount + static_cast<std::int32_t>(d));
        }
        else
        {
            kind = Kind::Scratch;
            depth = scratchDepths[type];
            // Items "4" and "5" last two steps and item "6" lasts four. advanceSteps moves the
            // next decision by the same number, or the slice would be cut after one step.
            if (type == 3 || type == 4)
            {
                u *= 2.0;
                advanceSteps = 2.0;
            }
            else if (type == 5)
            {
                u *= 4.0;
                advanceSteps = 4.0;
            }
        }
        length = u;
    }
    else
    {
        const float f = randomUnipolar();
        if (freezeNow || freezeChance * w > f)
        {
            kind = Kind::Stutter;
            const float nextWeight = static_cast<float>(weightByte(step + 1)) / 240.0f;
            // About half of the freezes started by chance last two steps, unless the following
            // step has at most half this step's weight. Setting gated keeps the doubled length
            // from being replaced by the free-running one below.
            if (freezeChance * 0.5f > f && nextWeight > w * 0.5f)
            {
                length *= 2.0;
                advanceSteps = 2.0;
                gated = true;
            }
        }
    }
    // An ungated slice plays on until the next step cuts it.
    if (!gated && !scratched)
        length = 4.0 * d;

    Slice& s = voices[voiceInUse];
    const Slice& other = voices[voiceInUse ^ 1];
    startSlice(s, length, framesBack, kind, pan, writePosition);
    // Set after startSlice, which clears the slope. The speed falls from 1 by depth over the
    // slice, so a depth of 0.4 ends at 0.6 and one of 1.1 ends at -0.1, playing backwards at the
    // end.
    if (kind == Kind::Scratch)
        s.slope = length > 0.0 ? static_cast<float>(-depth / length) : 0.0f;
    // The new voice continues from the other's filter states; starting from its own old ones could
    // add a jump in level at the step.
    s.highPass[0] = other.highPass[0];
    s.highPass[1] = other.highPass[1];

    // The next step, from the song position so that the pattern never drifts.
    const double ref = reference();
    // Counts steps from the reference. With 0.25-beat steps and now 0.998 beats after it, (1.248 /
    // 0.25) + 0.1 = 5.092 gives step 5. The added 0.1 stops a decision taken slightly early from
    // selecting the same step again.
    const double n = std::floor((advanceSteps * stepLength + now - ref) / stepLength + 0.1);
    // Beyond about 9e15 a double no longer holds each whole number, so step numbers would be
    // meaningless. The decision is simply tried again 0.05 beats later.
    if (!std::isfinite(n) || std::abs(n) > 9.0e15)
    {
        nextStep = now + 0.05;
        return;
    }
    step = floorModulo(static_cast<std::int64_t>(n), stepsPerPattern);
    const double grid = n * stepLength;
    // The lower bound keeps a groove offset from placing the next step at or before this one.
    nextStep = std::max(now + 0.05, ref + grid + groove.offsetAt(grid));
}

// Fills in what the slice needs except the high-pass state and the scratch slope, which decideStep
// sets afterwards. framesBack is added because older frames have higher indices.
void BeatCutter::startSlice(Slice& s, double length, std::int32_t framesBack, Kind kind, float p,
                            std::int32_t writePosition) noexcept
{
    s.start = wrapHistory(static_cast<std::int64_t>(writePosition) + 2 * static_cast<std::int64_t>(framesBack));
    s.read = s.start;
    s.fraction = 0.0f;
    s.slope = 0.0f;
    float g = voiceGain;
    if (kind == Kind::Stutter)
    {
        s.stutter = true;
        s.periodFactor = 1.0f + randomBipolar() * randomRate;
        // The period varies by up to the share randomRate around the set rate and is held to at
        // least 1 ms.
        const auto period = std::max(static_cast<std::int32_t>(s.periodFactor * rateSamples), msCount);
        s.periodCountdown = period;
        const float random = randomBipolar();
        // The sweep is spread over the repeats that follow the first period. With sweep at 1, no
        // random part and ten such repeats, the factor is exp(0.0693), about 1.072, and its tenth
        // power is 2. A slice no longer than one period keeps its pitch.
        const double remainder = length - static_cast<double>(period);
        // The stutter's pitch sweeps by up to an octave over the slice.
        s.multiplier = remainder > 0.0 ? std::exp(((random - sweep) * randomSweep + sweep) *
                                                  static_cast<float>(static_cast<double>(period) / remainder) * 0.693f)
                                       : 1.0f;
        s.speed = 1.0f;
        // Shorter periods play more softly: before voiceGain the factor is 0.5 + 0.006 per
        // millisecond, so 0.512 at 2 ms and 0.71 at 35 ms.
        g = (0.5f + 0.006f * static_cast<float>(period) * 1000.0f * invSampleRate) * voiceGain;
    }
    else
    {
        s.stutter = false;
        s.multiplier = 1.0f;
        s.speed = kind == Kind::OctaveDown ? 0.5f : kind == Kind::OctaveUp ? 2.0f : 1.0f;
    }
    s.fade = 0.0f;
    // Pan 0 is fully left and 1 fully right; the two curves meet at 0.75 in the middle.
    s.gainLeft = (1.0f - p * p) * g;
    s.gainRight = (2.0f * p - p * p) * g;
    s.remaining = length;
    s.active = true;
}

// Adds the voice to the buffers, which is why processPiece clears them first. A voice that has
// faded out clears active and costs nothing more until startSlice uses it again.
void BeatCutter::render(Slice& s, float* left, float* right, std::int32_t n) noexcept
{
    for (std::int32_t i = 0; i < n && s.active; ++i)
    {
        // 1 ms fades at both ends.
        if (s.remaining < 1.0)
        {
            s.fade -= s.fadeStep;
            if (s.fade <= 0.0f)
            {
                s.fade = 0.0f;
                s.active = false;
                break;
            }
        }
        else if (s.fade < 1.0f)
        {
            s.fade = std::min(s.fade + s.fadeStep, 1.0f);
        }
        // Stops at 0, which keeps the fade-out branch chosen until the voice is silent.
        s.remaining = std::max(s.remaining - 1.0, 0.0);

        if (s.stutter)
        {
            if (s.periodCountdown <= 1)
            {
                // Worked out anew for each repeat, so a move of Rate is heard within a running
                // slice. The pitch factor stays as it was fixed at the start.
                const auto period = std::max(static_cast<std::int32_t>(s.periodFactor * rateSamples), msCount);
                const float periodMs = static_cast<float>(period) * 1000.0f * invSampleRate;
                const float o = periodMs < 20.0f ? (periodMs / 20.0f) * (periodMs / 20.0f) : 1.0f;
                // The high-pass states jump with the read, so the return to the start
                // does not click.
                s.highPass[0] += o * (historyAt(s.start + 1) - historyAt(s.read + 1));
                s.highPass[1] += o * (historyAt(s.start) - historyAt(s.read));
                s.read = s.start;
                s.fraction = 0.0f;
                // The pitch changes from repeat to repeat, not within one, and is limited to four
                // times the normal speed.
                s.speed = std::min(4.0f, s.speed * s.multiplier);
                s.periodCountdown = period;
            }
            else
            {
                --s.periodCountdown;
            }
        }

        // fraction measures how far the read lies from this frame towards the older one at k + 2.
        // The guard frame covers k = historyLength - 2.
        const std::int32_t k = s.read;
        const float l = historyAt(k + 1) + (historyAt(k + 3) - historyAt(k + 1)) * s.fraction;
        const float r = historyAt(k) + (historyAt(k + 2) - historyAt(k)) * s.fraction;

        s.speed += s.slope;
        // Playing forwards reduces the age of the read. At speed 0.5 a fraction of 0 becomes -0.5,
        // and the loop below turns that into the next newer frame with fraction 0.5. At speed 2 it
        // moves two frames.
        s.fraction -= s.speed;
        while (s.fraction < 0.0f)
        {
            s.fraction += 1.0f;
            s.read = s.read == 0 ? historyLength - 2 : s.read - 2;
        }
        // Reached when a scratch has made the speed negative: the read then walks back to older
        // frames.
        while (s.fraction > 1.0f)
        {
            s.fraction -= 1.0f;
            s.read = s.read + 2 >= historyLength ? 0 : s.read + 2;
        }

        // The bias keeps the states clear of subnormal numbers as a slice fades into silence.
        s.highPass[0] += (l - s.highPass[0]) * s.highPassCoefficient + 1e-18f;
        s.highPass[1] += (r - s.highPass[1]) * s.highPassCoefficient + 1e-18f;
        // Subtracting the slowly following state leaves the high-passed sample. The addition mixes
        // both voices during a step's crossfade.
        left[i] += (l - s.highPass[0]) * s.fade * s.gainLeft;
        right[i] += (r - s.highPass[1]) * s.fade * s.gainRight;
    }
}

} // namespace Fenn::Q7M
