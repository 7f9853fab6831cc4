#pragma once

#include "engine/project/description/JsonParametersDescription.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/AtomicBitSet.h"
#include "engine/project/parameters/LinkActionQueue.h"
#include "engine/project/parameters/ParameterBindingCache.h"
#include "engine/project/parameters/ParameterRecord.h"
#include "engine/project/parameters/ParameterTargets.h"
#include "engine/project/parameters/ParametersReader.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Znt {

// The engine's host parameters as "parameters.json" defines them. Each parameter
// maps a normalised host value linearly onto parameters of modules (or properties
// of modulation links of modulators), found by module name; or it drives other
// host parameters ("M", a macro); or it only holds its value. The file also gives
// identifiers, display rules, groups, switches and triggers, and links that make
// the engine report one parameter to the host when another changes.
//
// The host values themselves belong to the engine (one float per parameter) and
// are passed in; the instrument answers module lookups (ParameterModuleResolver).
//
// Threads. Loading, binding and cache clearing run on the UI thread; host writes
// arrive on any thread; trigger and link processing run on the audio thread's
// control tick; the idle call takes the changed and fired bits on the UI thread.
// The bit sets and pending link actions are atomic words. Module pointers are cached
// per target and looked up by name only on the UI thread; while the UI thread
// replaces modules (from clearCaches to bindToInstrument, and inside forgetModule)
// the caches are frozen and every reader that is still inside a module call has
// left before a module can go, so a host write never reaches a deleted module.
//
// The work is shared out: ParametersReader turns the file into records (pure),
// LinkActionQueue holds the pending link actions, ParameterBindingCache the module
// pointers; this class is the face the engine talks to.
class ZntProject::ParametersDefinition : public Tamber::JsonParametersDescription
{
public:
    // The records' types, under the names the engine has always used.
    template <class T>
    using CachedPointer = Znt::CachedPointer<T>;
    using Target = ParameterTarget;
    using Link = ParameterLink;
    using ParameterRecord = Znt::ParameterRecord;

    /** Host values: one per parameter, owned by the engine. */
    using Values = std::vector<float>;

    // The host's threads and the control tick write host values without a lock;
    // each entry is read and written as one atomic float through these.
    static float loadValue(const Values& values, std::size_t index) noexcept
    {
        return std::atomic_ref<float>(const_cast<float&>(values[index])).load(std::memory_order_relaxed);
    }
    static void storeValue(Values& values, std::size_t index, float value) noexcept
    {
        std::atomic_ref<float>(values[index]).store(value, std::memory_order_relaxed);
    }

    /** Empty definitions of project (may be null). */
    explicit ParametersDefinition(ZntProject* project = nullptr);
    ~ParametersDefinition() override;

    // Loading -----------------------------------------------------------------------------

    /** Loads the definitions from the file's text (plain or zlib-compressed). */
    void init(const std::string& text);

    /** Shows "Error loading parameters.json" with the parser's message. */
    void onParseError(const std::string& message) override;

    /** Rebuilds the records and the identifier map from list and resolves "M" and "pr". */
    void resolveTargets(const picojson::value& list);

    /** Fills one record from its parameter object; a wrong type stops it with an alert. */
    void parseParameter(ParameterRecord& record, const picojson::value& object);

    // Questions -------------------------------------------------------------------------

    /** The index of an identifier; -1, with an alert, when unknown. */
    std::int32_t getParameterIndex(const std::string& id) const;
    /** The "id" of a parameter; empty outside the list or without one. */
    std::string getParameterId(std::int32_t index) const;
    std::int32_t getNumGroups() const;
    std::string getGroupName(std::int32_t index) const;
    std::int64_t getParameterGroup(std::int32_t index) const;
    bool isHidden(std::int32_t index) const;
    bool canModifyOtherParams(std::int32_t index) const;
    bool isSwitch(std::int32_t index) const;
    bool isTrigger(std::int32_t index) const;
    char getSubmenuDelimiter(std::int32_t index) const;
    bool drivesOtherParameters(std::int32_t index) const;
    bool hasDisplayTexts(std::int32_t index) const;
    /** The display text of step round((count − 1) × value), held inside the list; empty without texts. */
    std::string getDisplayText(std::int32_t index, float value) const;
    /** False without "r"; true for the tag "*"; else "r" equals the tag. */
    bool matchesRandomizeTag(std::int32_t index, const std::string& tag) const;
    /** The flag taken at the last bind; the list's answer before one or after clearCaches. */
    bool isAutomatable(std::int32_t index) const override;

    const std::vector<ParameterRecord>& getRecords() const noexcept { return records; }

