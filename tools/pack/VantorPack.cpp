// vantor-pack: makes and inspects the data archive.
//
//   vantor-pack pack <folder> <container> [--flags N] [--flags-for EXT=N]...
//   vantor-pack list <archive>
//   vantor-pack extract <archive> <folder>
//   vantor-pack panel-versions <folder>
//
// pack writes every file of the folder (sorted by name) into a new container, under a
// temporary name beside the output until it is whole (PendingContainer), and refuses an
// output that is one of those files or the program itself; flags 1 masks a file's content, 2 permutes it (both
// only hide it from a casual look).
// Links to folders, links to anything outside the folder, pipes, sockets and devices
// are skipped and named. list prints the files of a container, zip or folder; extract
// copies them into a folder, chunk by chunk, following no link in it (ExtractFolder),
// and refuses every name that would land outside it or where an earlier name lands
// (ExtractNames) and an archive that expands beyond its limits (see the help text). A file that is no
// archive, or one without files, is an error; a damaged or truncated one gives what
// can be read, and an error naming what could not be. panel-versions writes the folder's
// "panelVersions.json" from its presets and the module table (PanelVersions).

#include "engine/project/filesystem/ArchiveProblem.h"
#include "engine/project/filesystem/ConfinedPath.h"
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "engine/project/filesystem/ZipFileSystem.h"
#include "tools/pack/ExtractFolder.h"
#include "tools/pack/ExtractNames.h"
#include "tools/pack/PanelVersions.h"
#include "tools/pack/PendingContainer.h"
#include "tools/files/FileKind.h"
#include "tools/files/OutputCheck.h"
#include "tools/files/ReplacementFile.h"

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
#include <unordered_set>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const usageText =
    "usage: vantor-pack pack <folder> <container> [--flags N] [--flags-for EXT=N]...\n"
    "       vantor-pack list <archive>\n"
    "       vantor-pack extract <archive> <folder>\n"
    "       vantor-pack panel-versions <folder>\n";

int usage()
{
    std::fputs(usageText, stderr);
    return 2;
}

