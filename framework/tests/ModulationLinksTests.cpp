/*
 * Checks the modulation links from their saved JSON form to their effect on parameter values. A
 * model holds shared records; connecting one draws a link from a pool and hangs it in the lists of
 * both a source and a target. A pass over the target then lets its links fold their source values
 * into a multiplier and an offset, applies these to the parameter's own value and clamps the
 * result. Since a connection shares its record with the model, edits to the record show at the
 * next pass. The later tests follow removal, refusal, resets and the pool's bookkeeping.
 */
#include "framework/json/JsonValueSerializer.h"
#include "framework/modulation/ModulationLink.h"
#include "framework/modulation/ModulationLinksModel.h"
#include "framework/modulation/ModulationSource.h"
#include "framework/modulation/ModulationTarget.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using Tamber::ModulationLink;
using Tamber::ModulationLinkModel;
using Tamber::ModulationLinkPool;
using Tamber::ModulationLinksModel;

// An empty error string means the text was parsed. EXPECT is used because a fatal assertion cannot
// stand in a function that returns a value, so a failed parse is reported and the test goes on.
picojson::value parse(const std::string& text)
{
    picojson::value v;
    const auto error = picojson::parse(v, text);
    EXPECT_EQ(error, "") << text;
    return v;
}

ModulationLinkModel linkFrom(const std::string& text)
{
    ModulationLinkModel link;
    ModulationLinksModel::linkFromJson(link, parse(text));
    return link;
}

// ---------------------------------------------------------------------------
// Saved link records

TEST(ModulationLinksModel, ADefaultLinkSavesExactlyTheDocumentedKeysAndValues)
{
    ModulationLinksModel model;
    model.addLink();
    model.setLinkUid(0, "Osc1");
    // Starts as an object on purpose: getState has to replace it with an array, whatever it held.
    picojson::value state(picojson::object{});
    model.getState(state);
    ASSERT_TRUE(state.is<picojson::array>());
    ASSERT_EQ(state.get<picojson::array>().size(), 1u);
    // The comparison is exact, so a renamed key, another number format or a changed default fails
    // here. Keys come out sorted because a picojson object is a std::map. Note that a new link has
    // amount 1.0, while a record read without "k" gets 0.
    EXPECT_EQ(Tamber::JsonValueSerializer::toString(state.get<picojson::array>()[0]),
              "{\n\t\"M\":1.0,\n\t\"e\":true,\n\t\"k\":1.0,\n\t\"ls\":0,\n\t\"lsa\":1.0,\n\t\"m\":0.0,"
              "\n\t\"o\":false,\n\t\"p\":0,\n\t\"s\":0,\n\t\"t\":0,\n\t\"uid\":\"Osc1\",\n\t\"x\":true\n}");
}

// Link 0 keeps its defaults and link 1 differs from them in each field set here, so a lost field
// or a mixed-up index shows. The fractions are exact in binary, which lets the floats be compared
// with EXPECT_EQ.
TEST(ModulationLinksModel, EveryFieldSurvivesSaveAndRestore)
{
    ModulationLinksModel model;
    for (int i = 0; i < 2; ++i)
        model.addLink();
    model.setLinkUid(1, "Filter");
    model.setLinkTargetParameter(1, 7);
    model.setLinkSourceOutput(1, 2);
    model.setLinkAmount(1, 0.25f);
    model.setLinkRangeMin(1, 0.125f);
    model.setLinkRangeMax(1, 0.75f);
    model.setLinkPolarity(1, ModulationLinkModel::ReverseUnipolar);
    model.setLinkCurve(1, ModulationLinkModel::Quantize5075);
    model.setLinkCurveAmount(1, 0.5f);
    model.setLinkEnabled(1, false);
    model.setLinkFlagX(1, false);
    model.setLinkOneShot(1, true);

    picojson::value state(picojson::object{});
    model.getState(state);
    ModulationLinksModel restored;
    ASSERT_TRUE(restored.setState(state));
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored.getLinkUid(1), "Filter");
    EXPECT_EQ(restored.getLinkTargetParameter(1), 7);
    EXPECT_EQ(restored.getLinkSourceOutput(1), 2);
    EXPECT_EQ(restored.getLinkAmount(1), 0.25f);
    EXPECT_EQ(restored.getLinkRangeMin(1), 0.125f);
    EXPECT_EQ(restored.getLinkRangeMax(1), 0.75f);
    EXPECT_EQ(restored.getLinkPolarity(1), ModulationLinkModel::ReverseUnipolar);
    EXPECT_EQ(restored.getLinkCurve(1), ModulationLinkModel::Quantize5075);
    EXPECT_EQ(restored.getLinkCurveAmount(1), 0.5f);
    EXPECT_FALSE(restored.isLinkEnabled(1));
    EXPECT_FALSE(restored.getLinkFlagX(1));
    EXPECT_TRUE(restored.isLinkOneShot(1));
    // The saved keys hold no id, so a restored record has to be given one of its own.
    EXPECT_NE(restored.getLinkId(1), model.getLinkId(1)) << "restored links are new links";
}

