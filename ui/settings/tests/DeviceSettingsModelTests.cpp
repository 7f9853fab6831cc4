// The device settings panel without views: the exchange over a recording host
// callback, and the model of each widget (shown text, menu entries with their data,
// the checked entry, what a choice writes), with the host's mistyped members.

#include "framework/json/JsonValueSerializer.h"
#include "platform/vst2/VendorRequests.h"
#include "ui/settings/AudioDevicesModel.h"
#include "ui/settings/BufferSizeMapping.h"
#include "ui/settings/DeviceSettingsExchange.h"
#include "ui/settings/MidiInputsModel.h"
#include "ui/settings/SampleRateModel.h"
#include "ui/settings/TempoText.h"
#include "ui/settings/tests/SettingsTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Znt;
using Platform::VendorRequests::currentSettingsSelector;
using Platform::VendorRequests::midiInputsSelector;
using SettingsTest::repeated;
using SettingsTest::SettingsTestHost;

// Turns a literal into a document. Malformed text fails the calling test through the expectation
// but does not stop it, and what was read up to the error is returned.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

/** The labels of a tree as stored (flag prefixes included). */
template <class Tree>
std::vector<std::string> labels(const Tree& tree)
{
    std::vector<std::string> out;
    for (int i = 0; i < tree.getCount(); ++i)
        out.push_back(tree.getRawEntry(i));
    return out;
}

TEST(DeviceSettingsExchangeTest, AQueryParsesTheHostsTextAndApplySendsTheSerializersText)
{
    SettingsTestHost host;
    // "zz" belongs to none of the widgets; it is there to show that such a member survives the
    // fetch and the send.
    host.answers["znt4"] = R"({"tempo": 120.0, "sampleRate": 48000, "zz": [1, 2]})";
    const std::optional<picojson::value> settings = DeviceSettingsExchange::fetchSettings(&host);
    // An ASSERT rather than an EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(settings.has_value());
    ASSERT_TRUE(settings->is<picojson::object>());
    EXPECT_EQ(settings->get("sampleRate").get<int64_t>(), 48000);

    DeviceSettingsExchange::applySettings(&host, *settings);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"znt4", "znt5"}));
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0], Tamber::JsonValueSerializer::toString(*settings));
    // Pins the exact bytes: picojson keeps object members in a sorted map, so "sampleRate" comes
    // before "tempo" although the host sent them the other way round, and 120.0 keeps its decimal
    // so that it reads back as a real.
    EXPECT_EQ(host.applied[0], "{\n\t\"sampleRate\":48000,\n\t\"tempo\":120.0,\n\t\"zz\":[1,2]\n}");
    EXPECT_EQ(host.strangeCalls, 0) << "every call carries the request code and opt 0";
}

// The return value tells only whether the host gave a text. A text that does not parse still
// counts as answered, and the failure shows in the error string alone.
TEST(DeviceSettingsExchangeTest, AFailedQueryLeavesTheTargetAndABrokenTextKeepsWhatWasRead)
{
    struct Case
    {
        const char* answer; // null: no success answer
        bool withoutText;
        bool answered;
        const char* target; // what the target holds afterwards, serialized
        bool error;
    };
    // In the third row the array breaks off after "B": the query is answered, the error is set,
    // and the two elements already read stay in the target.
    const Case cases[] = {
        {nullptr, false, false, "null", false},
        {nullptr, true, false, "null", false},
        {R"(["A", "B")", false, true, R"(["A","B"])", true},
        {"nonsense", false, true, "null", true},
        {R"(["A"])", false, true, R"(["A"])", false},
    };
    for (const Case& c : cases)
    {
        SettingsTestHost host;
        if (c.answer != nullptr)
            host.answers["znt1"] = c.answer;
        if (c.withoutText)
            host.answersWithoutText.push_back("znt1");
        // A new picojson value is null, which is why "null" is expected where nothing was read.
        picojson::value target;
        std::string error;
        EXPECT_EQ(DeviceSettingsExchange::query(&host, midiInputsSelector, target, error), c.answered);
        EXPECT_EQ(Tamber::JsonValueSerializer::toString(target), c.target) << (c.answer ? c.answer : "(none)");
        EXPECT_EQ(!error.empty(), c.error);
    }
}

