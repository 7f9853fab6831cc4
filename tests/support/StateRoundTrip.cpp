/*
 * Runs a state through two engines in turn, the second loading what the first saved, and compares
 * the saved texts and the sounds bit for bit. An engine's play() can be built on playInBlocks,
 * whose input is computed from frame and channel alone and is therefore identical in both passes.
 * When a comparison fails, the two describing helpers turn the mismatch into a message with its
 * place and size.
 */
#include "tests/support/StateRoundTrip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <utility>

namespace TestSupport {

namespace {

// Where two saves part, with a little of each around it.
std::string whereTextsDiffer(const std::string& first, const std::string& second)
{
    // Given both ends, mismatch stops at the shorter text, so if one save is a prefix of the other
    // the offset is the shorter length.
    const auto [at, unused] = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    const std::size_t offset = static_cast<std::size_t>(at - first.begin());
    // Offset 100 shows bytes from 60 on; offset 10 starts at 0, as the unsigned subtraction would
    // wrap.
    const std::size_t from = offset > 40 ? offset - 40 : 0;
    std::ostringstream out;
    out << "the saves part at byte " << offset << " (of " << first.size() << " and " << second.size()
        << "):\n  first:  " << first.substr(from, 120) << "\n  second: " << second.substr(from, 120);
    return out.str();
}

double peakDb(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const float sample : samples)
        peak = std::max(peak, std::abs(sample));
    // Silence reads as -999 instead of the minus infinity log10 gives for 0; a peak of 0.25 reads
    // about -12.04.
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -999.0;
}

// The input: a hash of the sample's place, so that no state is carried between blocks or engines.
float noiseAt(int frame, int channel) noexcept
{
    // Gives left and right of a frame neighbouring numbers before the constant is added: frame 3
    // yields 6 and 7.
    std::uint32_t x = static_cast<std::uint32_t>(frame) * 2u + static_cast<std::uint32_t>(channel & 1) + 0x9e3779b9u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    // The top 24 bits fit a float exactly and scale to -1 up to just under 1, then to a quarter of
    // that; x = 0x80000000 gives 0.
    return (static_cast<float>(x >> 8) * 0x1p-23f - 1.0f) * 0.25f;
}

bool sameBits(float a, float b)
{
    // Comparing with == would take 0.0 and -0.0 as equal and a NaN as different from itself.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Where two sounds part, and how far apart they are.
std::string whereSoundsDiffer(const std::vector<float>& first, const std::vector<float>& second)
{
    std::ostringstream out;
    if (first.size() != second.size())
    {
        out << "the sounds have " << first.size() << " and " << second.size() << " samples";
        return out.str();
    }
    // For equal lengths the caller must pass sounds that differ somewhere: otherwise firstAt stays
    // at size() and the reads in the message run past the end.
    std::size_t firstAt = first.size();
    std::size_t count = 0;
    double largest = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (!sameBits(first[i], second[i]))
        {
            firstAt = std::min(firstAt, i);
            ++count;
            largest = std::max(largest, std::abs(static_cast<double>(first[i]) - static_cast<double>(second[i])));
        }
    out << count << " of " << first.size() << " samples differ, the first at sample " << firstAt << " ("
        << first[firstAt] << " then " << second[firstAt] << "), by up to " << largest << "; peaks " << peakDb(first)
        << " dBFS then " << peakDb(second) << " dBFS";
    return out.str();
}

} // namespace

// block must be above zero or the loop never advances. The last block may be short: 1000 frames in
// blocks of 512 run as 512 and 488.
std::vector<float> StateRoundTrip::playInBlocks(int frames, int block, const BlockProcess& process)
{
    const auto size = static_cast<std::size_t>(block);
    std::vector<float> inLeft(size), inRight(size), outLeft(size), outRight(size);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    std::vector<float> heard;
    heard.reserve(static_cast<std::size_t>(frames) * 2);
    for (int done = 0; done < frames; done += block)
    {
        const int count = std::min(block, frames - done);
        for (int i = 0; i < count; ++i)
        {
            inLeft[static_cast<std::size_t>(i)] = noiseAt(done + i, 0);
            inRight[static_cast<std::size_t>(i)] = noiseAt(done + i, 1);
        }
        // Cleared each time, so a process that adds to its outputs does not pile onto the previous
        // block.
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        process(inputs, outputs, done, count);
        for (int i = 0; i < count; ++i)
        {
            heard.push_back(outLeft[static_cast<std::size_t>(i)]);
            heard.push_back(outRight[static_cast<std::size_t>(i)]);
        }
    }
    return heard;
}

StateRoundTrip::StateRoundTrip(FreshEngine fresh, int frames) : fresh_(std::move(fresh)), frames_(frames) {}

::testing::AssertionResult StateRoundTrip::playsWhatItSaves(const std::string& state) const
{
    // A fresh engine takes given, plays into sound, and answers what it saves.
    const auto pass = [this](const std::string& given, std::vector<float>& sound) {
        // The engine dies with this call, so only the returned text links the passes. Saving comes
        // after playing, so a state changed by playing shows up in the save.
        const std::unique_ptr<Engine> engine = fresh_();
        engine->load(given);
        sound = engine->play(frames_);
        return engine->save();
    };
    std::vector<float> firstSound;
    const std::string firstSave = pass(state, firstSound);
    std::vector<float> secondSound;
    const std::string secondSave = pass(firstSave, secondSound);

    // Sizes are compared first because this form of equal reads as many samples from the second
    // sound as the first one holds.
    const bool sameSound = firstSound.size() == secondSound.size() &&
                           std::equal(firstSound.begin(), firstSound.end(), secondSound.begin(), sameBits);
    if (firstSave == secondSave && sameSound)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    if (!sameSound)
        failure << "the state saved plays otherwise than the state loaded: "
                << whereSoundsDiffer(firstSound, secondSound) << "\n";
    if (firstSave != secondSave)
        failure << "the state saved saves otherwise once loaded: " << whereTextsDiffer(firstSave, secondSave);
    return failure;
}

} // namespace TestSupport
