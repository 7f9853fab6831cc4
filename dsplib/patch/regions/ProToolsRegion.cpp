/*
 * Turns a text list of regions into one float mix and stores it as a WAV file in the session
 * folder. The constructor parses the list, works out length and channel count, and has
 * renderRegionFile add each line's audio into one zeroed buffer. renderProToolsRegions drives
 * this, picks a free file name, saves and optionally registers the item. Failure shows in state:
 * the constructor returns early without setting frames, and the driver takes a count of 0 or less
 * as no render.
 */
#include "dsplib/patch/regions/ProToolsRegion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/files/Q7File.h"
#include "dsplib/patch/samples/SampleFile.h"
#include "dsplib/patch/wav/PcmConversion.h"

namespace Fenn::Q7M {

namespace {

/** The longest render, in seconds. */
constexpr std::int64_t maxRenderSeconds = 1000;

// One line of the list. Positions and ranges are in frames; start and end address the source file,
// with end exclusive, and channel is 0 for left or 1 for right.
struct RegionLine
{
    std::int64_t position;
    std::int64_t start;
    std::int64_t end;
    std::string source;
    int channel;
};

/** A decimal number at p (blanks before it skipped), held to the 64-bit range. */
bool readNumber(const char*& p, std::int64_t* value) noexcept
{
    // Only blanks are skipped, so a tab still marks the end of the numbers for the caller.
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    // Without a digit the value stays untouched, though p may already have moved past blanks and a
    // sign.
    if (*p < '0' || *p > '9')
        return false;
    std::int64_t v = 0;
    // The cap of 2^50 is applied after each digit, so the next multiplication by ten cannot
    // overflow, and later sums and byte offsets of such values have headroom.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<std::int64_t>(v * 10 + (*p - '0'), std::int64_t{1} << 50);
    *value = negative ? -v : v;
    return true;
}

bool endsWithChannel(const std::string& path, const char* mark) noexcept
{
    // ".L." then three characters (Take.L.wav), or ".Ls." then three.
    const std::size_t m = std::strlen(mark);
    // For "Take.L.wav" and ".L." the comparison starts at 10 - 3 - 3 = 4. The size test comes
    // first because the unsigned subtraction would wrap on a short path. "Take.L.aiff" does not
    // match, as its extension has four characters.
    return path.size() >= m + 3 && path.compare(path.size() - m - 3, m, mark) == 0;
}

/** -1 without a channel suffix, else 0 (left) or 1 (right). */
int channelOf(const std::string& path) noexcept
{
    if (endsWithChannel(path, ".L.") || endsWithChannel(path, ".Ls."))
        return 0;
    if (endsWithChannel(path, ".R.") || endsWithChannel(path, ".Rs."))
        return 1;
    return -1;
}

/** The part of name behind its last folder separator; empty when that is "." or "..". */
std::string plainFileName(const std::string& name)
{
    // Both kinds of slash separate folders: "../Mix" gives "Mix", while a name ending in a slash
    // gives an empty string, which later stops the render.
    const std::size_t slash = name.find_last_of("/\\");
    std::string plain = slash == std::string::npos ? name : name.substr(slash + 1);
    if (plain == "." || plain == "..")
        plain.clear();
    return plain;
}

} // namespace

// Expects a byte of value 1, the sample rate, one separator, the file name up to the first control
// character, then one line per region: three numbers, a tab and the source path.
ProToolsRegion::ProToolsRegion(Q7ContentManager*, const char* list) : Sample(nullptr)
{
    bitDepth = 32;
    fileBitDepth = 32;
    if (list == nullptr || list[0] != 1)
        return;
    const char* p = list + 1;
    std::int64_t rate = 0;
    if (!readNumber(p, &rate) || rate < 40000 || rate > 10000000)
        return;
    sampleRate = static_cast<float>(rate);
    if (*p != '\0' && *p != '\n')
        ++p; // the separator
    const char* nameEnd = p;
    // Compared as unsigned, so bytes from 128 up count as part of the name even where char is
    // signed.
    while (static_cast<unsigned char>(*nameEnd) >= ' ')
        ++nameEnd;
    // The name comes from the host's list: it names a file in the session folder and
    // nothing else.
    fileName = plainFileName(std::string(p, nameEnd));
    // Without a line break p becomes null, the loop below does not run and nothing is rendered.
    p = std::strchr(p, '\n');

    std::vector<RegionLine> lines;
    bool left = false;
    bool right = false;
    while (p != nullptr && *p == '\n')
    {
        ++p;
        const char* lineEnd = std::strchr(p, '\n');
        const std::string text(p, lineEnd ? lineEnd : p + std::strlen(p));
        // Advanced before any continue, so a malformed line is skipped and the loop still moves
        // on.
        p = lineEnd;
        const char* q = text.c_str();
        RegionLine line{};
        if (!readNumber(q, &line.position) || !readNumber(q, &line.start) || !readNumber(q, &line.end) || *q != '\t')
            continue;
        line.source.assign(q + 1);
        // Drops trailing control characters, such as the carriage return of a CRLF line end.
        while (!line.source.empty() && static_cast<unsigned char>(line.source.back()) < ' ')
            line.source.pop_back();
        line.channel = channelOf(line.source);
        if (line.channel < 0)
        {
            line.channel = 0;
            if (!lines.empty() && !(left && right))
            {
                const RegionLine& before = lines.back();
                // Two consecutive lines with the same position and range are taken as the two
                // sides of a stereo pair: if the first unmarked source became left, the second
                // becomes right.
                if (before.position == line.position && before.start == line.start && before.end == line.end)
                {
                    line.channel = 1 - before.channel;
                    left = right = true;
                }
            }
        }
        (line.channel == 0 ? left : right) = true;
        lines.push_back(std::move(line));
    }
    if (lines.empty())
        return;

    channels = left && right ? 2 : 1;
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    // The render begins at the earliest region, not at time zero. Two regions of 2000 frames at
    // 1000 and 5000 move to 0 and 4000 and give a length of 6000.
    for (const RegionLine& line : lines)
        first = std::min(first, line.position);
    std::int64_t length = 0;
    for (RegionLine& line : lines)
    {
        line.position -= first;
        length = std::max(length, line.position + line.end - line.start);
    }
    if (length <= 0 || length > maxRenderSeconds * rate)
        return;
    const std::int64_t values = length * channels;
    // make_unique zeroes the array, which the mix needs because regions are added to what is
    // there.
    auto mix = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(values) * sizeof(float));
    auto* out = reinterpret_cast<float*>(mix.get());
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    {
        if (line->end <= line->start || line->start < 0)
            continue;
        // Stereo is interleaved: position 100 on the right channel is float 201. The room passed
        // on is counted in floats from that point.
        const std::int64_t at = channels == 2 ? line->position * 2 + line->channel : line->position;
        renderRegionFile(line->source.c_str(), line->start, line->end, out + at, values - at, channels);
    }
    setData(std::move(mix), static_cast<std::int32_t>(values * 4));
    // Set last, as a positive count is what tells the caller that a mix exists.
    frames = static_cast<std::int32_t>(length);
}