// A text that breaks off gives no settings here, although query keeps the part it has read;
// otherwise a truncated document could be sent back to the host.
TEST(DeviceSettingsExchangeTest, SettingsTheHostDoesNotGiveWholeAreNone)
{
    SettingsTestHost host;
    EXPECT_FALSE(DeviceSettingsExchange::fetchSettings(&host).has_value()) << "no answer";
    host.answers["znt4"] = R"({"tempo": 120.0, "sampleRate")";
    EXPECT_FALSE(DeviceSettingsExchange::fetchSettings(&host).has_value()) << "a document that breaks off";
    // An empty object parses whole, so it counts as settings with no members, which is different
    // from having no settings.
    host.answers["znt4"] = "{}";
    const std::optional<picojson::value> empty = DeviceSettingsExchange::fetchSettings(&host);
    ASSERT_TRUE(empty.has_value()) << "the host's own empty document";
    EXPECT_TRUE(empty->get<picojson::object>().empty());
    // Three fetches make three requests, so no earlier answer is reused.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"znt4", "znt4", "znt4"}));
    // A null host must give a plain false. The call also leaves out the error string, which is
    // optional.
    picojson::value untouched;
    EXPECT_FALSE(DeviceSettingsExchange::query(nullptr, currentSettingsSelector, untouched));
}

// A recursive parser without a depth limit would run out of stack on the nested texts, so these
// must end as ordinary parse errors.
TEST(DeviceSettingsExchangeTest, AHostTextNestedTooDeepOrWithANumberBeyondADoubleIsAParseError)
{
    // The first two texts are properly closed and fail by depth alone. The third opens an array
    // and an object per repeat, 100000 levels in all, and closes none. In the last, 1e999 lies
    // beyond the largest double, about 1.8e308.
    const std::string cases[] = {
        repeated(R"({"a":)", 100000) + "1" + repeated("}", 100000),
        repeated("[", 100000) + repeated("]", 100000),
        repeated(R"([{"a":)", 50000),
        R"({"tempo": 1e999})",
    };
    for (const std::string& text : cases)
    {
        SettingsTestHost host;
        host.answers["znt4"] = text;
        picojson::value target;
        std::string error;
        EXPECT_TRUE(DeviceSettingsExchange::query(&host, currentSettingsSelector, target, error));
        // The message is cut to 40 characters because the first text alone is 600001 characters
        // long.
        EXPECT_FALSE(error.empty()) << text.substr(0, 40);
    }
}

