#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    A lattice filter on reflection coefficients (see LinearPrediction.h): the all-pole
    form synthesises (vocoder, talk box), the all-zero form is its inverse. The
    coefficient table and the gain belong to the caller, may change between calls and
    are read at each call.

    With C state sets, each sample first advances a channel counter and uses the set
    it points at: interleaved channels keep their own states, and for a single signal
    every lattice delay spans C samples.

    setup allocates when the order or the channel count changes; processing never
    allocates. Runs on its owner's thread.
*/
class LatticeFilter
{
public:
    LatticeFilter() noexcept = default;
    ~LatticeFilter() = default;

    LatticeFilter(const LatticeFilter&) = delete;
    LatticeFilter& operator=(const LatticeFilter&) = delete;

    /**
        Binds order coefficients and a gain (the caller keeps both alive) and sets the
        number of state sets. A changed order or channel count replaces the states and
        clears them; with unchanged sizes nothing is cleared.
    */
    void setup(const float* coefficients, std::int64_t order, const float* gain, std::int64_t channels);

    /** Clears every state set. */
    void clear() noexcept;

    /** Filters count samples in place through 1 / A(z) x gain, every stride-th float. */
    void processAllPole(float* samples, std::int64_t count, std::int64_t stride) noexcept;

    /** Filters count samples in place through A(z) x gain, every stride-th float. */
    void processAllZero(float* samples, std::int64_t count, std::int64_t stride) noexcept;

    std::int64_t order() const noexcept { return order_; }
    std::int64_t channels() const noexcept { return channels_; }

private:
    float* nextStateSet() noexcept;

    std::int64_t channels_ = 1;
    std::int64_t channel_ = 0; // set used by the last sample; only its rotation matters
    std::int64_t order_ = 0;
    const float* gain_ = nullptr;
    const float* coefficients_ = nullptr;
    std::unique_ptr<float[]> states_; // C sets of P + 1 backward values, then two scratch rows
    float* forward_ = nullptr;
    float* backward_ = nullptr;
};

} // namespace Fenn::Q7M