// Adds frames start to end - 1 of a source to every stride-th float of destination. Sources are
// read as one channel, so a frame is depth / 8 bytes. A file that cannot be opened or read leaves
// the destination as it was.
void renderRegionFile(const char* source, std::int64_t start, std::int64_t end, float* destination,
                      std::int64_t capacity, std::int32_t stride)
{
    if (destination == nullptr || capacity <= 0 || stride <= 0 || start < 0 || end <= start)
        return;
    std::unique_ptr<Q7File> file = openFile(source, false);
    if (!file)
        return;
    const std::int64_t fileSize = file->getSize();
    Sample probe(source);
    SampleFileReadDataLater reader;
    reader.read(&probe, file.get(), 0, fileSize, true, 0.0f);
    // The depth may be negative, so its magnitude decides the sample size.
    std::int32_t depth = probe.bitDepth < 0 ? -probe.bitDepth : probe.bitDepth;
    std::int64_t skip = 0;
    std::int64_t available = 0;
    std::int64_t from = 0;
    bool swap16 = false;
    bool bigEndian24 = false;
    if (reader.hasDataChunk && (depth == 16 || depth == 24))
    {
        skip = depth * start / 8;
        from = reader.dataOffset + skip;
        // Goes to zero or below when start lies at or past the end of the data, and the test
        // further down then returns.
        available = reader.dataLength - skip;
        swap16 = reader.dataSwap;
        bigEndian24 = reader.dataSwap;
    }
    else
    {
        // No chunk file: raw big-endian audio.
        depth = fileSize >= 3 * end ? 24 : 16;
        skip = depth * start / 8;
        from = skip;
        available = fileSize - skip;
        swap16 = !hostIsBigEndian();
        bigEndian24 = true;
    }
    if (available <= 0)
        return;
    const std::int64_t bytesPerFrame = depth / 8;
    std::int64_t frames = end - start;
    if (frames * bytesPerFrame > available)
    {
        static constexpr char warning[] =
            "The number of frames given to us by ProTools exceeds the length of the file\n"
            "Reading as much as possible\n";
        std::fwrite(warning, 1, sizeof warning - 1, stderr);
        frames = available / bytesPerFrame;
    }
    // Never more than the destination holds.
    frames = std::min(frames, (capacity + stride - 1) / stride);
    if (frames <= 0)
        return;
    // Computed after both cuts, so that only bytes that exist and fit are requested.
    std::int64_t bytes = frames * bytesPerFrame;
    std::unique_ptr<std::uint8_t[]> block = readFileBlock(*file, bytes, from);
    if (!block)
        return;
    for (std::int64_t i = 0; i < frames;)
    {
        // Runs of at most 1048576 samples keep the count within the 32-bit argument of the
        // conversion calls.
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(frames - i, 1 << 20));
        if (depth == 16)
        {
            auto* words = reinterpret_cast<std::int16_t*>(block.get() + 2 * i);
            // Words are swapped in place in the private block before conversion, whereas the
            // 24-bit call is told the byte order instead.
            if (swap16)
                swapBytes16(words, n);
            addInt16ToFloat(destination + i * stride, words, n, stride);
        }
        else
        {
            addInt24ToFloat(destination + i * stride, block.get() + 3 * i, n, bigEndian24, stride);
        }
        i += n;
    }
}

