/*
 * Looks up and drops a modulator voice's outgoing links, which form a chain through nextInSource.
 */
#include "framework/modulation/ModulationSource.h"

namespace Tamber {

ModulationSource::~ModulationSource()
{
    removeAllConnections();
}

ModulationLink* ModulationSource::findConnection(std::int64_t linkId) const noexcept
{
    for (ModulationLink* link = connections_; link != nullptr; link = link->nextInSource)
        if (link->record && link->record->getLinkId() == linkId)
            return link;
    return nullptr;
}

void ModulationSource::removeAllConnections() noexcept
{
    // The head is read anew each turn; the loop ends because unlink takes that link off.
    while (connections_ != nullptr)
        ModulationLink::unlink(connections_);
}

} // namespace Tamber
