#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/kxObserver.h"
#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/core/kxStreamInfo.h"

namespace Fenn::Q7M {

/** Bits of the in/out flags word of kxDSP::process. Hosts may set further bits, which
    DSPs that do not know them leave unchanged. */
constexpr std::uint64_t kxProcessInputSilent = 1;  ///< set by the caller: this block's inputs are silent
constexpr std::uint64_t kxProcessOutputSilent = 2; ///< set by the DSP: it wrote nothing, its outputs are silent
constexpr std::uint64_t kxProcessClearOutput = 4;  ///< set by the caller: outputs hold no valid audio yet

/** Bits of the flags of kxDSP::tempoChanged. */
constexpr std::uint64_t kxTransportStopped = 2;    ///< the transport stopped
constexpr std::uint64_t kxTransportStarted = 4;    ///< the transport started
constexpr std::uint64_t kxPositionJumped = 8;      ///< the song position jumped
constexpr std::uint64_t kxTempoChanged = 0x20;     ///< the stream info's tempo changed (all a bridge sends)
constexpr std::uint64_t kxBarLengthChanged = 0x40; ///< beatsPerBar changed

/** Most output channels the default process clears (L, R, Ls, Rs, C, LFE). */
constexpr std::int32_t kxMaxClearedChannels = 6;

/**
    Base of every processing object of the library: effect, instrument, MIDI processor,
    part, patch. It holds one normalised value (0..1) per parameter, described by a
    static kxParameterInfo table, and at most one observer. It is itself a parent, so
    containers host their children through the same interface.

    Life cycle: construct with (parent, stream info) — either may be absent — then the
    host calls setStreamInfo before the first process, and again whenever rate, block
    size or channels change. process runs on the audio thread; idle off it.

    Parameter indices outside 0..getNumParameters(1) - 1 are refused: setters ignore
    them, getters answer 0 or no descriptor.
*/
class kxDSP : public kxDSP_Parent
{
public:
    kxDSP(kxDSP_Parent* parent, kxStreamInfo* info);
    ~kxDSP() override;

    kxDSP(const kxDSP&) = delete;
    kxDSP& operator=(const kxDSP&) = delete;

    // --- kxDSP_Parent: keyed data is refused by default, a child's request is applied.
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool isDataReady(std::uint32_t key) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    std::int64_t queryReserved() override;
    /** Applies the child's request as child->setParameter(index, value); nothing without a child. */
    void requestParameterChange(kxDSP* child, std::int64_t index, float value) override;
    void notifyFromChild(kxDSP* child, std::int32_t kind, std::int64_t index, const void* data, std::size_t size,
                         float value) override;

    /** Tells the observer (kind 0), then deletes this DSP. */
    virtual void release();

    /** Keeps the address of the host's stream info (an absent info keeps the old one) and
        answers true. Subclasses recompute everything rate-dependent here. */
    virtual bool setStreamInfo(kxStreamInfo* info);

    /** The tempo, transport or bar length in the stream info changed (kxTempoChanged...);
        value is the caller's extra (the bridge passes 0.0; a position jump for some).
        Does nothing here. Overrides should repeat the default argument. */
    virtual void tempoChanged(std::uint64_t flags, double value = 0.0);

    /** Processes samples offset .. offset + numSamples - 1 of each channel buffer; the
        flags word (kxProcess...) carries bits both ways. The default only clears the
        outputs when kxProcessClearOutput is set. */
    virtual void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept;

    /** Processes one sample frame, the first element of each buffer, where supported. */
    virtual void processFrame(float** inputs, float** outputs) noexcept;

    /** A MIDI event (library record bytes, or raw MIDI for a patch); answers whether it was taken. */
    virtual bool midiEvent(const void* event);

    /** midiEvent on a MIDI bus; forwards to midiEvent whatever the bus. */
    virtual bool midiEventOnBus(const void* event, std::int32_t bus);

