/*
 * Reads a single-file container and appends to it, with the index held in memory. The constructor
 * that takes only a path walks the file once to fill index_; a handle copies one record out of it
 * in open, then reads that byte range through its own stream and decodes as it goes. addFile
 * writes an entry at the file's end and enters it in index_ only after the stream has closed
 * without error. A permuted entry is seeded from its name and size, so writer and reader must give
 * entryPermutation the same two values.
 */
#include "engine/project/filesystem/ContainerFileSystem.h"

#include "engine/project/crypt/ObfuscationConstants.h"
#include "engine/project/filesystem/ConfinedPath.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <unistd.h>

namespace Znt {

namespace O = Obfuscation;

namespace {

constexpr std::uint32_t magicWord = 0x544e5a21u; // "!ZNT" read as a little-endian word
// The entry stores its name length in two bytes, so this is the largest value that fits.
constexpr std::size_t maxNameLength = 0xffff;
// Key, zero, check and name length; then flags and size after the name.
constexpr std::int64_t entryFixedBefore = 14;
// One flags byte and a four-byte size. With a 5-byte name, an entry starting at 48 has its content
// at 48 + 14 + 5 + 5 = 72.
constexpr std::int64_t entryFixedAfter = 5;

enum class Encoding
{
    plain,
    masked,
    permuted
};

// The masked bit wins when both bits are set. Writing and reading both decide here, so they agree
// on such an entry.
Encoding encodingOf(std::uint8_t flags)
{
    if (flags & FileSystem::flagMasked)
        return Encoding::masked;
    if (flags & FileSystem::flagPermuted)
        return Encoding::permuted;
    return Encoding::plain;
}

// Assembles the word byte by byte, so the host's byte order does not matter. The casts come before
// the shifts because a byte of 128 or more shifted by 24 would not fit a signed int.
std::uint32_t readWord(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Low byte first, the order readWord expects.
void putWord(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Names are XORed with the key's bytes in little-endian order, in both directions.
void xorWithKey(std::string& name, std::uint32_t key)
{
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<char>(static_cast<std::uint8_t>(name[i]) ^ ((key >> (8 * (i % 4))) & 0xff));
}

// Works only on a true permutation: each value must occur once, or some slots of the inverse would
// stay 0.
std::array<std::uint8_t, 256> inverseOf(const std::array<std::uint8_t, 256>& permutation)
{
    std::array<std::uint8_t, 256> inverse{};
    for (int i = 0; i < 256; ++i)
        inverse[permutation[i]] = static_cast<std::uint8_t>(i);
    return inverse;
}

// Leaves the stream at the end of the file. addFile relies on that to append, while readIndex has
// to seek back before it reads the header.
std::int64_t fileSizeOf(std::FILE* file)
{
    if (::fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t size = ::ftello(file);
    return size < 0 ? -1 : static_cast<std::int64_t>(size);
}

} // namespace

VirtualFileSystem::VirtualFileSystem(std::string path) : path_(std::move(path))
{
    readIndex();
}

VirtualFileSystem::VirtualFileSystem(std::string path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor), indexState_(IndexState::notContainer)
{
}

// Without a descriptor the file is opened by path. With one, the stream gets a duplicate, which
// shares its file offset with the original: truncating does not move that offset, hence the lseek
// to 0, and a stream that was not emptied starts wherever the offset was left, so callers must
// seek first.
std::FILE* VirtualFileSystem::openForWriting(bool emptied) const
{
    if (descriptor_ < 0)
    {
        if (emptied)
            return std::fopen(path_.c_str(), "wb");
        // Appended through "r+b" (created first when missing) so that a size field can be
        // corrected once the real number of bytes is known.
        if (std::FILE* created = std::fopen(path_.c_str(), "ab"))
            std::fclose(created);
        return std::fopen(path_.c_str(), "r+b");
    }
    // A stream of its own on the same open file: closing it leaves the descriptor open.
    if (emptied && (::ftruncate(descriptor_, 0) != 0 || ::lseek(descriptor_, 0, SEEK_SET) != 0))
        return nullptr;
    const int copy = ::dup(descriptor_);
    if (copy < 0)
        return nullptr;
    // On success the stream owns the duplicate and fclose closes it; on failure it has to be
    // closed by hand.
    std::FILE* file = ::fdopen(copy, "r+b");
    if (file == nullptr)
        ::close(copy);
    return file;
}

void VirtualFileSystem::readIndex()
{
    // Stands if the open fails; later steps replace it.
    indexState_ = IndexState::unreadable;
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr)
        return;

    // Every length in an entry is checked against the file's size before it is
    // used, so a damaged or hostile container never makes us allocate or seek wildly.
    const std::int64_t fileSize = fileSizeOf(file);
    unsigned char header[12];
    if (fileSize < headerSize || ::fseeko(file, 0, SEEK_SET) != 0 || std::fread(header, 1, 12, file) != 12 ||
        readWord(header) != magicWord || ::fseeko(file, headerSize, SEEK_SET) != 0)
    {
        std::fclose(file);
        indexState_ = IndexState::notContainer;
        return;
    }

    // Containers are written entry after entry: anything else (skipped bytes, an
    // entry cut off) means the file was damaged or truncated.
    bool damaged = false;
    bool cutOff = false;
    // End of the bytes accounted for so far. Comparing it with the file size at the end catches a
    // tail shorter than twelve bytes: in a 55-byte file the first read gets only 7 bytes, position
    // stays 48, and the container counts as damaged.
    std::int64_t position = headerSize;
    unsigned char triple[12];
    while (std::fread(triple, 1, 12, file) == 12)
    {
        const std::int64_t entryStart = position;
        position += 12;
        const std::uint32_t key = readWord(triple);
        // An entry repeats its key XORed with a constant in the third word, which tells an entry
        // from arbitrary bytes. The middle word is not looked at.
        if ((key ^ readWord(triple + 8)) != O::containerCheckWord)
        {
            damaged = true;
            continue; // not an entry: try the next twelve bytes
        }

        cutOff = true; // until the entry is read whole
        unsigned char lengthBytes[2];
        if (std::fread(lengthBytes, 1, 2, file) != 2)
            break;
        const std::size_t nameLength = lengthBytes[0] | (static_cast<std::size_t>(lengthBytes[1]) << 8);
        // Checked before the name is allocated, so a false length cannot ask for more than the
        // file holds.
        if (entryStart + entryFixedBefore + static_cast<std::int64_t>(nameLength) + entryFixedAfter > fileSize)
            break;

        std::string name(nameLength, '\0');
        unsigned char tail[5];
        if (std::fread(name.data(), 1, nameLength, file) != nameLength || std::fread(tail, 1, 5, file) != 5)
            break;
        xorWithKey(name, key);

        Entry entry;
        entry.flags = tail[0];
        entry.size = readWord(tail + 1);
        entry.offset = entryStart + entryFixedBefore + static_cast<std::int64_t>(nameLength) + entryFixedAfter;
        // The sum is done in 64 bits, so a size near 4 GiB cannot wrap around and pass the test.
        if (entry.offset + static_cast<std::int64_t>(entry.size) > fileSize)
            break; // content runs past the end of the file
        // Assignment rather than insert: a later entry of the same name replaces the earlier one.
        index_[std::move(name)] = entry;

        position = entry.offset + entry.size;
        if (::fseeko(file, position, SEEK_SET) != 0)
            break;
        cutOff = false;
    }
    std::fclose(file);
    // Entries read before the damage stay in the index, so a damaged container can still be used
    // in part.
    indexState_ = damaged || cutOff || position != fileSize ? IndexState::damaged : IndexState::intact;
}

bool VirtualFileSystem::createContainer()
{
    std::FILE* file = openForWriting(true);
    if (file == nullptr)
        return false;
    std::string header;
    putWord(header, magicWord);
    putWord(header, 1);
    putWord(header, 0);
    header.resize(headerSize, '\0');
    // fclose stands first in the result so that it runs even after a short write, and its own
    // result counts because buffered bytes may fail only then.
    const bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
    return (std::fclose(file) == 0) && written;
}

bool VirtualFileSystem::findEntry(const std::string& name, Entry& entry) const
{
    const auto found = index_.find(name);
    if (found == index_.end())
        return false;
    entry = found->second;
    return true;
}

// Starts from the identity and only swaps, so the result stays a permutation whatever the seeds.
// Two multiply-with-carry generators choose the slots to swap; each round advances both by as many
// steps as the value of the next name byte, wrapping around: for "ab" the rounds take 97, 98, 97
// steps and so on. A size of 0 is replaced by the name length as first seed.
std::array<std::uint8_t, 256> VirtualFileSystem::entryPermutation(std::string_view name, std::uint32_t size)
{
    std::array<std::uint8_t, 256> permutation{};
    std::iota(permutation.begin(), permutation.end(), 0);
    if (name.empty())
        return permutation;

    const auto nameLength = static_cast<std::uint32_t>(name.size());
    std::uint32_t first = size != 0 ? size : nameLength;
    std::uint32_t second = nameLength + O::containerSeedOffset;
    for (int round = 0; round < O::containerRounds; ++round)
    {
        // The unsigned cast makes name bytes above 127 count as 128 to 255, whether or not char is
        // signed.
        const auto steps = static_cast<std::uint8_t>(name[static_cast<std::size_t>(round) % name.size()]);
        for (unsigned step = 0; step < steps; ++step)
        {
            first = (first & 0xffffu) * O::containerMultiplierA + (first >> 16);
            second = (second & 0xffffu) * O::containerMultiplierB + (second >> 16);
        }
        std::swap(permutation[first & 0xff], permutation[second & 0xff]);
    }
    return permutation;
}

std::unique_ptr<FileSystem::Handle> VirtualFileSystem::createHandle() const
{
    return std::make_unique<VirtualHandle>(*this);
}

bool VirtualFileSystem::remove(const std::string&)
{
    return false;
}

bool VirtualFileSystem::rename(const std::string&, const std::string&)
{
    return false;
}

// Checks the name and size before the container is opened, so a refusal leaves the file untouched.
// Refusals leave a reason for lastPathRefusal; failed file operations only return false. From the
// first write on, any failure goes through ok to the truncation near the end.
bool VirtualFileSystem::addFile(Handle& source, const std::string& name, std::uint8_t flags, Handle*)
{
    if (!acceptConfinedPath(name))
        return false;
    if (name.size() > maxNameLength)
        return refusePath("Refused name of " + std::to_string(name.size()) +
                          " bytes: container names are at most 65535 bytes long");
    const Encoding encoding = encodingOf(flags);
    if (encoding == Encoding::permuted && name.empty())
        return refusePath("Refused empty name: a permuted container entry needs a name");

    // The size is what the source reports at its end; a negative position counts as empty.
    source.seek(0, SEEK_END);
    const std::int64_t reported = std::max<std::int64_t>(0, source.tell());
    if (reported > static_cast<std::int64_t>(UINT32_MAX))
        return refusePath("Refused \"" + name + "\": container entries hold at most 4 GiB");
    const auto reportedSize = static_cast<std::uint32_t>(reported);

    std::FILE* file = openForWriting(false);
    if (file == nullptr)
        return false;

    std::int64_t entryStart = fileSizeOf(file);
    if (entryStart < 0)
    {
        std::fclose(file);
        return false;
    }
    bool ok = true;
    if (entryStart == 0)
    {
        // Entries appended to a file without a header could never be read back.
        std::fclose(file);
        // createContainer opens a stream of its own, so the first one is closed before and a new
        // one opened after.
        if (!createContainer() || (file = openForWriting(false)) == nullptr)
            return false;
        entryStart = fileSizeOf(file);
        ok = entryStart == headerSize;
    }

    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The low 32 bits of the clock. The key is stored in the entry itself, so a reader needs
    // nothing else to undo the name.
    const auto key = static_cast<std::uint32_t>(millis.count());
    std::string head;
    putWord(head, key);
    putWord(head, 0);
    putWord(head, key ^ O::containerCheckWord);
    head.push_back(static_cast<char>(name.size() & 0xff));
    head.push_back(static_cast<char>((name.size() >> 8) & 0xff));
    std::string scrambledName = name;
    xorWithKey(scrambledName, key);
    head += scrambledName;
    head.push_back(static_cast<char>(flags));
    putWord(head, reportedSize);
    ok = ok && std::fwrite(head.data(), 1, head.size(), file) == head.size();

    // Skips the fixed part, the name and the flags byte: for an entry at 48 with a 5-byte name the
    // size lies at 68 and the content at 72.
    const std::int64_t sizeField = entryStart + entryFixedBefore + static_cast<std::int64_t>(name.size()) + 1;
    const std::int64_t contentOffset = sizeField + 4;
    const auto permutation = entryPermutation(name, reportedSize);
    // Each byte is encoded by its value alone, not its position, so content can be handled in
    // blocks of any length.
    auto encode = [&](unsigned char* bytes, std::size_t count, const std::array<std::uint8_t, 256>& table) {
        for (std::size_t i = 0; i < count; ++i)
        {
            if (encoding == Encoding::masked)
                bytes[i] ^= O::containerMaskByte;
            else if (encoding == Encoding::permuted)
                bytes[i] = table[bytes[i]];
        }
    };

    source.rewind();
    std::uint32_t written = 0;
    unsigned char buffer[4096];
    while (ok && written < reportedSize)
    {
        // Stops at the reported size even if the source has grown since.
        const std::size_t wanted = std::min<std::size_t>(sizeof buffer, reportedSize - written);
        const std::size_t got = source.read(buffer, 1, wanted);
        encode(buffer, got, permutation);
        ok = std::fwrite(buffer, 1, got, file) == got;
        written += static_cast<std::uint32_t>(got);
        // A short read ends the copy without clearing ok; the difference is settled below.
        if (got < wanted)
            break;
    }

    // A source that ended early: the entry records the bytes it really holds, so the
    // entries appended after it stay readable. A permuted content was encoded for
    // the reported size and is re-encoded in place for the real one.
    if (ok && written != reportedSize)
    {
        std::string sizeBytes;
        putWord(sizeBytes, written);
        ok = ::fseeko(file, sizeField, SEEK_SET) == 0 && std::fwrite(sizeBytes.data(), 1, 4, file) == 4;
        if (encoding == Encoding::permuted)
        {
            const auto oldInverse = inverseOf(permutation);
            const auto newPermutation = entryPermutation(name, written);
            for (std::uint32_t done = 0; ok && done < written;)
            {
                const std::size_t count = std::min<std::size_t>(sizeof buffer, written - done);
                // The seeks also separate reading from writing, which stdio requires when one
                // stream does both.
                ok = ::fseeko(file, contentOffset + done, SEEK_SET) == 0 && std::fread(buffer, 1, count, file) == count;
                // The old inverse gives back the plain byte, which the new table then encodes.
                for (std::size_t i = 0; ok && i < count; ++i)
                    buffer[i] = newPermutation[oldInverse[buffer[i]]];
                ok = ok && ::fseeko(file, contentOffset + done, SEEK_SET) == 0 &&
                     std::fwrite(buffer, 1, count, file) == count;
                done += static_cast<std::uint32_t>(count);
            }
        }
    }

    // Brings write errors out while the stream is still open and the file can be cut back.
    ok = ok && std::fflush(file) == 0;
    if (!ok)
    {
        // A half-written entry would swallow the entries appended after it.
        std::fflush(file);
        [[maybe_unused]] const int ignored = ::ftruncate(::fileno(file), static_cast<off_t>(entryStart));
        std::fclose(file);
        return false;
    }
    if (std::fclose(file) != 0)
        return false;

    // Handles already open keep their copy of the old record, and its bytes are still in place, so
    // they go on reading the earlier content.
    index_[name] = Entry{flags, contentOffset, written};
    return true;
}

// Passes names relative to folder, with one trailing slash of folder ignored. maxDepth limits the
// slashes left in the relative name, and a negative value lifts the limit: for folder "a/" and
// depth 0, "a/x" is given as "x", while "a/b/c" leaves "b/c" and is skipped.
void VirtualFileSystem::enumerate(const EnumerateCallback& callback, const std::string& folder, int maxDepth) const
{
    std::string_view base = folder;
    if (!base.empty() && base.back() == '/')
        base.remove_suffix(1);

    for (const auto& [name, entry] : index_)
    {
        std::string_view relative = name;
        if (!base.empty())
        {
            // The slash test keeps "ab/c" out of folder "a", and the length test drops a name with
            // nothing after the slash.
            if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '/')
                continue;
            relative.remove_prefix(base.size() + 1);
        }
        if (maxDepth >= 0 && std::count(relative.begin(), relative.end(), '/') > maxDepth)
            continue;
        callback(std::string(relative));
    }
}

bool VirtualFileSystem::exists(const std::string& path) const
{
    return index_.find(path) != index_.end();
}

bool VirtualFileSystem::isHidden(const std::string&) const
{
    return false;
}

bool VirtualFileSystem::createDirectories(const std::string&)
{
    return true;
}

std::string VirtualFileSystem::getRootPath() const
{
    return path_;
}

// Keeps a pointer only, so the file system must outlive any call to open; reading then works from
// the handle's own stream and record.
VirtualHandle::VirtualHandle(const VirtualFileSystem& owner) : owner_(&owner) {}

VirtualHandle::~VirtualHandle()
{
    close();
}

// Can be called again on a used handle. A failure leaves stream_ null, which makes seek and read
// refuse.
bool VirtualHandle::open(const std::string& path, unsigned)
{
    close();
    position_ = 0;
    if (!owner_->findEntry(path, entry_))
    {
        entry_ = {};
        return false;
    }
    // The permutation is seeded from the name's bytes: a foreign container's
    // permuted entry without a name cannot be decoded.
    if (encodingOf(entry_.flags) == Encoding::permuted && path.empty())
    {
        entry_ = {};
        return false;
    }

    stream_ = std::fopen(owner_->getRootPath().c_str(), "rb");
    if (stream_ == nullptr)
        return false;
    ::fseeko(stream_, entry_.offset, SEEK_SET);
    // Seeding from path is right because findEntry matches the stored name exactly.
    if (encodingOf(entry_.flags) == Encoding::permuted)
        inverse_ = inverseOf(VirtualFileSystem::entryPermutation(path, entry_.size));
    return true;
}

void VirtualHandle::close()
{
    if (stream_ != nullptr)
    {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

bool VirtualHandle::seek(std::int32_t offset, int whence)
{
    if (stream_ == nullptr)
        return false;
    const auto size = static_cast<std::int64_t>(entry_.size);
    std::int64_t target = 0;
    switch (whence)
    {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = position_ + offset; break;
    // A positive offset counts back from the end: with 100 bytes, 10 leads to 90, and -10 gives
    // 110, which is clamped to 100.
    case SEEK_END: target = size - offset; break;
    default: return false;
    }
    // Kept inside the entry: a position before its start would read the header
    // of this entry, one past its end the next entry.
    position_ = std::clamp<std::int64_t>(target, 0, size);
    ::fseeko(stream_, entry_.offset + position_, SEEK_SET);
    return true;
}

std::size_t VirtualHandle::read(void* buffer, std::size_t elementSize, std::size_t count)
{
    if (stream_ == nullptr || elementSize == 0)
        return 0;
    const auto available = static_cast<std::uint64_t>(entry_.size - position_);
    // Limits the read to whole elements inside the entry: with 10 bytes left and elements of 4,
    // two are read and 2 bytes remain. Dividing first also keeps the product below from
    // overflowing, as it cannot exceed the bytes available.
    const std::size_t elements = static_cast<std::size_t>(std::min<std::uint64_t>(count, available / elementSize));
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t got = std::fread(bytes, 1, elements * elementSize, stream_);
    const Encoding encoding = encodingOf(entry_.flags);
    for (std::size_t i = 0; i < got; ++i)
    {
        if (encoding == Encoding::masked)
            bytes[i] ^= O::containerMaskByte;
        else if (encoding == Encoding::permuted)
            bytes[i] = inverse_[bytes[i]];
    }
    position_ += static_cast<std::int64_t>(got);
    return got / elementSize;
}

std::size_t VirtualHandle::write(const void*, std::size_t, std::size_t)
{
    return 0;
}

std::int64_t VirtualHandle::tell()
{
    return position_;
}

// True as soon as the position reaches the size, without a read having to fail first as with feof.
bool VirtualHandle::eof()
{
    return position_ >= static_cast<std::int64_t>(entry_.size);
}

} // namespace Znt
