/*
 * Delays two channels in circular lines and feeds the filtered reads back through a two-by-two
 * gain matrix. Parameter and settings changes become targets, coefficients and flags first; render
 * then rebuilds the matrix if it is flagged, picks a loop specialised for the current switches and
 * settles the glides afterwards. A block whose mix and delays stand still and whose reads lie far
 * enough behind its writes runs in vector passes, any other frame by frame, and both paths have to
 * compute the same samples. Rendering relies on both lines having one length and one write index.
 */
#include "modules/effects/delay/ZntDelay.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/DispatchFlags.h"
#include "dspblocks/simd/LaneMoves.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/project/ProjectContext.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// sin(pi x / 2) as the state-variable filters approximate it, folded like a sine.
float foldedQuarterSine(float x) noexcept
{
    return Tamber::Dsp::foldQuarterWave(&Tamber::Dsp::quarterSine7, x);
}

using Pair = VSimd<float, 2>;
using Quad = VSimd<float, 4>;
using One = VSimd<float, 1>;

// std::clamp(x, -2, 2) in both lanes: x < -2 ? -2 : (2 < x ? 2 : x).
Pair clamped(Pair x) noexcept
{
    return max(Pair(-2.0f), min(Pair(2.0f), x));
}

// A filter state as the loop keeps it: the tiny offset added and taken away, then clamped.
Pair settledState(Pair x) noexcept
{
    // Adding 1e-18 rounds much smaller values away: 1e-30 comes back as exactly 0, so a decaying
    // state ends at zero instead of lingering among denormals. The addition and subtraction must
    // be evaluated as written; simplifying them to x loses this.
    return clamped((x + Pair(1e-18f)) - Pair(1e-18f));
}

// Both lanes of x at least 2^-33 and at most 2 in size: there settledState(x) is x itself,
// since 1e-18 is below half a step of x's neighbours and the clamp does not reach it.
Pair plainStates(Pair x) noexcept
{
    const Pair size = abs(x);
    // Zero and NaN both fail this test, so they take the settling path in filtered.
    return greaterOrEqual(size, Pair(0x1p-33f)) & lessOrEqual(size, Pair(2.0f));
}

// The damping filter's two stages for both channels, its states held for a block.
struct DelayDamping
{
    // The w values weight the input into the three nodes of a stage and so choose its response,
    // the c values hold the cutoff, and the p and q pairs are the states of the first and second
    // stage. The initialiser in renderFrames fills them by position, so their order matters.
    Pair w0, w1, w2;
    Pair c0, c1, c2, c3;
    Pair p0, q0, p1, q1;

    // One stage; its next states before settledState.
    [[gnu::always_inline]] Pair stage(Pair p, Pair q, Pair x, Pair& nextP, Pair& nextQ) const noexcept
    {
        // The input enters at up to three points while the output is taken at one fixed point, so
        // low-pass and high-pass differ only in the weights. With weights 1, 0, 0 the input
        // reaches u alone and y is just the state q; with 0, 0, 1 it is added to q instead.
        const Pair u = w0 * x;
        const Pair r = w1 * x + p;
        const Pair y = w2 * x + q;
        const Pair z = c0 * u + c1 * r + c2 * y;
        const Pair v = c3 * y - c1 * u - c2 * r;
        // Both next states derive from the old p and q, which stay untouched here so that the
        // caller can test the results before storing them.
        nextP = p + Pair(2.0f) * z;
        nextQ = q + Pair(2.0f) * v;
        return y + v;
    }

    // Both stages. The states' recursion is the loop's longest chain: where settledState
    // leaves every state as it is (nearly always while sound passes) a branch skips it,
    // so that the chain waits only for the test's prediction, not for its arithmetic.
    [[gnu::always_inline]] Pair filtered(Pair x) noexcept
    {
        Pair np0, nq0, np1, nq1;
        x = stage(p0, q0, x, np0, nq0);
        // The second stage filters the output of the first with the same weights and coefficients
        // but its own states.
        x = stage(p1, q1, x, np1, nq1);
        // A single value out of range, in either stage or channel, sends all of them through
        // settledState. That changes nothing for the others, because settledState returns plain
        // values as they are.
        if (allOf(plainStates(np0) & plainStates(nq0) & (plainStates(np1) & plainStates(nq1))))
        {
            p0 = np0;
            q0 = nq0;
            p1 = np1;
            q1 = nq1;
        }
        else
        {
            p0 = settledState(np0);
            q0 = settledState(nq0);
            p1 = settledState(np1);
            q1 = settledState(nq1);
        }
        return x;
    }
};

// The linear read `delay` samples behind the write index, as one channel alone reads it.
struct DelayTap
{
    // The two neighbouring places of the line to read between; second follows first and wraps to 0
    // at the end of the line.
    std::int32_t first, second;
    // The weight of second, from 0 up to 1; first gets the rest.
    float fraction;

