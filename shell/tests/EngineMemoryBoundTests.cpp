// The memory a state's modules may take, held on every road that grows them: a full
// document, a parameter document's settings, a module's settings or program state set
// by a script or a panel preset, and a prepare at another rate or block size.

#include "shell/tests/EngineTestSupport.h"

#include "engine/modules/script/PanelPresets.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/ZntProject.h"
#include "modules/effects/delay/ZntDelay.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <functional>

namespace {

using namespace EngineTests;

// Five delays of 30 s and "Short" of 500 ms: 231 MB of lines at 192 kHz, the rate a
// state is measured at, within the 256 MiB (268 MB) a state's modules may take; 53 MB
// at the 44.1 kHz they play at. "Short" lengthened to 30 s passes the bound, to 10 s not.
// All play dry, so that a block that runs is heard.
std::string delaysWithShort(const std::string& shortSettings)
{
    // The fourth value, 0.0, is what keeps a delay dry. Heard wet alone, a delay of seconds would
    // give silence for a 512-frame block, and plays() could not tell that from a block the engine
    // muted.
    const std::string dry = R"("parameters":["-","-","-",0.0],)";
    std::string entries;
    // Each long entry ends in a comma because "Short" follows it in the list. At 8 bytes a sample,
    // one 30 s line takes 30 x 192000 x 8 = 46 MB at the measuring rate, so five take 230 MB and
    // "Short" adds under 1 MB.
    for (int i = 0; i < 5; ++i)
        entries += R"({"path":"@Delay","uid":"Long)" + std::to_string(i) + "\"," + dry +
                   R"("pluginSettings":{"maxDelayTime":30000}},)";
    return R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":"Delays","fxs":{"a":[)" + entries +
           R"({"path":"@Delay","uid":"Short",)" + dry + R"("pluginSettings":)" + shortSettings + "}]}}";
}

// Compared as a whole, so the 6 must follow the number of delays in delaysWithShort(): five long
// ones and "Short".
constexpr const char* tooLarge =
    "This preset is too large for this plugin version: its 6 modules would take more than 256 MiB of memory. It "
    "was not loaded.";

// Starts each test with an engine that is switched on and has two panel presets for the delay, one
// on each side of the bound once applied to "Short".
class MemoryBoundTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The presets go into the product folder before it is packed, and the engine is made from
        // the packed product, so these steps keep their order.
        product.folder.write("src/panelPresets/@Delay/Long.json", R"({"pluginSettings":{"maxDelayTime":30000}})");
        product.folder.write("src/panelPresets/@Delay/Medium.json", R"({"pluginSettings":{"maxDelayTime":10000}})");
        product.pack();
        makeEngine();
        dispatch(record, effMainsChanged, 0, 1);
    }

    /** The delays, "Short" of 500 ms, taken. */
    void loadDelays()
    {
        // A return of 0 does not mean that the state was taken: a refused document returns 0 as
        // well. The refusal flag has to be asked separately.
        ASSERT_EQ(setChunk(delaysWithShort(R"({"maxDelayTime":500})")), 0);
        ASSERT_FALSE(engine->refusedLastHostState());
        ASSERT_NE(delay("Short"), nullptr);
    }

    // Null when no module has this uid or when it is no delay. The helpers below dereference the
    // result at once, so they need the state from loadDelays() in place.
    Znt::ZntDelay* delay(const std::string& uid) const { return dynamic_cast<Znt::ZntDelay*>(engine->getModule(uid)); }

    // The setting in milliseconds, which says what was asked for. The memory really held is what
    // longestLine() reads, in samples.
    float shortTime() const { return delay("Short")->delaySettings().maxDelayTime; }

    /** The longest line of the delays' voices, in samples. */
    std::size_t longestLine() const
    {
        // "Long0" stands for the five long delays, whose settings are alike. With the state of
        // loadDelays() the result is its 30 s line, 30 x 44100 = 1323000 samples at 44.1 kHz.
        std::size_t longest = 0;
        for (const char* uid : {"Long0", "Short"})
            delay(uid)->forEachVoice([&](Znt::ZntPlugin::ZntVoice& voice) {
                longest = std::max(longest, static_cast<Znt::ZntDelay::Voice&>(voice).getLineLength());
            });
        return longest;
    }

    /** One block of a constant input; true when the output is not silent. */
    bool plays(int frames = 512)
    {
        // The outputs start at 9, not 0, so a block that left them untouched would count as
        // playing. A false result therefore means that zeros were really written to the left
        // output, the only one examined.
        left.assign(static_cast<std::size_t>(frames), 0.5f);
        right.assign(static_cast<std::size_t>(frames), 0.5f);
        std::vector<float> outLeft(left.size(), 9.0f), outRight(right.size(), 9.0f);
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        record->processReplacing(record, inputs, outputs, frames);
        return std::any_of(outLeft.begin(), outLeft.end(), [](float x) { return x != 0.0f; });
    }

    void panelPreset(const std::string& name)
    {
        // Goes to the preset loader directly, with the file system of the main expansion, where
        // the files written in SetUp() are found by name.
        Znt::ZntExpansion* expansion = engine->getProject()->getMainExpansion();
        Znt::PanelPresets::load(*delay("Short"), name, expansion->getFileSystem(), {});
    }

    // Names "Short" alone, so the five long delays are not addressed and a refusal must come from
    // the sum of all six. std::to_string writes 30000 as "30000.000000", which is still a valid
    // JSON number.
    std::string parameterDocument(float shortTime) const
    {
        return R"({"path":"@ZntInstrument","uid":"Instrument","params":[],"extraSettings":[{"uid":"Short",)"
               R"("settings":{"maxDelayTime":)" +
               std::to_string(shortTime) + "}}]}";
    }
};

} // namespace

