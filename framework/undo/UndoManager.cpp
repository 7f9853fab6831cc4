/*
 * Keeps edits in one list with position_ as the border: entries before it can be undone, those
 * from it on can be redone. undo and redo move the border by one, and addAction cuts off
 * everything after it. An open group diverts added actions until closeGroup wraps them into a
 * single one.
 */
#include "framework/undo/UndoManager.h"

#include <utility>

namespace Tamber {

UndoAction::UndoAction(std::string text, std::function<void()> doFunction, std::function<void()> undoFunction,
                       std::function<void()> afterFunction)
    : text(std::move(text)), doFunction(std::move(doFunction)), undoFunction(std::move(undoFunction)),
      afterFunction(std::move(afterFunction))
{
}

UndoManager::UndoManager() : position_(history_.end()) {}

UndoManager::~UndoManager()
{
    // Actions of a group that was never closed are not in history_, so they are released
    // separately.
    if (openGroup_)
        for (auto& entry : *openGroup_)
            release(entry);
    for (auto& entry : history_)
        release(entry);
}

void UndoManager::release(Entry& entry) noexcept
{
    if (entry.owned)
        delete entry.action;
    entry.action = nullptr;
}

void UndoManager::undo()
{
    if (history_.empty() || position_ == history_.begin())
        return;
    // position_ marks the next action to redo, so the one to undo is just before it.
    --position_;
    UndoAction& action = *position_->action;
    action.undoFunction();
    if (action.afterFunction)
        action.afterFunction();
    changed.fire();
}

void UndoManager::redo()
{
    if (position_ == history_.end())
        return;
    UndoAction& action = *position_->action;
    action.doFunction();
    if (action.afterFunction)
        action.afterFunction();
    ++position_;
    changed.fire();
}

void UndoManager::addAction(UndoAction* action, bool owned)
{
    if (action == nullptr)
        return;
    // Joining a group neither drops the redo history nor fires changed; both wait for closeGroup.
    if (openGroup_)
    {
        openGroup_->push_back(Entry{action, owned});
        return;
    }
    while (position_ != history_.end())
    {
        // Copied first, because erase destroys the list node that holds the pointer.
        Entry entry = *position_;
        position_ = history_.erase(position_);
        --count_;
        release(entry);
    }
    history_.push_back(Entry{action, owned});
    ++count_;
    position_ = history_.end();
    changed.fire();
}

void UndoManager::clear()
{
    for (auto& entry : history_)
        release(entry);
    history_.clear();
    count_ = 0;
    position_ = history_.end();
    changed.fire();
}

void UndoManager::openGroup()
{
    if (!openGroup_)
        openGroup_ = std::make_unique<History>();
}

void UndoManager::closeGroup(const std::string& text)
{
    if (!openGroup_)
        return;
    // Emptying openGroup_ here lets the addAction below reach the history instead of the group.
    // Both functions share the actions, and the deleter releases them once the last copy is gone,
    // or at once for an empty group.
    std::shared_ptr<History> group(openGroup_.release(), [](History* actions) {
        for (auto& entry : *actions)
            release(entry);
        delete actions;
    });
    if (group->empty())
        return;
    auto doAll = [group] {
        for (auto& entry : *group)
        {
            entry.action->doFunction();
            if (entry.action->afterFunction)
                entry.action->afterFunction();
        }
    };
    auto undoAll = [group] {
        // Later edits may build on earlier ones, so the newest is reverted first.
        for (auto it = group->rbegin(); it != group->rend(); ++it)
        {
            it->action->undoFunction();
            if (it->action->afterFunction)
                it->action->afterFunction();
        }
    };
    addAction(new UndoAction(text, std::move(doAll), std::move(undoAll)), true);
}

bool UndoManager::canUndo() const noexcept
{
    return !history_.empty() && position_ != history_.begin();
}

bool UndoManager::canRedo() const noexcept
{
    return position_ != history_.end();
}

std::list<std::string> UndoManager::texts() const
{
    std::list<std::string> result;
    for (const auto& entry : history_)
        result.push_back(entry.action->text);
    return result;
}

std::uint64_t UndoManager::position() const noexcept
{
    std::uint64_t before = 0;
    // List iterators cannot be subtracted, so the steps are counted.
    for (auto it = history_.begin(); it != position_; ++it)
        ++before;
    return before;
}

} // namespace Tamber
