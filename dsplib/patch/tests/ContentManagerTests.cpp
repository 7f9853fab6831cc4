// Loading, sharing, deferred unloading and the saved content list of the content manager.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/patch/samples/PitchAnalysis.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/tuning/Q7TuningTable.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

namespace {

/** Records what the manager tells its listener. */
struct RecordingListener : Q7ContentListener
{
    // The path may be null, and a std::string can't be built from null, so such an event is kept
    // with "-" as its path.
    void contentEvent(int kind, const char* path) override { events.emplace_back(kind, path ? path : "-"); }
    std::vector<std::pair<int, std::string>> events;
};

/** Collects the library's log lines. */
std::vector<std::string>* logLines = nullptr;

// Gives each test a manager with a listener and one ready file of 100 sixteen-bit samples, which
// is 200 bytes of sample data. The log callback is a lambda without captures, so it reaches the
// fixture's lines through the file-level pointer logLines.
class ContentManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the callback is installed, because the callback dereferences the pointer
        // without a check.
        logLines = &lines;
        setLogCallback([](const char* text) { logLines->push_back(text); });
        setLogMask(kxLogContent);
        manager.setListener(&listener);
        files.add("/lib/kick.wav", wav16(std::vector<std::int16_t>(100, 1000)));
    }

    void TearDown() override
    {
        // Runs before the members are destroyed, so the manager logs into nothing when it goes.
        // The callback is removed before the pointer is cleared; in the other order a log line in
        // between would go through a null pointer.
        setLogMask(0);
        setLogCallback(nullptr);
        logLines = nullptr;
    }

    // Compares whole lines, so a message with a prefix or a different number in it doesn't match.
    bool logged(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }

    // Declared so that the manager goes first: it tells the listener and logs when it goes.
    MemoryFileSystem files;
    std::vector<std::string> lines;
    RecordingListener listener;
    Q7ContentManager manager;
};

} // namespace

TEST_F(ContentManagerTest, OnePathLoadedTwiceIsOneSharedItem)
{
    Q7ContentItem* a = content::load(&manager, "\\lib\\kick.wav", true, false);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getPath(), "/lib/kick.wav") << "backslashes become slashes";
    Q7ContentItem* b = content::load(&manager, "/lib/kick.wav", true, false);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getRefCount(), 2);
    // The second load was answered from the item in memory, under the path with its slashes
    // already turned.
    EXPECT_EQ(files.opensForReading(), 1);
    EXPECT_TRUE(a->getIsSample());
    // 100 samples of 2 bytes, counted once although two references are held.
    EXPECT_EQ(manager.getTotalBytes(), 200);
    ASSERT_EQ(listener.events.size(), 1u);
    // Kind 0 announces a loaded path. Sharing the item on the second load adds no second event.
    EXPECT_EQ(listener.events[0], std::make_pair(0, std::string("/lib/kick.wav")));
    a->release();
    b->release();
}

TEST_F(ContentManagerTest, AReleasedItemAgesForFourIdlePassesBeforeItIsReadAnew)
{
    Q7ContentItem* a = content::load(&manager, "/lib/kick.wav", true, false);
    Q7ContentItem* b = content::load(&manager, "/lib/kick.wav", true, false);
    // Both references must go before ageing can start: the count runs 2, 1, 0.
    a->release();
    b->release();
    for (int pass = 0; pass < 3; ++pass)
        manager.idle();
    Q7ContentItem* again = content::load(&manager, "/lib/kick.wav", true, false);
    EXPECT_EQ(again, a) << "after three passes the item is still shared";
    // An idle pass takes a released item's count below zero (the queue test at the end sees -1). A
    // count of exactly 1 therefore means that taking the item back sets the count anew instead of
    // adding one to it.
    EXPECT_EQ(again->getRefCount(), 1);
    EXPECT_EQ(files.opensForReading(), 1);

    again->release();
    for (int pass = 0; pass < 4; ++pass)
        manager.idle();
    // The old item is still in memory at this point but is no longer handed out, so for a moment
    // two items stand for the same path.
    Q7ContentItem* fresh = content::load(&manager, "/lib/kick.wav", true, false);
    EXPECT_EQ(files.opensForReading(), 2) << "after four passes the file is read anew";
    EXPECT_EQ(fresh->getRefCount(), 1);
    manager.idle();
    // 200 and not 400: the old item's bytes are gone and those of the fresh one remain.
    EXPECT_EQ(manager.getTotalBytes(), 200) << "the old item is unloaded on the next pass";
    // Kind 1 announces an unloaded path. It comes from the old item, although the fresh one
    // carries the same path.
    EXPECT_EQ(listener.events.back(), std::make_pair(1, std::string("/lib/kick.wav")));
    fresh->release();
}

