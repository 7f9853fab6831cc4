/*
 * Turns the held notes into a triad index that outlasts them. The note handlers let the base class
 * change its note list and then call update, which folds the notes into twelve pitch classes,
 * thins crowded sets, looks the shape up in a pattern table and decides whether the result
 * replaces the stored chord. Adopting a chord writes type, root and index together, while
 * confirming refreshes only remembered_, the set that later subsets are measured against. Type and
 * root can be reset without the index, so name goes on giving the last triad.
 */
#include "dsplib/effects/vocal/CurrentOrLastTriad.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace Fenn::Q7M {

namespace {

// Ordered by 3 x root + quality, the index update computes: F (class 8) major is 24. An entry too
// few would leave a null pointer at the end, which name would pass to strlen.
constexpr const char* triadNames[CurrentOrLastTriad::numTriads] = {
    "A-Maj",  "A-min",  "A-sus4",  "Bb-Maj", "Bb-min", "Bb-sus4", "B-Maj",  "B-min",  "B-sus4",
    "C-Maj",  "C-min",  "C-sus4",  "Db-Maj", "Db-min", "Db-sus4", "D-Maj",  "D-min",  "D-sus4",
    "Eb-Maj", "Eb-min", "Eb-sus4", "E-Maj",  "E-min",  "E-sus4",  "F-Maj",  "F-min",  "F-sus4",
    "Gb-Maj", "Gb-min", "Gb-sus4", "G-Maj",  "G-min",  "G-sus4",  "Ab-Maj", "Ab-min", "Ab-sus4",
};

using Type = CurrentOrLastTriad::ChordType;

// A set of pitch classes shifted down to its lowest class (bit i for lowest + i),
// the chord it names and where its root lies above the lowest class.
struct Pattern
{
    std::uint16_t classes;
    Type type;
    int rootOffset;
};

// One bit per class: bits({0, 4, 7}) is 1 + 16 + 128 = 145.
constexpr std::uint16_t bits(std::initializer_list<int> classes)
{
    std::uint16_t mask = 0;
    for (int c : classes)
        mask = static_cast<std::uint16_t>(mask | (1u << c));
    return mask;
}

// Shapes are measured from the lowest class present, so an inversion needs its own row: F major
// arrives as A, C, F = {0, 3, 8} with its root 8 above A, and C, D, G reads as G-sus4 through {0,
// 2, 7}. Diminished and augmented triads have no row and leave the last triad standing.
constexpr Pattern patterns[] = {
    {bits({0}), Type::SingleNote, 0},
    {bits({0, 3}), Type::MinorThird, 0},
    {bits({0, 4}), Type::MajorThird, 0},
    {bits({0, 5}), Type::Fifth, 5},
    {bits({0, 7}), Type::Fifth, 0},
    {bits({0, 8}), Type::MajorThird, 8},
    {bits({0, 9}), Type::MinorThird, 9},
    {bits({0, 2, 7}), Type::SuspendedFourth, 7},
    {bits({0, 3, 7}), Type::MinorTriad, 0},
    {bits({0, 4, 7}), Type::MajorTriad, 0},
    {bits({0, 5, 7}), Type::SuspendedFourth, 0},
    {bits({0, 3, 8}), Type::MajorTriad, 8},
    {bits({0, 5, 8}), Type::MinorTriad, 5},
    {bits({0, 4, 9}), Type::MinorTriad, 9},
    {bits({0, 5, 9}), Type::MajorTriad, 5},
    {bits({0, 5, 10}), Type::SuspendedFourth, 5},
    {bits({0, 1, 5, 8}), Type::MajorSeventh, 1},
    {bits({0, 3, 5, 8}), Type::MinorSeventh, 5},
    {bits({0, 3, 6, 8}), Type::DominantSeventh, 8},
    {bits({0, 3, 7, 8}), Type::MajorSeventh, 8},
    {bits({0, 2, 5, 9}), Type::MinorSeventh, 2},
    {bits({0, 3, 5, 9}), Type::DominantSeventh, 5},
    {bits({0, 4, 5, 9}), Type::MajorSeventh, 5},
    {bits({0, 2, 6, 9}), Type::DominantSeventh, 2},
    {bits({0, 4, 7, 9}), Type::MinorSeventh, 9},
    {bits({0, 3, 7, 10}), Type::MinorSeventh, 0},
    {bits({0, 4, 7, 10}), Type::DominantSeventh, 0},
    {bits({0, 4, 7, 11}), Type::MajorSeventh, 0},
};

// How badly a class clashes with another at a circular distance of 0..6 semitones.
constexpr float clashWeights[7] = {0.0f, 5.0f, 4.0f, 1.5f, 1.5f, 0.1f, 8.0f};

// Types of one family on one root do not override each other; -1: no family.
int familyOf(int type) noexcept
{
    switch (type)
    {
    case Type::MajorThird:
    case Type::MajorTriad: return 0;
    case Type::MinorThird:
    case Type::MinorTriad: return 1;
    case Type::SuspendedFourth: return 2;
    case Type::MinorSeventh: return 3;
    case Type::DominantSeventh: return 4;
    case Type::MajorSeventh: return 5;
    default: return -1;
    }
}

// The shorter way round the octave: classes 0 and 11 are 1 apart, not 11.
int circularDistance(int a, int b) noexcept
{
    const int d = a > b ? a - b : b - a;
    return std::min(d, CurrentOrLastTriad::numClasses - d);
}

} // namespace

const char* CurrentOrLastTriad::triadName(int index) noexcept
{
    return index >= 0 && index < numTriads ? triadNames[index] : "";
}