TEST(MidiInputsModelTest, TheCurrentPositionShowsItsNameOrThePlaceholder)
{
    const picojson::value inputs = parse(R"(["A", "B", "C"])");
    struct Case
    {
        const char* settings;
        const char* shown;
        int checked;
    };
    // With three names the last valid position is 2, so 3 is the first one outside. The real 1.0
    // and the string "1" count as absent and read as -1, just as in the empty document.
    const Case cases[] = {
        {R"({"internalMidiIn": 1})", "B", 1},
        {R"({"internalMidiIn": 0})", "A", 0},
        {R"({"internalMidiIn": 3})", MidiInputsModel::noInputText, -1},
        {R"({"internalMidiIn": -1})", MidiInputsModel::noInputText, -1},
        {R"({"internalMidiIn": 1.0})", MidiInputsModel::noInputText, -1},
        {R"({"internalMidiIn": "1"})", MidiInputsModel::noInputText, -1},
        {R"({})", MidiInputsModel::noInputText, -1},
    };
    for (const Case& c : cases)
    {
        picojson::value settings = parse(c.settings);
        MidiInputsModel model(&settings);
        EXPECT_EQ(model.shownText(inputs).value_or("(skin)"), c.shown) << c.settings;
        // A new tree for each row, since fillMenu only adds entries and would otherwise repeat the
        // names.
        Tamber::TreeStructureWithData<int> tree(Tamber::TreeStructure::backslashSeparator);
        model.fillMenu(inputs, tree);
        EXPECT_EQ(labels(tree), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(model.getSelectedMenuEntry(tree), c.checked) << c.settings;
    }
}

TEST(MidiInputsModelTest, NonStringNamesGiveNoEntryAndTheOthersKeepTheirPositions)
{
    // "other" is there to show that a choice leaves the neighbouring members alone.
    picojson::value settings = parse(R"({"internalMidiIn": 2, "other": true})");
    MidiInputsModel model(&settings);
    const picojson::value inputs = parse(R"(["A", 7, "C", null])");
    Tamber::TreeStructureWithData<int> tree(Tamber::TreeStructure::backslashSeparator);
    model.fillMenu(inputs, tree);
    ASSERT_EQ(labels(tree), (std::vector<std::string>{"A", "C"}));
    // The 7 gives no entry, so "C" moves up to entry 1 but keeps array position 2 as its data.
    EXPECT_EQ(tree.getData(1), 2);
    // The result is the entry's index in the menu, 1, and not the stored position 2.
    EXPECT_EQ(model.getSelectedMenuEntry(tree), 1);
    EXPECT_EQ(model.shownText(inputs).value_or(""), "C");
    EXPECT_FALSE(model.shownText(parse(R"({"0": "A"})")).has_value()) << "no array: the skin's text stays";

    model.choose(0);
    EXPECT_EQ(Tamber::JsonValueSerializer::toString(settings), "{\n\t\"internalMidiIn\":0,\n\t\"other\":true\n}");
}

TEST(SampleRateModelTest, RatesTheDeviceLacksAreDisabledAndTheCurrentOneIsChecked)
{
    picojson::value settings = parse(R"({"sampleRate": 48000})");
    SampleRateModel model(&settings);
    // False means that no fallback is needed: 48000 is in the device's list.
    EXPECT_FALSE(model.setAvailableSampleRates(parse("[44100, 48000]")));
    Tamber::TreeStructureWithData<int> tree(Tamber::TreeStructure::backslashSeparator);
    model.fillMenu(tree);
    // The hex escape ends at the exclamation mark, which is no hex digit, so each prefix is the
    // character 1, then "! ".
    EXPECT_EQ(labels(tree), (std::vector<std::string>{"44100", "48000", "\x01! 88200", "\x01! 96000", "\x01! 176400",
                                                      "\x01! 192000"}));
    // Disabled entries carry their plain rate as data too, so the data follows the offered list in
    // order.
    for (int i = 0; i < tree.getCount(); ++i)
        EXPECT_EQ(tree.getData(i), SampleRateModel::offeredSampleRates[static_cast<std::size_t>(i)]);
    EXPECT_EQ(model.getSelectedMenuEntry(tree), 1);

    // The new list replaces the old one completely. The model still holds 48000 after this call;
    // the caller has to choose another rate.
    EXPECT_TRUE(model.setAvailableSampleRates(parse("[44100, 96000]"))) << "48000 is gone: fall back";
    model.choose(96000);
    EXPECT_EQ(settings.get("sampleRate").get<int64_t>(), 96000);
}

TEST(SampleRateModelTest, MistypedRatesAndMissingListsGiveNoRates)
{
    struct Case
    {
        const char* settings;
        const char* rates;
        int current;
        std::vector<int64_t> available;
        bool fallBack;
    };
    // Row one reads the real 48000.0 as absent, giving 44100, and keeps only the two integers of
    // the list. In row two even the default rate is missing from the empty list, so a fallback is
    // reported. Row four needs none: 22050 is not among the offered rates, but the device has it.
    const Case cases[] = {
        {R"({"sampleRate": 48000.0})", "[44100, 48000.0, \"96000\", 96000]", 44100, {44100, 96000}, false},
        {R"({})", "null", 44100, {}, true},
        {R"({"sampleRate": 22050})", "{\"sr\": 1}", 22050, {}, true},
        {R"({"sampleRate": 22050})", "[22050, 32000]", 22050, {22050, 32000}, false},
    };
    for (const Case& c : cases)
    {
        picojson::value settings = parse(c.settings);
        SampleRateModel model(&settings);
        EXPECT_EQ(model.getCurrentSampleRate(), c.current) << c.settings;
        EXPECT_EQ(model.setAvailableSampleRates(parse(c.rates)), c.fallBack) << c.rates;
        EXPECT_EQ(model.getAvailableSampleRates(), c.available) << c.rates;
    }
}

TEST(AudioDevicesModelTest, ADeviceWithSixOutputsOffersThreePairsAndShowsTheCurrentOne)
{
    // "firstChannel" counts from zero, so 2 stands for the outputs shown as 3/4.
    picojson::value settings = parse(R"({"audioOut": 7, "firstChannel": 2})");
    AudioDevicesModel model(&settings);
    model.getDevices() = parse(R"([{"id": 7, "name": "Interface", "nout": 6, "sr": [44100, 48000]}])");
    const auto shown = model.current();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->text, "Interface (3/4)");
    EXPECT_TRUE(shown->matched);
    EXPECT_EQ(Tamber::JsonValueSerializer::toString(shown->rates), "[44100,48000]");

    AudioDevicesModel::Tree tree(Tamber::TreeStructure::backslashSeparator);
    model.fillMenu(tree);
    EXPECT_EQ(labels(tree), (std::vector<std::string>{"Interface (1/2)", "Interface (3/4)", "Interface (5/6)"}));
    // An entry pairs the device's position in the list, here 0 and not its id 7, with the first
    // channel of the pair: 0, 2 or 4.
    EXPECT_EQ(tree.getData(0), AudioDevicesModel::Entry(0, 0));
    EXPECT_EQ(tree.getData(1), AudioDevicesModel::Entry(0, 2));
    EXPECT_EQ(tree.getData(2), AudioDevicesModel::Entry(0, 4));
    EXPECT_EQ(model.getSelectedMenuEntry(tree), 1);
}