TEST_F(ContentManagerTest, FailuresAreLoggedAndReported)
{
    // The last argument makes the load quiet. The result is null either way; what differs is
    // whether the listener hears of it, as kind 2.
    EXPECT_EQ(content::load(&manager, "/lib/missing.wav", true, true), nullptr);
    EXPECT_TRUE(listener.events.empty()) << "a quiet load reports no missing file";
    EXPECT_EQ(content::load(&manager, "/lib/missing.wav", true, false), nullptr);
    EXPECT_EQ(listener.events.back(), std::make_pair(2, std::string("/lib/missing.wav")));
    EXPECT_TRUE(logged("Could not open file"));

    // Uses a text file, so that the refusal comes from the size and not from a sample format.
    files.add("/lib/big.txt", std::string(20000000, 'x'));
    EXPECT_EQ(content::load(&manager, "/lib/big.txt", true, false), nullptr);
    EXPECT_TRUE(logged("File is too big"));

    files.add("/lib/odd.wav", ChunkFileBuilder::riff().chunk("fmt ", wavFormat(2, 1, 44100, 4)).bytes());
    EXPECT_EQ(content::load(&manager, "/lib/odd.wav", true, false), nullptr);
    EXPECT_TRUE(logged("Unsupported format (2)"));
    // A file that opens but can't be decoded is reported as kind 3, apart from the kind 2 of a
    // file that can't be opened.
    EXPECT_EQ(listener.events.back(), std::make_pair(3, std::string("/lib/odd.wav")));

    files.add("/lib/empty.txt", "");
    EXPECT_EQ(content::load(&manager, "/lib/empty.txt", true, false), nullptr);
    EXPECT_EQ(content::load(&manager, "", true, false), nullptr);
}

TEST_F(ContentManagerTest, OtherFilesBecomePlainItemsOrTuningTables)
{
    files.add("/lib/notes.txt", "hello world");
    Q7ContentItem* text = content::load(&manager, "/lib/notes.txt", true, false);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->getIsSample());
    // The bytes are kept as they are: "hello world" counts 11, without a terminator.
    EXPECT_EQ(text->getDataBytes(), 11);

    // The upper-case extension is recognised too. The item then holds the parsed table of 648
    // bytes and not the 27 characters of text.
    files.add("/lib/just.SCL", "! comment\nJust fifth\n1\n3/2\n");
    Q7ContentItem* scale = content::load(&manager, "/lib/just.SCL", true, false);
    ASSERT_NE(scale, nullptr);
    // Asserted rather than expected, because the copy below reads sizeof table bytes from the
    // item's data.
    ASSERT_EQ(scale->getDataBytes(), 648);
    Q7TuningTable table;
    std::memcpy(&table, scale->getData(), sizeof table);
    EXPECT_EQ(table.count, 1);
    EXPECT_STREQ(table.name, "Just fifth");
    text->release();
    scale->release();
}

TEST_F(ContentManagerTest, APreviewLoadIsShortAndNotShared)
{
    // 60 * 100 = 6000 frames, long enough for the quiet load to cut the sample to 2000.
    files.add("/lib/long.wav", wav16(std::vector<std::int16_t>(60 * 100, 1), 100));
    Q7ContentItem* preview = content::load(&manager, "/lib/long.wav", true, true);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(static_cast<Sample*>(preview)->frames, 2000);
    EXPECT_EQ(preview->getManager(), nullptr) << "a shortened sample is not registered";
    // Since the shortened item isn't registered, this load can't find it and reads the whole file.
    // Sharing it would hand a cut sample to a caller who asked for all of it.
    Q7ContentItem* full = content::load(&manager, "/lib/long.wav", true, false);
    EXPECT_NE(full, preview);
    EXPECT_EQ(static_cast<Sample*>(full)->frames, 6000);
    preview->release();
    full->release();

    // With its 100 frames this file isn't shortened, so the quietly loaded item is registered and
    // can be shared with the normal load below.
    Q7ContentItem* quiet = content::load(&manager, "/lib/kick.wav", true, true);
    // The last event so far belongs to /lib/long.wav, so the check looks at the path and not for
    // an empty list.
    EXPECT_TRUE(listener.events.empty() || listener.events.back().second != "/lib/kick.wav");
    Q7ContentItem* loud = content::load(&manager, "/lib/kick.wav", true, false);
    EXPECT_EQ(listener.events.back(), std::make_pair(0, std::string("/lib/kick.wav")))
        << "the first normal request of a quietly loaded item tells the listener";
    quiet->release();
    loud->release();
}

