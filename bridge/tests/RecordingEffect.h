#pragma once

#include "bridge/ZntQ7Effect.h"
#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterTypes.h"
#include "engine/modules/registry/ZntPluginInfo.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace BridgeTests {

// What a recording effect was asked, in order.
struct Call
{
    enum Kind
    {
        Construct,    // parent and stream as given
        StreamUpdate, // setStreamInfo: the stream's fields at that moment
        Parameter,    // setParameter(index, value)
        Process,      // process(numSamples, offset), the flag word as it came
        Tempo,        // tempoChanged(flags, value)
        Idle,
        Lookup, // getParameterInfo(index)
        Destroy
    };

    Kind kind;
    std::int64_t index = 0;  // parameter index, sample count or tempo flags
    double value = 0.0;      // parameter value, tempo value
    std::int64_t offset = 0; // process offset
    std::uint64_t flags = 0; // process flag word on entry
    Fenn::Q7M::kxStreamInfo* stream = nullptr;
    const void* parent = nullptr;
    float sampleRate = 0.0f;
    std::int32_t blockSize = 0;
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    double tempo = 0.0;
    double samplesPerBeat = 0.0;
};

/** Calls of every recording effect, in order; tests clear it. Room is reserved so the audio path does not allocate. */
inline std::vector<Call>& calls()
{
    static std::vector<Call> list = [] {
        std::vector<Call> reserved;
        reserved.reserve(1 << 16);
        return reserved;
    }();
    return list;
}

inline void record(const Call& call) noexcept
{
    if (calls().size() < calls().capacity())
        calls().push_back(call);
}

/** The calls of one kind. */
inline std::vector<Call> callsOf(Call::Kind kind)
{
    std::vector<Call> found;
    for (const Call& call : calls())
        if (call.kind == kind)
            found.push_back(call);
    return found;
}

// How the next recording effect fails, for construction tests.
struct Failures
{
    bool inConstructor = false;
    bool inStreamUpdate = false;
};

inline Failures& failures()
{
    static Failures next;
    return next;
}

/** Runs inside every recording effect's destructor, when set. */
inline std::function<void()>& onDestroy()
{
    static std::function<void()> hook;
    return hook;
}

// The parameter types the table uses.
inline const Fenn::Q7M::kxParameterTypePercent& percentType()
{
    static const Fenn::Q7M::kxParameterTypePercent type;
    return type;
}
inline const Fenn::Q7M::kxParameterTypeOnOff& onOffType()
{
    static const Fenn::Q7M::kxParameterTypeOnOff type;
    return type;
}
inline const Fenn::Q7M::kxParameterTypeBiPercent& biPercentType()
{
    static const Fenn::Q7M::kxParameterTypeBiPercent type;
    return type;
}
inline const Fenn::Q7M::kxParameterTypeFloat& millisecondsType()
{
    static const Fenn::Q7M::kxParameterTypeFloat type{"%.1f", "ms", 0.0f, 1000.0f};
    return type;
}
inline const Fenn::Q7M::kxParameterTypeString& modeType()
{
    static const Fenn::Q7M::kxParameterTypeString type{"Mono|Stereo|Cross", -1};
    return type;
}
inline const Fenn::Q7M::kxParameterTypeString& divisionType()
{
    static const Fenn::Q7M::kxParameterTypeString type{"1/16|1/8|1/4|1/2", -1};
    return type;
}

/**
    A library effect of twelve parameters (ten main, two further) that records every
    call it gets. Its descriptor lookup answers null for parameter 9 (a hole in the
    table); parameter 2 is keyed "Time" but labelled "Delay", and while "Sync" is on
    its descriptor is the instance's own, in note divisions.
*/
class RecordingEffect : public Fenn::Q7M::Q7Effect
{
public:
    enum Parameter : std::int32_t
    {
        Mode = 0, // menu of three
        Sync,     // on/off
        Time,     // key "Time", label "Delay"
        Feedback, // percent
        Balance,  // bipolar percent
        Width,
        LowCut,
        HighCut,
        Drive,
        Missing, // no descriptor
        Trim,    // further parameter
        Spare,   // further parameter
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 10;

    static const Fenn::Q7M::kxParameterInfo* table()
    {
        static const Fenn::Q7M::kxParameterInfo parameters[NumParameters] = {
            {"Mode", "Mode", &modeType(), nullptr, Mode, 0, 0.0f, 0},
            {"Sync", "Sync", &onOffType(), nullptr, Sync, 0, 0.0f, 0},
            {"Time", "Delay", &millisecondsType(), nullptr, Time, 0, 0.25f, 0},
            {"Feedback", "Feedback", &percentType(), nullptr, Feedback, 0, 0.5f, 0},
            {"Balance", "Balance", &biPercentType(), nullptr, Balance, 0, 0.5f, 0},
            {"Width", "Width", &percentType(), nullptr, Width, 0, 1.0f, 0},
            {"LowCut", "Low Cut", &percentType(), nullptr, LowCut, 0, 0.0f, 0},
            {"HighCut", "High Cut", &percentType(), nullptr, HighCut, 0, 1.0f, 0},
            {"Drive", "Drive", &percentType(), nullptr, Drive, 0, 0.125f, 0},
            {"Missing", "Missing", &percentType(), nullptr, Missing, 0, 0.75f, 0},
            {"Trim", "Trim", &percentType(), nullptr, Trim, 0, 0.5f, 0},
            {"Spare", "Spare", &percentType(), nullptr, Spare, 0, 0.0f, 0},
        };
        return parameters;
    }

