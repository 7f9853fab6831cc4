#pragma once

#include "tests/prints/ModulePrints.h"

#include <string>

/**
 * A folder of committed print digests, one file per print ("<file stem>.txt"): checks a
 * print against its digest and writes digests anew.
 *
 * Threads: the caller's (the renders share the seeded random sources).
 */
class DigestFolder
{
public:
    explicit DigestFolder(std::string path) : folder(std::move(path)) {}

    /** How a print compares with its digest. */
    struct Check
    {
        enum Outcome
        {
            Same,      // the digest's text again
            Within,    // within PrintDigest::soundTolerance
            Unstable,  // two renders in one run differ: reported, not compared
            Missing,   // no digest yet
            Differs,   // beyond the tolerance, or a digest that cannot be read
        };
        Outcome outcome = Missing;
        /** What to tell: the differences, or how to record a missing digest. */
        std::string report;

        bool passed() const noexcept { return outcome == Same || outcome == Within || outcome == Unstable; }
    };

    /** Renders the print (twice when the first differs from its digest) and compares it with its digest. */
    Check check(const ModulePrints::Print& print) const;

    /** Renders the print twice and writes its digest (through a temporary file); false with why in error. */
    bool write(const ModulePrints::Print& print, bool& stable, std::string& error) const;

    /** The digest file of a print's identifier. */
    std::string pathOf(const std::string& id) const;
    const std::string& path() const noexcept { return folder; }

private:
    std::string folder;
};
