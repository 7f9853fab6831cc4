#pragma once

#include "engine/modules/base/ZntVoice.h"

namespace Znt {

// The voice of a stereo module (an effect, filter or routing module) whose cleared
// state is its reset state: two channels, and clearState is reset. Base is the
// voice base it builds on, ZntVoice or one of the effects' voice bases.
template <class Base = ZntPlugin::ZntVoice>
class StereoVoice : public Base
{
public:
    using Base::Base;

    int getNumChannels() override { return 2; }
    void clearState() override { this->reset(); }
};

} // namespace Znt