    [[gnu::always_inline]] static DelayTap at(std::int32_t index, float delay, std::int32_t length,
                                              double lengthAsDouble) noexcept
    {
        // The extra 1 makes a delay of 0 read the sample written one frame earlier. Write index 10
        // and delay 3.25 give 5.75: places 5 and 6 with fraction 0.75. Double keeps the fraction
        // fine, as a float near 96000 has only 7 bits left below the point.
        double position = static_cast<double>(index) - static_cast<double>(delay) - 1.0;
        // One correction by the length is enough because updateDelayTarget limits a delay to the
        // length minus 1. Index 2 and delay 5 in a line of 100 give -4, hence place 96.
        if (position < 0.0)
            position += lengthAsDouble;
        else if (position >= lengthAsDouble)
            position -= lengthAsDouble;
        // The position is not negative here: truncation is its floor.
        auto first = static_cast<std::int32_t>(position);
        // Taken before first is wrapped below, since wrapping must not change the distance to the
        // truncated place.
        const float fraction = static_cast<float>(position - first);
        // A tiny negative position plus the length can round up to the length itself, one past the
        // last place; this turns it into place 0.
        if (first >= length)
            first -= length;
        return DelayTap{first, first + 1 < length ? first + 1 : 0, fraction};
    }
    // Both places one sample on.
    [[gnu::always_inline]] void moveOn(std::int32_t length) noexcept
    {
        // Keeps the fraction, so it replaces a new call of at only while the delay stands still.
        first = first + 1 < length ? first + 1 : 0;
        second = second + 1 < length ? second + 1 : 0;
    }
};

// The gains of a span of frames whose delays stay: the input balance, the feedback matrix,
// the clip and Dry/Wet, with the taps' fixed fractions. As floats for the frames after the
// last four, and in every lane of a Quad for the vectors.
template <class Lanes>
struct DelaySpanGains
{
    // Filled by position from a braced list of equal types, so a swapped pair here, in inEveryLane
    // or in renderFrames would compile and silently exchange gains.
    Lanes leftIntoLeft, rightIntoLeft, leftIntoRight, rightIntoRight;
    Lanes leftToLeft, rightToRight, rightToLeft, leftToRight;
    Lanes clip, negativeClip, wet;
    Lanes fractionLeft, fractionRight;
};

[[gnu::always_inline]] inline DelaySpanGains<Quad> inEveryLane(const DelaySpanGains<float>& g) noexcept
{
    return {Quad(g.leftIntoLeft), Quad(g.rightIntoLeft), Quad(g.leftIntoRight), Quad(g.rightIntoRight),
            Quad(g.leftToLeft),   Quad(g.rightToRight),  Quad(g.rightToLeft),   Quad(g.leftToRight),
            Quad(g.clip),         Quad(g.negativeClip),  Quad(g.wet),           Quad(g.fractionLeft),
            Quad(g.fractionRight)};
}

// Where a span reads, takes its input, writes and puts its output (no place wraps in it).
struct DelaySpanPlaces
{
    // The a pointers are the earlier places of the interpolation and the b pointers the later
    // ones. All of them are already advanced to the first frame of the span.
    const float *aLeft, *bLeft, *aRight, *bRight;
    const float *inLeft, *inRight;
    float *writeLeft, *writeRight;
    float *outLeft, *outRight;
};

// A span's frames between its passes: the reads, the balanced inputs and the filtered reads.
struct DelaySpan
{
    // A multiple of four, so that a full span needs no single frames at its end.
    static constexpr int most = 64;
    // The stores and loads of these arrays are the aligned kind, which needs the 16-byte alignment
    // and steps of four floats. Only the first count entries of a span are ever filled.
    alignas(16) float ys[2][most], us[2][most], zs[2][most];
};

// u + (x - u) w, the output's blend.
[[gnu::always_inline]] inline Quad blendedOutput(Quad u, Quad x, Quad wet) noexcept
{
    return u + (x - u) * wet;
}
[[gnu::always_inline]] inline float blendedOutput(float u, float x, float wet) noexcept
{
    return u + (x - u) * wet;
}

// The first pass of a span: the reads and the balanced inputs, four frames to a vector, and
// the output of the post-feedback tap.
template <bool PostTap>
[[gnu::always_inline]] inline void readSpan(DelaySpan& span, const DelaySpanGains<float>& one,
                                            const DelaySpanGains<Quad>& four, const DelaySpanPlaces& at,
                                            int count) noexcept
{
    // Rounds down to a multiple of four: 13 frames make three vectors and leave one frame for the
    // second loop.
    const int whole = count & ~3;
    for (int n = 0; n < whole; n += 4)
    {
        // The places in the lines can start anywhere, hence unaligned loads here and aligned
        // stores into the span.
        const Quad al = Quad::load(at.aLeft + n), ar = Quad::load(at.aRight + n);
        const Quad yl = al + (Quad::load(at.bLeft + n) - al) * four.fractionLeft;
        const Quad yr = ar + (Quad::load(at.bRight + n) - ar) * four.fractionRight;
        // Both inputs are loaded before any output of these frames is stored, so an output may be
        // the same buffer as an input.
        const Quad xl = Quad::load(at.inLeft + n), xr = Quad::load(at.inRight + n);
        const Quad ul = four.leftIntoLeft * xl + four.rightIntoLeft * xr;
        const Quad ur = four.leftIntoRight * xl + four.rightIntoRight * xr;
        yl.storeAligned(span.ys[0] + n);
        yr.storeAligned(span.ys[1] + n);
        ul.storeAligned(span.us[0] + n);
        ur.storeAligned(span.us[1] + n);
        // This tap blends in the plain read, before the filter, so its output is complete here and
        // writeSpan leaves it alone.
        if constexpr (PostTap)
        {
            blendedOutput(ul, yl, four.wet).store(at.outLeft + n);
            blendedOutput(ur, yr, four.wet).store(at.outRight + n);
        }
    }
    // The same arithmetic in the same order as above, one frame at a time, so that a frame sounds
    // the same wherever the span boundaries fall.
    for (int n = whole; n < count; ++n)
    {
        const float yl = at.aLeft[n] + (at.bLeft[n] - at.aLeft[n]) * one.fractionLeft;
        const float yr = at.aRight[n] + (at.bRight[n] - at.aRight[n]) * one.fractionRight;
        const float xl = at.inLeft[n], xr = at.inRight[n];
        const float ul = one.leftIntoLeft * xl + one.rightIntoLeft * xr;
        const float ur = one.leftIntoRight * xl + one.rightIntoRight * xr;
        span.ys[0][n] = yl;
        span.ys[1][n] = yr;
        span.us[0][n] = ul;
        span.us[1][n] = ur;
        if constexpr (PostTap)
        {
            at.outLeft[n] = blendedOutput(ul, yl, one.wet);
            at.outRight[n] = blendedOutput(ur, yr, one.wet);
        }
    }
}

