#pragma once

namespace Znt {

// Marks what the editor can show collapsed: modules and effect racks.
class Collapsible
{
public:
    virtual ~Collapsible() = default;
};

} // namespace Znt