TEST_F(ContentManagerTest, AbsolutePathsGoThroughThePathHandler)
{
    files.setRewritePrefix("/moved");
    // The file also stays under its old path, so a successful load alone would prove nothing. The
    // item's path shows which of the two was opened.
    files.add("/moved/lib/kick.wav", files.bytesOf("/lib/kick.wav"));
    Q7ContentItem* item = content::load(&manager, "/lib/kick.wav", true, false);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->getPath(), "/moved/lib/kick.wav");
    item->release();
}

TEST_F(ContentManagerTest, ASavedContentListRestoresItsSamplesWithTheirPitchTracks)
{
    const int frames = 600;
    std::string payload;
    // Each entry is a pair of floats, a period and a second value of 1. Entry i has the period 50
    // + i, so entry 1 can be recognised by 51 after the restore.
    for (int i = 0; i < frames / PitchAnalysis::framesPerEntry + 2; ++i)
        payload += leFloat(50.0f + static_cast<float>(i)) + leFloat(1.0f);
    // An item in this chunk is its four-character id, the payload's size, the payload itself and
    // then a zero word.
    const std::string kxvd = "PitA" + le32(static_cast<std::uint32_t>(payload.size())) + payload + le32(0);
    files.add("/lib/voice.wav", ChunkFileBuilder::riff()
                                    .chunk("fmt ", wavFormat(1, 1, 44100, 16))
                                    .chunk("data", pcm16(std::vector<std::int16_t>(frames, 5)))
                                    .chunk("Kxvd", kxvd)
                                    .bytes());
    Q7ContentItem* voice = content::load(&manager, "/lib/voice.wav", true, false);
    Q7ContentItem* kick = content::load(&manager, "/lib/kick.wav", true, false);
    std::int32_t size = 0;
    auto list = manager.saveContentList(&size);
    ASSERT_GT(size, 0);
    // Copied into a vector so that the list can be read again and cut at chosen lengths below,
    // whatever happens to the first manager.
    const std::vector<std::uint8_t> saved(list.get(), list.get() + size);
    voice->release();
    kick->release();

    // A new manager over files whose analysis items are gone restores them from the list.
    files.add("/lib/voice.wav", ChunkFileBuilder::riff()
                                    .chunk("fmt ", wavFormat(1, 1, 44100, 16))
                                    .chunk("data", pcm16(std::vector<std::int16_t>(frames, 5)))
                                    .bytes());
    // Starts without items, so it has to read both files itself. The voice file now lacks its
    // pitch data, which leaves the list as the one source for it.
    Q7ContentManager restored;
    const std::uint8_t* cursor = saved.data();
    std::vector<std::string> paths;
    Sample* restoredVoice = nullptr;
    // The cursor is passed by reference and moves on with each item; null ends the loop. The
    // references aren't released here, as a manager unloads items that are still referenced when
    // it goes.
    while (Q7ContentItem* item = restored.loadNextFromContentList(cursor, saved.data() + saved.size()))
    {
        paths.emplace_back(item->getPath());
        if (paths.back() == "/lib/voice.wav")
            restoredVoice = static_cast<Sample*>(item);
    }
    // The kick comes first although the voice was loaded first, so the list doesn't follow the
    // order of loading.
    EXPECT_EQ(paths, (std::vector<std::string>{"/lib/kick.wav", "/lib/voice.wav"}));
    ASSERT_NE(restoredVoice, nullptr);
    auto* track = dynamic_cast<PitchAnalysis*>(restoredVoice->findMetadata(kxFourCC("PitA")));
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->getEntries()[1].period, 51.0f);

    // A list cut anywhere restores what it holds and nothing beyond.
    for (std::size_t n = 0; n < saved.size(); n += 7)
    {
        // A new manager for each cut, so that items restored from a shorter list can't help a
        // longer one.
        Q7ContentManager partial;
        const std::uint8_t* c = saved.data();
        // The loop ends at a null result alone, so each cut length, 0, 7, 14 and so on, must bring
        // one.
        while (Q7ContentItem* item = partial.loadNextFromContentList(c, saved.data() + n))
            (void)item;
    }
}