// The last pass of a span: the feedback written back, clipped, four frames to a vector, and
// the output of the tap after the filter.
template <bool PostTap>
[[gnu::always_inline]] inline void writeSpan(const DelaySpan& span, const DelaySpanGains<float>& one,
                                             const DelaySpanGains<Quad>& four, const DelaySpanPlaces& at,
                                             int count) noexcept
{
    const Quad high = four.clip, low = four.negativeClip;
    // Clips the left-over frames with the same min and max, in the same operand order, as the
    // vectors use, so both loops agree on every input.
    const auto clipOne = [high, low](float x) { return min(asOneLane(high), max(asOneLane(low), One(x)))[0]; };
    const int whole = count & ~3;
    for (int n = 0; n < whole; n += 4)
    {
        const Quad zl = Quad::loadAligned(span.zs[0] + n), zr = Quad::loadAligned(span.zs[1] + n);
        const Quad ul = Quad::loadAligned(span.us[0] + n), ur = Quad::loadAligned(span.us[1] + n);
        // Each side gets its own filtered read plus the other side's; the second name in a gain is
        // the line it feeds.
        const Quad fedLeft = ul + four.leftToLeft * zl + four.rightToLeft * zr;
        const Quad fedRight = ur + four.rightToRight * zr + four.leftToRight * zl;
        // The clip applies to what enters the line and not to the output, so it bounds what the
        // feedback can build up from one round to the next.
        min(high, max(low, fedLeft)).store(at.writeLeft + n);
        min(high, max(low, fedRight)).store(at.writeRight + n);
        // The blend uses the balanced inputs kept by readSpan and not the input buffers
        // themselves.
        if constexpr (!PostTap)
        {
            blendedOutput(ul, zl, four.wet).store(at.outLeft + n);
            blendedOutput(ur, zr, four.wet).store(at.outRight + n);
        }
    }
    for (int n = whole; n < count; ++n)
    {
        const float zl = span.zs[0][n], zr = span.zs[1][n], ul = span.us[0][n], ur = span.us[1][n];
        at.writeLeft[n] = clipOne(ul + one.leftToLeft * zl + one.rightToLeft * zr);
        at.writeRight[n] = clipOne(ur + one.rightToRight * zr + one.leftToRight * zl);
        if constexpr (!PostTap)
        {
            at.outLeft[n] = blendedOutput(ul, zl, one.wet);
            at.outRight[n] = blendedOutput(ur, zr, one.wet);
        }
    }
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<ZntDelay::DelaySettings>& ZntDelay::DelaySettings::fields()
{
    using S = DelaySettings;
    // The derived clippingGain is missing from this table, so setState and reset have to maintain
    // it beside the table's own work.
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
        field("minDelayTime", &S::minDelayTime, 1.0f),
        field("maxDelayTime", &S::maxDelayTime, defaultMaxDelayTime),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 50.0f),
        field("delayDezipperTime", &S::delayDezipperTime, 0.0f),
        field("crossMixDezipperTime", &S::crossMixDezipperTime, 0.0f),
        field("feedbackMode", &S::feedbackMode, std::int64_t{Linked}, oneOf(Separate, Matrix, "feedback mode")),
        field("feedbackLimit", &S::feedbackLimit, 0.98f),
        field("clippingValueDB", &S::clippingValueDB, 6.0206f),
        field("hasFilter", &S::hasFilter, true),
    };
    return table;
}

bool ZntDelay::DelaySettings::setState(picojson::value& in)
{
    // The table's fields are read first; the lines after it then bring the values into the ranges
    // that the voices rely on.
    TableSettings<DelaySettings>::setState(in);
    minDelayTime = std::max(minDelayTime, 0.0f);
    // The maximum sizes every voice's lines: a state cannot ask for any size it likes.
    maxDelayTime = usableMaxDelayTime(maxDelayTime);
    // The limit scales every feedback gain in updateMatrix, so this range also bounds the gains.
    feedbackLimit = std::clamp(feedbackLimit, 0.0f, maxFeedbackLimit);
    // The factor is ln(10) / 20, which turns decibels into a gain: 6.0206 dB gives exp(0.6931),
    // about 2. The gain is recomputed only when the state contains the key.
    if (Tamber::Json::readFloat(in, "clippingValueDB", clippingValueDB))
        clippingGain = std::exp(clippingValueDB * 0.115129255f);
    std::int64_t mode = 0;
    bool linked = false;
    // The boolean "linkFeedback" counts only if no integer "feedbackMode" can be read, so the mode
    // wins when a state holds both.
    if (!Tamber::Json::readInteger(in, "feedbackMode", mode) && Tamber::Json::readBool(in, "linkFeedback", linked))
        feedbackMode = linked ? Linked : Separate;
    return true;
}

