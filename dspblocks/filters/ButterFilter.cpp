#include "dspblocks/filters/ButterFilter.h"

namespace Tamber::Dsp {

// The forms the engine uses, compiled once here.
template class BiquadFilter<float, float>;
template class ButterFilter<float, float, 1>;
template class ButterFilter<float, float, 2>;

} // namespace Tamber::Dsp