TEST(AudioDevicesModelTest, OutputCountsGiveEntriesAndSuffixes)
{
    struct Case
    {
        const char* nout; // the member's text, or empty for none
        int firstChannel;
        std::vector<std::string> entries;
        const char* shown;
    };
    // Five outputs give two whole pairs and the odd one is dropped. A first channel of 0 shows the
    // bare name even where the menu entry has a suffix. With two outputs or fewer there is one
    // plain entry, and the real 6.0 counts as no output count at all.
    const Case cases[] = {
        {"5", 2, {"D (1/2)", "D (3/4)"}, "D (3/4)"},
        {"6", 0, {"D (1/2)", "D (3/4)", "D (5/6)"}, "D"},
        {"2", 2, {"D"}, "D"},
        {"1", 0, {"D"}, "D"},
        {"", 2, {"D"}, "D"},
        {"6.0", 2, {"D"}, "D"},
    };
    for (const Case& c : cases)
    {
        picojson::value settings = parse(R"({"audioOut": 3, "firstChannel": )" + std::to_string(c.firstChannel) + "}");
        AudioDevicesModel model(&settings);
        // An empty text leaves the member out altogether instead of writing an empty value, which
        // would not parse.
        const std::string nout = *c.nout != 0 ? std::string(R"(, "nout": )") + c.nout : std::string();
        model.getDevices() = parse(R"([{"id": 3, "name": "D")" + nout + "}]");
        AudioDevicesModel::Tree tree(Tamber::TreeStructure::backslashSeparator);
        model.fillMenu(tree);
        EXPECT_EQ(labels(tree), c.entries) << c.nout;
        EXPECT_EQ(model.current()->text, c.shown) << c.nout;
    }
}

TEST(AudioDevicesModelTest, UnnamedDevicesAndUnknownIdsShowThePlaceholderAndAChoiceCopiesTheId)
{
    picojson::value settings = parse(R"({"audioOut": 5})");
    AudioDevicesModel model(&settings);
    EXPECT_FALSE(model.current().has_value()) << "no list yet: the skin's text stays";
    // The list mixes a device without a name, a named one with the same id, an element that is no
    // object, and one whose id is a string and whose "sr" is no array.
    model.getDevices() = parse(R"([{"id": 5}, {"id": 5, "name": "Late"}, 4, {"id": "9", "name": "Odd", "sr": 1}])");
    // The shown text stops at the first device with the id, even though a later one has a name.
    EXPECT_EQ(model.current()->text, AudioDevicesModel::noDeviceText) << "the first match has no name";
    EXPECT_FALSE(model.current()->matched);
    AudioDevicesModel::Tree tree(Tamber::TreeStructure::backslashSeparator);
    model.fillMenu(tree);
    EXPECT_EQ(labels(tree), (std::vector<std::string>{"Late", "Odd"}));
    // The check mark is looked up among the menu entries, which hold named devices only, so it
    // lands on "Late" while the box shows the placeholder.
    EXPECT_EQ(model.getSelectedMenuEntry(tree), 0) << "the last named device with the id";

    // 3 is the position in the device list, not the menu entry; the id found there is copied with
    // its type, hence the string "9" in the document.
    model.choose(3, 0);
    EXPECT_EQ(Tamber::JsonValueSerializer::toString(settings), "{\n\t\"audioOut\":\"9\",\n\t\"firstChannel\":0\n}");
    EXPECT_EQ(model.getCurrentDeviceId(), -1) << "a non-integer id counts as none from then on";
    // The member is handed over as it stands, here the number 1, so a caller has to check for an
    // array. A position past the end of the list gives null.
    EXPECT_FALSE(model.ratesOf(3).is<picojson::array>());
    EXPECT_TRUE(model.ratesOf(9).is<picojson::null>());
}