void ZntDelay::DelaySettings::reset()
{
    TableSettings<DelaySettings>::reset();
    // The gain that belongs to the default of 6.0206 dB; the two defaults must change together.
    clippingGain = 2.0f;
}

float ZntDelay::usableMaxDelayTime(float ms) noexcept
{
    // A negative length would count as negative bytes beside every other module.
    if (!(ms >= 0.0f))
        return 0.0f;
    // A time above the cap falls back to the default and is not cut to the cap. The negated test
    // above has already turned NaN into 0.
    return ms > maxDelayTimeCap ? defaultMaxDelayTime : ms;
}

double ZntDelay::heldVoiceBytes() const
{
    double bytes = 0.0;
    // The cast relies on every voice of this module being a ZntDelay::Voice.
    forEachVoice([&bytes](ZntVoice& voice) { bytes += static_cast<const Voice&>(voice).heldBytes(); });
    return bytes;
}

double ZntDelay::voiceFootprint(const picojson::value& settings, double rate)
{
    // Works from a saved state alone, without building a module or its lines.
    DelaySettings read;
    read.readFrom(settings);
    // The lines, and what else a voice holds (its glides and filter): a few kilobytes.
    const double samples = static_cast<double>(read.maxDelayTime) * 0.001 * rate + 1.0;
    // Two lines of floats plus 16 KB: 1000 ms at 48000 Hz is 48001 samples, so 384008 + 16384 =
    // 400392 bytes.
    return 2.0 * sizeof(float) * samples + 16.0 * 1024.0;
}

// Module -----------------------------------------------------------------------------------------------

ZntDelay::ZntDelay(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<DelaySettings>());
}

ZntDelay::~ZntDelay() = default;

std::string ZntDelay::getParameterName(int index)
{
    // The strings follow the parameter order from LeftDelay on. An entry left out would be a null
    // pointer at the end of the array, and no std::string may be built from that.
    static const std::array<const char*, NumParameters - LeftDelay> names{
        "Left delay",   "Right delay",    "Feedback (L)",   "Damping",      "Filter Type",
        "Cross-mix",    "Post-Fb filter", "Process Mode",   "Left Enabled", "Right Enabled",
        "Feedback (R)", "Feedback(L>R)",  "Feedback (R>L)", "Input Balance"};
    if (index >= LeftDelay && index < NumParameters)
        return names[static_cast<std::size_t>(index - LeftDelay)];
    return ZntEffect::getParameterName(index);
}

float ZntDelay::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case LeftDelay:
    case RightDelay:
    case Damping:
    case InputBalance: return 0.5f;
    case FeedbackLeft:
    case FeedbackRight:
    case FeedbackLeftToRight:
    // On the bipolar scale 0.25 means -50 %, so by default the feedback is inverted; no feedback
    // is at 0.5.
    case FeedbackRightToLeft: return 0.25f;
    case FilterType:
    case CrossMix:
    case PostFeedbackFilter:
    case ProcessMode: return 0.0f;
    case LeftEnabled:
    case RightEnabled: return 1.0f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::pair<float, float> ZntDelay::getParameterRange(int index)
{
    // The delay range follows the settings and is in milliseconds; the other ranges are
    // percentages.
    if (index == LeftDelay || index == RightDelay)
        return {delaySettings().minDelayTime, delaySettings().maxDelayTime};
    if (isParameterBipolar(index))
        return {-100.0f, 100.0f};
    return {0.0f, 100.0f};
}

bool ZntDelay::isParameterBipolar(int index)
{
    switch (index)
    {
    case FeedbackLeft:
    case FeedbackRight:
    case FeedbackLeftToRight:
    case FeedbackRightToLeft:
    case InputBalance: return true;
    default: return false;
    }
}

float ZntDelay::toNormalizedValue(int index, float value)
{
    if (index != LeftDelay && index != RightDelay)
        return ZntEffect::toNormalizedValue(index, value);
    const auto& s = delaySettings();
    const float span = s.maxDelayTime - s.minDelayTime;
    // Inverts the linear mapping of delayTimeForValue, in milliseconds: with a range of 1 to 1001,
    // 501 gives 0.5. Equal limits give 0 instead of a division by zero.
    return span != 0.0f ? (value - s.minDelayTime) / span : 0.0f;
}

std::string ZntDelay::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case LeftDelay:
    case RightDelay:
    {
        // With tempo sync the value names a note division, so the millisecond range has no part in
        // the text.
        if (getParameter(TempoSync) > 0.5f)
        {
            const bool flip = project != nullptr && project->getFlipTempoSyncDelays();
            return tempoSyncDivisionLabel(flip ? 1.0f - value : value);
        }
        const auto& s = delaySettings();
        // The settings hold milliseconds, while formatTime is given seconds, as delayTimeForValue
        // returns them.
        return Tamber::formatTime((s.minDelayTime + (s.maxDelayTime - s.minDelayTime) * value) * 0.001f);
    }
    case FilterType: return value <= 0.5f ? "LowPass" : "HiPass";
    case PostFeedbackFilter:
    case LeftEnabled:
    case RightEnabled: return Tamber::formatOnOff(value);
    case ProcessMode:
    {
        static const std::array<const char*, 3> modes{"Normal", "Capture Only", "Frozen"};
        // modeForValue can return numbers above 2 for values above 1; the clamp keeps the index
        // inside the three texts.
        return modes[static_cast<std::size_t>(std::clamp(modeForValue(value), 0, 2))];
    }
    case InputBalance: return Tamber::formatBalance(value);
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

