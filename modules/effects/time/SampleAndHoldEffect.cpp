/*
 * Lowers the sample rate by holding captured input pairs for a period derived from a pitch.
 * Parameter and note changes only store values and raise dirty flags; prepare() turns them into a
 * period at the start of each block, and the render loops count it down. The module owns the pitch
 * bend of each channel, written by the control tick and by pitchBend(), and voices fetch the
 * matching ratio on demand. The counter is kept between blocks, so a hold runs across block
 * boundaries.
 */
#include "modules/effects/time/SampleAndHoldEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/oscillators/OscContexts.h"
#include "framework/tuning/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// The bend range without an instrument, in semitones.
constexpr std::int32_t defaultBendRange = 12;

// Indexed by subIndex(). The factor scales the frequency, so 0.125 makes the period eight times
// longer.
constexpr float subFactors[4] = {1.0f, 0.5f, 0.25f, 0.125f};

// Guards every index into the bend tables that comes from a caller.
bool isChannel(int channel) noexcept
{
    return channel >= 0 && channel < SampleAndHoldEffect::numChannels;
}

// The counter after a capture: a period on. A period below one step would otherwise
// drive the counter down without bound.
float capturedCount(float counter, float period) noexcept
{
    // Adding the period instead of restarting from it keeps the fraction: at 2.5 the captures fall
    // on samples 0, 2, 5 and 7, which averages 2.5. At 0.25 a counter of −1 would become −0.75,
    // but is raised to −0.25, and the next sample captures again.
    return std::max(counter + period, -period);
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<SampleAndHoldEffect::SampleAndHoldSettings>& SampleAndHoldEffect::SampleAndHoldSettings::fields()
{
    using S = SampleAndHoldSettings;
    static const SettingsFields<S> table{
        field("oversample", &S::oversample, false),
        field("followNotesPitch", &S::followNotesPitch, false),
        field("followPitchBend", &S::followPitchBend, false),
        field("useGlobalTuningScale", &S::useGlobalTuningScale, false),
    };
    return table;
}

// Module -----------------------------------------------------------------------------------------------

SampleAndHoldEffect::SampleAndHoldEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    // holdSettings() casts the stored settings to this type without a check, so they must be in
    // place before anything reads them.
    setSettings(std::make_unique<SampleAndHoldSettings>());
    // Matches the bends, which start at 0 semitones. Left at 0, the entries would count as not yet
    // computed.
    bendRatio.fill(1.0f);
}

SampleAndHoldEffect::~SampleAndHoldEffect() = default;

std::string SampleAndHoldEffect::getParameterName(int index)
{
    switch (index)
    {
    case Sub: return "Sub";
    case Base: return "Base";
    case Coarse: return "Coarse";
    case Fine: return "Fine";
    case Shift: return "Shift";
    default: return ZntEffect::getParameterName(index);
    }
}

float SampleAndHoldEffect::getParameterDefaultValue(int index)
{
    // At 0.5 the three transpositions come to 0 semitones: for "Coarse", int(24.5) − 24 = 0.
    switch (index)
    {
    case Sub: return 0.0f;
    case Base:
    case Coarse:
    case Fine:
    case Shift: return 0.5f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

bool SampleAndHoldEffect::isParameterBipolar(int index)
{
    return index == Coarse || index == Fine || index == Shift;
}

std::string SampleAndHoldEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Sub:
    {
        static const char* const texts[4] = {"0", "-1", "-2", "-3"};
        return texts[subIndex(value)];
    }
    // Rounds to the nearest note for the text only; the voice uses the fraction. The default 0.5
    // is note 63.5 and is shown as 64.
    case Base: return getNoteNameDisplay(static_cast<int>(127.0f * value + 0.5f));
    case Coarse: return fmt::format("{}", coarseSemitones(value));
    // In cents, -50 to +50, where the voice works with −0.5 to +0.5 semitones.
    case Fine: return fmt::format("{}", static_cast<int>(std::rint(100.0f * value)) - 50);
    case Shift: return fmt::format("{:f}", 48.0f * value - 24.0f);
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

int SampleAndHoldEffect::subIndex(float value) noexcept
{
    // Rounds to the nearest of four steps, which change at 1/6, 1/2 and 5/6; 0.5 gives int(2.0) =
    // 2. The negated comparison also sends NaN to 0, and the upper bound is tested before the
    // cast, since casting NaN or an out-of-range float to int is undefined.
    const float position = 3.0f * value + 0.5f;
    if (!(position >= 1.0f))
        return 0;
    return position >= 3.0f ? 3 : static_cast<int>(position);
}

int SampleAndHoldEffect::coarseSemitones(float value) noexcept
{
    // A value of 0.25 gives int(12.5) − 24 = −12. NaN and values below the range end at −24,
    // values above it at +24.
    const float position = 48.0f * value + 0.5f;
    if (!(position >= 0.0f))
        return -24;
    return position >= 48.0f ? 24 : static_cast<int>(position) - 24;
}

void SampleAndHoldEffect::controlBlockTick()
{
    // Without a layer of this type the bends last stored by pitchBend() stay in use.
    if (auto* bends = dynamic_cast<OscLayerContext*>(getLayer()))
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const float semitones = bends->getChannelPitchBend(channel);
            auto& stored = bendSemitones[static_cast<std::size_t>(channel)];
            // A NaN on either side counts as a change.
            if (!(semitones == stored))
            {
                stored = semitones;
                // Only marks the ratio, so the exponential is computed once per change, and only
                // if a voice asks for it.
                bendRatio[static_cast<std::size_t>(channel)] = 0.0f;
            }
        }
    }
    // Runs after the tables are updated, so whatever the base tick does sees the new bends.
    ZntEffect::controlBlockTick();
}