TEST(ModulationLinksModel, OlderKeysAreReadWithTheirPrecedence)
{
    struct Case
    {
        const char* json;
        std::uint32_t polarity;
        const char* uid;
        const char* why;
    };
    // The first two rows carry "t":4 beside "b", so a reader that preferred "t" would report 4
    // instead of 1 or 0.
    const Case cases[] = {
        {R"({"b":true,"t":4})", 1, "", "\"b\" wins over \"t\": true is Bipolar"},
        {R"({"b":false,"t":4})", 0, "", "\"b\" false is Scaled"},
        {R"({"t":4})", 4, "", "without \"b\" the polarity is \"t\""},
        {R"({"d":"abc"})", 0, "abc", "\"d\" names the target when \"uid\" is absent"},
        {R"({"uid":"new","d":"old"})", 0, "new", "\"uid\" wins over \"d\""},
    };
    for (const auto& c : cases)
    {
        const auto link = linkFrom(c.json);
        EXPECT_EQ(link.getPolarity(), c.polarity) << c.why;
        EXPECT_EQ(link.getTargetUid(), c.uid) << c.why;
    }
}

TEST(ModulationLinksModel, AbsentMembersReadTheirDefaultsWithAmountAndParameterZero)
{
    // A number or a string has no members to look up and must read like an empty object rather
    // than throw.
    for (const char* json : {"{}", "7", R"("text")"})
    {
        const auto link = linkFrom(json);
        EXPECT_EQ(link.getTargetUid(), "") << json;
        EXPECT_EQ(link.getPolarity(), 0u) << json;
        EXPECT_EQ(link.getCurve(), 0u) << json;
        EXPECT_TRUE(link.getFlagX()) << json;
        EXPECT_TRUE(link.isEnabled()) << json;
        EXPECT_FALSE(link.isOneShot()) << json;
        EXPECT_EQ(link.getCurveAmount(), 1.0f) << json;
        EXPECT_EQ(link.getRangeMax(), 1.0f) << json;
        EXPECT_EQ(link.getRangeMin(), 0.0f) << json;
        EXPECT_EQ(link.getAmount(), 0.0f) << json << ": an absent \"k\" reads 0";
        EXPECT_EQ(link.getTargetParameter(), 0) << json;
        EXPECT_EQ(link.getSourceOutput(), 0) << json;
    }
}

TEST(ModulationLinksModel, NumbersReadWhicheverKindTheTextGaveThem)
{
    // Float fields are given as integers and the integer field "p" as a real, because picojson
    // keeps the two kinds apart and a lookup of one kind alone would fall back to the default.
    const auto link = linkFrom(R"({"k":1,"M":0,"m":-1,"p":3.0,"s":2,"ls":8,"lsa":0.5})");
    EXPECT_EQ(link.getAmount(), 1.0f) << "an integer-kind amount";
    EXPECT_EQ(link.getRangeMax(), 0.0f);
    EXPECT_EQ(link.getRangeMin(), -1.0f);
    EXPECT_EQ(link.getTargetParameter(), 3) << "a hand-edited 3.0 still names parameter 3";
    EXPECT_EQ(link.getSourceOutput(), 2);
    EXPECT_EQ(link.getCurve(), ModulationLinkModel::DoubleSine);
    EXPECT_EQ(link.getCurveAmount(), 0.5f);
}

TEST(ModulationLinksModel, AmountsAndRangesBeyondAFloatReadTheirDefaults)
{
    // 1e308 fits a double but not a float, whose largest value is about 3.4e38, and converting it
    // would be undefined behaviour. The default is taken whichever sign the number has.
    const auto huge = linkFrom(R"({"k":1e308,"M":-1e308,"m":1e308,"lsa":-1e308})");
    EXPECT_EQ(huge.getAmount(), 0.0f);
    EXPECT_EQ(huge.getRangeMax(), 1.0f);
    EXPECT_EQ(huge.getRangeMin(), 0.0f);
    EXPECT_EQ(huge.getCurveAmount(), 1.0f);

    // 1e-400 is too small even for a double and turns into 0. "M" is the telling member: its
    // default is 1, so a result of 0 shows that the number was accepted.
    const auto tiny = linkFrom(R"({"k":1e-400,"M":1e-400})");
    EXPECT_EQ(tiny.getAmount(), 0.0f) << "1e-400 is zero, a finite value";
    EXPECT_EQ(tiny.getRangeMax(), 0.0f);
}

