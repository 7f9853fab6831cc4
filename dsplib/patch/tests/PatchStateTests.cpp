// The patch's XML state: what is written, what is read back, and documents from
// outside that are bad, truncated or hostile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;
using PatchTest::TestEffect;
using TestSupport::Q7PatchBench;

namespace {

std::vector<std::string> logLines;

void recordLog(const char* text)
{
    logLines.emplace_back(text);
}

struct PatchStateTest : ::testing::Test
{
    PatchStateTest()
    {
        PatchTest::registerTestDsps();
        logLines.clear();
        setLogCallback(&recordLog);
    }
    ~PatchStateTest() override { setLogCallback(nullptr); }

    bool load(const std::string& text)
    {
        return patch.setState(text.c_str(), static_cast<std::int32_t>(text.size()), false, false);
    }

    std::string save()
    {
        std::int32_t length = 0;
        const char* text = patch.getState(&length);
        return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    }

    bool logged(const std::string& fragment) const
    {
        for (const std::string& line : logLines)
            if (line.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    Q7PatchBench bench;
    Q7Patch& patch = bench.patch();
};

} // namespace

TEST_F(PatchStateTest, APartOfAnUnknownTypeIsDroppedAndTheNextMovesUp)
{
    ASSERT_TRUE(
        load("<Q7Patch Version=\"1.0\">"
             "<Q7Part Type=\"PatchTestEffect\" Name=\"One\"/>"
             "<Q7Part Type=\"NoSuchEffect\" Name=\"Two\"/>"
             "<Q7Part Type=\"PatchTestSource\" Name=\"Three\"/>"
             "</Q7Patch>"));
    ASSERT_EQ(patch.getNumParts(), 2);
    EXPECT_STREQ(patch.getPartName(1), "Three");
    EXPECT_STREQ(patch.getPartType(1), PatchTest::sourceType);
    EXPECT_TRUE(logged("failed to create NoSuchEffect \"Two\"")) << "the dropped part is reported";
}

TEST_F(PatchStateTest, MuteAndSoloReadOnAndOneAndOnlyAfterTheType)
{
    struct Case
    {
        const char* part;
        bool muted;
        const char* why;
    };
    const Case cases[] = {
        {"<Q7Part Type=\"PatchTestEffect\" Mute=\"On\"/>", true, "On mutes"},
        {"<Q7Part Type=\"PatchTestEffect\" Mute=\"1\"/>", true, "1 mutes"},
        {"<Q7Part Type=\"PatchTestEffect\" Mute=\"0\"/>", false, "0 leaves the part playing"},
        {"<Q7Part Mute=\"On\" Type=\"PatchTestEffect\"/>", false, "a Mute before the Type has no part to mute"},
    };
    for (const Case& c : cases)
    {
        Q7PatchBench fresh;
        const std::string text = std::string("<Q7Patch>") + c.part + "</Q7Patch>";
        ASSERT_TRUE(fresh.patch().setState(text.c_str(), 0, false, false)) << c.why;
        EXPECT_EQ(fresh.patch().getPartEntry(0)->mute.load(), c.muted) << c.why;
        EXPECT_EQ(fresh.patch().getPartParameter(0, kxPartMuteCode), c.muted ? 1.0f : 0.0f) << c.why;
    }
}

TEST_F(PatchStateTest, SavingLoadingAndSavingAgainGivesTheSameText)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sequencerType));
    ASSERT_TRUE(bench.insertPart(1, PatchTest::sourceType, "Name=\"Lead &amp; Pad\""));
    ASSERT_TRUE(bench.insertPart(2, PatchTest::effectType));
    patch.setPartParameterAt(1, kxPartMuteCode, 1.0f);
    patch.setPartParameterAt(2, TestEffect::Gain, 0.25f);
    patch.setPartParameterAt(2, TestEffect::Spare3, 1.0f);
    patch.setParameter(Q7Patch::Pan, 0.25f);
    patch.setParameter(Q7Patch::Mod1Sync, 1.0f);
    patch.setParameter(Q7Patch::Mod1Rate, 0.6f);
    patch.setParameter(Q7Patch::LiveTranspose, 0.75f);
    const char comment[] = "bright <keys> & \"pads\"";
    patch.setData(Q7Patch::Comment, comment, sizeof comment);
    patch.addAssignment(Q7Patch::SourceController, 74, 2, TestEffect::Gain, Q7Assignment::Direct, 0.1f, 0.9f, nullptr);
    patch.addAssignment(Q7Patch::SourceSmartKnob, 0, 2, TestEffect::Spare1, Q7Assignment::Relative, 0.0f, 1.0f,
                        nullptr);
    patch.addAssignment(Q7Patch::SourceController, 20, 1, kxPartMuteCode, Q7Assignment::Toggle, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceDrumPad, 2, 1, 0, Q7Assignment::DrumPad, 0.0f, 1.0f, nullptr);
    patch.addAssignment(Q7Patch::SourceController, 1, -1, Q7Patch::Level, Q7Assignment::Switch, 0.0f, 1.0f, nullptr);
    patch.setSourceName(Q7Patch::SourceKeyswitch, 7, "Staccato");
    const std::string first = save();

    Q7PatchBench other;
    ASSERT_TRUE(other.patch().setState(first.c_str(), static_cast<std::int32_t>(first.size()), false, false));
    std::int32_t length = 0;
    const char* text = other.patch().getState(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), first);

    EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(first.find("<Q7Part Type=\"PatchTestSource\" Name=\"Lead &amp; Pad\" Mute=\"On\">"), std::string::npos);
    EXPECT_NE(first.find("Children=\"2\""), std::string::npos) << "the sequencer holds the later parts";
    EXPECT_NE(first.find("<Gain>0.25</Gain>"), std::string::npos) << first;
    EXPECT_NE(first.find("<Spare3>1</Spare3>"), std::string::npos) << "a stepped type without items by index";
    EXPECT_NE(first.find("Source=\"CC74\" Dest=\"Gain\" Min=\"0.1\" Max=\"0.89999998\""), std::string::npos);
    EXPECT_NE(first.find("Source=\"Edit1\" Dest=\"Spare1\" Mode=\"Relative\" SourceValue=\"0.5\""), std::string::npos);
    EXPECT_NE(first.find("Source=\"CC20\" Dest=\"Mute\" Mode=\"Toggle\""), std::string::npos);
    EXPECT_NE(first.find("Source=\"DrumPad3\" Mode=\"DrumPad\""), std::string::npos) << "drum pads have no Dest";
    EXPECT_NE(first.find("<Q7Assign Source=\"Keyswitch8\" Name=\"Staccato\"/>"), std::string::npos);
    EXPECT_NE(first.find("<LiveTranspose>+6  (F#)</LiveTranspose>"), std::string::npos) << "a menu by its item";
    EXPECT_NE(first.find("<Comment>bright &lt;keys&gt; &amp; &quot;pads&quot;</Comment>"), std::string::npos);
    EXPECT_EQ(other.patch().getPartChildren(0), 2);
    EXPECT_FLOAT_EQ(other.patch().getPartParameter(2, TestEffect::Gain), 0.25f);
    EXPECT_TRUE(other.patch().getPartEntry(1)->mute.load());
}

