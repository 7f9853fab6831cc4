#include "modules/reverbs/TappedLineBank.h"

#include "dspblocks/delay/TappedDelayLine.h"
#include "dspblocks/simd/LaneMoves.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace Znt {

static_assert(TappedLineBank::length == TappedDelayLine::length, "a line of the bank is a TappedDelayLine's length");
static_assert(sizeof(TappedLineBank::Line) == 88, "a line's settings have no padding, so that lines compare bytewise");

// Line ----------------------------------------------------------------------------------------------------

void TappedLineBank::Line::setDelay(float samples) noexcept
{
    // As TappedDelayLine: the mute only has to erase what the new read window can see.
    const std::uint32_t old = mainDistance;
    mainDistance = TappedDelayLine::wholeDistance(samples);
    if (mainDistance != old)
        muteCountdown = std::min(old, mainDistance) + 1;
}

void TappedLineBank::Line::setDistance(std::uint32_t& distance, float samples) noexcept
{
    const std::uint32_t requested = TappedDelayLine::wholeDistance(samples);
    if (requested != distance)
        muteCountdown = mainDistance + 1;
    distance = requested;
}

// Lanes ---------------------------------------------------------------------------------------------------

namespace {

// A sample at distance d lies at (write point - d) & mask in its line's ring.
std::int32_t offsetOf(std::uint32_t distance) noexcept
{
    return static_cast<std::int32_t>(0u - distance);
}

/**
 * Four lines' vectors of four frames turned into four frames' vectors of four lines, and
 * back. The pairs are built a and b first, then c and d: LaneMoves' transpose builds them
 * in another order, which in processBlock's loops costs register copies (1.5 % slower).
 */
[[gnu::always_inline]] inline void linesToFrames(VSimd<float, 4>& a, VSimd<float, 4>& b, VSimd<float, 4>& c,
                                                 VSimd<float, 4>& d) noexcept
{
    const VSimd<float, 4> ab0 = interleaveLow(a, b), ab1 = interleaveHigh(a, b);
    const VSimd<float, 4> cd0 = interleaveLow(c, d), cd1 = interleaveHigh(c, d);
    a = lowHalves(ab0, cd0);
    b = highHalves(ab0, cd0);
    c = lowHalves(ab1, cd1);
    d = highHalves(ab1, cd1);
}

} // namespace

void TappedLineBank::TapLanes::pack(const std::array<Line, numLines>& lines, std::size_t group,
                                    Line::Tap Line::*tap) noexcept
{
    alignas(16) std::int32_t offsets[4];
    for (std::size_t l = 0; l < 4; ++l)
    {
        const std::size_t k = group * 4 + l;
        const Line::Tap& t = lines[k].*tap;
        offsets[l] = offsetOf(t.distance);
        gain.set(l, t.gain);
        coefficient.set(l, t.coefficient);
        weight.set(l, t.weight);
    }
    offset = Ints::loadAligned(offsets);
}

template <bool Masked>
TappedLineBank::Lanes TappedLineBank::TapLanes::step(Lanes v, Lanes active) noexcept
{
    // A muted line does not run its filters: its lanes keep their state.
    const Lanes next = coefficient * state + weight * v;
    state = Masked ? select(active, next, state) : next;
    return state;
}

// Bank ----------------------------------------------------------------------------------------------------

TappedLineBank::TappedLineBank() : ring(std::size_t(length) * numLines, 0.0f)
{
    for (std::size_t g = 0; g < numGroups; ++g)
    {
        const auto first = static_cast<std::int32_t>(g * 4 * length);
        groups[g].lineStarts = Ints(first, first + std::int32_t(length), first + 2 * std::int32_t(length),
                                    first + 3 * std::int32_t(length));
    }
}

