/*
 * Applies one modulation route per tick through a routine picked beforehand from a table by code.
 * The shaping helpers turn the source value into a term, some after advancing the route's memory;
 * the add routines scale it by b and sum it into the destination, while the gain routines put it
 * on top of base and multiply through scaleBy. The set-up must give a, b, base and the state
 * fields the meaning the chosen routine expects, since the same field serves as threshold, rate,
 * centre or coefficient.
 */
#include "dsplib/patch/synth/ModRoute.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

// The modifiers' terms, each for a route's current source value s. Stateful ones
// update the route's memory first; Additive adds the term times the amount, Gain
// scales the destination.

constexpr std::int32_t firstModifier = 33;
// Both limits and the order of the two tables below must match the matrix's Modifier codes.
constexpr std::int32_t lastModifier = 50;

float wrap(float s, float p) noexcept
{
    // Folds p x s into -1..1 as a triangle: 0.5 stays 0.5, and 1.5 comes back as 0.5. The 101 is 1
    // plus 25 periods of 4; it keeps the fmod argument positive as long as p x s is above -101.
    const float t = std::fmod(p * s + 101.0f, 4.0f);
    return t < 2.0f ? t - 1.0f : 3.0f - t;
}

float crossfade(const ModRoute& r, float s) noexcept
{
    const float z = (s - r.state1) * r.a;
    // 1 - |z| - z^2 reaches 0 at |z| = 0.618, so the cut leaves no jump; |z| = 0.5 gives 0.25.
    return std::fabs(z) > 0.618f ? 0.0f : 1.0f - std::fabs(z) - z * z;
}

float curve(const ModRoute& r, float s) noexcept
{
    const float centre = r.state1 == 0.0f ? 0.0f : (s > 0.0f ? 1.0f : -1.0f);
    const float u = s - centre;
    // u^3 - u is 0 at u = -1, 0 and 1, so s = -1, 0 and 1 stay put and only the values between
    // bend. With a = 1, s = 0.5 becomes 0.125 around centre 0, and 0.875 when state1 is not 0.
    return s + r.a * (u * u * u - u);
}

float quantize(const ModRoute& r, float s) noexcept
{
    // The result counts steps and is not divided back by a. With a = 4 and s = 0.3, state1 = 0.5
    // rounds to 1, while state1 = 0 gives the middle of the step, 1.5.
    return std::floor(s * r.a + r.state1) + 0.5f - r.state1;
}

void sampleAndHold(ModRoute& r, float s) noexcept
{
    r.state1 -= r.a;
    if (r.state1 <= 0.0f)
    {
        // Adding 1 instead of setting it keeps the overshoot, so the mean period stays 1 / a
        // ticks: with a = 0.3, -0.2 becomes 0.8. From state1 = 0 the first tick samples at once,
        // and with a = 0 that value is held.
        r.state1 += 1.0f;
        r.state2 = s;
    }
}

void drift(ModRoute& r) noexcept
{
    // state2 glides towards the target state1; a new target is drawn once they are within 0.1, so
    // the glide does not settle.
    r.state2 += (r.state1 - r.state2) * r.a;
    if (std::fabs(r.state1 - r.state2) < 0.1f)
        r.state1 = randomBipolar();
}

void fadeIn(ModRoute& r) noexcept
{
    if (r.state1 < 1.0f)
        r.state1 = std::min(1.0f, r.state1 + r.a);
}

void fadeOut(ModRoute& r) noexcept
{
    // state1 must start above 0, usually 1: at its default of 0 the fade is already over.
    if (r.state1 > 0.0f)
        r.state1 = std::max(0.0f, r.state1 - r.a);
}

void lag(ModRoute& r, float s) noexcept
{
    // Moves by at most a per tick. a must not be negative, or the bounds of std::clamp would
    // cross.
    r.state1 += std::clamp(s - r.state1, -r.a, r.a);
}

void smooth(ModRoute& r, float s) noexcept
{
    // With s at 0 the state settles near 1e-8 instead of decaying into subnormal floats, which can
    // be slow.
    r.state1 += (s + 1e-8f - r.state1) * r.a;
}

void peakHold(ModRoute& r, float s) noexcept
{
    // Rises at once, falls back at the rate of smooth.
    if (s > r.state1)
        r.state1 = s;
    else
        r.state1 += (s + 1e-8f - r.state1) * r.a;
}

// A gain below 0 would flip the destination's sign, so it mutes instead. Gains multiply, so a
// later gain route cannot bring a muted destination back.
void scaleBy(ModRoute& r, float g) noexcept
{
    *r.destination *= std::max(0.0f, g);
}

