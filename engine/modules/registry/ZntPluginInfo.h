#pragma once

#include <cstdint>
#include <string>

namespace Znt {

// The static descriptor of one module type: its registry identifier (also the
// "path" saved with its state), display name, browser category, capability flags,
// module version and CPU-cost weight. One constant object per type, built before
// any registry use and never changed; modules and the registry share its address.
struct ZntPluginInfo
{
    // Capability bits of flags. Bits 0x1 and 0x2000 upwards are clear in every descriptor.
    enum Flags : std::uint32_t
    {
        DataOnly2 = 0x2,               // kept in the descriptors as data: no operation tests it
        DataOnly4 = 0x4,               // kept as data likewise
        SupportsVoiceLevel = 0x8,      // processing level 0: one voice per note
        SupportsGlobalLevels = 0x10,   // levels 1 and 2: one voice for all notes
        DataOnly20 = 0x20,             // kept as data likewise (19 effects carry it)
        ReceivesMidi = 0x40,           // gets the MIDI events its layer forwards
        IsEffectsBus = 0x80,           // the instrument lists it among its buses
        AcceptsFeedbackPlugin = 0x100, // may host a custom feedback effect
        OutputIgnoredInChain = 0x200,  // an analysis effect: a chain passes its input on
        RendersWhenBypassed = 0x400,   // still rendered (bypassed form) while bypassed
        WantsIdle = 0x800,             // called at every UI idle call
        WantsTransport = 0x1000        // told about host transport start and stop
    };

    /** Registry key and saved "path" ("@Delay"); compared exactly, case included. */
    std::string id;
    /** Display name: the module's plug-in name and a rack-made module's instance name. */
    std::string name;
    /** Browser category, levels separated by a backslash; empty for oscillators. */
    std::string category;
    /** Capability bits (Flags). */
    std::uint32_t flags = 0;
    /** Module version saved as "panelVersion" when not 0. */
    std::int64_t version = 0;
    /** CPU-cost weight of one voice. */
    float cpuCost = 0.1f;

    /** True when every bit of flag is set. */
    bool hasFlag(std::uint32_t flag) const noexcept { return (flags & flag) == flag; }
};

} // namespace Znt