bool ZntDelay::readState(picojson::value& in, bool fullState)
{
    // Lives until the function returns, so processing stays suspended while the new state replaces
    // settings and sizes that render reads.
    const ScopedProcessingSuspension hold(instrument);
    return ZntEffect::readState(in, fullState);
}

float ZntDelay::delayTimeForValue(float value) const
{
    // The result is in seconds. A synced time ignores the minimum and maximum of the settings, so
    // it can exceed the line; updateDelayTarget limits it.
    if (isTempoSync())
        return tempoSyncTimeFromNormalized(value);
    const auto& s = delaySettings();
    return (s.minDelayTime + (s.maxDelayTime - s.minDelayTime) * value) * 0.001f;
}

int ZntDelay::modeForValue(float value) noexcept
{
    // Rounds to the nearest of three steps: 0.2 gives 0.9 and mode 0, 0.5 gives 1.5 and mode 1, 1
    // gives 2.5 and mode 2.
    const float position = 2.0f * value + 0.5f;
    // The range is tested before the cast because converting an unrepresentable float to int is
    // undefined; NaN fails the test and becomes Normal.
    return position > -1.0f && position < 64.0f ? static_cast<int>(position) : Normal;
}

// Voice ------------------------------------------------------------------------------------------------

ZntDelay::Voice::Voice(ZntDelay* module) : Base(module), engine(module)
{
    ensureBufferSize();
}

void ZntDelay::Voice::ensureBufferSize()
{
    // The maximum time in samples: 2000 ms at 48000 Hz needs 96000.
    const double wanted = static_cast<double>(engine->delaySettings().maxDelayTime) * 0.001 * engine->getSampleRate();
    if (!(wanted > static_cast<double>(left.samples.size())))
        return;
    // The lines only grow, so a smaller maximum keeps the memory. The second comparison catches
    // fractions: 48000.5 wanted against 48000 held passes the first test, yet truncates to the
    // size already there.
    const auto length = static_cast<std::size_t>(wanted);
    if (length <= left.samples.size())
        return;
    left.resize(length);
    // Both lines get the same length, because renderFrames uses the left one's for both.
    right.resize(length);
}

void ZntDelay::Voice::updateDelayTargets() noexcept
{
    updateDelayTarget(leftDelay, LeftDelay, LeftEnabled);
    updateDelayTarget(rightDelay, RightDelay, RightEnabled);
}

void ZntDelay::Voice::updateDelayTarget(Dezipper& delay, int timeIndex, int enableIndex) noexcept
{
    float target = 0.0f;
    // A side that is switched off, or whose values are not there yet, aims at delay 0 and thus
    // still plays the previous frame's sample. Testing the enable index also covers the time
    // index, which is lower.
    if (getNumValues() > static_cast<std::size_t>(enableIndex) && getWorkingValue(enableIndex) > 0.5f)
        target = engine->getSampleRate() * engine->delayTimeForValue(getWorkingValue(timeIndex));
    // The read goes one place further back than the delay, so length - 1 is the longest delay that
    // stays within the line: 95999 for 96000 samples.
    const float longest = static_cast<float>(left.samples.size() - 1);
    // Not above the line (a synced time may be longer), not below 0, never NaN.
    target = target > 0.0f ? std::min(target, longest) : 0.0f;
    delay.setTarget(target);
}

void ZntDelay::Voice::updateMatrix() noexcept
{
    const auto& s = engine->delaySettings();
    const float limit = s.feedbackLimit;
    // Maps 0..1 to -limit..limit: with a limit of 0.98, 0.75 gives 0.49, 0.5 gives 0 and 0.25
    // gives -0.49.
    const auto gainOf = [this, limit](int index) { return (2.0f * getWorkingValue(index) - 1.0f) * limit; };
    const float l = gainOf(FeedbackLeft);
    // In linked mode the left feedback drives both sides and the right parameter is ignored.
    const float r = s.feedbackMode == Linked ? l : gainOf(FeedbackRight);
    if (s.feedbackMode == Matrix)
    {
        leftToLeft = l;
        rightToRight = r;
        leftToRight = gainOf(FeedbackLeftToRight);
        rightToLeft = gainOf(FeedbackRightToLeft);
    }
    else
    {
        // Cross-mix splits each side's feedback without changing its sum: a gain of 0.49 at 0.25
        // keeps 0.3675 on its own side and sends 0.1225 across. At 1 the echoes alternate between
        // the sides.
        const float x = getWorkingValue(CrossMix);
        leftToLeft = l * (1.0f - x);
        rightToRight = r * (1.0f - x);
        leftToRight = l * x;
        rightToLeft = r * x;
    }
    matrixDirty = false;
}

void ZntDelay::Voice::updateDamping(float value) noexcept
{
    // The value moves the cutoff as a note number and in opposite directions: the low-pass climbs
    // from note 88.9 to 127, the high-pass falls from 127 to 38.1.
    const float note = filterType == 0 ? (0.7f + 0.3f * value) * 127.0f : (0.3f + 0.7f * (1.0f - value)) * 127.0f;
    const float hz = Tamber::TuningScale::defaultScale().noteToFrequency(note);
    float f = hz / engine->getSampleRate();
    // Keeps the cutoff below half the sample rate, and the last comparison turns NaN into 0.
    f = f > 0.499f ? 0.499f : (f > 0.0f ? f : 0.0f);
    // The coefficients depend on this frequency alone, not on the filter type, so an unchanged one
    // needs no new computation.
    if (f == filterFrequency)
        return;
    filterFrequency = f;
    const float s = foldedQuarterSine(f);
    // With f at most 0.499 the argument stays below 1, on the rising quarter of the sine.
    const float t = foldedQuarterSine(2.0f * f);
    coefficients[0] = 2.0f * s * s + t / 2.0f;
    coefficients[1] = -s * s;
    coefficients[2] = -t / 2.0f;
    coefficients[3] = -s * s - t;
}