TEST(ModulationLinksModel, OnlyAnArrayReplacesTheList)
{
    ModulationLinksModel model;
    model.addLink();
    model.setLinkUid(0, "keep");
    // The last text is a JSON string that merely looks like an array. Each refusal must also leave
    // the existing link in place.
    for (const char* json : {"{}", "null", "3", R"("[]")"})
    {
        auto state = parse(json);
        EXPECT_FALSE(model.setState(state)) << json;
        ASSERT_EQ(model.size(), 1u) << json;
        EXPECT_EQ(model.getLinkUid(0), "keep");
    }
    // An empty array is a valid state and clears the list, unlike the refused values above.
    auto empty = parse("[]");
    EXPECT_TRUE(model.setState(empty));
    EXPECT_EQ(model.size(), 0u);
}

TEST(ModulationLinksModel, RemovingLinksToATargetKeepsTheOthersInOrder)
{
    ModulationLinksModel model;
    for (const char* uid : {"A", "B", "A"})
        model.setLinkUid(model.addLink(), uid);
    EXPECT_TRUE(model.containsUid("A"));
    // Takes out both the first and the last link, so B moves from index 1 to 0. An index kept from
    // before a removal may therefore name another link or none.
    EXPECT_EQ(model.removeLinksToTarget("A"), 2u);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model.getLinkUid(0), "B");
    EXPECT_FALSE(model.containsUid("A"));
    EXPECT_EQ(model.removeLinksToTarget("A"), 0u);

    model.setLinkUid(model.addLink(), "C");
    model.removeLink(0);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model.getLinkUid(0), "C");
}

TEST(ModulationLinksModel, EveryNewLinkTakesTheNextProcessWideId)
{
    ModulationLinksModel model;
    // The first id is only required to be positive, since earlier tests in the same process may
    // have taken some. The steps of one hold because nothing else creates links in between.
    const auto a = model.getLinkId(model.addLink());
    const auto b = model.getLinkId(model.addLink());
    const auto next = ModulationLinksModel::nextLinkId();
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(next, b + 1);
}

TEST(ModulationLinksModel, ACopySharesTheLinkRecords)
{
    ModulationLinksModel model;
    model.addLink();
    // Copying the model copies its list but not the records behind it, so an edit through either
    // model is seen in both. Code that needs an independent set has to make new records.
    ModulationLinksModel copy = model;
    copy.setLinkAmount(0, 0.3f);
    EXPECT_EQ(model.getLinkAmount(0), 0.3f);
    EXPECT_EQ(copy.getLink(0), model.getLink(0));
}

TEST(ModulationLinksModel, NamesPolaritiesAndCurves)
{
    // The position in each table is the number a record stores: index 8 is DoubleSine, the same
    // curve that "ls":8 gives above. Reordering the names would change the meaning of saved links.
    const char* polarities[] = {"Scaled", "Bipolar", "Center Scaled", "Reverse Scaled", "Unipolar", "Reverse Unipolar"};
    for (std::size_t i = 0; i < std::size(polarities); ++i)
        EXPECT_EQ(ModulationLinksModel::getPolarityName(i), polarities[i]);
    const char* curves[] = {"Linear",       "Square",       "Cubic",        "InvSquare",    "InvCubic",
                            "SquareRoot",   "CubeRoot",     "Sine",         "DoubleSine",   "Quantize0025",
                            "Quantize0050", "Quantize0075", "Quantize2550", "Quantize5075", "Quantize75100"};
    for (std::size_t i = 0; i < std::size(curves); ++i)
        EXPECT_EQ(ModulationLinksModel::getCurveName(i), curves[i]);
    EXPECT_EQ(ModulationLinksModel::getPolarityName(6), "");
    EXPECT_EQ(ModulationLinksModel::getCurveName(15), "");
}

TEST(ModulationLinksModel, AnIndexOutsideTheListIsRefusedNotRead)
{
    ModulationLinksModel model;
    model.addLink();
    // The list has one link, so 1 is the first index outside it. Reading, writing and removing are
    // all checked, and the refused removal must leave the size as it was.
    EXPECT_THROW(model.getLinkAmount(1), std::out_of_range);
    EXPECT_THROW(model.setLinkUid(5, "x"), std::out_of_range);
    EXPECT_THROW(model.removeLink(1), std::out_of_range);
    EXPECT_EQ(model.size(), 1u);
}

// ---------------------------------------------------------------------------
// Live links

class TestSource : public Tamber::ModulationSource
{
public:
    explicit TestSource(ModulationLinkPool* pool) : ModulationSource(pool) {}
    // An output past the array gives 0, so a link with a wrong output number cannot read outside
    // it.
    float getOutputValue(unsigned output) override { return output < outputs.size() ? outputs[output] : 0.0f; }
    float getOutputLevel() override { return level; }
    int getOutputKind() override { return kind; }

    std::array<float, 4> outputs{};
    // With level 1 and kind 0 the output value reaches the link unchanged; the tests that need
    // another scaling set both.
    float level = 1.0f;
    int kind = 0;
};

