#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    Oscillator model "Additive": eight sine partials on a stretchable harmonic series from
    a chosen partial number, with a spectral roll-off, a spread detune and a glide of the
    partial frequencies, spread over the stereo field (partial 0 in both channels, 2, 3, 6,
    7 left, 1, 4, 5 right). Increments and amplitudes update on a tick every 8 samples.
    Plain value; the voice's audio thread owns it.
*/
class AdditiveModel
{
public:
    static constexpr std::int32_t partials = 8;

    void init(float sampleRate) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    /** mono, and the left and right pair. */
    float render(float frequency, float& left, float& right) noexcept;

    float increment(std::int32_t k) const noexcept { return increments[static_cast<std::size_t>(k)]; }
    float amplitude(std::int32_t k) const noexcept { return amplitudes[static_cast<std::size_t>(k)]; }

private:
    void update(float frequency) noexcept;

    float rate = 48000.0f;
    std::array<float, partials> phases{}, increments{}, amplitudes{};
    float start = 0.0f, stretch = 1.0f, rounded = 1.0f, blend = 0.0f, rolloff = 0.0f, spread = 0.0f;
    float glide = 1.0f;
    bool first = true;
    std::int32_t tick = 1;
};

} // namespace Fenn::Q7M
