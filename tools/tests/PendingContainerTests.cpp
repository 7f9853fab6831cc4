// The container pack writes goes through the descriptor that made its temporary: whatever
// another process that may write in the output's folder puts in the temporary's place
// meanwhile (a link to its own file, a file of its own) is neither written nor renamed
// over the output.
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FolderFileSystem.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/pack/PendingContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

// Drives one PendingContainer per case over an output that already exists: open() makes the
// temporary, the case may then rename something else onto its path, and only after that is the
// container written and commit() called. That order matters, since the temporary's path is known
// only after open() and the swap has to come before the first write. The result is judged by
// commit()'s answer, its error text and what the folder holds afterwards.
TEST(PendingContainerTest, AContainerIsWrittenThroughItsDescriptorNeverThroughWhatIsPutInItsTemporarysPlace)
{
    namespace fs = std::filesystem;
    TestSupport::TemporaryFolder folder;
    folder.write("source/a.txt", "the file packed");
    const struct
    {
        const char* putInPlace; ///< what replaces the temporary's name once it is made; null: nothing
        const char* reason;
    } cases[] = {
        {nullptr, "nothing in the way: the container takes the output's name"},
        {"link", "a link to another file, renamed over the temporary's name"},
        {"file", "a file of another process, renamed over the temporary's name"},
    };
    for (const auto& c : cases)
    {
        // The folder is built anew in each case, because a replacement left at the temporary's
        // path would otherwise still be there in the next.
        fs::create_directories(folder.file("out"));
        folder.write("out/data.zntz", "the earlier container");
        folder.write("out/victim.txt", "another's file");
        Znt::PendingContainer pending;
        std::string error;
        ASSERT_TRUE(pending.open(folder.file("out/data.zntz"), error)) << c.reason << ": " << error;
        const std::string temporary = pending.path();
        if (c.putInPlace != nullptr)
        {
            const std::string replacement = folder.file("out/replacement");
            if (std::string(c.putInPlace) == "link")
                fs::create_symlink(folder.file("out/victim.txt"), replacement);
            else
                folder.write("out/replacement", "another's temporary");
            // rename acts on the link itself, not on its target, and takes over the existing name
            // in one step.
            fs::rename(replacement, temporary);
        }

        Znt::PhysicalFileSystem source(folder.file("source"));
        auto handle = source.openFile("a.txt", Znt::FileSystem::modeRead | Znt::FileSystem::modeBinary);
        ASSERT_TRUE(handle) << c.reason;
        ASSERT_TRUE(pending.container().createContainer()) << c.reason;
        ASSERT_TRUE(pending.container().addFile(*handle, "a.txt", 0, nullptr)) << c.reason;
        const bool committed = pending.commit(error);

        EXPECT_EQ(folder.read("out/victim.txt"), "another's file") << c.reason << ": nothing written through a link";
        if (c.putInPlace == nullptr)
        {
            EXPECT_TRUE(committed) << c.reason << ": " << error;
            EXPECT_TRUE(Znt::VirtualFileSystem(folder.file("out/data.zntz")).exists("a.txt")) << c.reason;
            // The exact set of names shows that the temporary is gone once its container has taken
            // the output's name.
            EXPECT_EQ(folder.names("out"), (std::set<std::string>{"data.zntz", "victim.txt"})) << c.reason;
        }
        else
        {
            EXPECT_FALSE(committed) << c.reason;
            EXPECT_NE(error.find("was replaced by another file"), std::string::npos) << c.reason << ": " << error;
            EXPECT_EQ(folder.read("out/data.zntz"), "the earlier container") << c.reason;
            // is_symlink looks at the name without following it, so in the link case the link must
            // still stand after the failed commit().
            EXPECT_EQ(fs::is_symlink(temporary), std::string(c.putInPlace) == "link")
                << c.reason << ": what stands there is not the pack's to remove";
        }
        fs::remove_all(folder.file("out"));
    }
}
