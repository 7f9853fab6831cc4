/*
 * Keeps a waveform as harmonic amplitudes and phases and renders it by inverse FFT, either into
 * one table or into a series whose harmonics are limited by note. Samples, a WAV file, JSON or
 * single edits change the spectrum; rebuildTables then makes the tables through buildTable and
 * renderSpectrum, and tableForNote leads a note to its table. Single edits, setFromSamples and the
 * range processors leave the tables alone, so a rebuild has to follow before they show. Phases are
 * stored in turns, with 0.5 as angle zero. A rebuild frees the earlier tables, which ends every
 * pointer to them.
 */
#include "modules/oscillators/wavetable/WavetableDefinition.h"

#include "dspblocks/fft/Fft.h"
#include "framework/display/SampleDisplayAdapter.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/tuning/TuningScale.h"
#include "modules/sampler/data/SampleMetaData.h"
#include "modules/sampler/data/WavReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace Znt::Osc {

namespace {

using Table = WavetableDefinition::Table;

// n & (n − 1) clears the lowest set bit, so a power of two leaves nothing: 8 & 7 is 0, 6 & 5 is 4.
// Zero would pass that test and is excluded first.
bool isPowerOfTwo(std::size_t n) noexcept
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The samples of a table, read live: a rebuild of the definition shows at the next draw.
class TableSamples : public Tamber::SampleProvider
{
public:
    // A definition takes precedence over a table; with neither, the provider is empty. Both
    // pointers are borrowed, so what they point to has to outlive this reader.
    TableSamples(const WavetableDefinition* definition, const Table* table) : definition(definition), table(table) {}

    std::uint64_t getNumSamples() override
    {
        return definition != nullptr ? definition->getTableLength() : (table != nullptr ? table->length : 0);
    }

    float getSample(std::uint64_t index) override
    {
        // Fetched anew for each sample because a rebuild replaces the table; while there is none,
        // the answer is 0.
        const Table* source = definition != nullptr ? definition->getFirstTable() : table;
        return source != nullptr && index < source->length ? source->samples[index] : 0.0f;
    }

private:
    const WavetableDefinition* definition;
    const Table* table;
};

// A display adapter that owns the table reader it shows.
class TableDisplay : public Tamber::SampleDisplayAdapter
{
public:
    TableDisplay(const WavetableDefinition* definition, const Table* table, int numPoints) : inner(definition, table)
    {
        // A negative count becomes 0 before the conversion, which would otherwise turn it into a
        // huge unsigned number.
        const auto points = static_cast<std::uint64_t>(std::max(numPoints, 0));
        // inner is constructed after the base class, so it is handed over in the body.
        setSource(&inner);
        setNumPoints(points);
        setStep(stepFor(inner.getNumSamples(), points));
    }

private:
    TableSamples inner;
};

} // namespace

WavetableDefinition::SpectralProcessors::SpectralProcessors()
{
    // Each entry pairs a name with a member function that edits the half-open harmonic range
    // [first, end) of the spectrum.
    add(std::string("Clear all"), &WavetableDefinition::clearAll);
    add(std::string("Clear odds"), &WavetableDefinition::clearOdds);
    add(std::string("Clear evens"), &WavetableDefinition::clearEvens);
    add(std::string("Remove ripples"), &WavetableDefinition::removeRipplesInRange);
}

WavetableDefinition::WaveformProcessors::WaveformProcessors()
{
    add(std::string("WarpX"), &WavetableDefinition::warpX);
    add(std::string("WarpY"), &WavetableDefinition::warpY);
}

// Starts silent, with each phase at angle zero. No table is built here: rebuildTables has to run
// before a note can find one.
WavetableDefinition::WavetableDefinition(std::size_t tableLength, std::size_t numHarmonics, std::int64_t userValue)
    : tableLength(tableLength), numHarmonics(numHarmonics), amplitudes(numHarmonics, 0.0f), phases(numHarmonics, 0.5f),
      userValue(userValue)
{
}

WavetableDefinition::~WavetableDefinition() = default;

