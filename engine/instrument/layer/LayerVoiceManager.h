#pragma once

#include "engine/instrument/layer/LayerVoice.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "framework/voices/VoiceManagerWithMonoMode.h"

#include <cstddef>

namespace Znt {

// The voice manager of a layer: the mono-capable manager over layer voices, built
// with every voice of its pool. Each voice reserves room for as many child voices
// as the layer's racks hold (at least a few of each kind), so starting a note's
// children never allocates; the layer rebuilds the manager when a rack outgrows
// that room. The layer's polyphony and mono settings apply from the start.
class ZntLayer::LayerVoiceManager : public Tamber::VoiceManagerWithMonoMode<LayerVoice>
{
public:
    /** Child voices of each kind a layer voice can hold at least. */
    static constexpr std::size_t minimumChildRoom = 8;

    /** channels outputs, poolSize layer voices of layer, each with room for childRoom children of each kind. */
    LayerVoiceManager(ZntLayer& layer, int channels, std::size_t poolSize, std::size_t childRoom);
    ~LayerVoiceManager() override;
};

} // namespace Znt