// Each road is tried twice from the same starting state, with 30 s for "Short" and with 10 s. A
// refusal must leave settings, lines and program name as they were and raise one alert; a change
// that fits must raise none.
TEST_F(MemoryBoundTest, EveryRoadThatGrowsTheModulesIsHeldToTheBoundBeforeAnythingGrows)
{
    struct Case
    {
        const char* road;
        std::function<void()> change;
        bool fits;
        float shortTime;     // "Short"'s maxDelayTime after the change
        bool keptForTheHost; // a host's state refused, given back as it came
        // The default lets the cases whose change does not come as a host state leave this out.
        std::string stateGiven = {};
    };
    // Built once, ahead of the measured section, and used both as the state given and as the text
    // expected back from chunk().
    const std::string longDocument = delaysWithShort(R"({"maxDelayTime":30000})");
    const std::string mediumDocument = delaysWithShort(R"({"maxDelayTime":10000})");
    const std::string longParameters = parameterDocument(30000.0f);
    const std::string mediumParameters = parameterDocument(10000.0f);
    // The inner lambda holds its own copy of the text, since it runs in the loop below, long after
    // the argument given here is gone.
    const auto script = [this](const std::string& text) {
        return [this, text] { run("plugin.instrument.getModule('Short')." + text); };
    };
    // With 30 s the lines add up to 180 s x 192000 x 8 = 276 MB, over the 268 MB allowed; with 10
    // s to 160 s, or 246 MB. At 44.1 kHz the 180 s would take only 64 MB, so the refusals also
    // show that the measure is taken at 192 kHz and not at the playing rate.
    const Case cases[] = {
        {"a full document", [&] { setChunk(longDocument); }, false, 500.0f, true, longDocument},
        {"a full document that fits", [&] { setChunk(mediumDocument); }, true, 10000.0f, false},
        {"a parameter document's settings", [&] { setChunk(longParameters); }, false, 500.0f, true, longParameters},
        {"a parameter document that fits", [&] { setChunk(mediumParameters); }, true, 10000.0f, false},
        {"a script's settings", script(R"(settings = '{"maxDelayTime":30000}')"), false, 500.0f, false},
        {"a script's settings that fit", script(R"(settings = '{"maxDelayTime":10000}')"), true, 10000.0f, false},
        {"a script's program state", script(R"(setProgramState('{"pluginSettings":{"maxDelayTime":30000}}'))"), false,
         500.0f, false},
        {"a script's program state that fits",
         script(R"(setProgramState('{"pluginSettings":{"maxDelayTime":10000}}'))"), true, 10000.0f, false},
        {"a panel preset", [this] { panelPreset("Long"); }, false, 500.0f, false},
        {"a panel preset that fits", [this] { panelPreset("Medium"); }, true, 10000.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.road);
        // Loaded anew for every case, so that a 10 s "Short" or a refusal left by the case before
        // has no part in this one.
        loadDelays();
        const std::size_t line = longestLine();
        // Counted relative to this point, because earlier alerts, such as the one from the
        // start-up script, stay in the list.
        const std::size_t alertsBefore = alerts.count();
        std::size_t peak = 0;
        {
            // The counter lives only around the change. Loading the delays before it and the
            // strings of the expectations after it stay out of the peak.
            TestSupport::AllocationCounter counter;
            c.change();
            peak = counter.peakBytes();
        }
        EXPECT_EQ(shortTime(), c.shortTime);
        if (c.fits)
        {
            EXPECT_EQ(alerts.count(), alertsBefore);
            // What follows concerns refusals only: a change that fits is free to allocate and to
            // lengthen lines.
            continue;
        }
        EXPECT_EQ(alerts.count(), alertsBefore + 1) << "the engine's reason, told once";
        // The expectation above does not stop the test, so without this check an older alert would
        // be compared, or back() called on an empty list.
        if (alerts.count() > alertsBefore)
        {
            EXPECT_EQ(alerts.alerts().back().message, tooLarge);
        }
        // 16 MiB lies far below the 64 MB that the lines of the refused full document would take
        // at 44.1 kHz, so building its modules first and measuring them afterwards would show
        // here.
        EXPECT_LT(peak, 16u << 20) << "nothing grew past the bound";
        EXPECT_EQ(longestLine(), line);
        EXPECT_EQ(engine->getModule("Long0"), delay("Long0")) << "the modules play on as they were";
        EXPECT_EQ(instrument()->getProgramName(), "Delays");
        if (c.keptForTheHost)
        {
            EXPECT_TRUE(engine->refusedLastHostState());
            // Compared as text: a state written from the modules that play on would carry 500 ms
            // for "Short", not the refused 30000.
            EXPECT_EQ(chunk(), c.stateGiven) << "the host gets back what it gave";
        }
    }
}