TEST_F(PatchStateTest, APartAtItsDefaultsWritesOnlyItsAttributesAndHiddenParameters)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::effectType));
    const std::string text = save();
    const auto start = text.find("<Q7Part");
    const auto end = text.find("</Q7Part>");
    ASSERT_NE(end, std::string::npos);
    const std::string part = text.substr(start, end - start);
    EXPECT_EQ(part.find("<Gain>"), std::string::npos);
    EXPECT_NE(part.find("<Hidden>0.25</Hidden>"), std::string::npos) << "beyond the main count always written";

    std::int32_t length = 0;
    auto all = patch.getPartState(0, &length, true);
    ASSERT_TRUE(all);
    const std::string single(all.get(), static_cast<std::size_t>(length));
    EXPECT_NE(single.find("<Q7Part Version=\"1.0\" Type=\"PatchTestEffect\">"), std::string::npos) << single;
    EXPECT_NE(single.find("<Name/>"), std::string::npos) << "a part without a name still has its Name, empty";
    EXPECT_NE(single.find("<Gain>0.5</Gain>"), std::string::npos) << "everything when asked";
}

TEST_F(PatchStateTest, ParametersOnlyKeepTheMixSettingsAndResetTheRest)
{
    patch.setParameter(Q7Patch::Level, 0.4f);
    patch.setParameter(Q7Patch::MidiChannel, 0.25f);
    patch.setParameter(Q7Patch::Transpose, 0.75f);
    patch.setParameter(Q7Patch::GlideTime, 0.9f);
    const std::string text =
        "<Q7Patch><Transpose>+3</Transpose><Level>0.9</Level>"
        "<Q7Part Type=\"PatchTestEffect\"/></Q7Patch>";
    ASSERT_TRUE(patch.setData(kxFourCC("para"), text.c_str(), text.size()));
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::Level), 0.4f) << "kept over the document's value";
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::MidiChannel), 0.25f);
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::GlideTime), 0.5f) << "reset to its default";
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::Transpose), 15.0f / 24.0f) << "then the document's value";
    EXPECT_EQ(patch.getNumParts(), 0) << "parts are not loaded with the parameters";
}

