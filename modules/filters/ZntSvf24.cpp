/*
 * Binds the four-pole core to the shared filter base: voices and response both go through base
 * templates with Core, and the voice class is instantiated for accuracies 0 to 4.
 */
#include "modules/filters/ZntSvf24.h"

#include "modules/filters/svf/ZntSvfVoice.h"

namespace Znt::Filter {

Tamber::IVoiceManager* ZntSvf24::createVoiceManager()
{
    return createVoicesOf<Core>();
}

void ZntSvf24::computeImpulseResponse(std::vector<float>& buffer)
{
    fillImpulseResponse<Core>(buffer);
}

template class ZntSvf::Voice<ZntSvf24::Core, 0>;
template class ZntSvf::Voice<ZntSvf24::Core, 1>;
template class ZntSvf::Voice<ZntSvf24::Core, 2>;
template class ZntSvf::Voice<ZntSvf24::Core, 3>;
template class ZntSvf::Voice<ZntSvf24::Core, 4>;

} // namespace Znt::Filter
