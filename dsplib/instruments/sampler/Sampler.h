#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsplib/patch/samples/SamplePlayer.h"
#include "dsplib/instruments/shared/DetuneSynth.h"
#include "dsplib/instruments/shared/SaturatingLowpass4.h"

namespace Fenn::Q7M {

class Q7ContentManager;
class SampleMap;

/**
    A polyphonic sample-map player on the library's classic instrument base: the map
    is shared content named by a path (text data under the Content index); each note
    plays the sample of the region its key and velocity find, at the pitch the key
    sets against the region's root, through a four-stage low-pass with saturating
    resonance per channel. The base supplies the notes, envelopes, LFOs, the matrix
    (with a "Detune" destination that feeds nothing audible) and the 192 common
    parameters after the three of its own.

    Threads: setData and getData of Content on the host's thread, everything else on the
    patch's audio thread. The current map is published by atomic exchange; a replaced
    map waits in a fixed single-producer queue until no voice plays it, and the audio
    thread then gives its reference back (the content manager frees it in its idle).
*/
class Sampler : public DetuneSynth
{
public:
    /** The map's path, as text data under this key (Detune, Shape and Sub are kept but
        change nothing audible). */
    static constexpr std::int32_t Content = OwnEntryAfterCommon;

    /** Replaced maps that may wait for their last voice at once; a further replacement is refused. */
    static constexpr std::uint32_t retiredMapCapacity = 16;

    struct Voice : DetuneSynth::Voice
    {
        const SampleMap* map = nullptr; ///< the map the note started with; none when no region was found
        SamplePlayer player;
        SaturatingLowpass4 filterLeft;
        SaturatingLowpass4 filterRight;
        SaturatingLowpass4::Coefficients coefficients;
        bool finished = false; ///< the player reached the end of a sample without loop
    };

    Sampler(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Sampler() override;

    /**
        Content (key 195): loads the map of a non-empty text path as shared content and
        makes it current; a path equal to the current map's answers true at once. False
        for an empty text, a path that does not load as a map, a sampler outside a patch,
        or a full queue of replaced maps; the current map then stays. Other keys go to
        the base.
    */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Content: the current map's name, its terminator counted in the size. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Gives back one replaced map no voice plays, runs the base's control smoothing,
        then renders every voice at the offset; ended voices go back to the pool. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Without a map no voice is taken; a note outside every region takes a voice that
        ends at its first block. */
    void startNote(const Q7MidiRecord& record, bool glide) override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    /** The map new notes play (host thread). */
    const SampleMap* getCurrentMap() const noexcept { return sampleMap.load(std::memory_order_acquire); }

private:
    /**
        Replaced maps from the host's thread (the one producer) to the audio thread (the
        one consumer), without locks or allocation: the producer fills a slot before it
        publishes the write index, the consumer empties it before it publishes the read
        index. Holds capacity maps.
    */
    class RetiredMaps
    {
    public:
        ~RetiredMaps();
        /** Producer: whether one more map fits. */
        bool hasRoom() const noexcept;
        /** Producer: queues map with the reference it holds; false when full. */
        bool push(SampleMap* map) noexcept;
        /** Consumer: the oldest map, or none. */
        SampleMap* front() const noexcept;
        /** Consumer: drops the oldest map from the queue (its reference is the caller's). */
        void pop() noexcept;

    private:
        static constexpr std::uint32_t slots = retiredMapCapacity + 1;
        SampleMap* maps[slots] = {};
        std::atomic<std::uint32_t> write{0};
        std::atomic<std::uint32_t> read{0};
    };

    bool renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept;
    bool setMapPath(const char* text, std::size_t length);

    Q7ContentManager* contentManager = nullptr;
    std::unique_ptr<char[]> mapPath; ///< the path of the current map as requested (host thread)
    std::atomic<SampleMap*> sampleMap{nullptr};
    RetiredMaps retiredMaps;
};

} // namespace Fenn::Q7M