void ZntDelay::Voice::updateSmoothing() noexcept
{
    const auto& s = engine->delaySettings();
    const float rate = engine->getSampleRate();
    // Settings and sample rate both enter the coefficients, so this runs after a change of either.
    mixCoefficient = Dezipper::coefficientFor(s.dryWetDezipperTime, rate);
    Base::reset();
    leftDelay.coefficient = rightDelay.coefficient = Dezipper::coefficientFor(s.delayDezipperTime, rate);
    // Ends a running glide at its target, so the targets have to be up to date before this
    // function is called.
    leftDelay.snap();
    rightDelay.snap();
}

void ZntDelay::Voice::setParameter(int index, float value, float previous)
{
    Base::setParameter(index, value, previous);
    switch (index)
    {
    case LeftDelay:
    case LeftEnabled: updateDelayTarget(leftDelay, LeftDelay, LeftEnabled); break;
    case RightDelay:
    case RightEnabled: updateDelayTarget(rightDelay, RightDelay, RightEnabled); break;
    case FeedbackLeft:
    case CrossMix:
    case FeedbackRight:
    case FeedbackLeftToRight:
    // Only flagged here: several feedback changes before a block then cost one updateMatrix in
    // render.
    case FeedbackRightToLeft: matrixDirty = true; break;
    case Damping: updateDamping(value); break;
    case FilterType:
        // The weights select where the input enters the stages: the first for low-pass, the third
        // for high-pass.
        filterType = value > 0.5f ? 1 : 0;
        weights[0] = filterType == 0 ? 1.0f : 0.0f;
        weights[1] = 0.0f;
        weights[2] = filterType == 0 ? 0.0f : 1.0f;
        // The same Damping value means another cutoff for the other type, so it is mapped again.
        updateDamping(getWorkingValue(Damping));
        break;
    case ProcessMode: processMode = modeForValue(value); break;
    case InputBalance:
        if (value < 0.5f)
        {
            // Below the middle the left line takes in the right input while the right line fades:
            // at 0.25 the left gets 0.75 L + 0.25 R and the right 0.5 R; at 0 the left gets the
            // mean of both and the right nothing.
            leftIntoLeft = value + 0.5f;
            rightIntoLeft = 0.5f - value;
            leftIntoRight = 0.0f;
            rightIntoRight = 2.0f * value;
        }
        else
        {
            // The mirror image, with u running from 0 in the middle to 1. At 0.5 both branches
            // give 1, 0, 0, 1, each input into its own line, so the balance passes the middle
            // without a jump.
            const float u = 2.0f * value - 1.0f;
            leftIntoLeft = 1.0f - u;
            rightIntoLeft = 0.0f;
            leftIntoRight = u / 2.0f;
            rightIntoRight = 1.0f - u / 2.0f;
        }
        break;
    default: break;
    }
}

void ZntDelay::Voice::settingsChanged()
{
    // The order matters: the targets are limited by the line's length, and updateSmoothing then
    // snaps the delays to those new targets.
    ensureBufferSize();
    updateDelayTargets();
    updateSmoothing();
    matrixDirty = true;
}

void ZntDelay::Voice::applyAllParameters()
{
    // The lines are sized first, because the delay targets set along with the parameters are
    // limited by their length.
    ensureBufferSize();
    Base::applyAllParameters();
}

void ZntDelay::Voice::reset()
{
    updateSmoothing();
    // Without this the filter would ring on from the old sound into the emptied lines.
    for (FilterStage& stage : stages)
        stage = FilterStage{};
    left.clear();
    right.clear();
}

void ZntDelay::Voice::captureInput(float** inputs, int offset, int frames) noexcept
{
    const auto length = static_cast<std::int32_t>(left.samples.size());
    // Records the raw inputs: no balance, feedback or clip applies and no output is written. The
    // result is what a change to Frozen then repeats.
    for (int i = offset; i < offset + frames; ++i)
    {
        left.samples[static_cast<std::size_t>(left.writeIndex)] = inputs[0][i];
        right.samples[static_cast<std::size_t>(right.writeIndex)] = inputs[1][i];
        left.writeIndex = left.writeIndex + 1 < length ? left.writeIndex + 1 : 0;
        right.writeIndex = right.writeIndex + 1 < length ? right.writeIndex + 1 : 0;
    }
}

template <bool PostTap, bool Freeze, bool WithFilter>
void ZntDelay::Voice::renderLoop(float** inputs, float** outputs, int offset, int frames) noexcept
{
    // A loop without the call to a feedback effect keeps its values in registers: a call
    // would clobber them all.
    ZntEffect* feedbackEffect = engine->getCustomFeedbackPlugin();
    // A missing or bypassed effect, or a missing child voice, selects the loop without the call.
    ZntVoice* feedbackVoice = feedbackEffect != nullptr && !feedbackEffect->isBypassed() ? getChildVoice() : nullptr;
    if (feedbackVoice != nullptr)
        renderFrames<PostTap, Freeze, WithFilter, true>(inputs, outputs, offset, frames, feedbackVoice);
    else
        renderFrames<PostTap, Freeze, WithFilter, false>(inputs, outputs, offset, frames, nullptr);
}

