#pragma once

#include "engine/modules/tests/EffectRackFixture.h"

#include "framework/modulation/ProcessingSuspendGate.h"
#include "modules/effects/EffectCreators.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace EffectTests {

// The engine effects made by identifier in an effects stack of a stand-in
// instrument, as a layer or the instrument holds them.
class EffectsFixture : public EffectRackFixture
{
protected:
    void SetUp() override
    {
        EffectRackFixture::SetUp();
        Znt::registerEffectCreators(*Znt::PluginFactory::getInstance());
    }
};

// An instrument whose pauses hold a real audio thread off, as the instrument's do:
// the audio thread of a concurrency test enters each block through the gate.
class GatedInstrument : public Znt::Testing::TestInstrument
{
public:
    using Znt::Testing::TestInstrument::TestInstrument;
    void suspendProcessing() noexcept override { gate.suspend(); }
    void resumeProcessing() noexcept override { gate.resume(); }

    Tamber::ProcessingSuspendGate gate;
};

// A module on an instrument whose pauses hold a real audio thread off; the audio
// thread runs blocks (through the gate) while the test, on the UI thread, reads states.
class GatedAudioFixture : public EffectsFixture
{
protected:
    void TearDown() override
    {
        stopAudio();
        EffectsFixture::TearDown();
    }

    /** A module of the gated instrument, started, with its voices built at a level (1: global). */
    template <class T>
    Znt::Testing::Owned<T> make(const std::string& name, int level)
    {
        Znt::Testing::Owned<T> module(new T(&gated, name));
        module->setInstrument(&gated);
        module->start();
        module->setProcessingLevel(static_cast<std::uint8_t>(level));
        module->rebuildVoices(false, true);
        return module;
    }

    /** Runs block (with its number) on the audio thread, one gated block after another. */
    void startAudio(std::function<void(int)> block)
    {
        audio = std::thread([this, block] {
            int n = 0;
            while (!done.load())
            {
                if (!gated.gate.tryEnterBlock())
                    continue;
                block(n++);
                gated.gate.leaveBlock();
                blocks.fetch_add(1);
            }
        });
    }

    void stopAudio()
    {
        done.store(true);
        if (audio.joinable())
            audio.join();
    }

    /** Waits until the audio thread has run two more blocks. */
    void letTwoBlocksRun()
    {
        const int seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }

    GatedInstrument gated{&hub, &project};
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio;
};

/** n samples of uniform noise in -amplitude..amplitude, the same for a seed. */
inline std::vector<float> uniformNoise(std::size_t n, unsigned seed, float amplitude)
{
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = uniform(random);
    return v;
}

/** A sine of amplitude a at hz (44.1 kHz) from sample start on. */
inline void fillSine(Stereo& io, int start, double hz, float a = 0.5f)
{
    for (std::size_t i = 0; i < io.left.size(); ++i)
        io.left[i] = io.right[i] = static_cast<float>(
            a * std::sin(2.0 * pi * hz * static_cast<double>(start + static_cast<int>(i)) / 44100.0));
}

} // namespace EffectTests
