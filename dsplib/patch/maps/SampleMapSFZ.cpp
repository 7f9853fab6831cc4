/*
 * Reads SFZ text in a single pass and turns every region that names a loadable sample into a map
 * region. SfzReader::read splits the text into headers and opcodes, and readValue stores each
 * value in the current group or region record. A region is finished by the next region or group
 * header or by the end of the text, and only then is its sample loaded. The reader collects
 * regions in file order; the constructor then passes them to the map, which sorts them. readNote
 * and readDecimal report through consumed how far the scan may move on, with 0 meaning no value.
 */
#include "dsplib/patch/maps/SampleMapSFZ.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SamplePathRules.h"
#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

namespace {

/** The opcodes of one header, as read so far. */
struct Opcodes
{
    std::string sample;
    bool hasSample = false;
    std::int32_t lokey = 0;
    std::int32_t hikey = 127;
    std::int32_t lovel = 0;
    std::int32_t hivel = 127;
    std::int32_t keycenter = 60;
    std::int32_t transpose = 0;
    float keytrack = 100.0f;
    float tune = 0.0f;
    float volume = 0.0f;
};

enum class ValueKind
{
    Note,
    Decimal,
    Text
};

struct Opcode
{
    const char* name;
    ValueKind kind;
};

// The names include the "=" because the scanner's token ends with it. The shortest has 4
// characters and the longest 16, the limits read tests before searching here, so a name outside
// that range needs them changed.
constexpr Opcode opcodes[] = {
    {"key=", ValueKind::Note},       {"lokey=", ValueKind::Note},
    {"hikey=", ValueKind::Note},     {"lovel=", ValueKind::Note},
    {"hivel=", ValueKind::Note},     {"pitch_keycenter=", ValueKind::Note},
    {"transpose=", ValueKind::Note}, {"tune=", ValueKind::Decimal},
    {"volume=", ValueKind::Decimal}, {"pitch_keytrack=", ValueKind::Decimal},
    {"sample=", ValueKind::Text},
};

/** Large enough for any key, small enough that no arithmetic on it overflows. */
constexpr std::int32_t maxMagnitude = 1000000;

std::int8_t toByte(std::int32_t v) noexcept
{
    // Clamping comes before the cast, so a limit of 200 becomes 127 rather than wrapping to a
    // negative key.
    return static_cast<std::int8_t>(std::clamp(v, -128, 127));
}

bool isLineEnd(char c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r';
}

/** The "sample=" value: to the end of the line, or to the space before a following
    opcode's name; spaces at its end dropped. */
std::string readSampleText(const char* t, std::int64_t available, std::int64_t* consumed)
{
    std::int64_t lineEnd = 0;
    while (lineEnd < available && !isLineEnd(t[lineEnd]))
        ++lineEnd;
    std::int64_t end = lineEnd;
    std::int64_t lastSpace = -1;
    // In "My Kick.wav lokey=36" the "=" sends the end back to the space at 11, which leaves "My
    // Kick.wav". An "=" with no space before it stays part of the name.
    for (std::int64_t k = 0; k < lineEnd; ++k)
    {
        if (t[k] == ' ')
            lastSpace = k;
        else if (t[k] == '=' && lastSpace >= 0)
        {
            end = lastSpace;
            break;
        }
    }
    *consumed = end;
    // consumed is set before the trimming, so the scan also passes the dropped spaces.
    while (end > 0 && t[end - 1] == ' ')
        --end;
    return std::string(t, static_cast<std::size_t>(end));
}

class SfzReader
{
public:
    SfzReader(Q7ContentManager* manager_, std::string folder_) : manager(manager_), folder(std::move(folder_)) {}

    /** The regions read, in file order. */
    std::vector<std::unique_ptr<SampleMapRegion>> regions;

