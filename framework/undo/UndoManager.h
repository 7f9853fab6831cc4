#pragma once

#include "framework/events/Event.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace Tamber {

// One undoable edit: what to run to do it again, to undo it, and afterwards in
// both directions (a refresh, for instance).
class UndoAction
{
public:
    UndoAction() = default;
    UndoAction(std::string text, std::function<void()> doFunction, std::function<void()> undoFunction,
               std::function<void()> afterFunction = {});
    virtual ~UndoAction() = default;

    /** The action's description, shown in menus. */
    std::string text;

    /** Does the edit again (redo). */
    std::function<void()> doFunction;

    /** Reverts the edit. */
    std::function<void()> undoFunction;

    /** Runs after either of them when set. */
    std::function<void()> afterFunction;
};

// The linear undo history of one engine instance, held by its event hub. UI
// thread only.
class UndoManager
{
public:
    UndoManager();
    virtual ~UndoManager();

    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    /** Steps back over the previous action, running its undo function. */
    virtual void undo();

    /** Runs the action at the position again and steps over it. */
    virtual void redo();

    /**
     * Records an action that the caller has already done: the redo history is
     * dropped and the action becomes the newest. With owned false the caller keeps
     * the action alive and it is never deleted here. While a group is open the
     * action joins the group instead.
     */
    virtual void addAction(UndoAction* action, bool owned = true);

    /** Deletes every action and fires changed. */
    void clear();

    /** Starts collecting added actions into one group (nothing when one is open). */
    void openGroup();

    /**
     * Ends the open group: its actions become one action named text whose do runs
     * theirs in order and whose undo runs theirs in reverse. An empty group adds
     * nothing.
     */
    void closeGroup(const std::string& text);

    /** True when undo would do something. */
    bool canUndo() const noexcept;

    /** True when redo would do something. */
    bool canRedo() const noexcept;

    /** Number of actions in the history. */
    std::uint64_t count() const noexcept { return count_; }

    /** The texts of the history, oldest first (menus, tests). */
    std::list<std::string> texts() const;

    /** Number of actions before the position (how many undos are possible). */
    std::uint64_t position() const noexcept;

    /** Fired after every undo, redo, addition and clearing. */
    picoevents::Event<> changed;

private:
    struct Entry
    {
        UndoAction* action = nullptr;
        bool owned = true;
    };
    using History = std::list<Entry>;

    static void release(Entry& entry) noexcept;

    History history_;
    std::uint64_t count_ = 0;
    History::iterator position_;
    std::unique_ptr<History> openGroup_;
};

} // namespace Tamber
