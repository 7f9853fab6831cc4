/*
 * Mixes four detuned lanes of one wavetable into a stereo pair, sample by sample. A dispatcher,
 * picked by interpolation and oversampling factor, checks on each call which smoothers have
 * settled and jumps to the kernel compiled for that case. The kernel reads the table at each
 * lane's phase, decimates oversampled reads, applies the gains and adds to the output. Phases,
 * smoothed increment and decimators live in the reader and carry over between calls, so
 * consecutive blocks must use the same reader.
 */
#include "modules/oscillators/wavetable/WavetableReader.h"

#include <cassert>

namespace Znt::Osc {

namespace {

using Lanes = VSimd<float, 4>;
using Table = WavetableDefinition::Table;

// Reads the table at four positions (one per lane) with an interpolation; every
// index is wrapped by masking, since table lengths are powers of two.
template <int Interpolation>
Lanes interpolate(const float* y, std::int32_t mask, Lanes position) noexcept
{
    // A position stays below two table lengths (a phase below one, an offset of at most
    // one), far inside the int range; the mask keeps every index in the table even so.
    std::int32_t whole[4];
    // Truncation rounds towards zero, so frac lies in 0 to 1 only for positions that are not
    // negative.
    truncateToInt(position, whole);
    const Lanes frac = position - truncate(position);
    alignas(16) float ym1[4], y0[4], y1[4], y2[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        const std::int32_t i = whole[lane];
        // At i = 0 the index -1 masks to the last sample: with 128 samples, -1 & 127 is 127.
        ym1[lane] = y[(i - 1) & mask];
        y0[lane] = y[i & mask];
        y1[lane] = y[(i + 1) & mask];
        y2[lane] = y[(i + 2) & mask];
    }
    const Lanes a = Lanes::load(y0), b = Lanes::load(y1);
    if constexpr (Interpolation == 0)
    {
        return a + (b - a) * frac;
    }
    else if constexpr (Interpolation == 1)
    {
        const Lanes m = Lanes::load(ym1), c = Lanes::load(y2);
        // Gives a at frac 0 and b at frac 1, so neighbouring segments join without a step.
        return a + Lanes(0.5f) * frac *
                       ((b - m) + frac * ((Lanes(2.0f) * m - Lanes(5.0f) * a + Lanes(4.0f) * b - c) +
                                          frac * (Lanes(3.0f) * (a - b) + c - m)));
    }
    else
    {
        const Lanes m = Lanes::load(ym1), c = Lanes::load(y2);
        // Centring on the midpoint makes z run from -0.5 to 0.5; the parabola still meets a and b
        // at the ends.
        const Lanes z = frac - Lanes(0.5f);
        const Lanes even1 = m + c;
        const Lanes even2 = a + b;
        return (Lanes(0.5f) * (even1 - even2) * z + (b - a)) * z + (Lanes(0.625f) * even2 - Lanes(0.125f) * even1);
    }
}

// The whole per-sample loop with everything that the variant fixes taken out of it:
// a settled smoother's values are read once, the sub-samples and decimator stages
// follow the factor.
template <int Interpolation, int Factor, bool GainsMove, bool PhasesMove>
void renderKernel(WavetableReader& reader, float* left, float* right, int count, LaneSmoother& gainsLeft,
                  LaneSmoother& gainsRight, LaneSmoother& phaseOffsets, Lanes detuneRatios) noexcept
{
    static_assert(Factor == 1 || Factor == 2 || Factor == 4);
    assert(count >= 0);
    const Table* table = reader.level();
    // Without a table the output, the phases and the smoothers all stay as they were.
    if (table == nullptr || table->length == 0)
        return;
    const float* y = table->samples.get();
    const auto mask = static_cast<std::int32_t>(table->indexMask);
    const Lanes length(static_cast<float>(table->length));

    Lanes phases = reader.phases;
    float smoothed = reader.smoothedIncrement;
    const float increment = reader.increment;
    const float coefficient = reader.incrementSmoothing;
    Lanes offsets = phaseOffsets.value();
    Lanes gainL = gainsLeft.value();
    Lanes gainR = gainsRight.value();

    for (int s = 0; s < count; ++s)
    {
        // Runs once per output sample, so its sub-samples share one step. With coefficient 0.5, a
        // value of 2 heading for 4 becomes 3.
        smoothed = (smoothed - increment) * coefficient + increment;
        const Lanes step = Lanes(smoothed) * detuneRatios;
        Lanes sub[Factor];
        for (int f = 0; f < Factor; ++f)
        {
            if constexpr (PhasesMove)
            {
                // Advances Factor times per output sample, whereas the gains below advance once.
                phaseOffsets.step();
                offsets = phaseOffsets.value();
            }
            // Offsets are fractions of a table: 0.25 of 2048 samples shifts the read by 512. The
            // stored phase stays free of the offset.
            sub[f] = interpolate<Interpolation>(y, mask, phases + offsets * length);
            phases += step;
            // One subtraction suffices only while a step is shorter than the table.
            phases = select(greaterOrEqual(phases, length), phases - length, phases);
        }
        Lanes value;
        if constexpr (Factor == 1)
        {
            value = sub[0];
        }
        else if constexpr (Factor == 2)
        {
            value = reader.decimatorA.process(sub[0], sub[1]);
        }
        else
        {
            // The earlier pair must go first, because the stage filters a continuous stream.
            const Lanes first = reader.decimatorA.process(sub[0], sub[1]);
            const Lanes second = reader.decimatorA.process(sub[2], sub[3]);
            value = reader.decimatorB.process(first, second);
        }
        if constexpr (GainsMove)
        {
            gainsLeft.step();
            gainsRight.step();
            gainL = gainsLeft.value();
            gainR = gainsRight.value();
        }
        // Adds to what is there, so the caller clears the buffers before the first reader.
        left[s] += sum(gainL * value);
        right[s] += sum(gainR * value);
    }
    // With count 0 this is the only wrap the phases get.
    reader.phases = select(greaterOrEqual(phases, length), phases - length, phases);
    reader.smoothedIncrement = smoothed;
}

using Kernel = void (*)(WavetableReader&, float*, float*, int, LaneSmoother&, LaneSmoother&, LaneSmoother&,
                        Lanes) noexcept;

// The order must match the variant numbers that dispatch computes.
template <int Interpolation, int Factor>
constexpr Kernel kernels[WavetableKernels::numVariants] = {
    &renderKernel<Interpolation, Factor, true, true>,
    &renderKernel<Interpolation, Factor, true, false>,
    &renderKernel<Interpolation, Factor, false, true>,
    &renderKernel<Interpolation, Factor, false, false>,
};

template <int Interpolation, int Factor>
void dispatch(WavetableReader& reader, float* left, float* right, int count, LaneSmoother& gainsLeft,
              LaneSmoother& gainsRight, LaneSmoother& phaseOffsets, Lanes detuneRatios) noexcept
{
    // The flags are read once per call: a smoother that settles midway is still stepped to the end
    // of the block. One moving gain side makes both step.
    const bool gainsMove = !(gainsLeft.settled && gainsRight.settled);
    const int variant = gainsMove ? (phaseOffsets.settled ? 1 : 0) : (phaseOffsets.settled ? 3 : 2);
    kernels<Interpolation, Factor>[variant](reader, left, right, count, gainsLeft, gainsRight, phaseOffsets,
                                            detuneRatios);
}

int factorSlot(std::int64_t factor) noexcept
{
    return factor == 1 ? 0 : factor == 2 ? 1 : factor == 4 ? 2 : -1;
}

// Rows are interpolations, columns the slots from factorSlot.
constexpr WavetableDispatcher dispatchers[3][3] = {
    {&dispatch<0, 1>, &dispatch<0, 2>, &dispatch<0, 4>},
    {&dispatch<1, 1>, &dispatch<1, 2>, &dispatch<1, 4>},
    {&dispatch<2, 1>, &dispatch<2, 2>, &dispatch<2, 4>},
};

constexpr const Kernel* kernelTables[3][3] = {
    {kernels<0, 1>, kernels<0, 2>, kernels<0, 4>},
    {kernels<1, 1>, kernels<1, 2>, kernels<1, 4>},
    {kernels<2, 1>, kernels<2, 2>, kernels<2, 4>},
};

} // namespace

// A reader can render from the moment it exists: linear, no oversampling.
WavetableReader::WavetableReader() noexcept : kernel(&dispatch<0, 1>) {}

namespace WavetableKernels {

WavetableDispatcher dispatcherFor(std::int64_t interpolation, std::int64_t factor) noexcept
{
    const int slot = factorSlot(factor);
    // The range check comes before the indexing. A null result must not be stored as a reader's
    // kernel, since render calls it unchecked.
    if (interpolation < 0 || interpolation >= numInterpolations || slot < 0)
        return nullptr;
    return dispatchers[interpolation][slot];
}

bool renderVariant(int interpolation, int factor, int variant, WavetableReader& reader, float* left, float* right,
                   int count, LaneSmoother& gainsLeft, LaneSmoother& gainsRight, LaneSmoother& phaseOffsets,
                   Lanes detuneRatios) noexcept
{
    const int slot = factorSlot(factor);
    if (interpolation < 0 || interpolation >= numInterpolations || slot < 0 || variant < 0 || variant >= numVariants)
        return false;
    // Bypasses the settled flags: variant 3 holds even a moving smoother at its current value.
    kernelTables[interpolation][slot][variant](reader, left, right, count, gainsLeft, gainsRight, phaseOffsets,
                                               detuneRatios);
    return true;
}

} // namespace WavetableKernels

} // namespace Znt::Osc