// Keeps the unmodulated values in own, apart from the results the base class stores. Lookup goes
// through at(), so a pass that asked for a parameter outside the target would throw rather than
// read stray memory.
class TestTarget : public Tamber::ModulationTarget
{
public:
    explicit TestTarget(std::size_t count) : ModulationTarget(count), own(count, 0.0f) {}
    float getParameterValue(int index) override { return own.at(static_cast<std::size_t>(index)); }
    bool isParameterBipolar(int) override { return false; }

    std::vector<float> own;
};

class LiveLinks : public ::testing::Test
{
protected:
    // A link from output `output` of the source to parameter p of the target.
    ModulationLink* connect(std::int64_t p, std::uint32_t polarity, float amount, std::int64_t output = 0)
    {
        // The record is filled in before the connection is made, because create looks at the
        // target parameter and answers null when it cannot be linked. The record stays in the
        // model even then.
        const auto index = links.addLink();
        links.setLinkTargetParameter(index, p);
        links.setLinkPolarity(index, polarity);
        links.setLinkAmount(index, amount);
        links.setLinkSourceOutput(index, output);
        return ModulationLink::create(source, target, links, index);
    }

    // The value one link gives a parameter of own value `own` for source value x.
    float applyOnce(float own, float x)
    {
        // Sets only parameter 0 and output 0 but runs the pass over the whole target, so links on
        // other parameters are updated too. If no link applies, the value returned is the one
        // already stored.
        target.own[0] = own;
        source.outputs[0] = x;
        target.applyModulations();
        return target.getModulation(0);
    }

    // Declared first and so destroyed last: the source and target give their links back when they
    // go, and the pool must still exist then.
    ModulationLinkPool pool{32};
    ModulationLinksModel links;
    TestSource source{&pool};
    TestTarget target{200};
};

TEST_F(LiveLinks, AScaledLinkScalesTheParameterDownAsTheSourceFalls)
{
    // At full amount the multiplier equals the source value, so 0.8 with a source of 0.5 becomes
    // 0.4.
    ASSERT_NE(connect(0, ModulationLinkModel::Scaled, 1.0f), nullptr);
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 1.0f), 0.8f);
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 0.5f), 0.4f);
}

