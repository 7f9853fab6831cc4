#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    Oscillator model "Organ": a fundamental and seven sine partials at organ ratios (1.5,
    2, 3, 4, 5, 6, 8) in three level groups, a sweep that opens the series from the
    lowest partial up and then thins it from the lowest up, and a decaying percussion on
    the second or third harmonic. Levels glide on a tick every 8 samples. Plain value;
    the voice's audio thread owns it.
*/
class OrganModel
{
public:
    static constexpr std::int32_t partials = 8;

    void init(float sampleRate) noexcept;
    void setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6, float pitch) noexcept;
    float render(float frequency) noexcept;

    /** Partial 0 is the fundamental, 1..7 the upper partials. */
    float level(std::int32_t k) const noexcept { return levels[static_cast<std::size_t>(k)]; }
    float increment(std::int32_t k) const noexcept { return increments[static_cast<std::size_t>(k)]; }
    static float ratio(std::int32_t k) noexcept;

private:
    void update(float frequency) noexcept;

    float rate = 48000.0f;
    std::array<float, partials> phases{}, increments{}, levels{};
    float fundamental = 0.0f;
    std::array<float, 3> groups{};
    float lowCount = 7.5f, lowTarget = 7.5f, highCount = 7.5f, highTarget = 7.5f;
    float percussion = 0.0f;
    std::int32_t percussionPartial = 2;
    float envelope = 1.0f, decay = 1.0f, compensation = 1.0f;
    float glide = 0.0f;
    bool first = true;
    std::int32_t tick = 1;
};

} // namespace Fenn::Q7M
