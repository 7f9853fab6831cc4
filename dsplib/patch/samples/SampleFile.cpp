/*
 * Turns the chunks of WAVE, Wave64, AIFF, AIFF-C and CAF files into the fields and data block of a
 * Sample. read clears the state of the previous file and runs parse, which hands each chunk to
 * onChunk; from there a small reader per chunk type stores format, pitch, loop or slices, and
 * readData decodes the audio. The format chunk has to precede the audio, since readData needs
 * channels and bitDepth. Values that depend on several chunks, such as marker loops and the tempo
 * from a beat count, wait in members until parsing is over. Loop points are brought into range
 * last.
 */
#include "dsplib/patch/samples/SampleFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/wav/PcmConversion.h"

namespace Fenn::Q7M {

namespace {

/** The four characters of a code in file order, for "%4.4s". */
struct CodeText
{
    // Copies exactly four bytes, so the caller must have checked that they are there; the added
    // terminator makes the text a proper string.
    explicit CodeText(const std::uint8_t* bytes) noexcept
    {
        std::memcpy(text, bytes, 4);
        text[4] = '\0';
    }
    char text[5];
};

std::int32_t roundUpToBytes(std::uint32_t bits) noexcept
{
    // A depth of 12 gives 16 and 20 gives 24, the width the samples take up in the file; 0 stays
    // 0.
    return static_cast<std::int32_t>((bits + 7) / 8 * 8);
}

} // namespace

SampleFile::~SampleFile() = default;

// The three format readers store their rate through here, so the containers share one set of
// bounds. Zero is accepted; code that divides by or multiplies with the rate has to allow for it.
bool SampleFile::acceptRate(double rate)
{
    // A rate no recording has would turn every length and pitch computed from it into
    // nonsense (or an overflow): refuse the file instead.
    if (std::isfinite(rate) && rate >= 0.0 && rate <= 1e9)
    {
        sample->sampleRate = static_cast<float>(rate);
        return true;
    }
    setMessage("Invalid sample rate");
    return false;
}

bool SampleFile::read(Sample* target, Q7File* file, std::int32_t wholeFileMiB, std::int64_t fileLength,
                      bool allowFloat_, float maxSeconds_)
{
    // The object can be used for several files, so whatever an earlier run left behind is cleared
    // before the target is even checked.
    sample = target;
    allowFloat = allowFloat_;
    maxSeconds = maxSeconds_;
    markChunk.reset();
    markBytes = 0;
    sustainBegin = sustainEnd = 0;
    beats = 0.0f;
    dataRead = false;
    if (sample == nullptr)
        return false;

    const bool ok = parse(file, wholeFileMiB, fileLength);
    // INST names the loop's markers by id and MARK gives their positions, and the two chunks may
    // come in either order, so they are joined only now. Equal ids mean that there is no loop.
    if (markChunk && sustainBegin != sustainEnd)
        applyMarkers();
    markChunk.reset();
    // A damaged file goes on, so audio decoded before the damage can still be used; other failures
    // end here. The text must stay the same as the one set in onChunk and readData.
    if (!ok && std::strcmp(message, "File is corrupt") != 0)
        return false;

    Sample& s = *sample;
    if (beats * s.sampleRate > 0.0f && s.frames > 0)
    {
        // 8 beats over 176400 frames at 44100 Hz give 60 * 8 * 44100 / 176400 = 120 bpm. This
        // replaces a tempo set by another chunk.
        s.tempo = 60.0f * beats * s.sampleRate / static_cast<float>(s.frames);
        if (Sample::Slice* slices = s.getSlices())
        {
            // Beats are spread evenly over the frames: with 8 beats in 176400 frames, a slice at
            // frame 44100 lies at beat 2. The entry behind the last slice closes the list at the
            // sample's end.
            for (std::int32_t i = 0; i < s.sliceCount; ++i)
                slices[i].beat = static_cast<float>(slices[i].framePosition) * beats / static_cast<float>(s.frames);
            slices[s.sliceCount] = {s.frames, beats};
        }
    }
    // A sliced sample without a loop of its own loops as a whole.
    if (s.getSlices() && s.loopLength == 0)
        s.loopEnd = s.loopLength = s.frames;

    // The result is settled before the loop is repaired, so a bad loop leaves a message but does
    // not fail the file. A bitDepth still negative means the data were never decoded.
    const bool result = dataRead && s.getData() != nullptr && s.frames > 0 && s.bitDepth > 0 && s.channels > 0;
    if (s.loopEnd > s.frames || s.loopEnd < 0)
    {
        s.loopEnd = std::clamp(s.loopEnd, 0, std::max(s.frames, 0));
        if (message[0] == '\0')
            setMessage("Invalid loop end");
    }
    // A negative length would make a player step forward past the end at every lap.
    if (s.loopLength > s.loopEnd || s.loopLength < 0)
    {
        // Too long a loop is cut to begin at frame 0: loopEnd 1000 with loopLength 1500 becomes a
        // length of 1000.
        s.loopLength = s.loopLength < 0 ? 0 : s.loopEnd;
        if (message[0] == '\0')
            setMessage("Invalid loop length");
    }
    return result;
}

bool SampleFile::onChunk(std::uint32_t container, std::uint32_t chunkId, std::int32_t chunkLength,
                         std::int32_t dataOffset)
{
    containerType = container;
    const bool wave = container == waveContainer || container == wave64Container;
    const bool aiff = container == aiffContainer || container == aifcContainer;
    const bool caf = container == cafContainer;

    if (chunkId == kxFourCC("data") && !aiff)
    {
        if (caf)
        {
            // CAF data begin with a 32-bit edit count.
            if (chunkLength < 4)
                return true;
            // readData takes no position and reads from offset, so offset has to move past the
            // edit count first.
            offset = dataOffset + 4;
            return readData(chunkLength - 4);
        }
        return readData(chunkLength);
    }
    if (chunkId == kxFourCC("SSND") && aiff)
    {
        // The first four of these eight bytes say how far the audio lies behind them. A chunk of
        // 108 bytes with a skip of 4 has its audio 12 bytes in and 96 bytes long.
        const std::uint8_t* head = readBytes(std::min(chunkLength, 8), dataOffset);
        if (head == nullptr || chunkLength < 8)
            return false;
        const std::uint32_t skip = loadBigEndian32(head);
        // The offset must lie inside the chunk, not merely inside the file.
        if (skip > static_cast<std::uint32_t>(chunkLength - 8))
            return false;
        offset = std::int64_t{dataOffset} + 8 + skip;
        return readData(chunkLength - 8 - static_cast<std::int32_t>(skip));
    }
    if (chunkId == kxFourCC("qvri"))
    {
        setMessage("Unsupported Pellar file");
        return false;
    }
    if (chunkId == kxFourCC("minf"))
    {
        sample->minf = 1;
        return true;
    }

    const bool known =
        (wave && (chunkId == kxFourCC("fmt ") || chunkId == kxFourCC("smpl") || chunkId == kxFourCC("acid"))) ||
        (aiff && (chunkId == kxFourCC("COMM") || chunkId == kxFourCC("INST") || chunkId == kxFourCC("MARK") ||
                  chunkId == kxFourCC("basc") || chunkId == kxFourCC("trns"))) ||
        (caf && (chunkId == kxFourCC("desc") || chunkId == kxFourCC("inst") || chunkId == kxFourCC("mark"))) ||
        chunkId == kxFourCC("Kxvd");
    if (!known)
        return ChunkParser::onChunk(container, chunkId, chunkLength, dataOffset);

    // The data read so far were decoded by the first format: a later one must not
    // relabel them (16-bit frames read as 8-bit ones would be read past their end).
    const bool isFormat = chunkId == kxFourCC("fmt ") || chunkId == kxFourCC("COMM") || chunkId == kxFourCC("desc");
    if (isFormat && dataRead)
        return true;
    // Each reader below gets the whole chunk in memory and checks n itself before touching a
    // field.
    const std::uint8_t* c = readBytes(chunkLength, dataOffset);
    if (c == nullptr)
    {
        setMessage("File is corrupt");
        return false;
    }
    const std::int32_t n = chunkLength;
    switch (chunkId)
    {
    // Only the three format readers can stop the parsing. The chunks after them are extras, so a
    // short or odd one is passed over and the sample keeps its earlier values.
    case kxFourCC("fmt "): return readFormat(c, n);
    case kxFourCC("COMM"): return readCommon(container, c, n);
    case kxFourCC("desc"): return readCafDescription(c, n);
    case kxFourCC("smpl"): readSampler(c, n); break;
    case kxFourCC("acid"): readAcid(c, n); break;
    case kxFourCC("INST"): readInstrument(c, n); break;
    case kxFourCC("MARK"):
        // The first marker chunk wins. It is copied because applyMarkers needs it after the parse.
        if (!markChunk)
        {
            markChunk = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::max(n, 1)));
            std::memcpy(markChunk.get(), c, static_cast<std::size_t>(n));
            markBytes = n;
        }
        break;
    case kxFourCC("basc"): readAppleLoop(c, n); break;
    case kxFourCC("trns"): readTransients(c, n); break;
    case kxFourCC("inst"): readCafInstrument(c, n); break;
    case kxFourCC("mark"): readCafMarkers(c, n); break;
    case kxFourCC("Kxvd"): readLibraryItems(c, n); break;
    default: break;
    }
    return true;
}