TEST_F(LiveLinks, ABipolarLinkAddsAroundTheParameterAndTheResultIsClamped)
{
    ASSERT_NE(connect(0, ModulationLinkModel::Bipolar, 0.5f), nullptr);
    struct Case
    {
        float own;
        float x;
        float expected;
        const char* why;
    };
    // The offset is amount x (2x - 1). For the second row that is 0.5 x -1 = -0.5, which takes 0.7
    // to 0.2; at x = 0.5 it is 0.
    const Case cases[] = {
        {0.3f, 1.0f, 0.8f, "source 1 adds 0.5"},
        {0.7f, 0.0f, 0.2f, "source 0 subtracts 0.5"},
        {0.3f, 0.0f, 0.0f, "clamped at 0"},
        {0.8f, 1.0f, 1.0f, "clamped at 1"},
        {0.4f, 0.5f, 0.4f, "the centre leaves the value"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(applyOnce(c.own, c.x), c.expected) << c.why;
}

TEST_F(LiveLinks, TwoLinksOnOneParameterCombineBeforeTheClamp)
{
    // The first link gives +0.5 and the second -0.5. If the sum were clamped right after the +0.5,
    // it would stop at 1.0 and end at 0.5 instead of 0.9.
    connect(0, ModulationLinkModel::Bipolar, 0.5f, 0);
    connect(0, ModulationLinkModel::ReverseUnipolar, 0.5f, 1);
    source.outputs[1] = 1.0f;
    EXPECT_FLOAT_EQ(applyOnce(0.9f, 1.0f), 0.9f) << "0.9 + 0.5 - 0.5, clamped once at the end";

    connect(1, ModulationLinkModel::Scaled, 1.0f, 2);
    connect(1, ModulationLinkModel::Scaled, 1.0f, 2);
    source.outputs[2] = 0.5f;
    target.own[1] = 0.8f;
    target.applyModulations();
    EXPECT_FLOAT_EQ(target.getModulation(1), 0.2f) << "multipliers multiply: 0.8 x 0.5 x 0.5";
}

// The quantizing curves answer 1 inside a band and 0 outside it. The lower edge belongs to the
// band and the upper one does not: Quantize2550 gives 1 at 0.25 and 0 at 0.5. Curve numbers with
// no meaning leave the value as it is.
TEST_F(LiveLinks, CurvesShapeTheSourceValue)
{
    struct Case
    {
        std::uint32_t curve;
        float x;
        float expected;
    };
    // InvSquare is 1 - (1 - x)^2, so 0.5 gives 0.75. Sine is the polynomial 3x^2 - 2x^3: 0.25
    // gives 0.1875 - 0.03125 = 0.15625. DoubleSine applies it twice, and putting 0.15625 through
    // it again gives 0.0656128.
    const Case cases[] = {
        {ModulationLinkModel::Linear, 0.5f, 0.5f},
        {ModulationLinkModel::Square, 0.5f, 0.25f},
        {ModulationLinkModel::Cubic, 0.5f, 0.125f},
        {ModulationLinkModel::InvSquare, 0.5f, 0.75f},
        {ModulationLinkModel::InvCubic, 0.5f, 0.875f},
        {ModulationLinkModel::SquareRoot, 0.25f, 0.5f},
        {ModulationLinkModel::CubeRoot, 0.125f, 0.5f},
        {ModulationLinkModel::Sine, 0.25f, 0.15625f},
        {ModulationLinkModel::DoubleSine, 0.5f, 0.5f},
        {ModulationLinkModel::DoubleSine, 0.25f, 0.0656128f},
        {ModulationLinkModel::Quantize0025, 0.2f, 1.0f},
        {ModulationLinkModel::Quantize0025, 0.25f, 0.0f},
        {ModulationLinkModel::Quantize0050, 0.49f, 1.0f},
        {ModulationLinkModel::Quantize0050, 0.5f, 0.0f},
        {ModulationLinkModel::Quantize0075, 0.74f, 1.0f},
        {ModulationLinkModel::Quantize0075, 0.75f, 0.0f},
        {ModulationLinkModel::Quantize2550, 0.25f, 1.0f},
        {ModulationLinkModel::Quantize2550, 0.5f, 0.0f},
        {ModulationLinkModel::Quantize2550, 0.2f, 0.0f},
        {ModulationLinkModel::Quantize5075, 0.5f, 1.0f},
        {ModulationLinkModel::Quantize5075, 0.75f, 0.0f},
        {ModulationLinkModel::Quantize75100, 0.75f, 1.0f},
        {ModulationLinkModel::Quantize75100, 0.74f, 0.0f},
        {15, 0.3f, 0.3f},
        {1000, 0.3f, 0.3f},
    };
    ModulationLinkModel record;
    for (const auto& c : cases)
    {
        record.setCurve(c.curve);
        // The tolerance allows for the rounded DoubleSine figure and for rounding in the roots.
        EXPECT_NEAR(ModulationLink::shapeValue(record, c.x), c.expected, 1e-6) << "curve " << c.curve << " at " << c.x;
    }
}

TEST_F(LiveLinks, TheCurveAmountBlendsLinearAndCurvedValues)
{
    auto* link = connect(0, ModulationLinkModel::Unipolar, 1.0f);
    link->record->setCurve(ModulationLinkModel::Quantize2550);
    // 0.3 lies in the 0.25 to 0.5 band, so the curved value is 1. Half of it plus half of the
    // linear 0.3 gives 0.65.
    link->record->setCurveAmount(0.5f);
    float k = 1.0f;
    float b = 0.0f;
    link->accumulate(k, b, 0.3f);
    EXPECT_FLOAT_EQ(b, 0.65f);
    EXPECT_FLOAT_EQ(k, 1.0f);
}

TEST_F(LiveLinks, PolaritiesFoldTheValueIntoMultiplierAndOffset)
{
    // Source value 0.75, linear, range 0..1, amount 0.5, level 1: y = 0.75, a = 0.5.
    struct Case
    {
        std::uint32_t polarity;
        float k;
        float b;
    };
    // Scaled gives k = 1 - a(1 - y) = 1 - 0.5 x 0.25 = 0.875. The centred and reversed forms keep
    // that k and add 0.5(1 - k) = 0.0625 or 1 - k = 0.125, which leaves a parameter of 0.5 or of 1
    // where it is. Unipolar adds a x y = 0.375. An unknown polarity changes neither number.
    const Case cases[] = {
        {ModulationLinkModel::Scaled, 0.875f, 0.0f},
        {ModulationLinkModel::Bipolar, 1.0f, 0.25f},
        {ModulationLinkModel::CenterScaled, 0.875f, 0.0625f},
        {ModulationLinkModel::ReverseScaled, 0.875f, 0.125f},
        {ModulationLinkModel::Unipolar, 1.0f, 0.375f},
        {ModulationLinkModel::ReverseUnipolar, 1.0f, -0.375f},
        {6, 1.0f, 0.0f},
        {0xFFFFFFFFu, 1.0f, 0.0f},
    };
    auto* link = connect(0, ModulationLinkModel::Scaled, 0.5f);
    for (const auto& c : cases)
    {
        link->record->setPolarity(c.polarity);
        // 1 and 0 are the neutral start. They are reset for each case because accumulate folds
        // into whatever it is given.
        float k = 1.0f;
        float b = 0.0f;
        link->accumulate(k, b, 0.75f);
        EXPECT_FLOAT_EQ(k, c.k) << "polarity " << c.polarity;
        EXPECT_FLOAT_EQ(b, c.b) << "polarity " << c.polarity;
    }

    link->record->setPolarity(ModulationLinkModel::Unipolar);
    link->record->setAmount(1.0f);
    // 0.5 lands halfway between 0.2 and 0.6: 0.2 + 0.5 x 0.4 = 0.4.
    link->record->setRangeMin(0.2f);
    link->record->setRangeMax(0.6f);
    float k = 1.0f;
    float b = 0.0f;
    link->accumulate(k, b, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.4f) << "the value is mapped into the range";
}

TEST_F(LiveLinks, SourcesOfAnotherKindFoldTheirLevelAroundTheMiddle)
{
    struct Case
    {
        int kind;
        float level;
        float x;
        float b;
        const char* why;
    };
    // For kinds 1 and 2 the strength is 2 x |level - 0.5|, so 0.75 and 0.25 both give 0.5, and a
    // level below the middle flips the value. First row: (0.5 + 1) / 2 = 0.75, times 0.5 is 0.375.
    // Third row: 1 - 0.2 = 0.8, times 0.5 is 0.4.
    const Case cases[] = {
        {1, 0.75f, 0.5f, 0.375f, "level 0.5, v to (v + 1) / 2"},
        {1, 0.25f, 0.5f, 0.125f, "level 0.5, v to (1 - v) / 2"},
        {2, 0.25f, 0.2f, 0.4f, "level 0.5, v turned upside down"},
        {2, 1.0f, 0.2f, 0.2f, "level 1, v as it is"},
        {0, 0.25f, 0.2f, 0.05f, "kind 0 scales by the level only"},
    };
    auto* link = connect(0, ModulationLinkModel::Unipolar, 1.0f);
    for (const auto& c : cases)
    {
        // Changed after the link was made, so the link has to ask its source for kind and level on
        // each call instead of keeping them from its creation.
        source.kind = c.kind;
        source.level = c.level;
        float k = 1.0f;
        float b = 0.0f;
        link->accumulate(k, b, c.x);
        EXPECT_FLOAT_EQ(b, c.b) << c.why;
    }
}

TEST_F(LiveLinks, DisablingTheOnlyLinkRestoresTheParameterAtTheNextPass)
{
    auto* link = connect(0, ModulationLinkModel::Scaled, 1.0f);
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 0.0f), 0.0f);
    EXPECT_TRUE(target.wasModulated(0));
    // Changes just the shared record. The stored value is put back by the following pass, which
    // finds a parameter that was modulated before and no longer is.
    link->record->setEnabled(false);
    target.applyModulations();
    EXPECT_FLOAT_EQ(target.getModulation(0), 0.8f);
    EXPECT_FALSE(target.wasModulated(0));
}

