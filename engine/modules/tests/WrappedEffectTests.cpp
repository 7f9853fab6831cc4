#include "ModuleTestSupport.h"
#include "engine/modules/wrapper/ZntVstToEffectWrapper.h"
#include "tests/support/AllocationCounter.h"

using namespace ModuleTests;

namespace {

using Znt::ZntVstToEffectWrapper;

// A wrapped plug-in that doubles its input ("gain" 2), has three parameters, and
// writes down the events and chunks it gets.
class DoublingPlugin : public ZntVstToEffectWrapper::WrappedPlugin
{
public:
    explicit DoublingPlugin(picojson::value descriptionValue) : description(std::move(descriptionValue)) {}
    ~DoublingPlugin() override { ++destroyed; }

    int getNumChannels() override { return 2; }
    int getNumParameters() override { return 3; }
    // Gives 0.25, 0.5 and 0.75, a different default for each index, so a wrong offset between
    // outer and inner parameters shows up.
    float getParameterDefaultValue(int index) override { return 0.25f * static_cast<float>(index + 1); }
    std::string getParameterName(int index) override { return "Inner" + std::to_string(index); }
    std::string getParameterDisplay(int index, float value) override
    {
        return "inner " + std::to_string(index) + ":" + std::to_string(static_cast<int>(value * 10));
    }
    void setChunk(const std::string& text) override { chunk = text; }
    std::string getChunk() override { return chunk; }
    picojson::value getState() override { return description; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    float getParameter(int index) override { return values[static_cast<std::size_t>(index)]; }
    void setParameter(int index, float value) override { values[static_cast<std::size_t>(index)] = value; }
    void processEvents(VstEvents* events) override
    {
        // Tells three cases apart: -2 means never called, -1 called without a list, and zero or
        // more is the number of events.
        lastEventCount = events != nullptr ? events->numEvents : -1;
        // Copies the event instead of keeping the pointer, since the test looks at it after the
        // rendering call that supplied the list has returned.
        if (events != nullptr && events->numEvents > 0)
            firstEvent = *reinterpret_cast<VstMidiEvent*>(events->events[0]);
    }
    void processReplacing(float** inputs, float** outputs, int count) noexcept override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i)
                outputs[c][i] = 2.0f * inputs[c][i];
    }

    picojson::value description;
    std::string chunk;
    float values[3] = {0.1f, 0.2f, 0.3f};
    int starts = 0;
    int stops = 0;
    int lastEventCount = -2;
    VstMidiEvent firstEvent{};
    // Shared by all instances and never reset, so a test must compare it with a value taken
    // beforehand.
    static inline int destroyed = 0;
};

class TestWrapper : public ZntVstToEffectWrapper
{
public:
    using ZntVstToEffectWrapper::ZntVstToEffectWrapper;

    const Znt::ZntPluginInfo& getPluginInfo() override
    {
        static const Znt::ZntPluginInfo info{"@TestWrapper", "Test Wrapper", "Effects", 0x18, 0, 0.1f};
        return info;
    }

    WrappedPlugin* createWrappedPlugin(const picojson::value& description) override
    {
        ++creations;
        // The wrapper takes ownership. No test deletes the plug-in, and the destroyed counter
        // shows that replacing it does.
        return new DoublingPlugin(description);
    }

    // The cast holds because createWrappedPlugin makes no other type. Without a wrapped plug-in
    // the result is null.
    DoublingPlugin* plugin() const { return static_cast<DoublingPlugin*>(getWrappedPlugin()); }

    int creations = 0;
};

picojson::value parseWrapped(const std::string& text)
{
    picojson::value value;
    EXPECT_TRUE(picojson::parse(value, text).empty()) << text;
    return value;
}

class WrappedEffectTest : public ModuleFixture
{
protected:
    Owned<TestWrapper> makeWrapper()
    {
        Owned<TestWrapper> wrapper(new TestWrapper(instrument.get(), "Wrapper"));
        wrapper->setInstrument(instrument.get());
        // Started before any plug-in is loaded, so install always runs against a running module.
        wrapper->start();
        return wrapper;
    }

    // Loads a wrapped plug-in the way a saved program does.
    void install(TestWrapper& wrapper, const std::string& description = R"({"kind":"doubler"})")
    {
        // The description is pasted in as raw JSON and must be valid by itself. The chunk is
        // "first" every time, which lets a test recognise a later one.
        picojson::value state = parseWrapped(R"({"wrappedPlugin":)" + description + R"(,"chunk":"first"})");
        wrapper.readState(state, false);
    }

