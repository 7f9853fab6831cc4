#pragma once

#include "framework/voices/IVoice.h"

namespace Tamber {

// A voice with a squared-gain fade, so that it can be retriggered, stolen or
// ended without a click. The fade runs per sample from render through
// nextFadeGain; a fade-out that reaches silence finishes the voice.
class IVoiceWithFadeout : public IVoice
{
public:
    explicit IVoiceWithFadeout(VoiceManagerHolder* ownerObject) noexcept : IVoice(ownerObject) {}

    /** Back to full level with no fade, then the voice's start. */
    void start() override;

    /** True once a fade-out has reached silence. */
    bool isFinished() override { return fadedOut; }

    /** True while the level falls. */
    bool isFadingOut() const final { return fadeStep > 0.0f; }

    /** Fades out by step per sample; a step of exactly 0 ends the voice at once. */
    virtual void startFadeOut(float step);

    /** Fades in from silence by step per sample. */
    virtual void startFadeIn(float step);

    /** Full level, no fade, not faded out. */
    virtual void resetFade();

    /** The gain of the next sample while fading: the level squared after one step. */
    float nextFadeGain() noexcept;

    /** True while the level rises. */
    bool isFadingIn() const noexcept { return fadeStep < 0.0f; }

    /** True once a fade-out has reached silence. */
    bool isFadedOut() const noexcept { return fadedOut; }

    /** A fade-out reached silence. */
    bool fadedOut = false;
    /** Current linear fade level, 0..1. */
    float fadeLevel = 1.0f;
    /** Change per sample: positive fades out, negative fades in. */
    float fadeStep = 0.0f;
    /** The step of the 128-sample fade-out given to a stolen voice. */
    float defaultFadeStep = 1.0f / 128.0f;
};

} // namespace Tamber