// Only stores the settings; existing tables keep their shape until the next rebuildTables.
void WavetableDefinition::setOptions(int perOctave, bool fixedSize, bool ripples, bool dc)
{
    // Fewer than one table per octave would make the note step infinite.
    tablesPerOctave = std::max(perOctave, 1);
    fixedTableSize = fixedSize;
    removeRipples = ripples;
    removeDC = dc;
}

void WavetableDefinition::setBandLimited(bool bandLimited, bool rebuildNow)
{
    singleTable = !bandLimited;
    if (rebuildNow)
        rebuildTables();
}

void WavetableDefinition::copyFrom(const WavetableDefinition& other)
{
    tablesPerOctave = other.tablesPerOctave;
    fixedTableSize = other.fixedTableSize;
    removeRipples = other.removeRipples;
    removeDC = other.removeDC;
    // Copying from itself skips the spectrum but still rebuilds the tables.
    if (&other != this)
    {
        // Definitions of other dimensions keep their own sizes: the common entries are copied.
        const std::size_t n = std::min(numHarmonics, other.numHarmonics);
        std::copy_n(other.amplitudes.begin(), n, amplitudes.begin());
        std::copy_n(other.phases.begin(), n, phases.begin());
    }
    singleTable = other.singleTable;
    userValue = other.userValue;
    rebuildTables();
}

