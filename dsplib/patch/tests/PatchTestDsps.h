#pragma once

// Small DSPs the patch tests insert by type name: an effect, an instrument that plays
// voices from the patch's pool, and a MIDI processor. Each records what reached it in
// fixed storage, so that recording never allocates on the audio path.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace PatchTest {

using namespace Fenn::Q7M;

inline const kxParameterTypeFloat gainType{"%.2f", "x", 0.0f, 2.0f};
inline const kxParameterTypePercent percentType{};
inline const kxParameterTypeOnOff switchType{};
inline const kxParameterTypeInt groupType{"%d", "", 0, 8, 1};

/** The MIDI records a DSP received, in order (the first 64). */
struct MidiLog
{
    std::array<Q7MidiRecord, 64> records{};
    std::int32_t count = 0;

    void add(const void* event) noexcept
    {
        if (count < static_cast<std::int32_t>(records.size()))
            std::memcpy(&records[static_cast<std::size_t>(count)], event, sizeof(Q7MidiRecord));
        ++count;
    }
    std::int32_t countOf(std::uint8_t type) const noexcept
    {
        const std::int32_t stored = std::min<std::int32_t>(count, static_cast<std::int32_t>(records.size()));
        return static_cast<std::int32_t>(std::count_if(records.begin(), records.begin() + stored,
                                                       [type](const Q7MidiRecord& r) { return r.type == type; }));
    }
    const Q7MidiRecord& last() const
    {
        return records[static_cast<std::size_t>(std::min<std::int32_t>(count, 64) - 1)];
    }
};

/**
    "PatchTestEffect": output = input × Gain on two channels, with ten main parameters
    (Gain and Spare1..Spare9) and one hidden one. Uses the effect base's silence tail.
*/
class TestEffect : public Q7Effect
{
public:
    enum Parameter
    {
        Gain,   ///< 0..2, 1 at 0.5
        Spare1, ///< main parameters that do nothing, for slot counts and assignments
        Spare2,
        Spare3,
        Spare4,
        Spare5,
        Spare6,
        Spare7,
        Spare8,
        Spare9,
        Hidden, ///< beyond the main count
        NumParameters
    };

    static inline const kxParameterInfo parameters[NumParameters] = {
        {"Gain", "Gain", &gainType, nullptr, Gain, 0, 0.5f, 0},
        {"Spare1", "Spare One", &percentType, nullptr, Spare1, 0, 0.0f, 0},
        {"Spare2", "Spare Two", &percentType, nullptr, Spare2, 0, 0.0f, 0},
        {"Spare3", "Spare Three", &switchType, nullptr, Spare3, 0, 0.0f, 0},
        {"Spare4", "Spare Four", &percentType, nullptr, Spare4, 0, 0.0f, 0},
        {"Spare5", "Spare Five", &percentType, nullptr, Spare5, 0, 0.0f, 0},
        {"Spare6", "Spare Six", &percentType, nullptr, Spare6, 0, 0.0f, 0},
        {"Spare7", "Spare Seven", &percentType, nullptr, Spare7, 0, 0.0f, 0},
        {"Spare8", "Spare Eight", &percentType, nullptr, Spare8, 0, 0.0f, 0},
        {"Spare9", "Spare Nine", &percentType, nullptr, Spare9, 0, 0.0f, 0},
        {"Hidden", "Hidden", &percentType, nullptr, Hidden, 0, 0.25f, 0},
    };

    TestEffect(kxDSP_Parent* parent, kxStreamInfo* info) : Q7Effect(parent, info)
    {
        initParameters(parameters, 10, NumParameters);
        ++alive;
    }
    ~TestEffect() override { --alive; }

    /** Test effects in existence. */
    static inline std::int32_t alive = 0;