bool SampleFile::readFormat(const std::uint8_t* c, std::int32_t n)
{
    if (n < 16)
        return false;
    // The tag is read as a signed number, so 0xFFFE arrives as -2; the comparison casts its
    // constant the same way to match.
    std::int32_t tag = static_cast<std::int16_t>(loadLittleEndian16(c));
    if (tag != 1 && tag != 3 && tag != static_cast<std::int16_t>(0xFFFE))
    {
        char text[32];
        kxFormat(text, sizeof text, "Unsupported format (%d)", tag);
        setMessage(text);
        return false;
    }
    const std::int32_t channels = loadLittleEndian16(c + 2);
    std::int32_t depth = roundUpToBytes(loadLittleEndian16(c + 14) & 0xFFu);
    const std::int32_t blockAlign = loadLittleEndian16(c + 12);
    // 24-bit samples in four-byte slots, such as stereo with a block size of 8, are taken as
    // 32-bit floats. The tag has to become 3 as well, since the check below turns away 32 bits
    // with tag 1.
    if (depth == 24 && blockAlign == 4 * channels)
    {
        depth = 32;
        tag = 3;
    }
    const bool accepted = depth == 8 || depth == 16 || depth == 24 || ((depth == 32 || depth == 64) && tag != 1);
    if (!accepted)
    {
        char text[32];
        kxFormat(text, sizeof text, "Unsupported bit depth (%d)", depth);
        setMessage(text);
        return false;
    }
    sample->channels = channels;
    sample->bitDepth = static_cast<std::int8_t>(depth);
    // No frame count is stored here: frames stays 0, which tells readData to work it out from the
    // length of the data chunk.
    return acceptRate(static_cast<double>(loadLittleEndian32(c + 4)));
}

