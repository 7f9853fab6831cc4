#pragma once

#include <string>

namespace Tamber {
class InternalPlugin;
class ModulationLinkModel;
} // namespace Tamber

namespace Znt {

// The modulation links of a modulator module, as host parameters drive their
// properties. The module layer answers it for its modulators.
class ModulatorLinks
{
public:
    virtual ~ModulatorLinks() = default;

    /** The number of links of the modulator. */
    virtual int getNumModulationLinks() = 0;

    /** The saved link record at index (below the count). */
    virtual Tamber::ModulationLinkModel* getModulationLink(int index) = 0;
};

// What host-parameter definitions need of the instrument: its modules by name, and
// the links of those that are modulators. The instrument implements it; the
// definitions call it on the UI thread only (module lists change there).
class ParameterModuleResolver
{
public:
    virtual ~ParameterModuleResolver() = default;

    /** The module of the instrument with that name; null when none. */
    virtual Tamber::InternalPlugin* findModuleByName(const std::string& name) = 0;

    /** The links of module when it is a modulator; null when it is not. */
    virtual ModulatorLinks* getModulatorLinks(Tamber::InternalPlugin* module) = 0;
};

// What pending parameter links do when their time comes. The engine implements it
// over its VST face; the instrument's control tick drives it.
class ParameterLinkActions
{
public:
    virtual ~ParameterLinkActions() = default;

    /** Action bit 256: the engine's link hook, before the action itself. Nothing by default. */
    virtual void linkHook(int destination) { (void)destination; }

    /** Reports the destination's current value to the host as an automation change. */
    virtual void reportToHost(int destination) = 0;

    /** Asks the host to refresh its display at the next idle call. */
    virtual void requestHostDisplayRefresh() = 0;

    /** Sends the host a begin-edit and an end-edit for the destination. */
    virtual void sendEditGesture(int destination) = 0;
};

} // namespace Znt
