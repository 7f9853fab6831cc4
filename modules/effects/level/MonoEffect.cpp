/*
 * Replaces both channels with a fold, a copy or an exchange of the two, blended with the dry
 * input. The Mode parameter is turned into an index when it is set, and the voice keeps that index
 * for render to switch on. Until a Mode value arrives the index is -1 and render leaves the
 * outputs untouched. The loops read both inputs of a sample before storing over them, which lets
 * an output share the buffer of its own input.
 */
#include "modules/effects/level/MonoEffect.h"

#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// The sum or difference a mode folds both channels into.
template <class Fold>
void foldBoth(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames, float wet,
              Fold fold) noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        // Both inputs are copied before the first store, because outLeft may be the same buffer as
        // inLeft. With l = 1, r = 0 and a fold of 0.5, half wet gives 0.75 and 0.25.
        const float l = inLeft[i];
        const float r = inRight[i];
        const float s = fold(l, r);
        outLeft[i] = l + (s - l) * wet;
        outRight[i] = r + (s - r) * wet;
    }
}

} // namespace

MonoEffect::MonoEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name) {}

MonoEffect::~MonoEffect() = default;

std::string MonoEffect::getParameterName(int index)
{
    return index == Mode ? "Mode" : ZntEffect::getParameterName(index);
}

float MonoEffect::getParameterDefaultValue(int index)
{
    return index >= Mode ? 0.0f : ZntEffect::getParameterDefaultValue(index);
}

std::string MonoEffect::getParameterDisplay(int index, float value)
{
    if (index == Mode)
        return modeName(modeForValue(value));
    return ZntEffect::getParameterDisplay(index, value);
}

int MonoEffect::modeForValue(float value) noexcept
{
    // Adding 0.5 makes the truncating cast round: 0.5 gives 3.5 and mode 3, and 1 gives 6.5 and
    // mode 6. Values above 1 can yield 7 to 63, so users of the result check the upper bound
    // themselves.
    const float position = value * 6.0f + 0.5f;
    // Values far outside 0..1 (and NaN) select no mode rather than overflow the cast.
    return position > -1.0f && position < 64.0f ? static_cast<int>(position) : -1;
}

const std::string& MonoEffect::modeName(int mode)
{
    static const std::array<std::string, NumModes> names{"L",          "R",          "L+R (-3dB)", "L+R (-6dB)",
                                                         "L-R (+3dB)", "L-R (+6dB)", "Swapped"};
    static const std::string none;
    return mode >= 0 && mode < NumModes ? names[static_cast<std::size_t>(mode)] : none;
}

bool MonoEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const float w = getWorkingValue(DryWet);
    // As unsigned, -1 becomes a huge number, so one comparison rejects negative modes as well as
    // those from 7 up.
    if (frames <= 0 || static_cast<unsigned>(mode) >= static_cast<unsigned>(NumModes))
        return true;
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    switch (mode)
    {
    // In place, the channel kept as it is needs no store.
    case LeftOnly:
        if (outLeft == inLeft)
        {
            for (int i = 0; i < frames; ++i)
                outRight[i] = inRight[i] + (inLeft[i] - inRight[i]) * w;
            break;
        }
        // The left channel is its own processed signal, so the wet amount matters on the right
        // alone.
        for (int i = 0; i < frames; ++i)
        {
            const float l = inLeft[i];
            const float r = inRight[i];
            outLeft[i] = l;
            outRight[i] = r + (l - r) * w;
        }
        break;
    case RightOnly:
        if (outRight == inRight)
        {
            for (int i = 0; i < frames; ++i)
                outLeft[i] = inLeft[i] + (inRight[i] - inLeft[i]) * w;
            break;
        }
        for (int i = 0; i < frames; ++i)
        {
            const float l = inLeft[i];
            const float r = inRight[i];
            outLeft[i] = l + (r - l) * w;
            outRight[i] = r;
        }
        break;
    case SumMinus3:
        // With l = r = 1 this gives 1.414, whereas the factor 0.5 of the next mode gives exactly
        // 1.
        foldBoth(inLeft, inRight, outLeft, outRight, frames, w, [](float l, float r) { return (l + r) * 0.707f; });
        break;
    case SumMinus6:
        foldBoth(inLeft, inRight, outLeft, outRight, frames, w, [](float l, float r) { return (l + r) * 0.5f; });
        break;
    case DiffPlus3:
        // Content equal on both sides cancels in the difference, so a mono input is silent at full
        // wet.
        foldBoth(inLeft, inRight, outLeft, outRight, frames, w, [](float l, float r) { return (l - r) * 1.414f; });
        break;
    case DiffPlus6:
        foldBoth(inLeft, inRight, outLeft, outRight, frames, w, [](float l, float r) { return (l - r) * 2.0f; });
        break;
    case Swapped:
        // At w = 1 the sides are exchanged; at w = 0.5 both outputs become the same average of l
        // and r.
        for (int i = 0; i < frames; ++i)
        {
            const float l = inLeft[i];
            const float r = inRight[i];
            outLeft[i] = l + (r - l) * w;
            outRight[i] = r + (l - r) * w;
        }
        break;
    default: break;
    }
    return true;
}

void MonoEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index == Mode)
        mode = modeForValue(value);
}

} // namespace Znt
