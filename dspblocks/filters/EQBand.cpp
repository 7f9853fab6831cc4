#include "dspblocks/filters/EQBand.h"

#include "dspblocks/simd/LaneMoves.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <utility>

namespace Fenn::Q7M {

namespace {

namespace Recipes = Tamber::Dsp;

constexpr int wavefrontSections = 3;
// While a section glides its steps add work beside the loops: up to six sections then
// share one wavefront, whose loops have more room to overlap it.
constexpr int glidingWavefrontSections = 6;

// The recipe of each type, normalised in double precision with the feedback terms
// added. The angle terms come in single precision, as the band has always used them.
Recipes::SectionCoefficients<double> designedCoefficients(std::int64_t type, double sw, double cw, double sh, double ch,
                                                          double bw, float gainDb)
{
    switch (type)
    {
    case EQBand::FirstOrderLowpass:
    case EQBand::FirstOrderHighpass:
    {
        const auto cut = Recipes::firstOrderCut(Recipes::firstOrderPole(ch, sh), type == EQBand::FirstOrderHighpass);
        return {cut.b0, cut.b1, 0.0, cut.pole, 0.0};
    }
    case EQBand::Lowpass: return Recipes::poleFirstLowPass(cw, bw * sw).normalisedFeedbackAdded();
    case EQBand::Highpass: return Recipes::poleFirstHighPass(cw, bw * sw).normalisedFeedbackAdded();
    case EQBand::Bell:
        return Recipes::poleFirstBell(cw, bw * sh, std::pow(10.0, gainDb / 20.0)).normalisedFeedbackAdded();
    case EQBand::LowShelf:
    {
        const double A = std::pow(10.0, gainDb / 40.0);
        return Recipes::cookbookLowShelf(cw, A, std::sqrt(A) * bw * sw).normalisedFeedbackAdded();
    }
    default:
    {
        const double A = std::pow(10.0, gainDb / 40.0);
        return Recipes::cookbookHighShelf(cw, A, std::sqrt(A) * bw * sw).normalisedFeedbackAdded();
    }
    }
}

struct Design
{
    EQBand::Coefficients coefficients;
    bool active = false;
};

// The design shared by the filter and the response display. Sine and cosine in
// single precision, the coefficients in double precision, stored as floats.
Design designCoefficients(std::int64_t type, bool enabled, float frequency, float bandwidth, float gainDb)
{
    Design d;
    if (type < EQBand::FirstOrderLowpass || type >= EQBand::Off)
        return d;

    const float w = std::numbers::pi_v<float> * frequency;
    const float h = w * 0.5f;
    const auto c = designedCoefficients(type, std::sin(w), std::cos(w), std::sin(h), std::cos(h), bandwidth, gainDb);
    const bool changesSignal = enabled && (type < EQBand::Bell || gainDb != 0.0f);

    d.coefficients.a1 = static_cast<float>(c.a1);
    d.coefficients.a2 = static_cast<float>(c.a2);
    if (changesSignal)
    {
        d.coefficients.b0 = static_cast<float>(c.b0);
        d.coefficients.b1 = static_cast<float>(c.b1);
        d.coefficients.b2 = static_cast<float>(c.b2);
    }
    else
    {
        // Numerator equal to the denominator: a response of exactly 1 that keeps the
        // poles, so that switching the band on or off glides without a jump.
        d.coefficients.b0 = 1.0f;
        d.coefficients.b1 = -d.coefficients.a1;
        d.coefficients.b2 = -d.coefficients.a2;
    }
    d.active = changesSignal;
    return d;
}

float filterSample(double& s1, double& s2, const EQBand::Coefficients& c, float input)
{
    const double x = input;
    const double y = c.b0 * x + s1;
    s1 = c.b1 * x + c.a1 * y + s2;
    s2 = c.b2 * x + c.a2 * y;
    return static_cast<float>(y);
}

// Flushes a state that has decayed towards the denormal range, and one that a broken
// input sample (NaN, infinity) would otherwise keep ringing in the band for good.
void flush(double& s)
{
    if (!(std::abs(s) >= 1e-15 && std::abs(s) <= std::numeric_limits<double>::max()))
        s = 0.0;
}

// flush for both lanes of a pair: a lane outside 1e-15..max (or NaN) becomes 0.
VSimd<double, 2> flushed(VSimd<double, 2> s)
{
    using Doubles = VSimd<double, 2>;
    const Doubles magnitude = abs(s);
    const Doubles kept =
        greaterOrEqual(magnitude, Doubles(1e-15)) & lessOrEqual(magnitude, Doubles(std::numeric_limits<double>::max()));
    return onlyWhere(kept, s);
}

} // namespace

float EQBand::designRate(float sampleRate) noexcept
{
    return std::max(sampleRate, 32000.0f);
}

float EQBand::glideStep(float sampleRate) noexcept
{
    // From level 1 towards -0.2 the glide crosses 0 after about 20 ms.
    return 89.37601f / designRate(sampleRate);
}

float EQBand::limitGain(float gainDb) noexcept
{
    const float g = std::clamp(gainDb, -48.0f, 48.0f);
    return (g > -0.1f && g < 0.1f) ? 0.0f : g;
}

EQBand::EQBand() noexcept
{
    setSampleRate(44100.0f);
}

EQBand::EQBand(float sampleRate) noexcept
{
    setSampleRate(sampleRate);
}

void EQBand::setSampleRate(float sampleRate) noexcept
{
    *this = EQBand(Unset{});
    sampleRate_ = designRate(sampleRate);
    step_ = glideStep(sampleRate);
}

void EQBand::design(std::int64_t type, bool enabled, float frequency, float bandwidth, float gainDb) noexcept
{
    frequency_ = std::clamp(frequency, 0.0001f, 0.999f);
    bandwidth_ = std::clamp(bandwidth, 0.0004f, 5.0f);
    gainDb_ = limitGain(gainDb);
    type_ = type;
    enabled_ = enabled;
    targetPending_ = true;
    if (smoothing_)
    {
        ++designCounter_;
    }
    else
    {
        resolveTarget();
        base_ = target_;
        settle(target_);
        difference_ = Coefficients{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        active_ = glideActive_ = targetActive_;
        for (auto& states : state_)
            for (double& s : states)
                s = 0.0;
    }
}

bool EQBand::isTargetActive() const noexcept
{
    return targetPending_ ? designCoefficients(type_, enabled_, frequency_, bandwidth_, gainDb_).active : targetActive_;
}

EQBand::Coefficients EQBand::targetCoefficients() const noexcept
{
    return targetPending_ ? designCoefficients(type_, enabled_, frequency_, bandwidth_, gainDb_).coefficients : target_;
}

void EQBand::resolveTarget() noexcept
{
    if (!targetPending_)
        return;
    targetPending_ = false;
    const Design d = designCoefficients(type_, enabled_, frequency_, bandwidth_, gainDb_);
    target_ = d.coefficients;
    targetActive_ = d.active;
}

bool EQBand::magnitudeResponse(const float* frequencies, float* magnitudes, int n) const noexcept
{
    if (!isTargetActive())
        return false;

    const bool doubled = sampleRate_ <= 96000.0f;
    const float designFrequency = doubled ? frequency_ * 0.5f : frequency_;
    const Coefficients c = designCoefficients(type_, true, designFrequency, bandwidth_, gainDb_).coefficients;
    const double angleScale = doubled ? std::numbers::pi / 2.0 : std::numbers::pi;
    // The shared response is written for subtracted feedback terms.
    const Coefficients subtracted{c.b0, c.b1, c.b2, -c.a1, -c.a2};
    for (int k = 0; k <= n; ++k)
    {
        const double theta = angleScale * static_cast<double>(frequencies[k]);
        magnitudes[k] = static_cast<float>(Recipes::magnitudeAt(subtracted, std::polar(1.0, -theta)));
    }
    return true;
}

void EQBand::filter(float* const* channels, int numChannels, int numSamples, const Coefficients& c) noexcept
{
    // Channel after channel, so that each state pair stays in registers over the block.
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = channels[ch];
        double s1 = state_[0][ch];
        double s2 = state_[1][ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            const double y = b0 * x + s1;
            s1 = b1 * x + a1 * y + s2;
            s2 = b2 * x + a2 * y;
            data[i] = static_cast<float>(y);
        }
        state_[0][ch] = s1;
        state_[1][ch] = s2;
    }
}

void EQBand::startPendingGlide() noexcept
{
    if (gliding_ || designCounter_ == appliedCounter_)
        return;
    appliedCounter_ = designCounter_;
    resolveTarget();
    gliding_ = true;
    level_ = 1.0f;
    base_ = target_;
    difference_ = Coefficients{current_.b0 - target_.b0, current_.b1 - target_.b1, current_.b2 - target_.b2,
                               current_.a1 - target_.a1, current_.a2 - target_.a2};
    glideActive_ = targetActive_;
}

void EQBand::processStereo(float* left, float* right, int numSamples) noexcept
{
    float* const channels[2] = {left, right};
    processChannels(channels, 2, numSamples);
}

void EQBand::processSurround(float* const* channels, int numChannels, int numSamples) noexcept
{
    assert(numChannels >= 0 && numChannels <= maxChannels);
    processChannels(channels, std::clamp(numChannels, 0, maxChannels), numSamples);
}

void EQBand::processChannels(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (gliding_)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            level_ = std::max(0.0f, level_ + (endLevel_ - level_) * step_);
            current_.b0 = base_.b0 + level_ * difference_.b0;
            current_.b1 = base_.b1 + level_ * difference_.b1;
            current_.b2 = base_.b2 + level_ * difference_.b2;
            current_.a1 = base_.a1 + level_ * difference_.a1;
            current_.a2 = base_.a2 + level_ * difference_.a2;
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] = filterSample(state_[0][ch], state_[1][ch], current_, channels[ch][i]);
        }
        if (level_ == 0.0f)
        {
            gliding_ = false;
            settle(base_);
            active_ = glideActive_;
        }
    }
    else if (active_)
    {
        filter(channels, numChannels, numSamples, current_);
    }

    finishBlock(numChannels);
}