TEST_F(PatchStateTest, ANamingElementOnlyNamesItsSource)
{
    ASSERT_TRUE(
        load("<Q7Patch><Q7Assign Source=\"CC7\" Name=\"Volume\"/>"
             "<CCName12>Expression</CCName12><KnobName2>Tone</KnobName2><KeyName40>Far</KeyName40></Q7Patch>"));
    EXPECT_STREQ(patch.getSourceName(Q7Patch::SourceController, 7), "Volume");
    EXPECT_EQ(patch.getSourceAssignments(Q7Patch::SourceController, 7), nullptr);
    EXPECT_STREQ(patch.getSourceName(Q7Patch::SourceController, 12), "Expression");
    EXPECT_STREQ(patch.getSourceName(Q7Patch::SourceSmartKnob, 1), "Tone");
}

TEST_F(PatchStateTest, AStateIsRefusedOnceThePatchHasParts)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::effectType));
    EXPECT_FALSE(load("<Q7Patch/>"));
    EXPECT_TRUE(logged("Q7Patch::setState should not be called if parts already exist!"));
}

TEST_F(PatchStateTest, SinglePartStatesMustMatchThePartsType)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::effectType));
    const std::string matching = "<Q7Part Type=\"PatchTestEffect\" Name=\"Dry\"><Gain>0.1</Gain></Q7Part>";
    EXPECT_FALSE(patch.setPartState(0, "<Q7Part Type=\"PatchTestSource\"><Gain>0.1</Gain></Q7Part>", 0, true, true));
    EXPECT_FALSE(patch.setPartState(3, matching.c_str(), 0, true, true));
    EXPECT_TRUE(patch.setPartState(0, matching.c_str(), 0, true, true));
    EXPECT_STREQ(patch.getPartName(0), "Dry");
    EXPECT_FLOAT_EQ(patch.getPartParameter(0, TestEffect::Gain), 0.1f);
    EXPECT_TRUE(patch.setPartParameters(0, "<Q7Part Type=\"PatchTestEffect\"><Spare2>0.7</Spare2></Q7Part>", 0));
    EXPECT_FLOAT_EQ(patch.getPartParameter(0, TestEffect::Gain), 0.1f) << "no reset to defaults";
    EXPECT_FLOAT_EQ(patch.getPartParameter(0, TestEffect::Spare2), 0.7f);
}

