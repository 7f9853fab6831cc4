/*
 * Reduces a render to a few levels per window, writes them as text, reads that text back and lists
 * where two digests part. The digest built from a render and the one parsed from text have the
 * same shape: column names, then per window one level for each name, and the comparison relies on
 * that when it indexes both by the same window and column. The two heading strings are shared by
 * the code that writes a digest's first line and the code that recognises it, so a change to
 * either also changes which headings in existing files are found.
 */
#include "tests/prints/PrintDigest.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Takes every stride-th value from first up to, not including, last, so that one output can be
// picked out of interleaved modulation values; the channels use a stride of 1. An empty range
// gives a level of zeros.
PrintDigest::Level levelOf(const std::vector<float>& values, std::size_t first, std::size_t last, std::size_t stride)
{
    PrintDigest::Level level;
    double sum = 0.0;
    std::size_t finite = 0;
    for (std::size_t i = first; i < last; i += stride)
    {
        const double v = values[i];
        // Left out before the sum, since a single NaN or infinity there would make the RMS of the
        // whole window non-finite.
        if (!std::isfinite(v))
        {
            ++level.nonFinite;
            continue;
        }
        level.peak = std::max(level.peak, std::fabs(v));
        sum += v * v;
        ++finite;
    }
    // The mean is over the finite values, not the window's length: 31 values of 0.25 beside one
    // NaN still give 0.25. A window with no finite value gets zeros, and only its count then tells
    // it from silence.
    level.rms = finite > 0 ? std::sqrt(sum / static_cast<double>(finite)) : 0.0;
    return level;
}

std::string number(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Scaling by the larger magnitude makes the test the same whichever side is recorded. With both
// tolerances at 1e-5, a level near 0.5 may move by about 1.5e-5 and one near 1000 by about 0.01.
bool within(double value, double recorded, PrintDigest::Tolerance tolerance)
{
    return std::fabs(value - recorded) <=
           tolerance.absolute + tolerance.relative * std::max(std::fabs(value), std::fabs(recorded));
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

} // namespace

PrintDigest PrintDigest::of(const PrintRender& render)
{
    PrintDigest digest;
    digest.columnNames = {"left", "right"};
    for (int o = 0; o < render.outputs; ++o)
        digest.columnNames.push_back("output" + std::to_string(o));
    // Frames and control blocks advance by the same number of blocks, so the rows of a window
    // describe the same stretch of time. Blocks of 4 frames with 2 control blocks give steps of 32
    // frames and 16 control blocks.
    const auto framesPerWindow = static_cast<std::size_t>(blocksPerWindow * render.blockSize);
    const auto ticksPerWindow = static_cast<std::size_t>(blocksPerWindow * render.ticksPerBlock);
    const auto outputs = static_cast<std::size_t>(render.outputs);
    for (std::size_t first = 0, tick = 0; first < render.left.size(); first += framesPerWindow, tick += ticksPerWindow)
    {
        // The last window may be short. The bounds come from left alone, so right must hold at
        // least as many frames.
        const std::size_t last = std::min(first + framesPerWindow, render.left.size());
        std::vector<Level> window{levelOf(render.left, first, last, 1), levelOf(render.right, first, last, 1)};
        // Limited to the control blocks really held, so a short modulation vector is not read past
        // its end; without outputs the division is skipped.
        const std::size_t lastTick =
            std::min(tick + ticksPerWindow, outputs > 0 ? render.modulation.size() / outputs : 0);
        // Output o of control block t lies at t * outputs + o: with 2 outputs, output 1 of a
        // window starting at control block 32 begins at index 65 and steps by 2.
        for (std::size_t o = 0; o < outputs; ++o)
            window.push_back(levelOf(render.modulation, tick * outputs + o, lastTick * outputs, outputs));
        digest.levels.push_back(std::move(window));
    }
    return digest;
}

namespace {

const std::string headingStart = "# ";
const std::string headingAfterId = ": the print's peak, RMS and count of non-finite values per column, in windows of " +
                                   std::to_string(PrintDigest::blocksPerWindow) + " blocks";

} // namespace

std::optional<std::string> PrintDigest::printOfHeading(const std::string& line)
{
    // The length test comes first: it keeps the subtraction below from wrapping, stops the two
    // fixed parts from overlapping, and refuses a heading whose identifier is empty.
    if (line.size() <= headingStart.size() + headingAfterId.size() || line.rfind(headingStart, 0) != 0 ||
        line.compare(line.size() - headingAfterId.size(), headingAfterId.size(), headingAfterId) != 0)
        return std::nullopt;
    return line.substr(headingStart.size(), line.size() - headingStart.size() - headingAfterId.size());
}

std::string PrintDigest::text(const std::string& id) const
{
    std::string text = headingStart + id + headingAfterId + "\n# (vantor-module-prints digest --write rewrites it)\n";
    text += "columns " + joined(columnNames) + "\n";
    for (std::size_t w = 0; w < levels.size(); ++w)
    {
        // The window's number is redundant on purpose of reading back: parse() checks it against
        // the windows it has so far.
        text += std::to_string(w) + ":";
        for (std::size_t c = 0; c < levels[w].size(); ++c)
        {
            const Level& level = levels[w][c];
            text += (c == 0 ? " " : " | ") + number("%.6e", level.peak) + " " + number("%.6e", level.rms) + " " +
                    std::to_string(level.nonFinite);
        }
        text += "\n";
    }
    return text;
}

std::optional<PrintDigest> PrintDigest::parse(const std::string& text, std::string& error)
{
    PrintDigest digest;
    std::istringstream lines(text);
    std::string line;
    // Counts blank and comment lines too, so an error names the line as an editor shows it. Inside
    // this function the name hides the number() helper.
    int number = 0;
    bool columnsRead = false;
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line))
    {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (!columnsRead)
        {
            if (word != "columns")
                return fail("a \"columns\" line comes first");
            while (words >> word)
                digest.columnNames.push_back(word);
            if (digest.columnNames.empty())
                return fail("no columns");
            columnsRead = true;
            continue;
        }
        // After two windows only "2:" is accepted, so a window lost, repeated or out of order is
        // refused instead of being compared with the wrong one.
        if (word != std::to_string(digest.levels.size()) + ":")
            return fail("window " + std::to_string(digest.levels.size()) + " expected");
        std::vector<Level> window;
        for (std::size_t c = 0; c < digest.columnNames.size(); ++c)
        {
            // The separator is read before every column but the first, so a line with too few bars
            // fails here rather than shifting values into the next column.
            if (c > 0 && !(words >> word && word == "|"))
                return fail("\"|\" expected between columns");
            Level level;
            if (!(words >> level.peak >> level.rms >> level.nonFinite) || !std::isfinite(level.peak) ||
                !std::isfinite(level.rms) || level.nonFinite < 0)
                return fail("a peak, an RMS and a count expected for column " + digest.columnNames[c]);
            window.push_back(level);
        }
        if (words >> word)
            return fail("more values than columns");
        digest.levels.push_back(std::move(window));
    }
    // Reached for an empty text or one of comments only; no single line is to blame, so the
    // message carries no line number.
    if (!columnsRead)
    {
        error = "no \"columns\" line";
        return std::nullopt;
    }
    return digest;
}

