#pragma once

#include "platform/PicoJson.h"

#include <optional>
#include <string>

namespace Znt {

// The tempo editor's numbers: the settings member "tempo" (beats per minute), what a
// typed text sets it to, and the two-decimal form the box shows.
class TempoText
{
public:
    static constexpr float defaultTempo = 120.0f;
    static constexpr float minimumTempo = 30.0f;
    static constexpr float maximumTempo = 300.0f;

    /** "tempo" as a real, or an integer as its value; 120 when absent or of another type. */
    static float getTempo(const picojson::value& settings);
    /** The leading number of text ("%f"), clamped to 30..300; none without one, and none for "nan". */
    static std::optional<float> parse(const std::string& text);
    /** "%.2f" of tempo, cut to the box's 39 characters. */
    static std::string format(float tempo);
};

} // namespace Znt
