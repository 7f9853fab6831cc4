#pragma once

#include "engine/modules/macro/MacroVoiceBase.h"

#include <string>

namespace Znt {

// A module voice of class V that owns child voices: its note, sustain, fade,
// modulation and bypass operations reach its children too. The layer voice and
// the parallel chain's voice are of this kind.
template <class V>
class MacroVoice : public V, public MacroVoiceBase
{
public:
    template <class... Args>
    explicit MacroVoice(Args&&... args) : V(std::forward<Args>(args)...)
    {
    }

    int getNumChannels() override { return 2; }

    /** The voice's note-on, then a child voice of every module of the racks. */
    void noteOn(int channel, int note, int velocity) override
    {
        V::noteOn(channel, note, velocity);
        startChildVoices(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                         static_cast<std::uint8_t>(velocity), this);
    }

    /** The voice's note-off, then the oscillator and modulator children's. */
    void noteOff(int channel, int note, int velocity) override
    {
        V::noteOff(channel, note, velocity);
        releaseChildVoices(static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                           static_cast<std::uint8_t>(velocity));
    }

    void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring) override
    {
        V::setNoteAndVelocity(newNote, newVelocity, restoring);
        forEachChild([&](ZntPlugin::ZntVoice& child) { child.setNoteAndVelocity(newNote, newVelocity, restoring); });
    }

    void holdForSustain(std::uint8_t releaseVelocity) override
    {
        V::holdForSustain(releaseVelocity);
        forEachChild([&](ZntPlugin::ZntVoice& child) { child.holdForSustain(releaseVelocity); });
    }

    /** The voice's finish, then every child ends. */
    void finish() override
    {
        V::finish();
        endChildVoices();
    }

    void observedVoiceDestroyed(Tamber::IVoice* voice) override
    {
        V::observedVoiceDestroyed(voice);
        forgetChildVoice(voice);
    }

    void observedVoiceFinished(Tamber::IVoice* voice) override
    {
        V::observedVoiceFinished(voice);
        forgetChildVoice(voice);
    }

    void resetFade() override
    {
        V::resetFade();
        forEachChild([](ZntPlugin::ZntVoice& child) { child.resetFade(); });
    }

    void applyInitialModulations() override
    {
        V::applyInitialModulations();
        forEachChild([](ZntPlugin::ZntVoice& child) { child.applyInitialModulations(); });
    }

    void pitchChanged(float value) override
    {
        for (ZntPlugin::ZntVoice* voice : oscillatorVoices)
            voice->pitchChanged(value);
    }

    /** Effect children whose modules render when bypassed get their bypassed form. */
    void renderBypassed(float** outputs, int offset, int frames) noexcept override
    {
        for (ZntPlugin::ZntVoice* voice : effectVoices)
            if (voice->getModule()->rendersWhenBypassed())
                voice->renderBypassed(outputs, offset, frames);
    }

    ZntPlugin::ZntVoice* findVoiceOfModule(std::int64_t id) override { return findChildVoice(id); }

    void clearState() override
    {
        V::clearState();
        forEachChild([](ZntPlugin::ZntVoice& child) { child.clearState(); });
    }

    void reset() override
    {
        V::reset();
        forEachChild([](ZntPlugin::ZntVoice& child) { child.reset(); });
    }

    /** The voice's own modulation pass, then the children's. */
    void applyModulations() override
    {
        V::applyModulations();
        applyChildModulations();
    }

    std::string getOwnerUid() override { return this->getModule()->getUID(); }

    /** Drops the voice's incoming connections and the children's. */
    void removeAllConnections() override
    {
        V::removeAllConnections();
        removeChildConnections();
    }

    /** MIDI pitch bend to every oscillator child. */
    void pitchBendChildren(int channel, float value)
    {
        for (ZntPlugin::ZntVoice* voice : oscillatorVoices)
            voice->pitchBend(channel, value);
    }
};

} // namespace Znt