TEST_F(ContentManagerTest, RenamingTellsTheListenerOldAndNewNames)
{
    Q7ContentItem* item = content::load(&manager, "/lib/kick.wav", true, false);
    // The item itself stays and changes its path in place, so the pointer held by the caller
    // remains valid. To the listener it looks like an unload of the old path followed by a load of
    // the new one.
    EXPECT_TRUE(manager.renameContent("/lib/kick.wav", "/lib/kick2.wav"));
    EXPECT_STREQ(item->getPath(), "/lib/kick2.wav");
    // The load's event and the two of the rename. Asserted first, as the next line indexes two
    // places from the end.
    ASSERT_GE(listener.events.size(), 3u);
    EXPECT_EQ(listener.events[listener.events.size() - 2], std::make_pair(1, std::string("/lib/kick.wav")));
    EXPECT_EQ(listener.events.back(), std::make_pair(0, std::string("/lib/kick2.wav")));
    EXPECT_FALSE(manager.renameContent("/lib/none.wav", "/x"));
    item->release();
}

TEST_F(ContentManagerTest, TheByteTotalIsReportedAtMostOncePerFiftyOneIdleCalls)
{
    Q7ContentItem* item = content::load(&manager, "/lib/kick.wav", true, false);
    auto reports = [&] {
        int n = 0;
        // Searching backwards from position 0 can match nowhere but at the start of the line, so
        // this is a prefix test; each match adds 1.
        for (const std::string& l : lines)
            n += l.rfind("  content = ", 0) == 0;
        return n;
    };
    for (int i = 0; i < 51; ++i)
        manager.idle();
    EXPECT_EQ(reports(), 1);
    EXPECT_TRUE(logged("  content = 200 bytes (was: 0)"));
    // Two more spans of 51 calls, each a chance to report. The total is still 200, so nothing is
    // logged.
    for (int i = 0; i < 102; ++i)
        manager.idle();
    EXPECT_EQ(reports(), 1) << "unchanged totals are not reported again";
    item->release();
}

TEST_F(ContentManagerTest, TheManagerUnloadsEverythingWhenItGoes)
{
    {
        // Lives in an inner scope so that its destruction can be observed. It shares the fixture's
        // listener, which outlives it.
        Q7ContentManager local;
        local.setListener(&listener);
        Q7ContentItem* kept = content::load(&local, "/lib/kick.wav", true, false);
        (void)kept; // still referenced: unloaded all the same
    }
    ASSERT_GE(listener.events.size(), 3u);
    EXPECT_EQ(listener.events[listener.events.size() - 2], std::make_pair(1, std::string("/lib/kick.wav")));
    // Kind 4 announces the end of the manager itself and comes after its items have been unloaded.
    EXPECT_EQ(listener.events.back().first, 4);
}

TEST_F(ContentManagerTest, QueuedItemsAreReleasedInTheManagersIdle)
{
    Q7ContentItem* item = content::load(&manager, "/lib/kick.wav", true, false);
    {
        Q7ContentQueue queue;
        queue.push(item);
        EXPECT_EQ(queue.front(), item);
        // Popping hands the node to the manager without releasing the item on the spot, so the
        // thread that pops doesn't do the release itself.
        queue.pop(&manager);
        EXPECT_EQ(queue.front(), nullptr);
    }
    EXPECT_EQ(item->getRefCount(), 1) << "the reference travels with the node";
    manager.idle();
    // One pass does both steps: the count goes from 1 to 0 by the release and from 0 to -1 by the
    // ageing. The item is still within its grace passes, so it can be read here.
    EXPECT_EQ(item->getRefCount(), -1) << "released in idle, then aged in the same pass";
}
