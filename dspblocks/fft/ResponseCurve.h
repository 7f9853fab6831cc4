#pragma once

#include <functional>
#include <vector>

namespace Tamber::Dsp {

/**
 * The magnitude response in dB that filter displays draw, from an impulse response.
 * response holds 4096 samples (the impulse response in its first half, zeros
 * after) and is windowed in place by the falling half of a Hann window over the
 * first 2048; its 4096-point spectrum is read at values.size() points, point i at
 * the frequency frequencyOf(i / (n − 1)) (Hz) for the given sample rate, between the
 * two nearest bins. Magnitudes below 10^−7.5 read as −150 dB. Allocates a scratch
 * spectrum: UI thread only.
 */
void computeResponseCurve(std::vector<float>& response, std::vector<float>& values,
                          const std::function<float(float)>& frequencyOf, float sampleRate);

} // namespace Tamber::Dsp
