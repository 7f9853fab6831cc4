/*
 * Plays bursts of short, pitched, enveloped grains out of a ring that keeps recording the input
 * together with the grains' own feedback. Parameter changes mostly raise flags in the voice, and
 * the next render turns them into lengths, a pitch ratio and new grains before it processes its
 * frames. A second ring of the same length records the dry input; when frozen, it stops recording
 * and loops into the grain ring in place of the input. That loop can be saved with the state as
 * text, is kept by the module after loading, and is copied into a voice when the voice starts.
 */
#include "modules/effects/time/ZntGranulator.h"

#include "dspblocks/random/RandomState.h"
#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/project/crypt/Base64.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "framework/tuning/TuningScale.h"
#include "modules/effects/shared/Decibels.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

namespace Znt {

namespace {

constexpr float randomScale = 1.0f / 65536.0f;

// Samples per channel of a ring of ms milliseconds at rate (at least 2, so that a read has a neighbour).
std::size_t ringSamples(float ms, float rate) noexcept
{
    // 1000 ms at 44100 Hz gives 44100 samples. NaN fails the comparison and so ends at 2, like any
    // value that is too small.
    const float samples = ms * 0.001f * rate;
    return samples >= 2.0f ? static_cast<std::size_t>(samples) : 2u;
}

// t bent by amount a in -1..1 along t + a t (1 − t), each half of the range written the way that stays in 0..1.
float bend(float t, float a) noexcept
{
    // Both forms leave 0 and 1 where they are and move what lies between: t = 0.5 becomes 0.625
    // for a = 0.5 and 0.375 for a = -0.5.
    if (a > 0.0f)
    {
        const float u = 1.0f - t;
        return (1.0f - a) * t + a * (1.0f - u * u);
    }
    return (1.0f + a) * t - a * t * t;
}

// The floats of a base64 text of raw little-endian float32 samples; false unless whole samples.
bool decodeSamples(const picojson::value& state, const char* key, std::string& bytes)
{
    // A missing key or a value that is not text counts as a failure, not as an error to throw. The
    // result stays a string of bytes, which the caller moves with memcpy instead of reading it
    // through a float pointer.
    const picojson::value* text = Tamber::Json::member(state, key);
    if (text == nullptr || !text->is<std::string>())
        return false;
    bytes = base64Decode(text->get<std::string>());
    return bytes.size() % sizeof(float) == 0;
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntGranulator::ZntGranulatorSettings>& ZntGranulator::ZntGranulatorSettings::fields()
{
    using S = ZntGranulatorSettings;
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
        field("maxDelayTime", &S::maxDelayTime, 1000.0f),
        field("minGrainLength", &S::minGrainLength, 10.0f),
        field("maxGrainLength", &S::maxGrainLength, 100.0f),
        field("maxGrains", &S::maxGrains, std::int64_t{16}),
        field("saveFrozenBuffer", &S::saveFrozenBuffer, false),
    };
    return table;
}

bool ZntGranulator::ZntGranulatorSettings::setState(picojson::value& in)
{
    TableSettings<ZntGranulatorSettings>::setState(in);
    // Both sizes are allocated from the settings: a state cannot ask for any size it likes.
    maxDelayTime = usableRingTime(maxDelayTime);
    // The grain lengths are not limited here: updateLengths holds the resulting length within the
    // ring each time it computes it.
    maxGrains = std::clamp<std::int64_t>(maxGrains, 0, maxGrainsCap);
    return true;
}

// Rings --------------------------------------------------------------------------------------------------

void ZntGranulator::StereoRing::resize(std::size_t n)
{
    // Only an unchanged size silences the ring. A different size keeps the old samples that fit
    // and adds silence behind them, and Voice::reset counts on that remainder when it spares a
    // freshly resized loop.
    if (left.size() == n)
        zero();
    else
    {
        left.resize(n, 0.0f);
        right.resize(n, 0.0f);
    }
    writeIndex = 0;
    readIndex = 1;
}

void ZntGranulator::StereoRing::setDelay(std::int32_t d)
{
    if (d == 0)
    {
        readIndex = writeIndex;
        d = 1;
    }
    auto length = static_cast<std::int32_t>(left.size());
    std::int32_t current = readIndex - writeIndex;
    if (current < 0)
        current += length;
    if (current == d)
        return;
    // A delay beyond the ring grows it to one and a half times that delay, so 3000 gives 4500
    // slots, and the resize puts the write head back at 0. prepareRings asks for exactly the
    // ring's own length and therefore does not come through here.
    if (d > length)
    {
        resize(static_cast<std::size_t>(d) + static_cast<std::size_t>(d) / 2);
        length = static_cast<std::int32_t>(left.size());
    }
    readIndex = writeIndex - d;
    while (readIndex < 0)
        readIndex += length;
}

void ZntGranulator::StereoRing::zero() noexcept
{
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
}

// Module -----------------------------------------------------------------------------------------------

float ZntGranulator::usableRingTime(float ms) noexcept
{
    // std::clamp lets NaN through, and the rings are sized from it.
    return ms >= minDelayTime ? std::min(ms, maxDelayTimeCap) : minDelayTime;
}

double ZntGranulator::heldVoiceBytes() const
{
    // The restored loop belongs to the module, so it counts once however many voices have copied
    // it.
    double bytes = restoredFrozen.heldBytes();
    forEachVoice([&bytes](ZntVoice& voice) {
        const auto& granular = static_cast<const Voice&>(voice);
        bytes += granular.getGrainRing().heldBytes() + granular.getFreezeRing().heldBytes();
    });
    return bytes;
}

double ZntGranulator::voiceFootprint(const picojson::value& settings, double rate)
{
    ZntGranulatorSettings read;
    read.readFrom(settings);
    // Two stereo rings, the grain storage, and what else a voice holds: a few kilobytes.
    const double samples = static_cast<double>(read.maxDelayTime) * 0.001 * rate + 1.0;
    return 4.0 * sizeof(float) * samples + static_cast<double>(grainCapacity * sizeof(Grain)) + 16.0 * 1024.0;
}

ZntGranulator::ZntGranulator(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<ZntGranulatorSettings>());
}

ZntGranulator::~ZntGranulator() = default;

std::string ZntGranulator::getParameterName(int index)
{
    // The array starts at Range and is indexed by distance from it, so its order must follow the
    // parameter enum. Exchanging two names here would mislabel both parameters without any error.
    static const std::array<const char*, NumParameters - Range> names{
        "Range", "Simult",  "Shape", "Reverse", "Length", "Steal", "Trigger", "Feedback",
        "Pitch", "Sustain", "Skew",  "Pan",     "Freeze", "Fine",  "Level"};
    if (index >= Range && index < NumParameters)
        return names[static_cast<std::size_t>(index - Range)];
    return CurveEffect::getParameterName(index);
}

float ZntGranulator::getParameterDefaultValue(int index)
{
    // For Feedback, Pitch, Skew, Pan and Fine, 0.5 is the neutral centre: Pitch gives 24 × 0.5 −
    // 12 = 0 semitones. For Length it is the middle of the allowed span, 55 ms between the default
    // 10 and 100.
    switch (index)
    {
    case Range:
    case Shape:
    case Level: return 1.0f;
    case Simult:
    case Reverse:
    case Steal:
    case Trigger:
    case Freeze: return 0.0f;
    case Length:
    case Feedback:
    case Pitch:
    case Sustain:
    case Skew:
    case Pan:
    case Fine: return 0.5f;
    default: return CurveEffect::getParameterDefaultValue(index);
    }
}

bool ZntGranulator::isParameterBipolar(int index)
{
    switch (index)
    {
    case Shape:
    case Feedback:
    case Pitch:
    case Skew:
    case Pan:
    case Fine: return true;
    default: return false;
    }
}

std::string ZntGranulator::getParameterDisplay(int index, float value)
{
    // These formulas repeat those of the voice and must change with them: Simult as in burst,
    // Length as in updateLengths, Level as the gain in burst. Pitch is rounded for the text alone;
    // render uses the unrounded value.
    const ZntGranulatorSettings& s = granulatorSettings();
    switch (index)
    {
    case Range: return Tamber::formatTime(s.maxDelayTime * value * 0.001f);
    case Simult: return fmt::format("{:.2f}", 1.0f + 7.0f * value);
    case Reverse:
    case Steal:
    case Trigger:
    case Freeze: return Tamber::formatOnOff(value);
    case Length: return Tamber::formatTime((s.minGrainLength + (s.maxGrainLength - s.minGrainLength) * value) * 0.001f);
    case Pitch: return fmt::format("{}", static_cast<int>(std::rint(24.0f * value)) - 12);
    case Pan: return Tamber::formatBalance(value);
    case Fine: return fmt::format("{}", static_cast<int>(std::rint(100.0f * value)) - 50);
    case Level: return gainToDecibelText(value * value * 0.99f + 0.01f);
    default: return CurveEffect::getParameterDisplay(index, value);
    }
}

std::string ZntGranulator::getWaveformName(int)
{
    return "Shape";
}

float ZntGranulator::grainEnvelope(float p, float g, float u, float inverseSustain, float k) noexcept
{
    // p runs from -1 to 1 over the grain. After the skew, w is 1 at both ends and 0 at the peak;
    // below u the envelope is flat at 1, and outside it falls linearly to 0 before g bends the
    // slope. inverseSustain is 1 / (u − 1), hence negative. With u = 0.5, no skew and p = -0.75, w
    // is 0.75 and e is -0.25 × -2 = 0.5; g = 1 then lifts it to 0.75.
    const float t = (p + 1.0f) * 0.5f;
    const float w = std::fabs(2.0f * bend(t, k) - 1.0f);
    const float e = w < u ? 1.0f : (w - 1.0f) * inverseSustain;
    return bend(e, g);
}

float ZntGranulator::panGain(float x) noexcept
{
    return Tamber::Dsp::foldQuarterWave(&Tamber::Dsp::cubicQuarterWave, x);
}

void ZntGranulator::drawCurve(std::vector<float>& points)
{
    const float g = 2.0f * getParameter(Shape) - 1.0f;
    const float k = 2.0f * getParameter(Skew) - 1.0f;
    const float u = 0.99f * getParameter(Sustain);
    // The last point lies one step before the end of the grain: four points are taken at -1, -0.5,
    // 0 and 0.5. Shape, Skew and Sustain are mapped as in spawnGrain, so the drawing matches what
    // grains use.
    const float step = 2.0f / static_cast<float>(points.size());
    float p = -1.0f;
    for (float& point : points)
    {
        point = grainEnvelope(p, g, u, k);
        p += step;
    }
}

void ZntGranulator::writeState(picojson::value& out, bool omitSelf)
{
    // The base writes first because the audio is added to the object it leaves in out. Every early
    // return below still leaves a valid state, just without the frozen loop.
    CurveEffect::writeState(out, omitSelf);
    if (!granulatorSettings().saveFrozenBuffer || getParameter(Freeze) <= 0.5f)
        return;
    Reader manager(this);
    if (!manager)
        return;
    const auto* voice = dynamic_cast<const Voice*>(manager->getActiveVoice(0));
    if (voice == nullptr)
        return;
    // The loop is stored in slot order together with the glitch point, the slot that was oldest at
    // the freeze. Its samples do not change while frozen, though the head keeps moving over them,
    // so the head's present place need not be saved.
    const StereoRing& ring = voice->getFreezeRing();
    const std::size_t bytes = ring.left.size() * sizeof(float);
    picojson::object& object = out.get<picojson::object>();
    object["leftFrozenBuffer"] = picojson::value(base64Encode(ring.left.data(), bytes));
    object["rightFrozenBuffer"] = picojson::value(base64Encode(ring.right.data(), bytes));
    object["frozenGlitchPoint"] = picojson::value(static_cast<std::int64_t>(voice->getGlitchPoint()));
}

bool ZntGranulator::readState(picojson::value& in, bool fullState)
{
    // Voices may resize their rings for new settings, and starting voices read the restored audio.
    const ScopedProcessingSuspension hold(instrument);
    if (!CurveEffect::readState(in, fullState))
        return false;
    // This follows the base call because the longest loop accepted depends on the settings. Its
    // result is ignored on purpose: a state with no usable audio still loads, and the module keeps
    // the loop it already had.
    readFrozenAudio(in);
    return true;
}

bool ZntGranulator::readFrozenAudio(const picojson::value& in)
{
    std::string left;
    std::string right;
    if (!decodeSamples(in, "leftFrozenBuffer", left) || !decodeSamples(in, "rightFrozenBuffer", right) ||
        left.size() != right.size())
        return false;
    // Everything is checked before anything is stored. The glitch point must name a slot inside
    // the loop, or the copies below would run past the decoded bytes.
    const std::size_t n = left.size() / sizeof(float);
    const std::int64_t glitch = Tamber::Json::integerOr(in, "frozenGlitchPoint", 0);
    // The loop of a ring at the highest rate is the longest a saved state can hold.
    const std::size_t longest = ringSamples(granulatorSettings().maxDelayTime, highestRestoreRate);
    if (n < 2 || n > longest || glitch < 0 || static_cast<std::uint64_t>(glitch) >= n)
        return false;

    // The oldest sample at the moment of the freeze (at the glitch point) becomes sample 0.
    StereoRing restored;
    restored.resize(n);
    // The loop is turned by copying its two parts in exchanged order. With five samples a b c d e
    // and a glitch point of 2, the tail c d e goes to the front and a b follows. This is why
    // Voice::start can set its glitch point to 0.
    const auto g = static_cast<std::size_t>(glitch);
    const std::size_t tail = (n - g) * sizeof(float);
    std::memcpy(restored.left.data(), left.data() + g * sizeof(float), tail);
    std::memcpy(restored.left.data() + (n - g), left.data(), g * sizeof(float));
    std::memcpy(restored.right.data(), right.data() + g * sizeof(float), tail);
    std::memcpy(restored.right.data() + (n - g), right.data(), g * sizeof(float));
    restoredFrozen = std::move(restored);
    return true;
}

// Voice ------------------------------------------------------------------------------------------------

ZntGranulator::Voice::Voice(ZntGranulator* module) : StereoVoice(module), granulator(module)
{
    // push_back in spawnGrain runs on the audio side and must not allocate. The reservation covers
    // the most grains that spawnGrain will ever store.
    grains.reserve(grainCapacity);
    prepareRings();
}

void ZntGranulator::Voice::prepareRings()
{
    // One length serves both rings, since render wraps both heads at the same bound and asserts
    // equal sizes. A ring that already fits is left alone, so its audio survives a call that
    // changes nothing.
    const std::size_t n = ringSamples(granulator->granulatorSettings().maxDelayTime, granulator->getSampleRate());
    if (grainRing.size() != n)
    {
        grainRing.resize(n);
        grainRing.setDelay(static_cast<std::int32_t>(n));
    }
    if (freezeRing.size() != n)
    {
        freezeRing.resize(n);
        freezeRing.setDelay(static_cast<std::int32_t>(n));
        freezeRingResized = true;
    }
}

void ZntGranulator::Voice::settingsChanged()
{
    // A script may change the settings while the audio thread renders: hold it off while the rings move.
    const ScopedProcessingSuspension hold(granulator->getInstrument());
    // The reset must follow the resize: running grains hold positions in the old ring, and both
    // heads may lie beyond the end of a shorter one.
    prepareRings();
    reset();
}

void ZntGranulator::Voice::applyAllParameters()
{
    prepareRings();
    ZntVoice::applyAllParameters();
}

void ZntGranulator::Voice::reset()
{
    // Coefficient of the one-pole DC blocker in render, which follows the sample rate. At 44100
    // Hz, x is about 0.000454 and the coefficient about 0.00284, so the filter keeps about 0.99716
    // of its state per sample.
    const float x = 20.0f * granulator->getInverseSampleRate();
    dcCoefficient = x / (0.15915494f + x);
    grainRing.zero();
    grainRing.writeIndex = grainRing.readIndex = 0;
    // A freshly resized loop keeps what remained of it; otherwise a reset silences it too.
    if (freezeRingResized)
        freezeRingResized = false;
    else
        freezeRing.zero();
    // Both heads restart together. They then advance by one per frame, frozen or not, so a slot
    // number means the same moment in either ring.
    freezeRing.writeIndex = freezeRing.readIndex = 0;
    dcPreviousInput[0] = dcPreviousInput[1] = 0.0f;
    dcPreviousOutput[0] = dcPreviousOutput[1] = 0.0f;
    grains.clear();
}

void ZntGranulator::Voice::start()
{
    ZntVoice::start();
    glitchPoint = 0;
    const StereoRing& restored = granulator->getRestoredFrozenAudio();
    if (restored.size() >= 2)
        copyFrozenBuffer(restored);
}

void ZntGranulator::Voice::copyFrozenBuffer(const StereoRing& source) noexcept
{
    // The loop keeps its size, so nothing is allocated here. The source must hold at least one
    // sample, or m − 1 would wrap round; start asks for two.
    const std::size_t m = source.size();
    const std::size_t n = freezeRing.size();
    if (m == n)
    {
        std::copy(source.left.begin(), source.left.end(), freezeRing.left.begin());
        std::copy(source.right.begin(), source.right.end(), freezeRing.right.begin());
        return;
    }
    // Saved at another rate or length: stretched linearly onto the loop.
    const float step = static_cast<float>(m) / static_cast<float>(n);
    float position = 0.0f;
    for (std::size_t k = 0; k < n; ++k, position += step)
    {
        const std::size_t j = std::min(static_cast<std::size_t>(position), m - 1);
        const std::size_t next = std::min(j + 1, m - 1);
        const float fraction = position - static_cast<float>(j);
        freezeRing.left[k] = source.left[j] + (source.left[next] - source.left[j]) * fraction;
        freezeRing.right[k] = source.right[j] + (source.right[next] - source.right[j]) * fraction;
    }
}

void ZntGranulator::Voice::setParameter(int index, float value, float previous)
{
    // Nothing is computed here beyond the base call: the flags let render do the work once per
    // block, however many changes arrive before it.
    ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Range:
    case Length: lengthChanged = true; break;
    case Trigger:
        // A value that stays above one half triggers once.
        if (value > 0.5f && previousTrigger <= 0.5f)
            triggerPending = true;
        // Stored on every change, so the value must fall to one half or below before it can
        // trigger again: 0, 1, 1, 0, 1 crosses twice. Two crossings before the same block still
        // make one burst, as the flag does not count.
        previousTrigger = value;
        break;
    case Pitch:
    case Fine: pitchChanged = true; break;
    default: break;
    }
}

