#pragma once

#include "tests/prints/ModulePrints.h"

#include <map>
#include <string>
#include <vector>

/**
 * The committed print digests, all in one text file: each print's digest after the one
 * before, in the order of their identifiers, each headed by the line that names its print.
 * Checks a print against its digest and writes digests anew (the whole file through a
 * temporary and a rename, the other digests kept as they stand).
 *
 * Threads: the caller's (the renders share the seeded random sources).
 */
class DigestFile
{
public:
    /** Reads the file; one that is not there holds no digest yet. */
    explicit DigestFile(std::string path);

    /** How a print compares with its digest. */
    struct Check
    {
        enum Outcome
        {
            Same,     // the digest's text again
            Within,   // within PrintDigest::soundTolerance
            Unstable, // two renders in one run differ: reported, not compared
            Missing,  // no digest yet
            Differs,  // beyond the tolerance, or a digest that cannot be read
        };
        Outcome outcome = Missing;
        /** What to tell: the differences, or how to record a missing digest. */
        std::string report;

        bool passed() const noexcept { return outcome == Same || outcome == Within || outcome == Unstable; }
    };

    /** Renders the print (twice when the first differs from its digest) and compares it with its digest. */
    Check check(const ModulePrints::Print& print) const;

    /**
     * Renders the print twice and writes its digest into the file; false with why in error
     * (a file that cannot be read is not written over: its other digests would be lost).
     */
    bool write(const ModulePrints::Print& print, bool& stable, std::string& error);

    /** The prints the file holds digests of. */
    std::vector<std::string> ids() const;
    const std::string& path() const noexcept { return file; }

private:
    std::string file;
    std::map<std::string, std::string> digests; // each print's digest text
    std::string damage;                         // why the file cannot be read, when it cannot
};
