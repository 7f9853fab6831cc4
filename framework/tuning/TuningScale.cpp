/*
 * Turns a list of degree ratios, a base note and a base frequency into a table of 128 note
 * frequencies, and converts between notes and hertz through it. The ratios come from equal
 * temperament, a Scala text or a saved JSON state; the last two must pass isUsableScale, so the
 * period is finite and above 1. rebuild derives the period fields and the table, and has to run
 * after a change of ratios or reference before the conversions follow it. Pitches outside the
 * table are shifted into it by whole periods, looked up and shifted back.
 */
#include "framework/tuning/TuningScale.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace Tamber {
namespace {

constexpr float largestFloat = std::numeric_limits<float>::max();

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipSpaces(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
}

// The "%d" conversion of scanf, except that a number out of int range does not parse
// (scanf leaves that undefined).
std::optional<int> scanInt(std::string_view text, std::size_t& pos)
{
    // On success pos stops at the first character after the digits, which lets parseDegree look
    // for the "/" there.
    skipSpaces(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const std::size_t digitsStart = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
        value = value * 10 + (text[pos++] - '0');
        // Stopping here keeps value from overflowing on a long run of digits. The bound is one
        // above INT_MAX because 2147483648 is still valid behind a minus sign; the check after the
        // sign is applied settles which case it is.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (pos == digitsStart)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

// The "%f" conversion of scanf, without its dependence on the C locale: a host may
// have set a locale whose decimal separator is a comma.
std::optional<float> scanFloat(std::string_view text)
{
    std::size_t pos = 0;
    // from_chars accepts neither leading spaces nor a plus sign, so both are stepped over first.
    // Text after the number is ignored.
    skipSpaces(text, pos);
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    float value = 0.0f;
    const auto* first = text.data() + pos;
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr == first)
        return std::nullopt;
    return value;
}

// One degree line: cents when it holds a ".", a fraction when it holds a "/", else a
// whole-number ratio.
std::optional<float> parseDegree(std::string_view line)
{
    if (line.find('.') != std::string_view::npos)
    {
        const auto cents = scanFloat(line);
        if (!cents)
            return std::nullopt;
        // 1200 cents make a factor of 2: "701.955" gives 2 to the power 0.58496, about 1.5, the
        // same degree as "3/2".
        return static_cast<float>(std::exp2(static_cast<double>(*cents) / 1200.0));
    }
    std::size_t pos = 0;
    if (line.find('/') != std::string_view::npos)
    {
        const auto numerator = scanInt(line, pos);
        // The "/" must follow the numerator directly, while spaces after it are skipped by the
        // second scanInt: "3/ 2" parses, "3 /2" does not.
        if (!numerator || pos >= line.size() || line[pos] != '/')
            return std::nullopt;
        ++pos;
        const auto denominator = scanInt(line, pos);
        if (!denominator || *numerator <= 0 || *denominator <= 0)
            return std::nullopt;
        return static_cast<float>(static_cast<double>(*numerator) / static_cast<double>(*denominator));
    }
    const auto whole = scanInt(line, pos);
    if (!whole)
        return std::nullopt;
    return static_cast<float>(*whole);
}

// Every note computation shifts by whole periods; a period that does not rise (or is
// not a number) would make that shift endless, and a scale without degrees divides
// by zero.
bool isUsableScale(const std::vector<float>& ratios)
{
    // Only the period is checked: degrees inside it may fall or repeat, and tableNote has a
    // fallback for the tables this gives.
    if (ratios.size() < 2)
        return false;
    const float period = ratios.back();
    return std::isfinite(period) && period > 1.0f;
}

// Also catches NaN, which a plain clamp would let through.
float clampToTable(double hz)
{
    if (!(hz >= TuningScale::minFrequency))
        return TuningScale::minFrequency;
    if (hz > TuningScale::maxFrequency)
        return TuningScale::maxFrequency;
    return static_cast<float>(hz);
}

// Caps a result that is too large for a float, including the infinity pow gives for a far-off
// note. There is no lower bound because noteToFrequency passes in products that are not negative.
float clampToFloat(double value)
{
    return static_cast<float>(std::min(value, static_cast<double>(largestFloat)));
}

} // namespace

TuningScale::TuningScale()
{
    setEqualTemperament();
}

const TuningScale& TuningScale::defaultScale()
{
    // Built by the first call, so a static initializer elsewhere that asks for it earlier still
    // gets a finished scale.
    static const TuningScale scale;
    return scale;
}

namespace {

// Made while the program or plug-in loads, so that no module's first render on the
// audio thread builds it (its table allocates).
[[maybe_unused]] const TuningScale& defaultScaleAtLoad = TuningScale::defaultScale();

} // namespace

void TuningScale::setEqualTemperament()
{
    ratios.clear();
    // Thirteen ratios for twelve degrees: i = 0 gives the leading 1, i = 7 about 1.4983, and i =
    // 12 exactly one octave, the period.
    for (int i = 0; i <= 12; ++i)
        ratios.push_back(static_cast<float>(std::exp2(i * 100.0 / 1200.0)));
    name = "Equal Temperament";
    description = "A440";
    baseNote = 69;
    baseFrequency = 440.0f;
    rebuild();
}

// Reads the lines in a fixed order: description, number of degrees, then one degree per line, with
// lines starting with "!" skipped anywhere. The values gathered so far tell which line is due.
// "Fifth", "2", "3/2", "2/1" gives the ratios 1, 1.5, 2. The outputs are written only after every
// check has passed.
bool TuningScale::parseScala(std::string_view text, std::vector<float>& outRatios, std::string& outDescription)
{
    std::vector<float> parsed{1.0f};
    std::string parsedDescription;
    long long count = 0;

    std::size_t lineStart = 0;
    while (lineStart < text.size())
    {
        // The last line may lack a newline: find then answers npos, and the minimum turns that
        // into the end of the text.
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        const auto line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        if (!line.empty() && line.front() == '!')
            continue;
        if (parsedDescription.empty())
        {
            parsedDescription.assign(line);
            continue;
        }
        if (count == 0)
        {
            std::size_t pos = 0;
            const auto declared = scanInt(line, pos);
            // A count of 0 would leave a scale without degrees.
            if (!declared || *declared <= 0)
                return false;
            count = *declared;
            continue;
        }
        const auto ratio = parseDegree(line);
        if (!ratio || !std::isfinite(*ratio))
            return false;
        parsed.push_back(*ratio);
        if (static_cast<long long>(parsed.size()) > count + 1)
            return false;
    }

    // The leading 1 is not part of the declared number, hence count + 1. This also refuses a text
    // that ends before its count or has too few degrees.
    if (count == 0 || static_cast<long long>(parsed.size()) != count + 1 || !isUsableScale(parsed))
        return false;
    outRatios = std::move(parsed);
    outDescription = std::move(parsedDescription);
    return true;
}

bool TuningScale::loadScale(const std::string& path, bool rebuildTable)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return false;