bool SampleFile::readCommon(std::uint32_t container, const std::uint8_t* c, std::int32_t n)
{
    // The rate ends at byte 18; AIFF-C adds the four-character type read from byte 18 below.
    if (n < 18 || (container == aifcContainer && n < 22))
        return false;
    sample->channels = loadBigEndian16(c);
    sample->frames = saturatingInt(static_cast<double>(loadBigEndian32(c + 2)));
    std::int32_t depth = roundUpToBytes(loadBigEndian16(c + 6) & 0xFFu);
    const std::int32_t exponent = loadBigEndian16(c + 8);
    // The rate is an 80-bit extended float, of which the top 24 mantissa bits are used. The
    // exponent's bias of 16383 plus 23 for the mantissa's own scale gives 16406: for 44100 Hz the
    // exponent is 16398 and the mantissa 11289600, and 11289600 / 256 is 44100. A set sign bit
    // lands in the exponent and makes the rate infinite, which acceptRate refuses.
    const std::uint32_t mantissa = (std::uint32_t{c[10]} << 16) | (std::uint32_t{c[11]} << 8) | c[12];
    if (!acceptRate(std::ldexp(static_cast<double>(mantissa), exponent - 16406)))
        return false;
    if (container == aifcContainer)
    {
        const std::uint32_t type = loadBigEndian32(c + 18);
        bool integer = true;
        switch (type)
        {
        case kxFourCC("NONE"):
        case kxFourCC("twos"):
        case kxFourCC("in24"):
        case kxFourCC("raw "): break;
        // A negative depth marks little-endian samples in a big-endian file; readData takes the
        // sign off again and turns its swap decision round.
        case kxFourCC("sowt"): depth = -depth; break;
        case kxFourCC("fl32"):
        // For the float types the type itself fixes the depth, whatever the depth field says.
        case kxFourCC("FL32"):
            depth = 32;
            integer = false;
            break;
        case kxFourCC("fl64"):
        case kxFourCC("FL64"):
            depth = 64;
            integer = false;
            break;
        default:
        {
            char text[40];
            kxFormat(text, sizeof text, "Unsupported data format (%4.4s)", CodeText(c + 18).text);
            setMessage(text);
            return false;
        }
        }
        if (integer && depth != 16 && depth != 24 && depth != -16 && depth != -24)
        {
            char text[32];
            kxFormat(text, sizeof text, "Unsupported bit depth (%d)", depth);
            setMessage(text);
            return false;
        }
    }
    if (depth > 127)
    {
        // Plain AIFF takes any depth; one past the sample's field is read as none.
        depth = 0;
    }
    sample->bitDepth = static_cast<std::int8_t>(depth);
    return true;
}

