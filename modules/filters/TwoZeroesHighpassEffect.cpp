#include "modules/filters/TwoZeroesHighpassEffect.h"

namespace Znt {

TwoZeroesHighpassEffect::TwoZeroesHighpassEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

template class PoleZeroVoice<TwoZeroesHighpassEffect::Section>;

} // namespace Znt
