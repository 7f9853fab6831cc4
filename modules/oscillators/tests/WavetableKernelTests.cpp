/*
 * Compares the four-lane wavetable render kernels with a plain scalar model of the same render.
 * The model is copied from a reader and its smoothers before the kernel runs, because rendering
 * advances phases, increments and smoothers in place. Both then produce the same samples: read the
 * table, advance the phase, reduce the oversampled stream with half-band filters, apply the gains
 * and add the lanes to the output. Further tests check that the dispatcher picks the kernel that
 * fits the moving smoothers, and what happens with constant, absent or unbuilt tables.
 */
#include "modules/oscillators/wavetable/WavetableReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

using Znt::Osc::LaneSmoother;
using Znt::Osc::WavetableDefinition;
using Znt::Osc::WavetableReader;
namespace Kernels = Znt::Osc::WavetableKernels;
using Lanes = VSimd<float, 4>;

namespace {

// The smoother of one lane at a time, as written in its definition.
struct ScalarSmoother
{
    std::array<float, 4> current{}, target{}, threshold{};
    std::array<bool, 4> atTarget{};
    float alpha = 1.0f;
    bool settled = true;

    // Takes over a smoother's state in mid-course. A true lane in the vector mask has all its bits
    // set, which reads as NaN when viewed as a float, hence the isnan test. Once the whole
    // smoother is settled the mask is not consulted.
    explicit ScalarSmoother(const LaneSmoother& s) : alpha(s.alpha), settled(s.settled)
    {
        for (std::size_t k = 0; k < 4; ++k)
        {
            current[k] = s.current[k];
            target[k] = s.target[k];
            threshold[k] = s.threshold[k];
            atTarget[k] = s.value()[k] == s.target[k] && (settled || std::isnan(s.atTarget[k]));
        }
    }

    // Moves each lane by the share alpha of its remaining distance: from 0 towards 0.5 with alpha
    // 0.1, the first step gives 0.05. A lane within its threshold reports the target itself, but
    // keeps stepping until the other lanes have arrived too.
    void step()
    {
        if (settled)
            return;
        settled = true;
        for (std::size_t k = 0; k < 4; ++k)
        {
            current[k] = (target[k] - current[k]) * alpha + current[k];
            // Adding and subtracting 1e-18 turns tiny remainders into 0, so a lane that fades to 0
            // does not linger in slow denormal numbers. Ordinary values are far too large for the
            // sum to change them.
            current[k] = (current[k] + 1e-18f) - 1e-18f;
            atTarget[k] = std::fabs(target[k] - current[k]) <= threshold[k];
            settled = settled && atTarget[k];
        }
    }

    float value(std::size_t k) const { return atTarget[k] ? target[k] : current[k]; }
};

// The 19-tap half-band low-pass as a plain convolution over the faster stream.
struct DirectHalfBand
{
    // Apart from the centre tap of 0.5, each second tap is 0, as usual for a half-band filter. The
    // outer taps add up to 0.5, so the total is 1 and a constant passes at its own level.
    static constexpr std::array<float, 19> taps{
        0.0010986328125f, 0, -0.007080078125f,   0, 0.02618408203125f, 0, -0.07794189453125f, 0, 0.3077392578125f, 0.5f,
        0.3077392578125f, 0, -0.07794189453125f, 0, 0.02618408203125f, 0, -0.007080078125f,   0, 0.0010986328125f};
    std::deque<float> history = std::deque<float>(19, 0.0f); // history[0] is the newest sample

    // Takes two samples of the faster stream and returns one of the slower. The output is computed
    // while the earlier sample is the newest in the history, so swapping the arguments or pushing
    // both first would shift the result by one fast sample.
    float process(float earlier, float later)
    {
        history.push_front(earlier);
        history.pop_back();
        float y = 0.0f;
        for (std::size_t d = 0; d < taps.size(); ++d)
            y += taps[d] * history[d];
        // The later sample enters only later outputs.
        history.push_front(later);
        history.pop_back();
        return y;
    }
};

// Kind 0 is linear, kind 1 a four-point cubic and kind 2 a four-point parabola around the middle
// of the interval. Each of them passes through y0 at fraction 0. The position must not be
// negative, because the cast truncates towards zero.
float interpolate(int kind, const float* y, std::size_t n, float position)
{
    const int i = static_cast<int>(position);
    const float frac = position - static_cast<float>(i);
    // The mask wraps indices in a table whose length is a power of two: with 256 samples, -1
    // becomes 255. It also covers positions past the end, such as phase 255.75 plus an offset of
    // 0.9 * 256, where index 486 becomes 230.
    const auto at = [&](int j) { return y[static_cast<std::size_t>(j) & (n - 1)]; };
    const float ym1 = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
    if (kind == 0)
        return y0 + (y1 - y0) * frac;
    if (kind == 1)
        return y0 + 0.5f * frac *
                        ((y1 - ym1) + frac * ((2 * ym1 - 5 * y0 + 4 * y1 - y2) + frac * (3 * (y0 - y1) + y2 - ym1)));
    const float z = frac - 0.5f;
    const float even1 = ym1 + y2, even2 = y0 + y1;
    return (0.5f * (even1 - even2) * z + (y1 - y0)) * z + (0.625f * even2 - 0.125f * even1);
}

// One reader's render written out lane by lane, sample by sample.
struct ScalarReader
{
    std::array<float, 4> phases{};
    float increment, smoothed, coefficient;
    std::array<DirectHalfBand, 4> first, second;