bool SampleFile::readCafDescription(const std::uint8_t* c, std::int32_t n)
{
    if (n < 32)
        return false;
    if (loadBigEndian32(c + 8) != kxFourCC("lpcm"))
    {
        char text[40];
        kxFormat(text, sizeof text, "Unsupported data format (%4.4s)", CodeText(c + 8).text);
        setMessage(text);
        return false;
    }
    // Bit 0 of the flags marks floats and bit 1 little-endian samples, which become a negative
    // depth as in readCommon.
    const std::uint32_t flags = loadBigEndian32(c + 12);
    const std::uint32_t depth = loadBigEndian32(c + 28);
    // 32- and 64-bit samples are taken when they are floats, as the description says.
    const bool accepted = depth == 16 || depth == 24 || ((depth == 32 || depth == 64) && (flags & 1u) != 0);
    if (!accepted)
    {
        char text[40];
        kxFormat(text, sizeof text, "Unsupported bit depth (%d)", saturatingInt(static_cast<double>(depth)));
        setMessage(text);
        return false;
    }
    sample->channels = saturatingInt(static_cast<double>(loadBigEndian32(c + 24)));
    const auto d = static_cast<std::int32_t>(depth);
    sample->bitDepth = static_cast<std::int8_t>((flags & 2u) != 0 ? -d : d);
    return acceptRate(loadBigEndianDouble(c));
}