// The steps build on each other, each starting from the rate, block size and lines the one before
// left. A refusal must keep the lines at their length, and only a rate or size that fits may
// change them.
TEST_F(MemoryBoundTest, APrepareAtARateOrBlockSizeTheModulesCannotHoldIsNotAppliedAndSaidOnce)
{
    loadDelays();
    const std::size_t line = longestLine();
    ASSERT_EQ(line, 30u * 44100u) << "the lines at the 44.1 kHz they play at";
    struct Step
    {
        const char* what;
        float rate;   // 0: the block size below
        int32_t size; // 0: the rate above
        // Marks the alert, not the outcome: the second step is turned down like the first but
        // expects no second alert.
        bool refused; // said at this step
        bool silent;  // a block of 512 frames
        std::size_t longestLine;
    };
    // The refused rate leaves the line at 1323000 samples and mutes the output, and 48 kHz takes
    // it to 1440000 and ends the silence. The refused block size does not mute, since plays()
    // still sends 512 frames.
    const Step steps[] = {
        {"a rate at which the lines would take 921 MB", 768000.0f, 0, true, true, line},
        {"the same rate again", 768000.0f, 0, false, true, line},
        {"a rate that fits", 48000.0f, 0, false, false, 30u * 48000u},
        {"blocks whose buffers would take 512 MiB", 0.0f, 1 << 24, true, false, 30u * 48000u},
        {"blocks that fit", 0.0f, 1024, false, false, 30u * 48000u},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        const std::size_t alertsBefore = alerts.count();
        std::size_t peak = 0;
        {
            TestSupport::AllocationCounter counter;
            // Zero marks the value a step does not use. The rate travels in the float argument of
            // the dispatcher, the block size in the integer one.
            if (s.rate != 0.0f)
                dispatch(record, effSetSampleRate, 0, 0, nullptr, s.rate);
            else
                dispatch(record, effSetBlockSize, 0, s.size);
            peak = counter.peakBytes();
        }
        EXPECT_EQ(alerts.count(), alertsBefore + (s.refused ? 1u : 0u));
        if (s.refused)
        {
            EXPECT_NE(alerts.alerts().back().message.find("would take more than 256 MiB of memory"), std::string::npos)
                << alerts.alerts().back().message;
            EXPECT_LT(peak, 16u << 20) << "nothing grew past the bound";
        }
        EXPECT_EQ(longestLine(), s.longestLine);
        EXPECT_EQ(plays(), !s.silent);
    }

    // A state that fits at the rate the host asks for lifts the silence.
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 768000.0f);
    // The refused rate must really have muted the engine here, or the sound after the smaller
    // state would prove nothing.
    ASSERT_FALSE(plays());
    ASSERT_EQ(setChunk(presetWithGain("Small")), 0);
    EXPECT_EQ(instrument()->getProgramName(), "Small");
    EXPECT_TRUE(plays()) << "the rate applied once the modules fit there";
    // The host sent no rate after the refusal, so the engine must have remembered the 768 kHz
    // asked for and applied it when the new state came in.
    EXPECT_EQ(instrument()->getSampleRate(), 768000.0f);
}

