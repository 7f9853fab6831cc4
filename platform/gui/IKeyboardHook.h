#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <cstdint>

namespace VSTGUI {

class CFrame;

// Sees every key of a frame before the focus view does.
class IKeyboardHook
{
public:
    virtual ~IKeyboardHook() = default;

    /** 1 when the hook took the key (the views do not see it), -1 otherwise. */
    virtual int32_t onKeyDown(const VstKeyCode& key, CFrame* frame) = 0;
    virtual int32_t onKeyUp(const VstKeyCode& key, CFrame* frame) = 0;
};

} // namespace VSTGUI
