/*
 * Runs one oscillator block of n sub-samples per output sample and passes it to the output stage.
 * start fixes the factor and the path, either the model bank or a classic shape built from phi;
 * setters then store targets, and render glides them and refreshes derived values before its loop.
 * The sync, FM and ring arguments are both read and written, so the oscillator that leads must
 * render before the one that follows. firstRender links these steps: until the first render ends,
 * values jump to their targets instead of gliding.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/ModernAnalogOscillator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

constexpr std::int32_t windowSize = 1024;

/** The sync partial's 1,024-point Hann window, built once. */
const float* hannWindow() noexcept
{
    static const auto table = [] {
        std::array<float, windowSize> w{};
        for (std::int32_t k = 0; k < windowSize; ++k)
            w[static_cast<std::size_t>(k)] =
                static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * k / windowSize));
        return w;
    }();
    return table.data();
}

// Entry 16384 is 1, and the ends are 2^-10 and 2^10, so an index stands for an offset of up to ten
// octaves either way.
const float* exponentialFmTable() noexcept
{
    static const auto table = [] {
        std::array<float, ModernAnalogOscillator::fmTableSize> e{};
        for (std::int32_t k = 0; k < ModernAnalogOscillator::fmTableSize; ++k)
            e[static_cast<std::size_t>(k)] = static_cast<float>(std::exp2(20.0 * k / 32768.0 - 10.0));
        return e;
    }();
    return table.data();
}

// Using floor rather than truncation maps negative input into the 0 to 1 range as well.
float fraction(float x) noexcept
{
    return x - std::floor(x);
}

} // namespace

float ModernAnalogOscillator::fmTable(std::int32_t k) noexcept
{
    return exponentialFmTable()[std::clamp(k, 0, fmTableSize - 1)];
}

std::int32_t ModernAnalogOscillator::start(std::int32_t oversampling, std::int32_t shape, std::int32_t subShape,
                                           std::int32_t fmMode, bool noiseOn, float sampleRate, float initialPhase,
                                           float pitch, std::int32_t noiseColour, bool postSineOn) noexcept
{
    shapeIndex = std::clamp(shape, 0, static_cast<std::int32_t>(ClassicShapes::LastModel));
    // Requests snap down to 1, 2 or 4, so 3 becomes 2. A request for 4 then gives 2 for the two FM
    // and formant models and 1 for the other models.
    std::int32_t factor = oversampling >= 4 ? 4 : (oversampling >= 2 ? 2 : 1);
    const std::int32_t model = shapeIndex - ClassicShapes::FirstModel;
    if (model == OscillatorModelBank::ThreeOpFm || model == OscillatorModelBank::Formant)
        factor = factor > 1 ? factor / 2 : 1;
    else if (model >= 0)
        factor = 1;
    modelShape = model >= 0;
    stereoModel = modelShape && OscillatorModelBank::isStereo(model);

    // The coefficient uses the stream rate, not the oversampled one, because the smoothers step
    // once per output sample.
    if (sampleRate != fs || factor != n)
        smoothing = Q7Effect::onePoleCoefficient(10.0f / sampleRate);
    fs = sampleRate;
    n = factor;
    stage.prepare(fs, n, noiseColour);
    stage.reset(subShape, initialPhase);

    if (modelShape)
    {
        bank.select(model, fs * static_cast<float>(n), initialPhase);
    }
    else
    {
        mainBuffer.reset();
        partialBuffer.reset();
    }

    fm = std::clamp(fmMode, 0, 2);
    noise = noiseOn;
    postSine = postSineOn;
    phi = previousWarped = initialPhase;
    partialPhase = 0.0f;
    // Set so that the first sub-sample may take whatever warped phase it gets, without being held
    // at previousWarped.
    resetFlag = true;
    subAbove = false;
    modelPhase = 0.0f;
    modelPitch = pitch;
    // Forces the first render to hand the stored values to the bank, even if no setter changes
    // them after this point.
    modelParametersChanged = true;
    firstRender = true;
    return n;
}

void ModernAnalogOscillator::setSmoothed(std::int32_t which, float target) noexcept
{
    Smoothed& s = smoothed[static_cast<std::size_t>(which)];
    s.target = target;
    // Before the first render a note takes its settings at once; later calls only move the target.
    if (firstRender)
        s.value = target;
}

void ModernAnalogOscillator::setShapeParameter(std::int32_t which, std::int32_t smoothedIndex, float value) noexcept
{
    // The models take their six values as they are (and only when one moved: they smooth
    // on their own); the classic shapes glide to them.
    if (modelShape)
    {
        float& stored = modelParameters[static_cast<std::size_t>(which)];
        if (stored != value)
        {
            stored = value;
            modelParametersChanged = true;
        }
    }
    else
    {
        setSmoothed(smoothedIndex, value);
    }
}