void SampleFile::readSampler(const std::uint8_t* c, std::int32_t n)
{
    // A unity note outside MIDI's 0..127 is no note: the chunk's pitch is passed over
    // and the sample keeps the root key it had (a clamped 127 would be as wrong).
    if (n >= 20 && loadLittleEndian32(c + 12) <= 127u)
    {
        sample->rootKey = static_cast<std::int32_t>(loadLittleEndian32(c + 12));
        const auto fraction = static_cast<std::int32_t>(loadLittleEndian32(c + 16));
        // The fraction is read as signed and the key raised by one when it is negative, which
        // keeps fineTune within half a semitone. Note 60 with 0xC0000000 (three quarters) becomes
        // key 61 and -0.25.
        sample->fineTune = static_cast<float>(fraction * 0x1p-32);
        if (fraction < 0)
            ++sample->rootKey;
    }
    if (n >= 56 && loadLittleEndian32(c + 28) != 0)
    {
        const std::int64_t start = loadLittleEndian32(c + 44);
        const std::int64_t end = loadLittleEndian32(c + 48);
        // The file's loop end is the last frame played, while loopEnd is the one behind it: start
        // 1000 and end 4999 give loopEnd 5000 and loopLength 4000. 64-bit values keep the added 1
        // from wrapping. Only the first loop is read.
        sample->loopEnd = saturatingInt(static_cast<double>(end + 1));
        sample->loopLength = saturatingInt(static_cast<double>(end - start + 1));
        sample->loopFraction = static_cast<float>(loadLittleEndian32(c + 52) * 0x1p-32);
    }
}

void SampleFile::readAcid(const std::uint8_t* c, std::int32_t n)
{
    if (n < 24)
        return;
    const std::uint32_t flags = loadLittleEndian32(c);
    const float tempo = loadLittleEndianFloat(c + 20);
    // The tempo counts only when its flag is set and it lies between the bounds, which a NaN never
    // does. An earlier tempo stays otherwise.
    if (tempo > 20.0f && tempo < 1000.0f && (flags & 4u) != 0)
        sample->tempo = tempo;
    if ((flags & 2u) != 0)
    {
        sample->rootKey = static_cast<std::int32_t>(loadLittleEndian32(c + 4) & 0x7Fu);
        const float fine = loadLittleEndianFloat(c + 8);
        sample->fineTune = std::isfinite(fine) ? fine : 0.0f;
    }
}

void SampleFile::readInstrument(const std::uint8_t* c, std::int32_t n)
{
    if (n >= 2)
    {
        sample->rootKey = static_cast<std::int8_t>(c[0]);
        // The detune byte is signed and in cents: -25 becomes -0.25 semitones.
        sample->fineTune = static_cast<float>(static_cast<std::int8_t>(c[1])) * 0.01f;
    }
    if (n >= 14 && loadBigEndian16(c + 8) == 1)
    {
        // These are marker ids, not frames; applyMarkers looks up their positions. A play mode
        // other than 1 leaves both at 0, so no loop comes of it.
        sustainBegin = static_cast<std::int16_t>(loadBigEndian16(c + 10));
        sustainEnd = static_cast<std::int16_t>(loadBigEndian16(c + 12));
    }
}

void SampleFile::readAppleLoop(const std::uint8_t* c, std::int32_t n)
{
    if (n < 16)
        return;
    const std::uint16_t root = loadBigEndian16(c + 8);
    if (root != 0 && sample->rootKey == 0)
        sample->rootKey = root + 12;
    const std::uint16_t denominator = loadBigEndian16(c + 14);
    // Beats are counted in quarter notes: 12 beats with a denominator of 8 give 12 * 4 / 8 = 6.
    // read turns them into a tempo once the frame count is known, and a zero denominator leaves
    // beats as it was.
    if (denominator != 0)
        beats = static_cast<float>(loadBigEndian16(c + 6)) * 4.0f / static_cast<float>(denominator);
}

void SampleFile::readTransients(const std::uint8_t* c, std::int32_t n)
{
    if (sample->getSlices() != nullptr || n < 76)
        return;
    std::int32_t count = static_cast<std::int16_t>(loadBigEndian16(c + 74));
    // Only the entries the chunk holds.
    count = std::min(count, n >= 84 ? (n - 84) / 24 + 1 : 0);
    if (count <= 0)
        return;
    sample->setSliceCount(count);
    Sample::Slice* slices = sample->getSlices();
    for (std::int32_t i = 0; i < count; ++i)
        slices[i].framePosition = saturatingInt(static_cast<double>(loadBigEndian32(c + 80 + 24 * i)));
}

