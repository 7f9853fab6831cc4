#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsplib/patch/content/Q7ContentItem.h"
#include "dsplib/patch/content/Q7ContentListener.h"
#include "dsplib/patch/files/Q7PathHandler.h"

namespace Fenn::Q7M {

/**
    Loads files by path as shared content items and frees released items a few idle
    passes later, so that a patch change that unloads and reloads the same files finds
    them still in memory. Tells a listener about every item that comes and goes, and
    saves and restores the list of loaded samples with their analysis items.

    Threads: load, idle, renameContent and the list functions run on one non-audio
    thread at a time and take no lock. Items may be retained and released on an audio
    thread (releases only count there); recycleNode is called by one thread at a time
    (the reader of a Q7ContentQueue) and allocates nothing.
*/
class Q7ContentManager
{
public:
    /** Files that are no sample are read whole only up to this size. */
    static constexpr std::int64_t maxContentBytes = 10000000;
    /** Idle passes an item released to zero stays loadable. */
    static constexpr std::int32_t graceIdlePasses = 4;
    /** Length of a preview (quiet) load of a sample, in seconds. */
    static constexpr float previewSeconds = 20.0f;

    Q7ContentManager();
    /** Unloads every registered item, whatever its count, then tells the listener. */
    ~Q7ContentManager();

    Q7ContentManager(const Q7ContentManager&) = delete;
    Q7ContentManager& operator=(const Q7ContentManager&) = delete;

    /** Frees what the release queue holds, ages released items and unloads those
        released graceIdlePasses + 1 passes ago; logs the byte total now and then. */
    void idle();

    /** Counts one release to zero (any thread). */
    void noteRelease() noexcept { releaseCount.fetch_add(1, std::memory_order_release); }

    /** Gives every loaded item named oldPath the name newPath, telling the listener;
        true when an item was renamed. Needs a listener. */
    bool renameContent(const char* oldPath, const char* newPath);

    /** The list of loaded samples with their analysis items, ended by a 0 word. */
    std::unique_ptr<char[]> saveContentList(std::int32_t* size);

    /**
        Restores the next sample of a saved list between cursor and end and its analysis
        items, and moves the cursor to the next sample's record. Samples that no longer
        load are passed over; absent at the end of the list.
    */
    Q7ContentItem* loadNextFromContentList(const std::uint8_t*& cursor, const std::uint8_t* end);

    void setListener(Q7ContentListener* newListener) noexcept { listener = newListener; }
    Q7ContentListener* getListener() const noexcept { return listener; }
    Q7PathHandler* getPathHandler() const noexcept { return pathHandler.get(); }
    void setAllowFloat(bool on) noexcept { allowFloat = on; }
    bool getAllowFloat() const noexcept { return allowFloat; }
    std::int64_t getTotalBytes() const noexcept { return totalBytes; }

    /** Appends a node, its item included, to the release queue (one thread at a time). */
    void recycleNode(Q7ContentQueue::Node* node) noexcept;

    /** What content::load does (see there). */
    Q7ContentItem* load(const char* path, bool registerItem, bool quiet);

    /** A registered item of path that a load would share (count above -4), or absent. */
    Q7ContentItem* findLoaded(const char* path) const noexcept;

    /** Registers item: counts its bytes, puts it first in the list and tells the
        listener (at once, or at its first normal load when quiet). */
    void registerItem(Q7ContentItem* item, bool quiet);

    /** Tells the listener, when there is one. */
    void notify(int kind, const char* path) const;

private:
    /** Logs, tells the listener, unlinks and deletes one registered item. */
    void unload(Q7ContentItem** link);

    std::unique_ptr<Q7PathHandler> pathHandler;
    Q7ContentListener* listener = nullptr;
    bool allowFloat = true;
    Q7ContentItem* items = nullptr;
    std::int64_t totalBytes = 0;
    std::int64_t reportedBytes = 0;
    /** Releases to zero, counted from any thread. */
    std::atomic<std::int32_t> releaseCount{0};
    std::int32_t handledReleaseCount = 0;
    std::int32_t idleCount = 0;
    Q7ContentQueue::Node* releaseHead;
    Q7ContentQueue::Node* releaseTail;
};

namespace content {

/**
    A new reference to the item of path: shared when it is loaded, else read (a sample,
    a sample map, a tuning table or the file's bytes). A text starting with byte 1 is a
    region list to render. Not registered items are not shared and die with their last
    release; a quiet load reports no missing file and reads at most previewSeconds of a
    sample (a shortened sample is not registered). Absent on failure, which is logged.
*/
Q7ContentItem* load(Q7ContentManager* manager, const char* path, bool registerItem, bool quiet);

} // namespace content

} // namespace Fenn::Q7M
