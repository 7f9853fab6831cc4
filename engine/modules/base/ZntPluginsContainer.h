#pragma once

#include <string>

namespace Tamber {
class InternalPlugin;
}

namespace Znt {

class ZntPlugin;

// An object to which modules can be added by registry identifier: the instrument,
// a layer, a container module, or any module (whose one child is its custom
// feedback effect).
class ZntPluginsContainer
{
public:
    virtual ~ZntPluginsContainer() = default;

    /** A new oscillator of the identifier under name; null when none was made. */
    virtual ZntPlugin* addOscillator(const std::string& id, const std::string& name) = 0;
    /** A new effect. */
    virtual ZntPlugin* addEffect(const std::string& id, const std::string& name) = 0;
    /** A new modulator. */
    virtual ZntPlugin* addModulator(const std::string& id, const std::string& name) = 0;
    /** A new MIDI player. */
    virtual ZntPlugin* addMidiPlayer(const std::string& id, const std::string& name) = 0;
    /** A new utility. */
    virtual ZntPlugin* addUtility(const std::string& id, const std::string& name) = 0;

    /**
     * A new module of the same kind as module (oscillator, effect, modulator, MIDI player
     * or utility) and of identifier id, through the add call of that kind, under no name;
     * null for any other kind, or when none was made. A copy starts from it.
     */
    ZntPlugin* addModuleOfKindOf(const ZntPlugin& module, const std::string& id);

    /** The held module of that identifier and name; null when there is none. */
    virtual ZntPlugin* findModule(const std::string& id, const std::string& name) = 0;

    /** The object behind the interface. */
    virtual Tamber::InternalPlugin* getContainerOwner() = 0;
};

} // namespace Znt