    // Values ------------------------------------------------------------------------------

    /** Applies a host value to the targets, links and "pa", marks it changed and stores it. */
    void setParameterValue(ParameterModuleResolver* instrument, Values& values, std::int32_t index, float value);
    /** The host value the modules hold now; its "d" (else 0) when no module holds it. */
    float computeValue(ParameterModuleResolver* instrument, const Values& values, std::int32_t index);
    void refreshValue(ParameterModuleResolver* instrument, Values& values, std::int32_t index);
    void refreshAllValues(ParameterModuleResolver* instrument, Values& values);
    void markChanged(std::int32_t index) noexcept;
    /** The display text of value x (−1: the current value). */
    std::string formatValue(ParameterModuleResolver* instrument, const Values& values, std::int32_t index, float x);
    /** The host value a typed text stands for. */
    float parseParameterValue(ParameterModuleResolver* instrument, std::int32_t index, const std::string& text);
    float getDefaultValue(ParameterModuleResolver* instrument, std::int32_t index);
    std::int32_t getParameterType(ParameterModuleResolver* instrument, std::int32_t index);
    std::string resolveParameterName(ParameterModuleResolver* instrument, std::int32_t index);
    void beginEdit(ParameterModuleResolver* instrument, std::int32_t index);
    void endEdit(ParameterModuleResolver* instrument, std::int32_t index);

    // Bookkeeping ----------------------------------------------------------------------------

    /** Control tick: pending triggers become fired triggers. */
    void flushPendingTriggers() noexcept;
    /** Control tick: counts pending link actions down and carries out those that are due. */
    void processPendingLinkActions(ParameterLinkActions& actions);
    void clearPendingLinkActions() noexcept;
    /** Idle call: calls f(index) for every changed parameter, clearing its bit. */
    template <class F>
    void takeChangedParameters(F&& f)
    {
        if (changedFlag.exchange(false))
            takeBits(changed, f);
    }
    /** Idle call: calls f(index) for every fired trigger, clearing its bit. */
    template <class F>
    void takeFiredTriggers(F&& f)
    {
        if (firedTriggerFlag.exchange(false))
            takeBits(firedTriggers, f);
    }
    bool isTriggerPending(std::int32_t index) const noexcept
    {
        return pendingTriggers.test(static_cast<std::size_t>(index));
    }
    bool isTriggerFired(std::int32_t index) const noexcept
    {
        return firedTriggers.test(static_cast<std::size_t>(index));
    }
    bool isChanged(std::int32_t index) const noexcept { return changed.test(static_cast<std::size_t>(index)); }

    /** Prepares for a newly built instrument: sizes, automatable flags, every cache. UI thread. */
    void bindToInstrument(ParameterModuleResolver* instrument);
    /** Forgets every cached module and the automatable flags; the caches stay frozen until the next bind. */
    void clearCaches();
    /** Forgets every cache entry that points to module, once no reader is inside it. UI thread. */
    void forgetModule(Tamber::InternalPlugin* module);

    /** The module that displays the record at host value x (cached). */
    Tamber::InternalPlugin* findDisplayModule(ParameterRecord& record, ParameterModuleResolver* instrument, float x);
    /** The module parameter that displays the record at host value x. */
    std::int32_t getDisplayParameterIndex(const ParameterRecord& record, float x) const;

private:
    const ParameterRecord* record(std::int32_t index) const;
    ParameterRecord* record(std::int32_t index);
    void takeRecords(ParametersReader::Result&& read);
    void resizeBookkeeping(std::size_t count);
    std::int32_t followMacros(std::int32_t index) const;

    template <class F>
    void takeBits(AtomicBitSet& bits, F& f)
    {
        for (std::size_t w = 0; w < bits.words(); ++w)
            for (std::uint64_t word = bits.takeWord(w); word != 0; word &= word - 1)
                f(static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
    }

    std::vector<ParameterRecord> records;
    std::map<std::string, std::int32_t> identifiers;
    AtomicBitSet automatable;
    std::atomic<std::size_t> automatableSize{0};
    LinkActionQueue linkActions;
    AtomicBitSet pendingTriggers;
    std::atomic<bool> pendingTriggerFlag{false};
    AtomicBitSet firedTriggers;
    std::atomic<bool> firedTriggerFlag{false};
    AtomicBitSet changed;
    std::atomic<bool> changedFlag{false};
    ZntProject* project;
    picojson::value groupNames{picojson::array{}};
    picojson::value linkList{picojson::array{}};
    ParameterBindingCache bindings;
};

} // namespace Znt
