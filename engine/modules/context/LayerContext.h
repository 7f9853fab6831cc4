#pragma once

#include <cstdint>

namespace Znt {

class ZntModulator;
class ZntPlugin;

// What a module reads of the layer it plays in: the layer as a module (its uid,
// its instrument, the copies it makes of its modules, whether it is a clone), the
// polyphony that scales the module's CPU cost, the flag that a parameter of one of
// its modules changed, and the layer envelope, which an envelope modulator may
// claim. The layer (ZntLayer) implements it; an oscillator voice asks more of its
// layer through OscLayerContext.
class LayerContext
{
public:
    virtual ~LayerContext() = default;

    /** The layer itself, as a module. */
    virtual ZntPlugin& getLayerModule() noexcept = 0;
    /** Voices the layer plays at once (1: a mono layer). */
    virtual int getPolyphony() const noexcept = 0;
    /** A module of the layer had a parameter set (any thread); the instrument reads it at its tick. */
    virtual void markParametersChanged() noexcept = 0;
    /** Makes a per-voice modulator of the layer the envelope whose end ends the layer's voices (UI thread). */
    virtual void setLayerEnvelope(ZntModulator* envelope) = 0;
    /** The layer envelope; null when there is none. */
    virtual ZntModulator* getLayerEnvelope() const noexcept = 0;
    /** Keys the layer holds now, counted before its modules see the note (audio thread). */
    virtual std::int32_t getHeldKeyCount() const noexcept = 0;
};

} // namespace Znt
