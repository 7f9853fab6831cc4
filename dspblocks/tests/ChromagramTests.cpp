// Pitch classes and the triad templates scored against them.
#include <gtest/gtest.h>

#include <initializer_list>

#include "dspblocks/pitch/Chromagram.h"

using Fenn::Q7M::Chromagram;

namespace {

// Pitch classes count semitones upwards from C, so 11 is B and 2 is D in the G major case below.
constexpr int C = 0, E = 4, G = 7, A = 9;

Chromagram chroma(std::initializer_list<int> classes)
{
    Chromagram c;
    for (int pc : classes)
        c.setValue(pc, 1.0f);
    return c;
}

} // namespace

TEST(Chromagram, FrequenciesFoldOntoTheirPitchClasses)
{
    struct Case
    {
        double hertz;
        int pc;
        const char* reason;
    };
    // The 1.02 factor is about 0.34 of a semitone, under the half where rounding would move on to
    // the next class.
    const Case cases[] = {
        {440.0, A, "A4"},
        {261.63, C, "middle C"},
        {130.81, C, "an octave down"},
        {329.63 * 1.02, E, "a third of a semitone sharp rounds to the note"},
        {70.0, 1, "C#2 at 69.3 Hz is nearest"},
        {7.0, -1, "below 7.5 Hz there is no class"},
        {0.0, -1, "no frequency"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Chromagram::pitchClass(c.hertz), c.pc) << c.reason;
}

TEST(Chromagram, TheTemplatesNameMajorAndMinorTriads)
{
    struct Case
    {
        Chromagram chroma;
        int root;
        bool minor;
        const char* reason;
    };
    // The G major case has its first maximum at class 2, the fifth of the chord, so the root has
    // to be worked out from the template and is not simply the loudest class.
    Case cases[] = {
        {chroma({C, E, G}), C, false, "C major, the root strongest"},
        {chroma({A, C, E}), A, true, "A minor: C is the first of equal maxima, template 4 scores 3"},
        {chroma({}), C, false, "nothing at all: template 0 on class 0"},
        {chroma({G, 11, 2}), G, false, "G major from its root"},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected answer, so a detectChord that left the flag alone
        // would fail.
        bool minor = !c.minor;
        EXPECT_EQ(c.chroma.detectChord(&minor), c.root) << c.reason;
        EXPECT_EQ(minor, c.minor) << c.reason;
        // Without the flag the same root is numbered from A: C gives 3, and A gives (9 + 3) % 12 =
        // 0.
        EXPECT_EQ(c.chroma.detectChord(), (c.root + 3) % 12) << c.reason << ": counted from A without the flag";
    }
    const Chromagram major = chroma({C, E, G});
    EXPECT_FLOAT_EQ(major.templateScore(0), 3.1f);
    const Chromagram minor = chroma({A, C, E});
    EXPECT_FLOAT_EQ(minor.templateScore(4), 3.0f);
}

TEST(Chromagram, NormaliseAndPeaksKeepTheShape)
{
    Chromagram c;
    c.setValue(0, 2.0f);
    c.setValue(1, 4.0f);
    c.setValue(2, 1.0f);
    c.setValue(11, 3.0f);
    // normalise() returns the old maximum and divides by it, leaving 0.5, 1, 0.25 and 0.75 in
    // classes 0, 1, 2 and 11.
    EXPECT_EQ(c.normalise(), 4.0f);
    EXPECT_EQ(c.value(1), 1.0f);
    EXPECT_EQ(c.value(0), 0.5f);
    c.keepPeaks();
    EXPECT_EQ(c.value(1), 1.0f) << "above both neighbours";
    EXPECT_EQ(c.value(0), 0.0f) << "below class 1";
    EXPECT_EQ(c.value(11), 0.75f) << "above class 10 and, round the octave, class 0";

    Chromagram silent;
    // A chromagram of zeros must come back as zeros, not as the result of 0 / 0.
    EXPECT_EQ(silent.normalise(), 0.0f);
    EXPECT_EQ(silent.value(3), 0.0f);
}
