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

/**
 * The dB magnitude of every bin of the 4096-point spectrum of response (4096 samples,
 * taken as they are: no window), −150 below 10^−7.5, into decibels (resized to 4096).
 * Displays that read the spectrum their own way start here. Allocates: UI thread only.
 */
void spectrumDecibels(const std::vector<float>& response, std::vector<float>& decibels);

/**
 * The dB at a fractional bin position, between the two bins around it. Positions are
 * held within the spectrum: below 0 reads bin 0, from the last bin up reads the last
 * bin, so a display point at or above the sample rate never reads past the spectrum.
 */
float decibelsAt(const std::vector<float>& decibels, float position) noexcept;

} // namespace Tamber::Dsp
