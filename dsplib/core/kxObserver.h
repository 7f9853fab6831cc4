#pragma once

#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

class kxDSP;

/** Event kinds a DSP sends to its observer. */
enum kxEventKind : std::int32_t
{
    kxEventReleased = 0,          ///< release() is about to delete the DSP (index -1)
    kxEventParameterChanged = 1,  ///< setParameter stored a value (index, value)
    kxEventDescriptorChanged = 3, ///< a parameter's descriptor or text changed; read it again
    kxEventVoiceRequest = 4,      ///< may a voice of this cost start? (data: a 32-bit answer)
    kxEventVoiceStarted = 5,      ///< a voice started (data: its 32-bit cost)
    kxEventVoiceEnded = 6,        ///< a voice with a cost ended (data: its cost)
    kxEventVoicesReset = 7,       ///< all voices were reset (index -1)
    kxEventDataChanged = 8,       ///< the keyed block `index` has new content
};

/**
    The one object told about a DSP's parameter changes, release and idle time. A DSP
    owns its observer from the moment it is attached and deletes it when it ends.
*/
class kxObserver
{
public:
    virtual ~kxObserver() = default;

    /** One event from sender; data may be absent, size is its byte count. Called
        synchronously on the thread that caused the event. */
    virtual void dspEvent(kxDSP* sender, std::int32_t kind, std::int64_t index, void* data, std::size_t size,
                          float value) = 0;

    /** Called from the DSP's idle operation, off the audio thread. */
    virtual void dspIdle() {}

    /** Reserved query; answers 0 and is never called by the core. */
    virtual std::int64_t queryReserved() { return 0; }
};

} // namespace Fenn::Q7M