TEST_F(MemoryBoundTest, AModuleCountsAtWhatItsBuffersHoldWhenItsSettingsNowAskForLess)
{
    // A delay's lines grow with its maximum and never shrink. Ten delays, five of them of
    // 30 s (231 MB at 192 kHz, within the bound); then the five shortened and the other
    // five lengthened: by their settings alone 234 MB, but the five first still hold their
    // lines, and at 192 kHz all ten would take 284 MB. Refused; the reverse, one delay
    // turned in, fits.
    const auto delays = [](const std::string& settingsOf) {
        // "D0" to "D4" get the given time and "D5" to "D9" 500 ms, the same split that the
        // parameter documents below turn round.
        std::string entries;
        for (int i = 0; i < 10; ++i)
            entries += std::string(i == 0 ? "" : ",") + R"({"path":"@Delay","uid":"D)" + std::to_string(i) +
                       R"(","parameters":["-","-","-",0.0],"pluginSettings":{"maxDelayTime":)" +
                       (i < 5 ? settingsOf : std::string("500")) + "}}";
        return R"({"path":"@ZntInstrument","uid":"@ZnInstrument","programName":"Delays","fxs":{"a":[)" + entries +
               "]}}";
    };
    // Shortens the first five to 500 ms and lengthens the given number of the others, starting at
    // "D5". Modules it does not name keep their settings.
    const auto turned = [](int lengthened) {
        std::string document = R"({"path":"@ZntInstrument","uid":"Instrument","params":[],"extraSettings":[)";
        for (int i = 0; i < 5; ++i)
            document += R"({"uid":"D)" + std::to_string(i) + R"(","settings":{"maxDelayTime":500}},)";
        for (int i = 5; i < 5 + lengthened; ++i)
            document += R"({"uid":"D)" + std::to_string(i) + R"(","settings":{"maxDelayTime":30000}},)";
        // Every entry ends in a comma; the last one is overwritten with the bracket that closes
        // the list. The five entries of the first loop make sure there is one.
        document.back() = ']';
        return document + "}";
    };
    ASSERT_EQ(setChunk(delays("30000")), 0);
    ASSERT_FALSE(engine->refusedLastHostState());
    const std::size_t alertsBefore = alerts.count();
    // The five new lines need 230 MB at 192 kHz and the five old ones still hold 53 MB at 44.1
    // kHz: about 284 MB, over the bound of 268 MB.
    ASSERT_EQ(setChunk(turned(5)), 0);
    EXPECT_TRUE(engine->refusedLastHostState()) << "the lines held count";
    ASSERT_EQ(alerts.count(), alertsBefore + 1);
    EXPECT_NE(alerts.alerts().back().message.find("would take more than 256 MiB of memory"), std::string::npos);
    // One line of 30 s and four of 500 ms come to 49 MB at 192 kHz; with the 53 MB still held that
    // is about 102 MB.
    ASSERT_EQ(setChunk(turned(1)), 0);
    EXPECT_FALSE(engine->refusedLastHostState()) << "one lengthened fits beside what the others hold";
}

// Two instances go through the same refusals in turn, while the error stream is captured across
// both. The notices show what holds at the moment, and the captured text shows how often it was
// told.
TEST_F(MemoryBoundTest, EachRefusalStandsInTheInstancesBandWhileItHoldsAndEachInstanceSaysItOnce)
{
    const std::string longDocument = delaysWithShort(R"({"maxDelayTime":30000})");
    // Looks the engine up at each call, so after makeEngine() it reads the notices of the new
    // instance.
    const auto notices = [this] { return engine->getNotices().lines(); };
    testing::internal::CaptureStderr();
    for (int instance = 0; instance < 2; ++instance)
    {
        SCOPED_TRACE(instance == 0 ? "the first instance" : "a second one, meeting the same faults");
        if (instance > 0)
        {
            makeEngine();
            dispatch(record, effMainsChanged, 0, 1);
        }
        loadDelays();
        ASSERT_TRUE(notices().empty());

        setChunk(longDocument);
        ASSERT_TRUE(engine->refusedLastHostState());
        EXPECT_EQ(notices(), std::vector<std::string>{std::string("Error: ") + tooLarge}) << "the refused state";
        // The repeated refusal must add neither a second notice here nor a second line to the
        // count at the end.
        setChunk(longDocument);
        EXPECT_EQ(notices().size(), 1u) << "given again: the same word";
        loadDelays();
        EXPECT_TRUE(notices().empty()) << "a state loaded";

        dispatch(record, effSetSampleRate, 0, 0, nullptr, 768000.0f);
        ASSERT_EQ(notices().size(), 1u) << "the refused rate";
        // This notice names the rate and so differs from the text for a refused state, which keeps
        // it out of the count below.
        EXPECT_NE(notices().front().find("at 768000 Hz"), std::string::npos) << notices().front();
        ASSERT_EQ(setChunk(presetWithGain("Small")), 0);
        EXPECT_TRUE(notices().empty()) << "the smaller state made the rate fit";
        dispatch(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    }
    // Ends the capture and hands over the text of both instances, so it comes after the loop and
    // only once.
    const std::string told = testing::internal::GetCapturedStderr();
    std::size_t refusals = 0;
    // Four refused documents were given, two to each instance. Searching on from the place after
    // each match finds every telling, and two are expected.
    for (std::size_t at = told.find(tooLarge); at != std::string::npos; at = told.find(tooLarge, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << "once by each instance: " << told;
    EXPECT_NE(told.find("[Error] " + std::string(tooLarge) + "\n"), std::string::npos) << told;
}