TEST_F(LiveLinks, AnInactiveSourceIsSkipped)
{
    connect(0, ModulationLinkModel::Scaled, 1.0f);
    source.setActive(false);
    // A scaled link at source 0 would also give 0, so the value alone proves little; the
    // wasModulated check is what shows that the link was skipped.
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 0.0f), 0.0f) << "never modulated: the value stays as it was";
    EXPECT_FALSE(target.wasModulated(0));
}

TEST_F(LiveLinks, AOneShotLinkAppliesOnceAndThenStaysDisabled)
{
    auto* link = connect(0, ModulationLinkModel::Bipolar, 0.5f);
    link->record->setOneShot(true);
    EXPECT_FLOAT_EQ(applyOnce(0.3f, 1.0f), 0.8f);
    // The pass itself clears the enabled flag in the shared record, so the model sees the link as
    // switched off too.
    EXPECT_FALSE(link->record->isEnabled());
    EXPECT_FLOAT_EQ(applyOnce(0.3f, 1.0f), 0.3f) << "skipped in the next pass";
    EXPECT_FLOAT_EQ(applyOnce(0.3f, 1.0f), 0.3f);
}

TEST(LiveLinkReset, AResetArmsAgainAOneShotLinkThatItsPassSpentAndNoLinkSwitchedOffOtherwise)
{
    // A fresh instance applies a one-shot link once; after a reset it applies it once more.
    // A link that a state, the editor or a script switched off stays off.
    struct Case
    {
        const char* why;
        bool oneShot;
        bool passedBefore;
        bool switchedOffByHand;
        bool appliedAfterTheReset;
    };
    const Case cases[] = {
        {"spent by its pass: armed again", true, true, false, true},
        {"not yet applied: applied once after the reset", true, false, false, true},
        {"switched off by hand once it had been applied", true, true, true, false},
        {"switched off before its first pass (a state's \"e\": false)", true, false, true, false},
        {"a lasting link switched off by hand", false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Built anew for each case, because spent and disabled states live on in the record and
        // would leak into the next one.
        ModulationLinkPool pool{4};
        ModulationLinksModel links;
        TestSource source{&pool};
        TestTarget target{1};
        const auto index = links.addLink();
        links.setLinkPolarity(index, ModulationLinkModel::Bipolar);
        links.setLinkAmount(index, 0.5f);
        links.setLinkOneShot(index, c.oneShot);
        ASSERT_NE(ModulationLink::create(source, target, links, index), nullptr);
        target.own[0] = 0.3f;
        source.outputs[0] = 1.0f;
        if (c.passedBefore)
            target.applyModulations();
        // In the third case the pass has already cleared the flag, so this call changes no visible
        // value. It must still count as a switch-off by hand, which means the reset cannot judge
        // by the flag alone.
        if (c.switchedOffByHand)
            links.setLinkEnabled(index, false);

        target.endModulations();
        // Looked at before the next pass, since that pass spends an armed one-shot link and clears
        // the flag again.
        EXPECT_EQ(links.isLinkEnabled(index), c.appliedAfterTheReset);
        target.applyModulations();
        EXPECT_EQ(target.wasModulated(0), c.appliedAfterTheReset);
        if (c.appliedAfterTheReset)
        {
            EXPECT_FLOAT_EQ(target.getModulation(0), 0.8f);
        }
        if (c.oneShot)
        {
            target.applyModulations();
            EXPECT_FALSE(target.wasModulated(0)) << "once, not for good";
        }
    }
}

TEST_F(LiveLinks, RemovingTheLastLinkReturnsTheParameterToItsOwnValueAtOnce)
{
    auto* link = connect(0, ModulationLinkModel::Scaled, 1.0f);
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 0.0f), 0.0f);
    // The link goes back to the pool here, so the pointer must not be used afterwards.
    ModulationLink::unlink(link);
    EXPECT_EQ(target.firstConnection(), nullptr);
    EXPECT_FLOAT_EQ(target.getModulation(0), 0.8f) << "no pass runs for a target without links";
    EXPECT_FALSE(target.wasModulated(0));
}

