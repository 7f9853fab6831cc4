// Audio blocks through the engine: what reaches the host and what the block costs.

#include "shell/tests/EngineTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace EngineTests;

// A preset with a layer, an LFO and a delay besides the gain: something for notes
// and modulation to do in every block.
const char* busyPreset =
    R"({"path":"@ZntInstrument","uid":"@ZnInstrument","layers":[{"path":"@ZntLayer","uid":"Lead"}],)"
    R"("mods":[{"path":"lLFX","uid":"Wobble"}],)"
    R"("fxs":{"a":[{"path":"@Gain","uid":"Gain"},{"path":"@Delay","uid":"Echo"}]}})";

// A host's MIDI for one block: a note on and a note off.
struct TwoNotes
{
    VstMidiEvent on{};
    VstMidiEvent off{};
    VstEvents* list = nullptr;
    alignas(VstEvents) unsigned char storage[sizeof(VstEvents)] = {};

    TwoNotes(int note, int frames)
    {
        for (VstMidiEvent* event : {&on, &off})
        {
            event->type = kVstMidiType;
            event->byteSize = sizeof(VstMidiEvent);
        }
        on.midiData[0] = static_cast<char>(0x90);
        on.midiData[1] = static_cast<char>(note);
        on.midiData[2] = 100;
        off.midiData[0] = static_cast<char>(0x80);
        off.midiData[1] = static_cast<char>(note);
        off.deltaFrames = frames - 1;
        list = reinterpret_cast<VstEvents*>(storage);
        list->numEvents = 2;
        list->events[0] = reinterpret_cast<VstEvent*>(&on);
        list->events[1] = reinterpret_cast<VstEvent*>(&off);
    }
};

TEST_F(EngineFixture, ABlockAllocatesNothingOnceWarm)
{
    makeEngine();
    dispatch(record, effMainsChanged, 0, 1);
    ASSERT_EQ(setChunk(busyPreset), 0);
    ASSERT_NE(engine->getModule("Echo"), nullptr);
    run("plugin.wantParametersNotifications = true; plugin.whenParameterChanged = function () {};");

    std::vector<float> inLeft(512, 0.25f);
    std::vector<float> inRight(512, -0.25f);
    std::vector<float> outLeft(512);
    std::vector<float> outRight(512);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    auto block = [&](int index, int frames) {
        TwoNotes notes(48 + index % 24, frames);
        dispatch(record, effProcessEvents, 0, 0, notes.list);
        record->setParameter(record, MixParameter, static_cast<float>(index % 10) / 10.0f);
        record->processReplacing(record, inputs, outputs, frames);
    };
    for (int i = 0; i < 20; ++i)
        block(i, 512);

    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
        block(i, 1 + (i * 37) % 512);
    EXPECT_EQ(counter.allocations(), 0u);
    for (float sample : outLeft)
        ASSERT_TRUE(std::isfinite(sample));
}

TEST_F(EngineFixture, AnEffectPassesTheInputThroughItsChain)
{
    makeEngine();
    dispatch(record, effMainsChanged, 0, 1);
    std::vector<float> inLeft(256, 0.5f);
    std::vector<float> inRight(256, -0.5f);
    std::vector<float> outLeft(256, 9.0f);
    std::vector<float> outRight(256, 9.0f);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    for (int i = 0; i < 4; ++i)
        record->processReplacing(record, inputs, outputs, 256);
    EXPECT_NE(outLeft[255], 9.0f) << "the engine wrote the block";
    EXPECT_GT(std::abs(outLeft[255]), 0.0f) << "the input reached the output";
}

TEST_F(EngineFixture, ScriptMidiReachesTheHostWithTheNextBlock)
{
    makeEngine();
    dispatch(record, effMainsChanged, 0, 1);
    engine->getPluginEvents()->sendNoteOn.fire(60, 100, 0, true);
    processBlock(64);
    const auto sent = host.midiSoFar();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 0x90);
    EXPECT_EQ(sent[0][1], 60);
    EXPECT_EQ(sent[0][2], 100);
}

// An echo that rings on after its input: what a block out of bounds must not leave behind.
const char* echoPreset =
    R"({"path":"@ZntInstrument","uid":"@ZnInstrument","layers":[{"path":"@ZntLayer","uid":"Lead"}],)"
    R"("mods":[{"path":"lLFX","uid":"Wobble"}],)"
    R"("fxs":{"a":[{"path":"@Gain","uid":"Gain"},{"path":"@Delay","uid":"Echo","parameters":["-","-","-",0.5]}]}})";

