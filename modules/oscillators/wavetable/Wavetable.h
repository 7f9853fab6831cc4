#pragma once

#include <cstddef>
#include <memory>

namespace Tamber::Dsp {

// One band-limited single cycle of a waveform: a power-of-two number of samples
// with no guard samples, so that a reader wraps its position by masking with
// indexMask. Made and filled off the audio thread; read-only once published.
template <class T>
class Wavetable
{
public:
    /** A silent table of length samples (a power of two). */
    explicit Wavetable(std::size_t length)
        : length(length), samples(new T[length]()), lengthAsDouble(static_cast<double>(length)),
          inverseLength(length != 0 ? 1.0 / static_cast<double>(length) : 0.0), indexMask(length != 0 ? length - 1 : 0)
    {
    }

    /** Number of samples. */
    std::size_t length;
    /** The cycle. */
    std::unique_ptr<T[]> samples;
    double lengthAsDouble;
    double inverseLength;
    /** length − 1: a read position's wrap. */
    std::size_t indexMask;
};

} // namespace Tamber::Dsp