    std::vector<float> parsed;
    std::string parsedDescription;
    if (!parseScala(text, parsed, parsedDescription))
        return false;

    ratios = std::move(parsed);
    description = std::move(parsedDescription);
    name = std::filesystem::path(path).filename().string();
    // Without a rebuild the table and the period fields still describe the previous ratios, until
    // a call such as setReference rebuilds them.
    if (rebuildTable)
        rebuild();
    return true;
}

void TuningScale::setReferenceNote(unsigned note)
{
    baseNote = note;
    rebuild();
}

void TuningScale::setReferenceFrequency(float hz)
{
    baseFrequency = hz;
    rebuild();
}

void TuningScale::setReference(unsigned note, float hz)
{
    // Both values change before the single rebuild, so the table is never computed from the new
    // note with the old frequency.
    baseNote = note;
    baseFrequency = hz;
    rebuild();
}

// Places each note by its distance k from the base note, split into whole periods and a degree
// from 0 to n - 1. Note 60 with base 69 at 440 Hz and n = 12: k = -9, degree = 3, periods = -1, so
// 440 * 0.5 * 1.1892 = 261.63 Hz. Needs at least two ratios, since n divides.
void TuningScale::rebuild()
{
    periodRatio = ratios.back();
    inversePeriodRatio = 1.0f / periodRatio;
    degreesPerPeriod = static_cast<std::int32_t>(ratios.size() - 1);
    inverseDegrees = degreesPerPeriod != 0 ? 1.0f / static_cast<float>(degreesPerPeriod) : 1.0f / 12.0f;

    const std::int64_t n = degreesPerPeriod;
    for (std::int64_t i = 0; i < numNotes; ++i)
    {
        // Widened to a signed type first: an unsigned subtraction would wrap for notes below the
        // base note.
        const std::int64_t k = i - static_cast<std::int64_t>(baseNote);
        std::int64_t degree = k % n;
        // The remainder takes the sign of k, so it is moved into 0 to n - 1 to index ratios; k -
        // degree is then an exact multiple of n.
        if (degree < 0)
            degree += n;
        const std::int64_t periods = (k - degree) / n;
        const double hz = static_cast<double>(baseFrequency) * std::pow(static_cast<double>(periodRatio), periods) *
                          static_cast<double>(ratios[static_cast<std::size_t>(degree)]);
        noteFrequencies[static_cast<std::size_t>(i)] = clampToTable(hz);
    }
}

