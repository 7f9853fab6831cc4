#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <juce_core/juce_core.h>

#include <string>

namespace juce {

// Where a hosted VST2 effect comes from. The in-process engine has no file and no
// plug-in name: its handle only carries the engine's main-entry function, which the
// hosting instance calls directly. Shared by reference count between the creator
// and the instance that hosts the effect.
class ModuleHandle : public ReferenceCountedObject
{
public:
    using Ptr = ReferenceCountedObjectPtr<ModuleHandle>;

    /** A handle for an effect built by calling entry; file is empty for the in-process engine. */
    ModuleHandle(const File& file, VstMainEntry entry);

    /** Makes the module ready to create effects; a known entry function is ready at once. */
    bool open() const noexcept { return moduleMain != nullptr; }

    /** The module file (empty in-process). */
    const File file;

    /** The function that creates one effect and answers its record. */
    const VstMainEntry moduleMain;

    /** The plug-in name the module declares (empty in-process). */
    const String pluginName;

    /** The module's folder as UTF-8, what an effect asking for its directory receives. */
    const std::string parentDirectory;
};

} // namespace juce