void ZntGranulator::Voice::updateLengths() noexcept
{
    const ZntGranulatorSettings& s = granulator->granulatorSettings();
    const float seconds = (s.minGrainLength + (s.maxGrainLength - s.minGrainLength) * getWorkingValue(Length)) * 0.001f;
    const float samples = granulator->getSampleRate() * seconds;
    const auto ringLength = static_cast<std::int32_t>(grainRing.size());
    // Not beyond the ring, whatever the settings say.
    grainLength = samples >= static_cast<float>(ringLength) ? ringLength
                  : samples >= 1.0f                         ? static_cast<std::int32_t>(samples)
                                                            : 0;
    // A length of 0 gets an inverse of 0 instead of a division by zero; renderGrain drops such a
    // grain.
    inverseGrainLength = grainLength > 0 ? 1.0f / static_cast<float>(grainLength) : 0.0f;
    // The jitter may use what the grain itself leaves of the ring. With 48000 slots, a grain of
    // 2640 and Range 0.5, that is 45360 × 0.5 = 22680 samples.
    const float span = static_cast<float>(ringLength - grainLength) * std::clamp(getWorkingValue(Range), 0.0f, 1.0f);
    range = static_cast<std::int32_t>(span);
}

void ZntGranulator::Voice::burst() noexcept
{
    // The fractional part becomes the chance of one more grain: Simult 0.3 gives 3.1, so three
    // grains and a fourth about one time in ten. Simult 1 gives exactly 8.
    const float s = 1.0f + 7.0f * std::clamp(getWorkingValue(Simult), 0.0f, 1.0f);
    const auto whole = static_cast<int>(s);
    const float chance = static_cast<float>(Tamber::nextRandomBits()) * randomScale;
    const int count = whole + (s - static_cast<float>(whole) > chance ? 1 : 0);
    const bool steal = getWorkingValue(Steal) > 0.5f;
    const float level = getWorkingValue(Level);
    const float levelGain = level * level * 0.99f + 0.01f;
    const auto maxGrains = static_cast<std::int32_t>(granulator->granulatorSettings().maxGrains);
    for (int i = 0; i < count; ++i)
        spawnGrain(maxGrains, steal, static_cast<float>(grainLength), levelGain);
}

