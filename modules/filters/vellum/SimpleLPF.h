#pragma once

namespace Vellum {

// A one-pole low-pass of a control signal: state = a x state + (1 - a) x input.
// The peak detectors soften their envelope with it. A plain value type; no
// allocation.
template <class T>
class SimpleLPF
{
public:
    explicit SimpleLPF(T coefficient = T(0.8)) noexcept : a(coefficient) {}

    /** Silence. */
    bool reset() noexcept
    {
        state = T(0);
        return true;
    }

    /** One step towards x; answers the new state. */
    T process(T x) noexcept
    {
        state = a * state + (T(1) - a) * x;
        return state;
    }

    T getCoefficient() const noexcept { return a; }
    T getState() const noexcept { return state; }

private:
    T a;
    T state = T(0);
};

} // namespace Vellum
