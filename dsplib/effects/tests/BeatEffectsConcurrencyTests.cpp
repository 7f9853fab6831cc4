// The beat effects' data from the user-interface thread (records, step patterns, the
// host's groove) while the audio thread processes: it must reach the steps without a
// race (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/effects/beat/BeatCutter.h"
#include "dsplib/effects/beat/TranceGate.h"

using Fenn::Q7M::BeatCutter;
using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::TranceGate;

namespace {

/** A host that answers 'grve' with a whole groove record. */
class GrooveHost : public Fenn::Q7M::kxDSP_Parent
{
public:
    void* getData(std::uint32_t key, std::size_t* size) override
    {
        // Keys other than 'grve' get the base class's answer, so this host differs from a plain
        // parent in one record only.
        if (key != kxFourCC("grve"))
            return kxDSP_Parent::getData(key, size);
        if (size != nullptr)
            *size = sizeof groove;
        // The effect receives a pointer into this object, not a copy, so the host has to outlive
        // the effect. Nothing writes the array after construction, so reads from either thread
        // cannot race.
        return groove;
    }

private:
    float groove[16] = {0.0f, 0.02f, 0.0f, 0.02f, 0.0f, 0.02f, 0.0f, 0.02f,
                        0.0f, 0.02f, 0.0f, 0.02f, 0.0f, 0.02f, 0.0f, 0.02f};
};

/** Runs process on its own thread, the song position moving, until stopped. */
class AudioThread
{
public:
    // The worker starts inside the initialiser list, which works because it is the last member
    // declared: the buffers and the stop flag exist before its lambda runs. Moving it up would let
    // the thread touch unconstructed members. The effect and the stream are held by reference and
    // must outlive this object.
    AudioThread(Fenn::Q7M::kxDSP& effect, Fenn::Q7M::kxStreamInfo& stream)
        : left(64), right(64), worker([this, &effect, &stream] {
              float* channels[2] = {left.data(), right.data()};
              float phase = 0.0f;
              while (!stop.load())
              {
                  // The effect runs in place, so its output overwrites the buffers and the sine
                  // has to be written afresh for every block.
                  for (int i = 0; i < 64; ++i)
                  {
                      phase += 0.05f;
                      left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = 0.3f * std::sin(phase);
                  }
                  std::uint64_t flags = 0;
                  effect.process(channels, channels, 64, &flags, 0);
                  // Only the worker moves the song position while it runs, and only between
                  // blocks.
                  stream.advance(64);
              }
          })
    {
    }