    explicit ScalarReader(const WavetableReader& r)
        : increment(r.increment), smoothed(r.smoothedIncrement), coefficient(r.incrementSmoothing)
    {
        for (std::size_t k = 0; k < 4; ++k)
            phases[k] = r.phases[k];
    }

    void render(const WavetableDefinition::Table& table, int kind, int factor, std::vector<float>& left,
                std::vector<float>& right, ScalarSmoother& gl, ScalarSmoother& gr, ScalarSmoother& ph,
                const std::array<float, 4>& detune)
    {
        const std::size_t n = table.length;
        const float length = static_cast<float>(n);
        for (std::size_t s = 0; s < left.size(); ++s)
        {
            // The coefficient is the share of the distance that remains: going from 2.2 to 3.7
            // with 0.95, the first value is 2.275. This happens once per output sample, so the
            // sub-samples of one output share an increment.
            smoothed = (smoothed - increment) * coefficient + increment;
            std::array<std::array<float, 4>, 4> sub{};
            for (int f = 0; f < factor; ++f)
            {
                // Phase offsets step once per sub-sample, the gains further down once per output
                // sample. At factor 4 an offset therefore moves four times as often as a gain.
                ph.step();
                for (std::size_t k = 0; k < 4; ++k)
                {
                    sub[static_cast<std::size_t>(f)][k] =
                        interpolate(kind, table.samples.get(), n, phases[k] + ph.value(k) * length);
                    // The phase advances after the table is read, so the first sample comes from
                    // the starting phase. One subtraction is enough to wrap as long as an advance
                    // stays below the table length.
                    phases[k] += smoothed * detune[k];
                    if (phases[k] >= length)
                        phases[k] -= length;
                }
            }
            gl.step();
            gr.step();
            for (std::size_t k = 0; k < 4; ++k)
            {
                float v = sub[0][k];
                if (factor == 2)
                    v = first[k].process(sub[0][k], sub[1][k]);
                if (factor == 4)
                {
                    // Four sub-samples go through the first stage as two pairs in time order, and
                    // the two results form the pair for the second stage. The first stage keeps
                    // its history between the calls, so a must be computed before b.
                    const float a = first[k].process(sub[0][k], sub[1][k]);
                    const float b = first[k].process(sub[2][k], sub[3][k]);
                    v = second[k].process(a, b);
                }
                left[s] += gl.value(k) * v;
                right[s] += gr.value(k) * v;
            }
        }
    }
};

// A definition with one table of a random spectrum.
std::unique_ptr<WavetableDefinition> randomDefinition(unsigned seed)
{
    // The loop starts at harmonic 1, so the table has no constant part, and dividing by k makes
    // higher harmonics weaker. The fixed seed repeats the same spectrum on each run.
    auto definition = std::make_unique<WavetableDefinition>(256, 48, 0);
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t k = 1; k < 48; ++k)
    {
        definition->setAmplitude(k, unit(random) / static_cast<float>(k));
        definition->setPhase(k, unit(random));
    }
    definition->rebuildTables();
    return definition;
}

// The jump first settles the smoother at its starting value, and retarget then gives it a distance
// to cover. A lane whose two values are equal stays at its target while the others move.
LaneSmoother movingSmoother(Lanes from, Lanes to, float alpha)
{
    LaneSmoother s;
    s.current = from;
    s.target = from;
    s.jump();
    s.alpha = alpha;
    s.retarget(to);
    return s;
}

// Setting the target and jumping is enough to make the smoother report that value from the first
// sample, with no ramp.
LaneSmoother settledSmoother(Lanes at)
{
    LaneSmoother s;
    s.target = at;
    s.jump();
    return s;
}

} // namespace

