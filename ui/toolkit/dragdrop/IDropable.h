#pragma once

namespace Tamber {

// A view that may take drops inside the editor.
class IDropable
{
public:
    virtual ~IDropable() = default;
    /** True while the view takes drops. */
    virtual bool acceptsDrop() = 0;
};

} // namespace Tamber