    // Renders frames of a constant 0.5 input through a global voice and answers the left output.
    std::vector<float> render(TestWrapper& wrapper, int frames)
    {
        std::vector<float> inLeft(static_cast<std::size_t>(frames), 0.5f), inRight = inLeft;
        // The outputs begin at -9, a value no case expects, so a frame the wrapper fails to write
        // cannot pass as a result.
        std::vector<float> outLeft(static_cast<std::size_t>(frames), -9.0f), outRight = outLeft;
        float* inputs[] = {inLeft.data(), inRight.data()};
        float* outputs[] = {outLeft.data(), outRight.data()};
        // Created after the buffers, so their allocations are not counted and only the rendering
        // call is measured.
        TestSupport::AllocationCounter counter;
        wrapper.processReplacing(nullptr, inputs, outputs, frames);
        EXPECT_EQ(counter.allocations(), 0u) << "rendering allocates nothing";
        return outLeft;
    }
};

TEST_F(WrappedEffectTest, WithoutAWrappedPlugInThereAreFiveParametersAndIndex5IsUnknown)
{
    auto wrapper = makeWrapper();
    EXPECT_EQ(wrapper->getNumParameters(), 5);
    EXPECT_EQ(wrapper->getParameterName(0), "Bypass");
    EXPECT_EQ(wrapper->getParameterName(3), "Dry/Wet");
    EXPECT_EQ(wrapper->getParameterName(4), "unused");
    EXPECT_EQ(wrapper->getParameterName(5), "?");
    EXPECT_EQ(wrapper->getParameterDefaultValue(3), 1.0f);
    EXPECT_EQ(wrapper->getParameterDefaultValue(4), 0.0f);
    EXPECT_EQ(wrapper->getParameterDefaultValue(5), 0.0f);
    EXPECT_EQ(wrapper->getParameterDisplay(3, 0.5f), "50 %");
    picojson::value state{picojson::object{}};
    wrapper->writeState(state, false);
    // With nothing wrapped there is no chunk to save, so the key is left out altogether. The
    // wrapper's own settings are still written.
    EXPECT_EQ(state.get<picojson::object>().count("chunk"), 0u);
    EXPECT_EQ(state.get("pluginSettings").get("dryWetMode").get<std::int64_t>(), 0);
}

TEST_F(WrappedEffectTest, WrappedParametersFollowTheFiveOfTheEffect)
{
    auto wrapper = makeWrapper();
    install(*wrapper);
    ASSERT_NE(wrapper->plugin(), nullptr);
    // Five own parameters plus three inner ones. Outer index 6 is inner 6 - 5 = 1, outer 7 is
    // inner 2 with default 0.75, and outer 5 is inner 0.
    EXPECT_EQ(wrapper->getNumParameters(), 8);
    EXPECT_EQ(wrapper->getParameterName(6), "Inner1");
    EXPECT_EQ(wrapper->getParameterDefaultValue(7), 0.75f);
    EXPECT_EQ(wrapper->getParameterDisplay(5, 0.4f), "inner 0:4");
    EXPECT_EQ(wrapper->plugin()->chunk, "first");
    EXPECT_GE(wrapper->plugin()->starts, 1) << "installed into a running module, it was started";

    wrapper->changeProcessingLevel(1);
    wrapper->setParameter(6, 0.9f);
    render(*wrapper, 64); // the control tick hands the change to the voice, which passes it on
    EXPECT_FLOAT_EQ(wrapper->plugin()->values[1], 0.9f);
}

TEST_F(WrappedEffectTest, AStateWithTheSameDescriptionKeepsTheInstanceAndAppliesOnlyTheChunk)
{
    auto wrapper = makeWrapper();
    install(*wrapper);
    DoublingPlugin* first = wrapper->plugin();
    // Equal descriptions mean the same plug-in, so the running instance is kept and pointers to it
    // stay valid. Only the chunk is passed on.
    picojson::value same = parseWrapped(R"({"wrappedPlugin":{"kind":"doubler"},"chunk":"second"})");
    wrapper->readState(same, false);
    EXPECT_EQ(wrapper->plugin(), first);
    EXPECT_EQ(wrapper->creations, 1);
    EXPECT_EQ(first->chunk, "second");

    const int destroyedBefore = DoublingPlugin::destroyed;
    // A different description forces a replacement: one more creation and one more destruction,
    // after which the old pointer in first must not be used.
    picojson::value other = parseWrapped(R"({"wrappedPlugin":{"kind":"other"}})");
    wrapper->readState(other, false);
    EXPECT_NE(wrapper->plugin(), nullptr);
    EXPECT_EQ(wrapper->creations, 2);
    EXPECT_EQ(DoublingPlugin::destroyed, destroyedBefore + 1);
    EXPECT_TRUE(wrapper->isStarted()) << "the module runs again after the swap";

    picojson::value written{picojson::object{}};
    wrapper->writeState(written, false);
    EXPECT_EQ(written.get("wrappedPlugin"), parseWrapped(R"({"kind":"other"})"));
    EXPECT_TRUE(written.get("chunk").is<std::string>());
}