// Expects a note from 0 to 127, which noteToFrequency ensures; the cast then rounds down. Note
// 69.5 in equal temperament lies halfway between 440 and 466.16, at 453.08 Hz. The last note has
// no upper neighbour and uses itself.
float TuningScale::tableFrequency(float note) const noexcept
{
    const auto i = static_cast<std::size_t>(note);
    const float f0 = noteFrequencies[i];
    const float f1 = i + 1 < noteFrequencies.size() ? noteFrequencies[i + 1] : f0;
    return f0 + (f1 - f0) * (note - static_cast<float>(i));
}

float TuningScale::noteToFrequency(float note) const noexcept
{
    // NaN would pass through the clamp below and reach the conversion to a table index, which is
    // undefined for it.
    if (std::isnan(note))
        return noteFrequencies[0];
    // Infinite notes become finite here; otherwise the shift would subtract infinity from infinity
    // and give NaN.
    const double x =
        std::clamp(static_cast<double>(note), -static_cast<double>(largestFloat), static_cast<double>(largestFloat));
    const double n = degreesPerPeriod;
    constexpr double lastNote = numNotes - 1;

    // Whole periods are shifted in one step rather than one call per period, so a
    // far-off note costs the same as a near one. A period longer than the table can
    // leave the shifted note outside it; it is held at the table's edge.
    if (x < 0.0)
    {
        // With 12 degrees, note -3 needs ceil(3 / 12) = 1 period: it is read as note 9 and the
        // frequency is halved.
        const double periods = std::ceil(-x / n);
        const double shifted = std::clamp(x + periods * n, 0.0, lastNote);
        return clampToFloat(tableFrequency(static_cast<float>(shifted)) *
                            std::pow(static_cast<double>(inversePeriodRatio), periods));
    }
    if (x > lastNote)
    {
        // The mirror case: note 130 is 3 above the table, so it is read as note 118 and the
        // frequency is doubled.
        const double periods = std::ceil((x - lastNote) / n);
        const double shifted = std::clamp(x - periods * n, 0.0, lastNote);
        return clampToFloat(tableFrequency(static_cast<float>(shifted)) *
                            std::pow(static_cast<double>(periodRatio), periods));
    }
    return tableFrequency(static_cast<float>(x));
}

float TuningScale::tableNote(float hz) const noexcept
{
    for (std::size_t i = 0; i + 1 < noteFrequencies.size(); ++i)
    {
        const float low = noteFrequencies[i];
        const float high = noteFrequencies[i + 1];
        // The half-open test means high is above low whenever it holds, so the division is never
        // by zero, even where clamping made neighbouring entries equal.
        if (low <= hz && hz < high)
            return static_cast<float>(i) + (hz - low) / (high - low);
    }
    // The top entry is the lower edge of no bracket, so it is matched on its own.
    if (hz == noteFrequencies.back())
        return static_cast<float>(numNotes - 1);

    // A scale whose degrees do not rise gives a table with no bracket for some
    // frequencies: the nearest note stands in.
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < noteFrequencies.size(); ++i)
        if (std::fabs(noteFrequencies[i] - hz) < std::fabs(noteFrequencies[nearest] - hz))
            nearest = i;
    return static_cast<float>(nearest);
}

float TuningScale::frequencyToNote(float hz) const noexcept
{
    // Written so that NaN is refused too; zero and negative values stop here before they reach a
    // logarithm.
    if (!(hz >= minFrequency))
        return noPitchNote;
    const double h = std::min(static_cast<double>(hz), static_cast<double>(largestFloat));
    const double first = noteFrequencies.front();
    const double last = noteFrequencies.back();
    const double period = periodRatio;
    const double logPeriod = std::log(period);
    const double n = degreesPerPeriod;

    // Shifted by whole periods at once, like noteToFrequency; the estimate from the
    // logarithm is corrected by one period either way against rounding.
    if (h < first)
    {
        // In equal temperament 5 Hz lies below the first entry, 8.18 Hz: one period up is 10 Hz,
        // about note 3.5, and taking 12 off again gives about -8.5.
        double periods = std::ceil(std::log(first / h) / logPeriod);
        double shifted = h * std::pow(period, periods);
        if (shifted < first)
        {
            periods += 1.0;
            shifted *= period;
        }
        else if (periods > 1.0 && shifted / period >= first)
        {
            periods -= 1.0;
            shifted /= period;
        }
        // A period longer than the table can carry the shifted value past the other end. Separate
        // min and max are used because std::clamp needs ordered bounds, and degrees that do not
        // rise can leave first above last.
        shifted = std::max(first, std::min(shifted, last));
        return static_cast<float>(tableNote(static_cast<float>(shifted)) - periods * n);
    }
    if (h > last)
    {
        // The same steps downwards: 20000 Hz is read as 10000 Hz, about note 123.1, and 12 is
        // added back.
        double periods = std::ceil(std::log(h / last) / logPeriod);
        double shifted = h / std::pow(period, periods);
        if (shifted > last)
        {
            periods += 1.0;
            shifted /= period;
        }
        else if (periods > 1.0 && shifted * period <= last)
        {
            periods -= 1.0;
            shifted *= period;
        }
        shifted = std::min(last, std::max(shifted, first));
        return static_cast<float>(tableNote(static_cast<float>(shifted)) + periods * n);
    }
    return tableNote(static_cast<float>(h));
}