template <bool PostTap, bool Freeze, bool WithFilter, bool WithEffect>
void ZntDelay::Voice::renderFrames(float** inputs, float** outputs, int offset, int frames,
                                   ZntVoice* feedbackVoice) noexcept
{
    // Left and right in one register (lane 0 left, lane 1 right); every lane computes
    // what its channel computed alone. The state lives in locals for the block, so
    // that the stores into the outputs and the lines never force it back through memory.
    const float clip = engine->delaySettings().clippingGain;
    const Pair clipping(clip), negativeClipping(-clip);
    const auto length = static_cast<std::int32_t>(left.samples.size());
    const double lengthAsDouble = static_cast<double>(length);
    float pair[2] = {0.0f, 0.0f};
    float* pairChannels[2] = {&pair[0], &pair[1]};
    float* const lineLeft = left.samples.data();
    float* const lineRight = right.samples.data();
    // Both lines are written together, so they share one write index.
    assert(left.writeIndex == right.writeIndex);
    // The members are written back only after the last frame, so nothing called from the loop may
    // depend on them being current.
    std::int32_t write = left.writeIndex;

    // The glide flags are sampled once and hold for the whole block; render decides afterwards
    // whether a glide has arrived.
    const bool mixGliding = !settled;
    float w = mix;
    const float wTarget = mixTarget, wCoefficient = mixCoefficient;
    const bool leftGliding = !leftDelay.settled, rightGliding = !rightDelay.settled;
    float dl = leftDelay.current, dr = rightDelay.current;

    // Each pair is one input's share in both lines, so lane 0 of the sum is the left line's input
    // and lane 1 the right one's.
    const Pair intoLeft(leftIntoLeft, leftIntoRight), intoRight(rightIntoLeft, rightIntoRight);
    // Used with z and with z swapped: lane 0 becomes leftToLeft * left + rightToLeft * right.
    const Pair itself(leftToLeft, rightToRight), across(rightToLeft, leftToRight);
    DelayDamping damping{Pair(weights[0]),
                         Pair(weights[1]),
                         Pair(weights[2]),
                         Pair(coefficients[0]),
                         Pair(coefficients[1]),
                         Pair(coefficients[2]),
                         Pair(coefficients[3]),
                         Pair(stages[0].p[0], stages[0].p[1]),
                         Pair(stages[0].q[0], stages[0].q[1]),
                         Pair(stages[1].p[0], stages[1].p[1]),
                         Pair(stages[1].q[0], stages[1].q[1])};

    // A delay that stays for the block reads at the same fraction every sample, its two
    // places moving on with the write index, when every step of the position is exact in
    // double: the delay is 0 or has no bits below 2^-29, and the line is shorter than 2^24.
    const auto stays = [length](bool gliding, float delay) {
        // 0.015625 is 2^-6; a float of that size with its 24 significant bits has none below
        // 2^-29. Together with 24 bits for the index that fills the 53 bits of a double.
        return !gliding && length < (1 << 24) && (delay == 0.0f || delay >= 0.015625f);
    };
    const bool leftStays = stays(leftGliding, dl), rightStays = stays(rightGliding, dr);
    // A delay that stays only moves these places on; for a gliding one the frame loop computes
    // them anew each frame.
    DelayTap tl = DelayTap::at(write, dl, length, lengthAsDouble);
    DelayTap tr = DelayTap::at(write, dr, length, lengthAsDouble);
    Pair fractions(tl.fraction, tr.fraction);

    int i = offset;
    if constexpr (!Freeze && !WithEffect)
    {
        // Both delays staying and longer than the block, no read sees what the block
        // writes: the block then runs in three passes per span, the reads and the inputs
        // four frames to a vector, the filter's recursion frame by frame, the writes and
        // the outputs four frames to a vector, each lane as one frame computes it.
        const auto behind = [length, write](const DelayTap& tap) { return (write - tap.first + length) % length; };
        // Strictly greater, because the second place is one nearer to the write index: with 64
        // frames and a distance of 65, the last frame's second place is the one just before the
        // block's first write.
        if (!mixGliding && leftStays && rightStays && behind(tl) > frames && behind(tr) > frames)
        {
            DelaySpan span;
            const DelaySpanGains<float> one{
                leftIntoLeft, rightIntoLeft, leftIntoRight, rightIntoRight, leftToLeft, rightToRight,
                rightToLeft,  leftToRight,   clip,          -clip,          w,          tl.fraction,
                tr.fraction};
            const DelaySpanGains<Quad> four = inEveryLane(one);
            const auto advance = [length](std::int32_t& index, int count) {
                // The span's limit lets an index reach the length but not pass it, so comparing
                // for equality is enough.
                index += count;
                if (index == length)
                    index = 0;
            };
            while (i < offset + frames)
            {
                // A span in which no place wraps round its line.
                const int count = std::min({DelaySpan::most, offset + frames - i, length - write, length - tl.first,
                                            length - tl.second, length - tr.first, length - tr.second});
                const DelaySpanPlaces at{lineLeft + tl.first,   lineLeft + tl.second, lineRight + tr.first,
                                         lineRight + tr.second, inputs[0] + i,        inputs[1] + i,
                                         lineLeft + write,      lineRight + write,    outputs[0] + i,
                                         outputs[1] + i};
                readSpan<PostTap>(span, one, four, at, count);
                for (int n = 0; n < count; ++n)
                {
                    // The filter needs the previous frame's states, so the frames go one by one
                    // here and only the two channels share a register.
                    Pair z(span.ys[0][n], span.ys[1][n]);
                    if constexpr (WithFilter)
                        z = damping.filtered(z);
                    z.store(span.zs[0][n], span.zs[1][n]);
                }
                // Runs last because it needs all filtered frames.
                writeSpan<PostTap>(span, one, four, at, count);
                i += count;
                advance(write, count);
                advance(tl.first, count);
                advance(tl.second, count);
                advance(tr.first, count);
                advance(tr.second, count);
            }
        }
    }
    // After the span path i is already at the end and this loop does nothing; otherwise it renders
    // the whole block.
    for (; i < offset + frames; ++i)
    {
        if (mixGliding)
            w = Tamber::Dsp::OnePoleGlide::approach(w, wTarget, wCoefficient);
        if (leftGliding)
            dl = Dezipper::approach(dl, leftDelay.target, leftDelay.coefficient);
        if (rightGliding)
            dr = Dezipper::approach(dr, rightDelay.target, rightDelay.coefficient);
        // Computed from the current write index, so this has to come before the index moves on.
        if (!leftStays)
            tl = DelayTap::at(write, dl, length, lengthAsDouble);
        if (!rightStays)
            tr = DelayTap::at(write, dr, length, lengthAsDouble);
        if (!leftStays || !rightStays)
            fractions = Pair(tl.fraction, tr.fraction);
        // The read comes before this frame's write: at the longest delay the first place is the
        // very one about to be overwritten.
        const Pair a = Pair::gather(lineLeft + tl.first, lineRight + tr.first);
        const Pair b = Pair::gather(lineLeft + tl.second, lineRight + tr.second);
        const Pair y = a + (b - a) * fractions;
        // Both inputs are taken here, before either output is stored, which permits rendering in
        // place.
        const Pair u = intoLeft * Pair(inputs[0][i]) + intoRight * Pair(inputs[1][i]);
        const Pair mixW(w);
        if constexpr (PostTap)
            (u + (y - u) * mixW).store(outputs[0][i], outputs[1][i]);

        Pair z = y;
        if constexpr (WithEffect)
        {
            z.store(pair[0], pair[1]);
            // One frame at a time, because with a short delay the next read may already need what
            // this frame writes. The effect works in place on the pair and comes before the
            // filter.
            feedbackVoice->render(pairChannels, pairChannels, 0, 1);
            z = Pair(pair[0], pair[1]);
        }
        if constexpr (WithFilter)
            z = damping.filtered(z);

        // Frozen writes the plain read back, without input, gains or filter, so the line repeats
        // its content. The effect and the filter still shape the output when the tap lies after
        // them.
        if constexpr (Freeze)
            y.store(lineLeft[write], lineRight[write]);
        else
            min(clipping, max(negativeClipping, u + itself * z + across * swapped(z)))
                .store(lineLeft[write], lineRight[write]);
        write = write + 1 < length ? write + 1 : 0;
        tl.moveOn(length);
        tr.moveOn(length);

        if constexpr (!PostTap)
            (u + (z - u) * mixW).store(outputs[0][i], outputs[1][i]);
    }

    // Both indices are set together, which keeps the equality asserted above for the next block.
    left.writeIndex = right.writeIndex = write;
    if (mixGliding)
        mix = w;
    if (leftGliding)
        leftDelay.current = dl;
    if (rightGliding)
        rightDelay.current = dr;
    // The filter states return to their per-channel form, from which the next block loads them.
    damping.p0.store(stages[0].p[0], stages[0].p[1]);
    damping.q0.store(stages[0].q[0], stages[0].q[1]);
    damping.p1.store(stages[1].p[0], stages[1].p[1]);
    damping.q1.store(stages[1].q[0], stages[1].q[1]);
}