void ZntGranulator::Voice::spawnGrain(std::int32_t maxGrains, bool steal, float length, float levelGain) noexcept
{
    // With stealing on, this is the point where fading starts, not a hard ceiling: the victim
    // stays in the list while it fades and the new grain is added beside it. The capacity check
    // further down is the real bound.
    if (grains.size() >= static_cast<std::size_t>(std::max(maxGrains, 0)))
    {
        if (!steal)
            return;
        // The newest grain in its second half that is not fading yet, else the first.
        Grain* victim = nullptr;
        for (std::size_t i = grains.size(); i-- > 0;)
            if (grains[i].fadeStep == 0.0f && grains[i].envelopePhase > 0.0f)
            {
                victim = &grains[i];
                break;
            }
        if (victim == nullptr && !grains.empty())
            victim = &grains[0];
        if (victim != nullptr)
        {
            // The fade lasts about the same time at any rate: 256 samples at 44100 Hz, 278 at
            // 48000 Hz. renderGrain counts it down and then removes the grain.
            const auto fade = static_cast<std::int32_t>(granulator->getSampleRate() * 256.0f / 44100.0f);
            if (fade > 0)
            {
                victim->fadeGain = 1.0f;
                victim->fadeCount = fade;
                victim->fadeTarget = 0.0f;
                victim->fadeStep = -1.0f / static_cast<float>(fade);
            }
            else
            {
                victim->fadeGain = 0.0f;
                victim->fadeStep = 0.0f;
            }
        }
    }
    // The storage was reserved once; a grain beyond it is refused rather than allocated here.
    if (grains.size() >= grainCapacity)
        return;

    const bool reverse = getWorkingValue(Reverse) > 0.5f;
    const float r1 = static_cast<float>(Tamber::nextRandomBits()) * randomScale;
    const float r2 = static_cast<float>(Tamber::nextRandomBits()) * randomScale;
    const float jitter = r2 * static_cast<float>(range);
    // A forward grain covers grainLength × pitchRatio samples in its life, so it starts that far
    // back: 1000 samples at ratio 2 start 2000 behind and, without jitter, end at the anchor. A
    // reversed grain moves away from the anchor and can start on it.
    const float offset = reverse ? 0.0f : static_cast<float>(grainLength) * pitchRatio;
    // While frozen, bursts draw from a fixed place instead of following the write head. The glitch
    // point was taken from the other ring, but the two heads move in step, so the slot fits this
    // one.
    const auto anchor = static_cast<float>(frozen ? glitchPoint : grainRing.writeIndex);
    const auto ringLength = static_cast<float>(grainRing.size());
    float position = anchor - (offset + jitter);
    // The offset can exceed the ring, hence loops and not single corrections. The second is also
    // needed after the first: a tiny negative position plus the ring length can round to the
    // length itself, one past the last slot.
    while (position < 0.0f)
        position += ringLength;
    while (position >= ringLength)
        position -= ringLength;

    Grain grain;
    grain.position = position;
    grain.speed = reverse ? -pitchRatio : pitchRatio;
    const float pan = getWorkingValue(Pan);
    grain.leftGain = panGain(1.0f - pan) * levelGain;
    grain.rightGain = panGain(pan) * levelGain;
    // A random wait of less than one grain length spreads the grains of a burst in time. The read
    // position is fixed now and does not move during the wait.
    grain.startDelay = static_cast<std::int32_t>(length * r1);
    grain.envelopeStep = 2.0f * inverseGrainLength;
    grain.envelopePhase = grainLength > 0 ? -1.0f : 1.0f;
    grain.remaining = grainLength;
    grain.length = grainLength;
    grain.inverseLength = inverseGrainLength;
    grain.shape = 2.0f * getWorkingValue(Shape) - 1.0f;
    // Below 1, so that the flat top's slope stays finite.
    grain.sustain = std::min(0.99f * getWorkingValue(Sustain), 0.99f);
    grain.skew = 2.0f * getWorkingValue(Skew) - 1.0f;
    grain.inverseSustain = 1.0f / (grain.sustain - 1.0f);
    grains.push_back(grain);
}