    void read(const char* t, std::int64_t n)
    {
        Opcodes group;
        Opcodes region;
        // Opcodes ahead of any header go to the region record, so a text without headers can still
        // give one region.
        Opcodes* target = &region;
        std::int64_t i = 0;
        std::int64_t tokenStart = 0;
        while (i < n)
        {
            // The unsigned cast makes bytes from 128 up compare as large values; they separate
            // tokens just as spaces and control characters do.
            const auto c = static_cast<unsigned char>(t[i]);
            if (c < '!' || c > 127)
            {
                tokenStart = ++i;
                continue;
            }
            // A slash starts a comment that runs to the end of the line, tabs included. Slashes in
            // a sample path do not get here, as readValue consumes them with the value.
            if (c == '/')
            {
                while (i < n && !(static_cast<unsigned char>(t[i]) < ' ' && t[i] != '\t'))
                    ++i;
                tokenStart = i;
                continue;
            }
            if (c == '>')
            {
                const std::int64_t length = i - tokenStart + 1;
                if (length == 8 && std::memcmp(t + tokenStart, "<region>", 8) == 0)
                {
                    // The header closes the region before it. The new one then starts as a copy of
                    // the group, so it inherits the group's values, a sample among them.
                    addRegion(region);
                    region = group;
                    target = &region;
                }
                else if (length == 7 && std::memcmp(t + tokenStart, "<group>", 7) == 0)
                {
                    addRegion(region);
                    // Clearing region along with group leaves it without a sample, so the next
                    // header adds nothing for it.
                    group = region = Opcodes{};
                    target = &group;
                }
                tokenStart = ++i;
                continue;
            }
            if (c == '=')
            {
                // The length includes the "=": for "key=" it is 4.
                const std::int64_t length = i - tokenStart + 1;
                std::int64_t consumed = 0;
                if (length >= 4 && length <= 16 &&
                    readValue(*target, t + tokenStart, length, t + i + 1, n - i - 1, &consumed))
                {
                    // The scan continues at the first character behind the value, which may be the
                    // space before the next opcode.
                    i += 1 + consumed;
                    tokenStart = i;
                    continue;
                }
                // For an unknown name or a refused value only the "=" is passed, and the text
                // behind it is scanned as ordinary tokens.
                tokenStart = ++i;
                continue;
            }
            ++i;
        }
        // No header follows the last region, so it is added here.
        addRegion(region);
    }

private:
    /** Reads the value of a known opcode into record; false for another name or a value
        that is not taken. */
    static bool readValue(Opcodes& record, const char* name, std::int64_t nameLength, const char* value,
                          std::int64_t available, std::int64_t* consumed)
    {
        for (const Opcode& op : opcodes)
        {
            // The token is not zero-ended, so its length is compared first and then exactly that
            // many bytes.
            if (static_cast<std::int64_t>(std::strlen(op.name)) != nameLength ||
                std::memcmp(op.name, name, nameLength) != 0)
                continue;
            const std::string_view key(op.name);
            if (op.kind == ValueKind::Text)
            {
                // An empty value also clears a sample inherited from the group, and the region is
                // then not added.
                record.sample = readSampleText(value, available, consumed);
                record.hasSample = !record.sample.empty();
                return *consumed > 0;
            }
            if (op.kind == ValueKind::Note)
            {
                const std::int32_t v = SampleMapSFZ::readNote(value, available, consumed);
                if (*consumed == 0)
                    return false;
                // The order in the file matters: "key=60 pitch_keycenter=48" keeps 48 as the
                // centre, while the reverse order ends with 60.
                if (key == "key=")
                    record.lokey = record.hikey = record.keycenter = v;
                else if (key == "lokey=")
                    record.lokey = v;
                else if (key == "hikey=")
                    record.hikey = v;
                else if (key == "lovel=")
                    record.lovel = v;
                else if (key == "hivel=")
                    record.hivel = v;
                else if (key == "pitch_keycenter=")
                    record.keycenter = v;
                else
                    record.transpose = v;
                return true;
            }
            const float v = SampleMapSFZ::readDecimal(value, available, consumed);
            if (*consumed == 0)
                return false;
            if (key == "tune=")
                record.tune = v;
            else if (key == "volume=")
                record.volume = v;
            else
                record.keytrack = v;
            return true;
        }
        return false;
    }

    void addRegion(const Opcodes& record)
    {
        if (!record.hasSample)
            return;
        // The check runs on the path as written in the text, before the folder is put in front and
        // anything is loaded.
        if (!isConfinedSamplePath(record.sample))
        {
            logMessage(kxLogContent, "  sample path leaves the map folder: %s", record.sample);
            return;
        }
        const std::string path = folder + record.sample;
        Q7ContentItem* item = content::load(manager, path.c_str(), true, false);
        if (item == nullptr)
            return;
        if (!item->getIsSample())
        {
            item->release();
            return;
        }
        auto r = std::make_unique<SampleMapRegion>();
        r->sample = static_cast<Sample*>(item);
        r->holdsReference = true;
        // A keytrack of 0 is stored as root key 0, which means no key tracking; other values leave
        // the centre key in place.
        r->rootKey = record.keytrack == 0.0f ? 0 : record.keycenter;
        // Tune is in cents and transpose in semitones: 50 and -12 give -11.5.
        r->tune = record.tune * 0.01f + static_cast<float>(record.transpose);
        // Volume is in decibels: 0 gives a gain of 1, 20 gives 10 and -20 gives 0.1.
        r->gain = std::pow(10.0f, record.volume / 20.0f);
        r->lowKey = toByte(record.lokey);
        r->highKey = toByte(record.hikey);
        r->lowVelocity = toByte(record.lovel);
        r->highVelocity = toByte(record.hivel);
        regions.push_back(std::move(r));
    }

