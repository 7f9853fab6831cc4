#pragma once

namespace Fenn::Q7M {

/**
    A one-pole glide of a control value towards its target, with settle detection.
    tick runs once per sample on the audio thread and costs one indirect call: the
    step is swapped between an idle step and the approach step as the value arrives
    or a new target comes in.

    A glide ends once the value is within the threshold of its target: the larger of
    two units in the last place of the target and 1 % of the jump, so every glide ends
    after about ln(100) / coefficient samples, and a target within two ulps of the
    value snaps at once. A step too small to move the value in float arrives too.
*/
class ParameterSmoother
{
public:
    /** current = target = value, settled; 30 ms at 44100 Hz. */
    explicit ParameterSmoother(float value = 0.0f) noexcept;

    /** current = target = value, settled; the time settings stay. */
    void reset(float value) noexcept;

    void setSampleRate(float rate) noexcept;
    void setTime(float ms) noexcept;
    /** The coefficient again from the stored time and rate. */
    void updateCoefficient() noexcept;

    /** Starts a glide to value (nothing when it is the current target), or snaps when
        the value is already within the threshold. */
    void setTarget(float value) noexcept;

    /** Advances one sample. */
    void tick() noexcept { (this->*step)(); }

    /** The threshold again from target and current. */
    void updateThreshold() noexcept;
    /** settled = (threshold >= |target - current|), answered. */
    bool updateSettled() noexcept;

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isSettled() const noexcept { return settled; }
    float getCoefficient() const noexcept { return coefficient; }
    float getThreshold() const noexcept { return threshold; }

private:
    void idleStep() noexcept {}
    void approachStep() noexcept;

    void (ParameterSmoother::*step)() noexcept = &ParameterSmoother::idleStep;
    float current = 0.0f;
    float target = 0.0f;
    float threshold = 0.0f;
    bool settled = true;
    float coefficient = 1.0f / 1323.0f;
    float timeMs = 30.0f;
    float sampleRate = 44100.0f;
};

} // namespace Fenn::Q7M