int TappedLineBank::beginRun(int limit) noexcept
{
    masked = false;
    int run = limit;
    for (const Line& line : lines)
        if (line.muteCountdown != 0)
        {
            masked = true;
            run = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(run), line.muteCountdown));
        }
    // Settled lines run on as they were packed (their mutes are part of what is compared).
    if (packedValid && std::memcmp(&packedLines, &lines, sizeof lines) == 0)
        return run;
    packedLines = lines;
    packedValid = true;

    for (std::size_t g = 0; g < numGroups; ++g)
    {
        Group& group = groups[g];
        alignas(16) std::int32_t active[4];
        alignas(16) std::int32_t reads[4];
        for (std::size_t l = 0; l < 4; ++l)
        {
            const Line& line = lines[g * 4 + l];
            active[l] = line.muteCountdown == 0 ? -1 : 0;
            reads[l] = offsetOf(line.mainDistance);
        }
        group.active = Lanes::fromBits(Ints::loadAligned(active));
        group.readOffset = Ints::loadAligned(reads);
        group.input.pack(lines, g, &Line::input);
        group.inputTap1.pack(lines, g, &Line::inputTap1);
        group.inputTap2.pack(lines, g, &Line::inputTap2);
        group.outputTap1.pack(lines, g, &Line::outputTap1);
        group.outputTap2.pack(lines, g, &Line::outputTap2);
    }

    blockLimit = masked ? 0 : maxBlock;
    for (std::size_t k = 0; k < numLines; ++k)
    {
        secondTapFirst[k] = lines[k].inputTap2.distance < lines[k].inputTap1.distance;
        blockLimit = std::min(blockLimit, blockLimitOf(lines[k]));
    }
    return run;
}

int TappedLineBank::blockLimitOf(const Line& line) noexcept
{
    const auto main = static_cast<std::int64_t>(line.mainDistance);
    const auto size = static_cast<std::int64_t>(length);
    // The main reads of a block are of samples written before it.
    std::int64_t limit = std::min<std::int64_t>(maxBlock, main);
    for (const Line::Tap* out : {&line.outputTap1, &line.outputTap2})
        limit = std::min(limit, size - static_cast<std::int64_t>(out->distance)); // not overwritten by the block
    for (const Line::Tap* in : {&line.inputTap1, &line.inputTap2})
    {
        const auto d = static_cast<std::int64_t>(in->distance);
        limit = std::min(limit, size - d);
        // What a main read sees of this tap was added before the block.
        if (d <= main)
            limit = std::min(limit, main - d);
        // Output taps read after the whole block's additions: none may come from a later frame.
        for (const Line::Tap* out : {&line.outputTap1, &line.outputTap2})
        {
            const auto e = static_cast<std::int64_t>(out->distance);
            if (d > e)
                limit = std::min(limit, d - e);
        }
    }
    return static_cast<int>(limit) & ~3;
}

int TappedLineBank::blockFrames(int limit) noexcept
{
    const int frames = std::min(limit, blockLimit) & ~3;
    if (frames <= 0)
        return 0;
    const Ints base(static_cast<std::int32_t>(writePoint + 1));
    const Ints wrap(static_cast<std::int32_t>(mask));
    const Ints size(static_cast<std::int32_t>(length));
    Ints room(frames);
    for (std::size_t g = 0; g < numGroups; ++g)
    {
        const Group& group = groups[g];
        const Ints offsets[numAccesses] = {group.input.offset,      group.inputTap1.offset,  group.inputTap2.offset,
                                           group.outputTap1.offset, group.outputTap2.offset, group.readOffset};
        for (std::size_t a = 0; a < numAccesses; ++a)
        {
            const Ints wrapped = (base + offsets[a]) & wrap;
            room = min(room, size - wrapped);
            (wrapped | group.lineStarts).storeAligned(blockPositions[a].data() + g * 4);
        }
    }
    return smallestLane(room) & ~3;
}

void TappedLineBank::mainOutputs(const float** rows) const noexcept
{
    for (std::size_t k = 0; k < numLines; ++k)
        rows[k] = ring.data() + blockPositions[MainOutput][k];
}

