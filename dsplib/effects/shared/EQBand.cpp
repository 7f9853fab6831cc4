/*
 * Filters a stereo pair through one equaliser band whose coefficients glide when its settings
 * change. design limits the settings and computes target coefficients; with smoothing off they
 * apply at once, otherwise a counter is raised and processStereo picks the change up at the end of
 * its block. From the next block a level falling from 1 to 0 blends each coefficient from its old
 * value to the new one. Feedback terms are stored with the sign to be added, which the design and
 * both filter loops share.
 */
#include "dsplib/effects/shared/EQBand.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace Fenn::Q7M {

namespace {

namespace Recipes = Tamber::Dsp;

// The recipe of each type, normalised in double precision with the feedback terms
// added. The angle terms come in single precision, as the band has always used them.
Recipes::SectionCoefficients<double> designedCoefficients(std::int64_t type, double sw, double cw, double sh,
                                                          double ch, double bw, float gainDb)
{
    switch (type)
    {
    case EQBand::FirstOrderLowpass:
    case EQBand::FirstOrderHighpass:
    {
        // A first-order cut takes half the angle and ignores the bandwidth. Its pole goes into a1
        // unchanged because feedback is added: y = b0 x + b1 x' + pole y'.
        const auto cut = Recipes::firstOrderCut(Recipes::firstOrderPole(ch, sh), type == EQBand::FirstOrderHighpass);
        return {cut.b0, cut.b1, 0.0, cut.pole, 0.0};
    }
    case EQBand::Lowpass: return Recipes::poleFirstLowPass(cw, bw * sw).normalisedFeedbackAdded();
    case EQBand::Highpass: return Recipes::poleFirstHighPass(cw, bw * sw).normalisedFeedbackAdded();
    case EQBand::Bell:
        // The bell takes its gain as the full amplitude ratio, the shelves below as its square
        // root: +12 dB gives 10^0.6 = 3.98 here, but A = 10^0.3 = 2.0 there.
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
    // Cuts shape the signal at any gain, bell and shelves only away from 0 dB. The exact
    // comparison works because limitGain turns near-zero gains into a true 0; the order test needs
    // the cuts numbered before Bell.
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

// One step of a transposed direct form II biquad. The feedback uses y before it is rounded to
// float, as filter does, so moving between the two loops changes no precision.
float filterSample(double (&state)[2], const EQBand::Coefficients& c, float input)
{
    const double x = input;
    const double y = c.b0 * x + state[0];
    state[0] = c.b1 * x + c.a1 * y + state[1];
    state[1] = c.b2 * x + c.a2 * y;
    return static_cast<float>(y);
}

// Flushes a state that has decayed towards the denormal range, and one that a broken
// input sample (NaN, infinity) would otherwise keep ringing in the band for good.
void flush(double& s)
{
    // The range test is negated because every comparison with NaN is false: a NaN state fails it
    // and is zeroed too.
    if (!(std::abs(s) >= 1e-15 && std::abs(s) <= std::numeric_limits<double>::max()))
        s = 0.0;
}

} // namespace

// Rates below 32000, zero and negatives included, count as 32000, which keeps the division in
// glideStep finite.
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

// Starts over from a blank band, so settings, filter states and any running glide are lost and
// design has to follow. The Unset constructor is used because the others call this method and
// would recurse.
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

    const Design d = designCoefficients(type_, enabled, frequency_, bandwidth_, gainDb_);
    target_ = d.coefficients;
    targetActive_ = d.active;
    if (smoothing_)
    {
        // Designs are not queued: however many arrive during a glide, the next one heads for the
        // newest target_.
        ++designCounter_;
    }
    else
    {
        current_ = base_ = target_;
        difference_ = Coefficients{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        active_ = glideActive_ = d.active;
        state_[0][0] = state_[0][1] = state_[1][0] = state_[1][1] = 0.0;
    }
}

// Shows the design last asked for, even while the sound still glides to it; an inactive one leaves
// magnitudes untouched. Up to 96 kHz the band is drawn as if run at twice the rate: a frequency_
// of 0.5 is designed at 0.25, and a point at 0.5 is read at pi/4, the same place.
bool EQBand::magnitudeResponse(const float* frequencies, float* magnitudes, int n) const noexcept
{
    if (!targetActive_)
        return false;

    const bool doubled = sampleRate_ <= 96000.0f;
    const float designFrequency = doubled ? frequency_ * 0.5f : frequency_;
    const Coefficients c = designCoefficients(type_, true, designFrequency, bandwidth_, gainDb_).coefficients;
    const double angleScale = doubled ? std::numbers::pi / 2.0 : std::numbers::pi;
    // The shared response is written for subtracted feedback terms.
    const Coefficients subtracted{c.b0, c.b1, c.b2, -c.a1, -c.a2};
    // The end is inclusive, so both arrays need n + 1 entries.
    for (int k = 0; k <= n; ++k)
    {
        const double theta = angleScale * static_cast<double>(frequencies[k]);
        magnitudes[k] = static_cast<float>(Recipes::magnitudeAt(subtracted, std::polar(1.0, -theta)));
    }
    return true;
}

void EQBand::filter(float* left, float* right, int numSamples, const Coefficients& c) noexcept
{
    // Per channel, so that each state pair stays in registers over the block.
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    float* channels[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch)
    {
        float* data = channels[ch];
        double s1 = state_[ch][0];
        double s2 = state_[ch][1];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = data[i];
            const double y = b0 * x + s1;
            s1 = b1 * x + a1 * y + s2;
            s2 = b2 * x + a2 * y;
            data[i] = static_cast<float>(y);
        }
        state_[ch][0] = s1;
        state_[ch][1] = s2;
    }
}

void EQBand::startPendingGlide() noexcept
{
    // A running glide is finished first. Its end point sits in base_, so a later design can
    // overwrite target_ without bending the glide under way.
    if (gliding_ || designCounter_ == appliedCounter_)
        return;
    appliedCounter_ = designCounter_;
    gliding_ = true;
    level_ = 1.0f;
    base_ = target_;
    difference_ = Coefficients{current_.b0 - target_.b0, current_.b1 - target_.b1, current_.b2 - target_.b2,
                               current_.a1 - target_.a1, current_.a2 - target_.a2};
    glideActive_ = targetActive_;
}

void EQBand::processStereo(float* left, float* right, int numSamples) noexcept
{
    if (gliding_)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The aim lies below 0 so that the level truly reaches 0 rather than creeping up to
            // it. The clamp then holds it there, and the rest of the block runs on base_ alone.
            level_ = std::max(0.0f, level_ + (endLevel_ - level_) * step_);
            current_.b0 = base_.b0 + level_ * difference_.b0;
            current_.b1 = base_.b1 + level_ * difference_.b1;
            current_.b2 = base_.b2 + level_ * difference_.b2;
            current_.a1 = base_.a1 + level_ * difference_.a1;
            current_.a2 = base_.a2 + level_ * difference_.a2;
            left[i] = filterSample(state_[0], current_, left[i]);
            right[i] = filterSample(state_[1], current_, right[i]);
        }
        if (level_ == 0.0f)
        {
            gliding_ = false;
            current_ = base_;
            active_ = glideActive_;
        }
    }
    else if (active_)
    {
        filter(left, right, numSamples, current_);
    }

    startPendingGlide();

    flush(state_[0][0]);
    flush(state_[0][1]);
    flush(state_[1][0]);
    flush(state_[1][1]);
}

} // namespace Fenn::Q7M
