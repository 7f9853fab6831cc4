#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;

// The audio thread renders the exclusive solo layer while the UI thread deletes it:
// the solo pointer is taken away, and its readers awaited, before the layer goes.
TEST_F(InstrumentFixture, DeletingTheSoloLayerWhileAnotherThreadRendersItIsClean)
{
    instrument->makePrimary(true);
    std::atomic<bool> running{true};
    std::atomic<int> renders{0};
    std::thread audio([&] {
        std::vector<float> left(32), right(32);
        float* outputs[2] = {left.data(), right.data()};
        while (running.load())
        {
            if (!instrument->enterProcessingBlock())
            {
                instrument->leaveProcessingBlock();
                continue;
            }
            {
                Znt::ZntInstrument::SoloLayerReader solo(*instrument);
                if (ZntLayer* layer = solo.get())
                {
                    const int count = renders.fetch_add(1);
                    if (count % 4 == 0)
                        layer->noteOn(0, 60 + count % 12, 100);
                    layer->renderAccumulating(nullptr, outputs, 0, 32);
                }
            }
            instrument->leaveProcessingBlock();
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        const std::string uid = "Solo" + std::to_string(round);
        ZntLayer* layer = makeSoundingLayer(uid);
        layer->setParameter(ZntLayer::Solo, 1.0f);
        while (renders.load() < round + 1)
            std::this_thread::yield();
        hub.removeModuleRequested.fire(uid);
        EXPECT_EQ(instrument->getSoloLayer(), nullptr);
    }
    running.store(false);
    audio.join();
    instrument->makePrimary(false);
}