    void process(float** inputs, float** outputs, std::int64_t n, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        ++processCalls;
        if (!updateSilenceTail(flags, n))
            return;
        const float gain = gainType.normalisedToValue(values[Gain]);
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + n; ++i)
                outputs[c][i] = inputs[c][i] * gain;
    }

    void setMute(bool muted) override { lastMute = muted ? 1 : 0; }

    bool setStreamInfo(kxStreamInfo* info) override
    {
        ++streamInfoCalls;
        return Q7Effect::setStreamInfo(info);
    }

    std::int32_t processCalls = 0;
    std::int32_t streamInfoCalls = 0;
    std::int32_t lastMute = -1;
};

/** A voice with a marker, so that a test sees the record was built as this type. */
struct TestVoice : Fenn::Q7M::Q7Voice
{
    static inline std::int32_t constructed = 0;
    static inline std::int32_t destroyed = 0;

    TestVoice() noexcept { ++constructed; }
    ~TestVoice() override { ++destroyed; }

    std::uint32_t marker = 0x5157564F;
    float phase = 0.0f;
};

/**
    "PatchTestSource": an instrument writing a constant (Level) to both channels while
    any voice plays, and always when Drone is on. Each note takes a voice from the
    patch's pool in mute group Group, at the level of its velocity; a note-off gives the
    voice back. Records every MIDI record.
*/
class TestSource : public kxDSP, public Q7VoiceUser
{
public:
    enum Parameter
    {
        Level, ///< the constant written, 0..1
        Drone, ///< sounds without notes
        Group, ///< the patch mute group of its voices
        NumParameters
    };

    static inline const kxParameterInfo parameters[NumParameters] = {
        {"Level", "Level", &percentType, nullptr, Level, 0, 0.5f, 0},
        {"Drone", "Drone", &switchType, nullptr, Drone, 0, 1.0f, 0},
        {"Group", "Group", &groupType, nullptr, Group, 0, 0.0f, 0},
    };

    TestSource(kxDSP_Parent* parent, kxStreamInfo* info) : kxDSP(parent, info)
    {
        initParameters(parameters, NumParameters, NumParameters);
        attachVoiceManager(Q7Patch::getPatch(parent));
    }

    ~TestSource() override { releaseAllVoices(); }

    Q7Voice* createVoiceIn(void* storage) noexcept override { return new (storage) TestVoice(); }
    std::size_t getVoiceSize() const noexcept override { return sizeof(TestVoice); }

    bool midiEvent(const void* event) override
    {
        midi.add(event);
        Q7MidiRecord record;
        std::memcpy(&record, event, sizeof record);
        if (record.type == Q7MidiRecord::NoteOn)
        {
            const auto group = static_cast<std::int32_t>(groupType.normalisedToValue(values[Group]));
            if (Q7Voice* voice = allocateVoice(group, &residual))
            {
                voice->key = record.data1;
                voice->level = static_cast<float>(record.data2);
                voice->state = 1;
            }
        }
        else if (record.type == Q7MidiRecord::NoteOff)
        {
            for (Q7Voice* v = head; v; v = v->nextInUser)
                if (v->key == record.data1)
                {
                    dropVoice(v, nullptr);
                    break;
                }
        }
        return true;
    }

    void process(float**, float** outputs, std::int64_t n, std::uint64_t* flags, std::int64_t offset) noexcept override
    {
        ++processCalls;
        if (values[Drone] < 0.5f && head == nullptr)
            return;
        const bool replace = (*flags & kxProcessClearOutput) != 0;
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + n; ++i)
                outputs[c][i] = (replace ? 0.0f : outputs[c][i]) + values[Level];
        *flags &= ~(kxProcessOutputSilent | kxProcessClearOutput);
    }

    bool setData(std::uint32_t key, const void* data, std::size_t size) override
    {
        if (key == kxFourCC("Q7pc") && size == sizeof(Q7PartListEntry))
        {
            ++listEntryMessages;
            return true;
        }
        if (key == kxFourCC("Q7ps") && size == sizeof(Q7PatchSharedState))
        {
            sharedState = static_cast<const Q7PatchSharedState*>(data);
            return true;
        }
        if (key == kxFourCC("Q7zz"))
        {
            ++midiDisabledMessages;
            return true;
        }
        return kxDSP::setData(key, data, size);
    }

    MidiLog midi;
    Q7VoiceResidual residual;
    const Q7PatchSharedState* sharedState = nullptr;
    std::int32_t processCalls = 0;
    std::int32_t listEntryMessages = 0;
    std::int32_t midiDisabledMessages = 0;
};

