/*
 * Exercises a settings class whose members are described by one static table of key, member,
 * default and optional range. The table drives resetting, reading from JSON and writing back, so
 * the tests use one field of each kind and compare whole objects. Reading first restores the
 * defaults and then applies the usable keys, so nothing from an earlier state survives.
 */
#include "engine/modules/base/SettingsFields.h"

#include <gtest/gtest.h>

using namespace Znt;

namespace {

// One field of each kind the table knows.
class KindsSettings : public TableSettings<KindsSettings>
{
public:
    // The members have no initialisers of their own; without this call they would hold
    // indeterminate values.
    KindsSettings() { reset(); }

    static const SettingsFields<KindsSettings>& fields()
    {
        using S = KindsSettings;
        static const SettingsFields<S> table{field("on", &S::on, true), field("count", &S::count, 3, within(0, 10)),
                                             field("level", &S::level, 0.5f, within(0.0, 1.0)),
                                             field("folder", &S::folder, "Bass")};
        return table;
    }

    bool on;
    std::int64_t count;
    float level;
    std::string folder;
};

picojson::value parseFields(const char* text)
{
    picojson::value value;
    EXPECT_TRUE(picojson::parse(value, text).empty()) << text;
    return value;
}

} // namespace

TEST(SettingsFieldsTest, ANewObjectHoldsTheTableDefaultsAndWritesThemWithTheirJsonKinds)
{
    KindsSettings settings;
    picojson::value out;
    settings.getState(out);
    // The keys come out in alphabetical order, not table order, because picojson keeps objects in
    // a sorted map.
    EXPECT_EQ(out.serialize(), R"({"count":3,"folder":"Bass","level":0.5,"on":true})");
    EXPECT_TRUE(out.get<picojson::object>().at("count").is<std::int64_t>());
}

TEST(SettingsFieldsTest, ReadingTakesTheDefaultsFirstThenEveryKeyOfItsKindWithinItsRange)
{
    struct Case
    {
        const char* state;
        bool on;
        std::int64_t count;
        float level;
        const char* folder;
        const char* why;
    };
    // Range and type are separate limits. 1e9 fits the integer type and is clamped to 10, whereas
    // 1e300 fits neither the integer nor the float and leaves the default.
    const Case cases[] = {
        {R"({"on":false,"count":7,"level":0.25,"folder":"Lead"})", false, 7, 0.25f, "Lead", "every key"},
        {R"({"level":1,"count":2.9})", true, 2, 1.0f, "Bass", "numbers of either kind; an integer truncates"},
        {R"({"on":0,"count":"7","level":true,"folder":5})", true, 3, 0.5f, "Bass",
         "a value of another kind is ignored"},
        {R"({})", true, 3, 0.5f, "Bass", "nothing given: the defaults"},
        {R"({"count":1e9,"level":-1e30})", true, 10, 0.0f, "Bass",
         "a count above its range, a level below it: each at its nearer end"},
        {R"({"count":-5,"level":1e30})", true, 0, 1.0f, "Bass",
         "a count below its range, a level above it: each at its nearer end"},
        {R"({"count":1e300,"level":1e300})", true, 3, 0.5f, "Bass", "a number beyond the field's type is ignored"},
    };
    for (const Case& c : cases)
    {
        KindsSettings settings;
        // Every member starts with a wrong value, so a default found afterwards must come from
        // setState and not from the constructor.
        settings.on = !c.on;
        settings.count = -1;
        settings.level = -1.0f;
        settings.folder = "stale";
        picojson::value state = parseFields(c.state);
        EXPECT_TRUE(settings.setState(state)) << c.why;
        EXPECT_EQ(settings.on, c.on) << c.why;
        EXPECT_EQ(settings.count, c.count) << c.why;
        EXPECT_EQ(settings.level, c.level) << c.why;
        EXPECT_EQ(settings.folder, c.folder) << c.why;
    }
}

TEST(SettingsFieldsTest, WritingIntoAnObjectKeepsItsOtherMembers)
{
    KindsSettings settings;
    picojson::value out = parseFields(R"({"inner":1,"on":false})");
    KindsSettings::fields().write(settings, out);
    EXPECT_EQ(out.get<picojson::object>().at("inner").get<std::int64_t>(), 1) << "a chained settings object's member";
    // The member's default true replaces the false that was already there, while the unknown key
    // stays.
    EXPECT_TRUE(out.get<picojson::object>().at("on").get<bool>());
}
