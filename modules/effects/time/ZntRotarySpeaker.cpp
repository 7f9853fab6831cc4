/*
 * Simulates a rotating speaker: a mono mix of the input is split into a low and a horn band, and
 * each band gets two copies whose gain and delay swing with triangle modulators. Fixed 40 ms and
 * 35 ms echoes are added before the copies are mixed into left and right. Parameter values pass
 * through the module's RPM and hertz conversions into the modulator steps and filter gains of a
 * voice. The block loop works on local copies of that state and stores them back at the end. Four
 * of the delay lines share one length and one write position, so they must be sized, cleared and
 * advanced together.
 */
#include "modules/effects/time/ZntRotarySpeaker.h"

#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

float lerp(float a, float b, float v) noexcept
{
    // The ends need not be in order: with a above b a rising value runs downwards.
    return a + (b - a) * v;
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntRotarySpeaker::RotarySpeakerSettings>& ZntRotarySpeaker::RotarySpeakerSettings::fields()
{
    using S = RotarySpeakerSettings;
    // The frequency fields carry no range here; setCutoff clamps the normalised cutoff they lead
    // to.
    static const SettingsFields<S> table{
        // The rotors' triangle steps a sample at a time: a speed past a cycle a sample leaves its
        // phase outside 0..1 for good; 1000 RPM is about three times a fast horn.
        field("minLowSpeedRpm", &S::minLowSpeedRpm, 40.0f, within(0.0, 1000.0)),
        field("maxLowSpeedRpm", &S::maxLowSpeedRpm, 342.0f, within(0.0, 1000.0)),
        field("minUpSpeedRpm", &S::minUpSpeedRpm, 48.0f, within(0.0, 1000.0)),
        field("maxUpSpeedRpm", &S::maxUpSpeedRpm, 400.0f, within(0.0, 1000.0)),
        field("minSplitFrequency", &S::minSplitFrequency, 100.0f),
        field("maxSplitFrequency", &S::maxSplitFrequency, 400.0f),
        field("minHornFrequency", &S::minHornFrequency, 500.0f),
        field("maxHornFrequency", &S::maxHornFrequency, 1700.0f),
    };
    return table;
}

// Filter and modulator ---------------------------------------------------------------------------------

void ZntRotarySpeaker::ClippedSvf::setCutoff(float normalised) noexcept
{
    // The input is frequency divided by sample rate. The upper limit stays short of 0.5, where the
    // tangent below has its pole and g would blow up.
    const float f = std::clamp(normalised, 0.0f, 0.499f);
    // An unchanged cutoff returns early and saves the tangent and the divisions in updateGains.
    if (f == cachedCutoff)
        return;
    cachedCutoff = f;
    g = std::tan(f * 3.1415927f);
    updateGains();
}

void ZntRotarySpeaker::ClippedSvf::setRez(float value) noexcept
{
    if (value == cachedRez)
        return;
    cachedRez = value;
    const float d = 1.0f - value;
    // Damping falls with the fourth power, so most of the resonance lies near the top: 0.25 gives
    // 0.75^4, about 0.32, and 1 gives no damping at all.
    k = (d * d) * (d * d);
    updateGains();
}

// Solves the filter's feedback loop ahead of time, so that step needs no division and no extra
// sample of delay in the loop. The gains depend on both g and k, so every change of either must
// end here; otherwise step would mix old and new coefficients.
void ZntRotarySpeaker::ClippedSvf::updateGains() noexcept
{
    h1 = 1.0f / (1.0f + k * g);
    G = h1 * g;
    H = 1.0f / (1.0f + g * G);
    xGain = g * G * H;
    s1Gain = G * H;
    gh1 = g * h1;
    bpGain = 1.0f - g * k;
}

// The per-sample helpers below are inlined into render: out of line, the unity batch's
// size keeps the compiler from inlining them, and the calls cost more than the work.
__attribute__((always_inline)) inline float ZntRotarySpeaker::ClippedSvf::step(float x, float& rest) noexcept
{
    // ((x g + s1) G + s2) H, (g e + s1) h1 and hp g + bp multiplied out, so that a
    // state reaches the next one through fewer dependent operations.
    lp = std::clamp(s1 * s1Gain + (x * xGain + s2 * H), -1.0f, 1.0f);
    // Taken after the clamp, so the band-pass and both states follow the clipped low-pass. It is
    // also the complement handed out as rest: low-pass plus rest gives x back, up to rounding.
    const float e = x - lp;
    bp = e * gh1 + s1 * h1;
    hp = e - k * bp;
    s1 = e * g + bp * bpGain;
    s2 = bp * g + lp;
    rest = e;
    return lp;
}

void ZntRotarySpeaker::ClippedSvf::clear() noexcept
{
    // Only the signal state goes; the gains and cached settings stay valid, so no parameter has to
    // be set again.
    lp = bp = hp = s1 = s2 = 0.0f;
}

void ZntRotarySpeaker::TriangleModulator::setRate(float cyclesPerSample) noexcept
{
    // A full cycle runs from 0 to 1 and back, a path of 2, hence twice the rate.
    const float magnitude = 2.0f * cyclesPerSample;
    // The sign holds the current direction and is kept, so a speed change does not turn a falling
    // ramp around.
    step = step < 0.0f ? -magnitude : magnitude;
}

__attribute__((always_inline)) inline float ZntRotarySpeaker::TriangleModulator::advance() noexcept
{
    phase += step;
    if (phase > 1.0f)
    {
        // Reflects the overshoot instead of clamping it, which keeps the period exact: 0.9 with a
        // step of 0.3 reaches 1.2, lands on 0.8 and then falls.
        phase = 2.0f - phase;
        step = -step;
    }
    else if (phase < 0.0f)
    {
        phase = -phase;
        step = -step;
    }
    return phase;
}

// Module -----------------------------------------------------------------------------------------------

ZntRotarySpeaker::ZntRotarySpeaker(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<RotarySpeakerSettings>());
}