// Additive forms: destination += term.

void addSwitch(ModRoute& r) noexcept
{
    if (*r.source > r.a)
        *r.destination += r.b;
}
void addOffset(ModRoute& r) noexcept
{
    *r.destination += (*r.source + r.a) * r.b;
}
void addScale(ModRoute& r) noexcept
{
    *r.destination += r.b * *r.source * r.a;
}
void addClipAbove(ModRoute& r) noexcept
{
    *r.destination += std::min(*r.source, r.a) * r.b;
}
void addClipBelow(ModRoute& r) noexcept
{
    *r.destination += std::max(*r.source, r.a) * r.b;
}
void addDrive(ModRoute& r) noexcept
{
    *r.destination += std::clamp(*r.source * r.a, -1.0f, 1.0f) * r.b;
}
void addWrap(ModRoute& r) noexcept
{
    *r.destination += wrap(*r.source, r.a) * r.b;
}
void addCrossfade(ModRoute& r) noexcept
{
    *r.destination += crossfade(r, *r.source) * r.b;
}
void addCurve(ModRoute& r) noexcept
{
    *r.destination += curve(r, *r.source) * r.b;
}
// The -1 makes a source of 0 add nothing.
void addExp(ModRoute& r) noexcept
{
    *r.destination += (std::exp(*r.source * r.a) - 1.0f) * r.b;
}
void addQuantize(ModRoute& r) noexcept
{
    *r.destination += quantize(r, *r.source) * r.b;
}
void addSampleAndHold(ModRoute& r) noexcept
{
    sampleAndHold(r, *r.source);
    *r.destination += r.state2 * r.b;
}
void addDrift(ModRoute& r) noexcept
{
    drift(r);
    *r.destination += r.b * *r.source * r.state2;
}
void addFadeIn(ModRoute& r) noexcept
{
    // Memory moves before it is read, so the first tick already has one step of the fade. Squaring
    // state1 gives a soft start: halfway counts as 0.25.
    fadeIn(r);
    *r.destination += r.b * r.state1 * r.state1 * *r.source;
}
void addFadeOut(ModRoute& r) noexcept
{
    fadeOut(r);
    *r.destination += r.b * r.state1 * r.state1 * *r.source;
}
void addLag(ModRoute& r) noexcept
{
    lag(r, *r.source);
    *r.destination += r.state1 * r.b;
}
void addSmooth(ModRoute& r) noexcept
{
    smooth(r, *r.source);
    *r.destination += r.state1 * r.b;
}
void addPeakHold(ModRoute& r) noexcept
{
    peakHold(r, *r.source);
    *r.destination += r.state1 * r.b;
}

// Gain forms: destination *= max(0, gain).

void gainSwitch(ModRoute& r) noexcept
{
    scaleBy(r, r.base + (*r.source > r.a ? r.b : 0.0f));
}
void gainOffset(ModRoute& r) noexcept
{
    scaleBy(r, (*r.source + r.a) * r.b + r.base);
}
void gainScale(ModRoute& r) noexcept
{
    scaleBy(r, r.b * *r.source * r.a + r.base);
}
void gainClipAbove(ModRoute& r) noexcept
{
    scaleBy(r, std::min(*r.source, r.a) * r.b + r.base);
}
void gainClipBelow(ModRoute& r) noexcept
{
    scaleBy(r, std::max(*r.source, r.a) * r.b + r.base);
}
void gainDrive(ModRoute& r) noexcept
{
    scaleBy(r, std::clamp(*r.source * r.a, -1.0f, 1.0f) * r.b + r.base);
}
void gainWrap(ModRoute& r) noexcept
{
    const float g = wrap(*r.source, r.a) * r.b + r.base;
    // Gains of 1 and above are skipped, so this routine can only lower the destination.
    if (g < 1.0f)
        scaleBy(r, g);
}
void gainCrossfade(ModRoute& r) noexcept
{
    scaleBy(r, crossfade(r, *r.source) * r.b + r.base);
}
void gainCurve(ModRoute& r) noexcept
{
    scaleBy(r, curve(r, *r.source) * r.b + r.base);
}
void gainExp(ModRoute& r) noexcept
{
    // Uses 1 in place of base, so a source of 0 leaves the destination unchanged.
    scaleBy(r, (std::exp(*r.source * r.a) - 1.0f) * r.b + 1.0f);
}
void gainQuantize(ModRoute& r) noexcept
{
    scaleBy(r, quantize(r, *r.source) * r.b + r.base);
}
void gainSampleAndHold(ModRoute& r) noexcept
{
    sampleAndHold(r, *r.source);
    scaleBy(r, r.state2 * r.b + r.base);
}
void gainDrift(ModRoute& r) noexcept
{
    drift(r);
    scaleBy(r, r.b * *r.source * r.state2 + r.base);
}
void gainFadeIn(ModRoute& r) noexcept
{
    fadeIn(r);
    // Blends from gain 1 to the full gain: for a full gain of 0.5 and state1 = 0.5 it is -0.5 x
    // 0.25 + 1 = 0.875. gainFadeOut runs the same blend back to 1.
    scaleBy(r, (r.b * *r.source + r.base - 1.0f) * r.state1 * r.state1 + 1.0f);
}
void gainFadeOut(ModRoute& r) noexcept
{
    fadeOut(r);
    scaleBy(r, (r.b * *r.source + r.base - 1.0f) * r.state1 * r.state1 + 1.0f);
}
void gainLag(ModRoute& r) noexcept
{
    lag(r, *r.source);
    scaleBy(r, r.state1 * r.b + r.base);
}
void gainSmooth(ModRoute& r) noexcept
{
    smooth(r, *r.source);
    scaleBy(r, r.state1 * r.b + r.base);
}
void gainPeakHold(ModRoute& r) noexcept
{
    peakHold(r, *r.source);
    scaleBy(r, r.state1 * r.b + r.base);
}

