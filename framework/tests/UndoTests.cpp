/*
 * Drives an undo history and compares the order in which the actions' functions ran, the texts it
 * keeps and the number of change events. Actions write to the fixture's log when they are done or
 * undone, and adding one does not call it. The tests also cover groups and actions that the
 * manager does not own.
 */
#include "framework/undo/UndoManager.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using Tamber::UndoAction;
using Tamber::UndoManager;

class UndoHistory : public ::testing::Test
{
protected:
    // The caller passes the raw pointer on to addAction, which takes ownership unless told
    // otherwise.
    UndoAction* action(const std::string& name)
    {
        return new UndoAction(
            name, [this, name] { log.push_back("do " + name); }, [this, name] { log.push_back("undo " + name); });
    }

    UndoManager manager;
    std::vector<std::string> log;
    int changes = 0;
    // Declared last and so destroyed first: the subscription ends while the manager and the
    // counter still exist.
    picoevents::Event<>::ScopedCallbackID changedId = manager.changed.subscribe([this] { ++changes; });
};

TEST_F(UndoHistory, UndoingTwiceRedoingOnceAndAddingDropsTheRedoHistory)
{
    manager.addAction(action("A"));
    manager.addAction(action("B"));
    manager.undo();
    manager.undo();
    manager.redo();
    manager.addAction(action("C"));

    EXPECT_EQ(log, (std::vector<std::string>{"undo B", "undo A", "do A"}));
    EXPECT_EQ(manager.texts(), (std::list<std::string>{"A", "C"}));
    EXPECT_EQ(manager.count(), 2u);
    EXPECT_EQ(manager.position(), 2u);
    EXPECT_FALSE(manager.canRedo());
    // Three adds, two undos and one redo. Dropping B from the redo history fires no event of its
    // own.
    EXPECT_EQ(changes, 6);
}

TEST_F(UndoHistory, AddingAnActionDoesNotRunIt)
{
    manager.addAction(action("A"));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(manager.canUndo());
}

TEST_F(UndoHistory, UndoOnAnEmptyHistoryAndRedoAtTheEndDoNothingAndFireNothing)
{
    manager.undo();
    manager.redo();
    manager.addAction(action("A"));
    // From here only the first undo has something to do.
    changes = 0;
    manager.redo();
    manager.undo();
    manager.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo A"}));
    EXPECT_EQ(changes, 1);
}

TEST_F(UndoHistory, TheAfterFunctionRunsAfterUndoAndRedo)
{
    manager.addAction(new UndoAction(
        "A", [this] { log.push_back("do"); }, [this] { log.push_back("undo"); }, [this] { log.push_back("after"); }));
    manager.undo();
    manager.redo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo", "after", "do", "after"}));
}

TEST_F(UndoHistory, ClearingEmptiesTheHistoryAndFiresChanged)
{
    manager.addAction(action("A"));
    changes = 0;
    manager.clear();
    EXPECT_EQ(manager.count(), 0u);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(changes, 1);
}

TEST_F(UndoHistory, AnActionNotOwnedByTheManagerIsNeverDeletedByIt)
{
    // Lives on the stack, so a delete by the manager would be invalid.
    UndoAction kept(
        "kept", [] {}, [] {});
    manager.addAction(&kept, false);
    manager.undo();
    manager.addAction(action("B")); // drops "kept" from the redo history
    manager.clear();
    EXPECT_EQ(kept.text, "kept");
}

TEST_F(UndoHistory, AGroupUndoesItsActionsInReverseAsOneStep)
{
    manager.openGroup();
    manager.addAction(action("A"));
    manager.addAction(action("B"));
    // An open group holds its actions back from the history until it is closed.
    EXPECT_EQ(manager.count(), 0u);
    manager.closeGroup("both");

    manager.undo();
    manager.redo();

    EXPECT_EQ(manager.texts(), std::list<std::string>{"both"});
    EXPECT_EQ(log, (std::vector<std::string>{"undo B", "undo A", "do A", "do B"}));
}

} // namespace