bool ZntGranulator::Voice::renderGrain(Grain& grain, float& wetLeft, float& wetRight) const noexcept
{
    // False tells render to give the slot away. A fade count of 0 also describes a grain that was
    // never stolen, so the step has to tell a finished fade apart.
    if (grain.fadeCount == 0 && grain.fadeStep != 0.0f)
        return false;
    if (grain.startDelay > 0)
    {
        --grain.startDelay;
        return true;
    }
    if (grain.remaining <= 0)
        return false;
    if (grain.fadeCount > 0)
    {
        --grain.fadeCount;
        // Taken from the count rather than summed, so it ends at the target without drift: a fade
        // of four gives 0.75, 0.5, 0.25 and 0. The gain enters the amplitude squared, so the
        // middle of the fade plays at a quarter.
        grain.fadeGain = grain.fadeTarget - static_cast<float>(grain.fadeCount) * grain.fadeStep;
    }
    const float amp = grainEnvelope(grain.envelopePhase, grain.shape, grain.sustain, grain.inverseSustain, grain.skew) *
                      grain.fadeGain * grain.fadeGain;

    const std::size_t length = grainRing.size();
    const auto end = static_cast<double>(length);
    double p = static_cast<double>(grain.position);
    // The position is stored unwrapped after each frame and brought into the ring here. floor
    // handles reversed grains too: -3 in a ring of 100 becomes 97.
    if (p < 0.0 || p >= end)
        p -= std::floor(p / end) * end;
    auto i = static_cast<std::size_t>(p);
    if (i >= length)
        i = 0;
    const float q = static_cast<float>(p - static_cast<double>(i));
    const std::size_t next = i + 1 < length ? i + 1 : 0;
    const float left = grainRing.left[i] + (grainRing.left[next] - grainRing.left[i]) * q;
    const float right = grainRing.right[i] + (grainRing.right[next] - grainRing.right[i]) * q;
    wetLeft += left * amp * grain.leftGain;
    wetRight += right * amp * grain.rightGain;

    --grain.remaining;
    grain.envelopePhase = grain.envelopeEnd - static_cast<float>(grain.remaining) * grain.envelopeStep;
    grain.position += grain.speed;
    return true;
}