// Gain by a second source v (the modifier pointer).

void gainSecondSource1(ModRoute& r) noexcept
{
    const float x = *r.modifier * r.a + r.b;
    // Subtracting |x| keeps the peak at 1 for a source in -1..1: x = 0.5 gives 1 at s = 1 and 0 at
    // s = -1.
    scaleBy(r, x * *r.source + 1.0f - std::fabs(x));
}
void gainSecondSource2(ModRoute& r) noexcept
{
    // No such offset here: a source of 0 gives gain 1, and a positive product raises the gain
    // above it.
    scaleBy(r, (*r.modifier * r.a + r.b) * *r.source + 1.0f);
}
void gainSecondSource3(ModRoute& r) noexcept
{
    const float v = *r.modifier;
    // Here state2, and state1 in the next routine, are fixed coefficients, not memory.
    scaleBy(r, v * r.state2 + (r.a * v + r.b) * *r.source + r.base);
}
void gainSecondSource4(ModRoute& r) noexcept
{
    const float v = *r.modifier;
    const float s = *r.source;
    scaleBy(r, v * r.a * s + r.state1 * s * s + r.b * s + r.base);
}

// Entry 0 is code 33. A missing entry would compile and leave a null routine at the end.
constexpr ModRoute::Routine additiveRoutines[lastModifier - firstModifier + 1] = {
    addSwitch, addOffset,    addScale,   addClipAbove, addClipBelow, addDrive,
    addWrap,   addCrossfade, addCurve,   addExp,       addQuantize,  addSampleAndHold,
    addDrift,  addFadeIn,    addFadeOut, addLag,       addSmooth,    addPeakHold,
};

constexpr ModRoute::Routine gainRoutines[lastModifier - firstModifier + 1] = {
    gainSwitch, gainOffset,    gainScale,   gainClipAbove, gainClipBelow, gainDrive,
    gainWrap,   gainCrossfade, gainCurve,   gainExp,       gainQuantize,  gainSampleAndHold,
    gainDrift,  gainFadeIn,    gainFadeOut, gainLag,       gainSmooth,    gainPeakHold,
};

constexpr ModRoute::Routine secondSourceRoutines[4] = {gainSecondSource1, gainSecondSource2, gainSecondSource3,
                                                       gainSecondSource4};

} // namespace

ModRoute::Routine ModRoute::additive(std::int32_t modifier) noexcept
{
    if (modifier < firstModifier || modifier > lastModifier)
        return nullptr;
    return additiveRoutines[modifier - firstModifier];
}

ModRoute::Routine ModRoute::gain(std::int32_t kind) noexcept
{
    // Takes the bare code: a matrix mode such as 291 must lose its 256 first, or the answer is
    // null.
    if (kind >= 1 && kind <= 4)
        return secondSourceRoutines[kind - 1];
    if (kind < firstModifier || kind > lastModifier)
        return nullptr;
    return gainRoutines[kind - firstModifier];
}

} // namespace Fenn::Q7M