void SampleFile::readCafInstrument(const std::uint8_t* c, std::int32_t n)
{
    if (n < 4)
        return;
    const float note = loadBigEndianFloat(c);
    // The bound keeps the cast to an integer below in range, and written this way it also rejects
    // NaN.
    if (!(std::fabs(note) < 1e6f))
        return;
    const float whole = std::trunc(note);
    float rest = note - whole;
    std::int32_t root = static_cast<std::int32_t>(whole);
    // The nearest key is chosen: 60.75 becomes key 61 with -0.25. Exactly half stays below, so
    // 60.5 is key 60 with 0.5.
    if (rest > 0.5f)
    {
        ++root;
        rest -= 1.0f;
    }
    sample->rootKey = root;
    sample->fineTune = rest;
}

void SampleFile::readCafMarkers(const std::uint8_t* c, std::int32_t n)
{
    if (n < 8)
        return;
    // The stored count is held to the 28-byte markers that fit: a chunk of 64 bytes has room for
    // (64 - 8) / 28 = 2.
    const std::int64_t count = std::min<std::int64_t>(loadBigEndian32(c + 4), (n - 8) / 28);
    std::int32_t start = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::uint8_t* marker = c + 8 + 28 * i;
        const std::uint32_t type = loadBigEndian32(marker);
        const std::int32_t position = saturatingInt(loadBigEndianDouble(marker + 4));
        if (type == kxFourCC("slen"))
            sample->loopEnd = position;
        else if (type == kxFourCC("slbg"))
            start = position;
    }
    // Begin and end markers may come in either order, so the length is formed after the loop.
    // Without a begin marker the loop starts at frame 0, and an end not behind the start leaves
    // loopLength alone.
    const std::int64_t loop = std::int64_t{sample->loopEnd} - start;
    if (loop > 0)
        sample->loopLength = saturatingInt(static_cast<double>(loop));
}

void SampleFile::readLibraryItems(const std::uint8_t* c, std::int32_t n)
{
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::max(n, 1)));
    std::memcpy(copy.get(), c, static_cast<std::size_t>(n));
    std::uint8_t* items = copy.get();
    // The sample owns the copy from here on, and items goes on pointing into it. The byte order
    // changes below therefore happen inside the chunk the sample keeps.
    sample->setKxvdChunk(std::move(copy), n);

    std::int64_t p = 0;
    while (fieldFits(p, 8, n))
    {
        const std::uint32_t tag = loadBigEndian32(items + p);
        if (tag == 0)
            break;
        // The tag is big-endian but the size little-endian. Held in 64 bits, a size near 4 GB
        // cannot wrap the sums below and is caught by fieldFits.
        const std::int64_t size = loadLittleEndian32(items + p + 4);
        std::uint8_t* payload = items + p + 8;
        if (!fieldFits(p + 8, size, n))
            break;
        if (tag == kxFourCC("StPi") && size >= 16)
        {
            // The item's first 16 bytes are one 8-byte field and two 4-byte ones, each brought to
            // host order on its own; bytes behind them are left as stored.
            fromLittleEndian(payload, 8);
            fromLittleEndian(payload + 8, 4);
            fromLittleEndian(payload + 12, 4);
        }
        else if (tag == kxFourCC("PitA"))
        {
            // The payload lies inside the chunk, so the item must be handed over before the chunk
            // is dropped. Dropping it frees the memory behind items, and the break has to follow
            // at once.
            sample->addMetadata(tag, static_cast<std::int32_t>(size), payload, hostBigEndian);
            sample->setKxvdChunk(nullptr, 0);
            break;
        }
        p += 8 + size;
    }
}