void EQBand::settle(const Coefficients& c) noexcept
{
    current_ = c;
    wide_[0] = c.b0;
    wide_[1] = c.b1;
    wide_[2] = c.b2;
    wide_[3] = c.a1;
    wide_[4] = c.a2;
}

void EQBand::finishBlock(int numChannels) noexcept
{
    startPendingGlide();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        flush(state_[0][ch]);
        flush(state_[1][ch]);
    }
}

struct EQBand::ChainStage
{
    EQBand* band;
    VSimd<double, 2> b0, b1, b2, a1, a2;
    VSimd<double, 2> s1, s2;
    bool gliding;
};

template <int N, int Glider>
void EQBand::runChain(ChainStage* stages, float* left, float* right, int numSamples) noexcept
{
    using Pair = VSimd<double, 2>;
    using FloatPair = VSimd<float, 2>;
    Pair b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
    for (int k = 0; k < N; ++k)
    {
        b0[k] = stages[k].b0;
        b1[k] = stages[k].b1;
        b2[k] = stages[k].b2;
        a1[k] = stages[k].a1;
        a2[k] = stages[k].a2;
        s1[k] = stages[k].s1;
        s2[k] = stages[k].s2;
    }
    // The gliding sections step their levels here, frame by frame as the plain code
    // does, and hand their sections the coefficients; the bands get them back once.
    // b0, b1, b2 and a1 glide four to a register, a2 on its own: the same products and
    // sums, lane by lane.
    struct Glide
    {
        int stage;
        float level, endLevel, step;
        // Unset until a gliding section fills them: clearing every entry cost the one-glide
        // blocks 3 per cent.
        VSimd<float, 4> base = VSimd<float, 4>::unset(), difference = VSimd<float, 4>::unset(),
                        current = VSimd<float, 4>::unset();
        float baseA2, differenceA2, currentA2;
    };
    auto four = [](const Coefficients& c) { return VSimd<float, 4>(c.b0, c.b1, c.b2, c.a1); };
    // Glider: -1 none, -2 several, else the one gliding section, known at compile time
    // so that its coefficients are registers like the others.
    constexpr bool Gliding = Glider != -1;
    Glide glides[Gliding ? N : 1];
    int glideCount = 0;
    if constexpr (Gliding)
        for (int k = 0; k < N; ++k)
            if (stages[k].gliding)
            {
                const EQBand& b = *stages[k].band;
                glides[glideCount++] = {k,
                                        b.level_,
                                        b.endLevel_,
                                        b.step_,
                                        four(b.base_),
                                        four(b.difference_),
                                        four(b.current_),
                                        b.base_.a2,
                                        b.difference_.a2,
                                        b.current_.a2};
            }
    if constexpr (Glider >= 0)
        glideCount = 1;
    auto stageOf = [&](const Glide& g) { return Glider >= 0 ? Glider : g.stage; };
    auto glideStep = [&](Glide & g) __attribute__((always_inline))
    {
        const float l = std::max(0.0f, g.level + (g.endLevel - g.level) * g.step);
        g.level = l;
        g.current = g.base + VSimd<float, 4>(l) * g.difference;
        g.currentA2 = g.baseA2 + l * g.differenceA2;
        const Pair low = widenLow(g.current);
        const Pair high = widenHigh(g.current);
        const int k = stageOf(g);
        b0[k] = broadcast<0>(low);
        b1[k] = broadcast<1>(low);
        b2[k] = broadcast<0>(high);
        a1[k] = broadcast<1>(high);
        a2[k] = Pair(static_cast<double>(g.currentA2));
    };
    // The steps are forced inline: left to itself the compiler calls them once the
    // block grows, and every state then goes through memory.
    // A wavefront: at step i section k filters frame i - k, taking what section k - 1
    // made of that frame one step earlier. The sections of one step depend on nothing
    // from each other, so their feedback loops run side by side.
    FloatPair pipe[N];
    auto section = [&](int k, FloatPair x) __attribute__((always_inline))
    {
        const Pair in = widen(x);
        const Pair y = b0[k] * in + s1[k];
        s1[k] = b1[k] * in + a1[k] * y + s2[k];
        s2[k] = b2[k] * in + a2[k] * y;
        return narrow(y);
    };
    auto edgeStep = [&](int i) __attribute__((always_inline))
    {
        if constexpr (Gliding)
            for (int g = 0; g < glideCount; ++g)
                if (i - stageOf(glides[g]) >= 0 && i - stageOf(glides[g]) < numSamples)
                    glideStep(glides[g]);
        for (int k = N - 1; k >= 0; --k)
        {
            const int frame = i - k;
            if (frame < 0 || frame >= numSamples)
                continue;
            pipe[k] = section(k, k == 0 ? FloatPair(left[frame], right[frame]) : pipe[k - 1]);
            if (k == N - 1)
                pipe[k].store(left[frame], right[frame]);
        }
    };
    auto fullStep = [&](int i) __attribute__((always_inline))
    {
        if constexpr (Gliding)
            for (int g = 0; g < glideCount; ++g)
                glideStep(glides[g]);
        for (int k = N - 1; k >= 1; --k)
            pipe[k] = section(k, pipe[k - 1]);
        pipe[0] = section(0, FloatPair(left[i], right[i]));
        pipe[N - 1].store(left[i - (N - 1)], right[i - (N - 1)]);
    };
    if (numSamples < N - 1)
    {
        // Too short for the wavefront to fill: every step checks which sections take part.
        for (int i = 0; i < numSamples + N - 1; ++i)
            edgeStep(i);
    }
    else
    {
        // The filling and the draining steps are written out, so that short blocks pay
        // no test per section: at filling step I sections 0..I run, at draining step
        // numSamples + J sections J + 1..N - 1.
        auto fillStep = [&]<int I>() __attribute__((always_inline))
        {
            if constexpr (Gliding)
                for (int g = 0; g < glideCount; ++g)
                    if (stageOf(glides[g]) <= I)
                        glideStep(glides[g]);
#pragma GCC unroll 16
            for (int k = I; k >= 1; --k)
                pipe[k] = section(k, pipe[k - 1]);
            pipe[0] = section(0, FloatPair(left[I], right[I]));
        };
        auto drainStep = [&]<int J>() __attribute__((always_inline))
        {
            if constexpr (Gliding)
                for (int g = 0; g < glideCount; ++g)
                    if (stageOf(glides[g]) > J)
                        glideStep(glides[g]);
#pragma GCC unroll 16
            for (int k = N - 1; k > J; --k)
                pipe[k] = section(k, pipe[k - 1]);
            const int frame = numSamples + J - (N - 1);
            pipe[N - 1].store(left[frame], right[frame]);
        };
        [&]<int... I>(std::integer_sequence<int, I...>)
        {
            (fillStep.template operator()<I>(), ...);
        }
        (std::make_integer_sequence<int, N - 1>{});
        for (int i = N - 1; i < numSamples; ++i)
            fullStep(i);
        [&]<int... J>(std::integer_sequence<int, J...>)
        {
            (drainStep.template operator()<J>(), ...);
        }
        (std::make_integer_sequence<int, N - 1>{});
    }
    for (int k = 0; k < N; ++k)
    {
        stages[k].s1 = s1[k];
        stages[k].s2 = s2[k];
    }
    for (int g = 0; g < glideCount; ++g)
    {
        EQBand& b = *stages[stageOf(glides[g])].band;
        b.level_ = glides[g].level;
        alignas(16) float current[4];
        glides[g].current.storeAligned(current);
        b.current_ = {current[0], current[1], current[2], current[3], glides[g].currentA2};
    }
}