void TappedLineBank::processBlock(int frames, const float* feedback, std::size_t stride, const float* a1,
                                  const float* a2, float* o1, float* o2) noexcept
{
    // A tap's one-pole and gain held in registers for the block (the samples the block
    // writes cannot be its state): the arithmetic of TapLanes::step, then the gain.
    struct Pole
    {
        TapLanes& tap;
        Lanes coefficient, weight, gain, state;

        explicit Pole(TapLanes& tap) noexcept
            : tap(tap), coefficient(tap.coefficient), weight(tap.weight), gain(tap.gain), state(tap.state)
        {
        }
        ~Pole() { tap.state = state; }
        Pole(const Pole&) = delete;
        Pole& operator=(const Pole&) = delete;

        Lanes run(Lanes v) noexcept
        {
            state = coefficient * state + weight * v;
            return state * gain;
        }
    };
    // An input tap's pole whose gain takes a glide's step after each frame, as processFrame steps it.
    struct GlidingPole : Pole
    {
        Lanes& kept;
        Lanes target, step;

        GlidingPole(TapLanes& tap, Lanes& glide, Lanes target, Lanes step) noexcept
            : Pole(tap), kept(glide), target(target), step(step)
        {
            gain = glide;
        }
        ~GlidingPole() { kept = gain; }

        Lanes run(Lanes v) noexcept
        {
            const Lanes out = Pole::run(v);
            gain = target + (gain - target) * step;
            return out;
        }
    };

    // The block's writes in the order of processFrame: the main inputs, then the input
    // taps' additions, then the output taps' reads, each for the whole block (the block's
    // length keeps the reads blind to later additions). Done one after another, a step
    // seldom reads what a store just before it wrote at another alignment, which would
    // wait for the store. One line's four frames are one vector in the rings; the
    // one-poles run four lines to a vector, frame by frame.
    float* const samples = ring.data();
    const std::size_t count = static_cast<std::size_t>(frames);
    for (std::size_t k = 0; k < numLines; k += 4)
    {
        Pole input(groups[k / 4].input);
        for (std::size_t f = 0; f < count; f += 4)
        {
            Lanes v[4] = {Lanes::unset(), Lanes::unset(), Lanes::unset(), Lanes::unset()};
            for (std::size_t l = 0; l < 4; ++l)
                v[l] = Lanes::load(feedback + (k + l) * stride + f);
            linesToFrames(v[0], v[1], v[2], v[3]);
            for (std::size_t n = 0; n < 4; ++n)
                v[n] = input.run(v[n]);
            linesToFrames(v[0], v[1], v[2], v[3]);
            for (std::size_t l = 0; l < 4; ++l)
                v[l].store(samples + blockPositions[MainInput][k + l] + f);
        }
    }

    // Every line's input taps take the same two values per frame, spread once into all four
    // lanes (kept as floats: an array of lanes would be cleared first, at a cost).
    alignas(16) float spread1[maxBlock][4], spread2[maxBlock][4];
    for (std::size_t f = 0; f < count; ++f)
    {
        Lanes(a1[f]).storeAligned(spread1[f]);
        Lanes(a2[f]).storeAligned(spread2[f]);
    }
    const auto addInputTaps = [&](std::size_t k, auto& tap1, auto& tap2) {
        for (std::size_t f = 0; f < count; f += 4)
        {
            Lanes t[2][4] = {{Lanes::unset(), Lanes::unset(), Lanes::unset(), Lanes::unset()},
                             {Lanes::unset(), Lanes::unset(), Lanes::unset(), Lanes::unset()}};
            for (std::size_t n = 0; n < 4; ++n)
            {
                t[0][n] = tap1.run(Lanes::loadAligned(spread1[f + n]));
                t[1][n] = tap2.run(Lanes::loadAligned(spread2[f + n]));
            }
            linesToFrames(t[0][0], t[0][1], t[0][2], t[0][3]);
            linesToFrames(t[1][0], t[1][1], t[1][2], t[1][3]);
            // A sample that both taps reach in one step takes the nearer tap's addition
            // first; across steps the earlier frames' come first anyway.
            const auto add = [samples, f](std::uint32_t at, Lanes added) {
                float* const p = samples + at + f;
                (Lanes::load(p) + added).store(p);
            };
            for (std::size_t l = 0; l < 4; ++l)
            {
                const std::uint32_t at1 = blockPositions[InputTap1][k + l], at2 = blockPositions[InputTap2][k + l];
                if (secondTapFirst[k + l])
                {
                    add(at2, t[1][l]);
                    add(at1, t[0][l]);
                }
                else
                {
                    add(at1, t[0][l]);
                    add(at2, t[1][l]);
                }
            }
        }
    };
    for (std::size_t k = 0; k < numLines; k += 4)
    {
        Group& group = groups[k / 4];
        if (gliding)
        {
            InputGlide& glide = group.glide;
            GlidingPole tap1(group.inputTap1, glide.gain1, glide.target1, glideCoefficient);
            GlidingPole tap2(group.inputTap2, glide.gain2, glide.target2, glideCoefficient);
            addInputTaps(k, tap1, tap2);
        }
        else
        {
            Pole tap1(group.inputTap1), tap2(group.inputTap2);
            addInputTaps(k, tap1, tap2);
        }
    }

    for (std::size_t k = 0; k < numLines; k += 4)
    {
        Group& group = groups[k / 4];
        Pole out1(group.outputTap1), out2(group.outputTap2);
        const auto readTap = [&](Pole& tap, Access access, float* sums, std::size_t f) {
            Lanes r[4] = {Lanes::unset(), Lanes::unset(), Lanes::unset(), Lanes::unset()};
            for (std::size_t l = 0; l < 4; ++l)
                r[l] = Lanes::load(samples + blockPositions[access][k + l] + f);
            linesToFrames(r[0], r[1], r[2], r[3]);
            for (std::size_t n = 0; n < 4; ++n)
                r[n] = tap.run(r[n]);
            linesToFrames(r[0], r[1], r[2], r[3]);
            // In line order, as processFrame adds them.
            Lanes sum = k == 0 ? Lanes() : Lanes::load(sums + f);
            for (std::size_t l = 0; l < 4; ++l)
                sum = sum + r[l];
            sum.store(sums + f);
        };
        for (std::size_t f = 0; f < count; f += 4)
        {
            readTap(out1, OutputTap1, o1, f);
            readTap(out2, OutputTap2, o2, f);
        }
    }
    writePoint = (writePoint + static_cast<std::uint32_t>(frames)) & mask;
}