int help()
{
    std::fputs(usageText, stdout);
    std::fputs(
        "\n"
        "pack     writes every file of the folder into a new container (data.zntz); --flags 1\n"
        "         masks the content, 2 permutes it; --flags-for sets them for one extension.\n"
        "         A link to a file inside the folder is packed as that file; links to folders\n"
        "         and to anything outside the folder are skipped, each named, as are pipes,\n"
        "         sockets and devices. An output that is one of the files packed, or this\n"
        "         program, is refused; the container takes the output's name only once it is whole\n"
        "list     prints the files of a container, zip archive or folder\n"
        "extract  copies them into a folder, following no link already in it; names that\n"
        "         would leave it or hold a NUL are refused\n"
        "panel-versions  writes the folder's panelVersions.json: every module its presets\n"
        "         play, at the module table's version (no file is written while a preset\n"
        "         cannot be read)\n"
        "\n"
        "extract refuses an archive whose files expand to more than 256 MiB for one file,\n"
        "to more than 1 GiB together, or to more than 100 times the archive's own size\n"
        "(archives that expand to 1 MiB or less are never refused for that).\n"
        "Every file that can be read whole is extracted; one that cannot (damaged; a name\n"
        "the archive holds twice, however spelt, \"./a\" and \"x//a\" being \"a\" and \"x/a\",\n"
        "whose first file is the one extracted; a name where an earlier one needs a folder\n"
        "or below an earlier file; a link on its way) is named and written nowhere. An\n"
        "archive that is unreadable, damaged or holds no files, or one with a file not\n"
        "extracted, exits with 1.\n",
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

// Why a link found in the folder at root is not packed; empty when it is a file of
// the folder, packed under the link's own name.
std::string linkRefusal(const fs::path& root, const fs::path& link)
{
    std::error_code error;
    const fs::path target = fs::canonical(link, error);
    if (error)
        return "a link to nothing (" + error.message() + ")";
    if (fs::is_directory(target, error))
        return "a link to a folder";
    const fs::path inside = target.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..")
        return "a link to " + target.string() + ", outside the folder";
    if (!fs::is_regular_file(target, error))
        return "a link to no file";
    return {};
}

// The files of a folder by their names inside it, sorted. The walk follows no link to
// a folder (two links to "." would never end, one to ".." would take in the parent);
// each link not taken goes to skipped with why, and each pipe, socket or device to
// specials. False, with message, when a folder of it cannot be read: taking only what
// could be listed would lose files unseen.
bool walkFolder(const fs::path& folder, std::vector<std::string>& names, std::vector<std::string>& skipped,
                std::vector<std::string>& specials, std::string& message)
{
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    std::vector<std::string> pending{std::string{}};
    while (!error && !pending.empty())
    {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const fs::path here = relative.empty() ? root : root / relative;
        for (fs::directory_iterator next(here, error), end; !error && next != end; next.increment(error))
        {
            const std::string name = (relative.empty() ? "" : relative + "/") + next->path().filename().string();
            const fs::file_status status = next->symlink_status(error);
            if (error)
                break;
            if (fs::is_symlink(status))
            {
                std::string refusal = linkRefusal(root, next->path());
                if (refusal.empty())
                    names.push_back(name);
                else
                    skipped.push_back(name + ": " + refusal);
            }
            else if (fs::is_directory(status))
                pending.push_back(name);
            else if (fs::is_regular_file(status))
                names.push_back(name);
            else
                specials.push_back(name + ": " + Tools::specialFileKind(status) + ", which holds nothing to pack");
        }
        if (error)
            message = "cannot read " + here.string() + ": " + error.message();
    }
    if (error && message.empty())
        message = "cannot read " + folder.string() + ": " + error.message();
    std::sort(names.begin(), names.end());
    return !error;
}

// The files of a file system as pack, list and extract take them.
struct Listing
{
    std::vector<std::string> paths;
    std::size_t skippedLinks = 0;
    std::size_t skippedSpecials = 0; ///< pipes, sockets and devices
    bool complete = true;            ///< false: a folder of it could not be read
};

// A folder is walked by walkFolder, each link and special file it skips named on the
// error stream, as is a folder it cannot read.
Listing listAll(const Znt::FileSystem& files)
{
    Listing listing;
    if (const auto* folder = dynamic_cast<const Znt::PhysicalFileSystem*>(&files))
    {
        std::vector<std::string> skipped;
        std::vector<std::string> specials;
        std::string message;
        listing.complete = walkFolder(folder->getRootPath(), listing.paths, skipped, specials, message);
        for (const std::vector<std::string>* list : {&skipped, &specials})
            for (const std::string& file : *list)
                std::fprintf(stderr, "vantor-pack: skipped %s\n", file.c_str());
        if (!listing.complete)
            std::fprintf(stderr, "vantor-pack: %s\n", message.c_str());
        listing.skippedLinks = skipped.size();
        listing.skippedSpecials = specials.size();
        return listing;
    }
    files.enumerate([&listing](const std::string& path) { listing.paths.push_back(path); }, std::string{}, -1);
    return listing;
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
    Listing listing = listAll(source);
    if (!listing.complete)
        return 1;
    std::vector<std::string>& paths = listing.paths;

    // The output is compared with every file packed as a file (links followed, device and
    // inode), however it is named. An earlier container there is the old copy of a container
    // written inside the folder it packs: it is left out and replaced. Any other file would
    // be lost, and is refused. Only a regular file is read for it: opening a named pipe would
    // wait for a writer, and what is no regular file is refused below without being read.
    if (fs::is_regular_file(container, error))
    {
        const Znt::VirtualFileSystem::IndexState old = Znt::VirtualFileSystem(container).indexState();
        const bool oldContainer =
            old == Znt::VirtualFileSystem::IndexState::intact || old == Znt::VirtualFileSystem::IndexState::damaged;
        for (auto path = paths.begin(); path != paths.end();)
        {
            if (!Tools::sameFile(container, source.fullPath(*path)))
                ++path;
            else if (oldContainer)
                path = paths.erase(path);
            else
            {
                std::fprintf(stderr,
                             "vantor-pack: cannot write %s: it is the file %s of the folder %s, which the pack reads\n",
                             container.c_str(), path->c_str(), folder.c_str());
                return 1;
            }
        }
    }
    // Nor may it be the program itself: a pack would replace the packer.
    if (const std::string clash =
            Tools::outputClash(fs::absolute(container, error).string(), container, {Tools::thisProgram("vantor-pack")});
        !clash.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", clash.c_str());
        return 1;
    }
    // A container of nothing would only be refused by list and extract later.
    if (paths.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s holds no files to pack\n", folder.c_str());
        return 1;
    }

    // Written under a temporary name beside the output, which it replaces only when whole.
    Znt::PendingContainer pending;
    std::string refusal;
    if (!pending.open(container, refusal))
    {
        std::fprintf(stderr, "vantor-pack: %s\n", refusal.c_str());
        return 1;
    }
    Znt::VirtualFileSystem& archive = pending.container();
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
            // A name the container refuses says why; a write that fails is the disk's.
            if (const std::string& why = Znt::lastPathRefusal(); !why.empty())
                std::fprintf(stderr, "vantor-pack: cannot add %s: %s\n", path.c_str(), why.c_str());
            else
                std::fprintf(stderr, "vantor-pack: cannot write %s while adding %s (disk full?)\n", container.c_str(),
                             path.c_str());
            return 1;
        }
    }
    if (!pending.commit(refusal))
    {
        std::fprintf(stderr, "vantor-pack: %s\n", refusal.c_str());
        return 1;
    }
    std::string skipped;
    if (listing.skippedLinks > 0)
        skipped = std::to_string(listing.skippedLinks) + " links";
    if (listing.skippedSpecials > 0)
        skipped += (skipped.empty() ? "" : " and ") + std::to_string(listing.skippedSpecials) + " special files";
    std::printf("packed %zu files into %s%s\n", paths.size(), container.c_str(),
                skipped.empty() ? "" : (" (" + skipped + " skipped)").c_str());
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
    const Listing listing = listAll(*files);
    if (!listing.complete)
        return 1;
    const std::vector<std::string>& paths = listing.paths;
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
    ExtractLimits(std::string archive, std::uint64_t sourceBytes)
        : archive_(std::move(archive)), sourceBytes_(sourceBytes)
    {
    }

    /** Why a file of fileBytes, with totalBytes written for the archive in all, is too much; empty when it is not. */
    std::string breach(const std::string& name, std::uint64_t fileBytes, std::uint64_t totalBytes) const
    {
        const std::string refused = "refused " + archive_ + ": ";
        if (fileBytes > maxFileBytes)
            return refused + "\"" + name + "\" expands to more than the limit of 256 MiB per file (" +
                   std::to_string(fileBytes) + " bytes)";
        if (totalBytes > maxArchiveBytes)
            return refused + "its files expand to more than the limit of 1 GiB per archive (" +
                   std::to_string(totalBytes) + " bytes)";
        if (sourceBytes_ > 0 && totalBytes > expansionAllowance && totalBytes / maxExpansion > sourceBytes_)
            return refused + "its files expand to more than 100 times the archive's own size (" +
                   std::to_string(totalBytes) + " bytes from " + std::to_string(sourceBytes_) + ")";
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
    ZipEntryReader(const Znt::ZipFileSystem& zip, const Znt::ZipFileSystem::Entry& entry) : stream_(zip, entry) {}

    bool isOpen() const noexcept { return stream_.isOpen(); }

    long read(char* buffer, std::size_t size) override { return stream_.read(buffer, size); }

    /** Whole: exactly the declared size came, and its CRC matched. */
    bool finish() override { return stream_.finish(); }

private:
    Znt::ZipFileSystem::EntryStream stream_;
};

// How one file's copy ended.
enum class CopyResult
{
    copied,
    failed,   ///< damaged content or a write error: this file is skipped
    overLimit ///< the archive is refused: nothing more is extracted
};

// Copies reader into the file at components below folder, through a temporary file
// beside it renamed into place once whole, so that a file cut off by damage or a limit
// leaves nothing behind (nor destroys an earlier file of the same name). shownTarget
// names the file in messages.
CopyResult copyEntry(EntryReader& reader, const Znt::ExtractFolder& folder, const std::vector<std::string>& components,
                     const std::string& shownTarget, const std::string& name, const ExtractLimits& limits,
                     std::uint64_t& total, std::string& message)
{
    const std::string cannotWrite = "cannot write " + shownTarget + ": ";
    std::string why;
    const std::unique_ptr<Znt::ExtractFolder::PendingFile> out = folder.create(components, why);
    CopyResult result = out != nullptr ? CopyResult::copied : CopyResult::failed;
    if (out == nullptr)
        message = cannotWrite + why;

    const std::string damaged = "cannot extract " + name + ": its content is damaged or cut short";
    std::vector<char> buffer(copyChunk);
    std::uint64_t written = 0;
    while (result == CopyResult::copied)
    {
        const long got = reader.read(buffer.data(), buffer.size());
        if (got < 0)
        {
            result = CopyResult::failed;
            message = damaged;
        }
        if (got <= 0)
            break;
        written += static_cast<std::uint64_t>(got);
        total += static_cast<std::uint64_t>(got);
        message = limits.breach(name, written, total);
        if (!message.empty())
            result = CopyResult::overLimit;
        else if (!out->write(buffer.data(), static_cast<std::size_t>(got), why))
        {
            result = CopyResult::failed;
            message = cannotWrite + why;
        }
    }
    const bool whole = reader.finish();
    if (result == CopyResult::copied && !whole)
    {
        result = CopyResult::failed;
        message = damaged;
    }
    if (result == CopyResult::copied && !out->commit(why))
    {
        result = CopyResult::failed;
        message = cannotWrite + why;
    }
    return result;
}

// One file of an archive as extract takes it: its name, the size the archive declares
// for it, and for a zip its own directory record (a name may be there twice).
struct ArchiveFile
{
    std::string name;
    std::uint64_t declaredSize = 0;
    const Znt::ZipFileSystem::Entry* zipEntry = nullptr;
};

// The files of an archive in its order, with their sizes, read from its index in one
// pass: a zip's directory, a container's index, a folder's file sizes. False when a
// folder of it cannot be read.
bool archiveFiles(const Znt::FileSystem& files, std::vector<ArchiveFile>& found)
{
    if (const auto* zip = dynamic_cast<const Znt::ZipFileSystem*>(&files))
    {
        for (const Znt::ZipFileSystem::Entry& entry : zip->directory())
            if (!entry.isFolder)
                found.push_back({entry.name, entry.size, &entry});
        return true;
    }
    const auto* container = dynamic_cast<const Znt::VirtualFileSystem*>(&files);
    const auto* folder = dynamic_cast<const Znt::PhysicalFileSystem*>(&files);
    Listing listing = listAll(files);
    for (std::string& path : listing.paths)
    {
        std::uint64_t size = 0;
        Znt::VirtualFileSystem::Entry entry;
        std::error_code error;
        if (container != nullptr && container->findEntry(path, entry))
            size = entry.size;
        else if (folder != nullptr)
            size = fs::file_size(folder->fullPath(path), error);
        found.push_back({std::move(path), error ? 0 : size});
    }
    return listing.complete;
}

// A reader of the file's content, or null when it cannot be opened.
std::unique_ptr<EntryReader> openEntry(const Znt::FileSystem& source, const ArchiveFile& file)
{
    if (const auto* zip = dynamic_cast<const Znt::ZipFileSystem*>(&source))
    {
        auto reader = std::make_unique<ZipEntryReader>(*zip, *file.zipEntry);
        return reader->isOpen() ? std::move(reader) : nullptr;
    }
    if (auto handle = source.openFile(file.name, Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary))
        return std::make_unique<HandleEntryReader>(std::move(handle), file.declaredSize);
    return nullptr;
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
    std::vector<ArchiveFile> files;
    if (!archiveFiles(*source, files))
        return 1;
    if (files.empty())
        return reportEmpty(archive, problem);

    std::error_code error;
    const bool isFolder = fs::is_directory(archive, error);
    const std::uint64_t archiveBytes = isFolder ? 0 : fs::file_size(archive, error);
    const ExtractLimits limits(archive, error ? 0 : archiveBytes);
    // Each file first, then the whole: the message names the limit that matters most.
    std::uint64_t declaredTotal = 0;
    std::string breach;
    for (const ArchiveFile& file : files)
    {
        declaredTotal += file.declaredSize;
        if (breach.empty())
            breach = limits.breach(file.name, file.declaredSize, 0);
    }
    if (breach.empty())
        breach = limits.breach({}, 0, declaredTotal);
    if (!breach.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", breach.c_str());
        return 1;
    }

    fs::create_directories(argv[3], error);
    if (error)
    {
        std::fprintf(stderr, "vantor-pack: cannot create %s: %s\n", argv[3], error.message().c_str());
        return 1;
    }

    const Znt::ExtractFolder target(argv[3]);
    if (!target.isOpen())
    {
        std::fprintf(stderr, "vantor-pack: cannot open %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    // No file extracted may land on what the run reads: the archive itself (extracted into
    // its own folder), or the program.
    const std::vector<Tools::ReadFile> read = {
        {"the archive " + archive, fs::absolute(archive, error).string(), "which is being extracted", isFolder},
        Tools::thisProgram("vantor-pack")};
    const fs::path targetFolder = fs::weakly_canonical(fs::absolute(argv[3], error), error);
    // Names are taken where the file system puts them: one that is absolute, climbs out
    // with "..", holds a NUL or names no file is refused, and so is one landing where an
    // earlier name's file or folder is. A name's first file is the one extracted,
    // whatever becomes of it: the engine finds that one, and a later one must not replace it.
    Znt::ExtractNames names;
    std::size_t copied = 0;
    std::size_t failed = 0;
    std::uint64_t total = 0;
    for (const ArchiveFile& file : files)
    {
        const std::string shown = Znt::ExtractNames::shown(file.name);
        const std::string cannot = "cannot extract " + shown + ": ";
        std::string message;
        const std::vector<std::string> components = Znt::ExtractNames::landing(file.name, message);
        if (message.empty())
            if (std::string why = names.claim(file.name, components); !why.empty())
                message = cannot + why;
        const std::unique_ptr<EntryReader> reader = message.empty() ? openEntry(*source, file) : nullptr;
        if (message.empty() && reader == nullptr)
            message = cannot + "it cannot be opened" +
                      (file.zipEntry != nullptr ? " (a damaged header, or sizes that cannot be true)" : "");
        std::string shownTarget = argv[3];
        fs::path written = targetFolder;
        for (const std::string& component : components)
        {
            shownTarget += "/" + component;
            written /= component;
        }
        if (message.empty())
            if (std::string clash = Tools::outputClash(written.string(), shownTarget, read); !clash.empty())
                message = cannot + clash;
        const CopyResult result = reader && message.empty() ? copyEntry(*reader, target, components, shownTarget, shown,
                                                                        limits, total, message)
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
    if (failed == 0)
        std::printf("extracted %zu files into %s\n", copied, argv[3]);
    else
        std::printf("extracted %zu files into %s (%zu not extracted)\n", copied, argv[3], failed);
    if (!problem.message.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", problem.message.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

// The folder's panelVersions.json from its presets, through a temporary file and a rename,
// so that a failed write leaves the old file whole. A preset that cannot be read would leave
// its modules out: then nothing is written.
int panelVersions(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const fs::path folder = argv[2];
    std::error_code error;
    if (!fs::is_directory(folder, error))
    {
        std::fprintf(stderr, "vantor-pack: %s is not a folder\n", folder.c_str());
        return 1;
    }
    const Znt::PanelVersions found = Znt::PanelVersions::ofFolder(folder);
    for (const std::string& problem : found.problems)
        std::fprintf(stderr, "vantor-pack: %s\n", problem.c_str());
    if (!found.problems.empty())
        return 1;
    const fs::path file = folder / "panelVersions.json";
    if (const std::string clash =
            Tools::outputClash(fs::absolute(file, error).string(), file.string(), {Tools::thisProgram("vantor-pack")});
        !clash.empty())
    {
        std::fprintf(stderr, "vantor-pack: %s\n", clash.c_str());
        return 1;
    }
    const std::string text = found.text();
    // Written through the descriptor that made its temporary, never by a name another
    // process could put a link at, and renamed into place whole.
    Tools::ReplacementFile output;
    std::string problem;
    bool written = output.open(fs::absolute(file, error).string(), file.string(), problem);
    for (std::size_t done = 0; written && done < text.size();)
    {
        const ssize_t wrote = ::write(output.descriptor(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            problem = "cannot write " + file.string() + ": " + std::strerror(errno);
            written = false;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (!written || !output.commit(problem))
    {
        output.discard();
        std::fprintf(stderr, "vantor-pack: %s\n", problem.c_str());
        return 1;
    }
    std::printf("wrote %zu modules into %s\n", found.versions.size(), file.c_str());
    return 0;
}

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
    if (command == "panel-versions")
        return panelVersions(argc, argv);
    return usage();
}