TEST_F(WrappedEffectTest, The257thEventOfABlockIsDropped)
{
    auto wrapper = makeWrapper();
    install(*wrapper);
    wrapper->changeProcessingLevel(1);
    for (int i = 0; i < 256; ++i)
        EXPECT_TRUE(wrapper->queueMidiEvent(0x90, 60, 100, 0)) << i;
    // A full queue refuses the new event and reports false; the 256 already queued are kept and
    // reach the plug-in in the next block.
    EXPECT_FALSE(wrapper->queueMidiEvent(0x90, 61, 100, 0));
    render(*wrapper, 32);
    EXPECT_EQ(wrapper->plugin()->lastEventCount, 256);
    const VstMidiEvent& event = wrapper->plugin()->firstEvent;
    EXPECT_EQ(event.type, kVstMidiType);
    EXPECT_EQ(event.byteSize, 32);
    EXPECT_EQ(event.deltaFrames, 0);
    EXPECT_EQ(event.flags, kVstMidiEventIsRealtime);
    EXPECT_EQ(static_cast<unsigned char>(event.midiData[0]), 0x90);
    // Rendering emptied the queue, so events are accepted again.
    EXPECT_TRUE(wrapper->queueMidiEvent(0x80, 60, 0, 0)) << "the next block has room again";
}

TEST_F(WrappedEffectTest, TheDryWetModesMixTheWrappedOutputWithTheInput)
{
    struct Case
    {
        std::int64_t mode;
        float mix;
        float expected; // input 0.5, wrapped output 1.0
        const char* why;
    };
    // With input 0.5 and wrapped output 1.0, adding gives 0.5 + mix * 1.0, so 1.5 at full mix.
    // Cross-fading gives 0.5 * (1 - mix) + 1.0 * mix, so 0.75 half way. Mode 0 ignores the mix, as
    // its 0 still yields 1.0.
    const Case cases[] = {
        {0, 0.0f, 1.0f, "mode 0: the wrapped output alone"}, {1, 0.0f, 0.5f, "added with Dry/Wet 0: the dry signal"},
        {1, 1.0f, 1.5f, "added with Dry/Wet 1: dry + wet"},  {2, 0.5f, 0.75f, "cross-faded half way"},
        {7, 1.0f, 1.0f, "any other mode cross-fades"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto wrapper = makeWrapper();
        install(*wrapper);
        wrapper->getWrapperSettings().dryWetMode = c.mode;
        // The mix is set before the processing level changes and rendering begins, because the
        // first output sample is already expected at its final value.
        wrapper->setParameter(3, c.mix);
        wrapper->changeProcessingLevel(1);
        // 700 frames are more than one scratch block holds, so the last sample comes from a later
        // block and shows that the mix reads the matching stretch of input there too.
        const auto output = render(*wrapper, 700);
        EXPECT_FLOAT_EQ(output.front(), c.expected);
        EXPECT_FLOAT_EQ(output.back(), c.expected) << "past one scratch block too";
    }
}

TEST_F(WrappedEffectTest, SettingsKeepTheDryWetModeInTheProgramState)
{
    auto wrapper = makeWrapper();
    picojson::value state = parseWrapped(R"({"pluginSettings":{"dryWetMode":2}})");
    wrapper->readState(state, false);
    EXPECT_EQ(wrapper->getWrapperSettings().dryWetMode, 2);
    // A settings object without the key puts the mode back to 0 and does not keep the 2 loaded
    // before, so one program's choice cannot leak into the next.
    picojson::value without = parseWrapped(R"({"pluginSettings":{}})");
    wrapper->readState(without, false);
    EXPECT_EQ(wrapper->getWrapperSettings().dryWetMode, 0);
}

} // namespace