void ModernAnalogOscillator::setShapeAmount(float p1) noexcept
{
    setShapeParameter(0, ShapeAmount, p1);
}
void ModernAnalogOscillator::setPhaseWarp(float p2) noexcept
{
    setShapeParameter(1, Warp, p2);
}
void ModernAnalogOscillator::setPartialRatio(float p3) noexcept
{
    setShapeParameter(2, PartialRatio, p3);
}
void ModernAnalogOscillator::setPartialLevel(float p4) noexcept
{
    setShapeParameter(3, PartialLevel, p4);
}
void ModernAnalogOscillator::setCrush(float p6) noexcept
{
    setShapeParameter(5, Crush, p6);
}

void ModernAnalogOscillator::setClip(float p5) noexcept
{
    if (modelShape)
    {
        setShapeParameter(4, Clip, p5);
        return;
    }
    // The curve is steep near zero: p5 = 0.5 already gives a clip depth of 0.75.
    const float u = 1.0f - p5;
    setSmoothed(Clip, 1.0f - u * u);
    setSmoothed(Knee, 1.0f);
}

void ModernAnalogOscillator::setFm(float amount, float offset) noexcept
{
    setSmoothed(FmAmount, amount);
    fmOffset = offset;
}

void ModernAnalogOscillator::setSoftSync(float x) noexcept
{
    const float u = 1.0f - x;
    // x = 0.5 gives 0.875 x 0.995, about 0.871. The factor 0.995 keeps the threshold below 1, so
    // even at x = 1 a slave near the end of its cycle can still be reset.
    syncThreshold = (1.0f - u * u * u) * 0.995f;
}

// Precomputes the gain, offset and knee polynomial that clip reads. Below a depth of 0.01 it
// leaves the old coefficients in place, which is harmless because render tests clipOn first, and
// it avoids dividing by a clipB of zero.
void ModernAnalogOscillator::updateClip() noexcept
{
    const float d = smoothed[Clip].value;
    clipOn = d >= 0.01f;
    if (!clipOn)
        return;
    const float a = 1.0f - (1.0f - d) * (1.0f - d);
    // At full depth a = 1 and top = -0.95, so clipG is 40 and clipO is 0.975.
    const float top = 1.0f - 1.95f * a;
    clipG = 2.0f / (top + 1.0f);
    clipO = (1.0f - top) * 0.5f;
    clipB = smoothed[Knee].value * a;
    // The quadratic joins both neighbours smoothly: at u = 1 - clipB it has value 1 - clipB and
    // slope 1, at u = 1 + clipB value 1 and slope 0. Change the three coefficients together.
    clipQ0 = -0.25f / clipB;
    clipQ1 = 0.5f / clipB + 0.5f;
    clipQ2 = 0.25f * (2.0f - clipB - 1.0f / clipB);
}

// Flattens the top of the wave only, then rescales so that the range is -1 to 1 again: x = -1
// stays -1 and the ceiling 1 / clipG becomes 1. At full depth every x above -0.9 comes out as 1.
float ModernAnalogOscillator::clip(float x) const noexcept
{
    float y = (x + 1.0f) * 0.5f;
    const float u = clipG * y;
    if (u > 1.0f + clipB)
        y = 1.0f / clipG;
    else if (u > 1.0f - clipB)
        y = (clipQ0 * u * u + clipQ1 * u + clipQ2) / clipG;
    return ((y - 0.5f) * 2.0f + clipO) * clipG;
}

void ModernAnalogOscillator::updateWarp() noexcept
{
    const float p = smoothed[Warp].value;
    const float e = 2.0f * std::fabs(p - 0.5f);
    // The fourth power leaves a dead zone round the centre: the warp engages once p is more than
    // about 0.05 away from 0.5. p = 0.75 gives h = 7.25, and either end gives 101.
    const float h = 100.0f * e * e * e * e + 1.0f;
    warpOn = h > 1.01f;
    warpUp = p >= 0.5f;
    if (warpOn)
        ClassicShapes::bilinearSettings(1.0f / h, warpSettings.data());
}

// The upper half of the parameter reuses the same curve mirrored in both axes, so one set of
// settings serves both directions.
float ModernAnalogOscillator::warp(float x) const noexcept
{
    return warpUp ? 1.0f - ClassicShapes::bilinear(warpSettings.data(), 1.0f - x)
                  : ClassicShapes::bilinear(warpSettings.data(), x);
}

