// The freedraw curve's editing: script operations, strokes, deformers and the
// display's provider. UI thread throughout.

#include "modules/modulators/ZntFreedrawCurve.h"

#include "dspblocks/random/RandomState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace Znt {

namespace {

using Steps = std::array<float, StepTable::count>;
// Doubles as the wrap mask and as the scale from x to a step, so x 1 lands on step 511 and not one
// past the end.
constexpr std::size_t lastStep = StepTable::mask;

void normalizeSteps(Steps& s) noexcept
{
    // The maximum starts at 0: a curve below 0 everywhere maps its top below 1.
    float low = 1e11f;
    // With steps from -0.8 to -0.4 the range runs from -0.8 to 0, the scale is 1.25 and the top
    // step maps to 0.5.
    float high = 0.0f;
    for (float v : s)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Equal ends would divide by zero below, so a flat curve at 0 or above is left as it is.
    if (high - low == 0.0f)
        return;
    const float scale = 1.0f / (high - low);
    for (float& v : s)
        v = (v - low) * scale;
}

// Each pass weighs a step twice against its two neighbours: a lone 1 among zeros becomes 0.5 with
// 0.25 on either side. The mask joins the ends, so step 0 takes step 511 as its left neighbour.
void smoothSteps(Steps& s) noexcept
{
    for (int pass = 0; pass < 16; ++pass)
    {
        // Reads come from the previous pass's copy; smoothing in place would feed the already
        // changed left neighbour into the next step.
        const Steps c = s;
        for (std::size_t j = 0; j < StepTable::count; ++j)
            s[j] = (2.0f * c[j] + c[(j - 1) & StepTable::mask] + c[(j + 1) & StepTable::mask]) * 0.25f;
    }
}

// The curve played twice as fast, lifted by 1 and scaled, added (sign +1) or taken off (sign -1).
void addOctave(Steps& s, float amount, float sign) noexcept
{
    // The copy keeps the reads at 2 * j from picking up steps already changed. Step 300 reads step
    // 88 (600 % 512). With amount 0.25 a step read as 1 adds 0.25, so results can leave 0..1 and
    // the callers normalise afterwards.
    const Steps c = s;
    for (std::size_t j = 0; j < StepTable::count; ++j)
        s[j] += sign * (c[(2 * j) % StepTable::count] + 1.0f) * amount * 0.5f;
}

// The curve read through itself: each step's value picks where to read.
void composeWithItself(Steps& s) noexcept
{
    const Steps c = s;
    for (float& step : s)
    {
        // A step of 0.5 gives 255.5, which reads halfway between steps 255 and 256.
        const float v = step * static_cast<float>(lastStep);
        // Steps outside 0..1 would read outside the table: the read wraps like playback.
        const float whole = std::floor(v);
        // The cast goes through a signed integer because converting a negative float straight to
        // an unsigned type is undefined; -1 then masks to 511.
        const auto k = static_cast<std::size_t>(static_cast<long long>(whole)) & StepTable::mask;
        step = c[k] + (c[(k + 1) & StepTable::mask] - c[k]) * (v - whole);
    }
}

// A NaN fails both comparisons, so the strokes reject it along with values outside 0..1.
bool isUnitX(float x) noexcept
{
    return x >= 0.0f && x <= 1.0f;
}

// Rounds to the nearest step: x 0.5 gives step 256. The caller must check x with isUnitX first, as
// a negative product has no valid unsigned conversion.
std::size_t stepAt(float x) noexcept
{
    return static_cast<std::size_t>(x * static_cast<float>(lastStep) + 0.5f);
}

// The display's view of the curve: points points over passes cycles, from the
// step "Phase" selects, read from the table on demand (nothing to recompute).
class FreedrawProvider : public Tamber::SampleProvider
{
public:
    // The step is the distance in table steps between two points: 100 points over 2 passes lie
    // 10.24 steps apart. Zero or negative points give an empty provider and skip the division.
    FreedrawProvider(ZntFreedrawCurve& owner, int points, int passes)
        : module(&owner), count(static_cast<std::uint64_t>(std::max(points, 0))),
          step(points > 0
                   ? static_cast<float>(passes) * static_cast<float>(StepTable::count) / static_cast<float>(points)
                   : 0.0f)
    {
        if (const std::int32_t version = owner.getDataVersion(); version != 0)
            setDataVersion(version);
    }

    std::uint64_t getNumSamples() override { return count; }

