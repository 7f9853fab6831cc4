/*
 * Keeps loaded files in a linked list searched by path, so that repeated loads share one item.
 * load answers a listed item if it can, else it tries the file as a sample and then, by extension,
 * as a sample map, a tuning table or plain bytes. The list holds no reference of its own: an item
 * whose count reaches 0 stays in it while idle counts it down and at last unloads it. Nodes popped
 * from a content queue arrive through recycleNode and are released in idle too. saveContentList
 * and loadNextFromContentList write and read the same tagged records.
 */
#include "dsplib/patch/content/Q7ContentManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/patch/bytes/Q7ByteBuffer.h"
#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/maps/SampleMapHalion.h"
#include "dsplib/patch/maps/SampleMapSFZ.h"
#include "dsplib/patch/regions/ProToolsRegion.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/samples/SampleFile.h"
#include "dsplib/patch/tuning/Q7TuningTable.h"

namespace Fenn::Q7M {

namespace {

constexpr std::uint32_t tagSample = kxFourCC("samp");
constexpr std::uint32_t tagBigEndian = kxFourCC("bigE");
/** Files below this many MiB are read whole before their chunks are walked. */
constexpr std::int32_t wholeFileMiB = 5;
/** The aging count at which a released item is no longer shared and is unloaded. */
constexpr std::int32_t agedOut = -Q7ContentManager::graceIdlePasses;

/** The last four characters of path in lower case ("" when shorter). */
std::string extensionOf(const char* path)
{
    const std::size_t n = std::strlen(path);
    if (n < 4)
        return {};
    std::string e(path + n - 4, 4);
    for (char& c : e)
        c = static_cast<char>(c | 0x20);
    return e;
}

// When load calls this, backslashes are slashes already, so "//host/a.wav" counts as absolute like
// "C:/a.wav"; "kit/a.wav" does not.
bool isAbsolutePath(const char* path) noexcept
{
    return path[0] == '/' || (path[0] >= 'A' && path[1] == ':');
}

} // namespace

Q7ContentManager::Q7ContentManager()
    : pathHandler(createPathHandler(this)), releaseHead(new Q7ContentQueue::Node), releaseTail(releaseHead)
{
    logMessage(kxLogObjects, "content %p", static_cast<const void*>(this));
}

Q7ContentManager::~Q7ContentManager()
{
    logMessage(kxLogObjects, "~content %p", static_cast<const void*>(this));
    // The queue is drained before the items are unloaded, since its nodes may point to registered
    // items and release reads them.
    while (releaseHead)
    {
        Q7ContentQueue::Node* following = releaseHead->next.load(std::memory_order_acquire);
        if (releaseHead->item)
            releaseHead->item->release();
        delete releaseHead;
        releaseHead = following;
    }
    while (items)
        unload(&items);
    notify(Q7ContentListener::managerClosing, nullptr);
}

void Q7ContentManager::notify(int kind, const char* path) const
{
    if (listener)
        listener->contentEvent(kind, path);
}

// link is the pointer that leads to the item, either the list head or a predecessor's next, so
// unlinking needs no search. The listener is handed the item's own path text and so must be told
// before the delete.
void Q7ContentManager::unload(Q7ContentItem** link)
{
    Q7ContentItem* item = *link;
    logMessage(kxLogContent, "  unload shared content: %s", item->getPath());
    notify(Q7ContentListener::itemUnloaded, item->getPath());
    *link = item->next;
    totalBytes -= item->dataBytes;
    delete item;
}

void Q7ContentManager::registerItem(Q7ContentItem* item, bool quiet)
{
    item->manager = this;
    // unload subtracts dataBytes again, so the size must stay the same while the item is
    // registered.
    totalBytes += item->dataBytes;
    item->next = items;
    items = item;
    if (quiet)
        item->notifyPending = true;
    else
        notify(Q7ContentListener::itemRegistered, item->getPath());
}

// An item at -4 is passed over though it stays listed until idle unloads it, so a fresh item of
// the same path can stand beside it for a while.
Q7ContentItem* Q7ContentManager::findLoaded(const char* path) const noexcept
{
    for (Q7ContentItem* item = items; item; item = item->next)
        if (item->getPath() && std::strcmp(item->getPath(), path) == 0 &&
            item->refCount.load(std::memory_order_acquire) > agedOut)
            return item;
    return nullptr;
}

void Q7ContentManager::recycleNode(Q7ContentQueue::Node* node) noexcept
{
    if (node == nullptr)
        return;
    // idle never deletes the last node, so releaseTail is still valid here. The release store
    // below shows idle the node with its item and its cleared next.
    node->next.store(nullptr, std::memory_order_relaxed);
    releaseTail->next.store(node, std::memory_order_release);
    releaseTail = node;
}

void Q7ContentManager::idle()
{
    for (;;)
    {
        Q7ContentQueue::Node* following = releaseHead->next.load(std::memory_order_acquire);
        if (following == nullptr)
            break;
        if (releaseHead->item)
            releaseHead->item->release();
        delete releaseHead;
        releaseHead = following;
        // The new head's item is taken out now, so it need not wait for another node to arrive;
        // the emptied node stays as the head. Releasing before releaseCount is read lets this same
        // pass begin aging the item.
        if (Q7ContentItem* item = std::exchange(releaseHead->item, nullptr))
            item->release();
    }

    // Read before the walk: a release that comes in during it makes the counts differ again on the
    // next pass.
    const std::int32_t releases = releaseCount.load(std::memory_order_acquire);
    if (releases != handledReleaseCount)
    {
        bool anyReleased = false;
        bool complete = true;
        for (Q7ContentItem** link = &items; *link;)
        {
            Q7ContentItem* item = *link;
            if (item->refCount.load(std::memory_order_acquire) > 0)
            {
                link = &item->next;
                continue;
            }
            anyReleased = true;
            // An item released to 0 goes to -1, -2, -3 and -4 in four passes, and the fifth finds
            // -4 and unloads it. A load before it reaches -4 sets the count back to 1.
            const std::int32_t before = item->refCount.fetch_sub(1, std::memory_order_acq_rel);
            if (before > agedOut)
            {
                link = &item->next;
                continue;
            }
            const bool wasHead = link == &items;
            unload(link);
            // Unloading the first item ends the pass, so the items behind it age one pass later,
            // and complete keeps the releases unhandled. After any other unload, link already
            // leads to the next item.
            if (wasHead)
            {
                complete = false;
                break;
            }
        }
        // Handled only when a full walk met no item at 0 or below, as aging needs further passes
        // even without new releases.
        if (complete && !anyReleased)
            handledReleaseCount = releases;
    }

    // The old value is tested, so this runs on every 51st pass.
    if (idleCount++ >= 50)
    {
        idleCount = 0;
        if (totalBytes != reportedBytes)
        {
            logMessage(kxLogContent, "  content = %ld bytes (was: %ld)", totalBytes, reportedBytes);
            reportedBytes = totalBytes;
        }
    }
}

// Names are compared and stored as given, whereas load turns backslashes into slashes first.
// oldPath is read again after setPath has freed an item's old text, so it must not be that text
// itself.
bool Q7ContentManager::renameContent(const char* oldPath, const char* newPath)
{
    bool renamed = false;
    if (listener == nullptr || newPath == nullptr || oldPath == nullptr)
        return false;
    for (Q7ContentItem* item = items; item; item = item->next)
    {
        if (item->getPath() == nullptr || std::strcmp(item->getPath(), oldPath) != 0 ||
            item->refCount.load(std::memory_order_acquire) <= agedOut)
            continue;
        notify(Q7ContentListener::itemUnloaded, oldPath);
        item->setPath(newPath);
        notify(Q7ContentListener::itemRegistered, item->getPath());
        renamed = true;
    }
    return renamed;
}

std::unique_ptr<char[]> Q7ContentManager::saveContentList(std::int32_t* size)
{
    Q7ByteBuffer list(1024);
    for (Q7ContentItem* item = items; item; item = item->next)
    {
        if (item->refCount.load(std::memory_order_acquire) <= 0 || !item->isSample || item->getPath() == nullptr)
            continue;
        const auto pathBytes = static_cast<std::int32_t>(std::strlen(item->getPath()) + 1);
        // Rounds up to a multiple of 4: "a.wav" has 6 bytes with its terminator and takes 8, two
        // of them zeros. The payloads of analysis items are not padded.
        const std::int32_t padded = (pathBytes + 3) & ~3;
        list.appendInt32(static_cast<std::int32_t>(tagSample));
        list.appendInt32(padded);
        list.append(item->getPath(), pathBytes);
        const char zeros[4] = {};
        list.append(zeros, padded - pathBytes);
        for (const SampleMetadata* m = static_cast<Sample*>(item)->metadata.get(); m; m = m->getNext())
        {
            std::int32_t kind = 0;
            std::int32_t bytes = 0;
            const void* payload = m->getData(&kind, &bytes);
            if (payload == nullptr || bytes < 0)
                continue;
            list.appendInt32(kind);
            list.appendInt32(bytes);
            list.append(payload, bytes);
        }
    }
    list.appendInt32(0);
    return list.detach(size);
}

// The caller gets the reference that load made. Records after a sample that did not load are
// skipped, since loaded is null then. A 0 word or a damaged record leaves the cursor where it is,
// so a later call from there answers null.
Q7ContentItem* Q7ContentManager::loadNextFromContentList(const std::uint8_t*& cursor, const std::uint8_t* end)
{
    Q7ContentItem* loaded = nullptr;
    bool swap = false;
    while (cursor != nullptr && end - cursor >= 4)
    {
        std::uint32_t tag = 0;
        std::memcpy(&tag, cursor, 4);
        if (tag == 0)
            break;
        if (end - cursor < 8)
            break;
        std::int32_t size = 0;
        std::memcpy(&size, cursor + 4, 4);
        if (size < 0 || size > end - cursor - 8)
            break; // a damaged record ends the list
        const std::uint8_t* payload = cursor + 8;
        if (tag == tagSample)
        {
            if (loaded)
                return loaded; // the cursor stays on the next sample's record
            const std::string path(reinterpret_cast<const char*>(payload),
                                   strnlen(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(size)));
            cursor = payload + size;
            Q7ContentItem* item = path.empty() ? nullptr : load(path.c_str(), true, false);
            if (item && !item->isSample)
            {
                item->release();
                item = nullptr;
            }
            loaded = item;
            continue;
        }
        if (tag == tagBigEndian)
            swap = !swap;
        else if (loaded)
            static_cast<Sample*>(loaded)->addMetadata(tag, size, payload, swap);
        cursor = payload + size;
    }
    return loaded;
}

Q7ContentItem* Q7ContentManager::load(const char* requested, bool registerIt, bool quiet)
{
    if (requested == nullptr || requested[0] == '\0')
        return nullptr;
    // At least 1024 bytes leave rewritePath room for a longer path; the last byte is zeroed
    // afterwards, so the text ends within the buffer.
    std::vector<char> path(std::max<std::size_t>(1024, std::strlen(requested) + 1), '\0');
    std::strcpy(path.data(), requested);
    std::replace(path.begin(), path.end(), '\\', '/');

    if (path[0] == 1)
        return content::renderProToolsRegions(this, path.data(), registerIt);

    logMessage(kxLogContent, "  content::load %s", path.data());
    if (isAbsolutePath(path.data()))
    {
        pathHandler->rewritePath(path.data(), static_cast<std::int32_t>(path.size()));
        path.back() = '\0';
    }

    if (Q7ContentItem* item = findLoaded(path.data()))
    {
        std::int32_t count = item->refCount.load(std::memory_order_acquire);
        // Adding 1 would turn an aging count of -2 into -1, so a count of 0 or less is set to 1
        // instead. A failed exchange reloads count, which covers a release on another thread
        // meanwhile.
        while (!item->refCount.compare_exchange_weak(count, count <= 0 ? 1 : count + 1, std::memory_order_acq_rel))
        {
        }
        logMessage(kxLogContent, "    content already loaded - will be shared");
        if (item->notifyPending && !quiet)
        {
            item->notifyPending = false;
            notify(Q7ContentListener::itemRegistered, item->getPath());
        }
        return item;
    }

    std::unique_ptr<Q7File> file = pathHandler->openFile(path.data());
    if (!file)
    {
        logMessage(kxLogContent, "Could not open file");
        if (!quiet)
            notify(Q7ContentListener::fileMissing, path.data());
        return nullptr;
    }

    std::int64_t size = file->getSize();
    auto sample = std::make_unique<Sample>(path.data());
    SampleFile reader;
    const bool ok =
        reader.read(sample.get(), file.get(), wholeFileMiB, size, allowFloat, quiet ? previewSeconds : 0.0f);
    // A shortened sample stays out of the list, or a later normal load of the path would share it
    // and get only the preview.
    const bool keep = registerIt && sample->truncatedFrames == 0;
    if (reader.getMessage()[0] != '\0')
        logMessage(kxLogContent, "%s", reader.getMessage());
    if (ok)
    {
        file.reset();
        if (keep)
            registerItem(sample.get(), quiet);
        return sample.release();
    }
    sample.reset();
    // A failed read with a message ends the load and is reported even when quiet; without a
    // message the file is tried as another kind.
    if (reader.getMessage()[0] != '\0')
    {
        file.reset();
        notify(Q7ContentListener::fileUnreadable, path.data());
        return nullptr;
    }
    if (size > maxContentBytes)
    {
        logMessage(kxLogContent, "File is too big");
        return nullptr;
    }
    std::unique_ptr<std::uint8_t[]> bytes = readFileBlock(*file, size, 0);
    file.reset();
    if (!bytes)
    {
        logMessage(kxLogContent, "Could not read file");
        return nullptr;
    }

    // The limit of 10000000 checked above makes size fit 32 bits.
    const auto byteCount = static_cast<std::int32_t>(size);
    const std::string extension = extensionOf(path.data());
    std::unique_ptr<Q7ContentItem> item;
    if (extension == ".sfz" || extension == ".fxp")
    {
        std::unique_ptr<SampleMap> map;
        if (extension == ".sfz")
            map = std::make_unique<SampleMapSFZ>(path.data(), std::move(bytes), byteCount, this);
        else
            map = std::make_unique<SampleMapHalion>(path.data(), std::move(bytes), byteCount, this);
        if (!map->hasRegions())
            return nullptr;
        item = std::move(map);
    }
    else if (extension == ".scl" || extension == ".tun")
    {
        const Q7TuningTable table =
            extension == ".scl" ? readScalaFile(bytes.get(), byteCount) : readTunFile(bytes.get(), byteCount);
        auto tableBytes = std::make_unique_for_overwrite<std::uint8_t[]>(sizeof table);
        // The item holds the table struct, not the file's text, so getData points to the bytes of
        // a Q7TuningTable; the byte copy needs that type to stay trivially copyable.
        std::memcpy(tableBytes.get(), &table, sizeof table);
        item = std::make_unique<Q7ContentItem>(path.data(), std::move(tableBytes),
                                               static_cast<std::int32_t>(sizeof table));
    }
    else
    {
        item = std::make_unique<Q7ContentItem>(path.data(), std::move(bytes), byteCount);
    }
    if (registerIt)
        registerItem(item.get(), quiet);
    return item.release();
}

Q7ContentItem* content::load(Q7ContentManager* manager, const char* path, bool registerItem, bool quiet)
{
    return manager ? manager->load(path, registerItem, quiet) : nullptr;
}

} // namespace Fenn::Q7M