TEST(WavetableKernels, EveryKernelMatchesTheLaneByLaneDefinitionOfTheRender)
{
    const auto definition = randomDefinition(3);
    const auto& table = *definition->getFirstTable();
    const std::array<float, 4> detune{0.9753125f, 1.0f, 1.0121f, 1.0253125f};
    const Lanes detuneLanes(detune[0], detune[1], detune[2], detune[3]);
    int checked = 0;
    for (int kind = 0; kind < Kernels::numInterpolations; ++kind)
        for (int factor : {1, 2, 4})
            for (int variant = 0; variant < Kernels::numVariants; ++variant)
            {
                SCOPED_TRACE("interpolation " + std::to_string(kind) + " factor " + std::to_string(factor) +
                             " variant " + std::to_string(variant));
                // Variant 0 moves gains and phase offsets, 1 the gains, 2 the offsets, and 3
                // neither.
                const bool gainsMove = variant == 0 || variant == 1;
                const bool phasesMove = variant == 0 || variant == 2;
                WavetableReader reader;
                reader.definition = definition.get();
                reader.note = 60;
                // Lane 3 starts just below the end of the 256-sample table, so it wraps on its
                // first advance and reads neighbours from across the seam.
                reader.phases = Lanes(0.0f, 17.25f, 100.5f, 255.75f);
                // Dividing by the factor keeps the pitch equal: at factor 4, four sub-steps of
                // 0.925 cover the same 3.7 table samples per output sample.
                reader.increment = 3.7f / static_cast<float>(factor);
                reader.smoothedIncrement = 2.2f / static_cast<float>(factor);
                reader.incrementSmoothing = 0.95f;
                LaneSmoother gl =
                    gainsMove ? movingSmoother(Lanes(0.1f, 0.0f, 0.3f, 0.2f), Lanes(0.25f, 0.2f, 0.0f, 0.6f), 0.05f)
                              : settledSmoother(Lanes(0.25f, 0.2f, 0.0f, 0.6f));
                LaneSmoother gr = gainsMove ? movingSmoother(Lanes(0.5f), Lanes(0.1f, 0.7f, 0.5f, 0.3f), 0.02f)
                                            : settledSmoother(Lanes(0.1f, 0.7f, 0.5f, 0.3f));
                LaneSmoother ph = phasesMove ? movingSmoother(Lanes(0.0f), Lanes(0.25f, 0.5f, 0.0f, 0.9f), 0.01f)
                                             : settledSmoother(Lanes(0.25f, 0.5f, 0.0f, 0.9f));
                // These copies must be taken before renderVariant runs, or the model would start
                // from the state the kernel left behind.
                ScalarReader reference(reader);
                ScalarSmoother sgl(gl), sgr(gr), sph(ph);

                constexpr int count = 96;
                // The buffers start with different nonzero values, so a kernel that overwrote the
                // output instead of adding to it would be noticed.
                std::vector<float> left(count, 0.01f), right(count, -0.01f);
                std::vector<float> expectedLeft = left, expectedRight = right;
                ASSERT_TRUE(Kernels::renderVariant(kind, factor, variant, reader, left.data(), right.data(), count, gl,
                                                   gr, ph, detuneLanes));
                reference.render(table, kind, factor, expectedLeft, expectedRight, sgl, sgr, sph, detune);
                for (int s = 0; s < count; ++s)
                {
                    ASSERT_NEAR(left[static_cast<std::size_t>(s)], expectedLeft[static_cast<std::size_t>(s)], 1e-6f)
                        << s;
                    ASSERT_NEAR(right[static_cast<std::size_t>(s)], expectedRight[static_cast<std::size_t>(s)], 1e-6f)
                        << s;
                }
                // Comparing the end state shows that a following block would continue from the
                // right place. Phases get a wider tolerance because rounding adds up over as many
                // as 384 advances.
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(reader.phases[k], reference.phases[k], 1e-3f) << "lane " << k;
                EXPECT_EQ(reader.smoothedIncrement, reference.smoothed);
                ++checked;
            }
    // Three interpolations, three factors and four variants make 36, so a loop that ran short
    // cannot pass unnoticed.
    EXPECT_EQ(checked, 36);
}