Q7ContentItem* content::renderProToolsRegions(Q7ContentManager* manager, const char* list, bool registerItem)
{
    if (manager == nullptr)
        return nullptr;
    auto region = std::make_unique<ProToolsRegion>(manager, list);
    if (region->frames <= 0)
        return nullptr;
    const char* session = manager->getPathHandler()->getVariable("%Session");
    if (session == nullptr)
    {
        logMessage(kxLogAlways, "Render PT regions: No session path");
        return nullptr;
    }
    std::string target = session;
    if (!target.empty() && target.back() != '/')
        target += '/';
    target += region->getFileName() + ".wav";
    // The name is changed in place, so the buffer has spare room beyond the target and starts
    // zero-filled, which terminates the copied text.
    std::vector<char> path(std::max<std::size_t>(1024, target.size() + 8), '\0');
    std::memcpy(path.data(), target.c_str(), target.size());
    // An empty name is rejected first, or the file would be called just ".wav".
    if (region->getFileName().empty() || !makeUniqueFileName(path.data(), static_cast<std::int32_t>(path.size())))
    {
        logMessage(kxLogAlways, "Render PT regions: Could not create %s", path.data());
        return nullptr;
    }
    // A render that did not reach the disk is no content loaded from that file.
    if (!region->saveAsWav(path.data(), false, !manager->getAllowFloat()))
    {
        logMessage(kxLogAlways, "Render PT regions: Could not create %s", path.data());
        return nullptr;
    }
    // Done after saving: the file is written under its real path, and the item then keeps the
    // rewritten one.
    manager->getPathHandler()->rewritePath(path.data(), static_cast<std::int32_t>(path.size()));
    // Keeps the text terminated even if the rewrite filled the whole buffer.
    path.back() = '\0';
    region->setPath(path.data());
    if (registerItem)
        manager->registerItem(region.get(), false);
    // From here the unique_ptr no longer deletes the item, as it does on the earlier failure
    // returns.
    return region.release();
}

} // namespace Fenn::Q7M
