/*
 * Sizes and empties the window, sums it afresh when push wraps, and turns the held maximum into a
 * display reading.
 */
#include "dsplib/effects/kit/MeanSquareWindow.h"

#include <algorithm>

#include "dsplib/effects/kit/MeterHolds.h"

namespace Fenn::Q7M {

void MeanSquareWindow::setLength(std::int32_t frames)
{
    // A rate too low for one sample still gets a window.
    frames = std::max<std::int32_t>(frames, 1);
    if (frames != length)
    {
        samples = std::make_unique<float[]>(static_cast<std::size_t>(frames));
        length = frames;
    }
    // Runs after length is updated, since it fills length samples; an unchanged length is emptied
    // too.
    clear();
}

void MeanSquareWindow::clear() noexcept
{
    std::fill_n(samples.get(), length, 0.0f);
    position = 0;
    sum = 0.0;
    heldMaximum = 0.0;
}

void MeanSquareWindow::resum() noexcept
{
    double fresh = 0.0;
    for (std::int32_t i = 0; i < length; ++i)
        fresh += static_cast<double>(samples[i]) * samples[i];
    sum = fresh;
}

float MeanSquareWindow::read() noexcept
{
    // A held 0.25 gives an RMS of 0.5, read as about 0.94.
    const float rms = heldMaximum > 0.0 ? static_cast<float>(std::sqrt(heldMaximum)) : 0.0f;
    heldMaximum = 0.0;
    return levelReading(rms);
}

} // namespace Fenn::Q7M
