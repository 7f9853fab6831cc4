/*
 * Checks a bus send against real FX buses in a rack: how its gain is formed, how it finds, keeps
 * and loses its bus, and where its samples land. The tests link the send by reading a JSON state
 * through readSendState, then let subBlock clear the bus and render the send in place, so the bus
 * buffer holds that sub-block alone. savedBus gives the other side, the name a state save would
 * store. Order matters: a bus normally has to be in the rack before the state that names it is
 * read, otherwise the link is made later by cachePresetParameters.
 */
#include "modules/routing/tests/RoutingTestSupport.h"

#include "modules/routing/BusSendEffect.h"

using namespace RoutingTests;
using Znt::BusSendEffect;
using Znt::EffectsBus;

namespace {

class BusSendTest : public RoutingFixture
{
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        send = add<BusSendEffect>("@BusSend");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use send
        // without checking it again.
        ASSERT_NE(send, nullptr);
    }

    /** An FX bus of that uid in the rack, started (its buffer one control block long). */
    EffectsBus* addBus(const std::string& uid) { return dynamic_cast<EffectsBus*>(rack->addPlugin("@FxBus", uid)); }

    /** Reads a module state into the send: its own uid plus the members of json. */
    bool readSendState(const std::string& json)
    {
        picojson::value state;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns bool.
        EXPECT_EQ(Tamber::parseJson(state, json), "") << json;
        // Replaces a uid the json may carry, so a test never has to know which one the rack gave
        // the send.
        state.get<picojson::object>()["uid"] = picojson::value(send->getUID());
        return send->setState(state);
    }

    // Goes through a full state save instead of asking the send directly. The fallback text shows
    // up in a failed comparison when the state has no bus member.
    std::string savedBus()
    {
        picojson::value state{picojson::object{}};
        send->getState(state);
        return Tamber::Json::stringOr(state, "bus", "<none>");
    }

    /** One sub-block as the instrument runs it: the bus cleared, then the send rendered in place. */
    static void subBlock(EffectsBus* bus, BusSendEffect& send, Stereo& io, int offset, int frames)
    {
        // The send adds to what the bus already holds, so without this clearing a second sub-block
        // would be summed onto the first. With a null bus there is nothing to clear and the send
        // just passes its input on.
        if (bus != nullptr)
            bus->prepareBusBlock(io.channels(), io.channels(), offset, frames);
        send.controlBlockTick();
        send.renderReplacing(io.channels(), io.channels(), offset, frames);
    }

    BusSendEffect* send = nullptr;
};

} // namespace

// The expected gain is Amount times 10^(gainScale / 20). At +6 dB that is 10^0.3 = 1.9952623, so
// an Amount of 0.5 gives 0.99763115.
TEST_F(BusSendTest, TheSendAddsItsInputTimesTheAmountsGainAndPassesItOnWhateverTheMix)
{
    EffectsBus* bus = addBus("Bus1");
    ASSERT_TRUE(readSendState(R"({"bus": "Bus1"})"));
    ASSERT_EQ(send->getBus(), bus);
    const struct
    {
        const char* why;
        float amount, dryWet, gain;
    } cases[] = {
        {"Amount 0, the default, sends nothing", 0.0f, 1.0f, 0.0f},
        {"Amount 1 at the default gainScale: +6 dB", 1.0f, 1.0f, 1.9952623f},
        {"half the Amount, half the gain", 0.5f, 1.0f, 0.99763115f},
        {"Dry/Wet changes nothing here", 1.0f, 0.0f, 1.9952623f},
        {"Dry/Wet changes nothing here, half way either", 1.0f, 0.4f, 1.9952623f},
    };
    // One send serves all rows, and the comparison starts at sample 0: a new Amount has to hold at
    // once, with no glide from the row before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        send->setParameter(BusSendEffect::Amount, c.amount);
        send->setParameter(Znt::ZntEffect::DryWet, c.dryWet);
        const std::vector<float> in = sine(32, 1000.0, 0.8f, 0.4);
        Stereo io(32);
        io.left = in;
        io.right = in;
        subBlock(bus, *send, io, 0, 32);
        // Compared for equality, not closeness: the send must hand its input on unchanged to the
        // bit, even at a Dry/Wet of 0 or 0.4.
        EXPECT_EQ(io.left, in) << "the send's output is its input";
        EXPECT_EQ(io.right, in);
        const float* busLeft = bus->getBusBuffer().getChannel(0);
        for (int i = 0; i < 32; ++i)
            ASSERT_FLOAT_EQ(busLeft[i], in[static_cast<std::size_t>(i)] * c.gain) << i;
    }
}