void EQBand::processChain(EQBand* const* bands, int count, float* left, float* right, int numSamples) noexcept
{
    if (count > maxChain)
    {
        processChain(bands, maxChain, left, right, numSamples);
        processChain(bands + maxChain, count - maxChain, left, right, numSamples);
        return;
    }

    using Pair = VSimd<double, 2>;
    using FloatPair = VSimd<float, 2>;
    // Sections that pass their input bit for bit (off and not gliding) drop out. The
    // stages are written before they are read: left uninitialised, a short block pays
    // no clearing of the whole array.
    union Stages
    {
        Stages() noexcept {}
        ChainStage at[maxChain];
    } storage;
    ChainStage* const stages = storage.at;
    int used = 0;
    for (int k = 0; k < count; ++k)
    {
        EQBand* b = bands[k];
        if (!b->gliding_ && !b->active_)
            continue;
        ChainStage& s = stages[used++];
        s.band = b;
        if (b->gliding_)
        {
            const Coefficients& c = b->current_;
            s.b0 = Pair(c.b0);
            s.b1 = Pair(c.b1);
            s.b2 = Pair(c.b2);
            s.a1 = Pair(c.a1);
            s.a2 = Pair(c.a2);
        }
        else
        {
            const double* w = b->wide_;
            s.b0 = Pair::loadBroadcast(w);
            s.b1 = Pair::loadBroadcast(w + 1);
            s.b2 = Pair::loadBroadcast(w + 2);
            s.a1 = Pair::loadBroadcast(w + 3);
            s.a2 = Pair::loadBroadcast(w + 4);
        }
        s.s1 = Pair::load(b->state_[0]);
        s.s2 = Pair::load(b->state_[1]);
        s.gliding = b->gliding_;
    }

    // A fixed count lets the compiler keep every state in a register. Sixteen vector
    // registers hold the states and the hand-overs of about three sections; a longer
    // wavefront spills states, and every spilled state lengthens its section's feedback
    // loop by a store and a load. Longer chains therefore run as wavefronts of at most
    // wavefrontSections in turn over the block: the same sections in the same order.
    auto runGroup = [&](ChainStage* group, int n) {
        int glider = -1;
        for (int k = 0; k < n; ++k)
            if (group[k].gliding)
                glider = glider == -1 ? k : -2;
        auto run = [&]<int N>() {
            if (glider == -1)
                runChain<N, -1>(group, left, right, numSamples);
            else if (glider == -2)
                runChain<N, -2>(group, left, right, numSamples);
            else
                [&]<int... G>(std::integer_sequence<int, G...>)
                {
                    (void)((glider == G && (runChain<N, G>(group, left, right, numSamples), true)) || ...);
                }
            (std::make_integer_sequence<int, N>{});
        };
        switch (n)
        {
        case 1: run.template operator()<1>(); break;
        case 2: run.template operator()<2>(); break;
        case 3: run.template operator()<3>(); break;
        case 4: run.template operator()<4>(); break;
        case 5: run.template operator()<5>(); break;
        case 6: run.template operator()<6>(); break;
        default: break;
        }
    };
    if (used <= 8)
    {
        // As even as the groups can be: 6 as 3 + 3, 7 as 4 + 3, 8 as 4 + 4.
        const bool gliding = std::any_of(stages, stages + used, [](const ChainStage& s) { return s.gliding; });
        const int most = gliding ? glidingWavefrontSections : wavefrontSections;
        const int groups = (used + most - 1) / most;
        int start = 0;
        for (int g = 0; g < groups; ++g)
        {
            const int n = (used - start) / (groups - g);
            runGroup(stages + start, n);
            start += n;
        }
    }
    const bool generalLoop = used > 8;
    if (generalLoop)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Each section hands the next one its output rounded to float, as a block
            // written back to the buffer would.
            FloatPair x(left[i], right[i]);
            for (int k = 0; k < used; ++k)
            {
                ChainStage& s = stages[k];
                if (s.gliding)
                {
                    EQBand& b = *s.band;
                    b.level_ = std::max(0.0f, b.level_ + (b.endLevel_ - b.level_) * b.step_);
                    b.current_.b0 = b.base_.b0 + b.level_ * b.difference_.b0;
                    b.current_.b1 = b.base_.b1 + b.level_ * b.difference_.b1;
                    b.current_.b2 = b.base_.b2 + b.level_ * b.difference_.b2;
                    b.current_.a1 = b.base_.a1 + b.level_ * b.difference_.a1;
                    b.current_.a2 = b.base_.a2 + b.level_ * b.difference_.a2;
                    s.b0 = Pair(b.current_.b0);
                    s.b1 = Pair(b.current_.b1);
                    s.b2 = Pair(b.current_.b2);
                    s.a1 = Pair(b.current_.a1);
                    s.a2 = Pair(b.current_.a2);
                }
                const Pair in = widen(x);
                const Pair y = s.b0 * in + s.s1;
                s.s1 = s.b1 * in + s.a1 * y + s.s2;
                s.s2 = s.b2 * in + s.a2 * y;
                x = narrow(y);
            }
            x.store(left[i], right[i]);
        }
    }

    // The end of each band's block as finishBlock(2) makes it: the glide that ended, the
    // pending one started, the states flushed (both channels at once). A band that took
    // no part had its states flushed when it last ran, so only its glide can start.
    for (int k = 0; k < used; ++k)
    {
        ChainStage& s = stages[k];
        EQBand& b = *s.band;
        if (s.gliding && b.level_ == 0.0f)
        {
            b.gliding_ = false;
            b.settle(b.base_);
            b.active_ = b.glideActive_;
        }
        flushed(s.s1).store(b.state_[0]);
        flushed(s.s2).store(b.state_[1]);
    }
    for (int k = 0; k < count; ++k)
        if (bands[k]->isChanging())
            bands[k]->startPendingGlide();
}

} // namespace Fenn::Q7M
