// Scala scale texts from anywhere (a user's file, a preset) must be read or refused,
// and every scale that is accepted must answer any note or frequency at once.
#include "framework/tuning/TuningScale.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<float> ratios;
    std::string description;
    if (!Tamber::TuningScale::parseScala(text, ratios, description))
        return 0;

    picojson::array tunings;
    for (const float ratio : ratios)
        tunings.push_back(picojson::value(static_cast<double>(std::isfinite(ratio) ? ratio : 0.0f)));
    picojson::object state;
    state["tunings"] = picojson::value(std::move(tunings));
    state["baseNote"] = picojson::value(static_cast<std::int64_t>(size % 256));
    picojson::value value(std::move(state));

    Tamber::TuningScale scale;
    if (!scale.setState(value))
        std::abort(); // a text the reader accepts must also be accepted as state

    const float notes[] = {-1e30f, -1000.5f, -1.0f, 0.0f, 64.25f, 127.0f, 128.0f, 5000.0f, 1e30f, NAN, INFINITY};
    for (const float note : notes)
    {
        const float hz = scale.noteToFrequency(note);
        if (!(hz >= 0.0f) || !std::isfinite(hz))
            std::abort();
        (void)scale.frequencyToNote(hz);
        (void)scale.semitonesToRatio(note);
        int whole = 60;
        float cents = 0.0f;
        scale.transpose(whole, cents, note);
    }
    for (const float hz : {0.0f, 1e-5f, 1e-3f, 440.0f, 30000.0f, 3e38f, INFINITY, NAN})
        if (std::isnan(scale.frequencyToNote(hz)))
            std::abort();
    return 0;
}
