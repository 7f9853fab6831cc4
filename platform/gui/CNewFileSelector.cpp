/*
 * Makes a selector through the frame's platform window and runs it so that the returned result and
 * the list of paths agree, whatever runModalInternal left in result_.
 */
#include "platform/gui/CNewFileSelector.h"

#include "platform/gui/CFrame.h"

namespace VSTGUI {

CNewFileSelector* CNewFileSelector::create(CFrame* frame, Style style)
{
    if (frame == nullptr || frame->getPlatformFrame() == nullptr)
        return nullptr;
    return frame->getPlatformFrame()->createFileSelector(style);
}

CNewFileSelector::CNewFileSelector(CFrame* frame, Style style) : frame_(frame), style_(style) {}

void CNewFileSelector::setDefaultExtension(const CFileExtension& extension)
{
    extensions_.push_back(extension);
    defaultExtension_ = static_cast<int>(extensions_.size()) - 1;
}

// The pointer leads into extensions_ and holds only until a type is added or the list is cleared.
const CFileExtension* CNewFileSelector::getDefaultExtension() const
{
    return defaultExtension_ >= 0 ? &extensions_[static_cast<size_t>(defaultExtension_)] : nullptr;
}

CNewFileSelector::RunResult CNewFileSelector::runModal()
{
    const SharedPointer<CNewFileSelector> self(this);
    result_.clear();
    const RunResult result = runModalInternal();
    // A dialog that reports chosen without a path counts as cancelled, so chosen guarantees that
    // index 0 exists.
    if (result == RunResult::chosen && result_.empty())
        return RunResult::cancelled;
    if (result != RunResult::chosen)
        result_.clear();
    return result;
}

std::string CNewFileSelector::getSelectedFile(uint32_t index) const
{
    return index < result_.size() ? result_[index] : std::string();
}

} // namespace VSTGUI