TEST_F(PatchStateTest, BadTruncatedAndHostileDocumentsFailCleanlyOrLoadWhatFits)
{
    struct Case
    {
        std::string text;
        bool accepted;
        const char* why;
    };
    const std::string deep = std::string(5000, '<') + "Q7Patch>";
    std::string nested = "<Q7Patch><Q7Part Type=\"PatchTestEffect\">";
    for (int i = 0; i < 400; ++i)
        nested += "<Gain>";
    nested += "</Q7Part></Q7Patch>";
    std::string manyParts = "<Q7Patch>";
    for (int i = 0; i < Q7Patch::maxParts + 5; ++i)
        manyParts += "<Q7Part Type=\"Q7Part\"/>";
    manyParts += "</Q7Patch>";
    const Case cases[] = {
        {"", false, "empty"},
        {"not xml at all", false, "no document"},
        {"<Q7Preset/>", false, "another root"},
        {"<Q7Patch><Q7Part Type=\"PatchTestEffect\"><Gain>0.", true, "truncated inside a part"},
        {"<Q7Patch><Q7Part Type=\"PatchTestEffect\" Children=\"2147483647\"/></Q7Patch>", true,
         "children past the end"},
        {"<Q7Patch><Q7Part Type=\"PatchTestEffect\" Children=\"-5\"/></Q7Patch>", true, "negative children"},
        {"<Q7Patch><Q7Part Type=\"PatchTestEffect\"><Gain>nan</Gain><Spare1>1e30</Spare1>"
         "<Spare3>-99999</Spare3></Q7Part></Q7Patch>",
         true, "values outside 0..1"},
        {"<Q7Patch><Q7Part Type=\"PatchTestEffect\"><Q7Assign Source=\"CC999\" Dest=\"Gain\"/>"
         "<Q7Assign Source=\"Edit0\" Dest=\"Gain\"/><Q7Assign Source=\"X\" Dest=\"Gain\"/>"
         "<Q7Assign Source=\"C\"/><Q7Assign Source=\"AutoLane13\" Dest=\"Gain\"/>"
         "<Q7Assign Source=\"CC1\" Dest=\"NoSuchParameter\"/>"
         "<Q7Assign Source=\"CC2\" Dest=\"Gain\" Min=\"inf\" Max=\"-nan\" Mode=\"\"/></Q7Part></Q7Patch>",
         true, "sources out of range, missing targets, broken numbers"},
        {"<Q7Patch><Mod1Data>0102ZZ</Mod1Data><LogoBitmap>ABC</LogoBitmap><SoloActive>FF</SoloActive>"
         "<SFPartParamTable>01000000FFFFFF7F</SFPartParamTable><Comment/></Q7Patch>",
         true, "data parameters with odd, short or lying contents"},
        {"<Q7Patch><Q7System><Debug>abc</Debug><FactoryPatch>7</FactoryPatch></Q7System></Q7Patch>", true,
         "system settings out of range"},
        {"<Q7Patch><CCName-3>x</CCName-3><KnobName>y</KnobName><KeyName99999999999>z</KeyName99999999999></Q7Patch>",
         true, "naming elements with bad numbers"},
        {deep, false, "a pile of brackets is no document"},
        {"<Q7Patch><Q7Part Type=\"PatchTestThrowing\"/><Q7Part Type=\"PatchTestEffect\"/></Q7Patch>", true,
         "a part whose DSP cannot be made is dropped"},
        {nested, true, "elements nested deeper than the parser reads"},
        {manyParts, true, "more parts than a patch holds"},
    };
    for (const Case& c : cases)
    {
        Q7PatchBench fresh;
        const bool accepted =
            fresh.patch().setState(c.text.c_str(), static_cast<std::int32_t>(c.text.size()), false, false);
        EXPECT_EQ(accepted, c.accepted) << c.why;
        fresh.run(2);
        fresh.patch().controllerChanged(2, 0.7f);
        fresh.idle();
        EXPECT_LE(fresh.patch().getNumParts(), Q7Patch::maxParts) << c.why;
        for (std::int32_t i = 0; i < fresh.patch().getNumParts(); ++i)
        {
            EXPECT_GE(fresh.patch().getPartChildren(i), 0) << c.why;
            EXPECT_LT(i + fresh.patch().getPartChildren(i), fresh.patch().getNumParts()) << c.why;
            if (kxDSP* dsp = fresh.patch().getPartDSP(i))
                for (std::int64_t p = 0; p < dsp->getNumParameters(1); ++p)
                {
                    const float v = dsp->getParameter(p);
                    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << c.why << ": parameter " << p << " = " << v;
                }
        }
        std::int32_t length = 0;
        EXPECT_NE(fresh.patch().getState(&length), nullptr) << c.why;
    }
    setLogMask(0);
    EXPECT_FALSE(patch.insertPart(0, "<Q7Part Type=\"PatchTestThrowing\"/>", 0));
    EXPECT_FALSE(patch.setState(nullptr, 0, false, false));
    EXPECT_FALSE(patch.setData(kxFourCC("chnk"), nullptr, 10));
}
