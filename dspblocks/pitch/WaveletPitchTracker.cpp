#include "dspblocks/pitch/WaveletPitchTracker.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace Tamber::Dsp {

namespace {

// A lobe counts when it reaches this share of the level's peak on its side of the mean.
constexpr double peakShare = 0.75;
// Crests compared with each extreme: the next ones of the same kind.
constexpr std::size_t neighbours = 3;
// Below this a block is silence (its peak off the mean).
constexpr double silence = 1e-7;

// The tolerance of a distance in samples of a level: a sample, and more for long periods.
// The tolerance of a distance in samples of a level: a sample and a half (the
// distances are rounded), and more for long periods.
double toleranceFor(std::size_t distance) noexcept
{
    return 1.5 + static_cast<double>(distance) / 32.0;
}

std::size_t difference(std::size_t a, std::size_t b) noexcept
{
    return a > b ? a - b : b - a;
}

} // namespace

void WaveletPitchTracker::prepare(std::size_t samples)
{
    if (samples == level.size())
        return;
    level.assign(samples, 0.0);
    // A lobe spans at least one sample, so no level holds more crests of a kind than half its samples, plus one.
    for (Crests* crests : {&highs, &lows, &finerHighs, &finerLows})
    {
        crests->positions.assign(samples / 2 + 1, 0.0);
        crests->count = 0;
    }
    histogram.assign(samples + 2, 0);
}

bool WaveletPitchTracker::track(const double* samples, std::size_t length, double sampleRate, double& hz) noexcept
{
    assert(samples != nullptr || length == 0);
    std::size_t n = std::min(length, getCapacity());
    if (n < 8 || !(sampleRate > 0.0))
        return false;
    std::copy_n(samples, n, level.begin());

    std::size_t previousDistance = 0;
    double scale = 1.0; // input samples per sample of the level
    for (int depth = 0; depth <= maxLevels && n >= 4; ++depth)
    {
        double sum = 0.0;
        double highest = level[0];
        double lowest = level[0];
        for (std::size_t i = 0; i < n; ++i)
        {
            sum += level[i];
            highest = std::max(highest, level[i]);
            lowest = std::min(lowest, level[i]);
        }
        const double mean = sum / static_cast<double>(n);
        if (!std::isfinite(mean) || !std::isfinite(highest) || !std::isfinite(lowest))
            return false;
        if (depth == 0 && !(std::max(highest - mean, mean - lowest) > silence))
            return false;

        std::swap(highs, finerHighs);
        std::swap(lows, finerLows);
        findCrests(n, mean, mean + peakShare * (highest - mean), mean - peakShare * (mean - lowest),
                   std::max(1.0, std::floor(sampleRate / (maxFrequency * scale))));
        const std::size_t distance = commonDistance(n);
        if (distance > 0 && previousDistance > 0 &&
            static_cast<double>(difference(2 * distance, previousDistance)) <= toleranceFor(previousDistance))
        {
            // Measured on the finer of the two levels, which resolves the period best.
            const double period = measuredPeriod(previousDistance) * scale * 0.5;
            const double found = sampleRate / period;
            if (!(period > 0.0) || !std::isfinite(found))
                return false;
            hz = found;
            return true;
        }
        previousDistance = distance;

        // One level down: the Haar approximation, each pair of samples averaged.
        n /= 2;
        for (std::size_t i = 0; i < n; ++i)
            level[i] = 0.5 * (level[2 * i] + level[2 * i + 1]);
        scale *= 2.0;
    }
    return false;
}

