/*
 * Turns control inputs into the values to set, and looks after the owned chain that hangs on next.
 * apply reads the range and the mode, and in most modes stores the input or an on/off state;
 * bipolarValue later computes a relative offset from what was stored, and reset puts it back to 0.
 */
#include "dsplib/patch/patch/Q7Assignment.h"

namespace Fenn::Q7M {

Q7Assignment::~Q7Assignment()
{
    // One by one rather than recursively: a long chain must not exhaust the stack.
    Q7Assignment* rest = next.exchange(nullptr);
    while (rest)
    {
        // The link is cut before the delete, because the destructor of rest would otherwise walk
        // and delete the same chain.
        Q7Assignment* following = rest->next.exchange(nullptr);
        delete rest;
        rest = following;
    }
}

void Q7Assignment::append(Q7Assignment* other) noexcept
{
    Q7Assignment* last = this;
    while (Q7Assignment* n = last->next.load())
        last = n;
    last->next.store(other);
}

float Q7Assignment::apply(float x) noexcept
{
    if (!isActive())
        return noValue;
    const float lo = getMin();
    const float hi = getMax();
    switch (getMode())
    {
    case Direct: setValue(x); return lo + (hi - lo) * x;
    case Switch: setValue(x); return x >= 0.5f ? hi : lo;
    case Relative: setValue(x); return x;
    case Proportional: return x;
    case Current:
        if (x < 0.0f)
            return noValue;
        setValue(1.0f);
        return hi;
    case Trigger:
        if (x < 0.0f)
        {
            setValue(0.0f);
            return noValue;
        }
        setValue(1.0f);
        return hi;
    case Toggle:
        if (x < 0.0f)
            return noValue;
        // In this mode apply stores exactly 0 or 1, so an exact comparison works. The initial 0.5
        // counts as off: the first press answers max.
        if (getValue() == 1.0f)
        {
            setValue(0.0f);
            return lo;
        }
        setValue(1.0f);
        return hi;
    case Held:
        if (x < 0.0f)
        {
            setValue(0.0f);
            return lo;
        }
        setValue(1.0f);
        return hi;
    case Velocity:
        if (x < 0.0f)
        {
            setValue(0.0f);
            return noValue;
        }
        setValue(1.0f);
        return lo + (hi - lo) * x;
    default: return x;
    }
}

float Q7Assignment::bipolarValue() const noexcept
{
    const float lo = getMin();
    // With range 0..1 a stored 0.5 gives 0, no offset; 1 gives 1 and 0 gives -1.
    return ((getMax() - lo) * getValue() + lo) * 2.0f - 1.0f;
}

float Q7Assignment::reset() noexcept
{
    if (!isActive())
        return noValue;
    setValue(0.0f);
    return getMin();
}

} // namespace Fenn::Q7M
