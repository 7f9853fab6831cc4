#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Znt {

/**
 * The values a numeric setting can take (within(lowest, highest) in a field of the
 * table): a state may carry any number, and one beyond them is held at the nearer end,
 * so that no saved value gives the module a gain, a time or a rate it cannot use.
 */
struct SettingRange
{
    double lowest;
    double highest;
};

/** The range of a numeric field: field(key, member, default, within(lowest, highest)). */
constexpr SettingRange within(double lowest, double highest)
{
    return {lowest, highest};
}

/**
 * The choices a whole-number setting names by their index (a mode, a source): a value
 * outside them is read as it always was, and names nothing, so that a state carrying one
 * is named as damage (StateMembers::namesOneOf).
 */
struct SettingChoices
{
    std::int64_t lowest;
    std::int64_t highest;
    const char* what;
};

/** The choices of a whole-number field: field(key, member, default, oneOf(lowest, highest, "mode")). */
constexpr SettingChoices oneOf(std::int64_t lowest, std::int64_t highest, const char* what)
{
    return {lowest, highest, what};
}

/**
 * A gain in decibels that a module raises to a linear factor: from silence (-1000 dB,
 * far below every floor) to +24 dB. Above it a few settings reach an infinite gain.
 */
inline constexpr SettingRange gainDecibels = within(-1000.0, 24.0);

// The fields of a module's settings object as a table of (key, member, default, and
// for a number its range): the table writes the settings into a JSON object, reads
// them back (each key that is present with a value of the field's kind; numbers of
// either JSON kind for numeric fields, held within their range) and resets them. A
// settings class lists its keys once, in the table, instead of in three hand-written
// functions.
template <class S>
class SettingsFields
{
public:
    // One field: its key, the member that holds it and its default.
    template <class T>
    struct Field
    {
        const char* key;
        T S::*member;
        T fallback;
    };
    // A numeric field: its key, member, default and the range a value read is held within (the
    // type's whole span when the table gives none).
    template <class T>
    struct NumberField
    {
        const char* key;
        T S::*member;
        T fallback;
        T lowest;
        T highest;
        SettingChoices choices{0, -1, nullptr}; ///< what a whole number names; none when what is null
    };
    using AnyField = std::variant<Field<bool>, NumberField<std::int64_t>, NumberField<float>, Field<std::string>>;

    SettingsFields(std::initializer_list<AnyField> entries) : fields(entries)
    {
        for ([[maybe_unused]] const AnyField& any : fields)
            assert(std::visit([](const auto& field) { return holdsItsDefault(field); }, any) &&
                   "a numeric field's default lies within its range");
    }

    /** Writes every field into out, made an object first when it is none; other members stay. */
    void write(const S& settings, picojson::value& out) const
    {
        if (!out.is<picojson::object>())
            out = picojson::value(picojson::object{});
        picojson::object& object = out.get<picojson::object>();
        for (const AnyField& any : fields)
            std::visit([&](const auto& field) { object[field.key] = toJson(settings.*field.member); }, any);
    }

    /** Reads every field present in in with a value of its kind (a number held within its range); the others stay. */
    void read(S& settings, const picojson::value& in) const
    {
        for (const AnyField& any : fields)
            std::visit(
                [&](const auto& field) {
                    if (readField(in, field.key, settings.*field.member))
                        holdWithin(field, settings.*field.member);
                },
                any);
    }

    /** Lists each field that names a choice, within the settings (StateMembers::namesOneOf). */
    void listChoices(StateMembers& members) const
    {
        for (const AnyField& any : fields)
            if (const auto* number = std::get_if<NumberField<std::int64_t>>(&any); number != nullptr)
                if (const SettingChoices& named = number->choices; named.what != nullptr)
                    members.namesOneOf(number->key, named.lowest, named.highest, named.what, "pluginSettings");
    }