bool CurrentOrLastTriad::minorThirdMoreRecent(int root, const float* recency) noexcept
{
    return recency[(root + 3) % numClasses] > recency[(root + 4) % numClasses];
}

int CurrentOrLastTriad::qualityOf(int type, int root) const noexcept
{
    switch (type)
    {
    case Type::MajorThird:
    case Type::MajorTriad:
    case Type::DominantSeventh:
    case Type::MajorSeventh: return 0;
    case Type::MinorThird:
    case Type::MinorTriad:
    case Type::MinorSeventh: return 1;
    case Type::SuspendedFourth: return 2;
    // A bare fifth holds no third, so the third heard last decides; a tie gives major.
    default: return minorThirdMoreRecent(root, recency_) ? 1 : 0;
    }
}

int CurrentOrLastTriad::indexFromStoredChord() const noexcept
{
    return 3 * chordRoot_ + qualityOf(chordType_, chordRoot_);
}

int CurrentOrLastTriad::name(char* buffer, std::size_t size) const noexcept
{
    if (buffer != nullptr && size > 0)
    {
        const char* text = triadName(triadIndex_);
        // One byte is kept for the terminator, so a short buffer gets a truncated name that is
        // still terminated.
        const std::size_t n = std::min(std::strlen(text), size - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
    }
    return triadIndex_;
}

void CurrentOrLastTriad::noteOn(int note) noexcept
{
    HeldNotes::noteOn(note);
    update();
}

void CurrentOrLastTriad::noteOff(int note) noexcept
{
    HeldNotes::noteOff(note);
    update();
}

void CurrentOrLastTriad::clear() noexcept
{
    HeldNotes::clear();
    // With no notes held, update only ages recency_ and returns, so the last triad survives a
    // clear.
    update();
}

void CurrentOrLastTriad::update() noexcept
{
    bool present[numClasses] = {};
    int counts[numClasses] = {};
    for (int i = 0; i < length_; ++i)
    {
        // Note 60 gives 63 % 12 = 3, which is C; octave doublings share a class and raise its
        // count.
        const int c = (notes_[i] + 3) % numClasses;
        present[c] = true;
        ++counts[c];
    }
    int n = static_cast<int>(std::count(present, present + numClasses, true));

    if (n > 6)
    {
        // More than six classes reset type and root but leave triadIndex_, recency_ and
        // remembered_ as they were.
        chordType_ = Type::NoChord;
        chordRoot_ = 0;
        return;
    }

    if (n >= 5)
    {
        // Drop the classes that clash most with the others until three remain.
        float scores[numClasses] = {};
        // A class is scored by how often the others sound, not by its own count. For C, D, E, G, B
        // played once each, C scores 10.6 and D 9.6, so both go and E-min remains.
        for (int j = 0; j < numClasses; ++j)
            for (int k = 0; k < numClasses; ++k)
                if (present[j] && present[k] && k != j)
                    scores[j] += static_cast<float>(counts[k]) * clashWeights[circularDistance(j, k)];
        // The scores are not worked out again after a removal, and n stays fixed here because it
        // bounds the loop.
        for (int removal = 0; removal < n - 3; ++removal)
        {
            int worst = -1;
            for (int j = 0; j < numClasses; ++j)
                if (present[j] && (worst < 0 || scores[j] > scores[worst]))
                    worst = j;
            present[worst] = false;
        }
        n = 3;
    }

    int newType = Type::NoChord;
    int newRoot = 0;
    if (n > 0)
    {
        const int lowest = static_cast<int>(std::find(present, present + numClasses, true) - present);
        std::uint16_t shape = 0;
        // Rotating the set to its lowest class makes bit 0 always set and the lookup independent
        // of transposition.
        for (int i = 0; i < numClasses; ++i)
            if (present[(lowest + i) % numClasses])
                shape = static_cast<std::uint16_t>(shape | (1u << i));
        for (const auto& p : patterns)
            if (p.classes == shape)
            {
                newType = p.type;
                newRoot = (lowest + p.rootOffset) % numClasses;
                break;
            }
    }

    // This runs before any adopt, since qualityOf reads recency_ to settle a fifth. Classes
    // dropped above age like silent ones.
    for (int c = 0; c < numClasses; ++c)
        recency_[c] = present[c] ? 1.0f : recency_[c] * 0.99f;

    auto confirm = [&] { std::copy_n(present, numClasses, remembered_); };
    auto adopt = [&] {
        chordType_ = newType;
        chordRoot_ = newRoot;
        triadIndex_ = 3 * newRoot + qualityOf(newType, newRoot);
        confirm();
    };

    const bool sameRoot = newRoot == chordRoot_;
    const bool sure = sameRoot && n >= 3;
    if (sure && newType < Type::Fifth)
    {
        if (newType == chordType_)
            confirm();
        return;
    }
    // Fewer than three classes, or another root, must bring at least one class that the confirming
    // set lacked. After C, E, G, releasing C leaves E and G, a minor third on E, yet C-Maj stays.
    if (!sure)
    {
        if (newType < Type::Fifth)
            return;
        bool subset = true;
        for (int c = 0; c < numClasses; ++c)
            subset = subset && (!present[c] || remembered_[c]);
        if (subset)
            return;
    }
    if (newType == chordType_)
    {
        if (!sameRoot)
            adopt();
        else if (sure)
            confirm();
        return;
    }
    // On an unchanged root only a type from another family replaces the chord, and a bare fifth or
    // a major seventh never does; three or more classes still become the new confirming set.
    if (!sameRoot)
        adopt();
    else if (newType >= Type::MajorThird && newType <= Type::DominantSeventh &&
             familyOf(newType) != familyOf(chordType_))
        adopt();
    else if (n >= 3)
        confirm();
}

} // namespace Fenn::Q7M
