/*
 * Both directions share one linear note law and one scale, so they must change together.
 */
#include "modules/filters/shared/CutoffNotes.h"

#include "framework/tuning/TuningScale.h"

#include <algorithm>

namespace Znt::Filter {

float cutoffNoteToFrequency(float value, float noteOffset)
{
    return Tamber::TuningScale::defaultScale().noteToFrequency(value * 127.0f + noteOffset);
}

float frequencyToCutoffValue(float hz, float noteOffset)
{
    const float note = Tamber::TuningScale::defaultScale().frequencyToNote(hz);
    // With noteOffset 12, note 75.5 gives 0.5; note 6 falls below and gives 0.
    return std::clamp((note - noteOffset) / 127.0f, 0.0f, 1.0f);
}

} // namespace Znt::Filter
