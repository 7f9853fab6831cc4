/*
 * Walks the records of a big-endian program file and turns each usable "HaSm" entry into a region.
 * The constructor checks the "HaPa" tag, steps from record to record and hands each entry's
 * bounded payload to readEntry. That method picks field offsets by the entry's version, tries four
 * paths for the sample and links the region through addRegion. An entry that does not fit, cannot
 * sound or finds no sample is left out without ending the walk. Maps share only lastCandidate, a
 * hint about which path to try first.
 */
#include "dsplib/patch/maps/SampleMapHalion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SamplePathRules.h"
#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

namespace {

/** The candidate path that found the last sample, tried first next time (any map). */
std::atomic<int> lastCandidate{0};

/** Records starting within this many bytes of the file's end are not read. */
constexpr std::int64_t tailBytes = 1000;

/** Fields of one sample entry, read inside its payload. */
class EntryFields
{
public:
    EntryFields(const std::uint8_t* payload_, std::int64_t size_) noexcept : payload(payload_), size(size_) {}

    bool fits(std::int64_t offset, std::int64_t width) const noexcept { return fieldFits(offset, width, size); }
    std::int32_t int32At(std::int64_t offset) const noexcept
    {
        return static_cast<std::int32_t>(loadBigEndian32(payload + offset));
    }
    std::int8_t byteAt(std::int64_t offset) const noexcept { return static_cast<std::int8_t>(payload[offset]); }
    float floatAt(std::int64_t offset) const noexcept { return loadBigEndianFloat(payload + offset); }
    double doubleAt(std::int64_t offset) const noexcept { return loadBigEndianDouble(payload + offset); }

    /** The end (behind the zero byte) of a zero-ended text at offset, or -1 without one. */
    std::int64_t textEnd(std::int64_t offset) const noexcept
    {
        // The result is where the next field starts: "ab" at offset 8 has its zero at 10 and gives
        // 11. An offset at or past the end gives -1.
        for (std::int64_t i = offset; i < size; ++i)
            if (payload[i] == 0)
                return i + 1;
        return -1;
    }