TEST_F(BusSendTest, TheBusIsNamedByBusNumberBeforeBusAndMustBeAnFxBus)
{
    EffectsBus* first = addBus("Bus1");
    EffectsBus* third = addBus("Bus3");
    add<ProbeEffect>(probeInfo.id); // "E3": a module, but no bus
    const struct
    {
        const char* why;
        const char* state;
        EffectsBus* expected;
    } cases[] = {
        {"busNumber n names Bus{n+1}", R"({"busNumber": 2})", third},
        {"busNumber wins over bus", R"({"busNumber": 0, "bus": "Bus3"})", first},
        {"bus names the uid", R"({"bus": "Bus3"})", third},
        {"a busNumber that is no integer is ignored", R"({"busNumber": "2", "bus": "Bus1"})", first},
        {"a module that is no bus", R"({"bus": "E3"})", nullptr},
        {"no module of that uid", R"({"bus": "Bus9"})", nullptr},
        {"neither key", R"({})", nullptr},
    };
    // The link carries over from row to row, so the first null row, which follows one linked to
    // Bus1, also proves that reading a state drops the earlier bus.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A name that leads to no bus does not make the read fail; setState returns true and only
        // the link stays null.
        EXPECT_TRUE(readSendState(c.state));
        EXPECT_EQ(send->getBus(), c.expected);
        // The saved name follows the live link and not the text that was read: after a state
        // naming Bus9, Bus9 is not what gets saved.
        EXPECT_EQ(savedBus(), c.expected != nullptr ? c.expected->getUID() : std::string());
    }
}

TEST_F(BusSendTest, RenamingTheBusKeepsTheLinkAndSavesTheNewUid)
{
    EffectsBus* bus = addBus("Bus1");
    ASSERT_TRUE(readSendState(R"({"bus": "Bus1"})"));
    // Renamed after the link was made and with no state read in between, so the send has to follow
    // the bus itself and not its old name.
    ASSERT_TRUE(bus->setUid("Drums"));
    EXPECT_EQ(send->getBus(), bus);
    EXPECT_EQ(send->getBusUid(), "Drums");
    EXPECT_EQ(savedBus(), "Drums");

    send->setParameter(BusSendEffect::Amount, 1.0f);
    Stereo io(32, 0.5f);
    subBlock(bus, *send, io, 0, 32);
    // The link still carries audio. This looks at the right channel's last sample: 0.5 * 1.9952623
    // = 0.99763115.
    EXPECT_FLOAT_EQ(bus->getBusBuffer().getChannel(1)[31], 0.5f * 1.9952623f);
}

TEST_F(BusSendTest, RemovingTheBusDisconnectsAndABusOfItsUidWaitsUntilTheStateIsReadAgain)
{
    // The returned pointer is not kept, because the bus is destroyed further down.
    addBus("Bus1");
    ASSERT_TRUE(readSendState(R"({"bus": "Bus1"})"));
    send->setParameter(BusSendEffect::Amount, 1.0f);
    // The event is handled before fire returns; the checks right after it rely on that.
    hub.removeModuleRequested.fire("Bus1");
    EXPECT_EQ(moduleNamed("Bus1"), nullptr) << "the bus is gone";
    EXPECT_EQ(send->getBus(), nullptr);
    EXPECT_EQ(savedBus(), "");
    Stereo io(32, 0.5f);
    subBlock(nullptr, *send, io, 0, 32);
    EXPECT_EQ(io.left[5], 0.5f) << "no bus: the input passes, nothing is sent";

    EffectsBus* again = addBus("Bus1");
    // These are the two passes that connect a send read before its bus. Here they must not: the
    // removal ended the link instead of leaving the send waiting for the uid.
    send->cachePresetParameters(0);
    send->cachePresetParameters(1);
    EXPECT_EQ(send->getBus(), nullptr) << "a new bus of that uid is not taken by itself";
    ASSERT_TRUE(readSendState(R"({"bus": "Bus1"})"));
    EXPECT_EQ(send->getBus(), again);
}

