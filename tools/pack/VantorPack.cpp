// vantor-pack: makes and inspects the data archive.
//
//   vantor-pack pack <folder> <container> [--flags N] [--flags-for EXT=N]...
//   vantor-pack list <archive>
//   vantor-pack extract <archive> <folder>
//
// pack writes every file of the folder (sorted by name) into a new container; flags
// 1 masks a file's content, 2 permutes it (both only hide it from a casual look).
// list prints the files of a container, zip or folder; extract copies them into a
// folder, chunk by chunk, and refuses every name that would land outside it and an
// archive that expands beyond its limits (see the help text). A file that is no
// archive, or one without files, is an error; a damaged or truncated one gives what
// can be read, and an error.

#include "engine/project/filesystem/ArchiveProblem.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const usageText = "usage: vantor-pack pack <folder> <container> [--flags N] [--flags-for EXT=N]...\n"
                              "       vantor-pack list <archive>\n"
                              "       vantor-pack extract <archive> <folder>\n";

int usage()
{
    std::fputs(usageText, stderr);
    return 2;
}

int help()
{
    std::fputs(usageText, stdout);
    std::fputs("\n"
               "pack     writes every file of the folder into a new container (data.zntz); --flags 1\n"
               "         masks the content, 2 permutes it; --flags-for sets them for one extension\n"
               "list     prints the files of a container, zip archive or folder\n"
               "extract  copies them into a folder; names that would leave it are refused\n"
               "\n"
               "extract refuses an archive whose files expand to more than 256 MiB for one file,\n"
               "to more than 1 GiB together, or to more than 100 times the archive's own size\n"
               "(archives that expand to 1 MiB or less are never refused for that).\n"
               "An archive that is unreadable, damaged or holds no files exits with 1.\n",
               stdout);
    return 0;
}

// An archive without a single file is of no use: a header alone, or damage that left nothing readable.
int reportEmpty(const std::string& archive, const Znt::ArchiveProblem& problem)
{
    if (problem.message.empty())
        std::fprintf(stderr, "vantor-pack: %s holds no files\n", archive.c_str());
    else
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
    return 1;
}

bool parseFlags(const std::string& text, std::uint8_t& flags)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), isDigit))
        return false;
    const int value = std::stoi(text);
    if (value > 255)
        return false;
    flags = static_cast<std::uint8_t>(value);
    return true;
}

std::vector<std::string> listAll(const Znt::FileSystem& files)
{
    std::vector<std::string> paths;
    files.enumerate([&paths](const std::string& path) { paths.push_back(path); }, std::string{}, -1);
    return paths;
}

int pack(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string folder = argv[2];
    const std::string container = argv[3];
    std::uint8_t defaultFlags = 0;
    std::map<std::string, std::uint8_t> flagsByExtension;
    for (int i = 4; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--flags" && i + 1 < argc && parseFlags(argv[i + 1], defaultFlags))
        {
            ++i;
            continue;
        }
        if (option == "--flags-for" && i + 1 < argc)
        {
            const std::string rule = argv[++i];
            const std::size_t equals = rule.find('=');
            std::uint8_t flags = 0;
            if (equals != std::string::npos && equals > 0 && parseFlags(rule.substr(equals + 1), flags))
            {
                flagsByExtension["." + rule.substr(0, equals)] = flags;
                continue;
            }
        }
        return usage();
    }

    std::error_code error;
    if (!fs::is_directory(folder, error))
    {
        std::fprintf(stderr, "vantor-pack: %s is not a folder\n", folder.c_str());
        return 1;
    }
    Znt::PhysicalFileSystem source(folder);
    std::vector<std::string> paths = listAll(source);
    std::sort(paths.begin(), paths.end());

    // A container written inside the folder it packs must not pack its own old copy.
    const fs::path target = fs::weakly_canonical(container, error);
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [&](const std::string& path) {
                                   std::error_code ignored;
                                   return fs::weakly_canonical(source.fullPath(path), ignored) == target;
                               }),
                paths.end());
    // A container of nothing would only be refused by list and extract later.
    if (paths.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s holds no files to pack\n", folder.c_str());
        return 1;
    }

    Znt::VirtualFileSystem archive(container);
    if (!archive.createContainer())
    {
        std::fprintf(stderr, "vantor-pack: cannot write %s\n", container.c_str());
        return 1;
    }
    for (const std::string& path : paths)
    {
        const auto rule = flagsByExtension.find(std::string(Znt::FileSystem::pathExtension(path)));
        const std::uint8_t flags = rule != flagsByExtension.end() ? rule->second : defaultFlags;
        auto handle = source.openFile(path, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
        if (!handle)
        {
            std::fprintf(stderr, "vantor-pack: cannot read %s\n", path.c_str());
            return 1;
        }
        if (!archive.addFile(*handle, path, flags, nullptr))
        {
            std::fprintf(stderr, "vantor-pack: cannot add %s: %s\n", path.c_str(), Znt::lastPathRefusal().c_str());
            return 1;
        }
    }
    std::printf("packed %zu files into %s\n", paths.size(), container.c_str());
    return 0;
}

