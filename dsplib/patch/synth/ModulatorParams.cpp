/*
 * Turns normalised parameters and stored point records into the plain numbers voices read: points,
 * ticks, steps per tick and phases. Rate settings meet in applyRate, which derives the cycle rate
 * per tick and per sample; advancePhase then uses the per-sample rate once per block to move the
 * free phase. Delay and Fade are converted with the control rate in force when they are set, so
 * setStreamInfo has to come before them. Point data comes from the preset table or from
 * setStepData, which bounds the count, loop indices and point values before storing them.
 */
#include "dsplib/patch/synth/ModulatorParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxParameterTypeDisplay.h"
#include "dsplib/core/kxParameterTypeInt.h"
#include "dsplib/core/kxStreamInfo.h"

namespace Fenn::Q7M {

// The record is 8 + 8 x 33 = 272 bytes without padding. getStepData hands out the struct itself
// and setStepData reads points at 8 + 8 x i, so a new or wider field would break stored data.
static_assert(sizeof(ModulatorParams::PointRecord) == 8 + 8 * ModulatorParams::capacity,
              "the point record is stored byte for byte");

namespace {

using PointRecord = ModulatorParams::PointRecord;
using Point = ModulatorParams::Point;

const kxParameterTypeString modeMenu("Ramp|Step", -1);
const kxParameterTypeLfoRate freeRate("Hz", 0.01f, 20.0f);
const kxParameterTypeString syncedRateMenu("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16", -1);
const kxParameterTypeLfoRate seconds("s", 0.0f, 10.0f);
const kxParameterTypeString retriggerMenu("Off|1st|On", -1);
const kxParameterTypeString shapeMenu(
    "Sine|Cosine|Fret|Triangle|Saw|Square|S&&H|S&&H Alt|Random|8-Step|16-Step|Envelope", -1);

// The count is passed apart from the list and must equal its length; the list may hold at most 33
// points, as the copy loop has no bound of its own.
PointRecord makeRecord(int count, int loopStart, int loopEnd, int steps, std::initializer_list<Point> points) noexcept
{
    PointRecord r{};
    r.version = 1;
    r.byteOrder = 0;
    r.capacity = ModulatorParams::capacity;
    r.count = static_cast<std::int8_t>(count);
    r.loopStart = static_cast<std::int8_t>(loopStart);
    r.loopEnd = static_cast<std::int8_t>(loopEnd);
    r.steps = static_cast<std::uint8_t>(steps);
    r.reserved = 0;
    // Unused points sit at position 1, so positions stay non-decreasing past the count.
    for (Point& p : r.points)
        p = {1.0f, 0.0f};
    int i = 0;
    for (const Point& p : points)
        r.points[i++] = p;
    return r;
}

// Kept in the order of shapeMenu, with resetPoints relying on index 3 being the triangle. In
// stepped shapes a segment plays its first point's level, so the last point only closes the cycle
// at 1. The 8 and 16 step shapes have points every 0.125 and 0.0625, matching their steps value.
const ModulatorParams::ShapePreset presets[ModulatorParams::numShapePresets] = {
    {{0.0f, 0.0f, 0.0f},
     makeRecord(25, 0, 24, 0,
                {{0, 0},      {0.07f, 0.428f},  {0.13f, 0.732f},   {0.17f, 0.88f},  {0.205f, 0.963f},  {0.23f, 0.992f},
                 {0.25f, 1},  {0.27f, 0.992f},  {0.295f, 0.963f},  {0.33f, 0.88f},  {0.37f, 0.732f},   {0.43f, 0.428f},
                 {0.5f, 0},   {0.57f, -0.428f}, {0.63f, -0.732f},  {0.67f, -0.88f}, {0.705f, -0.963f}, {0.73f, -0.992f},
                 {0.75f, -1}, {0.77f, -0.992f}, {0.795f, -0.963f}, {0.83f, -0.88f}, {0.87f, -0.732f},  {0.93f, -0.428f},
                 {1, 0}})},
    {{0.0f, 0.0f, 0.0f},
     makeRecord(25, 0, 24, 0,
                {{0, 1},     {0.02f, 0.992f},  {0.045f, 0.963f},  {0.08f, 0.88f},  {0.12f, 0.732f},   {0.18f, 0.428f},
                 {0.25f, 0}, {0.32f, -0.428f}, {0.38f, -0.732f},  {0.42f, -0.88f}, {0.455f, -0.963f}, {0.48f, -0.992f},
                 {0.5f, -1}, {0.52f, -0.992f}, {0.545f, -0.963f}, {0.58f, -0.88f}, {0.62f, -0.732f},  {0.68f, -0.428f},
                 {0.75f, 0}, {0.82f, 0.428f},  {0.88f, 0.732f},   {0.92f, 0.88f},  {0.955f, 0.963f},  {0.98f, 0.992f},
                 {1, 1}})},
    {{0.0f, 0.0f, 0.2f},
     makeRecord(15, 0, 14, 0,
                {{0, 0},
                 {0.1f, 0},
                 {0.2f, 0.03f},
                 {0.3f, 0.11f},
                 {0.385f, 0.25f},
                 {0.487f, 0.5f},
                 {0.6f, 0.9f},
                 {0.64f, 0.96f},
                 {0.7f, 0.99f},
                 {0.78f, 0.975f},
                 {0.81f, 0.92f},
                 {0.85f, 0.7f},
                 {0.9f, 0.11f},
                 {0.935f, 0.04f},
                 {1, 0}})},
    {{0.0f, 0.0f, 0.0f}, makeRecord(4, 0, 3, 0, {{0, 0}, {0.25f, 1}, {0.75f, -1}, {1, 0}})},
    {{0.0f, 0.0f, 0.0f}, makeRecord(2, 0, 1, 0, {{0, 1}, {1, -1}})},
    {{1.0f, 0.0f, 0.0f}, makeRecord(3, 0, 2, 0, {{0, 1}, {0.5f, -1}, {1, -1}})},
    {{1.0f, 0.0f, 1.0f}, makeRecord(3, 0, 2, 0, {{0, 1}, {0.5f, -1}, {1, -1}})},
    {{1.0f, 0.0f, 0.4f}, makeRecord(3, 0, 2, 0, {{0, -1}, {0.5f, 1}, {1, 1}})},
    {{0.0f, 0.0f, 1.0f}, makeRecord(3, 0, 2, 0, {{0, 0}, {0.5f, 1}, {1, 0}})},
    {{1.0f, 0.0f, 0.0f},
     makeRecord(9, 0, 8, 8,
                {{0, -1},
                 {0.125f, -0.5f},
                 {0.25f, 0},
                 {0.375f, 0.5f},
                 {0.5f, 1},
                 {0.625f, 0.5f},
                 {0.75f, 0},
                 {0.875f, -0.5f},
                 {1, -1}})},
    {{1.0f, 0.0f, 0.0f},
     makeRecord(17, 0, 16, 16,
                {{0, -1},
                 {0.0625f, 1},
                 {0.125f, 0.5f},
                 {0.1875f, -1},
                 {0.25f, 0.25f},
                 {0.3125f, -0.5f},
                 {0.375f, 1},
                 {0.4375f, 0},
                 {0.5f, -1},
                 {0.5625f, 0.75f},
                 {0.625f, -0.5f},
                 {0.6875f, 0},
                 {0.75f, 0.5f},
                 {0.8125f, -1},
                 {0.875f, -0.25f},
                 {0.9375f, 0.25f},
                 {1, 0.25f}})},
    {{0.0f, 0.0f, 0.0f}, makeRecord(4, 3, 3, 0, {{0, -1}, {0.1f, 1}, {0.5f, 0}, {1, -0.5f}})},
};

/** The menu item of x, held to the menu. */
int menuIndex(const kxParameterType& menu, float x) noexcept
{
    // applyRate indexes the 16 divisions with this result, so for that menu it must not exceed 15.
    return std::clamp(menu.normalisedToIndex(x), 0, menu.getNumSteps());
}

float finiteIn(float v, float lo, float hi) noexcept
{
    // The finite test is needed because std::clamp passes NaN through. The fallback 0 lies inside
    // both ranges used here, 0..1 and -1..1.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

float reversedFloat(float v) noexcept
{
    // The bits are swapped as an integer, through memcpy, to avoid aliasing a float as another
    // type: 0x0000803F becomes 0x3F800000, which is 1.0f.
    std::uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    std::memcpy(&v, &w, sizeof v);
    return v;
}

double wrapPhase(double p) noexcept
{
    // floor rounds downwards, so negative phases wrap forwards too: -0.25 - (-1) = 0.75.
    return std::isfinite(p) ? p - std::floor(p) : 0.0;
}

} // namespace

// One entry per syncedRateMenu item, in the same order: "8/4" lasts 8 beats, hence 0.125, and "8D"
// lasts 0.75 beats, hence 4/3.
const double ModulatorParams::divisions[16] = {0.125, 1.0 / 6.0, 0.2,       0.25, 1.0 / 3.0, 0.375,     0.5, 2.0 / 3.0,
                                               0.75,  1.0,       4.0 / 3.0, 1.5,  2.0,       8.0 / 3.0, 3.0, 4.0};

const kxParameterType& ModulatorParams::modeType()
{
    return modeMenu;
}
const kxParameterType& ModulatorParams::freeRateType()
{
    return freeRate;
}
const kxParameterType& ModulatorParams::syncedRateType()
{
    return syncedRateMenu;
}
const kxParameterType& ModulatorParams::timeType()
{
    return seconds;
}
const kxParameterType& ModulatorParams::retriggerType()
{
    return retriggerMenu;
}
const kxParameterType& ModulatorParams::shapeType()
{
    return shapeMenu;
}

ModulatorParams::ModulatorParams() noexcept
{
    // points has no initialiser of its own, so this fills it before anything reads it.
    resetPoints();
}

void ModulatorParams::resetPoints() noexcept
{
    points = presets[3].record;
}

const ModulatorParams::ShapePreset* ModulatorParams::shapePreset(std::int32_t index) noexcept
{
    return index >= 0 && index < numShapePresets ? &presets[index] : nullptr;
}

double ModulatorParams::tempo() const noexcept
{
    return streamInfo ? streamInfo->tempo : 120.0;
}

void ModulatorParams::setStreamInfo(const kxStreamInfo* info, float rate_) noexcept
{
    // The pointer is kept and tempo() reads through it later, so the stream description must
    // outlive its use here.
    streamInfo = info;
    controlRate = rate_;
    invControlRate = rate_ > 0.0f ? 1.0f / rate_ : 0.0f;
    const float fs = info ? info->sampleRate : 44100.0f;
    invSampleRate = fs > 0.0f ? 1.0f / fs : 0.0f;
    ratio = controlRate * invSampleRate;
    // The pending step is cleared with the phase; otherwise the next advancePhase would add an
    // advance computed for the old clock.
    freePhase = 0.0;
    freePhaseStep = 0.0;
    // The rate per tick belongs to the clock it was computed for.
    applyRate();
}

void ModulatorParams::applyRate() noexcept
{
    // Looked up even when sync is off, because advancePhase computes the synced phase from it in
    // either case.
    division = divisions[menuIndex(syncedRateMenu, rate)];
    const double hertz = synced ? division * tempo() / 60.0 : static_cast<double>(freeRate.normalisedToValue(rate));
    // Example: "4T" at tempo 120 is 1.5 x 120 / 60 = 3 Hz. With 750 ticks and 48000 samples per
    // second that is 0.004 cycles per tick, and times the ratio 0.015625 it is 0.0000625 per
    // sample. A control rate of 0 gives a rate of 0.
    ratePerTick = hertz * invControlRate;
    ratePerSample = ratio * ratePerTick;
}

void ModulatorParams::setParameter(std::int32_t index, float x) noexcept
{
    switch (index)
    {
    case On: on = x >= 0.5f; break;
    case Mode: stepped = x >= 0.5f; break;
    case Sync:
        synced = x >= 0.5f;
        applyRate();
        break;
    case Rate:
        rate = x;
        applyRate();
        break;
    case Trig: retriggerMode = menuIndex(retriggerMenu, x); break;
    case Delay: delayTicks = seconds.normalisedToValue(x) * controlRate; break;
    // The added 1 keeps the divisor above zero: a fade of 0 s gives step 1, full level in one
    // tick, and 1 s at 750 ticks per second gives 1/751.
    case Fade: fadeStep = 1.0f / (seconds.normalisedToValue(x) * controlRate + 1.0f); break;
    // Squaring leaves finer control at the low end: x = 0.5 gives about 0.288, a quarter of the
    // full spread.
    case RandomRate: rateSpread = 1.1513f * x * x; break;
    case RandomDepth: depthSpread = 2.0f * x; break;
    case RandomStart: phaseSpread = x; break;
    default: break;
    }
    ++changeCounter;
}

void ModulatorParams::tempoChanged(std::uint64_t flags) noexcept
{
    if ((flags & kxTempoChanged) == 0 || !synced)
        return;
    // The division stored by applyRate is reused, so only the tempo is read again. The product is
    // rounded to float here but kept in double there, so the two can differ in the last digits.
    ratePerTick = static_cast<float>(division * tempo() / 60.0) * invControlRate;
    ratePerSample = ratio * ratePerTick;
}

void ModulatorParams::advancePhase(std::int64_t n, double songPositionBeats) noexcept
{
    // Adding a whole number does not move the wrapped phase: beat 5 at division 0.25 gives 9.25,
    // so 0.25.
    syncedPhase = wrapPhase(songPositionBeats * division + 8.0);
    // The order matters: the step stored by the previous call is added before it is replaced, so
    // freePhase is the phase at the start of this block. At 3 Hz and 48000 samples per second, a
    // block of 512 adds 0.032 at the next call.
    freePhase = wrapPhase(freePhase + freePhaseStep);
    freePhaseStep = static_cast<double>(n) * ratePerSample;
}

const kxParameterType* ModulatorParams::getRateType() const noexcept
{
    // The cast gives both arms a common pointer type, as the two menus are of different classes.
    return synced ? static_cast<const kxParameterType*>(&syncedRateMenu) : &freeRate;
}

void ModulatorParams::setStepData(const void* data, std::int32_t length) noexcept
{
    // Bumped before the checks so that a fallback to the default shape is noticed as well.
    ++changeCounter;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // 24 bytes are the header and two points, which also keeps held at 2 or more, as the clamp
    // below needs.
    if (bytes == nullptr || length < 24 || bytes[0] != 1)
    {
        resetPoints();
        return;
    }
    // The count is held to what the record holds and what fits: a longer claim would
    // read past the data or write past the 33 points.
    const int held = std::min(capacity, (length - 8) / 8);
    // Example: 40 bytes hold 4 points, so a stored count of 10 becomes 4; a negative count becomes
    // 2.
    const int count = std::clamp(static_cast<int>(static_cast<std::int8_t>(bytes[3])), 2, held);
    // Must run while points.count is still the old count: it moves the points being dropped to the
    // end of the cycle.
    for (int i = count; i < points.count; ++i)
        points.points[i].x = 1.0f;
    points.capacity = bytes[2];
    points.count = static_cast<std::int8_t>(count);
    points.loopStart =
        static_cast<std::int8_t>(std::clamp(static_cast<int>(static_cast<std::int8_t>(bytes[4])), 0, count - 1));
    points.loopEnd =
        static_cast<std::int8_t>(std::clamp(static_cast<int>(static_cast<std::int8_t>(bytes[5])), 0, count - 1));
    points.steps = bytes[6];
    points.reserved = bytes[7];
    // The flag is not copied: points.byteOrder stays 0 from the preset, since the floats are held
    // in native order once swapped.
    const bool swap = bytes[1] != 0;
    for (int i = 0; i < count; ++i)
    {
        Point p;
        // Copied because the caller's bytes need not be aligned for floats.
        std::memcpy(&p, bytes + 8 + 8 * i, sizeof p);
        if (swap)
            p = {reversedFloat(p.x), reversedFloat(p.y)};
        points.points[i] = {finiteIn(p.x, 0.0f, 1.0f), finiteIn(p.y, -1.0f, 1.0f)};
    }
}

const ModulatorParams::PointRecord* ModulatorParams::getStepData(std::int32_t* size) const noexcept
{
    if (size)
        *size = 8 * points.count + 8;
    return &points;
}

} // namespace Fenn::Q7M