    float getSample(std::uint64_t index) override
    {
        // "Phase" and the table are read again for each sample, so an existing provider follows
        // later changes to either.
        const double start =
            static_cast<double>(module->getParameter(ZntFreedrawCurve::Phase)) * static_cast<double>(lastStep);
        return module->getSteps().read(start + static_cast<double>(index) * static_cast<double>(step));
    }

    int getValueKind() override { return ZeroToOne; }

private:
    // Not owned: the module has to outlive the provider.
    ZntFreedrawCurve* module;
    std::uint64_t count;
    float step;
};

} // namespace

// Script operations ------------------------------------------------------------------------------------------------

void ZntFreedrawCurve::clear() noexcept
{
    steps.fill(0.0f);
}

void ZntFreedrawCurve::smooth() noexcept
{
    // The sixteen passes run on a local copy, so the intermediate curves never appear in the table
    // the voices read.
    Steps s = steps.copy();
    smoothSteps(s);
    steps.assign(s);
}

void ZntFreedrawCurve::normalize() noexcept
{
    Steps s = steps.copy();
    normalizeSteps(s);
    steps.assign(s);
}

void ZntFreedrawCurve::fractalize(float amount) noexcept
{
    // The octave can push steps beyond 0..1, so the copy is normalised before it goes back into
    // the table.
    Steps s = steps.copy();
    addOctave(s, amount, 1.0f);
    normalizeSteps(s);
    steps.assign(s);
}

void ZntFreedrawCurve::randomize() noexcept
{
    Steps s{};
    for (float& step : s)
        step = Tamber::nextRandomUnipolar();
    normalizeSteps(s);
    steps.assign(s);
}

void ZntFreedrawCurve::surpriseMe() noexcept
{
    Steps s{};
    // The top three bits give 0..7, hence 1 to 8 cycles.
    const std::uint32_t cycles = (Tamber::nextRandomWord() >> 29) + 1;
    for (std::size_t i = 0; i < StepTable::count; ++i)
    {
        // Step 511 ends exactly on a whole cycle.
        const double turn = static_cast<double>(i) / static_cast<double>(lastStep) * static_cast<double>(cycles);
        s[i] = static_cast<float>((std::sin(turn * 2.0 * std::numbers::pi) + 1.0) * 0.5);
    }
    // Four bits give 0..15, and the loop's inclusive bound turns that into 1 to 16 operations.
    const std::uint32_t extra = Tamber::nextRandomWord() >> 28;
    std::uint32_t operation = Tamber::nextRandomWord() >> 30;
    for (std::uint32_t n = 0; n <= extra; ++n)
    {
        switch (operation)
        {
        case 0: smoothSteps(s); break;
        case 1:
            addOctave(s, 0.25f, 1.0f);
            normalizeSteps(s);
            break;
        case 2:
            addOctave(s, 0.25f, -1.0f);
            normalizeSteps(s);
            break;
        default: composeWithItself(s); break;
        }
        // Drawn only when another round follows, so a call takes exactly 3 + extra words from the
        // shared random state.
        if (n < extra)
            operation = Tamber::nextRandomWord() >> 30;
    }
    // Smoothing narrows the range and composition need not fill it, so the curve is stretched once
    // more whatever came last.
    normalizeSteps(s);
    steps.assign(s);
}

float ZntFreedrawCurve::getStepValue(int index) const noexcept
{
    return index >= 0 && static_cast<std::size_t>(index) < StepTable::count ? steps.get(static_cast<std::size_t>(index))
                                                                            : 0.0f;
}

void ZntFreedrawCurve::setStepValue(int index, float value) noexcept
{
    // A step that is no number would reach every linked parameter.
    if (index >= 0 && static_cast<std::size_t>(index) < StepTable::count && std::isfinite(value))
        steps.set(static_cast<std::size_t>(index), value);
}

void ZntFreedrawCurve::drawStart(float x, float y) noexcept
{
    if (!isUnitX(x) || !std::isfinite(y))
        return;
    // The step and its value become the anchor from which the next drawMove draws its line.
    const std::size_t index = stepAt(x);
    steps.set(index, y);
    lastIndex = index;
    lastValue = y;
}

