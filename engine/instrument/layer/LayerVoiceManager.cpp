/*
 * Fills the pool with layer voices, reserves their child lists and applies the polyphony, mono and
 * legato settings, all before the manager is handed to its layer.
 */
#include "engine/instrument/layer/LayerVoiceManager.h"

#include "engine/instrument/layer/LayerSettings.h"

#include <algorithm>

namespace Znt {

ZntLayer::LayerVoiceManager::LayerVoiceManager(ZntLayer& layer, int channels, std::size_t poolSize,
                                               std::size_t childRoom)
    : Tamber::VoiceManagerWithMonoMode<LayerVoice>(channels, poolSize)
{
    // The pool must be filled before the loop, which reserves lists in the voices it finds there.
    fillPool(&layer);
    for (std::size_t i = 0; i < getPool().getCapacity(); ++i)
        if (auto* voice = static_cast<LayerVoice*>(getPoolVoice(i)))
            voice->reserveChildVoices(childRoom, childRoom, childRoom);

    // Not published yet: the settings apply at once, on the building thread.
    const LayerSettings& settings = layer.getLayerSettings();
    // A negative stored polyphony becomes 0, since the cast to unsigned would turn it into a huge
    // number.
    setPolyphony(static_cast<std::uint64_t>(std::max<std::int64_t>(settings.polyphony, 0)), false);
    setMonoBehavior(settings.monoBehavior);
    setLegato(settings.trueLegato);
    applyPendingChanges();
}

ZntLayer::LayerVoiceManager::~LayerVoiceManager() = default;

} // namespace Znt
