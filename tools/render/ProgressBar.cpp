/*
 * Draws a one-line text bar for a long render, going back to the line's start with a carriage
 * return each time. The constructor decides once whether the bar is shown; if not, both calls
 * return at once.
 */
#include "tools/render/ProgressBar.h"

#include <algorithm>

#include <unistd.h>

namespace Render {

namespace {

constexpr int barWidth = 40;

} // namespace

ProgressBar::ProgressBar(std::int64_t totalSamples, double rate, bool wanted, std::FILE* stream)
    : total(std::max<std::int64_t>(totalSamples, 1)), sampleRate(rate),
      shown(wanted && static_cast<double>(totalSamples) >= shortestShown * rate && ::isatty(::fileno(stream)) == 1),
      out(stream)
{
}

void ProgressBar::update(std::int64_t done)
{
    if (!shown)
        return;
    // Of 480000 samples, 4799 done still give 0 and 4800 give 1; since lastPercent starts at -1,
    // the first call draws even 0 %.
    const int percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    char bar[barWidth + 1];
    const int filled = percent * barWidth / 100;
    for (int i = 0; i < barWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';
    std::fprintf(out, "\rrendering [%s] %3d%%  %.1f of %.1f s", bar, percent, static_cast<double>(done) / sampleRate,
                 static_cast<double>(total) / sampleRate);
    std::fflush(out);
}

void ProgressBar::finish()
{
    if (!shown)
        return;
    update(total);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace Render