    Q7ContentManager* manager;
    std::string folder;
};

} // namespace

SampleMapSFZ::SampleMapSFZ(const char* path_, std::unique_ptr<std::uint8_t[]> bytes, std::int32_t size,
                           Q7ContentManager* manager)
    : SampleMap(path_, nullptr, 0)
{
    if (!bytes || size <= 0)
        return;
    // getMapFolder reads the path held by the base class, which is set by now. The base gets no
    // bytes, since the regions keep nothing that points into the text.
    SfzReader reader(manager, getMapFolder());
    reader.read(reinterpret_cast<const char*>(bytes.get()), size);
    for (auto& region : reader.regions)
        addRegion(std::move(region));
}

SampleMapSFZ::~SampleMapSFZ() = default;

std::int32_t SampleMapSFZ::readNote(const char* t, std::int64_t available, std::int64_t* consumed) noexcept
{
    // Letters index the table from "a", but values count from c, so a and b are 9 and 11.
    static constexpr std::int32_t semitones[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    std::int64_t j = 0;
    std::int32_t semitone = -1;
    if (j < available)
    {
        // Setting bit 0x20 folds capitals to small letters, so "C4" and "c4" read alike.
        const char letter = static_cast<char>(t[j] | 0x20);
        if (letter >= 'a' && letter <= 'g')
        {
            semitone = semitones[letter - 'a'];
            ++j;
            if (j < available && t[j] == '#')
            {
                ++semitone;
                ++j;
            }
            else if (j < available && t[j] == 'b')
            {
                semitone = semitone == 0 ? 11 : semitone - 1;
                ++j;
            }
        }
    }
    std::int32_t value = 0;
    bool negative = false;
    bool digits = false;
    for (; j < available; ++j)
    {
        if (t[j] >= '0' && t[j] <= '9')
        {
            // Capped at each digit, the next step reaches at most 10000009, which fits in 32 bits,
            // as does twelve times the cap in the result.
            value = std::min(value * 10 + (t[j] - '0'), maxMagnitude);
            digits = true;
        }
        else if (t[j] == '-')
        {
            negative = !negative;
        }
        else
        {
            break;
        }
    }
    *consumed = semitone >= 0 || digits ? j : 0;
    if (negative)
        value = -value;
    // "c4" gives 0 + 48 + 12 = 60 and "f#3" gives 6 + 36 + 12 = 54. Text without a letter, such as
    // "60", is taken as the number itself.
    return semitone < 0 ? value : semitone + 12 * value + 12;
}

float SampleMapSFZ::readDecimal(const char* t, std::int64_t available, std::int64_t* consumed) noexcept
{
    double value = 0.0;
    double scale = 1.0;
    bool fraction = false;
    bool negative = false;
    bool digits = false;
    std::int64_t j = 0;
    for (; j < available; ++j)
    {
        const char c = t[j];
        if (c >= '0' && c <= '9')
        {
            if (fraction)
            {
                // For "-12.5" the whole part reaches 12, the point sets scale to 0.1, the 5 adds
                // 0.5, and the sign is applied at the end.
                value += (c - '0') * scale;
                scale *= 0.1;
            }
            else
            {
                // The cap keeps a long run of digits inside the range of float, so the final cast
                // is defined.
                value = std::min(value * 10.0 + (c - '0'), 1e30);
            }
            digits = true;
        }
        else if (c == '.')
        {
            // Every further point skips one more decimal place.
            scale = fraction ? scale * 0.1 : 0.1;
            fraction = true;
        }
        else if (c == '-')
        {
            negative = !negative;
        }
        else
        {
            break;
        }
    }
    *consumed = digits ? j : 0;
    return static_cast<float>(negative ? -value : value);
}

} // namespace Fenn::Q7M