/** "PatchTestSequencer": a MIDI processor that records and passes records to its children. */
class TestSequencer : public kxDSP
{
public:
    TestSequencer(kxDSP_Parent* parent, kxStreamInfo* info) : kxDSP(parent, info) {}

    bool setData(std::uint32_t key, const void* data, std::size_t size) override
    {
        if (key == kxFourCC("Q7pc") && size == sizeof(Q7PartListEntry))
        {
            listEntry = static_cast<const Q7PartListEntry*>(data);
            return true;
        }
        return kxDSP::setData(key, data, size);
    }

    bool midiEvent(const void* event) override
    {
        midi.add(event);
        if (Q7Patch* patch = Q7Patch::getPatch(parent); patch && listEntry)
        {
            Q7MidiRecord record;
            std::memcpy(&record, event, sizeof record);
            patch->forwardToChildren(listEntry, record);
        }
        return true;
    }

    void process(float** inputs, float** outputs, std::int64_t n, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        Q7Patch* patch = Q7Patch::getPatch(parent);
        if (patch == nullptr || listEntry == nullptr)
            return;
        (void)inputs;
        for (std::int32_t j = 1; j <= listEntry->children; j += listEntry[j].children + 1)
            patch->processPart(outputs, n, flags, offset, &listEntry[j]);
    }

    MidiLog midi;
    const Q7PartListEntry* listEntry = nullptr;
};

/**
    "PatchTestSampler": a stand-in for a sample player, as the part parameter table tells
    one: more than 100 main parameters ("P0".."P100"), the last in group 'offs'.
*/
class TestSampler : public kxDSP
{
public:
    static constexpr int numParameters = 101;

    static const kxParameterInfo* table()
    {
        static const auto infos = [] {
            static char names[numParameters][8];
            std::array<kxParameterInfo, numParameters> t{};
            for (int i = 0; i < numParameters; ++i)
            {
                std::snprintf(names[i], sizeof names[i], "P%d", i);
                t[static_cast<std::size_t>(i)] = {
                    names[i], names[i], &percentType,
                    nullptr,  i,        i == 100 ? static_cast<std::int32_t>(kxFourCC("offs")) : 0,
                    0.5f,     0};
            }
            return t;
        }();
        return infos.data();
    }

    TestSampler(kxDSP_Parent* parent, kxStreamInfo* info) : kxDSP(parent, info)
    {
        initParameters(table(), numParameters, numParameters);
    }
};

/** "PatchTestThrowing": a DSP whose constructor fails, as one may when memory runs out. */
class ThrowingDsp : public kxDSP
{
public:
    ThrowingDsp(kxDSP_Parent* parent, kxStreamInfo* info) : kxDSP(parent, info)
    {
        throw std::runtime_error("no room for this part");
    }
};

constexpr const char* effectType = "PatchTestEffect";
constexpr const char* throwingType = "PatchTestThrowing";
constexpr const char* samplerType = "PatchTestSampler";
constexpr const char* sourceType = "PatchTestSource";
constexpr const char* sequencerType = "PatchTestSequencer";

/** Gives the registry the test types (once per process; later calls change nothing). */
inline void registerTestDsps()
{
    Q7Registry& registry = Q7Registry::shared();
    registry.registerDSP(effectType, &Q7Registry::create<TestEffect>, Q7Registry::Effect);
    registry.registerDSP(sourceType, &Q7Registry::create<TestSource>, Q7Registry::Instrument);
    registry.registerDSP(sequencerType, &Q7Registry::create<TestSequencer>, Q7Registry::MidiProcessor);
    registry.registerDSP(samplerType, &Q7Registry::create<TestSampler>, Q7Registry::Effect);
    registry.registerDSP(throwingType, &Q7Registry::create<ThrowingDsp>, Q7Registry::Effect);
}

} // namespace PatchTest
