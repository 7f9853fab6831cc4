#pragma once

// What an engine plays is what it saves: a fresh engine takes a state, plays a fixed
// input and saves (the first save); another fresh engine takes that save, plays the same
// input and saves again (the second). Both saves are the same text and both sounds the
// same to the bit. A state the engine refuses is kept and given back as it came, and
// both engines then play what they played before it. For the tests of whole states,
// whatever engine they drive (the instrument on a test project, the product engine
// through its host record).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

class StateRoundTrip
{
public:
    // An engine under the round trip, made fresh for each load.
    class Engine
    {
    public:
        virtual ~Engine() = default;
        /** Takes a state as its host or its loader gives it. */
        virtual void load(const std::string& state) = 0;
        /**
         * Plays frames frames from where the load left it, interleaved left and right: the
         * input of playInBlocks and middle C held over the first half, with any random source
         * at the same start on every call, so that two engines holding the same state give
         * the same samples.
         */
        virtual std::vector<float> play(int frames) = 0;
        /** The state it saves now. */
        virtual std::string save() = 0;
    };

    using FreshEngine = std::function<std::unique_ptr<Engine>()>;

    /** Round trips on engines made by fresh, each playing frames frames. */
    StateRoundTrip(FreshEngine fresh, int frames);

    /** Loaded, played and saved; the save loaded again, played and saved again: the saves and the sounds the same. */
    ::testing::AssertionResult playsWhatItSaves(const std::string& state) const;

    /** One block: two input and two output channels, the frame it starts at and its length. */
    using BlockProcess = std::function<void(float** inputs, float** outputs, int firstFrame, int frames)>;

    /**
     * What an engine plays of frames frames in blocks of block: each block's input noise at
     * -12 dBFS (the same at a frame on every call), its outputs zeroed, then process, and what
     * it wrote, interleaved left and right.
     */
    static std::vector<float> playInBlocks(int frames, int block, const BlockProcess& process);

private:
    FreshEngine fresh_;
    int frames_;
};

} // namespace TestSupport