    /**
     * Every field back to its default. Kept out of line: inlined into a settings
     * constructor, GCC 12 at -O3 takes the string branch of the table's variant for a
     * store into the (smaller) new object and fails the build with -Warray-bounds.
     */
    [[gnu::noinline]] void reset(S& settings) const
    {
        for (const AnyField& any : fields)
            std::visit([&](const auto& field) { settings.*field.member = field.fallback; }, any);
    }

private:
    static picojson::value toJson(bool value) { return picojson::value(value); }
    static picojson::value toJson(std::int64_t value) { return picojson::value(value); }
    static picojson::value toJson(float value) { return Tamber::jsonNumber(value); }
    static picojson::value toJson(const std::string& value) { return picojson::value(value); }

    static bool readField(const picojson::value& in, const char* key, bool& target)
    {
        return Tamber::Json::readBool(in, key, target);
    }
    static bool readField(const picojson::value& in, const char* key, std::int64_t& target)
    {
        return Tamber::Json::readInteger(in, key, target);
    }
    static bool readField(const picojson::value& in, const char* key, float& target)
    {
        return Tamber::Json::readFloat(in, key, target);
    }
    static bool readField(const picojson::value& in, const char* key, std::string& target)
    {
        return Tamber::Json::readString(in, key, target);
    }

    template <class T>
    static void holdWithin(const Field<T>&, T&)
    {
    }
    template <class T>
    static void holdWithin(const NumberField<T>& field, T& target)
    {
        target = std::clamp(target, field.lowest, field.highest);
    }

    template <class T>
    static bool holdsItsDefault(const Field<T>&)
    {
        return true;
    }
    template <class T>
    static bool holdsItsDefault(const NumberField<T>& field)
    {
        return field.lowest <= field.fallback && field.fallback <= field.highest;
    }

    std::vector<AnyField> fields;
};

/** A field of settings class S: its key, its member and its default (a number of any value the type holds). */
template <class S, class T, class D>
typename SettingsFields<S>::AnyField field(const char* key, T S::*member, D fallback)
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>)
        return typename SettingsFields<S>::template Field<T>{key, member, static_cast<T>(fallback)};
    else
        return typename SettingsFields<S>::template NumberField<T>{
            key, member, static_cast<T>(fallback), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max()};
}

/** A whole-number field of settings class S that names one of choices: any whole number is read, none held. */
template <class S, class D>
typename SettingsFields<S>::AnyField field(const char* key, std::int64_t S::*member, D fallback, SettingChoices choices)
{
    assert(choices.lowest <= static_cast<std::int64_t>(fallback) &&
           static_cast<std::int64_t>(fallback) <= choices.highest && "a field's default is one of its choices");
    return typename SettingsFields<S>::template NumberField<std::int64_t>{key,
                                                                          member,
                                                                          static_cast<std::int64_t>(fallback),
                                                                          std::numeric_limits<std::int64_t>::lowest(),
                                                                          std::numeric_limits<std::int64_t>::max(),
                                                                          choices};
}

/** A numeric field of settings class S: its key, its member, its default and the range a value read is held within. */
template <class S, class T, class D>
typename SettingsFields<S>::AnyField field(const char* key, T S::*member, D fallback, SettingRange range)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::int64_t>, "a range bounds a number");
    return typename SettingsFields<S>::template NumberField<T>{
        key, member, static_cast<T>(fallback), static_cast<T>(range.lowest), static_cast<T>(range.highest)};
}

// A settings object whose every key is a field of its table (S::fields()): the
// state is written from the table, read as the defaults followed by every key
// present, and reset to the table's defaults. A settings class with keys of other
// forms as well calls the table's operations from its own.
template <class S>
class TableSettings : public ZntPlugin::Settings
{
public:
    void getState(picojson::value& out) override { S::fields().write(self(), out); }

    bool setState(picojson::value& in) override
    {
        reset();
        S::fields().read(self(), in);
        return true;
    }
    using ZntPlugin::Settings::setState;

    /** Reads a saved value through setState (its class's), leaving it as it is; a null one leaves the defaults. */
    void readFrom(const picojson::value& saved)
    {
        if (saved.is<picojson::null>())
        {
            reset();
            return;
        }
        picojson::value copy = saved;
        setState(copy);
    }

    void reset() override { S::fields().reset(self()); }

    /** The fields that name a choice. */
    void listStateMembers(StateMembers& members) override { S::fields().listChoices(members); }

private:
    S& self() noexcept { return static_cast<S&>(*this); }
};

} // namespace Znt