    RecordingEffect(Fenn::Q7M::kxDSP_Parent* host, Fenn::Q7M::kxStreamInfo* info) : Q7Effect(host, info)
    {
        if (failures().inConstructor)
            throw std::runtime_error("library constructor failed");
        initParameters(table(), numMainParameters, NumParameters);
        Call call{Call::Construct};
        call.stream = info;
        call.parent = host;
        record(call);
    }

    ~RecordingEffect() override
    {
        record(Call{Call::Destroy});
        if (onDestroy())
            onDestroy()();
    }

    bool setStreamInfo(Fenn::Q7M::kxStreamInfo* info) override
    {
        Q7Effect::setStreamInfo(info);
        Call call{Call::StreamUpdate};
        call.stream = info;
        if (info != nullptr)
        {
            call.sampleRate = info->sampleRate;
            call.blockSize = info->blockSize;
            call.numInputs = info->numInputs;
            call.numOutputs = info->numOutputs;
            call.tempo = info->tempo;
            call.samplesPerBeat = info->samplesPerBeat;
        }
        record(call);
        if (failures().inStreamUpdate)
            throw std::runtime_error("stream update failed");
        return true;
    }

    void setParameter(std::int64_t index, float value) override
    {
        Q7Effect::setParameter(index, value);
        Call call{Call::Parameter};
        call.index = index;
        call.value = value;
        record(call);
    }

    const Fenn::Q7M::kxParameterInfo* getParameterInfo(std::int64_t index) override
    {
        Call call{Call::Lookup};
        call.index = index;
        record(call);
        if (index == Missing)
            return nullptr;
        if (index == Time && getParameter(Sync) > 0.5f)
            return &syncedTime;
        return Q7Effect::getParameterInfo(index);
    }

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        Call call{Call::Process};
        call.index = numSamples;
        call.offset = offset;
        call.flags = *flags;
        record(call);
        // Leaves a bit behind, which the next call must not see.
        *flags |= Fenn::Q7M::kxProcessOutputSilent;
        for (std::int64_t i = offset; i < offset + numSamples; ++i)
        {
            outputs[0][i] = 0.5f * inputs[0][i];
            outputs[1][i] = 0.5f * inputs[1][i];
        }
    }

    void tempoChanged(std::uint64_t flags, double value = 0.0) override
    {
        Call call{Call::Tempo};
        call.index = static_cast<std::int64_t>(flags);
        call.value = value;
        call.stream = streamInfo;
        if (streamInfo != nullptr)
        {
            call.tempo = streamInfo->tempo;
            call.samplesPerBeat = streamInfo->samplesPerBeat;
        }
        record(call);
    }

    void idle() override { record(Call{Call::Idle}); }

private:
    const Fenn::Q7M::kxParameterInfo syncedTime{"Time", "Delay", &divisionType(), nullptr, Time, 0, 0.25f, 0};
};

// The same effect under other class names, so that each has a descriptor of its own.
class IdlingEffect : public RecordingEffect
{
public:
    using RecordingEffect::RecordingEffect;
};

class AlignedEffect : public RecordingEffect
{
public:
    using RecordingEffect::RecordingEffect;
    alignas(32) float block[8] = {};
};

/** Descriptors the test members answer (bridged rule: category "Q7", weight 0.1). */
inline const Znt::ZntPluginInfo& recordingInfo()
{
    static const Znt::ZntPluginInfo info{"@Q7Recording", "Recording", "Q7", 0x1016, 0, 0.1f};
    return info;
}
inline const Znt::ZntPluginInfo& idlingInfo()
{
    static const Znt::ZntPluginInfo info{"@Q7Idling", "Idling", "Q7", 0x1816, 0, 0.1f};
    return info;
}
inline const Znt::ZntPluginInfo& alignedInfo()
{
    static const Znt::ZntPluginInfo info{"@Q7Aligned", "Aligned", "Q7", 0x1016, 0, 0.1f};
    return info;
}

using RecordingModule = Znt::ZntQ7Effect<RecordingEffect>;
using IdlingModule = Znt::ZntQ7Effect<IdlingEffect>;
using AlignedModule = Znt::ZntQ7Effect<AlignedEffect>;

/** Gives the test members their descriptors (what the bridge family does for real ones). */
inline void describeTestMembers()
{
    RecordingModule::setDescriptor(recordingInfo());
    IdlingModule::setDescriptor(idlingInfo());
    AlignedModule::setDescriptor(alignedInfo());
}

} // namespace BridgeTests