TEST_F(BusSendTest, ASendReadBeforeItsBusConnectsOnceEveryModuleOfThePresetExists)
{
    // A send placed before its bus, where its signal reaches the bus in the same
    // sub-block, is read before the bus exists.
    picojson::value preset;
    ASSERT_EQ(Tamber::parseJson(preset, R"([{"path": "@BusSend", "uid": "Send", "bus": "Bus1"},
                                            {"path": "@FxBus", "uid": "Bus1", "fxs": [], "mods": []}])"),
              "");
    ASSERT_TRUE(rack->setState(preset));
    auto* loaded = dynamic_cast<BusSendEffect*>(moduleNamed("Send"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getBus(), nullptr) << "the bus did not exist yet";
    // The pass is the outer loop, so every module gets pass 0 before any gets pass 1. The link is
    // checked only after both.
    for (const int pass : {0, 1})
        rack->forEach([pass](Znt::ZntEffect* module) { module->cachePresetParameters(pass); });
    EXPECT_EQ(loaded->getBus(), moduleNamed("Bus1"));
    EXPECT_EQ(loaded->getBusUid(), "Bus1");
}

TEST_F(BusSendTest, SendsInEverySubBlockOfAHostBlockAllReachTheBus)
{
    // The bus buffer is one control block long and cleared at the start of every
    // sub-block: a send in the last sub-block of a 512-frame block still adds from
    // the buffer's start.
    project.controlBlockSize = 128;
    // Added after controlBlockSize is set, since the buffer gets its length when the bus is
    // started.
    EffectsBus* bus = addBus("Bus1");
    ASSERT_EQ(bus->getBusBuffer().getBlockSize(), 128u);
    ASSERT_TRUE(readSendState(R"({"bus": "Bus1"})"));
    send->setParameter(BusSendEffect::Amount, 0.5f);
    Stereo io(512);
    io.left = sine(512, 500.0, 0.9f);
    io.right = sine(512, 900.0, 0.9f);
    // The send renders in place, so the input is copied first for the comparisons.
    const Stereo in = io;
    for (int offset = 0; offset < 512; offset += 128)
    {
        SCOPED_TRACE(offset);
        subBlock(bus, *send, io, offset, 128);
        for (int i = 0; i < 128; ++i)
        {
            // i counts within the bus buffer and n within the host block: at offset 384, input
            // sample 389 must arrive at bus sample 5.
            const std::size_t n = static_cast<std::size_t>(offset + i);
            ASSERT_FLOAT_EQ(bus->getBusBuffer().getChannel(0)[i], in.left[n] * 0.99763115f) << i;
            ASSERT_FLOAT_EQ(bus->getBusBuffer().getChannel(1)[i], in.right[n] * 0.99763115f) << i;
        }
    }
    EXPECT_EQ(io.left, in.left);
}

