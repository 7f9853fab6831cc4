/*
 * Estimates the pitch of the input one block at a time and publishes it as a control value. The
 * latency setting, held to its range, sizes the voice's analysis buffer and its blocks. Each full
 * block is copied or summed into that buffer as doubles, given to the tracker, and a found
 * frequency is converted to a note. Buffer, block length and tracker have to match, so
 * applyLatency sets all three together.
 */
#include "modules/effects/analysis/PitchDetectionEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>
#include <cassert>

namespace Znt {

const SettingsFields<PitchDetectionEffect::PitchDetectionEffectSettings>&
PitchDetectionEffect::PitchDetectionEffectSettings::fields()
{
    using S = PitchDetectionEffectSettings;
    static const SettingsFields<S> table{
        field("sourceSelection", &S::sourceSelection, 0, oneOf(LeftSource, BothSources, "source")),
        field("latency", &S::latency, 4096),
    };
    return table;
}

PitchDetectionEffect::PitchDetectionEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name), ZntQmodSource(instrument != nullptr ? &instrument->getLinkPool() : nullptr)
{
    setSettings(std::make_unique<PitchDetectionEffectSettings>());
    addOutput("Pitch", 0.0f);
}

PitchDetectionEffect::~PitchDetectionEffect() = default;

std::string PitchDetectionEffect::getParameterName(int index)
{
    return index == UnusedParameter ? "Unused" : ZntEffect::getParameterName(index);
}

float PitchDetectionEffect::getParameterDefaultValue(int index)
{
    return index >= UnusedParameter ? 0.0f : ZntEffect::getParameterDefaultValue(index);
}

bool PitchDetectionEffect::readState(picojson::value& in, bool fullState)
{
    // Held until the return, so it spans the base's whole reading; otherwise the buffer could be
    // reallocated while processBlock is filling it.
    const ScopedProcessingSuspension hold(instrument);
    return ZntEffect::readState(in, fullState);
}

unsigned PitchDetectionEffect::appliedLatency() const noexcept
{
    // A negative latency would size nothing sensible, a huge one all of memory.
    return static_cast<unsigned>(std::clamp<std::int64_t>(detectionSettings().latency, 1, maxLatency));
}

// Voice ------------------------------------------------------------------------------------------------

PitchDetectionEffect::Voice::Voice(PitchDetectionEffect* module) : EffectVoiceWithLatency(module), detector(module)
{
    // Sizes the buffers before the first block; it reads the setting through detector, which the
    // initialiser list has already set.
    applyLatency();
}

void PitchDetectionEffect::Voice::applyLatency()
{
    const unsigned latency = detector->appliedLatency();
    // Has to precede prepare below, which takes the block length that follows from this latency:
    // 5000 gives blocks of 4096 in a buffer of 5000.
    setLatency(latency);
    // Of the same length these reuse their storage: a voice reset on the audio thread allocates nothing.
    analysis.assign(latency, 0.0);
    tracker.prepare(getBlockLength());
}

bool PitchDetectionEffect::Voice::processBlock(float** inputRings, float**, unsigned length) noexcept
{
    // The copies below do no bounds check of their own and rely on the block fitting the buffer.
    assert(inputRings != nullptr && length <= analysis.size());
    const float* left = inputRings[0];
    const float* right = inputRings[1];
    switch (static_cast<std::int32_t>(detector->detectionSettings().sourceSelection))
    {
    case LeftSource: std::copy_n(left, length, analysis.begin()); break;
    case RightSource: std::copy_n(right, length, analysis.begin()); break;
    case BothSources:
        for (unsigned i = 0; i < length; ++i)
            analysis[i] = static_cast<double>(left[i] + right[i]);
        break;
    default: break;
    }
    double hz = 0.0;
    if (tracker.track(analysis.data(), length, static_cast<double>(detector->getSampleRate()), hz))
    {
        // Reached only when the tracker reports a pitch in hz; note 69, for example, is published
        // as 69 / 127, about 0.543.
        const float note = Tamber::TuningScale::defaultScale().frequencyToNote(static_cast<float>(hz));
        detector->setControlOutputValue(PitchOutput, note / 127.0f);
    }
    return true;
}

} // namespace Znt
