/*
 * Steps a linear level once per sample and returns its square as the gain, stopping when the level
 * passes 0 or 1.
 */
#include "framework/voices/IVoiceWithFadeout.h"

namespace Tamber {

void IVoiceWithFadeout::start()
{
    resetFade();
    IVoice::start();
}

void IVoiceWithFadeout::startFadeOut(float step)
{
    fadeStep = step;
    if (step == 0.0f)
    {
        fadedOut = true;
        fadeLevel = 0.0f;
    }
}

void IVoiceWithFadeout::startFadeIn(float step)
{
    fadeLevel = 0.0f;
    fadeStep = -step;
}

void IVoiceWithFadeout::resetFade()
{
    fadedOut = false;
    fadeLevel = 1.0f;
    fadeStep = 0.0f;
}

float IVoiceWithFadeout::nextFadeGain() noexcept
{
    // From 1 with a step of 1/128, call 128 lands exactly on 0 and call 129 sets fadedOut.
    float x = fadeLevel - fadeStep;
    if (x < 0.0f)
    {
        fadedOut = true;
        fadeStep = 0.0f;
        x = 0.0f;
    }
    else if (x > 1.0f)
    {
        fadeStep = 0.0f;
        x = 1.0f;
    }
    fadeLevel = x;
    return x * x;
}

} // namespace Tamber
