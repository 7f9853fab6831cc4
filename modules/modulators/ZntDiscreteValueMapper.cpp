/*
 * Turns a JSON list of integers into a table of floats and looks values up in it. The settings own
 * both the text and the table; reset and setState end in parseMapping, which keeps the two in
 * step. mapValue only reads the finished table, so no JSON is parsed when an output is read. Code
 * that changes "mapping" or "nsteps" directly has to call parseMapping afterwards.
 */
#include "modules/modulators/ZntDiscreteValueMapper.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include <algorithm>

namespace Znt {

namespace {

constexpr const char* defaultMapping = "[ 1, 2, 3, 4 ]";
constexpr std::int64_t defaultSteps = 4;

/** The entries of text divided by steps; false for anything but an array of two or more integers. */
bool parseEntries(const std::string& text, std::int64_t steps, std::vector<float>& values)
{
    picojson::value parsed;
    if (!Tamber::parseJson(parsed, text).empty() || !parsed.is<picojson::array>())
        return false;
    const picojson::array& entries = parsed.get<picojson::array>();
    if (entries.size() < 2)
        return false;
    // A failure further down can leave values partly filled, so the caller has to refill it after
    // a false result.
    values.clear();
    for (const picojson::value& entry : entries)
    {
        // One entry that is not an integer, such as 1.5 or a string, rejects the whole list.
        if (!entry.is<std::int64_t>())
            return false;
        // Both sides become float before the division; in integers 3 / 4 would be 0 instead of
        // 0.75.
        values.push_back(static_cast<float>(entry.get<std::int64_t>()) / static_cast<float>(steps));
    }
    return true;
}

} // namespace

// Settings ----------------------------------------------------------------------------------------------------

const SettingsFields<ZntDiscreteValueMapper::ZntDiscreteValueMapperSettings>&
ZntDiscreteValueMapper::ZntDiscreteValueMapperSettings::fields()
{
    using S = ZntDiscreteValueMapperSettings;
    static const SettingsFields<S> table{
        field("nsteps", &S::nsteps, defaultSteps),
        field("mapping", &S::mapping, std::string(defaultMapping)),
        field("interpolate", &S::interpolate, false),
    };
    return table;
}

void ZntDiscreteValueMapper::ZntDiscreteValueMapperSettings::reset()
{
    // The base class restores the text and divisor first, since parseMapping builds the table from
    // them.
    TableSettings<ZntDiscreteValueMapperSettings>::reset();
    parseMapping();
}

bool ZntDiscreteValueMapper::ZntDiscreteValueMapperSettings::setState(picojson::value& in)
{
    TableSettings<ZntDiscreteValueMapperSettings>::setState(in);
    // A "mapping" of another kind than text is a list that cannot be used.
    if (const picojson::value* stored = Tamber::Json::member(in, "mapping");
        stored != nullptr && !stored->is<std::string>())
        mapping.clear();
    parseMapping();
    return true;
}

void ZntDiscreteValueMapper::ZntDiscreteValueMapperSettings::parseMapping()
{
    // No divisor: the entries would all be infinite.
    if (nsteps == 0)
        nsteps = defaultSteps;
    if (parseEntries(mapping, nsteps, values))
        return;
    // The fallback replaces the list and the interpolation flag but keeps a nonzero nsteps: with 8
    // the default entries become 0.125, 0.25, 0.375 and 0.5.
    interpolate = false;
    mapping = defaultMapping;
    parseEntries(mapping, nsteps, values);
}

// Module -------------------------------------------------------------------------------------------------------

ZntDiscreteValueMapper::ZntDiscreteValueMapper(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<ZntDiscreteValueMapperSettings>());
}

ZntDiscreteValueMapper::~ZntDiscreteValueMapper() = default;

std::string ZntDiscreteValueMapper::getParameterName(int index)
{
    return index == Value ? "Value" : ZntModulator::getParameterName(index);
}

float ZntDiscreteValueMapper::getParameterDefaultValue(int index)
{
    return index >= NumModulatorParameters ? 0.0f : ZntModulator::getParameterDefaultValue(index);
}

float ZntDiscreteValueMapper::mapValue(float x) const noexcept
{
    const std::vector<float>& values = mapperSettings().values;
    if (values.empty())
        return 0.0f;
    const auto last = static_cast<int>(values.size()) - 1;
    // Held within 0..1 (NaN as 0): beyond it the position would index past the list.
    const float position = static_cast<float>(last) * (x > 0.0f ? std::min(x, 1.0f) : 0.0f);
    // With four entries and x = 0.5 the position is 1.5; adding 0.5 before truncation picks entry
    // 2, so ties go up.
    if (!mapperSettings().interpolate)
        return values[static_cast<std::size_t>(std::min(static_cast<int>(position + 0.5f), last))];
    const int c = static_cast<int>(position);
    // At the last entry there is no right-hand neighbour to read.
    if (c >= last)
        return values[static_cast<std::size_t>(last)];
    const float low = values[static_cast<std::size_t>(c)];
    // For the default list and x = 0.5 this is 0.5 + (0.75 - 0.5) × 0.5 = 0.625.
    return low + (values[static_cast<std::size_t>(c) + 1] - low) * (position - static_cast<float>(c));
}

} // namespace Znt