// Analyses one cycle into the spectrum without touching the tables. A length that is not a
// positive power of two is refused before anything changes.
bool WavetableDefinition::setFromSamples(const float* samples, int frameLength)
{
    if (frameLength <= 0 || !isPowerOfTwo(static_cast<std::size_t>(frameLength)))
        return false;
    const auto n = static_cast<std::size_t>(frameLength);
    std::vector<float> re(n), im(n);
    Tamber::Dsp::Fft::transform(Tamber::Dsp::Fft::forSize(static_cast<std::uint32_t>(n)), samples, nullptr, re.data(),
                                im.data(), false);

    // A frame shorter than the spectrum analyses only the bins it has.
    const std::size_t bins = std::min(numHarmonics, n);
    std::vector<float> magnitude(bins), phase(bins);
    float largest = 0.0f;
    for (std::size_t k = 0; k < bins; ++k)
    {
        magnitude[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        // The real part goes first, so this is the angle from the imaginary axis. Together with
        // the 1.25 − phase stored below, renderSpectrum gets the original parts back: a positive
        // real bin gives π/2, phase 0.75, stored 0.5, which renders as angle 0; a positive
        // imaginary bin gives 0, phase 0.5, stored 0.75, which renders as π/2.
        const double angle = std::atan2(static_cast<double>(re[k]), static_cast<double>(im[k]));
        phase[k] = static_cast<float>(angle / (2.0 * std::numbers::pi) + 0.5);
        // Bin 0 is left out of the peak, so a large offset does not shrink the harmonics; its own
        // scaled amplitude may exceed 1.
        if (k >= 1)
            largest = std::max(largest, magnitude[k]);
    }
    // With no harmonic above zero the scale stays 1 rather than dividing by zero.
    const float scale = largest != 0.0f ? 1.0f / largest : 1.0f;
    for (std::size_t k = 0; k < numHarmonics; ++k)
    {
        amplitudes[k] = k < bins ? magnitude[k] * scale : 0.0f;
        phases[k] = k < bins ? 1.0f - (phase[k] - 0.25f) : 0.5f;
    }
    return true;
}

// The table may be one of this definition's own, since only the spectrum is replaced and no table
// is freed.
void WavetableDefinition::setFromWavetable(const Table& table)
{
    setFromSamples(table.samples.get(), static_cast<int>(table.length));
}

void WavetableDefinition::setAmplitude(std::size_t index, float value)
{
    if (index < numHarmonics)
        amplitudes[index] = value;
}

void WavetableDefinition::setPhase(std::size_t index, float value)
{
    if (index < numHarmonics)
        phases[index] = value;
}

void WavetableDefinition::clearSpectrum()
{
    std::fill(amplitudes.begin(), amplitudes.end(), 0.0f);
    std::fill(phases.begin(), phases.end(), 0.5f);
}

// Treats the whole file as one cycle. The spectrum is cleared before the checks, so a false return
// leaves it silent; the tables are rebuilt only on the way to true.
bool WavetableDefinition::loadFromWavFile(const std::string& path)
{
    clearSpectrum();
    // A pipe or a device would block the reader or never end: regular files only.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, error)))
        return false;
    WavReader reader(path);
    const std::int64_t frames = reader.getNumFrames();
    const std::int32_t channels = reader.getNumChannels();
    // The order matters: channels is known to be positive before it divides, and dividing the
    // limit avoids a product of frames and channels that could overflow.
    if (!reader.isOpen() || frames <= 0 || channels <= 0 || frames > SampleMetaData::maxSampleValues / channels ||
        tableLength == 0)
        return false;

    std::vector<float> interleaved(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    std::int64_t read = 0;
    while (read < frames)
    {
        // Blocks of at most 65536 frames keep the count within the int that readFrames takes.
        const int wanted = static_cast<int>(std::min<std::int64_t>(frames - read, 1 << 16));
        const long got = reader.readFrames(interleaved.data() + read * channels, wanted);
        // A file that ends early is used as far as it was read; read, not frames, sets the length
        // from here on.
        if (got <= 0)
            break;
        read += got;
    }
    if (read <= 0)
        return false;

    // The first channel, resampled linearly; the position is accumulated, not multiplied.
    std::vector<float> values(tableLength);
    const float step = static_cast<float>(read) / static_cast<float>(tableLength);
    float x = 0.0f;
    auto sample = [&](std::int64_t frame) { return interleaved[static_cast<std::size_t>(frame * channels)]; };
    for (std::size_t i = 0; i < tableLength; ++i)
    {
        // Rounding in the accumulated x could pass the end, so the index is held at the last
        // frame, which also serves as its own neighbour. With 512 frames and a table of 2048 the
        // step is 0.25: sample 5 has x = 1.25 and lies a quarter of the way from frame 1 to frame
        // 2.
        const std::int64_t j = std::min<std::int64_t>(static_cast<std::int64_t>(x), read - 1);
        const float a = sample(j);
        const float b = j + 1 < read ? sample(j + 1) : a;
        values[i] = a + (b - a) * (x - static_cast<float>(j));
        x += step;
    }
    setFromSamples(values.data(), static_cast<int>(tableLength));
    rebuildTables();
    return true;
}

void WavetableDefinition::writeSpectrum(picojson::value& object) const
{
    // Anything but an object is replaced by an empty one; an object keeps its other members.
    if (!object.is<picojson::object>())
        object = picojson::value(picojson::object{});
    picojson::array levels, angles;
    levels.reserve(numHarmonics);
    angles.reserve(numHarmonics);
    for (float a : amplitudes)
        levels.push_back(Tamber::jsonNumber(a));
    for (float p : phases)
        angles.push_back(Tamber::jsonNumber(p));
    auto& members = object.get<picojson::object>();
    members["levels"] = picojson::value(std::move(levels));
    members["phases"] = picojson::value(std::move(angles));
}

void WavetableDefinition::readSpectrum(const picojson::value& value, bool rebuild)
{
    // Reads leniently: a missing array, a short list or an entry that is no number leaves the
    // values concerned as they were, and surplus entries are ignored.
    auto readInto = [&value, this](const char* key, std::vector<float>& target) {
        if (!Tamber::jsonContainsArray(value, key))
            return;
        const auto& list = Tamber::Json::member(value, key)->get<picojson::array>();
        const std::size_t n = std::min(list.size(), numHarmonics);
        for (std::size_t i = 0; i < n; ++i)
        {
            float number = 0.0f;
            if (Tamber::Json::toFloat(list[i], number))
                target[i] = number;
        }
    };
    readInto("levels", amplitudes);
    readInto("phases", phases);
    if (rebuild)
        rebuildTables();
}

std::size_t WavetableDefinition::harmonicLimit(int note) const noexcept
{
    const float frequency = Tamber::TuningScale::defaultScale().noteToFrequency(static_cast<float>(note));
    // Counts bins from 0 up, the constant one included. At 440 Hz the quotient is 50.11, so 50
    // bins are allowed and the highest, 49, lies at 21560 Hz. The added 0.05 keeps a quotient just
    // under a whole number from losing a bin.
    const float limit = 22050.0f / frequency + 0.05f;
    const auto whole = limit > 0.0f ? static_cast<std::size_t>(limit) : std::size_t{0};
    return std::min(numHarmonics, whole);
}

void WavetableDefinition::rebuildTables()
{
    clearTables();
    // The map was just filled with 0, so every note leads to this one table.
    if (singleTable)
    {
        auto table = std::make_unique<Table>(tableLength);
        buildTable(table.get(), numHarmonics);
        tables.push_back(std::move(table));
        return;
    }
    // Smallest distance in notes between two tables: 12 for one per octave, 3 for four. Above 12
    // per octave it is 0, and each change of the harmonic count starts a table.
    const int step = 12 / tablesPerOctave;
    int lastNote = -12;
    std::size_t lastCount = static_cast<std::size_t>(-1);
    for (int n = 0; n < numNotes; ++n)
    {
        const std::size_t count = harmonicLimit(n);
        // Note 0 always passes, being 12 above the initial lastNote and having a count unlike the
        // initial one, so tables.size() − 1 below never underflows. Notes with an unchanged count
        // go on sharing a table, however far apart.
        if (n - lastNote >= step && count != lastCount)
        {
            std::size_t length = tableLength;
            // From note 48 the length halves with each octave, as fewer harmonics need fewer
            // samples: 2048 becomes 1024 at note 48 and 512 at note 60, never less than 1.
            if (!fixedTableSize && n >= 48)
                length = std::max<std::size_t>(tableLength >> ((n - 36) / 12), 1);
            auto table = std::make_unique<Table>(length);
            buildTable(table.get(), count);
            tables.push_back(std::move(table));
            lastNote = n;
            lastCount = count;
        }
        tableForNote[static_cast<std::size_t>(n)] = tables.size() - 1;
    }
}

void WavetableDefinition::clearTables()
{
    tables.clear();
    tableForNote.fill(0);
}

// Applies the options to scratch copies, so the stored spectrum stays as edited and an option can
// be switched off again by a rebuild.
void WavetableDefinition::buildTable(Table* table, std::size_t harmonicCount)
{
    if (table == nullptr)
        return;
    // Scratch of at least the table's length; only what the spectrum holds is copied.
    const std::size_t size = std::max(tableLength, table->length);
    const std::size_t count = std::min({harmonicCount, numHarmonics, size});
    std::vector<float> scratchAmplitudes(size, 0.0f), scratchPhases(size, 0.5f);
    std::copy_n(amplitudes.begin(), count, scratchAmplitudes.begin());
    std::copy_n(phases.begin(), count, scratchPhases.begin());
    // The upper half fades along half a Hamming window to soften the ringing of a sharp cut-off.
    // With 9 harmonics, index 4 keeps 1.0, index 6 gets 0.54 and index 8 gets 0.08. From 5
    // harmonics up, width is at least 2, so it can divide.
    if (count >= 5 && removeRipples)
    {
        const std::size_t half = count / 2;
        const float width = static_cast<float>(count - 1 - half);
        for (std::size_t i = half; i < count; ++i)
            scratchAmplitudes[i] *= 0.54f + 0.46f * std::cos(static_cast<float>(i - half) * 3.1415927f / width);
    }
    if (removeDC)
        scratchAmplitudes[0] = 0.0f;
    renderSpectrum(table, scratchAmplitudes.data(), scratchPhases.data(), count);
}

// On entry re holds amplitudes and im phases; both are overwritten with the complex bins, and both
// need room for the table's whole length.
std::size_t WavetableDefinition::renderSpectrum(Table* table, float* re, float* im, std::size_t count)
{
    if (table == nullptr)
        return 0;
    const std::size_t length = table->length;
    const std::size_t used = std::min(count, length);
    for (std::size_t k = 0; k < used; ++k)
    {
        const double angle = 2.0 * std::numbers::pi * (static_cast<double>(im[k]) - 0.5);
        const float a = re[k];
        re[k] = static_cast<float>(a * std::cos(angle));
        im[k] = static_cast<float>(a * std::sin(angle));
    }
    for (std::size_t k = used; k < length; ++k)
        re[k] = im[k] = 0.0f;
    // Only the real output is the waveform; the imaginary part is needed by the transform and then
    // dropped.
    std::vector<float> imaginaryOut(length);
    Tamber::Dsp::Fft::transform(Tamber::Dsp::Fft::forSize(static_cast<std::uint32_t>(length)), re, im,
                                table->samples.get(), imaginaryOut.data(), true);
    float peak = 0.0f;
    for (std::size_t i = 0; i < length; ++i)
        peak = std::max(peak, std::fabs(table->samples[i]));
    // Each table is scaled to a peak of 1 by itself, whatever its harmonic count; a silent one is
    // left at zero.
    if (peak != 0.0f)
        for (std::size_t i = 0; i < length; ++i)
            table->samples[i] /= peak;
    return length;
}

void WavetableDefinition::clearAll(std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < std::min(end, numHarmonics); ++i)
    {
        amplitudes[i] = 0.0f;
        phases[i] = 0.5f;
    }
}

void WavetableDefinition::clearOdds(std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < std::min(end, numHarmonics); ++i)
        if (i % 2 == 1)
        {
            amplitudes[i] = 0.0f;
            phases[i] = 0.5f;
        }
}