    virtual bool queryFlag();
    virtual std::int64_t queryValue();
    virtual std::int64_t querySecondValue();

    /** Off-audio-thread housekeeping; tells the observer's dspIdle. */
    virtual void idle();

    /** which 0: the public (main) parameters; which 1: all parameters; other selectors 0. */
    virtual std::int64_t getNumParameters(std::int32_t which);

    /** Index of the descriptor whose name equals name exactly, scanning from hint to the
        end and then from 0; -1 when none. */
    virtual std::int64_t findParameter(const char* name, std::int32_t hint);

    /** Stores a normalised value (no clamping) and tells the observer (kind 1).
        Overrides call this first, then recompute what depends on the parameter. */
    virtual void setParameter(std::int64_t index, float value);

    /** The descriptor's group, 0 without a descriptor. */
    virtual std::int32_t getParameterGroup(std::int64_t index);

    /** The stored normalised value. */
    virtual float getParameter(std::int64_t index);

    virtual float getParameterExtra(std::int64_t index, std::int32_t* extra);
    virtual std::int32_t queryIndex();

    /** Copies every descriptor's default into the values, without observer events. */
    virtual void resetToDefaults();

    virtual bool querySecondFlag();

    /** Whether the parameter's descriptor follows other parameters (for example a time
        whose type a sync switch changes); hosts then ask getParameterInfo again. */
    virtual bool hasDynamicDescriptor(std::int64_t index);

    /** Whether the DSP writes the parameter itself (a button it sets back, a value a
        controller moves); false here. */
    virtual bool isSelfWrittenParameter(std::int64_t index);

    /** The descriptor of index; absent without a table or outside the table. */
    virtual const kxParameterInfo* getParameterInfo(std::int64_t index);

    /** Whether a parameter has no effect at present (beyond an active count, for example). */
    virtual bool isParameterExcluded(std::int64_t index);

    /** The containing part's mute switch changed. */
    virtual void setMute(bool muted);

    // --- Other names hosts use for the operations above.
    bool isParameterInfoDynamic(std::int64_t index) { return hasDynamicDescriptor(index); }
    bool isParameterDynamic(std::int64_t index) { return hasDynamicDescriptor(index); }
    bool isParameterHidden(std::int64_t index) { return isParameterExcluded(index); }

    /** Installs a static descriptor table and fills each value with its descriptor's
        default, asking getParameterInfo (so an override is consulted). Counts are clamped
        to 0 <= main <= all. The value array keeps its values across later calls. */
    void initParameters(const kxParameterInfo* table, std::int64_t numMainParameters, std::int64_t numParameters);

    /** Stores the default of getParameterInfo(index) into the value; no event. */
    void resetParameterToDefault(std::int64_t index);

    /** Attaches an observer, which this DSP then owns; an absent one detaches. The
        previous observer is neither told nor deleted. */
    void setListener(kxObserver* observer);

    kxObserver* getListener() const { return listener; }
    kxDSP_Parent* getParent() const { return parent; }
    kxStreamInfo* getStreamInfo() const { return streamInfo; }

protected:
    /** Whether index addresses a stored value. */
    bool isValidParameterIndex(std::int64_t index) const
    {
        return index >= 0 && index < numParameters && values != nullptr;
    }

    kxDSP_Parent* parent;                  ///< host; not owned, may be absent
    kxStreamInfo* streamInfo;              ///< shared stream description; not owned
    std::unique_ptr<float[]> values;       ///< one normalised value per parameter
    const kxParameterInfo* parameterTable; ///< first entry of the static table
    std::int64_t numMainParameters;        ///< public parameters (the first entries)
    std::int64_t numParameters;            ///< all parameters
    kxObserver* listener;                  ///< owned once attached
    std::int32_t cost = 1;                 ///< voice cost instruments send with observer events 4 to 6

private:
    std::int64_t valueCapacity = 0;
};

} // namespace Fenn::Q7M