TEST_F(LiveLinks, RemovingOneOfTwoLinksLeavesTheParameterToTheNextPass)
{
    auto* first = connect(0, ModulationLinkModel::Scaled, 1.0f);
    auto* second = connect(1, ModulationLinkModel::Bipolar, 0.5f);
    connect(1, ModulationLinkModel::Bipolar, 0.5f);
    target.own[1] = 0.1f;
    EXPECT_FLOAT_EQ(applyOnce(0.8f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(target.getModulation(1), 0.0f) << "0.1 - 0.5 - 0.5, clamped";

    ModulationLink::unlink(first);
    EXPECT_FLOAT_EQ(target.getModulation(0), 0.8f) << "parameter 0 lost its last link";
    // Parameter 1 keeps its old result because another link still feeds it. The next pass, with
    // the source at 1, works out 0.1 + 0.5 = 0.6 from the link that is left.
    ModulationLink::unlink(second);
    EXPECT_FLOAT_EQ(target.getModulation(1), 0.0f) << "parameter 1 is still linked";
    source.outputs[0] = 1.0f;
    target.applyModulations();
    EXPECT_FLOAT_EQ(target.getModulation(1), 0.6f);
}

TEST_F(LiveLinks, AnEndRemovingAllItsLinksRestoresTheTargets)
{
    connect(0, ModulationLinkModel::Scaled, 1.0f);
    connect(3, ModulationLinkModel::Unipolar, 1.0f);
    target.own[3] = 0.25f;
    applyOnce(0.8f, 0.0f);
    source.removeAllConnections();
    EXPECT_FLOAT_EQ(target.getModulation(0), 0.8f);
    EXPECT_FLOAT_EQ(target.getModulation(3), 0.25f);
    EXPECT_EQ(pool.numInUse(), 0);
}

TEST_F(LiveLinks, LinksToParameters128AndAboveAreRefused)
{
    struct Case
    {
        std::int64_t parameter;
        bool accepted;
    };
    // The target has 200 parameters, so 128 and 199 exist in it and are still refused: the limit
    // is a fixed 128, not the target's size. 1000 and -1 lie outside the target as well.
    for (const Case c : {Case{127, true}, Case{128, false}, Case{199, false}, Case{1000, false}, Case{-1, false}})
    {
        const auto freeBefore = pool.numFree();
        ModulationLink* link = connect(c.parameter, ModulationLinkModel::Unipolar, 1.0f);
        EXPECT_EQ(link != nullptr, c.accepted) << c.parameter;
        if (!c.accepted)
        {
            EXPECT_EQ(pool.numFree(), freeBefore) << "a refused link goes back to the pool";
        }
        target.applyModulations();
        // Runs for the refused cases too, where link is null, so unlink has to accept null.
        ModulationLink::unlink(link);
    }
    EXPECT_EQ(target.firstConnection(), nullptr);
}

TEST_F(LiveLinks, ARecordRetargetedOutsideTheTablesIsSkippedByThePass)
{
    auto* link = connect(5, ModulationLinkModel::Unipolar, 1.0f);
    applyOnce(0.0f, 1.0f);
    // The check made at creation does not cover later edits to the shared record, so the pass must
    // test the number again before it indexes its tables. 150 is within the target but past the
    // 128 limit, and -3 is negative.
    link->record->setTargetParameter(150);
    target.applyModulations();
    EXPECT_FALSE(target.wasModulated(5));
    link->record->setTargetParameter(-3);
    target.applyModulations();
    EXPECT_EQ(target.getModulation(-3), 0.0f);
    target.setModulation(500, 1.0f);
    EXPECT_EQ(target.getModulation(500), 0.0f) << "values outside the target are ignored";
}

TEST_F(LiveLinks, SetUpGivesTheRecordAFreshIdThatFindsTheConnection)
{
    const auto index = links.addLink();
    // Connecting replaces this id, so an id kept from before finds nothing. Take the id from the
    // record after create.
    const auto before = links.getLinkId(index);
    auto* link = ModulationLink::create(source, target, links, index);
    ASSERT_NE(link, nullptr);
    EXPECT_GT(links.getLinkId(index), before);
    EXPECT_EQ(link->record, links.getLink(index)) << "the connection shares the record";
    EXPECT_EQ(source.findConnection(links.getLinkId(index)), link);
    EXPECT_EQ(source.findConnection(before), nullptr);
    EXPECT_EQ(ModulationLink::create(source, target, links, index + 1), nullptr) << "no record at that index";
}

TEST_F(LiveLinks, NewestLinksComeFirstInBothLists)
{
    auto* a = connect(0, ModulationLinkModel::Unipolar, 1.0f);
    auto* b = connect(1, ModulationLinkModel::Unipolar, 1.0f);
    EXPECT_EQ(target.firstConnection(), b);
    EXPECT_EQ(b->nextInTarget, a);
    EXPECT_EQ(source.firstConnection(), b);
    EXPECT_EQ(b->nextInSource, a);

    TestTarget other(4);
    // Built by hand instead of taken from the pool, to reach addConnection with a target that does
    // not match the list it is offered to.
    ModulationLink stray;
    stray.target = &other;
    target.addConnection(&stray);
    EXPECT_EQ(target.firstConnection(), b) << "a link to another target is not taken";
    stray.target = nullptr;
}

TEST_F(LiveLinks, DestroyingEitherEndGivesItsLinksBack)
{
    {
        TestSource shortLived(&pool);
        // This one record, at index 0 and for parameter 2, serves both blocks: it is connected
        // again after its first link has gone. The second target has 4 parameters, enough for it.
        links.setLinkTargetParameter(links.addLink(), 2);
        ASSERT_NE(ModulationLink::create(shortLived, target, links, 0), nullptr);
        target.own[2] = 0.5f;
        EXPECT_EQ(pool.numInUse(), 1);
    }
    EXPECT_EQ(pool.numInUse(), 0);
    EXPECT_EQ(target.firstConnection(), nullptr);
    {
        TestTarget shortLived(4);
        ASSERT_NE(ModulationLink::create(source, shortLived, links, 0), nullptr);
    }
    EXPECT_EQ(pool.numInUse(), 0);
    EXPECT_EQ(source.firstConnection(), nullptr);
}

TEST_F(LiveLinks, ModulationAndConnectionsAllocateNothing)
{
    for (int i = 0; i < 8; ++i)
    {
        links.setLinkTargetParameter(links.addLink(), i % 3);
        links.setLinkPolarity(static_cast<std::size_t>(i), static_cast<std::uint32_t>(i % 6));
    }
    // Records and source are set up before the counter starts, so only connecting, passes and
    // disconnecting are counted. The first round counts as well, which rules out a one-time
    // allocation on first use.
    TestSource voiceSource(&pool);
    TestSupport::AllocationCounter counter;
    for (int round = 0; round < 4; ++round)
    {
        // Eight links against a pool of 32, so no round can run it dry. Each round connects, runs
        // passes and disconnects as a restarting voice would.
        for (std::size_t i = 0; i < links.size(); ++i)
            ModulationLink::create(voiceSource, target, links, i);
        voiceSource.outputs[0] = 0.25f * static_cast<float>(round);
        target.applyModulations();
        target.applyModulations();
        voiceSource.removeAllConnections();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(ModulationLinkPool, TakingNeverGrowsThePoolOnlyTheUiSideDoes)
{
    ModulationLinkPool pool(1);
    ModulationLink* first = pool.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.take(), nullptr) << "an empty pool answers null rather than allocate";
    EXPECT_EQ(pool.numInUse(), 1);

    // The pool is empty, so it grows by 16 and hands one out, which leaves 15.
    ModulationLink* grown = pool.takeGrowing();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(pool.numFree(), 15u) << "grown by 16";
    pool.giveBack(first);
    pool.giveBack(grown);
    EXPECT_EQ(pool.take(), grown) << "the link given back last is taken first";
    pool.giveBack(grown);
    EXPECT_EQ(pool.numInUse(), 0);

    // All 17 links are free at this point. One step of 16 gives 33, still short of 40, so a second
    // brings it to 49.
    pool.ensureFree(40);
    EXPECT_EQ(pool.numFree(), 49u) << "17 free, then 16 at a time until at least 40";
}

} // namespace
