#pragma once

// The product engine under a state round trip (tests/support/StateRoundTrip.h): opened over
// a data folder as a host opens it (its initial template loaded), given the state as a host
// gives a chunk on its UI thread, played through its record with noise and one note, saved
// as a host saves its chunk. Needs an EngineHost alive and the UI thread set, as
// EngineFixture has them.

#include "shell/tests/EngineTestSupport.h"

#include "dspblocks/random/RandomSources.h"
#include "dspblocks/random/RandomState.h"
#include "tests/support/StateRoundTrip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace EngineTests {

class EngineRoundTrip : public TestSupport::StateRoundTrip::Engine
{
public:
    /** An engine opened over the data folder, holding base (a state a parameter document applies to) when given. */
    explicit EngineRoundTrip(const std::string& folder, const std::string& base = {})
        : engine_(new TestEngine(folder)), record_(engine_->getAeffect())
    {
        dispatch(record_, effOpen);
        dispatch(record_, effMainsChanged, 0, 1);
        if (!base.empty())
            load(base);
    }

    ~EngineRoundTrip() override
    {
        dispatch(record_, effMainsChanged, 0, 0);
        dispatch(record_, effClose);
    }

    EngineRoundTrip(const EngineRoundTrip&) = delete;
    EngineRoundTrip& operator=(const EngineRoundTrip&) = delete;

    void load(const std::string& state) override
    {
        // Modules that draw random phases or noise draw the same in every engine.
        startRandomSources();
        dispatch(record_, effSetChunk, 0, static_cast<intptr_t>(state.size()), const_cast<char*>(state.data()));
        auto& driver = static_cast<Platform::ManualTimerDriver&>(engine_->getMainTimer().driver());
        driver.tick();
    }

    /** In blocks of 512 frames, the notes sent as a host sends them before a block. */
    std::vector<float> play(int frames) override
    {
        startRandomSources();
        return TestSupport::StateRoundTrip::playInBlocks(
            frames, 512, [&](float** inputs, float** outputs, int firstFrame, int count) {
                if (firstFrame == 0 || (firstFrame < frames / 2 && firstFrame + count >= frames / 2))
                    note(firstFrame == 0 ? 0x90 : 0x80);
                record_->processReplacing(record_, inputs, outputs, count);
            });
    }

    std::string save() override
    {
        void* data = nullptr;
        const auto size = dispatch(record_, effGetChunk, 0, 0, &data);
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

    /** The engine itself, to look at what the state built. */
    Znt::EngineVst& getEngine() const { return *engine_; }

private:
    // The process's shared generator and this thread's, at the same states on every call.
    static void startRandomSources()
    {
        Tamber::randomState.store(Tamber::randomSeed, std::memory_order_relaxed);
        Fenn::Q7M::seedThreadRandom(seed);
    }

    // A note on (0x90) or off (0x80) of middle C at the next block's first frame; the host's
    // events stay alive until that block has been played.
    void note(int status)
    {
        event_ = VstMidiEvent{};
        event_.type = kVstMidiType;
        event_.byteSize = sizeof(VstMidiEvent);
        event_.midiData[0] = static_cast<char>(status);
        event_.midiData[1] = 60;
        event_.midiData[2] = status == 0x90 ? 100 : 0;
        auto* list = reinterpret_cast<VstEvents*>(events_);
        list->numEvents = 1;
        list->events[0] = reinterpret_cast<VstEvent*>(&event_);
        dispatch(record_, effProcessEvents, 0, 0, list);
    }

    static constexpr std::uint32_t seed = 20241u;
    Znt::EngineVst* engine_;
    AEffect* record_;
    VstMidiEvent event_{};
    alignas(VstEvents) unsigned char events_[sizeof(VstEvents)] = {};
};

/**
 * Round trips on fresh engines over the data folder, each holding base first when given, of
 * 32 blocks of 512 frames at 44.1 kHz: a note's attack and release, and a delay's first repeats.
 */
inline TestSupport::StateRoundTrip roundTripsOver(const std::string& folder, const std::string& base = {})
{
    return TestSupport::StateRoundTrip([folder, base] { return std::make_unique<EngineRoundTrip>(folder, base); },
                                       16384);
}

} // namespace EngineTests