void TuningScale::transpose(int& note, float& cents, float ratio) const noexcept
{
    const float pitch = static_cast<float>(note) + cents / 100.0f;
    const float transposed = frequencyToNote(noteToFrequency(pitch) * ratio);
    // Rounding down keeps cents from going negative: a pitch of -0.25 becomes note -1 and 75
    // cents. The clamp keeps the conversion to int defined.
    const double whole = std::floor(
        std::clamp(static_cast<double>(transposed), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    note = static_cast<int>(whole);
    cents = static_cast<float>((static_cast<double>(transposed) - whole) * 100.0);
}

// Measures the interval upwards from note 0, which matters in scales with uneven steps. A negative
// interval is the reciprocal of the positive one, so in equal temperament 12 gives 2 and -12 gives
// 0.5.
float TuningScale::semitonesToRatio(float notes) const noexcept
{
    if (notes == 0.0f)
        return 1.0f;
    const float ratio = noteToFrequency(std::fabs(notes)) / noteFrequencies[0];
    return notes > 0.0f ? ratio : 1.0f / ratio;
}

// Stores only the inputs of rebuild and the two texts; the table and period fields are derived
// again by setState. The leading 1 is stored with the ratios.
void TuningScale::getState(picojson::value& out)
{
    picojson::object state;
    state["name"] = picojson::value(name);
    state["description"] = picojson::value(description);
    state["baseNote"] = picojson::value(static_cast<std::int64_t>(baseNote));
    state["baseFrequency"] = jsonNumber(baseFrequency);
    picojson::array tunings;
    tunings.reserve(ratios.size());
    for (const float ratio : ratios)
        tunings.push_back(jsonNumber(ratio));
    state["tunings"] = picojson::value(std::move(tunings));
    out = picojson::value(std::move(state));
}

// The answer concerns the tunings once the value is an object: absent tunings keep the current
// ratios and count as accepted, while refused ones also keep them but answer false.
bool TuningScale::setState(picojson::value& in)
{
    if (!in.is<picojson::object>())
        return false;
    const auto& state = in.get<picojson::object>();
    const auto member = [&state](const char* key) -> const picojson::value* {
        const auto found = state.find(key);
        return found != state.end() ? &found->second : nullptr;
    };

    Json::readString(in, "name", name);
    Json::readString(in, "description", description);
    if (const auto* value = member("baseNote"); value != nullptr && value->is<std::int64_t>())
        baseNote = static_cast<std::uint32_t>(value->get<std::int64_t>());
    if (const auto* value = member("baseFrequency"))
        Json::toFloat(*value, baseFrequency);

    bool accepted = true;
    if (const auto* value = member("tunings"))
    {
        // Collected apart from ratios, so that a bad entry halfway through leaves the current
        // scale whole.
        std::vector<float> loaded;
        // One degree per period (the leading 1 and the period) is enough: a Scala file of
        // one degree loads, so its saved state must load again.
        accepted = value->is<picojson::array>() && value->get<picojson::array>().size() >= 2;
        if (accepted)
            for (const auto& entry : value->get<picojson::array>())
            {
                float ratio = 0.0f;
                if (!Json::toFloat(entry, ratio))
                {
                    accepted = false;
                    break;
                }
                loaded.push_back(ratio);
            }
        // A stored period of 1 or less is refused like a Scala file's.
        accepted = accepted && isUsableScale(loaded);
        if (accepted)
            ratios = std::move(loaded);
    }
    // Runs even when the tunings were refused, because the reference may already have changed.
    rebuild();
    return accepted;
}

} // namespace Tamber
