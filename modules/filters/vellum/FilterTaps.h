#pragma once

#include <array>
#include <cstddef>

// The Vellum filters: double-precision, zero-delay-feedback models of analog filters
// (one-pole, state-variable, Korg35, ladder, diode ladder and a multi-algorithm filter
// over them), each integrator a trapezoidal one-pole with prewarped gain and every
// feedback loop solved per sample in closed form. Engine-free: the filter modules and
// the analog-model oscillator use them alike.
namespace Vellum {

// Where each output of a filter sits in its FilterTaps record. ANM_ outputs are the
// analog-matched low-passes, corrected to follow the analog response near Nyquist.
enum FilterTap
{
    LPF1 = 0,
    LPF2 = 1,
    LPF3 = 2,
    LPF4 = 3,
    HPF1 = 4,
    HPF2 = 5,
    BPF2 = 8,
    BSF2 = 10,
    APF1 = 12,
    ANM_LPF1 = 14,
    ANM_LPF2 = 15,
    ANM_LPF3 = 16,
    ANM_LPF4 = 17,
    NumFilterTaps = 18
};

// The outputs of one sample of a filter, indexed by FilterTap. A filter writes only
// its own taps; the others keep their last value (0 after a reset), and the indices
// between the named taps are never written.
struct FilterTaps
{
    std::array<double, NumFilterTaps> values{};

    double& operator[](FilterTap tap) noexcept { return values[static_cast<std::size_t>(tap)]; }
    double operator[](FilterTap tap) const noexcept { return values[static_cast<std::size_t>(tap)]; }
    /** Every tap back to 0. */
    void clear() noexcept { values.fill(0.0); }
};

} // namespace Vellum