void WavetableDefinition::clearEvens(std::size_t first, std::size_t end)
{
    // Index 0, the constant part, counts as even and is cleared with the rest.
    for (std::size_t i = first; i < std::min(end, numHarmonics); ++i)
        if (i % 2 == 0)
        {
            amplitudes[i] = 0.0f;
            phases[i] = 0.5f;
        }
}

void WavetableDefinition::removeRipplesInRange(std::size_t first, std::size_t end)
{
    if (end <= first)
        return;
    // A squared cosine falls from 1 at first towards 0 at end: a range of four gets 1, 0.854, 0.5
    // and 0.146. The slope follows the range as asked, so one reaching past the last harmonic is
    // cut off before the fade completes. The early return keeps the unsigned difference from
    // wrapping or being zero.
    const float increment = 1.0f / static_cast<float>(end - first);
    float x = 0.0f;
    for (std::size_t i = first; i < std::min(end, numHarmonics); ++i)
    {
        const auto c = static_cast<float>(std::cos(std::numbers::pi / 2.0 * static_cast<double>(x)));
        amplitudes[i] *= c * c;
        x += increment;
    }
}

void WavetableDefinition::warpX(const Table*, float, float) {}

void WavetableDefinition::warpY(const Table*, float, float) {}

// The display reads through this definition, which has to outlive it; rebuilds in between are
// followed.
std::unique_ptr<Tamber::SampleProvider> WavetableDefinition::getWaveformProvider(int, int numPoints, int)
{
    return std::make_unique<TableDisplay>(this, nullptr, numPoints);
}

// A null definition gives a display without samples.
std::unique_ptr<Tamber::SampleProvider> WavetableDefinition::getWaveformIndirectProvider(
    WavetableDefinition* definition, int numPoints, int)
{
    return std::make_unique<TableDisplay>(definition, nullptr, numPoints);
}

// Bound to one table instead of a definition, so it does not follow a rebuild and must be dropped
// before its table is freed.
std::unique_ptr<Tamber::SampleProvider> WavetableDefinition::getWavetableWaveformProvider(const Table* table,
                                                                                          int numPoints, int)
{
    return std::make_unique<TableDisplay>(nullptr, table, numPoints);
}

std::size_t WavetableDefinition::getTableIndexForNote(int note) const noexcept
{
    // Notes outside the range use the table of the nearest end.
    return tableForNote[static_cast<std::size_t>(std::clamp(note, 0, numNotes - 1))];
}

const WavetableDefinition::Table* WavetableDefinition::getTableForNote(int note) const noexcept
{
    const std::size_t index = getTableIndexForNote(note);
    // Null while no table is built: after clearTables the index is 0 and the list is empty.
    return index < tables.size() ? tables[index].get() : nullptr;
}

} // namespace Znt::Osc