void WaveletPitchTracker::findCrests(std::size_t n, double mean, double upper, double lower,
                                     double minDistance) noexcept
{
    highs.count = 0;
    lows.count = 0;
    // A lobe's place is the middle of its crest, between the interpolated points where
    // it passes the threshold on the way up and on the way down: exact for a lobe of a
    // sine, and steady where the crest is flat and rippled (a square wave), where the
    // single highest sample jumps from one ripple to the next.
    const auto commit = [&](Crests& crests, std::size_t first, std::size_t last, double threshold) {
        // A crest that touches the block's ends may go on beyond them.
        if (first == 0 || last + 1 >= n)
            return;
        const double rise =
            static_cast<double>(first - 1) + (threshold - level[first - 1]) / (level[first] - level[first - 1]);
        const double fall = static_cast<double>(last) + (threshold - level[last]) / (level[last + 1] - level[last]);
        const double position = 0.5 * (rise + fall);
        if (crests.count > 0 && position - crests.positions[crests.count - 1] < minDistance)
            return;
        crests.push(position);
    };

    // The first lobe may have begun before the block, so only lobes entered by a crossing count.
    int side = level[0] > mean ? 1 : level[0] < mean ? -1 : 0;
    bool whole = false;
    bool found = false;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double v = level[i];
        const int now = v > mean ? 1 : v < mean ? -1 : 0;
        if (now == 0)
            continue;
        if (now != side)
        {
            if (found && whole)
                side > 0 ? commit(highs, first, last, upper) : commit(lows, first, last, lower);
            whole = side != 0;
            side = now;
            found = false;
        }
        if (now > 0 ? v >= upper : v <= lower)
        {
            if (!found)
                first = i;
            last = i;
            found = true;
        }
    }
    // The last lobe runs on past the block: it is not committed.
}

std::size_t WaveletPitchTracker::commonDistance(std::size_t n) noexcept
{
    std::fill_n(histogram.begin(), n + 2, 0u);
    bool any = false;
    for (const Crests* crests : {&highs, &lows})
        for (std::size_t i = 0; i < crests->count; ++i)
            for (std::size_t j = i + 1; j < crests->count && j <= i + neighbours; ++j)
            {
                const auto d = static_cast<std::size_t>(std::lround(crests->positions[j] - crests->positions[i]));
                if (d >= 1 && d < n)
                {
                    ++histogram[d];
                    any = true;
                }
            }
    if (!any)
        return 0;
    // A distance gathers the counts of its neighbours, since a period between two
    // whole samples splits its count between them; of equal scores the one holding
    // more itself wins, then the shorter, as multiples of the period are met less
    // often than the period itself.
    std::size_t best = 0;
    std::uint32_t bestScore = 0;
    for (std::size_t d = 1; d < n; ++d)
    {
        const std::uint32_t score = histogram[d - 1] + histogram[d] + histogram[d + 1];
        if (score > bestScore || (score == bestScore && score > 0 && histogram[d] > histogram[best]))
        {
            bestScore = score;
            best = d;
        }
    }
    if (bestScore < 2)
        return 0;
    // A pattern, not chance: most neighbouring crests lie about that far apart.
    std::size_t near = 0;
    std::size_t all = 0;
    const double tolerance = static_cast<double>(toleranceFor(best));
    for (const Crests* crests : {&highs, &lows})
        for (std::size_t i = 1; i < crests->count; ++i)
        {
            ++all;
            if (std::fabs(crests->positions[i] - crests->positions[i - 1] - static_cast<double>(best)) <= tolerance)
                ++near;
        }
    return 2 * near >= all ? best : 0;
}

double WaveletPitchTracker::measuredPeriod(std::size_t distance) const noexcept
{
    // First the mean of the neighbouring distances near the common one: a period
    // between whole samples, good enough to count periods.
    const double tolerance = toleranceFor(distance);
    double sum = 0.0;
    std::size_t count = 0;
    for (const Crests* crests : {&finerHighs, &finerLows})
        for (std::size_t i = 1; i < crests->count; ++i)
        {
            const double d = crests->positions[i] - crests->positions[i - 1];
            if (std::fabs(d - static_cast<double>(distance)) <= tolerance)
            {
                sum += d;
                ++count;
            }
        }
    if (count == 0)
        return static_cast<double>(distance);
    const double estimate = sum / static_cast<double>(count);

    // Then, from the first to the last crest of a kind, a whole number of periods: the
    // span over that number carries only the error of its two ends.
    double span = 0.0;
    double periods = 0.0;
    for (const Crests* crests : {&finerHighs, &finerLows})
    {
        if (crests->count < 2)
            continue;
        const double length = crests->positions[crests->count - 1] - crests->positions[0];
        const double whole = std::round(length / estimate);
        if (whole >= 1.0 && std::fabs(length / whole - estimate) <= tolerance)
        {
            span += length;
            periods += whole;
        }
    }
    return periods > 0.0 ? span / periods : estimate;
}

} // namespace Tamber::Dsp