TEST(BufferSizeMappingTest, SizesAndPositionsMapLogarithmicallyInSinglePrecision)
{
    // The sizes follow 64 * 2^(5 * position), so each step of 0.2 doubles the size: 0.4 gives 64 *
    // 4 = 256.
    const float positions[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    const int32_t sizes[] = {64, 128, 256, 512, 1024, 2048};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(BufferSizeMapping::sizeFromPosition(positions[i]), sizes[i]) << positions[i];
        EXPECT_EQ(BufferSizeMapping::shownText(sizes[i]), std::to_string(sizes[i]));
    }
    struct Case
    {
        int32_t stored;
        const char* shown;
    };
    // Sizes within the slider's range pass through a position and back and end on an even number,
    // so 441 shows 440 and 96 shows 94. Sizes outside 64 to 2048 are shown as stored.
    const Case cases[] = {{96, "94"}, {1000, "998"}, {441, "440"}, {4096, "4096"}, {32, "32"}, {0, "0"}, {-5, "-5"}};
    for (const Case& c : cases)
        EXPECT_EQ(BufferSizeMapping::shownText(c.stored), c.shown) << c.stored;
    // Zero and negative sizes have no logarithm, so they must map to the start of the travel.
    EXPECT_EQ(BufferSizeMapping::positionFromSize(0), 0.0f);
    EXPECT_EQ(BufferSizeMapping::positionFromSize(-5), 0.0f);
    EXPECT_NEAR(BufferSizeMapping::positionFromSize(64), 0.0f, 1e-8f);
    // Position 100 would mean 64 * 2^500, so the size stops at the largest 32-bit integer with its
    // lowest bit cleared, 2147483646. At -100 the result shrinks to 0.
    EXPECT_EQ(BufferSizeMapping::sizeFromPosition(100.0f), std::numeric_limits<int32_t>::max() & ~1);
    EXPECT_EQ(BufferSizeMapping::sizeFromPosition(-100.0f), 0);
}

TEST(BufferSizeMappingTest, OnlyAnIntegerBufferSizeCounts)
{
    // 256.0 is stored as a real and does not count as an integer, and an array has no members to
    // look up, so both give the default 512.
    const std::pair<const char*, int32_t> cases[] = {
        {R"({"bufferSize": 256})", 256},
        {R"({"bufferSize": 256.0})", 512},
        {R"({"bufferSize": "256"})", 512},
        {R"({})", 512},
        {"[256]", 512},
    };
    for (const auto& [text, size] : cases)
        EXPECT_EQ(BufferSizeMapping::getBufferSize(parse(text)), size) << text;
}

TEST(TempoTextTest, TypedTextsAreClampedAndTextsWithoutANumberGiveNone)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* text;
        std::optional<float> tempo;
    };
    // The infinities go through the clamp and end at its limits. Scanning skips leading spaces and
    // stops at the first character that does not fit, so "120bpm" gives 120.
    const Case cases[] = {
        {"140", 140.0f},       {"20", 30.0f},         {"-5", 30.0f},          {"-inf", 30.0f},   {"1000", 300.0f},
        {"inf", 300.0f},       {"99.999", 99.999f},   {"120bpm", 120.0f},     {"  95.5", 95.5f}, {"", std::nullopt},
        {"abc", std::nullopt}, {"nan", std::nullopt}, {"-nan", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TempoText::parse(c.text), c.tempo) << c.text;
    // Rounding concerns the shown text only: parse returned 99.999 for the same number above.
    EXPECT_EQ(TempoText::format(99.999f), "100.00");
    EXPECT_EQ(TempoText::format(inf), "inf");
    EXPECT_EQ(TempoText::format(1e36f).size(), 39u) << "a stored 1e36 is cut, never overrun";
}

TEST(TempoTextTest, TheStoredTempoIsARealOrAnIntegerAndOtherTypesCountAsAbsent)
{
    // The stored value is not clamped on reading; only its type decides between the value and the
    // default 120.
    const std::pair<const char*, float> cases[] = {
        {R"({"tempo": 140.5})", 140.5f}, {R"({"tempo": 90})", 90.0f}, {R"({"tempo": "90"})", 120.0f},
        {R"({"tempo": null})", 120.0f},  {R"({})", 120.0f},           {"[1]", 120.0f},
    };
    for (const auto& [text, tempo] : cases)
    {
        const picojson::value settings = parse(text);
        EXPECT_EQ(TempoText::getTempo(settings), tempo) << text;
    }
    const picojson::value integer = parse(R"({"tempo": 90})");
    // The result is dropped because only the side effect matters: picojson's get<double>() turns
    // an integer member into a real in place, even through a const reference.
    TempoText::getTempo(integer);
    EXPECT_TRUE(integer.get("tempo").is<int64_t>()) << "reading leaves the member's type alone";
}

} // namespace
