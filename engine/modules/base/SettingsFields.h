#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Znt {

// The fields of a module's settings object as a table of (key, member, default):
// the table writes the settings into a JSON object, reads them back (each key that
// is present with a value of the field's kind; numbers of either JSON kind for
// numeric fields) and resets them. A settings class lists its keys once, in the
// table, instead of in three hand-written functions.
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
    using AnyField = std::variant<Field<bool>, Field<std::int64_t>, Field<float>, Field<std::string>>;

    SettingsFields(std::initializer_list<AnyField> entries) : fields(entries) {}

    /** Writes every field into out, made an object first when it is none; other members stay. */
    void write(const S& settings, picojson::value& out) const
    {
        if (!out.is<picojson::object>())
            out = picojson::value(picojson::object{});
        picojson::object& object = out.get<picojson::object>();
        for (const AnyField& any : fields)
            std::visit([&](const auto& field) { object[field.key] = toJson(settings.*field.member); }, any);
    }

    /** Reads every field present in in with a value of its kind; the others keep their values. */
    void read(S& settings, const picojson::value& in) const
    {
        for (const AnyField& any : fields)
            std::visit([&](const auto& field) { readField(in, field.key, settings.*field.member); }, any);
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

    static void readField(const picojson::value& in, const char* key, bool& target)
    {
        Tamber::Json::readBool(in, key, target);
    }
    static void readField(const picojson::value& in, const char* key, std::int64_t& target)
    {
        Tamber::Json::readInteger(in, key, target);
    }
    static void readField(const picojson::value& in, const char* key, float& target)
    {
        Tamber::Json::readFloat(in, key, target);
    }
    static void readField(const picojson::value& in, const char* key, std::string& target)
    {
        Tamber::Json::readString(in, key, target);
    }

    std::vector<AnyField> fields;
};

/** A field of settings class S: its key, its member and its default. */
template <class S, class T, class D>
typename SettingsFields<S>::AnyField field(const char* key, T S::*member, D fallback)
{
    return typename SettingsFields<S>::template Field<T>{key, member, static_cast<T>(fallback)};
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

private:
    S& self() noexcept { return static_cast<S&>(*this); }
};

} // namespace Znt