void SampleFile::applyMarkers()
{
    const std::uint8_t* m = markChunk.get();
    if (markBytes < 2)
        return;
    const std::int32_t count = loadBigEndian16(m);
    std::int64_t p = 2;
    std::int32_t start = 0;
    // Seven bytes are the least a marker needs: two for the id, four for the position and one for
    // the length of its name. A count larger than the chunk holds ends here.
    for (std::int32_t i = 0; i < count && fieldFits(p, 7, markBytes); ++i)
    {
        const auto id = static_cast<std::int16_t>(loadBigEndian16(m + p));
        const std::int32_t position = saturatingInt(static_cast<double>(loadBigEndian32(m + p + 2)));
        const std::int32_t nameLength = m[p + 6];
        // The name's length byte and its text together fill an even number of bytes.
        p += 6 + ((nameLength + 2) & ~1);
        if (id == sustainEnd)
            sample->loopEnd = position;
        if (id == sustainBegin)
            start = position;
    }
    // The length waits until both markers have been seen, as their order is free; a loop that is
    // empty or runs backwards is not stored.
    const std::int64_t loop = std::int64_t{sample->loopEnd} - start;
    if (loop > 0)
        sample->loopLength = saturatingInt(static_cast<double>(loop));
}

bool SampleFile::readData(std::int32_t chunkLength)
{
    Sample& s = *sample;
    std::int32_t depth = s.bitDepth;
    // Audio that comes before its format chunk ends here, since channels and bitDepth are still 0.
    if (std::int64_t{s.channels} * depth == 0 || s.channels < 0)
    {
        setMessage("Unknown data format");
        return false;
    }
    // For samples in the file's usual byte order, swapping depends on file and host alone; a
    // negative depth reverses the answer.
    bool swap = fileBigEndian != hostBigEndian;
    bool markedLittle = false;
    if (depth < 0)
    {
        depth = -depth;
        swap = !swap;
        markedLittle = true;
    }
    const std::int64_t bytesPerSample = depth / 8;
    const std::int64_t frameSize = s.channels * bytesPerSample;
    if (frameSize <= 0)
    {
        setMessage("Unknown data format");
        return false;
    }
    // A frame count from the header never reaches past the data the file holds.
    const std::int64_t framesInChunk = chunkLength / frameSize;
    // A count of 0 means the header gave none, so the chunk's length decides. Otherwise the
    // smaller one counts, which also keeps the read below inside the chunk.
    s.frames = s.frames == 0 ? static_cast<std::int32_t>(framesInChunk)
                             : static_cast<std::int32_t>(std::min<std::int64_t>(s.frames, framesInChunk));
    s.fileBitDepth = static_cast<std::uint8_t>(depth);
    if (depth >= 32 && !allowFloat)
    {
        char text[32];
        kxFormat(text, sizeof text, "Unsupported bit depth (%d)", depth);
        setMessage(text);
        return false;
    }
    if (maxSeconds > 0.0f && s.sampleRate != 0.0f)
    {
        // A file of 15 seconds at 44100 Hz with a maximum of 10 keeps 441000 frames and notes
        // 220500 as left out, from which describe works out the full length.
        const std::int32_t limit = saturatingInt(static_cast<double>(maxSeconds) * s.sampleRate);
        if (s.frames > limit)
        {
            s.truncatedFrames = s.frames - limit;
            s.frames = limit;
        }
    }
    // A depth such as 40, which plain AIFF can declare, is passed over without an error. dataRead
    // stays false, so read still reports failure.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32 && depth != 64)
        return true;

    // The decoded block must fit the item's byte count: 8-bit data double in size.
    const std::int64_t outBytesPerSample = depth == 8 || depth == 16 ? 2 : 4;
    const std::int64_t maxFrames = std::numeric_limits<std::int32_t>::max() / (outBytesPerSample * s.channels);
    if (s.frames > maxFrames)
    {
        // Adds to the count, because the maximum length above may have left out frames already.
        s.truncatedFrames += s.frames - static_cast<std::int32_t>(maxFrames);
        s.frames = static_cast<std::int32_t>(maxFrames);
    }
    const std::int64_t values = std::int64_t{s.frames} * s.channels;
    const std::uint8_t* in = readBytes(values * bytesPerSample);
    if (in == nullptr)
    {
        setMessage("File is corrupt");
        return false;
    }
    const std::int64_t outBytes = values * outBytesPerSample;
    auto out =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(std::max<std::int64_t>(outBytes, 1)));
    switch (depth)
    {
    case 8:
    {
        auto* d = reinterpret_cast<std::int16_t*>(out.get());
        // RIFF and Wave64 bytes are unsigned, AIFF bytes signed.
        const std::uint8_t flip = fileBigEndian ? 0x00 : 0x80;
        for (std::int64_t i = 0; i < values; ++i)
            d[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(in[i] ^ flip) * 256);
        s.bitDepth = 16;
        break;
    }
    case 16:
        std::memcpy(out.get(), in, static_cast<std::size_t>(outBytes));
        if (swap)
            swapBytes16(out.get(), values);
        s.bitDepth = 16;
        break;
    case 24:
    {
        auto* d = reinterpret_cast<float*>(out.get());
        // int24ToFloat is told the byte order of the file itself, so swap, which compares it with
        // the host, plays no part here.
        const bool bigEndian = fileBigEndian && !markedLittle;
        for (std::int64_t i = 0; i < values;)
        {
            const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(values - i, 1 << 20));
            int24ToFloat(d + i, in + 3 * i, chunk, bigEndian, 1);
            i += chunk;
        }
        s.bitDepth = 32;
        break;
    }
    case 32:
    {
        std::memcpy(out.get(), in, static_cast<std::size_t>(outBytes));
        if (swap)
            swapWords32(out.get(), values);
        auto* d = reinterpret_cast<float*>(out.get());
        // Only the very last value is tested. One outside -10 to 10 is silenced, and so is a NaN,
        // which fails both comparisons.
        if (values > 0 && !(d[values - 1] > -10.0f && d[values - 1] < 10.0f))
            d[values - 1] = 0.0f;
        s.bitDepth = 32;
        break;
    }
    case 64:
    {
        auto* d = reinterpret_cast<float*>(out.get());
        for (std::int64_t i = 0; i < values; ++i)
        {
            std::uint64_t bits = 0;
            // The bytes are copied out because the input need not be aligned for a 64-bit read.
            std::memcpy(&bits, in + 8 * i, 8);
            if (swap)
                reverseBytes(&bits, 8);
            const double v = std::bit_cast<double>(bits);
            // Doubles past the float range become the largest float of their sign.
            d[i] = std::isnan(v) ? 0.0f
                                 : static_cast<float>(std::clamp(v, -double{std::numeric_limits<float>::max()},
                                                                 double{std::numeric_limits<float>::max()}));
        }
        s.bitDepth = 32;
        break;
    }
    default: break;
    }
    // By now bitDepth describes the decoded block rather than the file, whose depth lives on in
    // fileBitDepth. Setting dataRead also makes onChunk ignore later format chunks.
    s.setData(std::move(out), static_cast<std::int32_t>(outBytes));
    dataRead = true;
    return true;
}

// Notes where the audio lies and how it is stored instead of decoding it. bitDepth keeps its sign
// and dataRead is not set here; hasDataChunk tells that audio was found.
bool SampleFileReadDataLater::readData(std::int32_t chunkLength)
{
    const std::int32_t depth = sample->bitDepth;
    dataLength = chunkLength;
    dataOffset = static_cast<std::int32_t>(offset);
    // For 24 bits dataSwap means that the samples are big-endian, whatever the host. For other
    // depths it means that they differ from the host's order: little-endian 16-bit data in an
    // AIFF-C file on a little-endian host give true != true, so no swap.
    if (depth == 24 || depth == -24)
        dataSwap = fileBigEndian && depth > 0;
    else
        dataSwap = (fileBigEndian != hostBigEndian) != (depth < 0);
    hasDataChunk = true;
    return true;
}

} // namespace Fenn::Q7M