    const std::uint8_t* payload;
    std::int64_t size;
};

std::vector<std::string> splitPath(const std::string& stored)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= stored.size())
    {
        std::size_t stop = stored.find_first_of("/\\", start);
        if (stop == std::string::npos)
            stop = stored.size();
        // Empty parts are dropped, so "a//b\c" gives "a", "b" and "c".
        if (stop > start)
            parts.push_back(stored.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

} // namespace

SampleMapHalion::SampleMapHalion(const char* path_, std::unique_ptr<std::uint8_t[]> bytes, std::int32_t size,
                                 Q7ContentManager* manager)
    : SampleMap(path_, nullptr, 0)
{
    const std::uint8_t* d = bytes.get();
    const std::int64_t n = bytes ? size : 0;
    // 68 bytes are the least that hold both the tag at 60 and the length at 64, which is read
    // next.
    if (n < 68 || std::memcmp(d + 60, "HaPa", 4) != 0)
        return;
    // The length at 64 counts the bytes to skip behind it: a value of 100 puts the first record at
    // 168.
    std::int64_t p = 68 + std::int64_t{loadBigEndian32(d + 64)};
    while (p < n - tailBytes && fieldFits(p, 8, n))
    {
        const std::int64_t length = loadBigEndian32(d + p + 4);
        if (std::memcmp(d + p, "HaSm", 4) == 0)
        {
            // The entry's own length field (its low 16 bits), held to the record and the file.
            const std::int64_t stated = static_cast<std::int16_t>(loadBigEndian16(d + p + 6));
            // A stated length with its top bit set turns negative and is clamped to 0, which
            // readEntry rejects at its first check.
            const std::int64_t payload = std::clamp<std::int64_t>(stated, 0, std::min(length, n - p - 8));
            readEntry(d + p + 8, payload, manager);
        }
        if (!fieldFits(p + 8, length, n))
            break;
        // The walk steps by the record's full 32-bit length, not by the clamped payload, so a
        // shortened entry does not shift the records after it.
        p += 8 + length;
    }
}

SampleMapHalion::~SampleMapHalion() = default;

void SampleMapHalion::readEntry(const std::uint8_t* payload, std::int64_t size, Q7ContentManager* manager)
{
    const EntryFields e(payload, size);
    if (!e.fits(0, 4))
        return;
    const std::int32_t version = e.int32At(0);
    const std::int64_t pathEnd = e.textEnd(8);
    if (pathEnd < 0)
        return;
    // Two zero-ended texts of varying length come before the numbers, so b, the byte behind the
    // second, is the base for the offsets below.
    const std::int64_t b = e.textEnd(pathEnd);
    if (b < 0)
        return;

    std::int32_t root = 0;
    std::int32_t octave = 0;
    std::int32_t semitones = 0;
    float fine = 0.0f;
    double gain = 0.0;
    std::int64_t keyBytes[4] = {};
    if (version < 4111)
    {
        // The furthest field ends at b + 776 and the nearest starts at b + 584, so these checks
        // cover every read in this branch.
        if (!e.fits(b + 584, 8) || !e.fits(b + 772, 4))
            return;
        // A non-zero switch field gives root key 0, which turns key tracking off.
        root = e.int32At(b + 764) == 0 ? e.byteAt(b + 715) : 0;
        octave = e.int32At(b + 700);
        semitones = e.int32At(b + 772);
        fine = e.floatAt(b + 616);
        gain = e.doubleAt(b + 584);
        const std::int64_t at[4] = {b + 687, b + 691, b + 695, b + 699};
        std::copy(at, at + 4, keyBytes);
    }
    else
    {
        // Here the ranges are counted back from the payload's end, so the size must be at least
        // 155 to keep the first offset from going negative. The other fields end at b + 56.
        if (!e.fits(b, 56) || size < 155)
            return;
        root = e.int32At(b + 52) == 0 ? e.byteAt(b + 39) : 0;
        octave = e.int32At(b + 40);
        semitones = e.int32At(b + 44);
        fine = e.floatAt(b + 48);
        gain = e.doubleAt(b);
        const std::int64_t at[4] = {size - 155, size - 151, size - 147, size - 143};
        std::copy(at, at + 4, keyBytes);
    }
    const std::int8_t lowKey = e.byteAt(keyBytes[0]);
    const std::int8_t highKey = e.byteAt(keyBytes[1]);
    const std::int8_t lowVelocity = e.byteAt(keyBytes[2]);
    const std::int8_t highVelocity = e.byteAt(keyBytes[3]);
    // Written as a negation so that a gain that is not a number is refused together with zero and
    // negative ones.
    if (highVelocity == 0 || !(gain > 0.0))
        return;

    // Reading up to the zero byte stays inside the payload because textEnd(8) has already found
    // one there.
    const std::string stored(reinterpret_cast<const char*>(payload + 8));
    const std::vector<std::string> parts = splitPath(stored);
    if (parts.empty())
        return;
    const std::string& fileName = parts.back();
    std::string lastTwo = parts.size() >= 2 ? parts[parts.size() - 2] + "/" + fileName : fileName;
    // The candidates add "samples/" themselves. "C:/Kits/Samples/Kick.wav" is first cut to
    // "Samples/Kick.wav" and then to "Kick.wav".
    if (lastTwo.rfind("samples/", 0) == 0 || lastTwo.rfind("Samples/", 0) == 0)
        lastTwo.erase(0, 8);
    // The stored path comes from the file, so it has to pass this check before any candidate is
    // built from it and loaded.
    if (!isConfinedSamplePath(lastTwo))
    {
        logMessage(kxLogContent, "  sample path leaves the map folder: %s", stored);
        return;
    }
    const std::string folder = getMapFolder();
    const std::string candidates[4] = {folder + lastTwo, folder + "samples/" + lastTwo, folder + fileName,
                                       folder + "samples/" + fileName};
    // Samples of one map tend to lie in one place, so the search starts at the last hit and wraps
    // round: 2 tries 2, 3, 0, 1. Relaxed order is enough because the index guards no other data.
    const int first = lastCandidate.load(std::memory_order_relaxed);
    Sample* sample = nullptr;
    for (int k = 0; k < 4 && sample == nullptr; ++k)
    {
        const int index = (first + k) % 4;
        Q7ContentItem* item = content::load(manager, candidates[index].c_str(), true, false);
        if (item == nullptr)
            continue;
        if (!item->getIsSample())
        {
            // An item that is not a sample is released before the next path is tried, or its
            // reference would be lost.
            item->release();
            continue;
        }
        sample = static_cast<Sample*>(item);
        lastCandidate.store(index, std::memory_order_relaxed);
    }
    if (sample == nullptr)
        return;

    auto region = std::make_unique<SampleMapRegion>();
    region->sample = sample;
    // The region takes over the reference from the load and releases it in its destructor.
    region->holdsReference = true;
    region->rootKey = root;
    // Octave 5, semitones 1 and fine 0 give 0 semitones. Octave 4 with the same rest gives -12.
    const double tune = 12.0 * (static_cast<double>(octave) - 5.0) + semitones + 2.0 * static_cast<double>(fine) - 1.0;
    region->tune = std::isfinite(tune) ? static_cast<float>(tune) : 0.0f;
    // A double above the float range is held at the largest float, so an infinite gain does not
    // reach the region.
    region->gain = static_cast<float>(std::min(gain, double{std::numeric_limits<float>::max()}));
    region->lowKey = lowKey;
    region->highKey = highKey;
    region->lowVelocity = lowVelocity;
    region->highVelocity = highVelocity;
    addRegion(std::move(region));
}

// The layout is a 4-byte count, 20 bytes for each region, then the sample data back to back: with
// two regions the data starts at 44. Numbers are in the machine's own byte order, and a sample
// used by two regions is written twice.
bool SampleMapHalion::writeDiagnosticImage(const char* imagePath) const
{
    std::unique_ptr<Q7File> file = openFile(imagePath, true);
    if (!file)
        return false;
    std::int32_t count = 0;
    for (const SampleMapRegion* r = getRegions(); r; r = r->next.get())
        ++count;
    bool ok = file->write(&count, sizeof count);
    for (const SampleMapRegion* r = getRegions(); r; r = r->next.get())
    {
        const std::int8_t ranges[4] = {r->lowKey, r->highKey, r->lowVelocity, r->highVelocity};
        ok = file->write(&r->rootKey, 4) && file->write(&r->tune, 4) && file->write(&r->gain, 4) &&
             file->write(&r->reserved, 4) && file->write(ranges, 4) && ok;
    }
    // Calling write before testing ok lets later samples still be written after a failure, while
    // the result stays false.
    for (const SampleMapRegion* r = getRegions(); r; r = r->next.get())
        if (r->sample && r->sample->getData())
            ok = file->write(r->sample->getData(), r->sample->getDataBytes()) && ok;
    return ok;
}

} // namespace Fenn::Q7M