void ModernAnalogOscillator::selectShape() noexcept
{
    selection = ClassicShapes::select(shapeIndex, smoothed[ShapeAmount].value);
    // A selection without a positive gate ratio leaves the previous ratio in both buffers.
    if (selection.gateRatio > 0.0f)
        mainBuffer.gateRatio = partialBuffer.gateRatio = selection.gateRatio;
}

// Steps the smoothers once per output sample and recomputes derived values only where something
// moved. The first render computes them all, since values set before it already equal their
// targets and step reports no movement.
void ModernAnalogOscillator::updateSmoothedParameters() noexcept
{
    const float c = smoothing;
    const bool first = firstRender;
    // Both smoothers step on every call, whatever the first one answers.
    const bool clipMoved = smoothed[Clip].step(c);
    const bool kneeMoved = smoothed[Knee].step(c);
    if (clipMoved || kneeMoved || first)
        updateClip();
    if (smoothed[Warp].step(c) || first)
        updateWarp();
    if (smoothed[ShapeAmount].step(c) || first)
        selectShape();
    if (smoothed[FmAmount].step(c) || first)
    {
        const float t = smoothed[FmAmount].value;
        // Squaring gives finer control at small amounts: 0.5 yields a depth of 2 octaves in
        // exponential mode and a factor of 3.75 in linear mode.
        expDepth = 8.0f * t * t;
        linDepth = 15.0f * t * t;
    }
    bool partialChanged = smoothed[PartialRatio].step(c);
    if (!partialChanged)
        partialChanged = smoothed[PartialLevel].step(c) || first;
    if (partialChanged)
    {
        const float w = smoothed[PartialRatio].value;
        // The ratio runs from 1 to 32, with w = 0.5 giving 8.75. Below w = 0.2 the gain fades in
        // with w, so at ratio 1 no partial is added on top of the main shape.
        ratio = 31.0f * w * w + 1.0f;
        partialGain = 2.0f * smoothed[PartialLevel].value * (w < 0.2f ? 5.0f * w : 1.0f);
        if (!(partialGain > 0.0f))
            partialIncrement = 0.01f;
    }
    if (smoothed[Crush].step(c) || first)
    {
        const float p6 = smoothed[Crush].value;
        crushOn = p6 > 0.0f;
        crushA = 24.0f * (1.0f - p6) * (1.0f - p6) + 1.0f;
        // Dividing by the rounded step count keeps an input of 1 at exactly 1. At p6 = 0.5 both
        // values are 7, so 0.5 becomes 4/7.
        crushR = std::trunc(crushA + 0.5f);
    }
}

// Gives the frequency of sub-sample i, so a non-null fmSource must hold at least n values. Without
// FM the frequency passes through unclamped.
float ModernAnalogOscillator::frequencyAt(float f0, const float* fmSource, std::int32_t i) const noexcept
{
    if (fm == FmOff || fmSource == nullptr)
        return f0;
    const float m = fmSource[i] + fmOffset;
    float f = 0.0f;
    if (fm == FmLinear)
    {
        // A strongly negative modulator would turn the frequency negative; the clamp below holds
        // it at 1 Hz, so the phase never runs backwards.
        f = f0 * (m * linDepth + 1.0f);
    }
    else
    {
        // Converts octaves to a table index: a product of 2 gives 19660, hence almost 4 x f0. The
        // clamp can yield 32768 itself, which is why the table has one entry more than that.
        const float position = (m * expDepth + 10.0f) / 20.0f * 32768.0f;
        const auto k = static_cast<std::int32_t>(std::clamp(position, 0.0f, 32768.0f));
        f = f0 * exponentialFmTable()[k];
    }
    return std::clamp(f, 1.0f, 20000.0f);
}

