#include "modules/reverbs/TappedLineBank.h"

#include "dspblocks/delay/TappedDelayLine.h"

#include <algorithm>

namespace Znt {

static_assert(TappedLineBank::length == TappedDelayLine::length, "a line of the bank is a TappedDelayLine's length");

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
    offset = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets));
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
        groups[g].lineStarts = _mm_setr_epi32(first, first + std::int32_t(length), first + 2 * std::int32_t(length),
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
        group.active = Lanes(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(active))));
        group.readOffset = _mm_load_si128(reinterpret_cast<const __m128i*>(reads));
        group.input.pack(lines, g, &Line::input);
        group.inputTap1.pack(lines, g, &Line::inputTap1);
        group.inputTap2.pack(lines, g, &Line::inputTap2);
        group.outputTap1.pack(lines, g, &Line::outputTap1);
        group.outputTap2.pack(lines, g, &Line::outputTap2);
    }
    return run;
}

template <bool Masked>
void TappedLineBank::processFrame(const float* feedback, float a1, float a2, float& o1, float& o2, float* main) noexcept
{
    writePoint = (writePoint + 1) & mask;
    const __m128i base = _mm_set1_epi32(static_cast<int>(writePoint));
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

        const auto addTap = [&](TapLanes& tap, float value) {
            const Lanes added = tap.step<Masked>(Lanes(value), active) * tap.gain;
            tap.positions(base, group.lineStarts, at);
            const Lanes before = gather();
            scatter(Masked ? select(active, before + added, before) : before + added);
        };
        addTap(group.inputTap1, a1);
        addTap(group.inputTap2, a2);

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

void TappedLineBank::clear() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
}

} // namespace Znt
