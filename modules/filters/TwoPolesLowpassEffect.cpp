#include "modules/filters/TwoPolesLowpassEffect.h"


namespace Znt {

TwoPolesLowpassEffect::TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

template class PoleZeroVoice<TwoPolesLowpassEffect::Section>;

} // namespace Znt