template <bool Masked>
void TappedLineBank::processFrame(const float* feedback, float a1, float a2, float& o1, float& o2, float* main) noexcept
{
    writePoint = (writePoint + 1) & mask;
    const Ints base(static_cast<std::int32_t>(writePoint));
    float* const samples = ring.data();
    alignas(16) std::uint32_t at[4];
    alignas(16) float lanes[4];
    alignas(16) float left[numLines];
    alignas(16) float right[numLines];

    const auto gather = [&] { return Lanes(samples[at[0]], samples[at[1]], samples[at[2]], samples[at[3]]); };
    const auto scatter = [&](Lanes v) {
        v.store(lanes);
        for (std::size_t l = 0; l < 4; ++l)
            samples[at[l]] = lanes[l];
    };
    const auto hide = [](Lanes active, Lanes v) { return Masked ? onlyWhere(active, v) : v; };

    // Per line the order of TappedDelayLine::process: the main input is written, the
    // input taps add (after it, as a tap at distance 0 adds to it), the output taps and
    // the main output read what that left. The lines' samples never overlap.
    for (std::size_t g = 0; g < numGroups; ++g)
    {
        Group& group = groups[g];
        const Lanes active = group.active;

        const Lanes input = group.input.step<Masked>(Lanes::load(feedback + g * 4), active) * group.input.gain;
        group.input.positions(base, group.lineStarts, at);
        scatter(hide(active, input));

        const auto addTap = [&](TapLanes& tap, float value, Lanes& glide, Lanes target) {
            Lanes gain = tap.gain;
            if (gliding)
            {
                // A muted line's gain glides on: only its filters keep their state.
                gain = glide;
                glide = target + (glide - target) * glideCoefficient;
            }
            const Lanes added = tap.step<Masked>(Lanes(value), active) * gain;
            tap.positions(base, group.lineStarts, at);
            const Lanes before = gather();
            scatter(Masked ? select(active, before + added, before) : before + added);
        };
        addTap(group.inputTap1, a1, group.glide.gain1, group.glide.target1);
        addTap(group.inputTap2, a2, group.glide.gain2, group.glide.target2);

        group.outputTap1.positions(base, group.lineStarts, at);
        hide(active, group.outputTap1.step<Masked>(gather(), active) * group.outputTap1.gain).store(left + g * 4);
        group.outputTap2.positions(base, group.lineStarts, at);
        hide(active, group.outputTap2.step<Masked>(gather(), active) * group.outputTap2.gain).store(right + g * 4);

        placeLanes(base, group.readOffset, group.lineStarts, at);
        hide(active, gather()).store(main + g * 4);
    }

    // The taps' sums in line order, as sixteen lines adding one after another made them
    // (a muted line's +0 leaves a sum unchanged).
    for (std::size_t k = 0; k < numLines; ++k)
    {
        o1 += left[k];
        o2 += right[k];
    }
}

