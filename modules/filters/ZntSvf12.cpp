/*
 * Binds the two-pole core to the shared filter base: voices and response both go through base
 * templates with Core, and the voice class is instantiated for accuracies 0 to 4.
 */
#include "modules/filters/ZntSvf12.h"

#include "modules/filters/svf/ZntSvfVoice.h"

namespace Znt::Filter {

Tamber::IVoiceManager* ZntSvf12::createVoiceManager()
{
    return createVoicesOf<Core>();
}

void ZntSvf12::computeImpulseResponse(std::vector<float>& buffer)
{
    fillImpulseResponse<Core>(buffer);
}

template class ZntSvf::Voice<ZntSvf12::Core, 0>;
template class ZntSvf::Voice<ZntSvf12::Core, 1>;
template class ZntSvf::Voice<ZntSvf12::Core, 2>;
template class ZntSvf::Voice<ZntSvf12::Core, 3>;
template class ZntSvf::Voice<ZntSvf12::Core, 4>;

} // namespace Znt::Filter