bool ZntDelay::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(left.samples.size() == right.samples.size());
    // Leaves before the matrix update and the glides; a pending matrixDirty stays set until a
    // block needs the gains.
    if (processMode == CaptureOnly)
    {
        captureInput(inputs, offset, frames);
        return true;
    }
    if (matrixDirty)
        updateMatrix();

    // Any value but 0 takes the output directly from the line. The first echo is then unfiltered,
    // and only what has been through the feedback carries the effect and the filter.
    const bool postTap = getWorkingValue(PostFeedbackFilter) != 0.0f;
    const bool freeze = processMode == Frozen;
    const bool withFilter = engine->delaySettings().hasFilter;
    // Turns the three switches into template arguments once per block, so the loops carry no
    // branches for them.
    dispatchFlags(
        [&]<bool PostTap, bool Freeze, bool WithFilter>() {
            renderLoop<PostTap, Freeze, WithFilter>(inputs, outputs, offset, frames);
        },
        postTap, freeze, withFilter);

    // Done after the loop, since the loop has only just moved the values. Once everything is
    // settled, later blocks can take the span path.
    if (!settled)
        settleMix();
    if (!leftDelay.settled)
        leftDelay.settle();
    if (!rightDelay.settled)
        rightDelay.settle();
    return true;
}

void ZntDelay::listStateMembers(StateMembers& members)
{
    ModuleKit<ZntDelay, ZntEffect, "@Delay">::listStateMembers(members);
    // setState reads this key although the fields table does not contain it, so it is listed by
    // hand.
    members.read("linkFeedback", SwitchKind, "pluginSettings");
}

} // namespace Znt
