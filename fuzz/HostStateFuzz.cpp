// Saved-state files as the renderer reads them (--state): a host state in JUCE's binary
// XML, a preset file or a chunk, plain or compressed. Each is taken or refused with a word,
// without a crash, a hang or a read past the input, whatever its XML holds (JUCE's parser,
// which once read these, recursed per element until the stack was gone, looped on a
// processing instruction and read past its buffer after a lead byte); what is taken is a
// host state whose block reads back, and the validation host reads that block the same way.

#include "fuzz/FuzzFileSystems.h"
#include "tools/render/HostState.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FuzzFileSystems::scratchPath("input.state");
    FuzzFileSystems::writeInput(path, data, size);
    const juce::MemoryBlock bytes(data, size);
    (void)Render::HostState::isHostState(bytes);
    (void)Render::HostState::blockIn(bytes);

    juce::MemoryBlock state;
    std::string error;
    if (!Render::HostState::fromFile(path, state, error))
    {
        if (error.empty())
            std::abort(); // a state refused without a word
        return 0;
    }
    if (!Render::HostState::isHostState(state) || Render::HostState::blockIn(state).getSize() == 0)
        std::abort(); // what is taken is no host state the plug-in can be given
    return 0;
}