void ZntFreedrawCurve::drawMove(float x, float y) noexcept
{
    if (!isUnitX(x) || !std::isfinite(y))
        return;
    const std::size_t index = stepAt(x);
    // Signed, because an unsigned difference would wrap when the stroke moves left.
    const auto distance = static_cast<std::int32_t>(index) - static_cast<std::int32_t>(lastIndex);
    // Staying on the same step replaces its value, and keeps n from being 0 in the slope's
    // division.
    if (distance == 0)
    {
        steps.set(lastIndex, y);
        lastValue = y;
        return;
    }
    const auto n = static_cast<std::int32_t>(std::abs(distance));
    // From step 10 at 0.2 to step 14 at 0.6 the slope is 0.1, and steps 11 to 14 get 0.3, 0.4, 0.5
    // and 0.6. The anchor step itself is not written again.
    const float slope = (y - lastValue) / static_cast<float>(n);
    float v = lastValue;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // The running value is clamped before the next step: a line beyond 0..1 flattens there.
        v += slope;
        lastIndex =
            distance > 0 ? std::min(lastIndex + 1, lastStep) : (lastIndex == 0 ? 0 : std::min(lastIndex - 1, lastStep));
        v = std::clamp(v, 0.0f, 1.0f);
        steps.set(lastIndex, v);
    }
    // Keeps the y that was asked for, not the clamped v: after a move to 1.4 the step holds 1, but
    // the next slope starts from 1.4.
    lastValue = y;
}

void ZntFreedrawCurve::drawEnd() noexcept
{
    // Moves do not raise the version themselves, so it rises once per stroke.
    raiseDataVersion();
}

// Curve display and deformers ----------------------------------------------------------------------------------

std::unique_ptr<Tamber::SampleProvider> ZntFreedrawCurve::getWaveformProvider(int, int points, int passes)
{
    return std::make_unique<FreedrawProvider>(*this, points, passes);
}

std::string ZntFreedrawCurve::getWaveformName(int)
{
    return getPluginInfo().name;
}

std::string ZntFreedrawCurve::getDeformerName(int index)
{
    switch (index)
    {
    case SyncKind: return "Sync";
    case ClipKind: return "Clip";
    default: return "Pwm";
    }
}

void ZntFreedrawCurve::setCurrentDeformer(int index)
{
    // The choice takes effect at the next createDeformer; a drag already running keeps its
    // deformer.
    if (index < NumDeformerKinds)
        currentDeformer = index;
}

bool ZntFreedrawCurve::createDeformer()
{
    switch (currentDeformer)
    {
    case SyncKind: deformer = std::make_unique<Tamber::ICurveDisplayer::SyncDeformer>(); break;
    case ClipKind: deformer = std::make_unique<Tamber::ICurveDisplayer::ClipDeformer>(); break;
    default: deformer = std::make_unique<Tamber::ICurveDisplayer::PwmDeformer>(); break;
    }
    return true;
}

void ZntFreedrawCurve::destroyDeformer()
{
    deformer.reset();
}

void ZntFreedrawCurve::applyDeformer()
{
    if (deformer == nullptr)
        return;
    // The curve as a 511-point display shows it, from "Phase" on.
    FreedrawProvider view(*this, static_cast<int>(lastStep), 1);
    // The sample index is truncated from x * 512: x 0.5 asks for point 256, about 256.5 steps
    // after the one "Phase" selects. Negative x is held at 0 before the unsigned cast.
    const Tamber::ICurveDisplayer::Curve f = [&view](float x) {
        return view.getSample(static_cast<std::uint64_t>(std::max(x * static_cast<float>(StepTable::count), 0.0f)));
    };
    // The deformer reads the live table through the view, so results gather here first; writing in
    // place would feed reshaped steps back into later reads.
    Steps reshaped{};
    for (std::size_t i = 0; i < StepTable::count; ++i)
        reshaped[i] =
            std::clamp(deformer->apply(f, static_cast<float>(i) / static_cast<float>(StepTable::count)), 0.0f, 1.0f);
    steps.assign(reshaped);
    raiseDataVersion();
}

bool ZntFreedrawCurve::deformStart(float x, float y)
{
    createDeformer();
    if (deformer == nullptr)
        return false;
    deforming = true;
    deformer->start(std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
    return true;
}

bool ZntFreedrawCurve::deformMove(float x, float y)
{
    if (deformer == nullptr)
        return false;
    deformer->move(std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f));
    return true;
}

bool ZntFreedrawCurve::deformEnd(float, float)
{
    if (deformer == nullptr)
        return false;
    // Has to run before destroyDeformer, since it does nothing without a deformer. The end's own
    // coordinates are ignored: the last start or move decides the shape.
    applyDeformer();
    deforming = false;
    destroyDeformer();
    return true;
}

float ZntFreedrawCurve::getDeformedValue(const Tamber::ICurveDisplayer::Curve& f, float x)
{
    // Without a deformer the answer is 0, not f(x), so callers should ask only during a drag.
    return deformer != nullptr ? deformer->apply(f, x) : 0.0f;
}

} // namespace Znt