void SampleAndHoldEffect::pitchBend(int channel, float value)
{
    if (isChannel(channel))
    {
        // The range may differ by direction. The centre 0.5 takes the downward one, which does not
        // matter because it is multiplied by 0. With a range of 2, a value of 0.75 gives (1.5 − 1)
        // × 2 = +1 semitone.
        const bool up = value > 0.5f;
        const std::int32_t range = instrument != nullptr ? instrument->getPitchBendRange(up) : defaultBendRange;
        bendSemitones[static_cast<std::size_t>(channel)] = (2.0f * value - 1.0f) * static_cast<float>(range);
        bendRatio[static_cast<std::size_t>(channel)] = 0.0f;
    }
    // Passed on for every channel, including those without a table entry.
    ZntEffect::pitchBend(channel, value);
}

float SampleAndHoldEffect::bendRatioOf(int channel) noexcept
{
    if (!isChannel(channel))
        return 1.0f;
    float& ratio = bendRatio[static_cast<std::size_t>(channel)];
    // 0 can serve as the marker because a power of two of a normal bend is above 0: 12 semitones
    // give 2, -12 give 0.5.
    if (ratio == 0.0f)
        ratio = exp2f(bendSemitones[static_cast<std::size_t>(channel)] / 12.0f);
    return ratio;
}

float SampleAndHoldEffect::bendSemitonesOf(int channel) const noexcept
{
    return isChannel(channel) ? bendSemitones[static_cast<std::size_t>(channel)] : 0.0f;
}

// Voice ------------------------------------------------------------------------------------------------

const Tamber::TuningScale& SampleAndHoldEffect::Voice::scale() const
{
    return hold->holdSettings().useGlobalTuningScale ? getTuningScale() : Tamber::TuningScale::defaultScale();
}

void SampleAndHoldEffect::Voice::setParameter(int index, float value, float previous)
{
    // The base handles the change first; the code below only derives this voice's own values from
    // it.
    ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Sub:
        subFactor = subFactors[subIndex(value)];
        periodDirty = true;
        break;
    case Base:
        // While the voice follows its note, a change of "Base" must not overwrite the frequency
        // set by takeNote().
        if (!hold->holdSettings().followNotesPitch)
        {
            baseFrequency = scale().noteToFrequency(127.0f * value);
            periodDirty = true;
        }
        break;
    case Coarse:
        coarse = static_cast<float>(coarseSemitones(value));
        transposeDirty = true;
        break;
    case Fine:
        fine = value - 0.5f;
        transposeDirty = true;
        break;
    case Shift:
        shift = 48.0f * value - 24.0f;
        transposeDirty = true;
        break;
    default: break;
    }
}

// Shared by both ways a voice gets a note, so they cannot differ in how the base frequency follows
// it.
void SampleAndHoldEffect::Voice::takeNote(int newNote)
{
    if (!hold->holdSettings().followNotesPitch)
        return;
    baseFrequency = scale().noteToFrequency(static_cast<float>(newNote));
    periodDirty = true;
}

void SampleAndHoldEffect::Voice::noteOn(int channelNumber, int noteNumber, int noteVelocity)
{
    ZntVoice::noteOn(channelNumber, noteNumber, noteVelocity);
    takeNote(noteNumber);
}

void SampleAndHoldEffect::Voice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring)
{
    ZntVoice::setNoteAndVelocity(newNote, newVelocity, restoring);
    takeNote(newNote);
}

float SampleAndHoldEffect::Voice::channelBend() noexcept
{
    return hold->bendRatioOf(channel);
}