ZntRotarySpeaker::~ZntRotarySpeaker() = default;

std::string ZntRotarySpeaker::getParameterName(int index)
{
    // Indexed by distance from BottomSpeed, so the order must match the enumerators. A parameter
    // added without a name would leave a null entry, from which no std::string may be built.
    static const std::array<const char*, NumParameters - BottomSpeed> names{
        "Bottom Speed", "Top Speed", "Split Frequency", "Split Rez", "Horn Frequency", "Horn Rez"};
    if (index >= BottomSpeed && index < NumParameters)
        return names[static_cast<std::size_t>(index - BottomSpeed)];
    return ZntEffect::getParameterName(index);
}

float ZntRotarySpeaker::getParameterDefaultValue(int index)
{
    // With the default settings these give 40 and 48 RPM, the slow ends, and 400 and 1700 Hz, the
    // upper ends.
    switch (index)
    {
    case BottomSpeed:
    case TopSpeed: return 0.0f;
    case SplitFrequency:
    case HornFrequency: return 1.0f;
    case SplitRez: return 0.25f;
    case HornRez: return 0.15f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string ZntRotarySpeaker::getParameterDisplay(int index, float value)
{
    // Uses the same conversions as Voice::setParameter, so the text shows the value the voice
    // works with.
    switch (index)
    {
    case BottomSpeed: return fmt::format("{:.1f} RPM", getLowSpeedRpm(value));
    case TopSpeed: return fmt::format("{:.1f} RPM", getUpSpeedRpm(value));
    case SplitFrequency: return Tamber::formatFrequency(getSplitFrequency(value));
    case HornFrequency: return Tamber::formatFrequency(getHornFrequency(value));
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

float ZntRotarySpeaker::getLowSpeedRpm(float value) const noexcept
{
    // With the default settings, 0.5 gives 40 + 302 × 0.5 = 191 RPM.
    return lerp(rotarySettings().minLowSpeedRpm, rotarySettings().maxLowSpeedRpm, value);
}

float ZntRotarySpeaker::getUpSpeedRpm(float value) const noexcept
{
    return lerp(rotarySettings().minUpSpeedRpm, rotarySettings().maxUpSpeedRpm, value);
}

float ZntRotarySpeaker::getSplitFrequency(float value) const noexcept
{
    return lerp(rotarySettings().minSplitFrequency, rotarySettings().maxSplitFrequency, value);
}

float ZntRotarySpeaker::getHornFrequency(float value) const noexcept
{
    return lerp(rotarySettings().minHornFrequency, rotarySettings().maxHornFrequency, value);
}

// Voice ------------------------------------------------------------------------------------------------

ZntRotarySpeaker::Voice::Voice(ZntRotarySpeaker* module) : StereoVoice(module), rotary(module)
{
    prepareLines();
}

void ZntRotarySpeaker::Voice::prepareLines()
{
    const auto rate = std::max(static_cast<std::int32_t>(rotary->getSampleRate()), 1);
    const auto rateFloat = static_cast<float>(rate);
    // One second each, well beyond the longest modulated tap of 26 ms. Equal lengths are required
    // because render moves one index for all four.
    for (Ring* line : {&hornALine, &hornBLine, &lowALine, &lowBLine})
        line->resize(static_cast<std::size_t>(rate));
    // Here the ring length is the delay itself: 40 ms at 44100 Hz is 1764 samples. At least one
    // sample is kept so that the cursor has a slot to read and write.
    crossLine40.resize(std::max<std::size_t>(static_cast<std::size_t>(40.0f * rateFloat * 0.001f), 1));
    crossLine35.resize(std::max<std::size_t>(static_cast<std::size_t>(rateFloat * 35.0f * 0.001f), 1));
}

void ZntRotarySpeaker::Voice::applyAllParameters()
{
    // The lengths depend on the sample rate, as do the modulator steps and cutoffs that
    // setParameter derives.
    prepareLines();
    ZntVoice::applyAllParameters();
}

void ZntRotarySpeaker::Voice::reset()
{
    // The two modulators of a pair start half the triangle's range apart, so their copies do not
    // swing in step. Speed and direction are left as they are.
    bottomA.phase = 0.0f;
    bottomB.phase = 0.5f;
    topA.phase = 0.0f;
    topB.phase = 0.5f;
    splitFilter.clear();
    hornFilter.clear();
    // The four modulated lines have to be cleared together, since render relies on their write
    // indexes being equal.
    for (Ring* ring : {&hornALine, &hornBLine, &lowALine, &lowBLine, &crossLine40, &crossLine35})
        ring->clear();
}

void ZntRotarySpeaker::Voice::setParameter(int index, float value, float previous)
{
    ZntVoice::setParameter(index, value, previous);
    const float inverseRate = rotary->getInverseSampleRate();
    switch (index)
    {
    case BottomSpeed:
    {
        // RPM / 60 is turns per second, and the inverse rate makes that cycles per sample: 342 RPM
        // is 5.7 Hz, about 0.00012 at 48 kHz.
        const float rate = rotary->getLowSpeedRpm(value) * 0.016666668f * inverseRate;
        bottomA.setRate(rate);
        bottomB.setRate(rate);
        break;
    }
    case TopSpeed:
    {
        const float rate = rotary->getUpSpeedRpm(value) * 0.016666668f * inverseRate;
        topA.setRate(rate);
        topB.setRate(rate);
        break;
    }
    // Hertz times the inverse rate is the normalised cutoff: 400 Hz at 48 kHz gives about 0.0083.
    case SplitFrequency: splitFilter.setCutoff(inverseRate * rotary->getSplitFrequency(value)); break;
    case SplitRez: splitFilter.setRez(value); break;
    case HornFrequency: hornFilter.setCutoff(inverseRate * rotary->getHornFrequency(value)); break;
    case HornRez: hornFilter.setRez(value); break;
    default: break;
    }
}

namespace {

// A ring's samples and write index held in locals over one block, so that the
// compiler keeps the index in a register and need not reload it after every store
// (the stores could otherwise alias it). The arithmetic is the ring's own.
struct RotaryRingCursor
{
    // Borrowed from the ring, so a cursor must not outlive a resize of it.
    float* samples;
    std::int32_t size;
    std::int32_t writeIndex;

    RotaryRingCursor(float* data, std::int32_t n, std::int32_t index) noexcept
        : samples(data), size(n), writeIndex(index)
    {
    }

    // The index is copied: whoever writes through the cursor must store writeIndex back into the
    // ring afterwards.
    explicit RotaryRingCursor(DelayRing<float>& ring) noexcept
        : RotaryRingCursor(ring.samples.data(), static_cast<std::int32_t>(ring.samples.size()), ring.writeIndex)
    {
    }

    void write(float x) noexcept
    {
        samples[writeIndex] = x;
        ++writeIndex;
        if (writeIndex >= size)
            writeIndex = 0;
    }

    /** Read before the write at the same index: the sample of one whole ring ago. */
    float delayed(float x) noexcept
    {
        // The write index points at the oldest sample, which the write then replaces; reading
        // first gives a delay of exactly size samples.
        const float y = samples[writeIndex];
        write(x);
        return y;
    }

    /** Linear interpolation delaySamples (double samples) behind the sample last written. */
    float tap(double delaySamples) const noexcept
    {
        const auto length = static_cast<double>(size);
        // The extra 1 is there because writeIndex is already one past the newest sample. With size
        // 8, index 3 and a delay of 4.5, p is -2.5 and wraps to 5.5, halfway between samples 5 and
        // 6. A single wrap is enough while the delay stays below the ring length.
        double p = static_cast<double>(writeIndex) - delaySamples - 1.0;
        if (p < 0.0)
            p += length;
        else if (p >= length)
            p -= length;
        // p lies in [0, length) here: the signed conversion truncates as the unsigned one would, for less.
        auto first = static_cast<std::int64_t>(p);
        if (first >= size || first < 0)
            first = 0;
        // The neighbour is the next newer sample; after the last slot it is slot 0.
        const std::int64_t second = first + 1 < size ? first + 1 : 0;
        const float a = samples[first];
        const float b = samples[second];
        return a + (b - a) * static_cast<float>(p - static_cast<double>(first));
    }
};

// The four modulated lines as one: they are sized, cleared and written together, so
// they share one write index, moved once per sample.
struct RotaryTapLines
{
    std::array<float*, 4> samples;
    std::int32_t size;
    std::int32_t writeIndex;

    void write(float a, float b, float c, float d) noexcept
    {
        samples[0][writeIndex] = a;
        samples[1][writeIndex] = b;
        samples[2][writeIndex] = c;
        samples[3][writeIndex] = d;
        ++writeIndex;
        if (writeIndex >= size)
            writeIndex = 0;
    }

    /** Line line's sample delaySamples behind the one last written, as RotaryRingCursor::tap. */
    float tap(std::size_t line, double delaySamples) const noexcept
    {
        // Only a view with the shared index, so the tap arithmetic exists once; nothing is copied
        // back because a tap does not move the index.
        const RotaryRingCursor cursor{samples[line], size, writeIndex};
        return cursor.tap(delaySamples);
    }
};

} // namespace

bool ZntRotarySpeaker::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    // Read once, so the mix is constant within a block.
    const float mix = getWorkingValue(DryWet);
    const double samplesPerMs = static_cast<double>(rotary->getSampleRate() * 0.001f);
    // Filters, modulators and ring positions in locals for the block, stored back after it.
    ClippedSvf split = splitFilter;
    ClippedSvf hornSvf = hornFilter;
    TriangleModulator modBottomA = bottomA, modBottomB = bottomB, modTopA = topA, modTopB = topB;
    assert(hornBLine.writeIndex == hornALine.writeIndex && lowALine.writeIndex == hornALine.writeIndex &&
           lowBLine.writeIndex == hornALine.writeIndex);
    assert(hornBLine.size() == hornALine.size() && lowALine.size() == hornALine.size() &&
           lowBLine.size() == hornALine.size());
    RotaryTapLines lines{
        {hornALine.samples.data(), hornBLine.samples.data(), lowALine.samples.data(), lowBLine.samples.data()},
        static_cast<std::int32_t>(hornALine.size()),
        hornALine.writeIndex};
    RotaryRingCursor cross40(crossLine40), cross35(crossLine35);
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (int i = offset; i < offset + frames; ++i)
    {
        // Both channels are read before either output is written, so the loop also works when
        // outputs and inputs are the same buffers.
        const float inLeft = inL[i];
        const float inRight = inR[i];
        // Two channels at full scale give 0.2, which leaves the resonance room below the ±1 clamp
        // of the filters.
        const float x = (inLeft + inRight) * 0.1f;
        float e1 = 0.0f;
        float unused = 0.0f;
        const float lp1 = split.step(x, e1);
        // The second filter low-passes what the first left over, so the horn band lies roughly
        // between the split and horn frequencies; what is above it is dropped.
        const float horn = hornSvf.step(e1, unused);
        const float low = 0.375f * lp1;

        // Advanced once per sample, and each value sets both a gain and a tap delay, so loudness
        // and pitch swing together. The bottom pair drives the horn copies, the top pair the low
        // ones.
        const float a = modBottomA.advance();
        const float b = modBottomB.advance();
        const float c = modTopA.advance();
        const float d = modTopB.advance();
        // Over a ramp from 0 to 1, hornA's gain falls from 2 to 1.4 while hornB's rises from 1 to
        // 1.6; likewise lowA falls from 3.9 to 2 and lowB rises from 2 to 3.9.
        const float hornA = (2.0f - 0.6f * a) * horn;
        const float hornB = (1.0f + 0.6f * b) * horn;
        const float lowA = (2.0f + 1.9f * (1.0f - c)) * low;
        const float lowB = (2.0f + 1.9f * d) * low;

        // Each echo line takes its own side minus half of the other side's horn. Nothing read from
        // it is written back, so there is one echo and no feedback.
        const float d40 = cross40.delayed(hornA + lowA - 0.5f * hornB);
        const float d35 = cross35.delayed(hornB + lowB - 0.5f * hornA);

        // Written before the taps, which count their delay from the current sample.
        lines.write(hornA, hornB, lowA, lowB);
        // The moving delay bends the pitch. It runs from 4 to 3.4 ms here; at a = 0.5 and 48 kHz
        // it is 3.7 × 48 = 177.6 samples, hence the interpolation.
        const float tapHornA = lines.tap(0, static_cast<double>(4.0f - 0.6f * a) * samplesPerMs);
        const float tapHornB = lines.tap(1, static_cast<double>(4.0f + 0.6f * b) * samplesPerMs);
        const float tapLowA = lines.tap(2, static_cast<double>(21.0f - c) * samplesPerMs);
        const float tapLowB = lines.tap(3, static_cast<double>(25.0f + d) * samplesPerMs);

        // The echoes enter the two sides with opposite signs, which sets the sides further apart.
        const float sideA = 0.3f * hornA + 1.5f * d40 + tapHornA + tapLowA;
        const float sideB = 0.3f * hornB - 1.5f * d35 + tapHornB + tapLowB;
        // Dry plus mix times (wet minus dry): 0 returns the input, 1 only the wet signal. Each
        // output carries one side in full and the other at 0.75, so both sides are heard in both
        // channels.
        outL[i] = inLeft + mix * (0.75f * sideA + sideB - inLeft);
        outR[i] = inRight + mix * (sideA + 0.75f * sideB - inRight);
    }
    // Without storing the state back, the next block would start from the old one and click at the
    // border.
    splitFilter = split;
    hornFilter = hornSvf;
    bottomA = modBottomA;
    bottomB = modBottomB;
    topA = modTopA;
    topB = modTopB;
    // All four get the same index, which the asserts at the start of the next block expect.
    for (Ring* line : {&hornALine, &hornBLine, &lowALine, &lowBLine})
        line->writeIndex = lines.writeIndex;
    // The echo rings differ in length and wrap at different times, so each keeps its own index.
    crossLine40.writeIndex = cross40.writeIndex;
    crossLine35.writeIndex = cross35.writeIndex;
    return true;
}

} // namespace Znt