int list(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    Znt::ArchiveProblem problem;
    const auto files = Znt::FileSystem::openAsItIs(argv[2], problem);
    if (!files)
    {
        std::fprintf(stderr, "vantor-pack: nothing at %s\n", argv[2]);
        return 1;
    }
    if (!problem.readable)
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    const std::vector<std::string> paths = listAll(*files);
    if (paths.empty())
        return reportEmpty(argv[2], problem);
    const auto* container = dynamic_cast<const Znt::VirtualFileSystem*>(files.get());
    for (const std::string& path : paths)
    {
        Znt::VirtualFileSystem::Entry entry;
        if (container != nullptr && container->findEntry(path, entry))
            std::printf("%u\t%u\t%s\n", static_cast<unsigned>(entry.flags), entry.size, path.c_str());
        else
            std::printf("%s\n", path.c_str());
    }
    if (!problem.message.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    return 0;
}

// Extraction writes what an archive declares, and a small archive can declare a lot
// (deflate turns 1 MB into 1 GiB of zeros): these limits refuse it, before anything
// is written for the declared sizes and while copying for the bytes that really come.
constexpr std::uint64_t mebibyte = 1ull << 20;
constexpr std::uint64_t maxFileBytes = 256 * mebibyte;
constexpr std::uint64_t maxArchiveBytes = 1024 * mebibyte;
constexpr std::uint64_t maxExpansion = 100;
// Below this total an archive may expand as much as it likes: small text files compress well.
constexpr std::uint64_t expansionAllowance = mebibyte;
constexpr std::size_t copyChunk = 64 * 1024;

// What extract may write for one archive; sourceBytes is 0 for a folder, which does not expand.
class ExtractLimits
{
public:
    ExtractLimits(std::string archive, std::uint64_t sourceBytes) : archive_(std::move(archive)), sourceBytes_(sourceBytes)
    {
    }

    /** Why a file of fileBytes, with totalBytes written for the archive in all, is too much; empty when it is not. */
    std::string breach(const std::string& name, std::uint64_t fileBytes, std::uint64_t totalBytes) const
    {
        const std::string refused = "refused " + archive_ + ": ";
        if (fileBytes > maxFileBytes)
            return refused + "\"" + name + "\" expands to more than the limit of 256 MiB per file ("
                   + std::to_string(fileBytes) + " bytes)";
        if (totalBytes > maxArchiveBytes)
            return refused + "its files expand to more than the limit of 1 GiB per archive ("
                   + std::to_string(totalBytes) + " bytes)";
        if (sourceBytes_ > 0 && totalBytes > expansionAllowance && totalBytes / maxExpansion > sourceBytes_)
            return refused + "its files expand to more than 100 times the archive's own size ("
                   + std::to_string(totalBytes) + " bytes from " + std::to_string(sourceBytes_) + ")";
        return {};
    }

private:
    std::string archive_;
    std::uint64_t sourceBytes_;
};

// One file of the archive, read in chunks: read answers the bytes read, 0 at the end,
// -1 when the content is damaged; finish answers whether it all checked out.
class EntryReader
{
public:
    virtual ~EntryReader() = default;
    virtual long read(char* buffer, std::size_t size) = 0;
    virtual bool finish() = 0;
};

class HandleEntryReader final : public EntryReader
{
public:
    HandleEntryReader(std::unique_ptr<Znt::FileSystem::Handle> handle, std::uint64_t size)
        : handle_(std::move(handle)), size_(size)
    {
    }

    long read(char* buffer, std::size_t size) override
    {
        const std::size_t got = handle_->read(buffer, 1, size);
        done_ += got;
        return static_cast<long>(got);
    }

    /** A container entry or a file that gave fewer bytes than its size was cut short. */
    bool finish() override { return done_ == size_; }

private:
    std::unique_ptr<Znt::FileSystem::Handle> handle_;
    std::uint64_t size_;
    std::uint64_t done_ = 0;
};

// Zip entries are inflated chunk by chunk straight from the archive (the zip file
// system's handles hold a whole entry in memory).
class ZipEntryReader final : public EntryReader
{
public:
    explicit ZipEntryReader(unzFile archive) : archive_(archive) {}

    ~ZipEntryReader() override
    {
        if (open_)
            unzCloseCurrentFile(archive_);
    }

    bool open(const std::string& name)
    {
        open_ = unzLocateFile(archive_, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(archive_) == UNZ_OK;
        return open_;
    }

    long read(char* buffer, std::size_t size) override
    {
        const int got = unzReadCurrentFile(archive_, buffer, static_cast<unsigned>(size));
        return got < 0 ? -1 : got;
    }

    /** Closing checks the content's CRC once it has been read whole. */
    bool finish() override
    {
        open_ = false;
        return unzCloseCurrentFile(archive_) == UNZ_OK;
    }

private:
    unzFile archive_;
    bool open_ = false;
};

struct ZipCloser
{
    void operator()(void* archive) const { unzClose(static_cast<unzFile>(archive)); }
};

// How one file's copy ended.
enum class CopyResult
{
    copied,
    failed,   ///< damaged content or a write error: this file is skipped
    overLimit ///< the archive is refused: nothing more is extracted
};

// Copies reader into target through a temporary file beside it, renamed into place
// once whole, so that a file cut off by damage or a limit leaves nothing behind (nor
// destroys an earlier file of the same name).
CopyResult copyEntry(EntryReader& reader, const fs::path& target, const std::string& name,
                     const ExtractLimits& limits, std::uint64_t& total, std::string& message)
{
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    std::string temporary = (target.parent_path() / ".vantor-pack-XXXXXX").string();
    const int descriptor = error ? -1 : ::mkstemp(temporary.data());
    if (descriptor < 0)
    {
        message = "cannot write " + target.string() + ": " + (error ? error.message() : std::strerror(errno));
        return CopyResult::failed;
    }
    // mkstemp makes the file private; an extracted file gets the mode a new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    std::FILE* out = ::fdopen(descriptor, "wb");
    if (out == nullptr)
        ::close(descriptor);

    CopyResult result = out != nullptr ? CopyResult::copied : CopyResult::failed;
    std::vector<char> buffer(copyChunk);
    std::uint64_t written = 0;
    while (result == CopyResult::copied)
    {
        const long got = reader.read(buffer.data(), buffer.size());
        if (got < 0)
            result = CopyResult::failed;
        if (got <= 0)
            break;
        written += static_cast<std::uint64_t>(got);
        total += static_cast<std::uint64_t>(got);
        message = limits.breach(name, written, total);
        if (!message.empty())
            result = CopyResult::overLimit;
        else if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got))
            result = CopyResult::failed;
    }
    const bool whole = reader.finish();
    if (result == CopyResult::copied && !whole)
        result = CopyResult::failed;
    if (out != nullptr && std::fclose(out) != 0 && result == CopyResult::copied)
        result = CopyResult::failed;
    if (result == CopyResult::copied)
    {
        fs::rename(temporary, target, error);
        if (!error)
            return result;
        result = CopyResult::failed;
    }
    fs::remove(temporary, error);
    if (result == CopyResult::failed && message.empty())
        message = "cannot extract " + name;
    return result;
}