void SampleAndHoldEffect::Voice::computePeriod(float bend) noexcept
{
    // At 44.1 kHz, 440 Hz with neutral factors gives about 100.2 samples, and a "Sub" factor of
    // 0.5 doubles that. A frequency of 0 gives infinity, which the limit below turns into the
    // longest period.
    const float p = hold->getSampleRate() / (bend * baseFrequency * transposeRatio * subFactor);
    // A rate above the sample rate captures every sample; a NaN rate too, rather than never.
    period = p >= 0.0f ? std::min(p, longestPeriod) : 0.0f;
}

void SampleAndHoldEffect::Voice::prepare() noexcept
{
    // Must come before the period is handled, because a new transposition raises periodDirty. The
    // three parts add up in semitones: a sum of 12 gives a ratio of 2 and halves the period.
    if (transposeDirty)
    {
        transposeRatio = exp2f((coarse + fine + shift) / 12.0f);
        periodDirty = true;
        transposeDirty = false;
    }
    if (hold->holdSettings().followPitchBend)
    {
        // Computed at every block, since a bend changes the tables without raising a flag in the
        // voice.
        computePeriod(channelBend());
        periodDirty = false;
    }
    else if (periodDirty)
    {
        computePeriod(1.0f);
        periodDirty = false;
    }
}

void SampleAndHoldEffect::Voice::applyInitialModulations()
{
    // Comes first, so that parameter changes made by this pass are included in the period computed
    // below.
    ZntVoice::applyInitialModulations();
    if (transposeDirty)
    {
        transposeRatio = exp2f((coarse + fine + shift) / 12.0f);
        transposeDirty = false;
    }
    // Computed whatever the flag says, so the voice has a valid period before its first block. The
    // counter and the decimators are left alone here; reset() clears those.
    computePeriod(hold->holdSettings().followPitchBend ? channelBend() : 1.0f);
    periodDirty = false;
    heldLeft = heldRight = 0.0f;
    heldQuad = Lanes(0.0f);
}

void SampleAndHoldEffect::Voice::reset()
{
    stage1.reset();
    stage2.reset();
    heldLeft = heldRight = 0.0f;
    heldQuad = Lanes(0.0f);
    // The next frame is held at once, as a new voice's first is (else silence until the next capture).
    counter = 0.0f;
}

// Used by the oversampled path. The counter is in samples there too, stepping by 0.25, so the
// period needs no scaling.
void SampleAndHoldEffect::Voice::capture() noexcept
{
    counter = capturedCount(counter, period);
}

void SampleAndHoldEffect::Voice::renderPlain(float** inputs, float** outputs, int offset, int frames,
                                             float mix) noexcept
{
    // The counter and the held pair in locals: the output pointers could alias the
    // members, which would make every sample store and reload them.
    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    const float step = period;
    float count = counter;
    float holdLeft = heldLeft;
    float holdRight = heldRight;
    for (int i = offset; i < offset + frames; ++i)
    {
        // Both channels are read before either output is written, so rendering in place works.
        const float left = inLeft[i];
        const float right = inRight[i];
        // Counting down before the test makes a counter of 0 capture at once, as after a reset.
        count -= 1.0f;
        if (count < 0.0f)
        {
            count = capturedCount(count, step);
            holdLeft = left;
            holdRight = right;
        }
        outLeft[i] = left + mix * (holdLeft - left);
        outRight[i] = right + mix * (holdRight - right);
    }
    // Written back so that the next block continues the current hold.
    counter = count;
    heldLeft = holdLeft;
    heldRight = holdRight;
}

void SampleAndHoldEffect::Voice::renderOversampled(float** inputs, float** outputs, int offset, int frames,
                                                   float mix) noexcept
{
    for (int i = offset; i < offset + frames; ++i)
    {
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        const Lanes x(left, right);
        Lanes steps[4];
        // The same input pair serves all four steps, but a capture can fall on any of them. A
        // period of 2.5 is then exactly 10 steps, where the plain path alternates between 2 and 3
        // samples.
        for (Lanes& step : steps)
        {
            counter -= 0.25f;
            if (counter < 0.0f)
            {
                capture();
                heldQuad = x;
            }
            step = heldQuad;
        }
        // Four steps become two and then one. The stages keep state between calls, so the pairs
        // must go in in time order.
        const Lanes first = stage1.process(steps[0], steps[1]);
        const Lanes second = stage1.process(steps[2], steps[3]);
        const Lanes y = stage2.process(first, second);
        outputs[0][i] = left + mix * (y[0] - left);
        outputs[1][i] = right + mix * (y[1] - right);
    }
}

bool SampleAndHoldEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float mix = getWorkingValue(DryWet);
    // Must run before either path, as both count with the period it leaves.
    prepare();
    if (hold->holdSettings().oversample)
        renderOversampled(inputs, outputs, offset, frames, mix);
    else
        renderPlain(inputs, outputs, offset, frames, mix);
    return true;
}

} // namespace Znt