    // Joining is required: destroying a thread that is still joinable ends the program. It also
    // means that no process call is running once the enclosing scope closes.
    ~AudioThread()
    {
        stop.store(true);
        worker.join();
    }

private:
    std::vector<float> left;
    std::vector<float> right;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// The derived values are refreshed last, after rate, block size and tempo are set. The same
// reference comes back so that the call can sit inside setStreamInfo.
Fenn::Q7M::kxStreamInfo& preparedStream(Fenn::Q7M::kxStreamInfo& stream)
{
    stream.setSampleRate(44100.0f);
    stream.blockSize = 64;
    stream.setTempo(174.0);
    stream.updateDerived();
    return stream;
}

} // namespace

TEST(BeatEffectsConcurrency, TranceGateRecordsEditedOnTheInterfaceThreadReachTheSteps)
{
    Fenn::Q7M::kxStreamInfo stream;
    GrooveHost host;
    TranceGate gate(&host, nullptr);
    gate.setStreamInfo(&preparedStream(stream));
    int accepted = 0;
    {
        // This scope exists for its end, where the audio thread is joined before the counter is
        // read.
        AudioThread audio(gate, stream);
        std::vector<std::uint8_t> record(TranceGate::recordBytes, TranceGate::neutral);
        for (int i = 0; i < 300; ++i)
        {
            record[0] = static_cast<std::uint8_t>(1 + i % 32);
            record[4] = static_cast<std::uint8_t>(i % 150);
            accepted += gate.setData(TranceGate::firstRecordKey + static_cast<std::uint32_t>(i % 32), record.data(),
                                     record.size())
                            ? 1
                            : 0;
            // The counts run from 1 to 40 and only those up to 32 are accepted: seven full rounds
            // give 7 * 32 = 224, and the last 20 passes (1 to 20) bring it to 244.
            const std::uint8_t count = static_cast<std::uint8_t>(1 + i % 40);
            accepted += gate.setData(TranceGate::stepCountKey, &count, 1) ? 1 : 0;
            // An editor changes the current record in place, then says so.
            auto* current = static_cast<std::uint8_t*>(gate.getData(TranceGate::firstEditableRecordKey, nullptr));
            current[2] = static_cast<std::uint8_t>(i % 151);
            accepted += gate.setData(TranceGate::editedKey, nullptr, 0) ? 1 : 0;
            const auto step = *static_cast<std::int32_t*>(gate.getData(TranceGate::currentStepKey, nullptr));
            EXPECT_GE(step, 0);
            EXPECT_LT(step, TranceGate::maxSteps);
            gate.idle();
        }
    }
    // The counter starts at 1 and rises once per accepted call, refused counts leaving it alone: 1
    // + 844 = 845 here.
    EXPECT_EQ(*static_cast<std::int32_t*>(gate.getData(TranceGate::changeCounterKey, nullptr)), 1 + accepted);
    EXPECT_EQ(accepted, 300 + 244 + 300) << "the counts 33 to 40 refused";
}

TEST(BeatEffectsConcurrency, BeatCutterPatternAndGrooveFromTheInterfaceThreadReachTheSteps)
{
    Fenn::Q7M::kxStreamInfo stream;
    GrooveHost host;
    BeatCutter cutter(&host, nullptr);
    cutter.setStreamInfo(&preparedStream(stream));
    cutter.setParameter(BeatCutter::Repeat, 0.8f);
    cutter.setParameter(BeatCutter::Gate, 0.8f);
    {
        AudioThread audio(cutter, stream);
        std::uint8_t pattern[BeatCutter::patternSteps] = {};
        for (int i = 0; i < 300; ++i)
        {
            // Neighbouring steps differ by 16 and every step changes on each pass: step 3 holds 48
            // on the first pass and 49 on the next.
            for (int k = 0; k < BeatCutter::patternSteps; ++k)
                pattern[k] = static_cast<std::uint8_t>((i + k * 16) % 256);
            EXPECT_TRUE(cutter.setData(BeatCutter::patternKey, pattern, sizeof pattern));
            std::size_t size = 0;
            const auto* shown = static_cast<std::uint8_t*>(cutter.getData(BeatCutter::patternKey, &size));
            EXPECT_EQ(size, sizeof pattern);
            // Only this thread writes the pattern, so it must read its own edit back at once,
            // whether or not the audio thread has picked it up yet.
            EXPECT_EQ(shown[3], pattern[3]);
            const auto step = *static_cast<std::int32_t*>(cutter.getData(BeatCutter::stepKey, nullptr));
            EXPECT_GE(step, 0);
            EXPECT_LT(step, 16);
            cutter.idle();
        }
    }
    // The worker has been joined, so this thread may now call process itself.
    const double before = cutter.nextStepTime();
    std::vector<float> left(64), right(64);
    float* channels[2] = {left.data(), right.data()};
    std::uint64_t flags = 0;
    // 200 blocks of 64 samples are about 0.29 s, a little less than one beat at 174 BPM (0.345 s),
    // so a step boundary has to fall within that time.
    for (int i = 0; i < 200; ++i)
    {
        cutter.process(channels, channels, 64, &flags, 0);
        stream.advance(64);
    }
    EXPECT_GT(cutter.nextStepTime(), before) << "the steps go on";
}