TEST_F(EngineFixture, ABadSampleUpstreamLeavesNothingBehindAndTheNextBlocksSound)
{
    struct Case
    {
        const char* name;
        float sample;
        bool silenced; // the block holding it goes to the host as silence
    };
    const Case cases[] = {
        {"a NaN", std::numeric_limits<float>::quiet_NaN(), false},
        {"+inf", std::numeric_limits<float>::infinity(), false},
        {"-inf", -std::numeric_limits<float>::infinity(), false},
        {"1e30, finite: the block's output is beyond +100 dBFS", 1.0e30f, true},
    };
    std::vector<float> inLeft(256), inRight(256), outLeft(256), outRight(256);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    std::minstd_rand random(3);
    const auto block = [&](bool noise) {
        std::uniform_real_distribution<float> white(-0.5f, 0.5f);
        for (std::size_t i = 0; i < inLeft.size(); ++i)
        {
            inLeft[i] = noise ? white(random) : 0.0f;
            inRight[i] = noise ? white(random) : 0.0f;
        }
        record->processReplacing(record, inputs, outputs, 256);
    };
    const auto peak = [&] {
        float most = 0.0f;
        for (const std::vector<float>* channel : {&outLeft, &outRight})
            for (float x : *channel)
                most = std::isfinite(most) && std::isfinite(x) ? std::max(most, std::abs(x)) : x;
        return most;
    };
    // A fresh engine with the echo, played longer than the echo's time: its line holds the noise.
    const auto echoesNoise = [&] {
        makeEngine();
        dispatch(record, effSetBlockSize, 0, 256);
        dispatch(record, effMainsChanged, 0, 1);
        if (setChunk(echoPreset) != 0)
            return false;
        for (int i = 0; i < 200; ++i)
            block(true);
        return true;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(echoesNoise());
        inLeft[100] = c.sample;
        {
            TestSupport::AllocationCounter counter;
            record->processReplacing(record, inputs, outputs, 256);
            EXPECT_EQ(counter.allocations(), 0u) << "the block and the clearing allocate nothing";
        }
        if (c.silenced)
        {
            EXPECT_EQ(peak(), 0.0f) << "the block went as silence";
            // The echo's line was cleared with every other sound: silence in, silence out.
            block(false);
            EXPECT_EQ(peak(), 0.0f) << "no echo of what came before";
        }
        for (int i = 0; i < 40; ++i)
        {
            block(true);
            const float level = peak();
            ASSERT_TRUE(std::isfinite(level) && level > 0.01f && level <= 1.0e5f) << "block " << i << ": " << level;
        }
    }
    // Without a bad block, the echo rings on after its input.
    ASSERT_TRUE(echoesNoise());
    block(false);
    EXPECT_GT(peak(), 0.01f) << "the preset's echo";
}

} // namespace

TEST_F(EngineFixture, AfterAResetWhatAnLfoMadeOfAModuleBeforeIsGone)
{
    // An LFO drives a module through a link; two histories of different lengths leave the
    // LFO at two phases when the reset comes. After it (the host's, or the clear that
    // follows a block out of bounds) the engine plays the same: the module starts from
    // its own values, as a fresh one does, and the LFO, started anew, modulates it from
    // the next pass on.
    struct Target
    {
        const char* what;
        int parameter;
    };
    const Target targets[] = {
        {"the gain's \"Gain\": the gain glides from the value its voice holds", Znt::GainEffect::Gain},
        {"the gain's \"Bypass\": the link switches the whole module", Znt::ZntPlugin::Bypass},
    };
    struct Reset
    {
        const char* what;
        bool host;
    };
    const Reset resets[] = {
        {"the host's reset", true},
        {"the clear after a block out of bounds (1e30 in)", false},
    };
    // The LFO's "Speed" at 0.8: a cycle lasts some 21 blocks of 256 frames.
    const auto presetFor = [](int parameter) {
        return R"({"path":"@ZntInstrument","uid":"@ZnInstrument","mods":[{"path":"lLFX","uid":"Wobble",)"
               R"("parameters":["-","-","-","-","-","-","-","-","-","-",0.8],"links":)"
               R"([{"uid":"Gain","p":)" +
               std::to_string(parameter) +
               R"(,"s":0,"k":1.0,"t":0,"m":0.0,"M":1.0,"e":true}]}],)"
               R"("fxs":{"a":[{"path":"@Gain","uid":"Gain","parameters":["-","-","-","-","-",0.25]}]}})";
    };
    std::vector<float> inLeft(256), inRight(256), outLeft(256), outRight(256);
    float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    const auto block = [&](float first) {
        std::fill(inLeft.begin(), inLeft.end(), 0.25f);
        std::fill(inRight.begin(), inRight.end(), -0.25f);
        inLeft[0] = first;
        record->processReplacing(record, inputs, outputs, 256);
    };
    for (const Target& target : targets)
        for (const Reset& reset : resets)
        {
            SCOPED_TRACE(std::string(target.what) + ", " + reset.what);
            std::vector<float> heard[2];
            // The first history leaves the gain running, the second bypassed.
            const int histories[2] = {7, 12};
            for (int run = 0; run < 2; ++run)
            {
                makeEngine();
                dispatch(record, effSetBlockSize, 0, 256);
                dispatch(record, effMainsChanged, 0, 1);
                ASSERT_EQ(setChunk(presetFor(target.parameter)), 0);
                for (int i = 0; i < histories[run]; ++i)
                    block(0.25f);
                if (reset.host)
                {
                    dispatch(record, effMainsChanged, 0, 0);
                    dispatch(record, effMainsChanged, 0, 1);
                }
                else
                {
                    block(1.0e30f);
                }
                for (int i = 0; i < 4; ++i)
                {
                    block(0.25f);
                    heard[run].insert(heard[run].end(), outLeft.begin(), outLeft.end());
                    heard[run].insert(heard[run].end(), outRight.begin(), outRight.end());
                }
            }
            EXPECT_NE(std::count(heard[0].begin(), heard[0].end(), 0.0f), static_cast<std::ptrdiff_t>(heard[0].size()))
                << "the module sounds";
            EXPECT_EQ(heard[0], heard[1]) << "the history of the LFO is heard after the reset";
        }
}
