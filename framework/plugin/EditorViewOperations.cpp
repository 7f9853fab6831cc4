/*
 * Holds one shared set of editor view operations; installing replaces it whole, also for
 * references handed out earlier.
 */
#include "framework/plugin/EditorViewOperations.h"

namespace Tamber {

namespace {

EditorViewOperations installed;

} // namespace

void setEditorViewOperations(const EditorViewOperations& operations) noexcept
{
    installed = operations;
}

const EditorViewOperations& editorViewOperations() noexcept
{
    return installed;
}

} // namespace Tamber
