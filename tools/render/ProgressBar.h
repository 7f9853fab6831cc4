#pragma once

#include <cstdint>
#include <cstdio>

namespace Render {

// The progress of a long render on one line of standard error: a bar, the share done
// and the seconds of audio rendered. It redraws the line in place, at most once per
// whole percent, and ends it when the render is done. Short renders show nothing, and
// so does a stream that is no terminal: in a log the redrawn line would be one line of
// every frame.
class ProgressBar
{
public:
    /** Renders shorter than this many seconds of audio get no bar. */
    static constexpr double shortestShown = 10.0;

    /** A bar for total samples at the rate, written to out; shown only when wanted, long enough and out is a terminal.
     */
    ProgressBar(std::int64_t totalSamples, double sampleRate, bool wanted, std::FILE* out = stderr);

    /** Shows that done samples are rendered. */
    void update(std::int64_t done);

    /** Ends the line, once the last block is done. */
    void finish();

private:
    std::int64_t total;
    double sampleRate;
    bool shown;
    std::FILE* out;
    int lastPercent = -1;
};

} // namespace Render