bool ZntGranulator::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(grainRing.size() >= 2 && grainRing.size() == freezeRing.size());
    const float mix = getWorkingValue(DryWet);
    // Feedback runs from -0.99 to 0.99 with silence at the parameter's middle; 0.75 gives 0.495.
    const float feedback = (2.0f * getWorkingValue(Feedback) - 1.0f) * 0.99f;
    const bool freeze = getWorkingValue(Freeze) > 0.5f;
    if (freeze != frozen)
    {
        frozen = freeze;
        // At this moment the head points at the oldest recorded slot, the next one to be
        // overwritten. The loop therefore starts with its oldest audio, and the same slot anchors
        // new grains and is saved with the state.
        glitchPoint = freezeRing.writeIndex;
    }
    if (lengthChanged)
    {
        updateLengths();
        lengthChanged = false;
    }
    if (pitchChanged)
    {
        const float semitones = (24.0f * getWorkingValue(Pitch) - 12.0f) + (getWorkingValue(Fine) - 0.5f);
        pitchRatio = Tamber::TuningScale::defaultScale().semitonesToRatio(semitones);
        pitchChanged = false;
    }
    // The burst comes after the freeze, length and pitch updates, because each new grain copies
    // their results. Moved earlier, a trigger arriving with a new Length or Pitch would start
    // grains with the old ones.
    if (triggerPending)
    {
        burst();
        triggerPending = false;
    }

    ZntEffect* feedbackEffect = granulator->getCustomFeedbackPlugin();
    ZntVoice* feedbackVoice = feedbackEffect != nullptr && !feedbackEffect->isBypassed() ? getChildVoice() : nullptr;
    // The child effect is rendered one frame at a time, in place, because its output is needed for
    // the ring write of the same frame. It therefore colours both the feedback and the wet output.
    float pair[2] = {0.0f, 0.0f};
    float* pairChannels[2] = {&pair[0], &pair[1]};
    const auto length = static_cast<std::int32_t>(grainRing.size());
    const float keep = 1.0f - dcCoefficient;

    for (int i = offset; i < offset + frames; ++i)
    {
        // Copied before any output is written, so the block may be rendered in place.
        const float dryLeft = inputs[0][i];
        const float dryRight = inputs[1][i];
        if (!frozen)
        {
            freezeRing.left[static_cast<std::size_t>(freezeRing.writeIndex)] = dryLeft;
            freezeRing.right[static_cast<std::size_t>(freezeRing.writeIndex)] = dryRight;
            freezeRing.writeIndex = freezeRing.writeIndex + 1 < length ? freezeRing.writeIndex + 1 : 0;
        }

        float wetLeft = 0.0f;
        float wetRight = 0.0f;
        // A finished grain takes the last one's place, which is rendered next in that slot.
        for (std::size_t g = 0; g < grains.size();)
        {
            if (renderGrain(grains[g], wetLeft, wetRight))
            {
                ++g;
                continue;
            }
            grains[g] = grains.back();
            grains.pop_back();
        }

        if (feedbackVoice != nullptr)
        {
            pair[0] = wetLeft;
            pair[1] = wetRight;
            feedbackVoice->render(pairChannels, pairChannels, 0, 1);
            wetLeft = pair[0];
            wetRight = pair[1];
        }

        // Freezing replaces what enters the grain ring, not the dry signal: the output below still
        // mixes in the live input. The same head that recorded the loop now plays it, and the loop
        // itself is not rewritten.
        float sourceLeft = dryLeft;
        float sourceRight = dryRight;
        if (frozen)
        {
            sourceLeft = freezeRing.left[static_cast<std::size_t>(freezeRing.writeIndex)];
            sourceRight = freezeRing.right[static_cast<std::size_t>(freezeRing.writeIndex)];
            freezeRing.writeIndex = freezeRing.writeIndex + 1 < length ? freezeRing.writeIndex + 1 : 0;
        }

        const float x[2] = {sourceLeft + feedback * wetLeft, sourceRight + feedback * wetRight};
        float clipped[2];
        for (int c = 0; c < 2; ++c)
        {
            // 20 Hz DC blocker, then the soft clip that keeps the ring within ±1.
            const float y = keep * (dcPreviousOutput[c] + x[c] - dcPreviousInput[c]);
            dcPreviousInput[c] = x[c];
            dcPreviousOutput[c] = y;
            clipped[c] = Tamber::Dsp::cubicClip(y);
        }
        // Written after the grains have been read, so a grain reaching this slot in this frame
        // still hears the sample from one ring length ago, and feedback returns no earlier than
        // the next frame.
        grainRing.left[static_cast<std::size_t>(grainRing.writeIndex)] = clipped[0];
        grainRing.right[static_cast<std::size_t>(grainRing.writeIndex)] = clipped[1];
        grainRing.writeIndex = grainRing.writeIndex + 1 < length ? grainRing.writeIndex + 1 : 0;

        outputs[0][i] = dryLeft + (wetLeft - dryLeft) * mix;
        outputs[1][i] = dryRight + (wetRight - dryRight) * mix;
    }
    return true;
}

void ZntGranulator::listStateMembers(StateMembers& members)
{
    ModuleKit<ZntGranulator, CurveEffect, "@Granulator">::listStateMembers(members);
    // These names and kinds must match the keys that writeState writes and readFrozenAudio reads.
    members.read("leftFrozenBuffer", TextKind)
        .read("rightFrozenBuffer", TextKind)
        .read("frozenGlitchPoint", NumberKind);
}

} // namespace Znt