template void TappedLineBank::processFrame<false>(const float*, float, float, float&, float&, float*) noexcept;
template void TappedLineBank::processFrame<true>(const float*, float, float, float&, float&, float*) noexcept;

void TappedLineBank::endRun(int frames) noexcept
{
    for (Line& line : lines)
        if (line.muteCountdown != 0)
            line.muteCountdown -= static_cast<std::uint32_t>(frames);
}

void TappedLineBank::glideInputTapGains(const std::array<float, numLines>& target1,
                                        const std::array<float, numLines>& target2, float coefficient) noexcept
{
    for (std::size_t g = 0; g < numGroups; ++g)
    {
        InputGlide& glide = groups[g].glide;
        const std::size_t k = g * 4;
        if (!gliding)
        {
            // From the gains the lines hold now.
            glide.gain1 = Lanes(lines[k].inputTap1.gain, lines[k + 1].inputTap1.gain, lines[k + 2].inputTap1.gain,
                                lines[k + 3].inputTap1.gain);
            glide.gain2 = Lanes(lines[k].inputTap2.gain, lines[k + 1].inputTap2.gain, lines[k + 2].inputTap2.gain,
                                lines[k + 3].inputTap2.gain);
        }
        glide.target1 = Lanes::load(target1.data() + k);
        glide.target2 = Lanes::load(target2.data() + k);
    }
    glideCoefficient = Lanes(coefficient);
    gliding = true;
}

std::array<float, 2> TappedLineBank::inputTapGains(std::size_t k) const noexcept
{
    if (!gliding)
        return {lines[k].inputTap1.gain, lines[k].inputTap2.gain};
    const InputGlide& glide = groups[k / 4].glide;
    return {glide.gain1[k % 4], glide.gain2[k % 4]};
}

void TappedLineBank::clear() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    // The taps' low-passes hold what passed them: a tail of their own after the ring is silent.
    for (Group& group : groups)
        for (TapLanes* tap : {&group.input, &group.inputTap1, &group.inputTap2, &group.outputTap1, &group.outputTap2})
            tap->state = Lanes(0.0f);
    lines = {};
    packedValid = false;
    writePoint = mask;
    blockLimit = 0;
    masked = false;
    gliding = false;
}

} // namespace Znt