TEST(WavetableKernels, TheDispatcherPicksTheKernelOfTheSmoothersThatMove)
{
    const auto definition = randomDefinition(5);
    for (int kind = 0; kind < Kernels::numInterpolations; ++kind)
        for (int factor : {1, 2, 4})
            for (int variant = 0; variant < Kernels::numVariants; ++variant)
            {
                const bool gainsMove = variant < 2;
                const bool phasesMove = variant % 2 == 0;
                auto makeReader = [&] {
                    WavetableReader reader;
                    reader.definition = definition.get();
                    reader.note = 40;
                    reader.increment = reader.smoothedIncrement = 1.5f;
                    reader.incrementSmoothing = 0.9f;
                    reader.kernel = Kernels::dispatcherFor(kind, factor);
                    return reader;
                };
                // The left gain moves while the right one is settled, so a single moving gain has
                // to be enough to select a kernel with moving gains.
                auto makeSmoothers = [&] {
                    return std::array<LaneSmoother, 3>{
                        gainsMove ? movingSmoother(Lanes(0.0f), Lanes(0.5f), 0.1f) : settledSmoother(Lanes(0.5f)),
                        settledSmoother(Lanes(0.3f)),
                        phasesMove ? movingSmoother(Lanes(0.0f), Lanes(0.2f), 0.1f) : settledSmoother(Lanes(0.2f))};
                };
                // Each path gets its own reader and smoothers, since the first render changes the
                // state it is given.
                WavetableReader viaDispatcher = makeReader(), viaKernel = makeReader();
                auto s1 = makeSmoothers(), s2 = makeSmoothers();
                std::vector<float> l1(40), r1(40), l2(40), r2(40);
                viaDispatcher.render(l1.data(), r1.data(), 40, s1[0], s1[1], s1[2], Lanes(1.0f));
                Kernels::renderVariant(kind, factor, variant, viaKernel, l2.data(), r2.data(), 40, s2[0], s2[1], s2[2],
                                       Lanes(1.0f));
                // Both paths should run the same kernel from equal state, so the outputs must
                // match exactly and no tolerance is needed.
                EXPECT_EQ(l1, l2) << kind << " " << factor << " " << variant;
                EXPECT_EQ(r1, r2);
            }
    // An unknown interpolation or factor gives a null dispatcher, for kinds above and below the
    // range alike.
    EXPECT_EQ(Kernels::dispatcherFor(3, 1), nullptr);
    EXPECT_EQ(Kernels::dispatcherFor(0, 8), nullptr);
    EXPECT_EQ(Kernels::dispatcherFor(-1, 2), nullptr);
}

TEST(WavetableKernels, AConstantTableGivesItsConstantAtTwoAndFourTimesOversampling)
{
    WavetableDefinition definition(128, 16, 0);
    // With entry 0 alone the waveform is flat, and scaling to full level turns 0.7 into 1. A flat
    // table also makes phases and offsets irrelevant, so what remains to be tested is
    // interpolation and filtering.
    definition.setAmplitude(0, 0.7f);
    definition.rebuildTables();
    ASSERT_EQ(definition.getFirstTable()->samples[37], 1.0f) << "a constant rendered at full scale";
    for (int factor : {2, 4})
    {
        SCOPED_TRACE(factor);
        WavetableReader reader;
        reader.definition = &definition;
        reader.increment = reader.smoothedIncrement = 2.75f;
        reader.kernel = Kernels::dispatcherFor(2, factor);
        // Four lanes at gain 0.25 add up to 1, so the expected output is the table's constant
        // itself.
        LaneSmoother left = settledSmoother(Lanes(0.25f)), right = settledSmoother(Lanes(0.0f)),
                     offsets = settledSmoother(Lanes(0.0f, 0.1f, 0.2f, 0.3f));
        std::vector<float> l(32), r(32);
        reader.render(l.data(), r.data(), 32, left, right, offsets, Lanes(1.0f));
        // The half-band taps sum to exactly 1: once the stages have filled, every lane is the constant.
        for (std::size_t s = 16; s < l.size(); ++s)
            EXPECT_EQ(l[s], 1.0f) << s;
    }
}

TEST(WavetableKernels, AReaderWithoutARowOrTablesRendersNothingAndANewReaderRendersAtOnce)
{
    WavetableReader reader;
    ASSERT_NE(reader.kernel, nullptr) << "a reader can render before any note chose its kernel";
    LaneSmoother gains = settledSmoother(Lanes(1.0f)), offsets = settledSmoother(Lanes(0.0f));
    std::vector<float> l(16, 0.5f), r(16, 0.5f);
    // With no definition set, the render must leave the buffers as they are; the 0.5 would reveal
    // both clearing and adding.
    reader.render(l.data(), r.data(), 16, gains, gains, offsets, Lanes(1.0f));
    EXPECT_EQ(l, std::vector<float>(16, 0.5f));
    // Here a definition is present but was never rebuilt, so the lookup finds no table and the
    // output has to stay unchanged again.
    WavetableDefinition unbuilt(128, 8, 0);
    reader.definition = &unbuilt;
    reader.render(l.data(), r.data(), 16, gains, gains, offsets, Lanes(1.0f));
    EXPECT_EQ(r, std::vector<float>(16, 0.5f));
}