// The size each file declares, before anything is read: a container's index, a zip's
// directory, a folder's file sizes.
std::uint64_t declaredSize(const Znt::FileSystem& files, const std::string& path)
{
    if (const auto* container = dynamic_cast<const Znt::VirtualFileSystem*>(&files))
    {
        Znt::VirtualFileSystem::Entry entry;
        return container->findEntry(path, entry) ? entry.size : 0;
    }
    if (const auto* zip = dynamic_cast<const Znt::ZipFileSystem*>(&files))
        return zip->declaredSize(path);
    if (const auto* folder = dynamic_cast<const Znt::PhysicalFileSystem*>(&files))
    {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(folder->fullPath(path), error);
        return error ? 0 : size;
    }
    return 0;
}

int extract(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const std::string archive = argv[2];
    Znt::ArchiveProblem problem;
    const auto source = Znt::FileSystem::openAsItIs(archive, problem);
    if (!source)
    {
        std::fprintf(stderr, "vantor-pack: nothing at %s\n", archive.c_str());
        return 1;
    }
    if (!problem.readable)
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    const std::vector<std::string> paths = listAll(*source);
    if (paths.empty())
        return reportEmpty(archive, problem);

    std::error_code error;
    const bool isFolder = fs::is_directory(archive, error);
    const std::uint64_t archiveBytes = isFolder ? 0 : fs::file_size(archive, error);
    const ExtractLimits limits(archive, error ? 0 : archiveBytes);
    // Each file first, then the whole: the message names the limit that matters most.
    std::uint64_t declaredTotal = 0;
    std::string breach;
    for (const std::string& path : paths)
    {
        const std::uint64_t size = declaredSize(*source, path);
        declaredTotal += size;
        if (breach.empty())
            breach = limits.breach(path, size, 0);
    }
    if (breach.empty())
        breach = limits.breach({}, 0, declaredTotal);
    if (!breach.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", breach.c_str());
        return 1;
    }

    std::unique_ptr<void, ZipCloser> zip;
    if (dynamic_cast<const Znt::ZipFileSystem*>(source.get()) != nullptr)
    {
        zip.reset(unzOpen64(archive.c_str()));
        if (!zip)
        {
            std::fprintf(stderr, "vantor-pack: %s cannot be read\n", archive.c_str());
            return 1;
        }
    }

    fs::create_directories(argv[3], error);
    if (error)
    {
        std::fprintf(stderr, "vantor-pack: cannot create %s: %s\n", argv[3], error.message().c_str());
        return 1;
    }

    const Znt::PhysicalFileSystem target(argv[3]);
    std::size_t copied = 0;
    std::size_t failed = 0;
    std::uint64_t total = 0;
    for (const std::string& path : paths)
    {
        // Names come from the archive: one that is absolute or climbs out with ".."
        // is refused.
        const std::string refusal = Znt::pathRefusal(path);
        if (!refusal.empty())
        {
            std::fprintf(stderr, "vantor-pack: %s\n", refusal.c_str());
            ++failed;
            continue;
        }
        std::unique_ptr<EntryReader> reader;
        if (zip)
        {
            auto zipReader = std::make_unique<ZipEntryReader>(static_cast<unzFile>(zip.get()));
            if (zipReader->open(path))
                reader = std::move(zipReader);
        }
        else if (auto handle = source->openFile(path, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary))
        {
            reader = std::make_unique<HandleEntryReader>(std::move(handle), declaredSize(*source, path));
        }
        std::string message = "cannot extract " + path;
        const CopyResult result = reader ? copyEntry(*reader, target.fullPath(path), path, limits, total, message)
                                         : CopyResult::failed;
        if (result == CopyResult::overLimit)
        {
            std::fprintf(stderr, "vantor-pack: %s\n", message.c_str());
            return 1;
        }
        if (result == CopyResult::failed)
        {
            std::fprintf(stderr, "vantor-pack: %s\n", message.c_str());
            ++failed;
            continue;
        }
        ++copied;
    }
    std::printf("extracted %zu files into %s\n", copied, argv[3]);
    if (!problem.message.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "-h" || command == "--help")
        return help();
    if (command == "pack")
        return pack(argc, argv);
    if (command == "list")
        return list(argc, argv);
    if (command == "extract")
        return extract(argc, argv);
    return usage();
}