void ModernAnalogOscillator::render(float frequency, std::int32_t& syncIndex, float& syncRemainder,
                                    const float*& fmSource, const float*& ringSource, Outputs& out) noexcept
{
    assert(n >= 1 && n <= OscillatorDecimator::maximumFactor);
    updateSmoothedParameters();
    const float oversampledRate = static_cast<float>(n) * fs;
    const float threshold = selection.subThreshold;
    std::int32_t crossing = -1;
    float left = 0.0f, right = 0.0f;
    float subPhase = 0.0f;

    if (modelShape)
    {
        if (modelParametersChanged)
        {
            bank.setParameters(firstRender, modelParameters[0], modelParameters[1], modelParameters[2],
                               modelParameters[3], modelParameters[4], modelParameters[5], modelPitch);
            modelParametersChanged = false;
        }
        // Without FM every sub-sample has the same frequency: its increment is divided out once.
        float lastF = -1.0f, increment = 0.0f;
        for (std::int32_t i = 0; i < n; ++i)
        {
            const float f = frequencyAt(frequency, fmSource, i);
            samples[static_cast<std::size_t>(i)] = bank.render(f, left, right);
            if (f != lastF)
            {
                lastF = f;
                increment = f / oversampledRate;
            }
            // This phase does not drive the model; it runs alongside to time the sub oscillator's
            // crossings.
            modelPhase += increment;
            if (modelPhase > 1.0f)
                modelPhase -= 1.0f;
            const bool above = modelPhase > threshold;
            if (above && !subAbove)
                crossing = i;
            subAbove = above;
        }
        subPhase = modelPhase;
    }
    else
    {
        // The role is read before the loop because a master overwrites syncIndex while looping.
        const bool master = syncIndex < 0;
        const std::int32_t followIndex = syncIndex;
        const float* window = hannWindow();
        float lastF = -1.0f, delta = 0.0f;
        for (std::int32_t i = 0; i < n; ++i)
        {
            const float f = frequencyAt(frequency, fmSource, i);
            if (f != lastF)
            {
                lastF = f;
                delta = f / oversampledRate;
            }

            float warped = warpOn ? warp(phi) : phi;
            // While the warp setting glides, the bent phase could step back inside a cycle.
            // Holding it at the last value keeps it rising; only a wrap or sync reset may lower
            // it.
            if (warped < previousWarped && !resetFlag)
                warped = previousWarped;
            previousWarped = warped;

            // The plain saw, the most played shape, without the call through the pointer.
            float s = selection.main == &ClassicShapes::saw
                          ? ClassicShapes::saw(mainBuffer, selection.settings.data(), warped, delta)
                          : selection.main(mainBuffer, selection.settings.data(), warped, delta);
            if (clipOn)
                s = clip(s);
            if (partialGain > 0.0f)
            {
                partialIncrement = delta * ratio;
                // Under FM the partial's phase is derived from phi for each sub-sample; without FM
                // it accumulates after the sample is made. Both are realigned to phi at each wrap.
                if (fm != FmOff)
                    partialPhase = fraction(ratio * phi);
                const auto k =
                    std::clamp(static_cast<std::int32_t>(static_cast<float>(windowSize) * phi), 0, windowSize - 1);
                // The window is 0 at the start of the cycle and 1 at phi = 0.5, so the jump in the
                // partial's phase at a natural wrap is hidden.
                s += partialGain * window[k] *
                     selection.plain(partialBuffer, selection.settings.data(), partialPhase, partialIncrement);
            }
            if (crushOn)
                s = std::trunc(crushA * s + 0.5f) / crushR;
            samples[static_cast<std::size_t>(i)] = s;

            resetFlag = false;
            phi += delta;
            if (partialGain > 0.0f && fm == FmOff)
                partialPhase = fraction(partialPhase + partialIncrement);
            if (phi >= 1.0f)
            {
                phi -= 1.0f;
                resetFlag = true;
                partialPhase = fraction(ratio * phi);
                if (master)
                {
                    // The slave needs both values: the sub-sample in which the wrap fell and how
                    // far the phase had already moved past it.
                    syncIndex = i;
                    syncRemainder = phi;
                }
            }
            // Tested after the slave's own wrap, so the threshold is compared with the wrapped
            // phase. Taking over the master's remainder lines both up within the sub-sample.
            if (!master && i == followIndex && phi >= syncThreshold)
            {
                phi = syncRemainder;
                resetFlag = true;
                partialPhase = fraction(ratio * phi);
            }
            // Only a rising pass through the threshold counts, and the last one in the block is
            // kept; subAbove carries the state over to the next call.
            const bool above = phi > threshold;
            if (above && !subAbove)
                crossing = i;
            subAbove = above;
        }
        subPhase = phi;
    }

    const bool ownRing = ringSource == nullptr;
    OscillatorOutputStage::Outputs stageOut;
    // The stage has to see the caller's ring source, null included, so the pointers are replaced
    // with this oscillator's exports only afterwards.
    stage.process(samples.data(), ringSource, selection.outputGain, crossing, subPhase, frequency, noise, postSine,
                  stageOut);
    if (fmSource == nullptr)
        fmSource = stage.fmExport();
    if (ownRing)
        ringSource = stage.ringExport();

    out.main = stageOut.main;
    out.ring = stageOut.ring;
    out.sub = stageOut.sub;
    out.noise = stageOut.noise;
    out.postSine = stageOut.postSine;
    if (stereoModel)
    {
        out.left = left;
        out.right = right;
    }
    else
    {
        out.left = stageOut.main;
        out.right = -stageOut.main;
    }
    // Cleared last because both the smoothers and the bank's setParameters read it during this
    // call.
    firstRender = false;
}

} // namespace Fenn::Q7M
