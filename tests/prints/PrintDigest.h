#pragma once

#include "tests/prints/PrintRender.h"

#include <optional>
#include <string>
#include <vector>

/**
 * A module print in brief, small enough to commit and read in a diff: per window of
 * blocks, each column's peak, RMS and count of non-finite values. The columns are the
 * two channels and, for a modulator, each output (read after every control block). The
 * peak and RMS are those of the finite values of the window.
 *
 * Its text is one line per window, the values to seven significant digits:
 *
 *     # @Compressor: ...
 *     columns left right
 *     0: 2.499634e-01 1.443122e-01 0 | 2.499992e-01 1.441087e-01 0
 */
class PrintDigest
{
public:
    /** Blocks of a window: 4096 frames, 32 control blocks, at the prints' blocks of 512 frames. */
    static constexpr int blocksPerWindow = 8;

    /** How far a peak or RMS may move and still sound as recorded: within absolute + relative × the larger. */
    struct Tolerance
    {
        double relative;
        double absolute;
    };
    /**
     * The sound check's: a render whose every sample stays within the prints' tolerance
     * (1e-5) moves no peak or RMS by more than 1e-5; the relative part lets loud columns
     * round in their last float digits. Non-finite counts must match exactly.
     */
    static constexpr Tolerance soundTolerance{1e-5, 1e-5};

    /** One column of one window. */
    struct Level
    {
        double peak = 0.0;
        double rms = 0.0;
        int nonFinite = 0;
    };

    /** The digest of a render. */
    static PrintDigest of(const PrintRender& render);
    /** A digest read back from its text; empty with the reason in error when the text is none. */
    static std::optional<PrintDigest> parse(const std::string& text, std::string& error);

    /** The text of the digest, headed by a comment naming the print. */
    std::string text(const std::string& id) const;
    /** The print a digest's first line names; none for any other line (so digests can follow one another). */
    static std::optional<std::string> printOfHeading(const std::string& line);
    /**
     * Where this digest leaves the recorded one by more than tolerance, one line each
     * ("window 3 right: RMS 0.1443122 recorded 0.1443200"); none when it sounds as recorded.
     */
    std::vector<std::string> differencesFrom(const PrintDigest& recorded, Tolerance tolerance) const;

    const std::vector<std::string>& columns() const noexcept { return columnNames; }
    /** Per window, the level of each column. */
    const std::vector<std::vector<Level>>& windows() const noexcept { return levels; }

private:
    std::vector<std::string> columnNames;
    std::vector<std::vector<Level>> levels;
};