std::vector<std::string> PrintDigest::differencesFrom(const PrintDigest& recorded, Tolerance tolerance) const
{
    // A different shape ends the comparison with one entry, because the loop below indexes the
    // recorded levels with this digest's windows and columns.
    if (columnNames != recorded.columnNames)
        return {"columns " + joined(columnNames) + ", recorded " + joined(recorded.columnNames)};
    if (levels.size() != recorded.levels.size())
        return {std::to_string(levels.size()) + " windows, recorded " + std::to_string(recorded.levels.size())};
    std::vector<std::string> differences;
    for (std::size_t w = 0; w < levels.size(); ++w)
        for (std::size_t c = 0; c < columnNames.size(); ++c)
        {
            const Level& now = levels[w][c];
            const Level& then = recorded.levels[w][c];
            const std::string where = "window " + std::to_string(w) + " " + columnNames[c] + ": ";
            // Compared exactly, outside the tolerance: one more NaN may leave the peak and RMS
            // unmoved. A column can add up to three entries for one window.
            if (now.nonFinite != then.nonFinite)
                differences.push_back(where + std::to_string(now.nonFinite) + " non-finite values, recorded " +
                                      std::to_string(then.nonFinite));
            if (!within(now.peak, then.peak, tolerance))
                differences.push_back(where + "peak " + number("%.7g", now.peak) + ", recorded " +
                                      number("%.7g", then.peak));
            if (!within(now.rms, then.rms, tolerance))
                differences.push_back(where + "RMS " + number("%.7g", now.rms) + ", recorded " +
                                      number("%.7g", then.rms));
        }
    return differences;
}