TEST_F(BusSendTest, TheSendGainGlidesByTheDezipperTimeAndJumpsWithoutOne)
{
    EffectsBus* bus = addBus("Bus1");
    const struct
    {
        const char* why;
        const char* state;
        bool jumps;
    } cases[] = {
        {"no smoothing: full effect at the next sample", R"({"bus": "Bus1", "pluginSettings": {"dezipper": 0.0}})",
         true},
        {"10 ms of smoothing", R"({"bus": "Bus1", "pluginSettings": {"dezipper": 10.0}})", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(readSendState(c.state));
        send->setParameter(BusSendEffect::Amount, 0.0f);
        Stereo io(32, 1.0f);
        subBlock(bus, *send, io, 0, 32);
        send->resetAllVoices(); // from rest at 0
        send->setParameter(BusSendEffect::Amount, 1.0f);
        // This clears the bus again, so what is read below was sent after the Amount changed.
        subBlock(bus, *send, io, 0, 32);
        const float* sent = bus->getBusBuffer().getChannel(0);
        if (c.jumps)
        {
            EXPECT_FLOAT_EQ(sent[0], 1.9952623f);
        }
        else
        {
            // 10 ms is 441 samples at 44.1 kHz, so 32 samples show only the start of the glide.
            // The checks ask for a small, rising gain and do not fix the curve.
            EXPECT_GT(sent[0], 0.0f);
            EXPECT_LT(sent[0], 0.1f);
            EXPECT_GT(sent[31], sent[0]) << "rising towards the target";
        }
    }
}

TEST_F(BusSendTest, GainScaleSetsTheGainAtFullAmount)
{
    EffectsBus* bus = addBus("Bus1");
    const struct
    {
        const char* why;
        const char* settings;
        float gain;
    } cases[] = {
        {"the default: +6 dB", "{}", 1.9952623f},
        {"0 dB: unity", R"({"gainScale": 0.0})", 1.0f},
        {"-6 dB", R"({"gainScale": -6.0})", 0.50118723f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(readSendState(std::string(R"({"bus": "Bus1", "pluginSettings": )") + c.settings + "}"));
        EXPECT_FLOAT_EQ(send->sendSettings().linearGainScale, c.gain);
        // With Amount 1 and an input of 1.0, the sample on the bus is the gain itself: 10^(-6 /
        // 20) = 0.50118723 for -6 dB.
        send->setParameter(BusSendEffect::Amount, 1.0f);
        Stereo io(32, 1.0f);
        subBlock(bus, *send, io, 0, 32);
        EXPECT_FLOAT_EQ(bus->getBusBuffer().getChannel(0)[3], c.gain);
    }
}

TEST_F(BusSendTest, EveryParameterShowsAsAPercent)
{
    EXPECT_EQ(send->getNumParameters(), 6);
    EXPECT_EQ(send->getParameterName(BusSendEffect::Amount), "Amount");
    EXPECT_EQ(send->getParameterDefaultValue(BusSendEffect::Amount), 0.0f);
    // The text is made from the value passed in, so nothing has to be set on the send first.
    EXPECT_EQ(send->getParameterDisplay(BusSendEffect::Amount, 0.5f), "50 %");
    EXPECT_EQ(send->getParameterDisplay(Znt::ZntPlugin::Bypass, 1.0f), "100 %");
    EXPECT_EQ(send->getParameterDisplay(Znt::ZntEffect::DryWet, 0.25f), "25 %");
}

TEST_F(BusSendTest, ABusThatWentWhileTheSendWasStoppedIsNotWrittenInto)
{
    addBus("Bus1");
    ASSERT_TRUE(readSendState(R"({"bus": "Bus1"})"));
    send->setParameter(BusSendEffect::Amount, 1.0f);
    send->stop(); // no longer follows the hub
    // The stopped send does not hear of this removal, so until it is started and rebuilt it may
    // not rely on the link it had.
    hub.removeModuleRequested.fire("Bus1");
    send->start();
    send->rebuildVoices(false, true);
    // Null is required only after both start and rebuildVoices; the test does not say which of
    // them drops the link.
    EXPECT_EQ(send->getBus(), nullptr);
    EXPECT_EQ(savedBus(), "");
    Stereo io(32, 0.5f);
    subBlock(nullptr, *send, io, 0, 32); // under ASan: nothing freed is touched
    EXPECT_EQ(io.right[31], 0.5f);
}
